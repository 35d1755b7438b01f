#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// The install UI's staging directory: the runtime tree, the payload installer, the licence, the
// pictures and setup.json, which the outer installer packs whole.

// Copies the visible files and directories of source below target (target is created).
// False with "源目录不存在：%1" or "复制失败：%1".
bool copyDirRecursive(const QString &source, const QString &target, QString &error);

// Copies source to target, replacing a file or link of that name instead of writing through it.
// True as well when source already is target.
bool replaceStagedFile(const QString &source, const QString &target);

// Stages a licence into targetDir: an HTML licence as "license.html" with the local files it
// references (only those inside its own folder), any other as "license.txt" re-encoded to UTF-8
// with a byte order mark. No licence (empty path or missing file) succeeds with an empty name.
bool copyLicense(const QString &licensePath, const QString &targetDir, QString &stagedName, QString &error);

// The description the install UI reads: setup.json.
struct SetupDescription {
    QString appName;
    QString appVersion;
    QString publisher;
    QString payloadExe;
    QString licenseFile;
    QString installImage;
    QStringList installImages;
    QString defaultDir;
    QString mainExe;
    QString skin;
    QString layout;
};

// setup.json's object, every key present.
QJsonObject setupJsonObject(const SetupDescription &description);

// setup.json's bytes: one indented JSON object, UTF-8 without byte order mark, every key present.
QByteArray setupJson(const SetupDescription &description);

// The staged file-name suffix of a picture: its suffix lower-cased, "png" when it has none.
QString stagedPictureSuffix(const QString &picturePath);
// The names pictures get beside setup.json, in a build's stage and in the live preview alike,
// before the suffix of what is staged (stagePicture): "install_home", and "install_slide_<index>"
// with the slide's place in the strip.
QString stagedHomePictureStem();
QString stagedSlideStem(int index);

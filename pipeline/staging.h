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
// The names pictures get beside setup.json, in a build's stage and in the live preview alike:
// "install_home.<suffix>", and "install_slide_<index>.<suffix>" with the slide's place in the strip.
QString stagedHomePictureName(const QString &picturePath);
QString stagedSlideName(int index, const QString &picturePath);

// What staging reads from the build: the snapshot taken when the build started and the choosers
// as they are when stage 1 ends.
struct StagingInput {
    QString runtimeDir;   // findRuntimeDist(); empty when the runtime is missing
    QString stageDir;     // the workspace's "ui_stage", deleted and re-made
    QString payloadExe;   // stage 1's payload_Setup.exe
    QString appName;
    QString version;
    QString publisher;
    QString defaultDir;
    QString license;
    QString homePicture;
    QString mainExe;
    QString skin;         // already defaulted ("snow")
    QString layout;       // already defaulted ("classic")
    QStringList slides;   // in strip order
};

// Assembles the staging directory and writes setup.json last. Everything staged so far stays
// on failure.
bool stageInstallUi(const StagingInput &input, QString &error);

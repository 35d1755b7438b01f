#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// A packaging scheme: every value of the packaging form, as the scheme files and
// last-scheme.json hold it. People send each other scheme files, so reading one treats it as
// outside input: wrong types fall back to defaults, and nothing in it can make the form grow
// beyond what the form itself can hold.

struct SchemeAssoc {
    QString ext;
    QString icon;
};

struct PackagingScheme {
    QString sourceDir;
    QString mainExe;
    QString appName;
    QString version = QStringLiteral("1.0.0");
    QString publisher;
    QString defaultDir;
    QString icon;
    QString license;
    QString uiImage;
    QString outputDir;
    QString outputName;
    QString iscc; // empty: the form keeps the compiler path it has
    QString skin = QStringLiteral("snow");
    QString layout = QStringLiteral("classic");
    QStringList slides;
    QList<SchemeAssoc> assocs;
    // Associations a file held beyond the form's limit; they were not read.
    int assocsLeftOut = 0;
};

// The form holds at most this many association rows and slides; a line edit at most this many
// characters.
constexpr int maxSchemeAssocs = 20;
constexpr int maxSchemeSlides = 15;
constexpr int maxSchemeText = 32767;
// Far more than any scheme the tool can write (every field full, every value escaped); a larger
// file is not a scheme, and is not read into memory.
constexpr qint64 maxSchemeFileBytes = 16 * 1024 * 1024;

// The sixteen keys; texts as they are, slides and associations in order.
QJsonObject schemeToJson(const PackagingScheme &scheme);

// A value of the wrong type counts as missing and gives its default; an association element
// that is not an object gives empty texts. Texts longer than a line edit holds are cut to that
// length. Slides keep the first maxSchemeSlides distinct non-empty paths (letter case and
// separators ignored, as the slide strip compares them); associations the first
// maxSchemeAssocs elements.
PackagingScheme schemeFromJson(const QJsonObject &object);

// A path that names something other than a file or a directory (a pipe, a device): opening it
// to draw a picture or an icon could wait forever.
bool namesSpecialFile(const QString &path);

enum class SchemeFileStatus {
    Read,
    Unreadable, // missing, not a regular file, or cannot be opened
    NotAScheme, // not JSON, not an object at the top level, or far too large to be a scheme
};

// Reads a scheme file; *object is set only when the result is Read.
SchemeFileStatus readSchemeFile(const QString &path, QJsonObject *object);

// Writes the object as an indented UTF-8 JSON document. The file is replaced whole or not at
// all, so a failed write never leaves half a scheme behind.
bool writeSchemeFile(const QString &path, const QJsonObject &object);

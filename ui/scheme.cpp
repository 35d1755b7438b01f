/*
 * Converts packaging schemes between the PackagingScheme struct and JSON, and moves the JSON to
 * and from disk. Loading takes two steps: readSchemeFile accepts a file of limited size with an
 * object at the top level, then schemeFromJson picks out the values and limits each one. Saving
 * runs the other way, through schemeToJson and writeSchemeFile. The functions share no state, and
 * the key names are the contract between the two conversions, so a renamed key has to change in
 * both.
 */
#include "ui/scheme.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>
#include <QSet>

namespace {

// A string value cut to what a line edit holds; anything else is missing.
QString textOf(const QJsonValue &value, const QString &fallback = QString())
{
    // An empty string is still a string and wins over the fallback: "version": "" gives an empty
    // version, while "version": 2 or a missing key gives "1.0.0".
    return value.isString() ? value.toString().left(maxSchemeText) : fallback;
}

QString textOf(const QJsonObject &object, const char *key, const QString &fallback = QString())
{
    return textOf(object.value(QLatin1String(key)), fallback);
}

QStringList slidesOf(const QJsonValue &value)
{
    QStringList slides;
    QSet<QString> seen;
    const QJsonArray array = value.toArray();
    for (const QJsonValue &element : array) {
        // The limit counts kept slides, so blanks and duplicates use up no place. From "a.png",
        // "", "A.PNG", "b.png" the result is "a.png" and "b.png".
        if (slides.size() >= maxSchemeSlides)
            break;
        const QString path = textOf(element);
        // The key serves only for comparing; the list keeps the path as the file spelled it. On
        // Windows "C:/pics/1.png" and "C:\Pics\1.PNG" share one key, and the first one stays.
        const QString key = QDir::toNativeSeparators(path).toCaseFolded();
        if (path.isEmpty() || seen.contains(key))
            continue;
        seen.insert(key);
        slides << path;
    }
    return slides;
}

} // namespace

// Every key is written, even for an empty value. assocsLeftOut is not: it describes one reading of
// a file, not the scheme.
QJsonObject schemeToJson(const PackagingScheme &scheme)
{
    QJsonObject object;
    object.insert(QStringLiteral("sourceDir"), scheme.sourceDir);
    object.insert(QStringLiteral("mainExe"), scheme.mainExe);
    object.insert(QStringLiteral("appName"), scheme.appName);
    object.insert(QStringLiteral("version"), scheme.version);
    object.insert(QStringLiteral("publisher"), scheme.publisher);
    object.insert(QStringLiteral("defaultDir"), scheme.defaultDir);
    object.insert(QStringLiteral("icon"), scheme.icon);
    object.insert(QStringLiteral("license"), scheme.license);
    object.insert(QStringLiteral("uiImage"), scheme.uiImage);
    object.insert(QStringLiteral("outputDir"), scheme.outputDir);
    object.insert(QStringLiteral("outputName"), scheme.outputName);
    object.insert(QStringLiteral("iscc"), scheme.iscc);
    object.insert(QStringLiteral("skin"), scheme.skin);
    object.insert(QStringLiteral("layout"), scheme.layout);
    object.insert(QStringLiteral("slides"), QJsonArray::fromStringList(scheme.slides));
    QJsonArray assocs;
    for (const SchemeAssoc &assoc : scheme.assocs)
        assocs.append(QJsonObject{{QStringLiteral("ext"), assoc.ext}, {QStringLiteral("icon"), assoc.icon}});
    object.insert(QStringLiteral("assocs"), assocs);
    return object;
}

PackagingScheme schemeFromJson(const QJsonObject &object)
{
    PackagingScheme scheme;
    scheme.sourceDir = textOf(object, "sourceDir");
    scheme.mainExe = textOf(object, "mainExe");
    scheme.appName = textOf(object, "appName");
    // The struct's own initial value is passed as the fallback, here and for skin and layout, so
    // these defaults are defined in one place.
    scheme.version = textOf(object, "version", scheme.version);
    scheme.publisher = textOf(object, "publisher");
    scheme.defaultDir = textOf(object, "defaultDir");
    scheme.icon = textOf(object, "icon");
    scheme.license = textOf(object, "license");
    scheme.uiImage = textOf(object, "uiImage");
    scheme.outputDir = textOf(object, "outputDir");
    scheme.outputName = textOf(object, "outputName");
    scheme.iscc = textOf(object, "iscc");
    scheme.skin = textOf(object, "skin", scheme.skin);
    scheme.layout = textOf(object, "layout", scheme.layout);
    scheme.slides = slidesOf(object.value(QLatin1String("slides")));

    const QJsonArray assocs = object.value(QLatin1String("assocs")).toArray();
    for (const QJsonValue &element : assocs) {
        // The loop goes on past the limit to count the rest: 23 elements give 20 associations and
        // assocsLeftOut = 3. Unlike a blank slide, an element with empty texts takes up a place.
        if (scheme.assocs.size() >= maxSchemeAssocs) {
            ++scheme.assocsLeftOut;
            continue;
        }
        const QJsonObject assoc = element.toObject();
        scheme.assocs << SchemeAssoc{textOf(assoc, "ext"), textOf(assoc, "icon")};
    }
    return scheme;
}

bool namesSpecialFile(const QString &path)
{
    if (path.trimmed().isEmpty())
        return false;
    const QFileInfo info(path.trimmed());
    // A path that does not exist gives false, as a blank one does, so false does not mean that
    // there is a file to open.
    return info.exists() && !info.isFile() && !info.isDir();
}

SchemeFileStatus readSchemeFile(const QString &path, QJsonObject *object)
{
    // Checked before opening: opening a pipe for reading waits for a writer.
    if (!QFileInfo(path).isFile())
        return SchemeFileStatus::Unreadable;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return SchemeFileStatus::Unreadable;
    if (file.size() > maxSchemeFileBytes)
        return SchemeFileStatus::NotAScheme;
    // One byte more than allowed is requested, so a file that grew after the size check, or
    // reported too small a size, is still noticed. Exactly 16777216 bytes pass; one more is
    // refused.
    const QByteArray bytes = file.read(maxSchemeFileBytes + 1);
    if (bytes.size() > maxSchemeFileBytes)
        return SchemeFileStatus::NotAScheme;

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Valid JSON is not enough: an array at the top level is refused as well.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return SchemeFileStatus::NotAScheme;
    // A caller that needs only the status may pass null.
    if (object)
        *object = document.object();
    return SchemeFileStatus::Read;
}

bool writeSchemeFile(const QString &path, const QJsonObject &object)
{
    // The new file replaces the old one by renaming, which a read-only file would not stop.
    const QFileInfo existing(path);
    if (existing.exists() && !existing.isWritable())
        return false;
    QSaveFile file(path);
    // Where only the file itself is writable, not its folder, it is written in place.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // QJsonObject keeps its keys sorted, so the file lists them alphabetically whatever the order
    // of the inserts in schemeToJson.
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
    // A short count or -1 means the data did not all go out, for instance on a full disk; the
    // write is then cancelled, not committed.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    // The renaming happens here, so success is known only from this result, not from the write
    // above.
    return file.commit();
}

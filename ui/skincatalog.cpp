/*
 * Finds the skin catalog and turns it into entries for the chooser. loadSkinCatalog tries its
 * paths in order and stops at the first that holds a JSON object; skinChoicesFromCatalog converts
 * that object and fills in what is missing. A failed load needs no special handling by the caller,
 * since its empty object comes out of the second step as one built-in skin.
 */
#include "ui/skincatalog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Writes to out only on success. Valid JSON whose top level is an array is refused like broken
// JSON.
bool readJsonObject(const QString &path, QJsonObject *out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    *out = doc.object();
    return true;
}

} // namespace

QJsonObject loadSkinCatalog()
{
    // The resource is always there; the files on disk only matter if it is damaged.
    const QDir exeDir(QCoreApplication::applicationDirPath());
    const QStringList candidates = {
        QStringLiteral(":/orvane/skins/catalog.json"),
        exeDir.filePath(QStringLiteral("../orvane/skins/catalog.json")),
        exeDir.filePath(QStringLiteral("../../orvane/skins/catalog.json")),
        QStringLiteral("d:/qtpro/Kestrum/orvane/skins/catalog.json"),
    };
    QJsonObject catalog;
    for (const QString &path : candidates) {
        if (readJsonObject(path, &catalog))
            return catalog;
    }
    return {};
}

SkinChoices skinChoicesFromCatalog(const QJsonObject &catalog)
{
    const QJsonValue defaultValue = catalog.value(QStringLiteral("default"));
    const QString defaultId = defaultValue.isString() ? defaultValue.toString() : QStringLiteral("snow");

    SkinChoices choices;
    // A missing "skins" value, or one that is no array, reads as an empty array and so leads to
    // the fallback entry below.
    const QJsonArray skins = catalog.value(QStringLiteral("skins")).toArray();
    for (int i = 0; i < skins.size(); ++i) {
        const QJsonObject skin = skins.at(i).toObject();
        SkinChoice choice;
        choice.id = skin.value(QStringLiteral("id")).toString();
        const QJsonValue name = skin.value(QStringLiteral("name"));
        choice.name = name.isString() ? name.toString() : choice.id;
        choice.colors = skin.value(QStringLiteral("colors")).toObject();
        // i is also the index in items because every element is appended, even one that is no
        // object. Without a match current stays 0, the first entry.
        if (choice.id == defaultId)
            choices.current = i;
        choices.items.append(choice);
    }
    if (choices.items.isEmpty())
        choices.items.append({QStringLiteral("雪白简约"), QStringLiteral("snow"), {}});
    return choices;
}

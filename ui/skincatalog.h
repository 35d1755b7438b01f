#pragma once

#include <QJsonObject>
#include <QString>
#include <QVector>

// One entry of the skin chooser.
struct SkinChoice {
    QString name;       // shown text
    QString id;         // stored in schemes and setup.json
    QJsonObject colors; // colour key -> "#rrggbb"
};

struct SkinChoices {
    QVector<SkinChoice> items;
    int current = 0;
};

// The first readable catalog: the compiled-in one, then copies beside the executable.
// An empty object when none can be read.
QJsonObject loadSkinCatalog();

// What the skin chooser offers for a catalog: every listed skin in order, the default selected
// (a later duplicate id wins), and the single "snow" skin when the catalog lists none.
SkinChoices skinChoicesFromCatalog(const QJsonObject &catalog);

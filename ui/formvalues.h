#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "ui/assocrules.h"

// The packaging form as it stands, read in one go: every text exactly as its field holds it
// (untrimmed), the choosers' ids, the slides and the association rows. Each use applies its own
// rule to these (a scheme and a build trim, the check before a build and the live preview take
// the texts as typed), so reading the form is one function and the rules stay where they are.
struct FormValues {
    QString sourceDir;
    QString mainExe;
    QString appName;
    QString version;
    QString publisher;
    QString defaultDir;
    QString icon;
    QString license;
    QString uiImage;
    QString outputDir;
    QString outputName;
    QString iscc;
    // The id stored in the chooser's current item (empty when there is none), or nothing when
    // the window has no such chooser.
    std::optional<QString> skin;
    std::optional<QString> layout;
    QStringList slides;
    QList<AssocRowText> assocs;
};

// A chooser's id as a scheme stores it and the live preview shows it: the chooser's own id, even
// an empty one; the fallback only when there is no chooser. (The build falls back whenever the id
// is empty; the build run applies that rule.)
inline QString chooserIdAsShown(const std::optional<QString> &id, const QString &fallback)
{
    return id.value_or(fallback);
}

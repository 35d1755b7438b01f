#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include "ui/formvalues.h"
#include "ui/scheme.h"

// What opening a scheme does to the form, as plain values: the window writes the result into
// its fields, the command line builds from it, so a scheme means the same in both.

// The install layouts the form offers, in the chooser's order; the first is the default.
struct LayoutChoice {
    QString name;
    QString id;
};
const QVector<LayoutChoice> &installLayoutChoices();

// The ids the skin chooser offers (the skin catalog's, in order).
QStringList offeredSkinIds();

// The form of a new window before any scheme is opened: the fields' defaults, the compiler the
// tool finds, the desktop as the output directory, the default skin and layout, no slides and
// one blank association row.
FormValues freshFormValues();

// The form after opening the scheme over before, by the window's rules:
// - every text is the scheme's (an empty one too), except the compiler path, which an empty
//   value leaves as it was;
// - the main program is the scheme's; without one, an existing tool folder is scanned and its
//   default program chosen by the application name the form held before; otherwise the one
//   chosen before stays;
// - a skin or layout id the chooser does not offer leaves the choice as it was;
// - a picture path that names a pipe or a device is dropped (drawing it could wait forever);
//   slides keep the first distinct ones, at most as many as the strip holds;
// - the association rows are the scheme's, numbered from 1, or one blank row.
FormValues formWithScheme(const FormValues &before, const PackagingScheme &scheme, const QStringList &skinIds);

// What opening the scheme tells the user beyond the form (associations beyond the form's limit);
// empty when nothing.
QString schemeLoadNote(const PackagingScheme &scheme);

#pragma once

#include <QList>
#include <QString>

#include "pipeline/fileassoc.h"

// The rules for the form's file-association rows, over the rows' texts.

// One row as the form holds it: its number in messages (its place in the list counting from 1,
// blank rows included) and its two texts as typed.
struct AssocRowText {
    int number = 0;
    QString ext;
    QString icon;
};

// Which fields of a row to mark red, and whether its icon can be drawn. A blank row is
// marked nowhere; a half-filled row marks its empty half.
struct AssocRowMarks {
    bool extBad = false;
    bool iconBad = false;
    bool iconShown = false;
};
AssocRowMarks assocRowMarks(const QString &ext, const QString &icon);

// ".mydoc" for "MyDoc", ".mydoc", "..MYDOC" (surrounding spaces ignored); empty when the text
// names no extension the installer can register as typed (nothing left after the dots, or a
// character other than a-z, 0-9, "_" and "-").
QString assocExtKey(const QString &typed);

// The validated associations in row order. Blank rows are skipped; at the first row problem
// *error (when given) gets its message and the result is empty.
FileAssocList collectAssocRows(const QList<AssocRowText> &rows, QString *error);

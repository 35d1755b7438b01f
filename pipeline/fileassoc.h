#pragma once

#include <QList>
#include <QString>

// One validated file association of the form: the normalised extension (".mydoc") and the
// .ico file that documents of that type show, with native separators.
struct FileAssocEntry {
    QString ext;
    QString icon;
};
using FileAssocList = QList<FileAssocEntry>;

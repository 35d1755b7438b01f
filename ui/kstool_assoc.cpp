// The window's side of the file association rows (ui/assocrows.h): the scheme code, the check
// before a build and the build itself reach the rows through these.
#include "ui/kstool.h"

#include "ui/assocrows.h"
#include "ui/assocrules.h"

void ksTool::addFileAssocRow(const QString &ext, const QString &icon)
{
    if (assocRows)
        assocRows->addFileAssocRow(ext, icon);
}

QList<AssocRowText> ksTool::assocRowTexts() const
{
    return assocRows ? assocRows->assocRowTexts() : QList<AssocRowText>();
}

FileAssocList ksTool::collectFileAssocs(QString *error) const
{
    return assocRows ? assocRows->collectFileAssocs(error) : FileAssocList();
}

QString ksTool::occupiedAssocWarning() const
{
    return assocRows ? assocRows->occupiedAssocWarning() : QString();
}

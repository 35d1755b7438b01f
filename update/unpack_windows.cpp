// Unpacking on Windows: PowerShell's Expand-Archive, after the archive's directory has been
// judged here (Expand-Archive writes as it reads, so it must never see a hostile archive).
#include "update/unpack.h"

#include <QFileInfo>

#include "update/archiveentries.h"
#include "update/powershellexpand.h"
#include "update/zipdirectory.h"

bool extractUpdateArchive(const QString &zipPath, const QString &destDir, QString &error)
{
    // A missing archive is PowerShell's to report, as for every other unpacking. One that exists
    // but cannot be judged is refused: PowerShell might read more into it than this reader does.
    if (QFileInfo::exists(zipPath)) {
        QList<ZipDirectoryEntry> directory;
        if (!readZipDirectory(zipPath, directory, error))
            return false;
        QString offending;
        if (!entriesStayInside(zipEntriesToJudge(zipPath, directory), offending)) {
            error = entryOutsideMessage(offending);
            return false;
        }
    }
    return runExpandArchive(QStringLiteral("powershell"), expandArchiveArguments(zipPath, destDir), error);
}

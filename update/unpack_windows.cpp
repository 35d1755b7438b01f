// Unpacking on Windows: PowerShell's Expand-Archive, after the archive's directory has been
// judged here (Expand-Archive writes as it reads, so it must never see a hostile archive).
#include "update/unpack.h"

#include "update/archiveentries.h"
#include "update/powershellexpand.h"
#include "update/zipdirectory.h"

bool extractUpdateArchive(const QString &zipPath, const QString &destDir, QString &error)
{
    // An archive this reader cannot read is left to PowerShell, whose own message then explains.
    QList<ZipDirectoryEntry> directory;
    QString readError;
    if (readZipDirectory(zipPath, directory, readError)) {
        QString offending;
        if (!entriesStayInside(zipEntriesToJudge(zipPath, directory), offending)) {
            error = entryOutsideMessage(offending);
            return false;
        }
    }
    return runExpandArchive(QStringLiteral("powershell"), expandArchiveArguments(zipPath, destDir), error);
}

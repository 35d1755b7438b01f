/*
 * Lists and deletes directory trees without following symbolic links, since links in a wine prefix
 * can lead to the whole file system.
 */
#include "verify/prefixtree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

QHash<QString, bool> listTree(const QString &root)
{
    QHash<QString, bool> entries;
    const QDir base(root);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // isDir() looks through a link to its target, so a link to a folder needs the second test
        // to be mapped to false.
        entries.insert(base.relativeFilePath(it.filePath()), info.isDir() && !info.isSymLink());
    }
    return entries;
}

bool removeTreeWithoutFollowingLinks(const QString &directory)
{
    const QFileInfo top(directory);
    // Must come before exists(), which is false for a link whose target is gone.
    if (top.isSymLink())
        return QFile::remove(directory);
    if (!top.exists())
        return true;
    if (!top.isDir())
        return QFile::remove(directory);
    QDir dir(directory);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink() || !entry.isDir()) {
            if (!QFile::remove(entry.filePath())) {
                // A read-only file (Windows) or folder.
                QFile::setPermissions(entry.filePath(), entry.permissions() | QFileDevice::WriteUser);
                QFile::remove(entry.filePath());
            }
        } else {
            QFile::setPermissions(entry.filePath(), entry.permissions() | QFileDevice::WriteUser |
                                                        QFileDevice::ReadUser | QFileDevice::ExeUser);
            // The result is not needed here: whatever stays behind makes rmdir() below fail, and
            // the last line then returns false.
            removeTreeWithoutFollowingLinks(entry.filePath());
        }
    }
    QDir().rmdir(directory);
    return !QFileInfo(directory).exists() && !QFileInfo(directory).isSymLink();
}

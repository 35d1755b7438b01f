// Finding the new build inside an unpacked update archive: users zip the portable folder in
// different ways (its contents, the folder itself, or the folder inside another).
#include "update/updateroot.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include "buildconstants.h"

QStringList updateExecutableNames()
{
    return {QLatin1String(ownExeName), QStringLiteral("Kestrum-32.exe"), QStringLiteral("Kestrum-64.exe"),
            QStringLiteral("Kestrum.exe")};
}

namespace {

// Counts the slashes of either kind past the first skip characters, which gives a folder's depth
// below the root. With "C:/tmp" as root, skip is 6, so "C:/tmp/a/b" leaves "/a/b" and yields 2,
// while the root itself yields 0.
int separatorsAfter(const QString &path, int skip)
{
    const QString tail = path.mid(skip);
    return tail.count(QLatin1Char('/')) + tail.count(QLatin1Char('\\'));
}

} // namespace

QString findUpdateRoot(const QString &extractDir, const QStringList &names)
{
    const QDir dir(extractDir);
    for (const QString &name : names) {
        if (QFileInfo::exists(dir.filePath(name)))
            return extractDir;
    }

    // Hidden and system entries have to be asked for, or a hidden file beside a lone folder would
    // go uncounted below. Leaving out "." and ".." makes a count of one mean one real entry.
    const QDir::Filters everything = QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    const int skip = dir.absolutePath().size();
    QString best;
    int bestDepth = -1;
    QDirIterator walk(extractDir, names, QDir::Files | everything, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        walk.next();
        const QString folder = walk.fileInfo().absolutePath();
        const int depth = separatorsAfter(folder, skip);
        // The -1 start lets the first hit in. With hits at depths 2, 1 and 1, the second replaces
        // the first and the third changes nothing.
        if (bestDepth < 0 || depth < bestDepth) {
            best = folder;
            bestDepth = depth;
        }
    }
    if (bestDepth >= 0)
        return best;

    const QFileInfoList top = dir.entryInfoList(QDir::Dirs | QDir::Files | everything);
    if (top.size() == 1 && top.first().isDir())
        return top.first().absoluteFilePath();
    if (!top.isEmpty())
        return extractDir;
    return QString();
}

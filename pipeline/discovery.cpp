#include "pipeline/discovery.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include "platform/host.h"

namespace {

// Candidates are joined, not cleaned: "A/../innosetup" must stay relative to the executable's
// directory even when A itself is reached through a link.
QString under(const QString &base, const char *relative)
{
    return base + QLatin1Char('/') + QLatin1String(relative);
}

// The absolute form of a path that was found to exist. Not cleaned: when A is reached through a
// link, the system resolves "A/.." physically, and a lexically cleaned path would name another
// place (often one that does not exist).
QString absoluteUncleaned(const QString &path)
{
    if (QDir::isAbsolutePath(path))
        return path;
    return QDir::currentPath() + QLatin1Char('/') + path;
}

// The first candidate directory holding fileName, as an absolute path; empty when none does.
QString firstDirectoryHolding(const QStringList &candidates, const QString &fileName)
{
    for (const QString &candidate : candidates) {
        if (QFileInfo(candidate + QLatin1Char('/') + fileName).isFile())
            return absoluteUncleaned(candidate);
    }
    return QString();
}

} // namespace

QStringList isccCandidates(const QString &appDir)
{
    // The two standard install locations are written the Windows way; elsewhere they are relative
    // paths and only match a tree of that name below the working directory.
    return {under(appDir, "innosetup/ISCC.exe"),
            under(appDir, "ISCC.exe"),
            under(appDir, "../innosetup/ISCC.exe"),
            under(appDir, "../../innosetup/ISCC.exe"),
            under(appDir, "../../../innosetup/ISCC.exe"),
            QStringLiteral("C:/Program Files (x86)/Inno Setup 6/ISCC.exe"),
            QStringLiteral("C:/Program Files/Inno Setup 6/ISCC.exe")};
}

QStringList isccCandidates()
{
    return isccCandidates(QCoreApplication::applicationDirPath());
}

QString findIscc(const QString &appDir)
{
    for (const QString &candidate : isccCandidates(appDir)) {
        if (QFileInfo(candidate).isFile())
            return QDir::toNativeSeparators(absoluteUncleaned(candidate));
    }

    // A compiler the user pointed at counts only when none of ours is there; the value is taken
    // as typed (no trimming), so a stray space names a different file.
    const QString fromEnvironment = QString::fromLocal8Bit(qgetenv("INNO_SETUP_ISCC"));
    if (!fromEnvironment.isEmpty() && QFileInfo(fromEnvironment).isFile())
        return QDir::toNativeSeparators(absoluteUncleaned(fromEnvironment));
    return QString();
}

QString findIscc()
{
    return findIscc(QCoreApplication::applicationDirPath());
}

QString findRuntimeDist(const QString &appDir, const QString &workDir)
{
    const QStringList candidates{under(appDir, "orvane/dist"),
                                 under(appDir, "../orvane/dist"),
                                 under(appDir, "../../orvane/dist"),
                                 under(appDir, "../../../orvane/dist"),
                                 under(workDir, "orvane/dist"),
                                 QStringLiteral("d:/qtpro/Kestrum/orvane/dist")};
    return firstDirectoryHolding(candidates, QStringLiteral("Orvane.exe"));
}

QString findRuntimeDist()
{
    return findRuntimeDist(QCoreApplication::applicationDirPath(), QDir::currentPath());
}

QString findTemplatesDir(const QString &appDir, const QString &workDir)
{
    const QStringList candidates{under(appDir, "templates"), under(appDir, "../templates"),
                                 under(appDir, "../../templates"), under(workDir, "templates"),
                                 QStringLiteral("d:/qtpro/Kestrum/templates")};
    const QString found = firstDirectoryHolding(candidates, QStringLiteral("ChineseSimplified.isl"));
    // The caller reports the missing file by name, so a path is always given, existing or not.
    return found.isEmpty() ? under(appDir, "templates") : found;
}

QString findTemplatesDir()
{
    return findTemplatesDir(QCoreApplication::applicationDirPath(), QDir::currentPath());
}

QString buildWorkspace()
{
    // Inside this user's private directory: the fixed name would otherwise let another user of a
    // shared /tmp prepare the directory (or a link) the build then writes into.
    const QString workspace = privateTempRoot() + QStringLiteral("/Kestrum_build");
    if (!QFileInfo(workspace).isDir())
        QDir().mkpath(workspace);
    return workspace;
}

std::unique_ptr<QLockFile> claimBuildWorkspace()
{
    auto lock = std::make_unique<QLockFile>(privateTempRoot() + QStringLiteral("/Kestrum_build.lock"));
    // A build runs for minutes; its lock is never stale while the holder lives.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return nullptr;
    return lock;
}

bool writeWholeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

bool writeUtf8WithBom(const QString &path, const QByteArray &bytes, QString &error)
{
    if (!writeWholeFile(path, QByteArray("\xEF\xBB\xBF", 3) + bytes)) {
        error = QStringLiteral("无法写入：%1").arg(path);
        return false;
    }
    return true;
}

#include "update/applyupdate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "buildconstants.h"
#include "platform/host.h"
#include "ui/dialogs.h"
#include "update/download.h"
#include "update/handoff.h"
#include "update/updaterwindow.h"

namespace {

const QString failedTitle = QStringLiteral("更新失败");

// The old program may take a while to close its files; after this the update goes on anyway and
// files still in use fail after their retries.
constexpr int oldProgramWaitMs = 180000;
constexpr int settleMs = 500;
constexpr int copyAttempts = 20;
constexpr int retryPauseMs = 250;
constexpr int cleanupDelayMs = 300;

struct UpdaterOptions {
    QString source;
    QString target;
    QString program;
    qint64 waitPid = 0;
    QString cleanup;
};

QString cleanedPath(const QString &path)
{
    return path.isEmpty() ? QString() : QDir::cleanPath(path);
}

UpdaterOptions readOptions(const QStringList &arguments)
{
    UpdaterOptions options;
    options.source = cleanedPath(argumentValue(arguments, QStringLiteral("--src")));
    options.target = cleanedPath(argumentValue(arguments, QStringLiteral("--dst")));
    options.program = argumentValue(arguments, QStringLiteral("--exe"));
    bool isNumber = false;
    const qint64 pid = argumentValue(arguments, QStringLiteral("--wait-pid")).toLongLong(&isNumber, 10);
    options.waitPid = isNumber ? pid : 0;
    options.cleanup = cleanedPath(argumentValue(arguments, QStringLiteral("--cleanup")));
    return options;
}

// The window repaints only here: the updater has no event loop of its own.
void refresh()
{
    QCoreApplication::processEvents();
}

bool sameContent(const QString &first, const QString &second)
{
    QFile a(first);
    QFile b(second);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.size() != b.size())
        return false;
    constexpr qint64 chunk = 1 << 20;
    while (!a.atEnd()) {
        const QByteArray part = a.read(chunk);
        if (part.isEmpty() || part != b.read(chunk))
            return false;
    }
    return true;
}

// A file still held by the old program (or a virus scanner) is often free a moment later. One
// that cannot be replaced but already holds the new content needs no replacing: on Windows the
// updater itself holds the installation's Qt libraries, which an update seldom changes.
bool replaceWithRetries(const QString &source, const QString &target)
{
    for (int attempt = 0; attempt < copyAttempts; ++attempt) {
        if (replaceWithCopy(source, target))
            return true;
        if (attempt == 0 && sameContent(source, target))
            return true;
        QThread::msleep(retryPauseMs);
    }
    return false;
}

QString comparablePath(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

// The clean-up directory holds the download. One that is the installation or holds it (a command
// line put together by hand) would take the new program with it, so it stays.
bool holdsInstallation(const QString &cleanup, const QString &target)
{
    QString dir = comparablePath(cleanup);
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    const QString installation = comparablePath(target) + QLatin1Char('/');
    return installation.startsWith(dir, hostPathCaseSensitivity());
}

} // namespace

bool isToolDownloadFolder(const QString &path, const QString &tempRoot)
{
    if (path.isEmpty() || tempRoot.isEmpty())
        return false;
    if (QString::compare(QDir::cleanPath(path), QDir::cleanPath(updateDownloadDir(tempRoot)),
                         hostPathCaseSensitivity()) != 0)
        return false;
    // Deleting through a link would empty whatever it points at.
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink() && !info.isJunction();
}

bool isUpdaterInvocation(const QStringList &arguments)
{
    return arguments.contains(QStringLiteral("--apply-update"), Qt::CaseSensitive);
}

QString argumentValue(const QStringList &arguments, const QString &name)
{
    const int at = arguments.indexOf(name);
    if (at < 0 || at + 1 >= arguments.size())
        return QString();
    return arguments.at(at + 1);
}

void collectUpdateFiles(const QString &sourceDir, const QString &prefix, QStringList &files)
{
    const QDir dir(prefix.isEmpty() ? sourceDir : sourceDir + QLatin1Char('/') + prefix);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QFileInfo &entry : entries) {
        const QString relative = prefix.isEmpty() ? entry.fileName() : prefix + QLatin1Char('/') + entry.fileName();
        if (entry.isDir()) {
            // A link to a directory may lead back up the tree and never end; the new build's own
            // folders are real directories.
            if (!entry.isSymLink())
                collectUpdateFiles(sourceDir, relative, files);
            continue;
        }
        files << relative;
    }
}

QStringList updateProgramCandidates(const QString &programName)
{
    QStringList candidates;
    for (const QString &name : {programName, QString::fromLatin1(ownExeName), QStringLiteral("Kestrum-64.exe"),
                                QStringLiteral("Kestrum-32.exe"), QStringLiteral("Kestrum.exe")}) {
        if (!candidates.contains(name))
            candidates << name;
    }
    return candidates;
}

int runApplyUpdate(const QStringList &arguments)
{
    const UpdaterOptions options = readOptions(arguments);
    if (options.source.isEmpty() || options.target.isEmpty() || !QDir(options.source).exists()) {
        showCritical(nullptr, failedTitle, QStringLiteral("更新参数无效：找不到更新文件目录。"));
        return 1;
    }

    UpdaterWindow window;
    window.show();
    refresh();

    window.setStatus(QStringLiteral("等待主程序退出，以便覆盖文件…"));
    window.setBusy();
    refresh();
    if (options.waitPid > 0)
        waitForProcessExit(options.waitPid, oldProgramWaitMs);
    QThread::msleep(settleMs);

    window.setStatus(QStringLiteral("正在扫描更新文件…"));
    window.setPercent(0);
    refresh();
    QStringList files;
    collectUpdateFiles(options.source, QString(), files);
    if (files.isEmpty()) {
        showCritical(nullptr, failedTitle, QStringLiteral("更新目录为空，没有可覆盖的文件。"));
        return 2;
    }

    const QString programName = options.program.isEmpty() ? QString::fromLatin1(ownExeName) : options.program;
    int failed = 0;
    QString lastFailure;
    for (int n = 1; n <= files.size(); ++n) {
        const QString &relative = files.at(n - 1);
        const QString sourceFile = options.source + QLatin1Char('/') + relative;
        const QString targetFile = options.target + QLatin1Char('/') + relative;
        const int percent = n * 100 / files.size();
        window.setStatus(QStringLiteral("正在更新 / 覆盖 %1%（%2 / %3）").arg(percent).arg(n).arg(files.size()));
        window.setDetail(relative);
        window.setPercent(percent);
        refresh();

        QDir().mkpath(QFileInfo(targetFile).absolutePath());
        if (!replaceWithRetries(sourceFile, targetFile)) {
            ++failed;
            lastFailure = relative;
        }
    }
    if (failed > 0) {
        showWarning(&window, QStringLiteral("更新未完全成功"),
                    QStringLiteral("有 %1 个文件未能覆盖（可能仍被占用）。\n最后失败：%2\n\n将尝试启动程序。")
                        .arg(failed)
                        .arg(lastFailure));
    }

    window.setStatus(QStringLiteral("更新完成，正在启动新版本…"));
    window.setPercent(100);
    refresh();

    QString newProgram;
    for (const QString &candidate : updateProgramCandidates(programName)) {
        const QString path = options.target + QLatin1Char('/') + candidate;
        if (QFileInfo(path).isFile()) {
            newProgram = path;
            break;
        }
    }
    if (newProgram.isEmpty()) {
        showCritical(&window, failedTitle,
                     QStringLiteral("覆盖完成，但未找到主程序（Kestrum-32/64.exe）。\n目录：%1").arg(options.target));
        return 3;
    }

    window.setDetail(QFileInfo(newProgram).fileName());
    refresh();
    if (!startHostProgramDetached(newProgram, {}, QDir::toNativeSeparators(options.target),
                                  newProgramEnvironment(QProcessEnvironment::systemEnvironment()))) {
        showCritical(&window, failedTitle, QStringLiteral("无法启动新版本：\n%1").arg(newProgram));
        return 4;
    }

    // Only the download folder the tool itself makes goes, never a folder the command line merely
    // names: the clean-up deletes everything below it.
    if (isToolDownloadFolder(options.cleanup, privateTempRoot()) &&
        !holdsInstallation(options.cleanup, options.target)) {
        QThread::msleep(cleanupDelayMs);
        QDir(options.cleanup).removeRecursively();
    }
    return 0;
}

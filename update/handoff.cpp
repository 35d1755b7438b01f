// The updater's command line, environment and start, and the hand-over that ends in them.
#include "update/handoff.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "buildconstants.h"
#include "pipeline/staging.h"
#include "platform/host.h"
#include "update/download.h"
#include "update/unpack.h"
#include "update/unpackdirectory.h"
#include "update/updateroot.h"

// The path is the same for each update, so leftovers of an earlier one can be here;
// copyUpdaterExecutable and prepareUpdaterRuntime replace them.
QString updaterDirectory()
{
    return privateTempRoot() + QStringLiteral("/Kestrum_updater_bin");
}

QString updaterExecutablePath()
{
    return updaterDirectory() + QStringLiteral("/Kestrum_updater.exe");
}

// Each option is followed directly by its value, the form argumentValue looks up. The order of the
// pairs is free, but an option and its value must stay neighbours.
QStringList updaterArguments(const QString &newBuildRoot, const QString &installDir, const QString &exeName, qint64 pid,
                             const QString &cleanupDir)
{
    return {QStringLiteral("--apply-update"),
            QStringLiteral("--src"),
            QDir::toNativeSeparators(newBuildRoot),
            QStringLiteral("--dst"),
            QDir::toNativeSeparators(installDir),
            QStringLiteral("--exe"),
            exeName,
            QStringLiteral("--wait-pid"),
            QString::number(pid),
            QStringLiteral("--cleanup"),
            QDir::toNativeSeparators(cleanupDir)};
}

// installUpdate passes the folder chosen by prepareUpdaterRuntime here, which may be the updater's
// own copy and not the installation. Putting it first in PATH makes its libraries win over others
// found there. newProgramEnvironment recognises exactly these three values, so change both
// functions together.
QProcessEnvironment updaterEnvironment(const QProcessEnvironment &base, const QString &installDir)
{
    QProcessEnvironment environment = base;
    const QString native = QDir::toNativeSeparators(installDir);
    environment.insert(QStringLiteral("PATH"), native + QDir::listSeparator() + base.value(QStringLiteral("PATH")));
    environment.insert(QStringLiteral("QT_PLUGIN_PATH"), installDir);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM_PLUGIN_PATH"),
                       QDir(installDir).filePath(QStringLiteral("platforms")));
    return environment;
}

// Takes back what updaterEnvironment added, so that the new program does not go on looking for
// libraries and plug-ins in the updater's folder. With QT_PLUGIN_PATH "C:/App" and PATH
// "C:\App;C:\Windows" on Windows, lead is "C:\App;" and PATH becomes "C:\Windows".
QProcessEnvironment newProgramEnvironment(const QProcessEnvironment &updaterEnvironment)
{
    QProcessEnvironment environment = updaterEnvironment;
    const QString runtimeDir = environment.value(QStringLiteral("QT_PLUGIN_PATH"));
    const QString lead = QDir::toNativeSeparators(runtimeDir) + QDir::listSeparator();
    const QString path = environment.value(QStringLiteral("PATH"));
    // All three variables must look as updaterEnvironment writes them. If one differs, the
    // settings came from elsewhere and the environment is returned unchanged.
    if (runtimeDir.isEmpty() || !path.startsWith(lead) ||
        environment.value(QStringLiteral("QT_QPA_PLATFORM_PLUGIN_PATH")) !=
            QDir(runtimeDir).filePath(QStringLiteral("platforms")))
        return environment;
    // Nothing after the lead means the base had no PATH or an empty one, so the variable is
    // dropped.
    if (path.size() == lead.size())
        environment.remove(QStringLiteral("PATH"));
    else
        environment.insert(QStringLiteral("PATH"), path.mid(lead.size()));
    environment.remove(QStringLiteral("QT_PLUGIN_PATH"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM_PLUGIN_PATH"));
    return environment;
}

bool copyUpdaterExecutable(const QString &executable, const QString &target, QString &error)
{
    // The result is not checked here: without the folder, the copy below fails and reports the
    // error.
    QDir().mkpath(QFileInfo(target).absolutePath());
    // exists() follows links and is false for a link whose target is gone, hence the second test.
    // The old file has to go because QFile::copy does not overwrite.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
        QFile::remove(target);
    if (!QFile::copy(executable, target)) {
        error = QStringLiteral("无法创建临时更新程序：%1").arg(target);
        return false;
    }
    return true;
}

namespace {

// The folders of Qt's plug-ins and translations in a deployed program's folder.
const char *const kRuntimeFolders[] = {"platforms", "styles", "imageformats", "iconengines", "translations"};

QStringList topLevelLibraries(const QString &dir)
{
    return QDir(dir).entryList({QStringLiteral("*.dll")}, QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

// Returns the folder the updater should load its libraries from, or an empty string with error
// set. An installation without DLLs at its top level has nothing to copy, so its own folder is
// returned and updaterDir stays untouched.
QString prepareUpdaterRuntime(const QString &installDir, const QString &updaterDir, QString &error)
{
    const QStringList libraries = topLevelLibraries(installDir);
    if (libraries.isEmpty())
        return installDir;
    const auto failAt = [&error](const QString &path) {
        error = QStringLiteral("无法创建临时更新程序：%1").arg(QDir::toNativeSeparators(path));
        return QString();
    };

    // What an earlier update left goes first: a plug-in of an older Qt must not load with newer
    // libraries.
    for (const QString &name : topLevelLibraries(updaterDir)) {
        // Only DLLs and the listed folders are cleared, so the executable that
        // copyUpdaterExecutable has already placed here survives. A file that cannot be removed
        // ends the preparation, since old and new libraries would otherwise mix.
        if (!QFile::remove(updaterDir + QLatin1Char('/') + name))
            return failAt(updaterDir + QLatin1Char('/') + name);
    }
    for (const char *folder : kRuntimeFolders) {
        QDir old(updaterDir + QLatin1Char('/') + QLatin1String(folder));
        if (old.exists() && !old.removeRecursively())
            return failAt(old.path());
    }

    QDir().mkpath(updaterDir);
    for (const QString &name : libraries) {
        const QString to = updaterDir + QLatin1Char('/') + name;
        if (!QFile::copy(installDir + QLatin1Char('/') + name, to))
            return failAt(to);
    }
    // A folder the installation lacks is skipped without an error; only a failed copy counts.
    for (const char *folder : kRuntimeFolders) {
        const QString from = installDir + QLatin1Char('/') + QLatin1String(folder);
        const QString to = updaterDir + QLatin1Char('/') + QLatin1String(folder);
        QString copyError;
        if (QFileInfo(from).isDir() && !copyDirRecursive(from, to, copyError))
            return failAt(to);
    }
    return updaterDir;
}

bool startUpdater(const UpdaterLaunch &launch)
{
    return startHostProgramDetached(launch.program, launch.arguments, launch.workingDirectory, launch.environment);
}

// Must run after the QCoreApplication has been created, as the folder, file path and process id
// are those of the running program. The process id is what the updater later waits for.
HandOffRequest handOffRequestForThisProgram(const QString &archivePath, const QString &tag)
{
    HandOffRequest request;
    request.archivePath = archivePath;
    request.tag = tag;
    request.downloadDir = updateDownloadDir(privateTempRoot());
    request.installDir = QCoreApplication::applicationDirPath();
    request.executable = QCoreApplication::applicationFilePath();
    request.exeName = QLatin1String(ownExeName);
    request.pid = QCoreApplication::applicationPid();
    return request;
}

// True means only that the updater was started; the copying happens in that process once this
// program has ended. Each step needs the one before it, and on failure error holds the full text
// for the user while the files made so far stay in place.
bool installUpdate(const HandOffRequest &request, const HandOffProgress &progress, QString &error)
{
    // The callback may be empty. A percentage of -1 stands for an unknown amount, as in
    // downloadPercent.
    const auto report = [&progress](const QString &text, int percent) {
        if (progress)
            progress(text, percent);
    };

    report(QStringLiteral("下载完成，正在解压绿色版…"), -1);
    const QString extractDir = unpackDirectory(request.downloadDir, request.tag);
    // Cleared first so that files of an earlier attempt with the same tag cannot end up in the new
    // build.
    QDir(extractDir).removeRecursively();
    QDir().mkpath(extractDir);

    QString reason;
    if (!extractUpdateArchive(request.archivePath, extractDir, reason)) {
        error = QStringLiteral("解压更新包失败。\n\n%1").arg(reason);
        return false;
    }
    // The build may not lie directly in extractDir, so the folder found here, not extractDir
    // itself, becomes the updater's source.
    const QString root = findUpdateRoot(extractDir, updateExecutableNames());
    if (root.isEmpty()) {
        error = QStringLiteral("更新压缩包是空的。\n请把完整绿色版目录打成 zip 再上传。");
        return false;
    }

    report(QStringLiteral("解压完成，正在启动更新窗口…"), 100);
    const auto cannotStart = [&error](const QString &why) {
        error = QStringLiteral("无法启动更新窗口。\n\n%1").arg(why);
        return false;
    };
    const QString updater = updaterExecutablePath();
    if (!copyUpdaterExecutable(request.executable, updater, reason))
        return cannotStart(reason);
    const QString runtimeDir = prepareUpdaterRuntime(request.installDir, updaterDirectory(), reason);
    if (runtimeDir.isEmpty())
        return cannotStart(reason);

    UpdaterLaunch launch;
    launch.program = updater;
    // The download folder goes along as the one to clean up; the updater deletes it only if
    // isToolDownloadFolder agrees.
    launch.arguments = updaterArguments(root, request.installDir, request.exeName, request.pid, request.downloadDir);
    launch.workingDirectory = QDir::toNativeSeparators(request.installDir);
    // runtimeDir is used here, while the arguments above name installDir: the first is where
    // libraries load from, the second is what gets overwritten.
    launch.environment = updaterEnvironment(QProcessEnvironment::systemEnvironment(), runtimeDir);

    report(QStringLiteral("下载与解压完成，即将进入覆盖更新…"), 100);
    if (!startUpdater(launch))
        return cannotStart(QStringLiteral("无法启动更新窗口"));
    return true;
}

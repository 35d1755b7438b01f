#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

// The hand-over from the window to the updater: a copy of the running executable, started
// detached with the updater's command line, replaces the installation once this process is gone.
// The copy runs from a directory of its own because the installation's files are about to be
// overwritten; where the installation carries Qt's libraries (Windows), it loads copies of them
// made beside it (prepareUpdaterRuntime), so none of the installation's files is held open.

// privateTempRoot()/"Kestrum_updater_bin" and the executable inside it, "Kestrum_updater.exe".
QString updaterDirectory();
QString updaterExecutablePath();

// The eleven arguments: "--apply-update", "--src" newBuildRoot, "--dst" installDir, "--exe"
// exeName, "--wait-pid" pid, "--cleanup" cleanupDir, paths with the host's native separators.
QStringList updaterArguments(const QString &newBuildRoot, const QString &installDir, const QString &exeName, qint64 pid,
                             const QString &cleanupDir);

// base with PATH led by installDir (native separators, then the host's path-list separator, then
// the old PATH, empty when it was unset), QT_PLUGIN_PATH = installDir and
// QT_QPA_PLATFORM_PLUGIN_PATH = installDir/platforms.
QProcessEnvironment updaterEnvironment(const QProcessEnvironment &base, const QString &installDir);

// The environment the updater starts the new program with: its own without what
// updaterEnvironment() put in for it, which it recognises by PATH led by the folder
// QT_PLUGIN_PATH names and QT_QPA_PLATFORM_PLUGIN_PATH naming that folder's "platforms". That
// folder may hold copies of the old build's Qt, whose plug-ins must not load into the new build's
// libraries: PATH loses its lead (and goes when nothing is left), the two plug-in variables go
// (the values they replaced are not known; a program finds its plug-ins beside itself). Any
// other environment comes back as it is.
QProcessEnvironment newProgramEnvironment(const QProcessEnvironment &updaterEnvironment);

// Puts a copy of executable at target, replacing the copy an earlier update left there; false,
// with "无法创建临时更新程序：<target>", when the directory cannot be made, the old copy cannot be
// removed (it may still be running) or the copy fails.
bool copyUpdaterExecutable(const QString &executable, const QString &target, QString &error);

// Qt's libraries and plug-ins for the updater. Windows keeps a loaded library from being replaced,
// and a copy that loaded them from the installation would hold the very files an update with a
// new Qt must replace. So the libraries beside the program (*.dll), Qt's plug-in folders and its
// translations are copied beside the updater, replacing what an earlier update left there.
// Returns the folder the updater is to load them from (its environment's base): updaterDir when
// anything was copied, installDir when the installation holds none (the libraries are the
// system's). Empty, with "无法创建临时更新程序：<path>", when a copy fails.
QString prepareUpdaterRuntime(const QString &installDir, const QString &updaterDir, QString &error);

// What the updater process is started with.
struct UpdaterLaunch {
    QString program;
    QStringList arguments;
    QString workingDirectory;
    QProcessEnvironment environment;
};

// Starts the launch detached, with its environment and working directory; false when it cannot
// be started.
bool startUpdater(const UpdaterLaunch &launch);

// What the hand-over works with: a downloaded and checked archive, and the program it replaces.
struct HandOffRequest {
    QString archivePath;
    // The server's tag: names the unpack folder (unpackDirectory), never a path.
    QString tag;
    // The fixed download folder (updateDownloadDir), where the archive is unpacked and which the
    // updater deletes at its end. Never taken from the archive's path: its name came from the
    // server.
    QString downloadDir;
    // The installation the updater replaces, the program copied as the updater, the name the
    // updater starts afterwards and the process it waits for.
    QString installDir;
    QString executable;
    QString exeName;
    qint64 pid = 0;
};

// The request for this running program: its folder, file, name and process id, and the download
// folder in the private temporary root.
HandOffRequest handOffRequestForThisProgram(const QString &archivePath, const QString &tag);

// Told the line and the percentage (below 0: no idea how far) before each step; each step holds
// the thread for a moment.
using HandOffProgress = std::function<void(const QString &text, int percent)>;

// The hand-over after a checked download: unpacks the archive into the download folder's unpack
// folder for the tag (emptied first), finds the new build in it, puts the updater copy and its
// runtime in place and starts it detached. True once the updater runs: the caller then quits, so
// that the updater can replace the installation. Otherwise false with the text for the user:
// "解压更新包失败。…", "更新压缩包是空的。…" or "无法启动更新窗口。…". The archive and the unpacked
// files stay where they are either way.
bool installUpdate(const HandOffRequest &request, const HandOffProgress &progress, QString &error);

// After the download: unpacking, finding the new build and handing over to the updater.
#include "ui/kstool.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>

#include "buildconstants.h"
#include "platform/host.h"
#include "ui/dialogs.h"
#include "update/download.h"
#include "update/handoff.h"
#include "update/unpack.h"
#include "update/unpackdirectory.h"
#include "update/updateroot.h"

void ksTool::installDownloadedUpdate()
{
    const auto fail = [this](const QString &text) {
        endUpdateAttempt();
        showWarning(this, QStringLiteral("更新失败"), text);
    };

    setUpdateProgress(QStringLiteral("下载完成，正在解压绿色版…"), -1);
    QCoreApplication::processEvents();

    // The fixed download folder, never the archive's: the archive's name came from the server.
    const QString downloadDir = updateDownloadDir(privateTempRoot());
    const QString extractDir = unpackDirectory(downloadDir, updateTag);
    QDir(extractDir).removeRecursively();
    QDir().mkpath(extractDir);

    QString error;
    if (!extractUpdateZip(updateZipPath, extractDir, error)) {
        fail(QStringLiteral("解压更新包失败。\n\n%1").arg(error));
        return;
    }
    const QString root = findUpdateRoot(extractDir);
    if (root.isEmpty()) {
        fail(QStringLiteral("更新压缩包是空的。\n请把完整绿色版目录打成 zip 再上传。"));
        return;
    }

    setUpdateProgress(QStringLiteral("解压完成，正在启动更新窗口…"), 100);
    QCoreApplication::processEvents();
    if (!launchUpdater(root, error))
        fail(QStringLiteral("无法启动更新窗口。\n\n%1").arg(error));
}

bool ksTool::extractUpdateZip(const QString &zipPath, const QString &destDir, QString &error)
{
    return extractUpdateArchive(zipPath, destDir, error);
}

QString ksTool::findUpdateRoot(const QString &extractDir) const
{
    return ::findUpdateRoot(extractDir, updateExecutableNames());
}

bool ksTool::launchUpdater(const QString &newBuildRoot, QString &error)
{
    const QString installDir = QCoreApplication::applicationDirPath();
    const QString updater = updaterExecutablePath();
    if (!copyUpdaterExecutable(QCoreApplication::applicationFilePath(), updater, error))
        return false;
    const QString runtimeDir = prepareUpdaterRuntime(installDir, updaterDirectory(), error);
    if (runtimeDir.isEmpty())
        return false;

    UpdaterLaunch launch;
    launch.program = updater;
    launch.arguments = updaterArguments(newBuildRoot, installDir, QLatin1String(ownExeName),
                                        QCoreApplication::applicationPid(), updateDownloadDir(privateTempRoot()));
    launch.workingDirectory = QDir::toNativeSeparators(installDir);
    launch.environment = updaterEnvironment(QProcessEnvironment::systemEnvironment(), runtimeDir);

    setUpdateProgress(QStringLiteral("下载与解压完成，即将进入覆盖更新…"), 100);
    QCoreApplication::processEvents();

    if (!startUpdater(launch)) {
        error = QStringLiteral("无法启动更新窗口");
        return false;
    }
    closeUpdateDialog();
    statusBar()->showMessage(QStringLiteral("正在打开更新窗口，主程序即将退出…"));
    // Straight out of the event loop: the window gets no close event, so closing's work (saving
    // the last scheme) does not run on this exit.
    QTimer::singleShot(250, qApp, [] { QCoreApplication::quit(); });
    return true;
}

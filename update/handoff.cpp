// The updater's command line, environment and start.
#include "update/handoff.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "platform/host.h"

QString updaterDirectory()
{
    return privateTempRoot() + QStringLiteral("/Kestrum_updater_bin");
}

QString updaterExecutablePath()
{
    return updaterDirectory() + QStringLiteral("/Kestrum_updater.exe");
}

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

bool copyUpdaterExecutable(const QString &executable, const QString &target, QString &error)
{
    QDir().mkpath(QFileInfo(target).absolutePath());
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
        QFile::remove(target);
    if (!QFile::copy(executable, target)) {
        error = QStringLiteral("无法创建临时更新程序：%1").arg(target);
        return false;
    }
    return true;
}

bool startUpdater(const UpdaterLaunch &launch)
{
    QProcess process;
    process.setProgram(launch.program);
    process.setArguments(launch.arguments);
    process.setWorkingDirectory(launch.workingDirectory);
    process.setProcessEnvironment(launch.environment);
    return process.startDetached();
}

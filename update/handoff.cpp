// The updater's command line, environment and start.
#include "update/handoff.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "pipeline/staging.h"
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

QProcessEnvironment newProgramEnvironment(const QProcessEnvironment &updaterEnvironment)
{
    QProcessEnvironment environment = updaterEnvironment;
    const QString runtimeDir = environment.value(QStringLiteral("QT_PLUGIN_PATH"));
    const QString lead = QDir::toNativeSeparators(runtimeDir) + QDir::listSeparator();
    const QString path = environment.value(QStringLiteral("PATH"));
    if (runtimeDir.isEmpty() || !path.startsWith(lead) ||
        environment.value(QStringLiteral("QT_QPA_PLATFORM_PLUGIN_PATH")) !=
            QDir(runtimeDir).filePath(QStringLiteral("platforms")))
        return environment;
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
    QDir().mkpath(QFileInfo(target).absolutePath());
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

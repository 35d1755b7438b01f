// PowerShell's Expand-Archive as a child process. Compiled on every host, so the way its
// outcome is read is tested where PowerShell itself does not exist.
#include "update/powershellexpand.h"

#include <QDir>
#include <QProcess>

#include "platform/host.h"

QString powerShellLiteral(const QString &path)
{
    return QDir::toNativeSeparators(path).replace(QLatin1Char('\''), QLatin1String("''"));
}

QStringList expandArchiveArguments(const QString &zipPath, const QString &destDir)
{
    const QString script = QStringLiteral("Expand-Archive -LiteralPath '%1' -DestinationPath '%2' -Force")
                               .arg(powerShellLiteral(zipPath), powerShellLiteral(destDir));
    return {QStringLiteral("-NoProfile"), QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"),
            QStringLiteral("-Command"), script};
}

bool runExpandArchive(const QString &program, const QStringList &arguments, QString &error, int startMs, int finishMs)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(startMs)) {
        error = QStringLiteral("无法启动 PowerShell 解压。");
        return false;
    }
    if (!process.waitForFinished(finishMs)) {
        process.kill();
        process.waitForFinished(5000);
        error = QStringLiteral("解压超时。");
        return false;
    }
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;

    error = decodeLegacyText(process.readAllStandardError());
    if (error.isEmpty())
        error = decodeLegacyText(process.readAllStandardOutput());
    if (error.isEmpty())
        error = QStringLiteral("解压失败（退出码 %1）").arg(process.exitCode());
    return false;
}

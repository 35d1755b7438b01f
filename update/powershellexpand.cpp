// PowerShell's Expand-Archive as a child process. Compiled on every host, so the way its
// outcome is read is tested where PowerShell itself does not exist.
#include "update/powershellexpand.h"

#include <QDir>
#include <QProcess>

#include "platform/host.h"

QString powerShellLiteral(const QString &path)
{
    // PowerShell ends a single-quoted string at any of its five quote characters, and reads any
    // two of them in a row as one quote; doubling each keeps it inside.
    QString literal;
    const QString native = QDir::toNativeSeparators(path);
    literal.reserve(native.size() + 8);
    for (const QChar c : native) {
        if (isPowerShellSingleQuote(c))
            literal += c;
        literal += c;
    }
    return literal;
}

bool isPowerShellSingleQuote(QChar c)
{
    return c == QLatin1Char('\'') || (c.unicode() >= 0x2018 && c.unicode() <= 0x201b);
}

QString powerShellWildcardEscaped(const QString &path)
{
    QString escaped;
    escaped.reserve(path.size() + 4);
    for (const QChar c : path) {
        if (c == QLatin1Char('`') || c == QLatin1Char('[') || c == QLatin1Char(']') || c == QLatin1Char('*') ||
            c == QLatin1Char('?'))
            escaped += QLatin1Char('`');
        escaped += c;
    }
    return escaped;
}

QStringList expandArchiveArguments(const QString &zipPath, const QString &destDir)
{
    // Expand-Archive has no literal form of the destination: it reads -DestinationPath as a
    // wildcard pattern, so a folder with "[" in its path would match nothing (or another folder).
    const QString script = QStringLiteral("Expand-Archive -LiteralPath '%1' -DestinationPath '%2' -Force")
                               .arg(powerShellLiteral(zipPath), powerShellLiteral(powerShellWildcardEscaped(destDir)));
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

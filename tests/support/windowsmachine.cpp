// What the end-to-end test does the same way on both kinds of machine.
#include "support/windowsmachine.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/host.h"

WindowsRun runProgram(const QString &program, const QStringList &arguments, int timeoutMs,
                      const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    WindowsRun result;
    result.finished = process.waitForFinished(timeoutMs);
    if (!result.finished)
        process.kill();
    result.exitCode = process.exitCode();
    result.output = QString::fromLocal8Bit(process.readAll());
    return result;
}

QString windowsNameOf(const QString &path)
{
    const QString driveC = systemDrivePath(QString());
    if (!path.startsWith(driveC))
        return QString();
    return QStringLiteral("C:\\") + QString(path.mid(driveC.size())).replace(QLatin1Char('/'), QLatin1Char('\\'));
}

QString exportRegistryKey(const QString &key)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("key.reg"));
    // The 64-bit view: the payload installs in 64-bit mode in a 64-bit prefix.
    const WindowsRun result = runWindowsProgram(
        QStringLiteral("reg"),
        {QStringLiteral("export"), key, compilerPath(file), QStringLiteral("/y"), QStringLiteral("/reg:64")}, 60000);
    QFile exported(file);
    if (!result.finished || result.exitCode != 0 || !exported.open(QIODevice::ReadOnly))
        return QString();
    // reg.exe writes UTF-16 (reg query would pass Chinese through the console code page).
    const QByteArray bytes = exported.readAll();
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
}

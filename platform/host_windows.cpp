// The host layer for Windows: programs start directly, paths are native, and the per-user
// temporary directory is private already.
#include "platform/host.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include "platform/win32/extensionowner.h"
#include "platform/win32/processfiles.h"

#include <windows.h>

QString compilerPath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

ProgramLaunch hostLaunch(const QString &program, const QStringList &arguments)
{
    return {program, arguments, false};
}

QString privateTempRoot()
{
    return QDir::tempPath();
}

bool startHostProgramDetached(const QString &program, const QStringList &arguments, const QString &workDir,
                              const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workDir.isEmpty())
        process.setWorkingDirectory(workDir);
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    return process.startDetached();
}

bool copyFileData(const QString &source, const QString &target)
{
    // Long-path names, as Qt's own file functions use: a deep folder is no reason to fail.
    return CopyFileW(win32LongPath(source.toStdWString()).c_str(), win32LongPath(target.toStdWString()).c_str(),
                     FALSE) != 0;
}

bool isFullLocalPath(const QString &path)
{
    static const QRegularExpression drivePath(QStringLiteral("^[A-Za-z]:[\\\\/]"));
    static const QRegularExpression uncPath(QStringLiteral("^[\\\\/]{2}[^\\\\/]+[\\\\/][^\\\\/]+"));
    return drivePath.match(path).hasMatch() || uncPath.match(path).hasMatch();
}

Qt::CaseSensitivity hostPathCaseSensitivity()
{
    return Qt::CaseInsensitive;
}

QString decodeLegacyText(const QByteArray &bytes)
{
    return QString::fromLocal8Bit(bytes);
}

// Ending the compiler ends the compile: its one child, the compression helper (islzma64.exe or
// islzma32.exe), waits on the compiler's process handle and quits when the compiler is gone.
QProcess *createHostProcess(QObject *parent)
{
    return new QProcess(parent);
}

void stopHostProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(5000);
}

QString compilerWinePrefix()
{
    return QString();
}

bool compilerNeedsPreparation(const QString &)
{
    return false;
}

void startCompilerPreparation(QProcess &)
{
}

bool completeCompilerPreparation(int, QProcess::ExitStatus, QString &error)
{
    error.clear();
    return true;
}

void startCompiler(QProcess &process, const QString &compiler, const QStringList &arguments, QIODevice::OpenMode mode)
{
    process.start(compiler, arguments, mode);
}

QString extensionOwner(const QString &dottedExt)
{
    return QString::fromStdWString(registeredExtensionOwner(dottedExt.toStdWString()));
}

bool waitForProcessExit(qint64 pid, int timeoutMs)
{
    if (pid <= 0)
        return true;
    return waitForWin32ProcessExit(std::uint64_t(pid), DWORD(qMax(timeoutMs, 0)));
}

bool replaceWithCopy(const QString &source, const QString &target)
{
    return replaceWithWin32Copy(QDir::toNativeSeparators(source).toStdWString(),
                                QDir::toNativeSeparators(target).toStdWString());
}

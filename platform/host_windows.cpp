// The host layer for Windows: programs start directly, paths are native, and the per-user
// temporary directory is private already.
#include "platform/host.h"

#include <QDir>
#include <QProcess>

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

void startHostProgram(QProcess &process, const QString &program, const QStringList &arguments,
                      QIODevice::OpenMode mode)
{
    process.start(program, arguments, mode);
}

bool startHostProgramDetached(const QString &program, const QStringList &arguments, const QString &workDir)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workDir.isEmpty())
        process.setWorkingDirectory(workDir);
    return process.startDetached();
}

bool copyFileData(const QString &source, const QString &target)
{
    return CopyFileW(reinterpret_cast<const wchar_t *>(source.utf16()), reinterpret_cast<const wchar_t *>(target.utf16()),
                     FALSE) != 0;
}

// The Windows machine of an end-to-end test that is itself a Windows program: the machine it runs
// on (under wine, wine's prefix seen from inside).
#include "support/windowsmachine.h"

#include <QFile>

WindowsRun runWindowsProgram(const QString &program, const QStringList &arguments, int timeoutMs,
                             const QProcessEnvironment &environment)
{
    return runProgram(program, arguments, timeoutMs, environment);
}

void waitForWindowsPrograms()
{
}

QString systemDrivePath(const QString &relative)
{
    return QStringLiteral("C:/") + relative;
}

QString machineProblem()
{
    return QString();
}

void useTemporaryRoot(const QString &directory)
{
    // GetTempPath reads TMP first, then TEMP.
    qputenv("TMP", QFile::encodeName(directory));
    qputenv("TEMP", QFile::encodeName(directory));
}

void endCompilerSession()
{
}

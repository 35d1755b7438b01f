// The Windows machine of an end-to-end test on Linux: the wine prefix in WINEPREFIX.
#include "support/windowsmachine.h"

#include <QFile>

#include "platform/host.h"

WindowsRun runWindowsProgram(const QString &program, const QStringList &arguments, int timeoutMs,
                             const QProcessEnvironment &environment)
{
    return runProgram(QStringLiteral("wine"), QStringList{program} + arguments, timeoutMs, environment);
}

void waitForWindowsPrograms()
{
    runProgram(QStringLiteral("wineserver"), {QStringLiteral("-w")}, 120000);
}

QString systemDrivePath(const QString &relative)
{
    return QString::fromLocal8Bit(qgetenv("WINEPREFIX")) + QStringLiteral("/drive_c/") + relative;
}

QString machineProblem()
{
    if (qgetenv("WINEPREFIX").isEmpty())
        return QStringLiteral("runs in the test fixture's wine prefix (WINEPREFIX)");
    if (qgetenv("DISPLAY").isEmpty())
        return QStringLiteral("runs under xvfb-run (the installers need a display)");
    return QString();
}

void useTemporaryRoot(const QString &directory)
{
    qputenv("TMPDIR", QFile::encodeName(directory));
}

void endCompilerSession()
{
    // The compiler ran in the tool's own prefix; its wine server ends with this test too.
    QProcessEnvironment compilerPrefix = QProcessEnvironment::systemEnvironment();
    compilerPrefix.insert(QStringLiteral("WINEPREFIX"), compilerWinePrefix());
    runProgram(QStringLiteral("wineserver"), {QStringLiteral("-w")}, 120000, compilerPrefix);
}

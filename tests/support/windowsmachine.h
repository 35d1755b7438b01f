#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The Windows machine an end-to-end test installs on: the test's wine prefix when the test runs
// on Linux, the machine itself when the test is a Windows program (under wine or on Windows).
// The end-to-end test reads installed files, shortcuts and registry keys through these, so one
// test checks both builds of the tool.

struct WindowsRun {
    bool finished = false;
    int exitCode = -1;
    QString output;
};

// Runs a program and waits for it; on Linux a Windows program runs through wine. A program that
// has not finished after timeoutMs is killed.
WindowsRun runProgram(const QString &program, const QStringList &arguments, int timeoutMs,
                      const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
WindowsRun runWindowsProgram(const QString &program, const QStringList &arguments, int timeoutMs,
                             const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

// Waits until the programs a Windows program left behind have ended where that can be known (the
// uninstaller hands over to a copy of itself and returns at once): wine's server ends with the
// last of them. On Windows nothing is waited for; callers poll for the outcome instead.
void waitForWindowsPrograms();

// A path on the Windows machine's system drive, "drive_c/<relative>", as this test reaches it.
QString systemDrivePath(const QString &relative);
// That path as Windows programs on the machine name it ("C:\...").
QString windowsNameOf(const QString &systemDrivePath);

// A registry key as reg.exe exports it from the 64-bit view, decoded; empty when the key does not
// exist.
QString exportRegistryKey(const QString &key);

// What must be checked before the test runs on this machine; empty when everything is in place.
QString machineProblem();
// Sets where the tool's temporary files go (below the test's own directory).
void useTemporaryRoot(const QString &directory);
// Ends what the build left running for the compiler (its wine server on Linux).
void endCompilerSession();

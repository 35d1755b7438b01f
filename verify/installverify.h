#pragma once

#include <QString>
#include <QStringList>

#include <functional>

#include "verify/installexpectation.h"

// Trying a finished installer the way an end user meets it, on hosts that run Windows programs
// through wine: in a new wine prefix of its own the outer installer runs with its install UI in
// the automatic mode, the installation is checked against what the build packed, the uninstaller
// runs silently and everything the installation made must be gone again. The prefix is removed
// afterwards in every case. Nothing runs on Windows, where it would install into the real system.

struct VerifyOptions {
    // One line per step ("正在创建临时 wine 前缀…").
    std::function<void(const QString &)> progress;
    // Asked repeatedly while wine runs; true ends the verification early (the prefix is still
    // removed). While waiting the verification also lets the application's events be handled.
    std::function<bool()> stopRequested;
    int bootTimeoutMs = 5 * 60 * 1000;
    // The emulated 32-bit code of installers is slow on some hosts.
    int installTimeoutMs = 10 * 60 * 1000;
    int uninstallTimeoutMs = 5 * 60 * 1000;
    // Where the temporary prefix is made; empty: privateTempRoot().
    QString workParent;
    // The programs run for wine and its server; tests put stand-ins here.
    QString wineProgram = QStringLiteral("wine");
    QString wineserverProgram = QStringLiteral("wineserver");
};

struct VerifyReport {
    enum class Outcome { Passed, Failed, CouldNotRun };
    Outcome outcome = Outcome::CouldNotRun;
    // Why the verification could not run or finish (wine missing, a step failed or timed out,
    // the stop request); empty otherwise.
    QString message;
    // What was missing after installing and what was left after uninstalling, each naming its
    // item: a file, a shortcut, a registry key or value.
    QStringList missingAfterInstall;
    QStringList leftAfterUninstall;
    // The installation folder as Windows names it ("C:\Program Files\App"), once known.
    QString installDir;
    int checkedFiles = 0;
    int checkedShortcuts = 0;
    int checkedAssocs = 0;
    // Milliseconds; -1 for a step that did not run.
    qint64 prefixMs = -1;
    qint64 installMs = -1;
    qint64 uninstallMs = -1;
    qint64 totalMs = 0;
    // The temporary directory the prefix lived in, and whether it is gone.
    QString workDir;
    bool workDirRemoved = false;
};

// The message that refuses the verification on Windows; empty on every other host.
QString verificationRefusal();

// Installs, checks, uninstalls and checks again, as described above. Runs to its end before it
// returns.
VerifyReport verifyInstaller(const QString &installerPath, const InstallExpectation &expectation,
                             const VerifyOptions &options = VerifyOptions());

// The report as short lines of text, for the command line (verifyreport.cpp).
QStringList verifyReportLines(const VerifyReport &report);

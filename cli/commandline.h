#pragma once

#include <QString>
#include <QStringList>

// The program's command line: "--build SCHEME [--output-dir DIR] [--verify]" builds an installer
// from a saved scheme without a window; "--help" tells how.

// What the program ends with in command-line mode.
enum class ExitStatus : int {
    Succeeded = 0,
    UsageError = 2,   // an unknown option, a missing or repeated value, --verify where it cannot run
    BadInput = 3,     // the scheme cannot be read, or the form it gives cannot be built
    BuildFailed = 4,  // the compiler or the build's own steps failed
    VerifyFailed = 5, // the installer did not install or uninstall cleanly, or could not be tried
    Interrupted = 130 // stopped by Ctrl-C or a termination request
};

struct CommandLine {
    QString program; // the program's file name, for the usage text
    bool help = false;
    QString schemePath;
    QString outputDir; // empty: the scheme's own
    bool verify = false;
};

// Whether the program's arguments (its name first, as main gets them, before any application
// object exists) ask for the command line rather than the window: some argument is an option
// ("--..." or "-h"), and none is the updater's hand-over ("--apply-update").
bool isCommandLineInvocation(int argc, const char *const *argv);

// Reads the arguments (the program's name first). False with the message for the user on an
// unknown option, a missing, empty or repeated value, a stray argument, or options without
// --build. "--name=value" and "--name value" are both taken.
bool parseCommandLine(const QStringList &arguments, CommandLine *commandLine, QString *error);

// The text --help prints, for the program of that file name.
QString usageText(const QString &program);

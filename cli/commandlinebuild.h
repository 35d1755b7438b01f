#pragma once

#include <QObject>
#include <QString>

#include <functional>

#include "cli/commandline.h"
#include "pipeline/buildrequest.h"
#include "ui/formvalues.h"

class BuildRun;

// Where the command line's lines go: progress and the compiler's log to out, errors to err.
struct ConsoleOutput {
    std::function<void(const QString &line)> out;
    std::function<void(const QString &line)> err;
};

// One build from the command line: the scheme read as the window opens it, the checks the window
// makes before a build, the same BuildRun, then (when asked) the installer tried in a throwaway
// wine prefix. Reports each step as a line and ends with finished(status) exactly once.
class CommandLineBuild : public QObject {
    Q_OBJECT

public:
    // before: the form the scheme is opened over (a new window's form in the tool).
    CommandLineBuild(const CommandLine &commandLine, const ConsoleOutput &console, const FormValues &before,
                     QObject *parent = nullptr);
    ~CommandLineBuild() override;

    // Starts the work; finished() follows, possibly before the event loop runs again.
    void start();
    // Ctrl-C: a build stops with everything it started, a verification removes its prefix;
    // finished(Interrupted) follows.
    void interrupt();
    // Polled by a verification in progress.
    bool interrupted() const { return stopRequested; }

signals:
    // The build run has started (tests watch what it writes).
    void buildStarted(BuildRun *run);
    void finished(int status);

private:
    void end(ExitStatus status);
    void onBuildSucceeded(const QString &installerPath);
    void printLines(const QString &text);

    const CommandLine commandLine;
    const ConsoleOutput console;
    const FormValues before;
    FormValues form;
    BuildRequest request;
    BuildRun *run = nullptr;
    int lastProgress = -1;
    bool stopRequested = false;
    // While the installer is tried: the verification itself polls for the stop and ends it.
    bool verifying = false;
    bool ended = false;
};

// The whole command-line mode over the application object that exists: parses the arguments,
// runs the build in the event loop and returns the exit status. Ctrl-C and termination requests
// interrupt it where the host lets them.
int runCommandLine(const QStringList &arguments, const ConsoleOutput &console);

#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

// One program of a verification (wine, its server, an installer through wine), run to its end
// while a stop request and a deadline are watched.

// How the program's run ended.
enum class RunEnd { Finished, NotStarted, TimedOut, Stopped };

struct StepResult {
    RunEnd end = RunEnd::NotStarted;
    int exitCode = -1;
    bool crashed = false;
    QString output; // the end of what the program wrote
};

// Runs program and waits for it, at most timeoutMs, asking stopRequested (when set) every tenth
// of a second; a program that runs past its time or is stopped ends with everything it started.
// While it waits the application's events are handled, where there is an application.
StepResult runWatched(const QString &program, const QStringList &arguments, int timeoutMs,
                      const QProcessEnvironment &environment, const std::function<bool()> &stopRequested);

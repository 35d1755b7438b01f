/*
 * Runs one host process to its end by polling: each round waits briefly, drains the merged output,
 * then checks the stop request before the deadline. The early returns first hand the process to
 * stopHostProcess.
 */
#include "verify/winerun.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>

#include <memory>

#include "platform/host.h"

StepResult runWatched(const QString &program, const QStringList &arguments, int timeoutMs,
                      const QProcessEnvironment &env, const std::function<bool()> &stopRequested)
{
    StepResult result;
    std::unique_ptr<QProcess> process(createHostProcess(nullptr));
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setProcessEnvironment(env);
    process->start(program, arguments, QIODevice::ReadOnly);
    // A failed start keeps the default end, NotStarted; this wait is not counted in timeoutMs.
    if (!process->waitForStarted(60000)) {
        result.output = process->errorString();
        stopHostProcess(*process);
        return result;
    }
    QDeadlineTimer deadline(timeoutMs);
    QByteArray output;
    for (;;) {
        // waitForFinished also returns false for a process that has already ended, perhaps during
        // processEvents, so the state is checked too.
        if (process->waitForFinished(100) || process->state() == QProcess::NotRunning)
            break;
        output += process->readAll();
        // Bounds memory: 9000 bytes become the last 4096, while 8000 stay whole.
        if (output.size() > 8192)
            output = output.right(4096);
        if (stopRequested && stopRequested()) {
            stopHostProcess(*process);
            result.end = RunEnd::Stopped;
            return result;
        }
        if (deadline.hasExpired()) {
            stopHostProcess(*process);
            result.end = RunEnd::TimedOut;
            result.output = QString::fromLocal8Bit(output);
            return result;
        }
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    }
    // Picks up what arrived after the last round's read.
    output += process->readAll();
    result.end = RunEnd::Finished;
    result.exitCode = process->exitCode();
    result.crashed = process->exitStatus() != QProcess::NormalExit;
    result.output = QString::fromLocal8Bit(output.right(4096)).trimmed();
    return result;
}

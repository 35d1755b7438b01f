/*
 * Carries one command-line build from its arguments to an exit status. runCommandLine() drives a
 * CommandLineBuild in a local event loop; start() lays the scheme over the initial form, checks
 * the result and hands the request to a BuildRun, whose signals then decide the outcome. Once
 * start() is entered, outcomes pass through end(), where the first one wins. A timer polls the
 * interrupt flag and calls interrupt().
 */
#include "cli/commandlinebuild.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonObject>
#include <QTimer>

#include "cli/interrupts.h"
#include "cli/verifystep.h"
#include "pipeline/buildrun.h"
#include "ui/buildcheck.h"
#include "ui/scheme.h"
#include "ui/schemeform.h"

namespace {

// A message under the title of the box the window would show it in.
QString titled(const QString &title, const QString &message)
{
    return title + QStringLiteral("：") + message;
}

} // namespace

CommandLineBuild::CommandLineBuild(const CommandLine &commandLine, const ConsoleOutput &console,
                                   const FormValues &before, QObject *parent)
    : QObject(parent), commandLine(commandLine), console(console), before(before)
{
}

CommandLineBuild::~CommandLineBuild()
{
    // The run is a child object that ~QObject deletes after this body, so it is told to stop
    // first.
    if (run)
        run->abandon();
}

void CommandLineBuild::start()
{
    if (commandLine.help) {
        console.out(usageText(commandLine.program));
        end(ExitStatus::Succeeded);
        return;
    }
    // Settled before the scheme is read, so a --verify that cannot run costs no build.
    if (commandLine.verify) {
        const QString refusal = verificationRefusal();
        if (!refusal.isEmpty()) {
            console.err(refusal);
            end(ExitStatus::UsageError);
            return;
        }
    }

    QJsonObject object;
    switch (readSchemeFile(commandLine.schemePath, &object)) {
    case SchemeFileStatus::Unreadable:
        console.err(titled(QStringLiteral("打开失败"), QStringLiteral("无法读取：%1").arg(commandLine.schemePath)));
        end(ExitStatus::BadInput);
        return;
    case SchemeFileStatus::NotAScheme:
        console.err(titled(QStringLiteral("打开失败"), QStringLiteral("方案文件格式不对。")));
        end(ExitStatus::BadInput);
        return;
    case SchemeFileStatus::Read:
        break;
    }
    const PackagingScheme scheme = schemeFromJson(object);
    console.out(QStringLiteral("已载入方案：%1").arg(QDir::toNativeSeparators(commandLine.schemePath)));
    const QString note = schemeLoadNote(scheme);
    if (!note.isEmpty())
        console.out(note);

    // --output-dir is applied after the scheme and so overrides it. A relative one starts from the
    // working directory: in /work, out/../dist becomes /work/dist.
    form = formWithScheme(before, scheme, offeredSkinIds());
    if (!commandLine.outputDir.isEmpty())
        form.outputDir = QDir::toNativeSeparators(QDir::cleanPath(QDir::current().absoluteFilePath(commandLine.outputDir)));

    const QString problem = checkBeforeBuild(form, &request);
    if (!problem.isEmpty()) {
        console.err(titled(QStringLiteral("无法生成"), problem));
        end(ExitStatus::BadInput);
        return;
    }
    // Nobody is there to answer the window's question; the scheme asked for these extensions.
    const QString occupied = occupiedExtensionsWarning(request.assocs);
    if (!occupied.isEmpty())
        console.err(titled(QStringLiteral("后缀已被占用"),
                           occupied + QStringLiteral("\n命令行不询问，照常生成；安装后会改成由本程序打开。")));

    // The late inputs hold their own copy of the form, so their answers do not depend on this
    // object's later state.
    BuildLateInputs late;
    const FormValues fixed = form;
    late.compilerPath = [fixed] { return fixed.iscc; };
    late.stageTwo = [fixed] { return stageTwoInputsOf(fixed); };
    run = new BuildRun(request, late, this);
    emit buildStarted(run);
    if (!run->claimWorkspace()) {
        console.err(titled(QStringLiteral("提示"), QStringLiteral("另一个窗口正在生成安装包，请等它完成后再试。")));
        end(ExitStatus::BuildFailed);
        return;
    }
    // Connected before run->start(), because a signal emitted during that call would otherwise be
    // lost.
    connect(run, &BuildRun::logText, this, &CommandLineBuild::printLines);
    // lastProgress starts at -1, so a first 0 is printed too; 0, 40, 40, 41 gives three lines.
    connect(run, &BuildRun::progressChanged, this, [this](int percent) {
        if (percent != lastProgress)
            console.out(QStringLiteral("进度：%1%").arg(percent));
        lastProgress = percent;
    });
    connect(run, &BuildRun::statusChanged, this, [this](const QString &text) { console.out(QStringLiteral("状态：") + text); });
    connect(run, &BuildRun::failed, this, [this](const QString &message) {
        console.err(titled(QStringLiteral("生成失败"), message));
        end(ExitStatus::BuildFailed);
    });
    connect(run, &BuildRun::succeeded, this, &CommandLineBuild::onBuildSucceeded);

    QString error;
    if (run->start(error) == BuildRun::Start::NotPrepared) {
        console.err(titled(QStringLiteral("无法生成"), error));
        end(ExitStatus::BadInput);
    }
}

// Splits a block so that each line is written on its own. A carriage return left at the end would
// show as \x0D on the standard console. "a\r\nb" gives a and b; a final line feed adds an empty
// line.
void CommandLineBuild::printLines(const QString &text)
{
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        console.out(line);
    }
}

void CommandLineBuild::onBuildSucceeded(const QString &installerPath)
{
    if (commandLine.verify) {
        // The verification blocks here. While this is set, interrupt() only records the stop and
        // leaves the ending to the code below.
        verifying = true;
        // The signal flag is asked directly as well, so a stop is noticed even if the timer gets
        // no turn.
        const VerifyStepResult result = verifyBuiltInstaller(installerPath, request, console,
                                                             [this] { return stopRequested || interruptSignalled(); });
        verifying = false;
        if (result == VerifyStepResult::Stopped) {
            console.err(QStringLiteral("已中断。"));
            end(ExitStatus::Interrupted);
            return;
        }
        if (result != VerifyStepResult::Passed) {
            end(ExitStatus::VerifyFailed);
            return;
        }
    }
    // The last line is the installer, for scripts that take it from there.
    console.out(QDir::toNativeSeparators(QFileInfo(installerPath).absoluteFilePath()));
    end(ExitStatus::Succeeded);
}

void CommandLineBuild::interrupt()
{
    // Recorded before the early return, since a verification in progress learns of the stop from
    // it.
    stopRequested = true;
    if (ended || verifying)
        return;
    if (run && run->isRunning())
        run->abandon();
    console.err(QStringLiteral("已中断。"));
    end(ExitStatus::Interrupted);
}

void CommandLineBuild::end(ExitStatus status)
{
    if (ended)
        return;
    ended = true;
    // Covers the lambdas too, as this object is their context: nothing from the run is printed
    // after the outcome.
    if (run)
        run->disconnect(this);
    emit finished(int(status));
}

int runCommandLine(const QStringList &arguments, const ConsoleOutput &console)
{
    CommandLine commandLine;
    QString error;
    if (!parseCommandLine(arguments, &commandLine, &error)) {
        console.err(error);
        console.err(QStringLiteral("用 --help 查看用法。"));
        return int(ExitStatus::UsageError);
    }

    CommandLineBuild build(commandLine, console, freshFormValues());
    QEventLoop loop;
    int status = -1;
    QObject::connect(&build, &CommandLineBuild::finished, &loop, [&](int code) {
        status = code;
        loop.quit();
    });
    QTimer interruptWatch;
    QObject::connect(&interruptWatch, &QTimer::timeout, &build, [&build] {
        if (interruptSignalled())
            build.interrupt();
    });
    interruptWatch.start(100);
    build.start();
    // start() may already have finished; quit() then had no running loop to end, and exec() would
    // wait forever.
    if (status < 0)
        loop.exec();
    return status;
}

/*
 * Drives a two-stage installer build as a chain of events around one QProcess. start() writes the
 * first script and launches the compiler; onFinished() then looks at stage and either begins the
 * second compile or copies the result out, with control back in the event loop in between. If the
 * compiler's environment has to be made first, that step runs through the same process and
 * handler, and the waiting script follows. The workspace lock must be held while the workspace
 * files are in use. fail() and finishSuccess() end a run with a signal, abandon() ends it
 * silently.
 */
#include "pipeline/buildrun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalBlocker>

#include "pipeline/compileroutput.h"
#include "pipeline/discovery.h"
#include "pipeline/innoscript.h"
#include "pipeline/outerscript.h"
#include "pipeline/outputtarget.h"
#include "pipeline/payloadscript.h"
#include "pipeline/uistage.h"
#include "platform/host.h"

namespace {

const QString messagesFileName = QStringLiteral("ChineseSimplified.isl");

// The messages file as compiled in, or from the templates directory when the resource is
// damaged. False when neither can be read.
bool readMessagesFile(QByteArray &content)
{
    QFile resource(QStringLiteral(":/templates/ChineseSimplified.isl"));
    if (resource.open(QIODevice::ReadOnly)) {
        content = resource.readAll();
        return true;
    }
    // findTemplatesDir() gives a path even when no directory holds the file, so a missing file
    // shows up here as a failed open.
    QFile fallback(findTemplatesDir() + QLatin1Char('/') + messagesFileName);
    if (fallback.open(QIODevice::ReadOnly)) {
        content = fallback.readAll();
        return true;
    }
    return false;
}

// The compiler's last error line in a log, as a text view shows the log: a carriage return
// breaks a line as a line feed does. The last one says what went wrong; earlier ones are often
// followups.
QString lastErrorLine(const QString &log)
{
    // "\r\n" comes first in the pattern so that the pair counts as one break, not as two with an
    // empty line between them.
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|[\\r\\n\\x{2028}\\x{2029}]"));
    QString text = log;
    text.replace(QChar::Nbsp, QLatin1Char(' '));
    const QStringList lines = text.split(lineBreak);
    // Searching from the end, "Error A\nError B\nCompile aborted." gives "Error B": the closing
    // line has neither word and is passed over.
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QString trimmed = line->trimmed();
        if (trimmed.contains(QLatin1String("Error"), Qt::CaseInsensitive) || trimmed.contains(QStringLiteral("错误")))
            return trimmed;
    }
    return QString();
}

} // namespace

BuildRun::BuildRun(const BuildRequest &request, const BuildLateInputs &late, QObject *parent)
    : QObject(parent), request(request), late(late)
{
    process = createHostProcess(this);
    // takeOutput() reads a single channel, so error output has to be merged into it to reach the
    // log.
    process->setProcessChannelMode(QProcess::MergedChannels);
    connect(process, &QProcess::readyRead, this, &BuildRun::onReadyRead);
    // Connected once for the life of the run: both compiles and the preparation end in this
    // handler, which tells them apart by preparingCompiler and stage.
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            [this](int exitCode, QProcess::ExitStatus status) { onFinished(exitCode, status); });
}

BuildRun::~BuildRun()
{
    // Nothing of the compiler may reach a run that is half destroyed.
    abandon();
}

bool BuildRun::claimWorkspace()
{
    // A lock already held is kept. Claiming again would fail against our own lock file, and
    // assigning the null result would release the workspace.
    if (!workspaceLock)
        workspaceLock = claimBuildWorkspace();
    return workspaceLock != nullptr;
}

BuildRun::Start BuildRun::start(QString &error)
{
    Q_ASSERT(stage == 0 && !isRunning());
    if (!claimWorkspace())
        return Start::WorkspaceHeld;

    // Comes after the claim, so a held workspace causes no progress signal.
    setProgress(5);
    if (!prepareStageOne(error)) {
        workspaceLock.reset();
        setProgress(0);
        return Start::NotPrepared;
    }

    appendLog(QStringLiteral("Orvane：%1").arg(findRuntimeDist()));
    appendLog(QStringLiteral("编译器：%1").arg(late.compilerPath()));
    appendLog(QStringLiteral("阶段 1/2：编译静默安装内核…\n"));
    emit statusChanged(QStringLiteral("正在编译安装内核…"));
    setProgress(15);

    // The result can be ignored: when the compiler does not start, fail() has already run, so
    // failed() may be emitted before start() returns.
    startCompilerRun(payloadScriptPath, 1);
    return Start::Started;
}

bool BuildRun::prepareStageOne(QString &error)
{
    workspace = buildWorkspace();
    // Checked before anything is deleted or created, so a refused target leaves the previous
    // build's files in place.
    if (!checkOutputTarget(request.outputDir, request.outputName, workspace, error))
        return false;
    // Emptying the workspace keeps an earlier build's payload or installer from passing the
    // existence checks made after each compile. The lock file lies beside this directory, not in
    // it, and is not affected.
    QDir(workspace).removeRecursively();
    QDir().mkpath(workspace);
    QDir().mkpath(request.outputDir);

    const QString messagesPath = workspace + QLatin1Char('/') + messagesFileName;
    QFile messages(messagesPath);
    if (!messages.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = QStringLiteral("无法写入语言文件：%1").arg(messagesPath);
        return false;
    }
    // The byte order mark is written here in every case and removed from the content below if it
    // has one, so the file starts with exactly one.
    messages.write("\xEF\xBB\xBF");
    QByteArray content;
    if (!readMessagesFile(content)) {
        error = QStringLiteral("缺少语言资源 ChineseSimplified.isl");
        return false;
    }
    if (content.startsWith("\xEF\xBB\xBF"))
        content.remove(0, 3);
    messages.write(content);
    // Closed here so that buffered bytes are on disk before the compiler opens the file.
    messages.close();

    PayloadScriptInput input;
    input.appName = request.appName;
    input.version = request.version;
    input.publisher = request.publisher;
    input.defaultDir = request.defaultDir;
    input.setupIcon = request.icon;
    input.mainExe = QDir::toNativeSeparators(request.mainExe);
    input.sourceDir = request.sourceDir;
    input.compileDir = workspace;
    input.outputBaseName = QStringLiteral("payload_Setup");
    input.appId = appIdFor(request.appName);
    input.assocs = request.assocs;

    QString script;
    if (!buildPayloadScript(input, script, error))
        return false;
    if (late.reviseScript)
        late.reviseScript(1, script);
    payloadScriptPath = workspace + QStringLiteral("/setup_silent.iss");
    if (!writeUtf8WithBom(payloadScriptPath, script.toUtf8(), error))
        return false;

    // These names must follow the scripts: payload_Setup is the outputBaseName given above plus
    // ".exe", and the outer installer is named after request.outputName in the same way.
    payloadExePath = workspace + QStringLiteral("/payload_Setup.exe");
    finalInstallerPath = request.outputDir + QLatin1Char('/') + request.outputName + QStringLiteral(".exe");
    builtInstallerPath = workspace + QLatin1Char('/') + request.outputName + QStringLiteral(".exe");
    return true;
}

bool BuildRun::startCompilerRun(const QString &scriptPath, int runStage)
{
    stage = runStage;
    // Bytes left over from the previous process must not be put in front of the new one's output.
    pendingOutput.clear();
    process->setWorkingDirectory(buildWorkspace());
    const QString compiler = late.compilerPath();
    if (compilerNeedsPreparation(compiler)) {
        // Once per host: the compiler's environment is made first, then this script compiles.
        preparingCompiler = true;
        // onFinished() passes this path back to startCompilerRun() with the same stage once the
        // preparation has succeeded.
        pendingScriptPath = scriptPath;
        appendLog(QStringLiteral("正在准备编译环境（仅首次使用，需要一些时间）…"));
        emit statusChanged(QStringLiteral("正在准备编译环境（仅首次使用）…"));
        startCompilerPreparation(*process);
    } else {
        // Emitted only on this branch, so listeners hear of a stage when its script is about to
        // compile, not when the preparation starts.
        emit compilerStarting(runStage);
        startCompiler(*process, compiler, {scriptPath}, QIODevice::ReadWrite);
    }
    if (!process->waitForStarted(5000)) {
        // Read before fail() so the message carries the reason for this start.
        const QString reason = process->errorString();
        if (preparingCompiler) {
            preparingCompiler = false;
            fail(QStringLiteral("无法准备编译环境：启动 wine 失败：%1").arg(reason));
        } else {
            fail(QStringLiteral("启动 ISCC 失败：%1").arg(reason));
        }
        return false;
    }
    return true;
}

void BuildRun::onReadyRead()
{
    takeOutput(false);
}

// Decodes what the compiler has written so far (all of it with flush) into the log and the
// progress.
void BuildRun::takeOutput(bool flush)
{
    // A character may be split between reads: if a chunk ends after E7 BC of "编" (E7 BC 96), those
    // two bytes stay in pendingOutput and are decoded with the next chunk.
    pendingOutput += process->readAll();
    const QString text = takeCompilerOutput(pendingOutput, flush).trimmed();
    if (text.isEmpty())
        return;
    appendLog(text);
    if (preparingCompiler) // the preparation's words are not the compiler's progress
        return;
    const QString lower = text.toLower();
    // The compiler's messages may be English or Chinese, so both words are looked for. One chunk
    // can match both tests and go straight to the higher value.
    if (lower.contains(QLatin1String("compiling")) || text.contains(QStringLiteral("编译")))
        raiseProgress(stage == 1 ? 25 : 70);
    if (lower.contains(QLatin1String("successful")) || text.contains(QStringLiteral("成功")))
        raiseProgress(stage == 1 ? 45 : 90);
}

void BuildRun::onFinished(int exitCode, int exitStatus)
{
    const auto status = QProcess::ExitStatus(exitStatus);
    if (stage == 0) // nothing of this run is compiling (it has ended or was abandoned)
        return;
    // Must come before the log is searched below: the compiler's final lines, often the error
    // itself, may still be unread. No further chunk will come, so an unfinished character is
    // decoded too.
    takeOutput(true);
    if (preparingCompiler) {
        preparingCompiler = false;
        QString error;
        if (!completeCompilerPreparation(exitCode, status, error)) {
            fail(error);
            return;
        }
        // Puts back the stage's status text, which the preparation had replaced.
        emit statusChanged(stage == 1 ? QStringLiteral("正在编译安装内核…") : QStringLiteral("正在打包安装界面…"));
        startCompilerRun(pendingScriptPath, stage);
        return;
    }

    if (status != QProcess::NormalExit || exitCode != 0) {
        QString detail = lastErrorLine(log());
        if (detail.isEmpty())
            detail = QStringLiteral("请查看编译日志中的 Error 行。");
        fail(QStringLiteral("Inno Setup 编译失败。\n\n%1").arg(detail));
        return;
    }

    if (stage == 1) {
        // A zero exit code alone is not enough, since stage 2 packs this file.
        if (!QFileInfo::exists(payloadExePath)) {
            fail(QStringLiteral("未生成 payload_Setup.exe"));
            return;
        }
        setProgress(50);
        appendLog(QStringLiteral("\n阶段 2/2：准备安装界面并编译外壳…\n"));
        emit statusChanged(QStringLiteral("正在打包安装界面…"));

        QString error;
        // The order matters: stageInstallUi() sets uiStageDir, which writeOuterScript() puts into
        // the script. If staging fails, no script is written.
        if (!stageInstallUi(error) || !writeOuterScript(error)) {
            fail(error);
            return;
        }
        setProgress(60);
        startCompilerRun(outerScriptPath, 2);
    } else {
        finishSuccess();
    }
}

void BuildRun::raiseProgress(int floor)
{
    // Only moves forward: at 45, a late "compiling" line in stage 1 asks for 25 and the value
    // stays 45.
    setProgress(qMax(progressValue, floor));
}

void BuildRun::setProgress(int percent)
{
    percent = qBound(0, percent, 100);
    // Compared after clamping, so repeated or out-of-range values that change nothing send no
    // signal.
    if (percent == progressValue)
        return;
    progressValue = percent;
    emit progressChanged(percent);
}

void BuildRun::appendLog(const QString &text)
{
    // Stored before the signal, so a listener that calls log() already finds this block in it.
    logBlocks << text;
    emit logText(text);
}

QString BuildRun::log() const
{
    return logBlocks.join(QLatin1Char('\n'));
}

bool BuildRun::isRunning() const
{
    return process->state() != QProcess::NotRunning;
}

bool BuildRun::stageInstallUi(QString &error)
{
    uiStageDir = buildWorkspace() + QStringLiteral("/ui_stage");
    // Asked here, after stage 1, and not at the start. Without a stageTwo function the values are
    // empty, which gives the default skin and layout below and no slides.
    const StageTwoInputs now = late.stageTwo ? late.stageTwo() : StageTwoInputs();

    StagingInput input;
    input.runtimeDir = findRuntimeDist();
    input.stageDir = uiStageDir;
    input.payloadExe = payloadExePath;
    input.appName = request.appName;
    input.version = request.version;
    input.publisher = request.publisher;
    input.defaultDir = request.defaultDir;
    input.license = request.license;
    input.homePicture = request.homePicture;
    input.mainExe = now.mainExe;
    input.skin = now.skin.isEmpty() ? QStringLiteral("snow") : now.skin;
    input.layout = now.layout.isEmpty() ? QStringLiteral("classic") : now.layout;
    input.slides = now.slides;
    // Pictures left out or converted are told in the log; the build goes on without them.
    QStringList notes;
    // The leading "::" picks the free function; the member of the same name would hide it. Its
    // notes are logged even when staging fails.
    const bool staged = ::stageInstallUi(input, notes, error);
    for (const QString &note : notes)
        appendLog(note);
    return staged;
}

bool BuildRun::writeOuterScript(QString &error)
{
    OuterScriptInput input;
    input.appName = request.appName;
    input.version = request.version;
    input.publisher = request.publisher;
    input.outputBaseName = request.outputName;
    input.setupIcon = request.icon;
    input.compileDir = workspace;
    input.stagingDir = uiStageDir;

    outerScriptPath = workspace + QStringLiteral("/setup_outer.iss");
    QString script = buildOuterScript(input);
    if (late.reviseScript)
        late.reviseScript(2, script);
    if (!writeUtf8WithBom(outerScriptPath, script.toUtf8(), error))
        return false;

    builtInstallerPath = workspace + QLatin1Char('/') + request.outputName + QStringLiteral(".exe");
    // With any file of this name gone, the check in copyFinalInstaller() shows that stage 2 really
    // produced the installer.
    QFile::remove(builtInstallerPath);
    return true;
}

void BuildRun::finishSuccess()
{
    stage = 0;
    setProgress(100);

    QString error;
    // On failure fail() takes the progress from 100 back to 0, and the built installer remains in
    // the workspace.
    if (!copyFinalInstaller(error)) {
        fail(error);
        return;
    }
    // Deleted while the lock is still held; once it is released, another build may already be
    // filling the same directory.
    QDir(buildWorkspace()).removeRecursively();
    workspaceLock.reset();

    appendLog(QStringLiteral("\n编译成功！"));
    appendLog(QStringLiteral("安装包：%1").arg(QDir::toNativeSeparators(finalInstallerPath)));
    emit succeeded(finalInstallerPath);
}

bool BuildRun::copyFinalInstaller(QString &error)
{
    if (!QFileInfo::exists(builtInstallerPath)) {
        error = QStringLiteral("最终安装包不存在：%1").arg(QDir::toNativeSeparators(builtInstallerPath));
        return false;
    }
    // The directory was made at the start, but it may have been removed while the compiler ran.
    QDir().mkpath(QFileInfo(finalInstallerPath).absolutePath());
    // QFile::copy() does not overwrite, so an existing installer has to go first. Removal can
    // fail, for instance on Windows while that installer is open.
    if (QFileInfo::exists(finalInstallerPath) && !QFile::remove(finalInstallerPath)) {
        error = QStringLiteral("无法覆盖已有安装包：\n%1").arg(QDir::toNativeSeparators(finalInstallerPath));
        return false;
    }
    if (!QFile::copy(builtInstallerPath, finalInstallerPath)) {
        error = QStringLiteral("复制安装包失败。");
        return false;
    }
    return true;
}

// Every failure after the start ends here: the workspace stays for a look, but is let go.
void BuildRun::fail(const QString &message)
{
    // The lock and stage are settled before failed() is emitted, so a handler may begin a new
    // build at once.
    workspaceLock.reset();
    stage = 0;
    setProgress(0);
    appendLog(QStringLiteral("\n%1").arg(message));
    emit failed(message);
}

void BuildRun::abandon()
{
    {
        // The finished signal of this stop must not start the next stage or report anything.
        const QSignalBlocker quiet(this);
        // Blocking the process as well keeps its finished and readyRead signals from reaching the
        // handlers while it is being stopped.
        const QSignalBlocker quietProcess(process);
        if (process->state() != QProcess::NotRunning)
            stopHostProcess(*process);
    }
    // Only the constructor makes these connections, so an abandoned run cannot be used for another
    // build; create a new one.
    process->disconnect(this);
    preparingCompiler = false;
    stage = 0;
    // Set directly and not through setProgress(), which would emit progressChanged().
    progressValue = 0;
    // Released only after the process has been stopped, so the next build does not share the
    // workspace with this compiler.
    workspaceLock.reset();
}

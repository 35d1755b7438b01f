// The build: one click turns the form into an installer through two compiler runs. Stage 1
// compiles the silent payload installer; when that run ends, stage 2 stages the install UI and
// compiles the outer installer, which is then copied into the output directory. Everything
// reports through the log, the progress bar, the status bar and message boxes.
#include "ui/kstool.h"
#include "ui_kstool.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QUrl>

#include "pipeline/compileroutput.h"
#include "pipeline/discovery.h"
#include "pipeline/innoscript.h"
#include "pipeline/outerscript.h"
#include "pipeline/outputtarget.h"
#include "pipeline/payloadscript.h"
#include "pipeline/scriptsafety.h"
#include "pipeline/uistage.h"
#include "platform/host.h"
#include "ui/dialogs.h"
#include "ui/formvalidation.h"
#include "ui/slidestrip.h"

namespace {

const QString cannotBuildTitle = QStringLiteral("无法生成");
const QString messagesFileName = QStringLiteral("ChineseSimplified.isl");

QString withoutExeSuffix(QString name)
{
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    return name;
}

// The id stored in a chooser's current item, or the fallback when there is no current item.
QString currentId(const QComboBox *combo, const QString &fallback)
{
    QString id;
    if (combo && combo->currentIndex() >= 0)
        id = combo->currentData().toString();
    return id.isEmpty() ? fallback : id;
}

// The messages file as compiled in, or from the templates directory when the resource is
// damaged. Empty when neither can be read.
bool readMessagesFile(QByteArray &content)
{
    QFile resource(QStringLiteral(":/templates/ChineseSimplified.isl"));
    if (resource.open(QIODevice::ReadOnly)) {
        content = resource.readAll();
        return true;
    }
    QFile fallback(findTemplatesDir() + QLatin1Char('/') + messagesFileName);
    if (fallback.open(QIODevice::ReadOnly)) {
        content = fallback.readAll();
        return true;
    }
    return false;
}

} // namespace

// The fields whose text the generators write into a script, with their labels as shown.
QString ksTool::unsafeScriptFieldLabel() const
{
    const QList<ScriptField> fields = {
        {ui->labelFolder->text(), ui->editSourceDir->text().trimmed()},
        {ui->labelExe->text(), ui->comboMainExe->currentText().trimmed()},
        {ui->labelName->text(), ui->editAppName->text().trimmed()},
        {ui->labelVersion->text(), ui->editVersion->text().trimmed()},
        {ui->labelPublisher->text(), ui->editPublisher->text().trimmed()},
        {ui->labelDefDir->text(), ui->editDefaultDir->text().trimmed()},
        {ui->labelIcon->text(), ui->editIcon->text().trimmed()},
        {ui->labelOutName->text(), ui->editOutputName->text().trimmed()},
    };
    return firstUnsafeField(fields);
}

void ksTool::onBuild()
{
    if (buildProcess->state() != QProcess::NotRunning) {
        showInformation(this, QStringLiteral("提示"), QStringLiteral("正在编译，请稍候…"));
        return;
    }

    QString error;
    if (!validateForm(&error)) {
        showWarning(this, cannotBuildTitle, error);
        return;
    }
    const QString unsafeField = unsafeScriptFieldLabel();
    if (!unsafeField.isEmpty()) {
        showWarning(this, cannotBuildTitle,
                    QStringLiteral("%1 含有不允许的字符（换行等控制字符或“{#”）。").arg(unsafeField));
        return;
    }
    const QString quoteProblem = sourceFolderQuoteProblem(ui->editSourceDir->text());
    if (!quoteProblem.isEmpty()) {
        showWarning(this, cannotBuildTitle, quoteProblem);
        return;
    }
    if (!appNameFitsScripts(ui->editAppName->text().trimmed())) {
        showWarning(this, cannotBuildTitle, QStringLiteral("应用名称不能包含这些字符：\\ / : * ? \" < > | { }"));
        return;
    }
    const QString occupied = occupiedAssocWarning();
    if (!occupied.isEmpty()) {
        const auto answer =
            askQuestion(this, QStringLiteral("后缀已被占用"),
                        occupied + QStringLiteral("\n仍然继续生成安装包？安装后会改成由本程序打开。"),
                        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
    }

    workspaceLock = claimBuildWorkspace();
    if (!workspaceLock) {
        showInformation(this, QStringLiteral("提示"), QStringLiteral("另一个窗口正在生成安装包，请等它完成后再试。"));
        return;
    }

    ui->logView->clear();
    progressBar->setValue(5);

    if (!prepareStage1(error)) {
        workspaceLock.reset();
        progressBar->setValue(0);
        showWarning(this, cannotBuildTitle, error);
        return;
    }

    ui->logView->appendPlainText(QStringLiteral("Orvane：%1").arg(findRuntimeDist()));
    ui->logView->appendPlainText(QStringLiteral("编译器：%1").arg(ui->editIscc->text()));
    ui->logView->appendPlainText(QStringLiteral("阶段 1/2：编译静默安装内核…\n"));

    ui->btnBuild->setEnabled(false);
    statusBar()->showMessage(QStringLiteral("正在编译安装内核…"));
    progressBar->setValue(15);

    startIscc(payloadScriptPath, 1);
}

bool ksTool::prepareStage1(QString &error)
{
    buildAppName = ui->editAppName->text().trimmed();
    buildVersion = ui->editVersion->text().trimmed();
    buildPublisher = ui->editPublisher->text().trimmed();
    buildDefaultDir = ui->editDefaultDir->text().trimmed();
    buildIcon = ui->editIcon->text().trimmed();
    buildLicense = ui->editLicense->text().trimmed();
    uiImagePath = ui->editUiImage->text().trimmed();
    buildOutputName = withoutExeSuffix(ui->editOutputName->text().trimmed());
    buildOutputDir = ui->editOutputDir->text().trimmed();

    const QString workspace = buildWorkspace();
    if (!checkOutputTarget(buildOutputDir, buildOutputName, workspace, error))
        return false;
    QDir(workspace).removeRecursively();
    QDir().mkpath(workspace);
    QDir().mkpath(buildOutputDir);

    const QString messagesPath = workspace + QLatin1Char('/') + messagesFileName;
    QFile messages(messagesPath);
    if (!messages.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = QStringLiteral("无法写入语言文件：%1").arg(messagesPath);
        return false;
    }
    messages.write("\xEF\xBB\xBF");
    QByteArray content;
    if (!readMessagesFile(content)) {
        error = QStringLiteral("缺少语言资源 ChineseSimplified.isl");
        return false;
    }
    if (content.startsWith("\xEF\xBB\xBF"))
        content.remove(0, 3);
    messages.write(content);
    messages.close();

    PayloadScriptInput input;
    input.appName = buildAppName;
    input.version = buildVersion;
    input.publisher = buildPublisher;
    input.defaultDir = buildDefaultDir;
    input.setupIcon = buildIcon;
    input.mainExe = QDir::toNativeSeparators(ui->comboMainExe->currentText().trimmed());
    input.sourceDir = ui->editSourceDir->text().trimmed();
    input.compileDir = workspace;
    input.outputBaseName = QStringLiteral("payload_Setup");
    input.appId = appIdFor(buildAppName);
    QString assocError;
    input.assocs = collectFileAssocs(&assocError);
    if (!assocError.isEmpty()) {
        error = assocError;
        return false;
    }

    QString script;
    if (!buildPayloadScript(input, script, error))
        return false;
    payloadScriptPath = workspace + QStringLiteral("/setup_silent.iss");
    if (!writeUtf8WithBom(payloadScriptPath, script.toUtf8(), error))
        return false;

    payloadExePath = workspace + QStringLiteral("/payload_Setup.exe");
    finalInstallerPath = buildOutputDir + QLatin1Char('/') + buildOutputName + QStringLiteral(".exe");
    builtInstallerPath = workspace + QLatin1Char('/') + buildOutputName + QStringLiteral(".exe");
    return true;
}

bool ksTool::startIscc(const QString &scriptPath, int stage)
{
    buildStage = stage;
    compilerOutput.clear();
    buildProcess->setWorkingDirectory(buildWorkspace());
    const QString compiler = ui->editIscc->text();
    if (compilerNeedsPreparation(compiler)) {
        // Once per host: the compiler's environment is made first, then this script compiles.
        preparingCompiler = true;
        pendingScriptPath = scriptPath;
        ui->logView->appendPlainText(QStringLiteral("正在准备编译环境（仅首次使用，需要一些时间）…"));
        statusBar()->showMessage(QStringLiteral("正在准备编译环境（仅首次使用）…"));
        startCompilerPreparation(*buildProcess);
    } else {
        startCompiler(*buildProcess, compiler, {scriptPath}, QIODevice::ReadWrite);
    }
    if (!buildProcess->waitForStarted(5000)) {
        const QString reason = buildProcess->errorString();
        if (preparingCompiler) {
            preparingCompiler = false;
            failBuild(QStringLiteral("无法准备编译环境：启动 wine 失败：%1").arg(reason));
        } else {
            failBuild(QStringLiteral("启动 ISCC 失败：%1").arg(reason));
        }
        return false;
    }
    return true;
}

void ksTool::onProcessReadyRead()
{
    showCompilerOutput(false);
}

// Decodes what the compiler has written so far (all of it with flush) into the log and the
// progress bar.
void ksTool::showCompilerOutput(bool flush)
{
    compilerOutput += buildProcess->readAll();
    const QString text = takeCompilerOutput(compilerOutput, flush).trimmed();
    if (text.isEmpty())
        return;
    ui->logView->appendPlainText(text);
    if (!preparingCompiler) // the preparation's words are not the compiler's progress
        updateProgressFromLog(text);
}

void ksTool::raiseProgress(int floor)
{
    progressBar->setValue(qBound(0, qMax(progressBar->value(), floor), 100));
}

void ksTool::updateProgressFromLog(const QString &text)
{
    const QString lower = text.toLower();
    if (lower.contains(QLatin1String("compiling")) || text.contains(QStringLiteral("编译")))
        raiseProgress(buildStage == 1 ? 25 : 70);
    if (lower.contains(QLatin1String("successful")) || text.contains(QStringLiteral("成功")))
        raiseProgress(buildStage == 1 ? 45 : 90);
}

void ksTool::onProcessFinished(int exitCode, QProcess::ExitStatus status)
{
    showCompilerOutput(true);
    if (preparingCompiler) {
        preparingCompiler = false;
        QString error;
        if (!completeCompilerPreparation(exitCode, status, error)) {
            failBuild(error);
            return;
        }
        statusBar()->showMessage(buildStage == 1 ? QStringLiteral("正在编译安装内核…") : QStringLiteral("正在打包安装界面…"));
        startIscc(pendingScriptPath, buildStage);
        return;
    }

    if (status != QProcess::NormalExit || exitCode != 0) {
        // The compiler's last error line says what went wrong; earlier ones are often followups.
        QString detail = QStringLiteral("请查看编译日志中的 Error 行。");
        const QStringList lines = ui->logView->toPlainText().split(QLatin1Char('\n'));
        for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
            const QString trimmed = line->trimmed();
            if (trimmed.contains(QLatin1String("Error"), Qt::CaseInsensitive) ||
                trimmed.contains(QStringLiteral("错误"))) {
                detail = trimmed;
                break;
            }
        }
        failBuild(QStringLiteral("Inno Setup 编译失败。\n\n%1").arg(detail));
        return;
    }

    if (buildStage == 1) {
        if (!QFileInfo::exists(payloadExePath)) {
            failBuild(QStringLiteral("未生成 payload_Setup.exe"));
            return;
        }
        progressBar->setValue(50);
        ui->logView->appendPlainText(QStringLiteral("\n阶段 2/2：准备安装界面并编译外壳…\n"));
        statusBar()->showMessage(QStringLiteral("正在打包安装界面…"));

        QString error;
        if (!stageInstallUi(error) || !writeOuterScript(error)) {
            failBuild(error);
            return;
        }
        progressBar->setValue(60);
        startIscc(outerScriptPath, 2);
    } else if (buildStage == 2) {
        finishBuildSuccess();
    } else {
        buildStage = 0;
        ui->btnBuild->setEnabled(true);
    }
}

bool ksTool::stageInstallUi(QString &error)
{
    uiStageDir = buildWorkspace() + QStringLiteral("/ui_stage");

    StagingInput input;
    input.runtimeDir = findRuntimeDist();
    input.stageDir = uiStageDir;
    input.payloadExe = payloadExePath;
    input.appName = buildAppName;
    input.version = buildVersion;
    input.publisher = buildPublisher;
    input.defaultDir = buildDefaultDir;
    input.license = buildLicense;
    input.homePicture = uiImagePath;
    input.mainExe = ui->comboMainExe->currentText().trimmed();
    input.skin = currentId(skinCombo, QStringLiteral("snow"));
    input.layout = currentId(layoutCombo, QStringLiteral("classic"));
    if (slideStrip)
        input.slides = slideStrip->slidePaths();
    // Pictures left out or converted are told in the log; the build goes on without them.
    QStringList notes;
    const bool staged = ::stageInstallUi(input, notes, error);
    for (const QString &note : notes)
        ui->logView->appendPlainText(note);
    return staged;
}

bool ksTool::writeOuterScript(QString &error)
{
    const QString workspace = buildWorkspace();
    OuterScriptInput input;
    input.appName = buildAppName;
    input.version = buildVersion;
    input.publisher = buildPublisher;
    input.outputBaseName = buildOutputName;
    input.setupIcon = buildIcon;
    input.compileDir = workspace;
    input.stagingDir = uiStageDir;

    outerScriptPath = workspace + QStringLiteral("/setup_outer.iss");
    if (!writeUtf8WithBom(outerScriptPath, buildOuterScript(input).toUtf8(), error))
        return false;

    builtInstallerPath = workspace + QLatin1Char('/') + buildOutputName + QStringLiteral(".exe");
    QFile::remove(builtInstallerPath);
    return true;
}

void ksTool::finishBuildSuccess()
{
    buildStage = 0;
    ui->btnBuild->setEnabled(true);
    progressBar->setValue(100);

    QString error;
    if (!copyFinalInstaller(error)) {
        failBuild(error);
        return;
    }
    QDir(buildWorkspace()).removeRecursively();
    workspaceLock.reset();

    ui->logView->appendPlainText(QStringLiteral("\n编译成功！"));
    ui->logView->appendPlainText(QStringLiteral("安装包：%1").arg(QDir::toNativeSeparators(finalInstallerPath)));
    statusBar()->showMessage(QStringLiteral("生成成功"));

    const auto answer = askQuestion(this, QStringLiteral("生成成功"),
                                    QStringLiteral("安装包已生成：\n%1\n\n是否打开输出目录？")
                                        .arg(QDir::toNativeSeparators(finalInstallerPath)),
                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer == QMessageBox::Yes)
        onOpenOutput();
}

bool ksTool::copyFinalInstaller(QString &error)
{
    if (!QFileInfo::exists(builtInstallerPath)) {
        error = QStringLiteral("最终安装包不存在：%1").arg(QDir::toNativeSeparators(builtInstallerPath));
        return false;
    }
    QDir().mkpath(QFileInfo(finalInstallerPath).absolutePath());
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

void ksTool::failBuild(const QString &message)
{
    workspaceLock.reset();
    buildStage = 0;
    ui->btnBuild->setEnabled(true);
    progressBar->setValue(0);
    ui->logView->appendPlainText(QStringLiteral("\n%1").arg(message));
    statusBar()->showMessage(QStringLiteral("生成失败"));
    showWarning(this, QStringLiteral("生成失败"), message);
}

bool ksTool::mayCloseDuringBuild()
{
    if (buildProcess->state() == QProcess::NotRunning)
        return true;
    // While the box is up the build goes on; a close the system asks for meanwhile never reaches
    // here (Qt does not close a window that is already closing).
    const auto answer = askQuestion(this, QStringLiteral("确认退出"), QStringLiteral("正在生成安装包，确定要停止并退出吗？"),
                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

// Closing the window ends a build that is still compiling: the compiler stops with everything
// it started, and the workspace stays as after a failed build. The finished signal of that stop
// must not start the next stage or put up a box.
void ksTool::abandonBuild()
{
    if (buildProcess->state() == QProcess::NotRunning)
        return;
    {
        const QSignalBlocker quiet(buildProcess);
        stopHostProcess(*buildProcess);
    }
    preparingCompiler = false;
    workspaceLock.reset();
    buildStage = 0;
    ui->btnBuild->setEnabled(true);
    progressBar->setValue(0);
    ui->logView->appendPlainText(QStringLiteral("\n窗口关闭，已停止编译。"));
}

void ksTool::onOpenOutput()
{
    const QString dir = ui->editOutputDir->text().trimmed();
    if (dir.isEmpty() || !QFileInfo(dir).isDir()) {
        showInformation(this, QStringLiteral("提示"), QStringLiteral("输出目录无效。"));
        return;
    }
    // Without a file manager (or a desktop that names one) nothing would open and nothing would
    // say so but a line on standard error.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(dir))) {
        const QString message = QStringLiteral("无法打开输出目录：%1").arg(QDir::toNativeSeparators(dir));
        ui->logView->appendPlainText(message);
        statusBar()->showMessage(message);
    }
}

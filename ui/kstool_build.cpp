// The build as the window runs it: the checks before a build (shared with the command line) and
// the question about owned extensions, then the request goes to a BuildRun and the window shows
// what the run reports (log, progress bar, status bar, message boxes). The two compiler runs themselves are the BuildRun's.
#include "ui/kstool.h"
#include "ui_kstool.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QUrl>

#include "pipeline/buildrun.h"
#include "ui/dialogs.h"
#include "ui/buildcheck.h"
#include "ui/formvalues.h"
#include "ui/slidestrip.h"

namespace {

const QString cannotBuildTitle = QStringLiteral("无法生成");

} // namespace

void ksTool::onBuild()
{
    if (buildRun) {
        showInformation(this, QStringLiteral("提示"), QStringLiteral("正在编译，请稍候…"));
        return;
    }

    // The same checks, in the same order and words, as a build from the command line.
    BuildRequest request;
    const QString problem = checkBeforeBuild(readForm(), &request);
    if (!problem.isEmpty()) {
        showWarning(this, cannotBuildTitle, problem);
        return;
    }
    const QString occupied = occupiedExtensionsWarning(request.assocs);
    if (!occupied.isEmpty()) {
        const auto answer =
            askQuestion(this, QStringLiteral("后缀已被占用"),
                        occupied + QStringLiteral("\n仍然继续生成安装包？安装后会改成由本程序打开。"),
                        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
    }

    auto *run = new BuildRun(request, buildLateInputs(), this);
    if (!run->claimWorkspace()) {
        delete run;
        showInformation(this, QStringLiteral("提示"), QStringLiteral("另一个窗口正在生成安装包，请等它完成后再试。"));
        return;
    }
    buildRun = run;
    connect(run, &BuildRun::logText, this, [this](const QString &text) { ui->logView->appendPlainText(text); });
    connect(run, &BuildRun::progressChanged, this, [this](int percent) { progressBar->setValue(percent); });
    connect(run, &BuildRun::statusChanged, this, [this](const QString &text) { statusBar()->showMessage(text); });
    connect(run, &BuildRun::failed, this, &ksTool::onBuildFailed);
    connect(run, &BuildRun::succeeded, this, &ksTool::onBuildSucceeded);

    ui->logView->clear();
    ui->btnBuild->setEnabled(false);
    // A compiler that cannot start fails the run inside start(), which has then ended it.
    QString error;
    if (run->start(error) == BuildRun::Start::NotPrepared) {
        endBuildRun();
        showWarning(this, cannotBuildTitle, error);
    }
}

// Read from the form as it stands at those moments, not as it was when the build started.
BuildLateInputs ksTool::buildLateInputs() const
{
    BuildLateInputs late;
    late.compilerPath = [this] { return readForm().iscc; };
    late.stageTwo = [this] { return stageTwoInputsOf(readForm()); };
    return late;
}

void ksTool::endBuildRun()
{
    if (!buildRun)
        return;
    BuildRun *run = buildRun;
    buildRun = nullptr;
    // Whatever the run might still say belongs to a build this window has done with.
    run->disconnect(this);
    ui->btnBuild->setEnabled(true);
    progressBar->setValue(run->progress());
    run->deleteLater();
}

void ksTool::onBuildFailed(const QString &message)
{
    endBuildRun();
    statusBar()->showMessage(QStringLiteral("生成失败"));
    showWarning(this, QStringLiteral("生成失败"), message);
}

void ksTool::onBuildSucceeded(const QString &installerPath)
{
    endBuildRun();
    statusBar()->showMessage(QStringLiteral("生成成功"));

    const auto answer = askQuestion(this, QStringLiteral("生成成功"),
                                    QStringLiteral("安装包已生成：\n%1\n\n是否打开输出目录？")
                                        .arg(QDir::toNativeSeparators(installerPath)),
                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer == QMessageBox::Yes)
        onOpenOutput();
}

bool ksTool::mayCloseDuringBuild()
{
    if (!buildRun)
        return true;
    // While the box is up the build goes on; a close the system asks for meanwhile never reaches
    // here (Qt does not close a window that is already closing).
    const auto answer = askQuestion(this, QStringLiteral("确认退出"), QStringLiteral("正在生成安装包，确定要停止并退出吗？"),
                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

// Closing the window ends a build that is still compiling: the compiler stops with everything
// it started, and the workspace stays as after a failed build. Nothing of that stop starts the
// next stage or puts up a box.
void ksTool::abandonBuild()
{
    if (!buildRun)
        return;
    buildRun->abandon();
    endBuildRun();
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

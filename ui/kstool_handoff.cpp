// After a checked download: the hand-over to the updater, and quitting once it runs.
#include "ui/kstool.h"

#include <QApplication>
#include <QStatusBar>
#include <QTimer>

#include "ui/dialogs.h"
#include "ui/updateprogressdialog.h"
#include "update/handoff.h"

void ksTool::installDownloadedUpdate(const QString &archivePath, const QString &tag)
{
    // Each step holds the thread for a moment: the dialog says which first.
    const auto showStep = [this](const QString &text, int percent) {
        if (updateDialog)
            updateDialog->setProgress(text, percent);
        QCoreApplication::processEvents();
    };
    QString error;
    if (!installUpdate(handOffRequestForThisProgram(archivePath, tag), showStep, error)) {
        endUpdateAttempt();
        showWarning(this, QStringLiteral("更新失败"), error);
        return;
    }
    closeUpdateDialog();
    statusBar()->showMessage(QStringLiteral("正在打开更新窗口，主程序即将退出…"));
    // Straight out of the event loop: the window gets no close event, so closing's work (saving
    // the last scheme) does not run on this exit.
    QTimer::singleShot(250, qApp, [] { QCoreApplication::quit(); });
}

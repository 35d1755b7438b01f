// The update check and the download: the window's side of the self-update.
#include "ui/kstool.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStatusBar>

#include "buildconstants.h"
#include "platform/host.h"
#include "ui/dialogs.h"
#include "ui/updateprogressdialog.h"
#include "update/updatedownload.h"
#include "update/versioncheck.h"

// Each check takes its address from these settings, and a download takes its signing key from
// them, so they must be set before checkForUpdates is called.
void ksTool::setUpdateSettings(const UpdateSettings &settings)
{
    updateSettings = settings;
}

void ksTool::closeUpdateDialog()
{
    // With no dialog open this does nothing, so callers need not check first.
    if (!updateDialog)
        return;
    // Out of sight at once (a box may follow), gone when the event loop next runs.
    updateDialog->hide();
    updateDialog->deleteLater();
    // Cleared at once although the object lives until the event loop runs: the null checks
    // elsewhere then see no dialog, and a new one can be created straight away.
    updateDialog = nullptr;
}

// The common end of an attempt that was cancelled or failed. A successful hand-over does not come
// here: updateBusy stays set until the program quits, so no new check can start in between.
void ksTool::endUpdateAttempt()
{
    updateBusy = false;
    closeUpdateDialog();
}

void ksTool::checkForUpdates(bool manual)
{
    if (!networkManager)
        return;
    // One flag covers both a running check and a running update. Only a check the user asked for
    // is answered with a message; an automatic one gives way silently.
    if (updateBusy) {
        if (manual)
            statusBar()->showMessage(checkBusyStatusText(), checkBusyStatusTimeout);
        return;
    }
    updateBusy = true;
    if (manual)
        statusBar()->showMessage(checkRunningStatusText());

    QNetworkRequest request = updateRequest(versionUrl(updateSettings));
    // Ten seconds without any data abort the request. The reply still emits finished, with an
    // error, so updateBusy is cleared in that case too.
    request.setTransferTimeout(10000);
    QNetworkReply *reply = networkManager->get(request);
    // The finished signal carries no arguments, so the reply itself takes the flag to
    // onUpdateCheckFinished.
    reply->setProperty("manual", manual);
    connect(reply, &QNetworkReply::finished, this, &ksTool::onUpdateCheckFinished);
}

void ksTool::onUpdateCheckFinished()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    const bool manual = reply->property("manual").toBool();
    CheckResponse response;
    response.failed = reply->error() != QNetworkReply::NoError;
    response.errorText = reply->errorString();
    if (!response.failed)
        response.body = reply->readAll();
    // Deleted later, not here, because this slot runs inside the reply's own signal.
    reply->deleteLater();
    updateBusy = false;

    // The plan holds every decision; the rest of this method carries it out in order: status line,
    // box, then the offer. A status that is neither clear nor show leaves the status line alone.
    const CheckPlan plan = planCheckOutcome(manual, response, thisBuild(), updateSettings);
    if (plan.status == CheckPlan::ClearStatus)
        statusBar()->clearMessage();
    else if (plan.status == CheckPlan::ShowStatus)
        statusBar()->showMessage(plan.statusText, plan.statusTimeout);

    if (plan.box == CheckPlan::WarningBox)
        showWarning(this, plan.boxTitle, plan.boxText);
    else if (plan.box == CheckPlan::InformationBox)
        showInformation(this, plan.boxTitle, plan.boxText);

    if (!plan.offer)
        return;
    if (askChoice(this, QStringLiteral("发现新版本"), plan.offerText, QStringLiteral("立即更新"),
                  QStringLiteral("暂不更新"))) {
        startInAppUpdate(plan.offered.url, plan.offered.file, plan.offered.tag, plan.offered.expected);
    } else {
        statusBar()->showMessage(plan.declinedStatusText, plan.declinedStatusTimeout);
    }
}

void ksTool::startInAppUpdate(const QString &url, const QString &fileName, const QString &remoteTag,
                              const ArchiveExpectation &expected)
{
    // updateDownload is set from here until onUpdateDownloadFinished, so a second download cannot
    // start beside the first.
    if (!networkManager || updateDownload) {
        showInformation(this, QStringLiteral("更新"), QStringLiteral("已有更新任务正在进行。"));
        return;
    }
    updateBusy = true;

    UpdateDownloadRequest request;
    request.url = url;
    request.fileName = fileName;
    request.tag = remoteTag;
    request.expected = expected;
    request.signingPublicKey = updateSettings.signingPublicKey;
    updateDownload = new UpdateDownload(networkManager, request, this);

    closeUpdateDialog();
    updateDialog = new UpdateProgressDialog(QStringLiteral("正在更新到 %1").arg(remoteTag), this);
    connect(updateDialog, &UpdateProgressDialog::cancelRequested, this, &ksTool::cancelUpdateDownload);
    updateDialog->show();

    // The dialog is the receiver, so these connections end with it. The lambda below holds its own
    // pointer because closeUpdateDialog clears the member before the dialog is deleted.
    connect(updateDownload, &UpdateDownload::progress, updateDialog, &UpdateProgressDialog::setProgress);
    // From the end of the download on, the update runs to its end or to a failure.
    connect(updateDownload, &UpdateDownload::checking, updateDialog,
            [dialog = updateDialog] { dialog->setCancelEnabled(false); });
    connect(updateDownload, &UpdateDownload::finished, this, &ksTool::onUpdateDownloadFinished);
    updateDownload->start();
}

void ksTool::cancelUpdateDownload()
{
    // Once the download is complete, checking, unpacking and the hand-over run to their end:
    // ending the attempt here would let checks start while the update goes on and quits the
    // program.
    if (updateDownload) {
        // The attempt is not ended here; the Cancelled outcome does that in
        // onUpdateDownloadFinished.
        updateDownload->cancel();
        return;
    }
    if (updateDialog && !updateDialog->isCancelEnabled())
        return;
    endUpdateAttempt();
}

void ksTool::onUpdateDownloadFinished(const UpdateDownloadOutcome &outcome)
{
    // Cleared before the outcome is handled: installing processes events, and a cancel request
    // arriving then must find no download and reach the check of the cancel button instead.
    if (updateDownload) {
        updateDownload->deleteLater();
        updateDownload = nullptr;
    }
    switch (outcome.result) {
    // The attempt stays open here; installDownloadedUpdate ends it itself if the installation
    // fails.
    case UpdateDownloadOutcome::Verified:
        installDownloadedUpdate(outcome.archivePath, outcome.tag);
        return;
    case UpdateDownloadOutcome::Cancelled:
        endUpdateAttempt();
        statusBar()->showMessage(outcome.message, 4000);
        return;
    case UpdateDownloadOutcome::Failed:
        endUpdateAttempt();
        showWarning(this, QStringLiteral("更新失败"), outcome.message);
        return;
    }
}

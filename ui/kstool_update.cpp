// The update check and the download: the window's side of the self-update.
#include "ui/kstool.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QUrl>
#include <QVBoxLayout>

#include "buildconstants.h"
#include "platform/host.h"
#include "ui/dialogs.h"
#include "ui/updateprogressdialog.h"
#include "update/download.h"
#include "update/versioncheck.h"

namespace {

// Set on a download reply whose data could not be written: the reply is aborted, and the
// finished handler reports this text instead of a cancel.
const char writeFailureProperty[] = "kestrumWriteFailure";

QNetworkRequest updateRequest(const QString &url)
{
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::UserAgentHeader, updateUserAgent());
    // Redirects are followed, but never from HTTPS down to plain HTTP.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

// Appends data to the archive (opened unbuffered, so a write that returns has reached the file);
// false, with the reason, unless every byte got there.
bool appendToArchive(QFile &file, const QByteArray &data, QString &error)
{
    if (data.isEmpty())
        return true;
    if (file.write(data) == data.size())
        return true;
    error = file.errorString();
    return false;
}

QString writeFailureText(const QString &path, const QString &reason)
{
    return QStringLiteral("无法写入下载文件（磁盘空间可能不足）：\n%1\n%2").arg(QDir::toNativeSeparators(path), reason);
}

} // namespace

void ksTool::setUpdateSettings(const UpdateSettings &settings)
{
    updateSettings = settings;
}

void ksTool::setUpdateProgress(const QString &text, int percent)
{
    if (updateLabel)
        updateLabel->setText(text);
    if (!updateProgressBar)
        return;
    if (percent < 0) {
        updateProgressBar->setRange(0, 0);
        return;
    }
    updateProgressBar->setRange(0, 100);
    updateProgressBar->setValue(qBound(0, percent, 100));
}

void ksTool::closeUpdateDialog()
{
    if (!updateDialog)
        return;
    updateDialog->deleteLater();
    updateDialog = nullptr;
    updateLabel = nullptr;
    updateProgressBar = nullptr;
    updateCancelButton = nullptr;
}

void ksTool::endUpdateAttempt()
{
    updateBusy = false;
    closeUpdateDialog();
}

void ksTool::enterUpdateFinishing()
{
    // The dialog first: the moment the button goes grey, Escape and closing must already be
    // ignored.
    if (updateDialog)
        updateDialog->setCancellable(false);
    if (updateCancelButton)
        updateCancelButton->setEnabled(false);
}

void ksTool::checkForUpdates(bool manual)
{
    if (!networkManager)
        return;
    if (updateBusy) {
        if (manual)
            statusBar()->showMessage(checkBusyStatusText(), checkBusyStatusTimeout);
        return;
    }
    updateBusy = true;
    if (manual)
        statusBar()->showMessage(checkRunningStatusText());

    QNetworkRequest request = updateRequest(versionUrl(updateSettings));
    request.setTransferTimeout(10000);
    QNetworkReply *reply = networkManager->get(request);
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
    reply->deleteLater();
    updateBusy = false;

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
    if (!networkManager || downloadReply) {
        showInformation(this, QStringLiteral("更新"), QStringLiteral("已有更新任务正在进行。"));
        return;
    }
    updateBusy = true;
    updateTag = remoteTag;
    updateExpected = expected;

    const QString downloadDir = updateDownloadDir(privateTempRoot());
    QDir().mkpath(downloadDir);
    updateZipPath = QDir(downloadDir).filePath(updateArchiveFileName(fileName, QLatin1String(archTag), remoteTag));
    QFile::remove(updateZipPath);

    closeUpdateDialog();
    updateDialog = new UpdateProgressDialog(this);
    updateDialog->setWindowTitle(QStringLiteral("正在更新到 %1").arg(remoteTag));
    updateDialog->setModal(true);
    updateDialog->setMinimumWidth(420);
    updateDialog->setWindowFlags(updateDialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto *layout = new QVBoxLayout(updateDialog);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(12);
    updateLabel = new QLabel(QStringLiteral("正在连接服务器…"), updateDialog);
    updateLabel->setWordWrap(true);
    updateProgressBar = new QProgressBar(updateDialog);
    updateProgressBar->setRange(0, 100);
    updateProgressBar->setValue(0);
    updateProgressBar->setTextVisible(true);
    updateProgressBar->setFormat(QStringLiteral("%p%"));
    updateCancelButton = new QPushButton(QStringLiteral("取消"), updateDialog);
    updateCancelButton->setCursor(Qt::PointingHandCursor);
    // Not the dialog's default button: an Enter that accepted the offer and repeats into this
    // dialog must not cancel the download it just started. Escape still cancels.
    updateCancelButton->setAutoDefault(false);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(updateCancelButton);
    layout->addWidget(updateLabel);
    layout->addWidget(updateProgressBar);
    layout->addLayout(buttonRow);
    connect(updateCancelButton, &QPushButton::clicked, this, &ksTool::cancelUpdateDownload);
    connect(updateDialog, &QDialog::rejected, this, &ksTool::cancelUpdateDownload);
    updateDialog->show();

    QFile::remove(updateZipPath);
    // The archive stays open while the download runs: reopening it for every piece that arrives
    // took half of the window's time in a fast download.
    updateZipFile = std::make_unique<QFile>(updateZipPath);
    if (!updateZipFile->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        updateZipFile.reset();
        endUpdateAttempt();
        showWarning(this, QStringLiteral("更新失败"), QStringLiteral("无法创建下载文件：\n%1").arg(updateZipPath));
        return;
    }

    // No transfer time-out: a slow download waits for the user, who can cancel it.
    downloadReply = networkManager->get(updateRequest(url));
    connect(downloadReply, &QNetworkReply::readyRead, this, [this] {
        if (!downloadReply || !updateZipFile || downloadReply->property(writeFailureProperty).isValid())
            return;
        // Every piece goes to disk as it arrives: the archive is never held in memory as a whole.
        QString reason;
        if (!appendToArchive(*updateZipFile, downloadReply->readAll(), reason)) {
            // A short write must not end as a complete archive: stop the transfer and say why.
            downloadReply->setProperty(writeFailureProperty, writeFailureText(updateZipPath, reason));
            downloadReply->abort();
        }
    });
    connect(downloadReply, &QNetworkReply::downloadProgress, this, &ksTool::onUpdateDownloadProgress);
    connect(downloadReply, &QNetworkReply::finished, this, &ksTool::onUpdateDownloadFinished);
}

void ksTool::onUpdateDownloadProgress(qint64 received, qint64 total)
{
    const int percent = downloadPercent(received, total);
    if (percent >= 0) {
        setUpdateProgress(downloadProgressText(received, total), percent);
        return;
    }
    if (updateLabel)
        updateLabel->setText(downloadProgressText(received, total));
    if (updateProgressBar)
        updateProgressBar->setRange(0, 0);
}

void ksTool::cancelUpdateDownload()
{
    if (downloadReply) {
        downloadReply->abort();
        return;
    }
    // Once the download is complete, checking, unpacking and the hand-over run to their end:
    // ending the attempt here would let checks start while the update goes on and quits the
    // program.
    if (updateDialog && !updateDialog->isCancellable())
        return;
    endUpdateAttempt();
}

void ksTool::onUpdateDownloadFinished()
{
    QNetworkReply *reply = downloadReply;
    downloadReply = nullptr;
    if (!reply)
        return;
    reply->deleteLater();
    // Closed before any path below removes it (Windows deletes no open file) or unpacks it; only a
    // download that ended well still has something to write.
    const std::unique_ptr<QFile> archiveFile = std::move(updateZipFile);
    const QString failedTitle = QStringLiteral("更新失败");
    const QString writeFailure = reply->property(writeFailureProperty).toString();
    if (archiveFile && (reply->error() != QNetworkReply::NoError || !writeFailure.isEmpty()))
        archiveFile->close();
    if (!writeFailure.isEmpty()) {
        endUpdateAttempt();
        showWarning(this, failedTitle, QStringLiteral("下载更新包失败。\n\n%1").arg(writeFailure));
        QFile::remove(updateZipPath);
        return;
    }
    if (reply->error() == QNetworkReply::OperationCanceledError) {
        endUpdateAttempt();
        statusBar()->showMessage(QStringLiteral("已取消更新"), 4000);
        QFile::remove(updateZipPath);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        endUpdateAttempt();
        showWarning(this, failedTitle, QStringLiteral("下载更新包失败。\n\n%1").arg(reply->errorString()));
        QFile::remove(updateZipPath);
        return;
    }

    // What the streaming step left in the reply. Losing it would leave a cut-off archive that
    // still looks like a download, so a failure to write it fails the download.
    QString reason;
    const bool restWritten = archiveFile && appendToArchive(*archiveFile, reply->readAll(), reason);
    if (archiveFile)
        archiveFile->close();
    if (!restWritten) {
        endUpdateAttempt();
        showWarning(this, failedTitle,
                    QStringLiteral("下载更新包失败。\n\n%1").arg(writeFailureText(updateZipPath, reason)));
        QFile::remove(updateZipPath);
        return;
    }

    const QFileInfo archive(updateZipPath);
    if (!archive.exists() || archive.size() <= 0) {
        endUpdateAttempt();
        showWarning(this, failedTitle, QStringLiteral("下载的更新包为空，请稍后重试。"));
        QFile::remove(updateZipPath);
        return;
    }

    enterUpdateFinishing();

    if (!isZipArchiveName(updateZipPath)) {
        endUpdateAttempt();
        showWarning(this, failedTitle,
                    QStringLiteral("在线更新只支持绿色版 zip。\n\n请上传：Velora安装包制作助手-Win-%1-v?.zip")
                        .arg(QLatin1String(archTag)));
        return;
    }

    // Nothing of the archive is unpacked before it is known to be the one the server published
    // (and, with a signing key in the build, the one its publisher signed). A large archive takes
    // a moment: the dialog says so first.
    setUpdateProgress(QStringLiteral("下载完成，正在校验更新包…"), -1);
    QCoreApplication::processEvents();
    QString checkError;
    if (!checkUpdateArchive(updateZipPath, updateExpected, updateSettings.signingPublicKey, checkError)) {
        endUpdateAttempt();
        showWarning(this, failedTitle, QStringLiteral("下载的更新包未通过校验，已删除。\n\n%1").arg(checkError));
        QFile::remove(updateZipPath);
        return;
    }

    installDownloadedUpdate();
}

// The update download: the transfer, the archive on disk and its check.
#include "update/updatedownload.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include "buildconstants.h"
#include "platform/host.h"
#include "update/download.h"
#include "update/updatesettings.h"

namespace {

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

QNetworkRequest updateRequest(const QString &url)
{
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::UserAgentHeader, updateUserAgent());
    // Redirects are followed, but never from HTTPS down to plain HTTP.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

UpdateDownload::UpdateDownload(QNetworkAccessManager *network, const UpdateDownloadRequest &request, QObject *parent)
    : QObject(parent), network(network), req(request)
{
    zipPath = QDir(updateDownloadDir(privateTempRoot()))
                  .filePath(updateArchiveFileName(req.fileName, QLatin1String(archTag), req.tag));
}

UpdateDownload::~UpdateDownload()
{
    // Going away mid-transfer (the window closes): the transfer stops without a word to anyone.
    if (reply) {
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
}

void UpdateDownload::start()
{
    if (state != State::Ready)
        return;
    state = State::Downloading;
    QDir().mkpath(QFileInfo(zipPath).absolutePath());
    QFile::remove(zipPath);
    // The archive stays open while the download runs: reopening it for every piece that arrives
    // took half of the window's time in a fast download.
    zipFile = std::make_unique<QFile>(zipPath);
    if (!zipFile->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        zipFile.reset();
        finish(UpdateDownloadOutcome::Failed, QStringLiteral("无法创建下载文件：\n%1").arg(zipPath), false);
        return;
    }

    // No transfer time-out: a slow download waits for the user, who can cancel it.
    reply = network->get(updateRequest(req.url));
    connect(reply, &QNetworkReply::readyRead, this, &UpdateDownload::onReadyRead);
    connect(reply, &QNetworkReply::downloadProgress, this, &UpdateDownload::onDownloadProgress);
    connect(reply, &QNetworkReply::finished, this, &UpdateDownload::onReplyFinished);
}

bool UpdateDownload::cancel()
{
    if (state != State::Downloading || !reply)
        return false;
    reply->abort();
    return true;
}

void UpdateDownload::onReadyRead()
{
    if (!reply || !zipFile || !writeFailure.isEmpty())
        return;
    // Every piece goes to disk as it arrives: the archive is never held in memory as a whole.
    QString reason;
    if (!appendToArchive(*zipFile, reply->readAll(), reason)) {
        // A short write must not end as a complete archive: stop the transfer and say why.
        writeFailure = writeFailureText(zipPath, reason);
        reply->abort();
    }
}

void UpdateDownload::onDownloadProgress(qint64 received, qint64 total)
{
    if (state == State::Downloading)
        emit progress(downloadProgressText(received, total), downloadPercent(received, total));
}

void UpdateDownload::onReplyFinished()
{
    QNetworkReply *const done = reply;
    reply = nullptr;
    if (!done || state != State::Downloading)
        return;
    done->deleteLater();
    // Closed before any path below removes it (Windows deletes no open file) or checks it; only a
    // download that ended well still has something to write.
    const std::unique_ptr<QFile> archiveFile = std::move(zipFile);
    const QNetworkReply::NetworkError error = done->error();
    if (archiveFile && (error != QNetworkReply::NoError || !writeFailure.isEmpty()))
        archiveFile->close();
    if (!writeFailure.isEmpty()) {
        finish(UpdateDownloadOutcome::Failed, QStringLiteral("下载更新包失败。\n\n%1").arg(writeFailure), true);
        return;
    }
    if (error == QNetworkReply::OperationCanceledError) {
        finish(UpdateDownloadOutcome::Cancelled, QStringLiteral("已取消更新"), true);
        return;
    }
    if (error != QNetworkReply::NoError) {
        finish(UpdateDownloadOutcome::Failed, QStringLiteral("下载更新包失败。\n\n%1").arg(done->errorString()), true);
        return;
    }

    // What the streaming step left in the reply. Losing it would leave a cut-off archive that
    // still looks like a download, so a failure to write it fails the download.
    QString reason;
    const bool restWritten = archiveFile && appendToArchive(*archiveFile, done->readAll(), reason);
    if (archiveFile)
        archiveFile->close();
    if (!restWritten) {
        finish(UpdateDownloadOutcome::Failed,
               QStringLiteral("下载更新包失败。\n\n%1").arg(writeFailureText(zipPath, reason)), true);
        return;
    }

    const QFileInfo archive(zipPath);
    if (!archive.exists() || archive.size() <= 0) {
        finish(UpdateDownloadOutcome::Failed, QStringLiteral("下载的更新包为空，请稍后重试。"), true);
        return;
    }

    // From here on the update runs to its end or to a failure.
    state = State::Checking;
    emit checking();

    if (!isZipArchiveName(zipPath)) {
        finish(UpdateDownloadOutcome::Failed,
               QStringLiteral("在线更新只支持绿色版 zip。\n\n请上传：Velora安装包制作助手-Win-%1-v?.zip")
                   .arg(QLatin1String(archTag)),
               false);
        return;
    }

    // Nothing of the archive is unpacked before it is known to be the one the server published
    // (and, with a signing key in the build, the one its publisher signed). A large archive takes
    // a moment: the progress says so first, and gets its turn on screen before the check holds
    // the thread.
    emit progress(QStringLiteral("下载完成，正在校验更新包…"), -1);
    QCoreApplication::processEvents();
    QString checkError;
    if (!checkUpdateArchive(zipPath, req.expected, req.signingPublicKey, checkError)) {
        finish(UpdateDownloadOutcome::Failed, QStringLiteral("下载的更新包未通过校验，已删除。\n\n%1").arg(checkError),
               true);
        return;
    }
    finish(UpdateDownloadOutcome::Verified, QString(), false);
}

void UpdateDownload::finish(UpdateDownloadOutcome::Result result, const QString &message, bool removeArchive)
{
    state = State::Finished;
    if (removeArchive)
        QFile::remove(zipPath);
    UpdateDownloadOutcome outcome;
    outcome.result = result;
    outcome.message = message;
    outcome.archivePath = zipPath;
    outcome.tag = req.tag;
    emit finished(outcome);
}

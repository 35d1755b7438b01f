#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

#include "update/archivecheck.h"

class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// A request to the update server (the check or a download): the tool's user agent, redirects
// followed but never from HTTPS down to plain HTTP.
QNetworkRequest updateRequest(const QString &url);

// What one update download fetches and what the archive must turn out to be.
struct UpdateDownloadRequest {
    QString url;
    // The archive's name as the server gave it; only its last component is used
    // (updateArchiveFileName).
    QString fileName;
    // The server's tag for the new version: names files and folders, never paths.
    QString tag;
    ArchiveExpectation expected;
    // The build's signing key (UpdateSettings::signingPublicKey); empty: no signature asked for.
    QByteArray signingPublicKey;
};

// How a download ended: the archive lies checked at archivePath (Verified), the user stopped it
// (Cancelled, message is the status line "已取消更新"), or it failed (Failed, message is the text
// for the user). A cancelled or failed download leaves no archive behind, except an archive that
// is no zip, which stays for inspection.
struct UpdateDownloadOutcome {
    enum Result { Verified, Cancelled, Failed };
    Result result = Failed;
    QString message;
    QString archivePath;
    QString tag;
};

// One update download: fetches the archive into the fixed download folder (updateDownloadDir
// under the private temporary root), writing every piece to disk as it arrives, then checks it
// (checkUpdateArchive) before anyone unpacks it. Reports progress while bytes arrive, checking()
// once the archive is complete (from then on cancel() is refused: what follows runs to its end),
// and finished() exactly once. Nothing of it touches widgets; the window shows what it reports.
class UpdateDownload : public QObject {
    Q_OBJECT

public:
    // network is the caller's, and must outlive the download or take its reply with it.
    UpdateDownload(QNetworkAccessManager *network, const UpdateDownloadRequest &request, QObject *parent = nullptr);
    ~UpdateDownload() override;

    // Makes the download folder, creates the archive and sends the request. A file that cannot be
    // created ends the download at once (finished() before start() returns).
    void start();
    // Stops a running transfer; finished() then reports Cancelled. False, with nothing changed,
    // before start(), from the end of the transfer on (checking) and once finished.
    bool cancel();
    bool isCancellable() const { return state == State::Downloading; }

    const UpdateDownloadRequest &request() const { return req; }
    // Where the archive lands: fixed from construction on.
    QString archivePath() const { return zipPath; }

signals:
    // The line to show and the percentage; a percentage below 0 means "no idea how far" (busy).
    void progress(const QString &text, int percent);
    // The transfer is complete and the archive is being checked: no cancelling from here on.
    void checking();
    void finished(const UpdateDownloadOutcome &outcome);

private:
    enum class State { Ready, Downloading, Checking, Finished };

    void onReadyRead();
    void onDownloadProgress(qint64 received, qint64 total);
    void onReplyFinished();
    void finish(UpdateDownloadOutcome::Result result, const QString &message, bool removeArchive);

    QNetworkAccessManager *network = nullptr;
    UpdateDownloadRequest req;
    QString zipPath;
    State state = State::Ready;
    QPointer<QNetworkReply> reply;
    // The archive, open for writing while the transfer runs (null otherwise).
    std::unique_ptr<QFile> zipFile;
    // Set when a piece could not be written: the transfer is aborted and this is the reason given,
    // not a cancel.
    QString writeFailure;
};

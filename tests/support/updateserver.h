#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QSslCertificate>
#include <QString>

// A local update server for tests and benchmarks: HTTPS on 127.0.0.1 with a certificate from a
// CA made for this server alone ("Kestrum Test CA"), and a plain HTTP listener beside it. The
// test says what each path answers; the server notes every request it served. It runs
// tests/update/update_server.py and ends with this object.
class LocalUpdateServer {
public:
    struct Route {
        int status = 200;
        QByteArray body;
        QString bodyFile;     // streamed from disk in large pieces instead of body
        bool sendLength = true; // without a length the body ends when the connection closes
        qint64 stallAfter = -1; // send this many body bytes, then nothing until the client leaves
        QString redirectTo;     // answer with a redirect here
    };

    struct Request {
        QString scheme; // "https" or "http"
        QString pathAndQuery;
        QByteArray userAgent;
    };

    // workDir holds the certificates, the routes and the request log; it is emptied first.
    explicit LocalUpdateServer(const QString &workDir);
    ~LocalUpdateServer();
    LocalUpdateServer(const LocalUpdateServer &) = delete;
    LocalUpdateServer &operator=(const LocalUpdateServer &) = delete;

    // Makes the certificates and starts the server; false with the reason when either fails.
    bool start(QString *error);

    // "127.0.0.1:<https port>", as an update host setting.
    QString host() const;
    QString url(const QString &pathAndQuery) const;
    QString plainHttpUrl(const QString &pathAndQuery) const;

    // The CA that issued the server's certificate, and one that issued nothing.
    QList<QSslCertificate> caCertificates() const;
    QString caPath() const;
    QString otherCaPath() const;

    // What pathAndQuery answers from the next request on (on both listeners). False when the
    // routes could not be written.
    bool setRoute(const QString &pathAndQuery, const Route &route);
    bool removeRoute(const QString &pathAndQuery);

    // The server process, for measuring what it costs.
    qint64 processId() const { return process.processId(); }

    // The requests served so far, in order, and forgetting them.
    QList<Request> requests() const;
    void clearRequests();

private:
    bool writeRoutes();
    QString file(const QString &name) const;

    QString work;
    QProcess process;
    int httpsPort = 0;
    int httpPort = 0;
    QMap<QString, Route> routes;
};

/*
 * Runs a throwaway HTTPS and HTTP server as a Python child process and steers it through files in
 * one work folder. Starting it makes two CAs and a server certificate with openssl, writes the
 * routes, launches the script and waits for a line carrying both ports. After that the traffic is
 * by file: each route change rewrites the routes for the server to reread, and the request log is
 * parsed afresh at each query. Addresses are meaningful only after a successful start, since the
 * ports are 0 until then.
 */
#include "support/updateserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

// Runs one openssl command to its end; false with its output when it fails.
bool runOpenssl(const QStringList &arguments, QString *error)
{
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    // The wait also returns false when openssl could not be started, which is why the message
    // carries errorString() beside the output. With the channels merged, readAll() includes what
    // openssl wrote to standard error.
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        if (error) {
            *error = QStringLiteral("openssl %1 failed: %2 %3")
                         .arg(arguments.join(QLatin1Char(' ')), openssl.errorString(),
                              QString::fromLocal8Bit(openssl.readAll()));
        }
        return false;
    }
    return true;
}

} // namespace

// Made absolute once, so that later changes of the test's working directory do not move the files.
LocalUpdateServer::LocalUpdateServer(const QString &workDir) : work(QDir(workDir).absolutePath()) {}

LocalUpdateServer::~LocalUpdateServer()
{
    // Covers a server that was never started as well as one that has already ended.
    if (process.state() == QProcess::NotRunning)
        return;
    // The server ends when its standard input closes; a kill is the fallback.
    process.closeWriteChannel();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

QString LocalUpdateServer::file(const QString &name) const
{
    return QDir(work).filePath(name);
}

bool LocalUpdateServer::start(QString *error)
{
    // Everything in the folder goes, an earlier routes file included. Routes set before the start
    // survive in the map and are written out again below.
    QDir(work).removeRecursively();
    if (!QDir().mkpath(work)) {
        if (error)
            *error = QStringLiteral("cannot make %1").arg(work);
        return false;
    }

    // Certificates valid from now for two days; EC keys, which take no time to make.
    const auto makeCa = [&](const QString &name, const QString &commonName) {
        // Each CA signs itself (-x509), and -nodes leaves its key unencrypted, so no openssl
        // command stops to ask for a passphrase.
        return runOpenssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                           "-days", "2", "-subj", QStringLiteral("/O=Kestrum Tests/CN=%1").arg(commonName), "-keyout",
                           file(name + ".key"), "-out", file(name + ".pem"), "-addext",
                           "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
                          error);
    };
    // Both CAs are made alike, but only "ca" signs below. A client that trusts just "other-ca"
    // therefore has to refuse the server's certificate.
    if (!makeCa(QStringLiteral("ca"), QStringLiteral("Kestrum Test CA")) ||
        !makeCa(QStringLiteral("other-ca"), QStringLiteral("Kestrum Test CA (not the issuer)")))
        return false;
    if (!runOpenssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj",
                     "/O=Kestrum Tests/CN=kestrum-test-server", "-keyout", file("server.key"), "-out",
                     file("server.csr")},
                    error))
        return false;
    // Clients reach the server by IP address, and an address is matched against the subjectAltName
    // entries. The common name in the request above would not match 127.0.0.1.
    QFile extensions(file(QStringLiteral("server.ext")));
    if (!extensions.open(QIODevice::WriteOnly) ||
        extensions.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=critical,CA:FALSE\n"
                         "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n") < 0) {
        if (error)
            *error = QStringLiteral("cannot write %1").arg(extensions.fileName());
        return false;
    }
    // Closing flushes the buffered text; openssl, a separate process, could otherwise read an
    // empty or partial file.
    extensions.close();
    if (!runOpenssl({"x509", "-req", "-in", file("server.csr"), "-CA", file("ca.pem"), "-CAkey", file("ca.key"),
                     "-CAcreateserial", "-days", "2", "-extfile", file("server.ext"), "-out", file("server.pem")},
                    error))
        return false;

    // Comes before the launch so that the file passed as --routes exists, even when no route has
    // been set and it holds just an empty object.
    if (!writeRoutes()) {
        if (error)
            *error = QStringLiteral("cannot write the routes in %1").arg(work);
        return false;
    }
    QFile::remove(file(QStringLiteral("requests.jsonl")));

    process.setProgram(QStringLiteral("python3"));
    process.setArguments({QStringLiteral(KESTRUM_UPDATE_SERVER_SCRIPT), "--cert", file("server.pem"), "--key",
                          file("server.key"), "--routes", file("routes.json"), "--log", file("requests.jsonl")});
    // Standard error goes to a file, which leaves standard output to the ready line and keeps the
    // server's messages for a failed start.
    process.setStandardErrorFile(file(QStringLiteral("server.log")));
    process.start();
    if (!process.waitForStarted(30000)) {
        if (error)
            *error = QStringLiteral("python3 did not start: %1").arg(process.errorString());
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    // The line is looked for before the process state, so a full line already received counts even
    // if the process has just ended. Each pass waits at most 200 ms, which lets a crash be noticed
    // long before the minute is over.
    while (!process.canReadLine()) {
        if (process.state() == QProcess::NotRunning || waited.elapsed() > 60000) {
            if (error)
                *error = QStringLiteral("the update server did not start; see %1").arg(file("server.log"));
            return false;
        }
        process.waitForReadyRead(200);
    }
    // For example, "ready 40001 40002" gives HTTPS port 40001 and HTTP port 40002. A port that is
    // not a number becomes 0 and fails the final check.
    const QList<QByteArray> ready = process.readLine().trimmed().split(' ');
    if (ready.size() != 3 || ready.at(0) != "ready") {
        if (error)
            *error = QStringLiteral("the update server said something else than ready");
        return false;
    }
    httpsPort = ready.at(1).toInt();
    httpPort = ready.at(2).toInt();
    return httpsPort > 0 && httpPort > 0;
}

QString LocalUpdateServer::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(httpsPort);
}

QString LocalUpdateServer::url(const QString &pathAndQuery) const
{
    return QStringLiteral("https://%1%2").arg(host(), pathAndQuery);
}

QString LocalUpdateServer::plainHttpUrl(const QString &pathAndQuery) const
{
    // The path goes in last because arg() treats %1 to %99 as placeholders: with "/a%20b" already
    // inserted, a following arg() could replace its %20. The two-string arg() in url() avoids this
    // by filling both places in one pass.
    return QStringLiteral("http://127.0.0.1:%1%2").arg(httpPort).arg(pathAndQuery);
}

QList<QSslCertificate> LocalUpdateServer::caCertificates() const
{
    return QSslCertificate::fromPath(caPath());
}

QString LocalUpdateServer::caPath() const
{
    return file(QStringLiteral("ca.pem"));
}

QString LocalUpdateServer::otherCaPath() const
{
    return file(QStringLiteral("other-ca.pem"));
}

bool LocalUpdateServer::setRoute(const QString &pathAndQuery, const Route &route)
{
    // The map is the full set of routes and the file a copy of it. If writing fails, the change
    // stays in the map and goes out with the next successful write.
    routes.insert(pathAndQuery, route);
    return writeRoutes();
}

bool LocalUpdateServer::removeRoute(const QString &pathAndQuery)
{
    routes.remove(pathAndQuery);
    return writeRoutes();
}

bool LocalUpdateServer::writeRoutes()
{
    QJsonObject all;
    for (auto it = routes.cbegin(); it != routes.cend(); ++it) {
        const Route &route = it.value();
        QJsonObject entry;
        entry.insert(QStringLiteral("status"), route.status);
        // Latin-1 carries every byte through the JSON text unchanged. With its size given: Qt 5's
        // fromLatin1 of a byte array stops at the first zero byte, which cut binary bodies short.
        entry.insert(QStringLiteral("body"), QString::fromLatin1(route.body.constData(), route.body.size()));
        if (!route.bodyFile.isEmpty())
            entry.insert(QStringLiteral("bodyFile"), QDir(route.bodyFile).absolutePath());
        entry.insert(QStringLiteral("sendLength"), route.sendLength);
        // JSON numbers are doubles, which hold whole numbers exactly up to 2^53; the default -1
        // passes through as it is.
        entry.insert(QStringLiteral("stallAfter"), double(route.stallAfter));
        if (!route.redirectTo.isEmpty())
            entry.insert(QStringLiteral("redirectTo"), route.redirectTo);
        all.insert(it.key(), entry);
    }
    // Replaced whole, never rewritten in place: the server rereads it at any moment.
    QSaveFile out(file(QStringLiteral("routes.json")));
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(QJsonDocument(all).toJson());
    // commit() also fails when an earlier write did, so the result of write() needs no check of
    // its own. On failure the previous routes file stays in place.
    return out.commit();
}

QList<LocalUpdateServer::Request> LocalUpdateServer::requests() const
{
    QList<Request> served;
    QFile log(file(QStringLiteral("requests.jsonl")));
    if (!log.open(QIODevice::ReadOnly))
        return served;
    // A log ending in a newline leaves an empty last piece. That piece, like a line still being
    // written, parses to an empty object and is skipped below.
    const QList<QByteArray> lines = log.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        if (entry.isEmpty())
            continue;
        served.append({entry.value(QStringLiteral("scheme")).toString(), entry.value(QStringLiteral("path")).toString(),
                       entry.value(QStringLiteral("userAgent")).toString().toUtf8()});
    }
    return served;
}

void LocalUpdateServer::clearRequests()
{
    // A missing log reads as an empty list in requests(), so removing the file is enough to forget
    // what was served.
    QFile::remove(file(QStringLiteral("requests.jsonl")));
}

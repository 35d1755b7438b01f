// HTTPS through Qt Network, as the tool's update check will use it: the TLS backend is there and
// is OpenSSL 3, the OpenSSL the tool links for its own cryptography is the very library Qt uses,
// and a request to a local server succeeds only when the CA that issued the server's certificate
// is the one the request trusts. The server and its certificates are made afresh for every run
// by tests/tls/with_https_server.sh, which says where they are through the environment.

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>
#include <QtTest>

#ifdef KESTRUM_TEST_LINKS_OPENSSL
#include <openssl/crypto.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

const char *const kServerCommonName = "kestrum-test-server";

QString fixture(const char *name) {
    return qEnvironmentVariable(name);
}

struct Fetched {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    QList<QSslError> sslErrors;
    QSslCertificate peer;
};

// One GET with a fresh manager (no connection or TLS session carried over from another row),
// trusting only the given CAs.
Fetched fetch(const QUrl &url, const QList<QSslCertificate> &trusted) {
    QNetworkAccessManager manager;
    // A proxy from the environment must not stand between the test and 127.0.0.1.
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(url);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(trusted);
    request.setSslConfiguration(tls);

    Fetched result;
    QNetworkReply *reply = manager.get(request);
    QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                     [&result](const QList<QSslError> &errors) { result.sslErrors += errors; });
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished() && !finished.wait(60000)) {
        reply->abort();
        result.error = QNetworkReply::TimeoutError;
    } else {
        result.error = reply->error();
    }
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    result.peer = reply->sslConfiguration().peerCertificate();
    delete reply;
    return result;
}

} // namespace

class TlsTest : public QObject {
    Q_OBJECT

private slots:
    void backendIsOpenSsl3();
    void toolLinksTheSameOpenSsl();
    void fetch_data();
    void fetch();
};

void TlsTest::backendIsOpenSsl3() {
    QVERIFY2(QSslSocket::supportsSsl(), "Qt Network has no TLS backend");
    const QString running = QSslSocket::sslLibraryVersionString();
    qInfo("TLS backend: %s", qPrintable(running));
    QVERIFY2(running.startsWith(QLatin1String("OpenSSL 3.")), qPrintable(running));
    QVERIFY2(QSslSocket::sslLibraryVersionNumber() >= 0x30000000L, qPrintable(running));
    const QString built = QSslSocket::sslLibraryBuildVersionString();
    QVERIFY2(built.startsWith(QLatin1String("OpenSSL 3.")), qPrintable(built));
}

void TlsTest::toolLinksTheSameOpenSsl() {
#ifdef KESTRUM_TEST_LINKS_OPENSSL
    QCOMPARE(QString::fromLatin1(OpenSSL_version(OPENSSL_VERSION)), QSslSocket::sslLibraryVersionString());
    QCOMPARE(static_cast<long>(OpenSSL_version_num()), QSslSocket::sslLibraryVersionNumber());
#ifdef Q_OS_WIN
    // The DLLs deployed beside the program, not copies from somewhere else on the search path.
    const QString here = QDir(QCoreApplication::applicationDirPath()).canonicalPath();
    for (const wchar_t *dll : {L"libcrypto-3.dll", L"libssl-3.dll"}) {
        HMODULE module = GetModuleHandleW(dll);
        QVERIFY2(module, qPrintable(QString::fromWCharArray(dll) + QLatin1String(" is not loaded")));
        wchar_t path[MAX_PATH] = {};
        QVERIFY(GetModuleFileNameW(module, path, MAX_PATH) > 0);
        QCOMPARE(QFileInfo(QString::fromWCharArray(path)).canonicalPath(), here);
    }
#endif
#else
    QSKIP("this build does not link OpenSSL itself");
#endif
}

void TlsTest::fetch_data() {
    QTest::addColumn<QByteArray>("trustedCaVariable");
    QTest::addColumn<bool>("succeeds");

    QTest::newRow("the issuing CA trusted") << QByteArray("KESTRUM_TLS_CA") << true;
    QTest::newRow("another CA trusted") << QByteArray("KESTRUM_TLS_OTHER_CA") << false;
}

void TlsTest::fetch() {
    QFETCH(QByteArray, trustedCaVariable);
    QFETCH(bool, succeeds);

    const QUrl url(fixture("KESTRUM_TLS_URL"));
    const QByteArray expectedBody = fixture("KESTRUM_TLS_BODY").toUtf8();
    const QString caPath = fixture(trustedCaVariable.constData());
    QVERIFY2(url.isValid() && url.scheme() == QLatin1String("https") && !expectedBody.isEmpty() && !caPath.isEmpty(),
             "run through tests/tls/with_https_server.sh, which starts the server");
    const QList<QSslCertificate> ca =
        QSslCertificate::fromPath(caPath, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
    QCOMPARE(ca.size(), 1);

    const Fetched got = ::fetch(url, ca);
    if (succeeds) {
        QVERIFY2(got.sslErrors.isEmpty(), qPrintable(got.sslErrors.value(0).errorString()));
        QCOMPARE(got.error, QNetworkReply::NoError);
        QCOMPARE(got.status, 200);
        QCOMPARE(got.body, expectedBody);
        QCOMPARE(got.peer.subjectInfo(QSslCertificate::CommonName), QStringList{QLatin1String(kServerCommonName)});
    } else {
        QCOMPARE(got.error, QNetworkReply::SslHandshakeFailedError);
        QVERIFY(got.body.isEmpty());
        QVERIFY(!got.sslErrors.isEmpty());
        bool unknownIssuer = false;
        for (const QSslError &error : got.sslErrors) {
            QCOMPARE(error.certificate().subjectInfo(QSslCertificate::CommonName),
                     QStringList{QLatin1String(kServerCommonName)});
            unknownIssuer = unknownIssuer || error.error() == QSslError::UnableToGetLocalIssuerCertificate ||
                            error.error() == QSslError::UnableToVerifyFirstCertificate;
        }
        QVERIFY2(unknownIssuer, qPrintable(got.sslErrors.first().errorString()));
    }
}

QTEST_GUILESS_MAIN(TlsTest)
#include "test_tls.moc"

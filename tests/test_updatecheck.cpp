// The update check: the version reply read into an entry and the plan that follows from it, by
// table for automatic and requested checks; the signed statement of an entry; then a real window
// against the local update server: the check button, the quiet start-up check, the busy guard,
// an untrusted certificate, a server that stops sending, and signed entries changed on the way.
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "buildconstants.h"
#include "support/dialogrecorder.h"
#include "support/signingkey.h"
#include "support/testsupport.h"
#include "support/updatepublishing.h"
#include "support/updateserver.h"
#include "support/updatetesting.h"
#include "ui/kstool.h"
#include "platform/host.h"
#include "update/download.h"
#include "update/entrysignature.h"
#include "update/versioncheck.h"

// Compares computed results with hand-built ones, then drives a ksTool window over HTTPS against a
// server on this machine. The table tests need no network: builder functions write out the
// expected plan, and describe() turns both plans into text for one comparison. The window tests
// share the server started in initTestCase(); each sets the version route before its window's
// event loop runs, because the start-up check fetches whatever is there. They then wait until the
// server has logged the request and no update request is alive, and only then read the recorded
// dialogs, the status line and the request log. cleanup() resets certificate trust and the log
// between rows.
Q_DECLARE_METATYPE(CheckPlan)
Q_DECLARE_METATYPE(UpdateStatementFields)
Q_DECLARE_METATYPE(ArchiveExpectation)

namespace {

// The build the tables speak of: the 32-bit build with version number 1.
const BuildIdentity build32{1, QStringLiteral("32"), QStringLiteral("32 位")};
// The .test ending is reserved for testing, so this name cannot belong to a real site. fallbackUrl
// below spells the host out again, so the two have to change together.
const QString tableHost = QStringLiteral("update.example.test");

// Sets the host alone and leaves the signing key at its default. The plan tables depend on that:
// their entries carry no usable signature, yet the newer ones are expected to become offers.
UpdateSettings tableSettings()
{
    UpdateSettings settings;
    settings.host = tableHost;
    return settings;
}

// With no default branch, a build with switch warnings on can point out an enumerator added to
// StatusAction later. A value outside the listed ones falls through to "?".
const char *statusName(CheckPlan::StatusAction action)
{
    switch (action) {
    case CheckPlan::KeepStatus:
        return "keep";
    case CheckPlan::ClearStatus:
        return "clear";
    case CheckPlan::ShowStatus:
        return "show";
    }
    return "?";
}

// Same shape as statusName(): a box kind without a case here prints as "?" in the comparison text
// instead of passing for one of the known kinds.
const char *boxName(CheckPlan::BoxKind kind)
{
    switch (kind) {
    case CheckPlan::NoBox:
        return "none";
    case CheckPlan::InformationBox:
        return "information";
    case CheckPlan::WarningBox:
        return "warning";
    }
    return "?";
}

// The whole plan as text, so that a failed comparison shows every difference at once.
QString describe(const CheckPlan &plan)
{
    QStringList lines;
    lines << QStringLiteral("status: %1 \"%2\" %3")
                 .arg(statusName(plan.status), plan.statusText)
                 .arg(plan.statusTimeout);
    // All three texts go into one arg() call, which fills its markers in a single pass, so a "%1"
    // inside the box title is not taken for a marker of the line itself.
    lines << QStringLiteral("box: %1 \"%2\" \"%3\"").arg(boxName(plan.box), plan.boxTitle, plan.boxText);
    // Offer details are printed only when the flag is set, so two plans without an offer compare
    // equal whatever their offer fields hold. The expected size, digest and signature are not in
    // this text; archiveExpectationRead() compares those one by one.
    if (plan.offer) {
        lines << QStringLiteral("offer: \"%1\"").arg(plan.offerText);
        lines << QStringLiteral("download: url=%1 file=%2 tag=%3")
                     .arg(plan.offered.url, plan.offered.file, plan.offered.tag);
        lines << QStringLiteral("declined: \"%1\" %2").arg(plan.declinedStatusText).arg(plan.declinedStatusTimeout);
    } else {
        lines << QStringLiteral("no offer");
    }
    return lines.join(QLatin1Char('\n'));
}

// Nests the entry as {"latest": {key: entry}}. The default key matches build32; the window tests
// pass archTag instead, because the window reads the entry of the architecture it was built for.
QByteArray replyWith(const QJsonObject &entry, const QString &key = QStringLiteral("32"))
{
    return QJsonDocument(QJsonObject{{QStringLiteral("latest"), QJsonObject{{key, entry}}}}).toJson();
}

// A quiet check is expected to equal a default-constructed plan, so the member defaults of
// CheckPlan are themselves what the automatic rows test. Changing a default changes the meaning of
// those rows.
CheckPlan nothingShown()
{
    return CheckPlan();
}

// Expected whenever the entry is readable but not newer than build32. The texts spell out that
// build's values, version 1, tag 32 and its label, so they must follow any change to build32.
CheckPlan upToDate()
{
    CheckPlan plan;
    plan.status = CheckPlan::ShowStatus;
    plan.statusText = QStringLiteral("已是最新版本 v1");
    plan.statusTimeout = 5000;
    plan.box = CheckPlan::InformationBox;
    plan.boxTitle = QStringLiteral("检查更新");
    plan.boxText = QStringLiteral("当前已是最新版本。\n\n版本：v1\n架构：Win-32（32 位）");
    return plan;
}

// Expected when the body is not a JSON object at all. The status is cleared rather than kept
// because a requested check has put its "checking" line there, and that line would otherwise
// outlive the check.
CheckPlan invalidReply()
{
    CheckPlan plan;
    plan.status = CheckPlan::ClearStatus;
    plan.box = CheckPlan::WarningBox;
    plan.boxTitle = QStringLiteral("检查更新失败");
    plan.boxText = QStringLiteral("官网返回的版本信息无效，请稍后再试。");
    return plan;
}

// Expected when the reply is a JSON object but holds no usable entry under "32". It is an
// information box, not a warning: the server answered properly and just has nothing for this
// build.
CheckPlan nothingForThisArchitecture()
{
    CheckPlan plan;
    plan.status = CheckPlan::ClearStatus;
    plan.box = CheckPlan::InformationBox;
    plan.boxTitle = QStringLiteral("检查更新");
    plan.boxText = QStringLiteral("官网暂未上传当前架构（Win-32）的安装包。\n\n当前版本：v1");
    return plan;
}

// Automatic and requested offers differ in one field: a requested check clears its "checking"
// line, an automatic one leaves the status alone. packageLine is what the user reads, the file
// name or, when that is empty, the download address; url and file are what the download receives.
CheckPlan offer(bool manual, const QString &tag, const QString &packageLine, const QString &url, const QString &file)
{
    CheckPlan plan;
    plan.status = manual ? CheckPlan::ClearStatus : CheckPlan::KeepStatus;
    plan.offer = true;
    // Joined with + rather than arg(), so a tag such as "v3 %2 %1" appears here exactly as
    // published. The plan under test has to match that, which is how the placeholder row catches
    // text that was substituted twice.
    plan.offerText = QStringLiteral("发现新版本 ") + tag +
                     QStringLiteral("（当前 v1，32 位）。\n\n更新包：") + packageLine +
                     QStringLiteral("\n\n将下载绿色版压缩包，自动解压并覆盖安装目录（先显示下载进度，再显示覆盖进度）。\n"
                                    "也可点「暂不更新」；下次启动仍会提醒。");
    plan.offered.url = url;
    plan.offered.file = file;
    plan.offered.tag = tag;
    // Goes to the status line only after the user declines, which is why it is kept apart from
    // statusText. For tag v2 it names the step as v1 → v2.
    plan.declinedStatusText = QStringLiteral("已跳过更新（v1 → ") + tag + QStringLiteral("），下次启动仍会提醒");
    plan.declinedStatusTimeout = 6000;
    return plan;
}

// The detail follows a blank line and is either the bare error text or that text extended by
// certificateHint(). It is appended unchanged, so percent signs in an error survive.
CheckPlan connectionFailed(const QString &detail)
{
    CheckPlan plan;
    plan.status = CheckPlan::ClearStatus;
    plan.box = CheckPlan::WarningBox;
    plan.boxTitle = QStringLiteral("检查更新失败");
    plan.boxText = QStringLiteral("无法连接官网检查更新。\n\n") + detail;
    return plan;
}

// Keeps the original error text first and adds the explanation after it, naming the host the
// certificate has to cover. untrustedCertificateGetsTheHint() looks for the same sentence in a
// real window.
QString certificateHint(const QString &errorText, const QString &host)
{
    return errorText + QStringLiteral("\n\n这通常是官网 HTTPS 证书问题（证书域名必须包含 ") + host +
           QStringLiteral("），与是否已上传安装包无关。请在服务器为该域名重新申请/绑定 SSL 证书。");
}

// Expected in place of an entry's address when that is empty or does not use https. The arch value
// is build32's tag.
const QString fallbackUrl = QStringLiteral("https://update.example.test/download.php?arch=32");

} // namespace

// Qt Test runs the private slots in the order declared and calls a test once for each row its
// _data slot adds. Helpers have to stay outside the slots section, or they would be run as tests.
class UpdateCheckTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void replyPlan_data();
    void replyPlan();
    void failurePlan_data();
    void failurePlan();
    void archiveExpectationRead_data();
    void archiveExpectationRead();
    void statementBytes();
    void statementCheck_data();
    void statementCheck();

    void checkButtonRunsARequestedCheck_data();
    void checkButtonRunsARequestedCheck();
    void startupCheckIsQuiet();
    void startupCheckOffersANewerBuild();
    void requestedCheckWhileOneRunsOnlySaysSo();
    void untrustedCertificateGetsTheHint();
    void silentServerEndsTheCheck();
    void changedSignedEntryIsRefusedBeforeAnyDownload_data();
    void changedSignedEntryIsRefusedBeforeAnyDownload();

private:
    // A window that asks the local server; its start-up check has run against whatever the
    // version route said by then.
    std::unique_ptr<ksTool> openWindow(bool waitForStartupCheck = true, const QByteArray &signingPublicKey = {});
    void setVersionReply(const QByteArray &body, int status = 200);
    int versionRequests() const;
    QString statusText(ksTool *window) const { return window->statusBar()->currentMessage(); }
    // Looks the button up by its object name, so renaming it in the window makes this return null.
    QPushButton *checkButton(ksTool *window) const
    {
        return window->findChild<QPushButton *>(QStringLiteral("WinCheckBtn"));
    }

    // Declared before server, so it is destroyed after it: the server's files live in a folder
    // below this directory.
    QTemporaryDir work;
    std::unique_ptr<LocalUpdateServer> server;
    // The two key pairs serve the statementCheck table, where otherKey plays the wrong key on
    // either side. The signed-entry window test does not use them; it makes its own key file for
    // the signing script.
    SigningKey signingKey;
    SigningKey otherKey;
    QByteArray originalTemp;
};

// Runs once before all tests. A failed check here keeps the others from running, so they can rely
// on the server and both keys without testing for them.
void UpdateCheckTest::initTestCase()
{
    QVERIFY(work.isValid());
    // Nothing from the environment may stand between the tests and 127.0.0.1.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    server = std::make_unique<LocalUpdateServer>(work.filePath(QStringLiteral("server")));
    QString error;
    QVERIFY2(server->start(&error), qPrintable(error));
    QVERIFY(signingKey.isValid() && otherKey.isValid());
    // An accepted offer downloads into a temporary directory of this run.
    originalTemp = qgetenv("TMPDIR");
    // The directory is created before TMPDIR points at it, so code that looks for a temporary
    // location finds an existing one.
    QVERIFY(QDir().mkpath(work.filePath(QStringLiteral("tmp"))));
    qputenv("TMPDIR", QFile::encodeName(work.filePath(QStringLiteral("tmp"))));
    // Proves that the program's own temporary root has moved below this run's directory. The
    // signed-entry test deletes the update folder under that root recursively, and without the
    // redirection it would do so in the user's real temporary directory.
    QVERIFY(privateTempRoot().startsWith(work.path()));
}

void UpdateCheckTest::cleanupTestCase()
{
    qputenv("TMPDIR", originalTemp);
}

// Called after every row, not just after every test function. A row therefore starts with an empty
// request log, on which the waits for "at least one version request" depend, and without the
// certificate settings of the row before.
void UpdateCheckTest::cleanup()
{
    restoreDefaultTrust();
    server->clearRequests();
}

void UpdateCheckTest::replyPlan_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("manual");
    QTest::addColumn<CheckPlan>("expected");

    // Turns one reply into two rows, so every body is tried both ways and the automatic result
    // cannot be forgotten. "same version" becomes "same version, automatic" and "same version,
    // requested".
    const auto both = [](const char *name, const QByteArray &body, const CheckPlan &automatic,
                         const CheckPlan &requested) {
        QTest::addRow("%s, automatic", name) << body << false << automatic;
        QTest::addRow("%s, requested", name) << body << true << requested;
    };
    // Builds an entry with all four fields present. Rows about a missing field or a field of the
    // wrong type write their JSON object out by hand instead.
    const auto entry = [](int version, const QString &tag, const QString &file, const QString &url) {
        return QJsonObject{{QStringLiteral("version"), version},
                           {QStringLiteral("tag"), tag},
                           {QStringLiteral("file"), file},
                           {QStringLiteral("url"), url}};
    };
    const QString url = QStringLiteral("https://dl.example.test/pkg/K-Win-32-v2.zip");

    // The version number alone decides: 1 is not above build32's 1, so the complete file and
    // address beside it lead to no offer. The next row does the same with 0.
    both("same version", replyWith(entry(1, "v1", "K-Win-32-v1.zip", url)), nothingShown(), upToDate());
    both("older version", replyWith(entry(0, "v0", "K-Win-32-v0.zip", url)), nothingShown(), upToDate());
    both("newer version", replyWith(entry(2, "v2", "K-Win-32-v2.zip", url)),
         offer(false, "v2", "K-Win-32-v2.zip", url, "K-Win-32-v2.zip"),
         offer(true, "v2", "K-Win-32-v2.zip", url, "K-Win-32-v2.zip"));
    // A version given as the string "7" is not converted. It counts as not newer, so a requested
    // check says "up to date" and does not report a broken reply.
    both("version as a string", replyWith(QJsonObject{{"version", "7"}, {"tag", "v7"}, {"url", url}}), nothingShown(),
         upToDate());
    // 2.5 is above 1 but not a whole number, and it is treated like the string above: no offer,
    // and no rounding down to 2.
    both("version not whole", replyWith(QJsonObject{{"version", 2.5}, {"tag", "v2.5"}, {"url", url}}), nothingShown(),
         upToDate());
    // Without a tag the name is built from the number, so version 5 is shown as "v5".
    both("tag missing", replyWith(QJsonObject{{"version", 5}, {"file", "a.zip"}, {"url", url}}),
         offer(false, "v5", "a.zip", url, "a.zip"), offer(true, "v5", "a.zip", url, "a.zip"));
    both("tag with a placeholder", replyWith(entry(3, "v3 %2 %1", "a.zip", url)),
         offer(false, "v3 %2 %1", "a.zip", url, "a.zip"), offer(true, "v3 %2 %1", "a.zip", url, "a.zip"));
    // With no file name the box shows the address in its place, but offered.file stays empty: the
    // substitute is for display and is not passed on as a name.
    both("file empty", replyWith(entry(2, "v2", "", url)), offer(false, "v2", url, url, ""),
         offer(true, "v2", url, url, ""));
    both("url empty", replyWith(entry(2, "v2", "a.zip", "")), offer(false, "v2", "a.zip", fallbackUrl, "a.zip"),
         offer(true, "v2", "a.zip", fallbackUrl, "a.zip"));
    both("url and file empty", replyWith(entry(2, "v2", "", "")), offer(false, "v2", fallbackUrl, fallbackUrl, ""),
         offer(true, "v2", fallbackUrl, fallbackUrl, ""));
    // Only https addresses are used. A plain http address is replaced by the fallback, and because
    // the file is empty too, the fallback also becomes the line the user sees.
    both("url plain http", replyWith(entry(2, "v2", "", "http://dl.example.test/a.zip")),
         offer(false, "v2", fallbackUrl, fallbackUrl, ""), offer(true, "v2", fallbackUrl, fallbackUrl, ""));
    both("url ftp", replyWith(entry(2, "v2", "a.zip", "ftp://dl.example.test/a.zip")),
         offer(false, "v2", "a.zip", fallbackUrl, "a.zip"), offer(true, "v2", "a.zip", fallbackUrl, "a.zip"));
    // The scheme is matched without regard to case, while the address is passed on as it was
    // written, capitals included.
    both("url HTTPS in capitals", replyWith(entry(2, "v2", "a.zip", "HTTPS://dl.example.test/a.zip")),
         offer(false, "v2", "a.zip", "HTTPS://dl.example.test/a.zip", "a.zip"),
         offer(true, "v2", "a.zip", "HTTPS://dl.example.test/a.zip", "a.zip"));
    // An array is well-formed JSON, but the reply has to be an object, so this ends like the HTML
    // page and the empty body in the next two rows.
    both("array body", "[{\"latest\": {}}]", nothingShown(), invalidReply());
    both("not JSON", "<html>502 Bad Gateway</html>", nothingShown(), invalidReply());
    both("empty body", "", nothingShown(), invalidReply());
    // Version 9 would be newer, but it stands under "64". The 32-bit build must neither offer it
    // nor claim to be up to date.
    both("only a 64 entry", replyWith(entry(9, "v9", "a.zip", url), "64"), nothingShown(),
         nothingForThisArchitecture());
    both("latest missing", "{\"news\": 1}", nothingShown(), nothingForThisArchitecture());
    both("latest not an object", "{\"latest\": [1, 2]}", nothingShown(), nothingForThisArchitecture());
    // An empty object counts as no entry at all. Compare "version as a string", where the other
    // fields make it an entry that is simply not newer.
    both("entry empty", replyWith(QJsonObject()), nothingShown(), nothingForThisArchitecture());
    both("entry not an object", "{\"latest\": {\"32\": \"v9\"}}", nothingShown(), nothingForThisArchitecture());
}

// Feeds the body straight into planCheckOutcome(), with no window or network. The response's
// failure flag keeps its default here; failurePlan() covers the case where it is set.
void UpdateCheckTest::replyPlan()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, manual);
    QFETCH(CheckPlan, expected);

    CheckResponse response;
    response.body = body;
    QCOMPARE(describe(planCheckOutcome(manual, response, build32, tableSettings())), describe(expected));
}

// The certificate hint depends on the wording of the error: "ssl", "tls" or "certificate" in any
// mix of case brings it on. The rows from "ssl in lower case" to "CERTIFICATE" contain one of
// these words each, so each word is tested on its own.
void UpdateCheckTest::failurePlan_data()
{
    QTest::addColumn<QString>("errorText");
    QTest::addColumn<bool>("hint");

    QTest::newRow("SSL") << "SSL handshake failed: The issuer certificate could not be found" << true;
    QTest::newRow("ssl in lower case") << "ssl error" << true;
    QTest::newRow("TLS") << "TLS initialization failed" << true;
    QTest::newRow("tls mixed case") << "unexpected Tls alert" << true;
    QTest::newRow("certificate") << "The certificate has expired" << true;
    QTest::newRow("CERTIFICATE") << "BAD CERTIFICATE" << true;
    QTest::newRow("connection refused") << "Connection refused" << false;
    QTest::newRow("host not found") << "Host update.example.test not found" << false;
    // The address in this text contains "https", which holds neither "ssl" nor "tls". An ordinary
    // server error must not be explained as a certificate problem just because its address is
    // secure.
    QTest::newRow("server error")
        << "Error transferring https://x/api/version.php - server replied: Internal Server Error" << false;
    QTest::newRow("placeholder in the text") << "odd %1 %2 text" << false;
}

void UpdateCheckTest::failurePlan()
{
    QFETCH(QString, errorText);
    QFETCH(bool, hint);

    CheckResponse response;
    response.failed = true;
    response.errorText = errorText;
    // A body that would be an offer if it were read: a failed reply's body counts for nothing.
    response.body = replyWith(QJsonObject{{"version", 9}});

    // The same failure is judged twice: an automatic check stays silent whatever the error, and
    // below the requested one reports it, with the hint if the row asks for it.
    QCOMPARE(describe(planCheckOutcome(false, response, build32, tableSettings())), describe(nothingShown()));
    const QString detail = hint ? certificateHint(errorText, tableHost) : errorText;
    QCOMPARE(describe(planCheckOutcome(true, response, build32, tableSettings())), describe(connectionFailed(detail)));
}

// Covers the three optional fields describing the archive. A size of -1 stands for "not given",
// and empty text does the same for digest and signature; an unusable value ends up the same as an
// absent one.
void UpdateCheckTest::archiveExpectationRead_data()
{
    QTest::addColumn<QJsonObject>("fields");
    QTest::addColumn<QString>("sha256");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("signature");

    const QString digest = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
    QTest::newRow("none") << QJsonObject() << "" << qint64(-1) << "";
    QTest::newRow("all three") << QJsonObject{{"sha256", digest}, {"size", 1048576}, {"signature", "c2ln"}} << digest
                               << qint64(1048576) << "c2ln";
    // 5000000000 is above 4294967296, the limit of 32 bits, so a narrower integer anywhere on the
    // way would change it. It is written as a floating-point literal because an int cannot hold
    // it; a double represents it exactly.
    QTest::newRow("size beyond 4 GB") << QJsonObject{{"size", 5000000000.0}} << "" << qint64(5000000000) << "";
    // Zero is a stated size and stays 0. It must not be confused with -1, which means that no size
    // was published.
    QTest::newRow("size zero") << QJsonObject{{"size", 0}} << "" << qint64(0) << "";
    QTest::newRow("size as a string") << QJsonObject{{"size", "1024"}} << "" << qint64(-1) << "";
    // -5 is not kept, since any negative number would be hard to tell from the marker; it becomes
    // -1 like the string above and the fraction below.
    QTest::newRow("size negative") << QJsonObject{{"size", -5}} << "" << qint64(-1) << "";
    QTest::newRow("size not whole") << QJsonObject{{"size", 10.5}} << "" << qint64(-1) << "";
    QTest::newRow("digest as a number") << QJsonObject{{"sha256", 12}} << "" << qint64(-1) << "";
    // White space around the digest and signature is dropped, including a line end such as a
    // copied checksum brings along.
    QTest::newRow("spaces around") << QJsonObject{{"sha256", " " + digest + "\n"}, {"signature", " c2ln "}} << digest
                                   << qint64(-1) << "c2ln";
}

void UpdateCheckTest::archiveExpectationRead()
{
    QFETCH(QJsonObject, fields);
    QFETCH(QString, sha256);
    QFETCH(qint64, size);
    QFETCH(QString, signature);

    QJsonObject entry = fields;
    // Version 2 is above build32's 1, which turns even the row without any archive fields into an
    // offer. The second half of the test needs that offer.
    entry.insert(QStringLiteral("version"), 2);
    const VersionReply reply = readVersionReply(replyWith(entry), build32, tableSettings());
    QCOMPARE(reply.kind, VersionReply::Entry);
    QCOMPARE(reply.entry.expected.sha256Hex, sha256);
    QCOMPARE(reply.entry.expected.size, size);
    QCOMPARE(reply.entry.expected.signatureBase64, signature);

    // The offer hands exactly this on to the download.
    CheckResponse response;
    response.body = replyWith(entry);
    const CheckPlan plan = planCheckOutcome(true, response, build32, tableSettings());
    QVERIFY(plan.offer);
    QCOMPARE(plan.offered.expected.sha256Hex, sha256);
    QCOMPARE(plan.offered.expected.size, size);
    QCOMPARE(plan.offered.expected.signatureBase64, signature);
}

// Pins the signed statement byte for byte: a heading line, then the six fields in fixed order,
// each line closed by a line feed. Signer and program both build these bytes, so a change in
// order, spelling or line ends would make existing signatures fail to verify.
void UpdateCheckTest::statementBytes()
{
    UpdateStatementFields fields;
    fields.arch = QStringLiteral("32");
    fields.version = 12;
    // Non-ASCII text must come out as UTF-8, hence the byte escapes in the expected value. "%1"
    // and "%6" would be overwritten if the statement were filled in by one arg() call after
    // another.
    fields.tag = QStringLiteral("v12 正式版 %1 %6");
    fields.file = QStringLiteral("Velora安装包制作助手-Win-32-v12.zip");
    fields.size = 41234567;
    // The letters of the first half are capitals and those of the second half are not, so the
    // comparison shows that the whole digest is brought to lower case.
    fields.sha256Hex = QStringLiteral("00112233445566778899AABBCCDDEEFF00112233445566778899aabbccddeeff");
    QByteArray statement;
    QString error;
    QVERIFY(updateStatement(fields, statement, error));
    // The bytes publishers sign (README, scripts/update-entry): placeholders in a value stay as
    // they are, the digest is written in lower case.
    QCOMPARE(statement, QByteArray("Kestrum update statement 1\n"
                                   "arch=32\n"
                                   "version=12\n"
                                   "tag=v12 \xe6\xad\xa3\xe5\xbc\x8f\xe7\x89\x88 %1 %6\n"
                                   "file=Velora\xe5\xae\x89\xe8\xa3\x85\xe5\x8c\x85\xe5\x88\xb6\xe4\xbd\x9c\xe5\x8a\xa9"
                                   "\xe6\x89\x8b-Win-32-v12.zip\n"
                                   "size=41234567\n"
                                   "sha256=00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff\n"));
}

// Signs one genuine set of fields and then varies fields, signature or key one at a time. The
// expected text shows which check stopped the row, not merely that it failed.
void UpdateCheckTest::statementCheck_data()
{
    QTest::addColumn<UpdateStatementFields>("fields");
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("error"); // empty: verified

    UpdateStatementFields genuine;
    genuine.arch = QStringLiteral("32");
    genuine.version = 2;
    genuine.tag = QStringLiteral("v2");
    genuine.file = QStringLiteral("Velora安装包制作助手-Win-32-v2.zip");
    genuine.size = 300000;
    genuine.sha256Hex = QString::fromLatin1(QCryptographicHash::hash("archive", QCryptographicHash::Sha256).toHex());
    const QString signature = signingKey.signStatement(genuine);
    const QByteArray key = signingKey.publicKey();
    // Copies the genuine fields and applies one change. The rows pair the copy with the signature
    // of the unchanged fields, so any field covered by the statement must break the match.
    // Capturing by reference is enough, as the lambda is used only inside this function.
    const auto changed = [&genuine](const std::function<void(UpdateStatementFields &)> &change) {
        UpdateStatementFields fields = genuine;
        change(fields);
        return fields;
    };
    // One message serves every mismatch, whether a field, the signature or the key is the odd one
    // out: a failed verification does not tell which of them differs.
    const QString differs = QStringLiteral("官网公布的更新信息（版本、标签、文件名、大小或校验值）与数字签名不符："
                                           "它不是官方发布的，或在传输中被改动。");
    // Reported for values that cannot go into a statement at all. It needs its own text because no
    // comparison with the signature has taken place.
    const QString incomplete =
        QStringLiteral("官网公布的更新信息缺少更新包的大小或有效的 SHA-256 校验值，无法核对它的数字签名。");
    const QString unstatable = QStringLiteral("官网公布的版本标签或文件名含有控制字符或无效字符，无法核对它的数字签名。");
    const QString malformed = QStringLiteral("官网公布的数字签名格式无效，无法确认这个更新来自官方。");

    QTest::newRow("genuine") << genuine << signature << key << "";
    // The one changed row that still verifies: the statement writes the digest in lower case, so
    // capitals produce the same signed bytes.
    QTest::newRow("digest in capitals") << changed([](auto &f) { f.sha256Hex = f.sha256Hex.toUpper(); }) << signature
                                        << key << "";
    // The architecture is part of the statement, so an entry signed for one build cannot be
    // presented to another.
    QTest::newRow("other architecture") << changed([](auto &f) { f.arch = QStringLiteral("64"); }) << signature << key
                                        << differs;
    QTest::newRow("version raised") << changed([](auto &f) { f.version = 9; }) << signature << key << differs;
    QTest::newRow("tag changed") << changed([](auto &f) { f.tag = QStringLiteral("x/../../victim/a"); }) << signature
                                 << key << differs;
    QTest::newRow("file changed") << changed([](auto &f) { f.file = QStringLiteral("x’; calc; #.zip"); })
                                  << signature << key << differs;
    // A missing file name can still be stated as an empty value, so this fails on the signature
    // and not as incomplete, unlike a missing size or digest.
    QTest::newRow("file dropped") << changed([](auto &f) { f.file.clear(); }) << signature << key << differs;
    QTest::newRow("size changed") << changed([](auto &f) { f.size = 300001; }) << signature << key << differs;
    // Overwrites the first hex digit with "f". That is a change only while the digest does not
    // already start with "f", which has to be checked again if the hashed text is ever replaced.
    QTest::newRow("digest changed") << changed([](auto &f) { f.sha256Hex.replace(0, 1, QLatin1Char('f')); })
                                    << signature << key << differs;
    QTest::newRow("size missing") << changed([](auto &f) { f.size = -1; }) << signature << key << incomplete;
    QTest::newRow("digest missing") << changed([](auto &f) { f.sha256Hex.clear(); }) << signature << key
                                    << incomplete;
    // One digit less leaves 63 of the 64 a SHA-256 value needs, so the digest is refused for its
    // form before the signature matters.
    QTest::newRow("digest too short") << changed([](auto &f) { f.sha256Hex.chop(1); }) << signature << key
                                      << incomplete;
    // A line end would let one field pass for the next; such a tag is never stated, whatever the
    // signature.
    const auto splitTag = [](auto &f) { f.tag = QStringLiteral("v2\nfile=a.zip"); };
    QTest::newRow("tag with a line end") << changed(splitTag) << signature << key << unstatable;
    // Half a surrogate pair has no UTF-8 form. An encoder would put a replacement in its place,
    // and different names could then yield the same signed bytes, so the name is rejected instead.
    QTest::newRow("file with a lone surrogate") << changed([](auto &f) { f.file = QString(QChar(0xd800)) + ".zip"; })
                                                << signature << key << unstatable;
    QTest::newRow("no signature") << genuine << "" << key
                                  << QStringLiteral("官网没有为这个更新提供数字签名，无法确认它来自官方。");
    // An asterisk is not in the base64 alphabet. The next row decodes properly but gives 5 bytes
    // where a signature has 64, and both count as a malformed signature, not a mismatch.
    QTest::newRow("signature not base64") << genuine << "****" << key << malformed;
    QTest::newRow("signature too short") << genuine << "c2hvcnQ=" << key << malformed;
    // What earlier builds accepted: a signature over the archive's digest alone.
    QTest::newRow("signature of the digest alone")
        << genuine << signingKey.sign(QByteArray::fromHex(genuine.sha256Hex.toLatin1())) << key << differs;
    // Well formed, but made with the other key. The row after it is the mirror image: the
    // signature is genuine and the program holds the other public key.
    QTest::newRow("signed with another key") << genuine << otherKey.signStatement(genuine) << key << differs;
    QTest::newRow("build holds another key") << genuine << signature << otherKey.publicKey() << differs;
    // Five bytes cannot be a 32-byte public key. The message blames the program's own built-in
    // key, so the publisher's entry is not accused of being false.
    QTest::newRow("broken key") << genuine << signature << QByteArray("short")
                                << QStringLiteral("本程序内置的更新签名公钥无效，无法确认更新包来自官方。");
}

void UpdateCheckTest::statementCheck()
{
    QFETCH(UpdateStatementFields, fields);
    QFETCH(QString, signature);
    QFETCH(QByteArray, key);
    QFETCH(QString, error);
    QString reported;
    const bool verified = verifyUpdateStatement(fields, signature, key, reported);
    // The message is compared before the result, so a failing row shows which reason was given.
    // The line after it ties the two together: verification succeeds exactly when no message is
    // reported.
    QCOMPARE(reported, error);
    QCOMPARE(verified, error.isEmpty());
}

// Returns a shown window whose requests go to the local server. Call it with an empty request log
// when waiting: an older logged request would already meet half of the condition. An empty key
// leaves the window without a signing key.
std::unique_ptr<ksTool> UpdateCheckTest::openWindow(bool waitForStartupCheck, const QByteArray &signingPublicKey)
{
    trustAlso(server->caCertificates());
    auto window = std::make_unique<ksTool>();
    // The settings are in place before any event loop runs, so the start-up check already asks the
    // local server and not the built-in host.
    UpdateSettings settings;
    settings.host = server->host();
    settings.signingPublicKey = signingPublicKey;
    window->setUpdateSettings(settings);
    window->show();
    // The wait macro contains a bare return, which is not allowed in a function that returns a
    // pointer, hence the lambda around it. If the wait times out, the test is marked as failed,
    // but only the lambda is left and the window is still returned.
    if (waitForStartupCheck) {
        // The start-up check has been served and its reply handled and deleted.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(versionRequests() >= 1 && noUpdateRequestAlive(window.get()), 20000); }();
    }
    return window;
}

// Replaces what later version requests receive. The QVERIFY inside returns from this helper only,
// so after a failed call the test is marked as failed while its remaining lines still run.
void UpdateCheckTest::setVersionReply(const QByteArray &body, int status)
{
    LocalUpdateServer::Route route;
    route.status = status;
    route.body = body;
    QVERIFY(server->setRoute(QStringLiteral("/api/version.php"), route));
}

// Counts the requests for exactly the version path since the log was last cleared. Archive
// downloads are logged too but not counted here.
int UpdateCheckTest::versionRequests() const
{
    int count = 0;
    for (const LocalUpdateServer::Request &request : server->requests())
        count += request.pathAndQuery == QLatin1String("/api/version.php") ? 1 : 0;
    return count;
}

void UpdateCheckTest::checkButtonRunsARequestedCheck_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("statusAfter");
    QTest::addColumn<QString>("boxTitle");
    QTest::addColumn<QString>("boxText");

    // A real window compares against the build it belongs to, so these rows derive their numbers
    // and texts from the build constants instead of build32.
    const QString own = versionText();
    const QString tag = QString::fromLatin1(archTag);
    const QString label = QString::fromUtf8(archLabel);
    QTest::newRow("up to date") << 200 << replyWith(QJsonObject{{"version", versionNumber}}, tag)
                                << QStringLiteral("已是最新版本 %1").arg(own) << "检查更新"
                                << QStringLiteral("当前已是最新版本。\n\n版本：%1\n架构：Win-%2（%3）").arg(own, tag, label);
    // The entry below carries no tag, so the window has to form this name from the number itself,
    // for example v8 when the build is 7.
    const QString newer = QStringLiteral("v%1").arg(versionNumber + 1);
    QTest::newRow("newer, declined")
        << 200
        << replyWith(
               QJsonObject{{"version", versionNumber + 1}, {"file", "pkg.zip"}, {"url", "https://dl.example.test/p"}},
               tag)
        << QStringLiteral("已跳过更新（%1 → %2），下次启动仍会提醒").arg(own, newer) << "发现新版本"
        << QStringLiteral("发现新版本 %1（当前 %2，%3）。\n\n更新包：pkg.zip\n\n"
                          "将下载绿色版压缩包，自动解压并覆盖安装目录（先显示下载进度，再显示覆盖进度）。\n"
                          "也可点「暂不更新」；下次启动仍会提醒。")
               .arg(newer, own, label);
    // The key "other" matches no build, so even version 99 is not offered, whichever architecture
    // the test is compiled for.
    QTest::newRow("nothing for this architecture")
        << 200 << QByteArray("{\"latest\": {\"other\": {\"version\": 99}}}") << "" << "检查更新"
        << QStringLiteral("官网暂未上传当前架构（Win-%1）的安装包。\n\n当前版本：%2").arg(tag, own);
    QTest::newRow("not JSON") << 200 << QByteArray("<html></html>") << "" << "检查更新失败"
                              << "官网返回的版本信息无效，请稍后再试。";
    // The text ends in a blank line, which tells the test to compare the beginning only: the
    // network error that follows is not fixed by this table.
    QTest::newRow("server error") << 500 << QByteArray("oops") << "" << "检查更新失败"
                                  << "无法连接官网检查更新。\n\n";
}

void UpdateCheckTest::checkButtonRunsARequestedCheck()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, statusAfter);
    QFETCH(QString, boxTitle);
    QFETCH(QString, boxText);

    DialogRecorder dialogs;
    // Declines every choice box, so the "newer" row ends in the "skipped" status text and starts
    // no download.
    answerChoices(dialogs, false);
    setVersionReply(body, status);
    auto window = openWindow();
    // The route was set before the window opened, so the start-up check met the same reply and may
    // already have shown an offer. Dialogs and requests are cleared to leave only what the button
    // causes.
    dialogs.requests.clear();
    server->clearRequests();

    // Notes the status line at the moment each box is requested. Looking afterwards would be too
    // late, since the line has changed again by then.
    QStringList statusWhenBoxCame;
    dialogs.onRequest = [&](const DialogRequest &) { statusWhenBoxCame << statusText(window.get()); };
    QVERIFY(checkButton(window.get()));
    checkButton(window.get())->click();
    // Read straight after the click, before control goes back to the event loop, so the reply
    // cannot have replaced the text yet.
    QCOMPARE(statusText(window.get()), QStringLiteral("正在检查更新…"));
    QTRY_VERIFY_WITH_TIMEOUT(noUpdateRequestAlive(window.get()), 20000);

    QCOMPARE(dialogs.titles(), QStringList{boxTitle});
    if (boxText.endsWith(QLatin1String("\n\n"))) {
        // The reply's own error text follows.
        QVERIFY2(dialogs.requests.first().text.startsWith(boxText), qPrintable(dialogs.requests.first().text));
        QVERIFY2(dialogs.requests.first().text.contains(QLatin1String("Internal Server Error")),
                 qPrintable(dialogs.requests.first().text));
    } else {
        QCOMPARE(dialogs.requests.first().text, boxText);
    }
    // No box comes up over a "checking" status line.
    QVERIFY(!statusWhenBoxCame.contains(QStringLiteral("正在检查更新…")));
    QCOMPARE(statusText(window.get()), statusAfter);

    const QList<LocalUpdateServer::Request> served = server->requests();
    // A single request shows that the click started one check and that declining the offer fetched
    // nothing.
    QCOMPARE(served.size(), 1);
    QCOMPARE(served.first().scheme, QStringLiteral("https"));
    // The user agent carries the program's version and its architecture, so the server can tell
    // which build is asking.
    QCOMPARE(served.first().userAgent, QByteArray("Kestrum/") + versionText().toUtf8() + " Win-" + archTag);
}

void UpdateCheckTest::startupCheckIsQuiet()
{
    DialogRecorder dialogs;
    setVersionReply(replyWith(QJsonObject{{"version", versionNumber}}, QString::fromLatin1(archTag)));
    // Opened without waiting, so that the status text can be read before the start-up check has
    // had a chance to touch it.
    auto window = openWindow(false);
    const QString readyText = statusText(window.get());
    QTRY_VERIFY_WITH_TIMEOUT(versionRequests() >= 1 && noUpdateRequestAlive(window.get()), 20000);
    QCOMPARE(versionRequests(), 1);
    QCOMPARE(dialogs.titles(), QStringList());
    QCOMPARE(statusText(window.get()), readyText);

    // A failing start-up check is just as quiet.
    server->clearRequests();
    setVersionReply("broken", 500);
    // A second window is needed because the first has already had its start-up check. That check
    // is over and the log was cleared, so the request awaited next comes from this window, whose
    // initial status text is expected to be the same.
    auto second = openWindow(false);
    QTRY_VERIFY_WITH_TIMEOUT(versionRequests() >= 1 && noUpdateRequestAlive(second.get()), 20000);
    QCOMPARE(dialogs.titles(), QStringList());
    QCOMPARE(statusText(second.get()), readyText);
}

void UpdateCheckTest::startupCheckOffersANewerBuild()
{
    DialogRecorder dialogs;
    answerChoices(dialogs, false);
    // Only version and tag are given. With no file name and no address, the box has to fall back
    // to the server's download page, which is checked below.
    setVersionReply(replyWith(QJsonObject{{"version", versionNumber + 4}, {"tag", "v-next"}},
                              QString::fromLatin1(archTag)));
    auto window = openWindow();
    QCOMPARE(dialogs.titles(), QStringList{QStringLiteral("发现新版本")});
    QCOMPARE(dialogs.requests.first().kind, DialogRequest::Choice);
    // The order matters as well as the wording: accepting comes first, declining second.
    QCOMPARE(dialogs.requests.first().choices, (QStringList{QStringLiteral("立即更新"), QStringLiteral("暂不更新")}));
    QVERIFY(dialogs.requests.first().text.startsWith(QStringLiteral("发现新版本 v-next（当前 %1，").arg(versionText())));
    // The fallback address names the build's architecture.
    QVERIFY(dialogs.requests.first().text.contains(
        QStringLiteral("更新包：https://%1/download.php?arch=%2\n").arg(server->host(), QLatin1String(archTag))));
    QCOMPARE(statusText(window.get()),
             QStringLiteral("已跳过更新（%1 → v-next），下次启动仍会提醒").arg(versionText()));
}

void UpdateCheckTest::requestedCheckWhileOneRunsOnlySaysSo()
{
    DialogRecorder dialogs;
    // The start-up check gets its headers and then nothing, so it stays running.
    LocalUpdateServer::Route stalled;
    stalled.body = replyWith(QJsonObject{{"version", versionNumber + 1}}, QString::fromLatin1(archTag));
    // Zero bytes of the body are sent before the server goes silent.
    stalled.stallAfter = 0;
    QVERIFY(server->setRoute(QStringLiteral("/api/version.php"), stalled));
    auto window = openWindow(false);
    // Waits until the request has reached the server, so the click below is sure to meet a running
    // check and not one that has yet to start.
    QTRY_COMPARE_WITH_TIMEOUT(versionRequests(), 1, 20000);
    QVERIFY(!noUpdateRequestAlive(window.get()));

    checkButton(window.get())->click();
    // This wording differs from the "checking" text of a check that was started, which is how the
    // test tells a refused click from an accepted one.
    QCOMPARE(statusText(window.get()), QStringLiteral("正在检查更新，请稍候…"));
    // Gives a second request, if one were wrongly sent, time to arrive before the count is
    // checked.
    QTest::qWait(300);
    // Refused, not queued: the server saw one request, and nothing was shown.
    QCOMPARE(versionRequests(), 1);
    QCOMPARE(dialogs.titles(), QStringList());

    // The running check stays the quiet one: its time-out (10 s without data) shows nothing.
    QTRY_VERIFY_WITH_TIMEOUT(noUpdateRequestAlive(window.get()), 30000);
    QCOMPARE(dialogs.titles(), QStringList());
    QCOMPARE(versionRequests(), 1);
}

void UpdateCheckTest::untrustedCertificateGetsTheHint()
{
    DialogRecorder dialogs;
    setVersionReply(replyWith(QJsonObject{{"version", versionNumber}}, QString::fromLatin1(archTag)));

    // Only the CA that issued nothing is trusted.
    trustOnly(QSslCertificate::fromPath(server->otherCaPath()));
    // Built by hand because openWindow() would accept the server's certificate authority, which is
    // just what must not happen here. The window is never shown.
    ksTool window;
    UpdateSettings settings;
    settings.host = server->host();
    window.setUpdateSettings(settings);
    // Started with the window, to measure below whether the start-up check has had its turn.
    QElapsedTimer sinceStart;
    sinceStart.start();

    // Asked before the start-up check runs: that one is then either refused or quiet.
    checkButton(&window)->click();
    QTRY_VERIFY_WITH_TIMEOUT(dialogs.has(QStringLiteral("检查更新失败")), 20000);
    const QString text = dialogs.last(QStringLiteral("检查更新失败")).text;
    QVERIFY2(text.startsWith(QStringLiteral("无法连接官网检查更新。\n\n")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("这通常是官网 HTTPS 证书问题（证书域名必须包含 %1），").arg(server->host())),
             qPrintable(text));
    // The failed check also removed its "checking" line and left nothing in its place.
    QCOMPARE(statusText(&window), QString());

    // Waits until more than 1.5 seconds have passed since the window was made as well as for the
    // requests to end. Without the time limit, the test could stop before the start-up check came
    // due and miss a second box from it.
    QTRY_VERIFY_WITH_TIMEOUT(sinceStart.elapsed() > 1500 && noUpdateRequestAlive(&window), 20000);
    QCOMPARE(dialogs.titles(), QStringList{QStringLiteral("检查更新失败")});
    // The handshake failed: no request reached the server.
    QCOMPARE(versionRequests(), 0);
}

void UpdateCheckTest::silentServerEndsTheCheck()
{
    DialogRecorder dialogs;
    setVersionReply(replyWith(QJsonObject{{"version", versionNumber}}, QString::fromLatin1(archTag)));
    // The server still answers normally here, so the start-up check is over before the silence
    // begins and the click is not refused as busy.
    auto window = openWindow();
    dialogs.requests.clear();

    LocalUpdateServer::Route stalled;
    stalled.body = replyWith(QJsonObject{{"version", versionNumber}}, QString::fromLatin1(archTag));
    stalled.stallAfter = 0;
    QVERIFY(server->setRoute(QStringLiteral("/api/version.php"), stalled));
    checkButton(window.get())->click();
    // The check's transfer time-out is 10 s without data.
    QTRY_VERIFY_WITH_TIMEOUT(dialogs.has(QStringLiteral("检查更新失败")), 30000);
    QVERIFY(dialogs.last(QStringLiteral("检查更新失败")).text.startsWith(QStringLiteral("无法连接官网检查更新。\n\n")));
    QCOMPARE(statusText(window.get()), QString());

    // The flag is down again: the next check runs.
    setVersionReply(replyWith(QJsonObject{{"version", versionNumber}}, QString::fromLatin1(archTag)));
    checkButton(window.get())->click();
    // The "checking" text, and not the "please wait" one, shows that the click was accepted as a
    // new check.
    QCOMPARE(statusText(window.get()), QStringLiteral("正在检查更新…"));
    QTRY_VERIFY_WITH_TIMEOUT(dialogs.has(QStringLiteral("检查更新")), 20000);
}

void UpdateCheckTest::changedSignedEntryIsRefusedBeforeAnyDownload_data()
{
    // Each row changes one thing of an entry the publisher signed with scripts/update-entry
    // (field -> new JSON value; "" leaves the entry as signed).
    QTest::addColumn<bool>("manual");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("refused");

    // Both kinds of check run through the same changes: a bad signature must be refused and
    // reported even by the start-up check, which keeps quiet about other failures.
    for (const bool manual : {true, false}) {
        const char *how = manual ? "requested" : "automatic";
        // The control row: the untouched entry has to lead to a download. Without it, the refusals
        // below would also pass if no entry were ever accepted.
        QTest::addRow("%s, as signed", how) << manual << "" << QJsonValue() << false;
        QTest::addRow("%s, version raised", how) << manual << "version" << QJsonValue(versionNumber + 7) << true;
        QTest::addRow("%s, tag changed", how) << manual << "tag" << QJsonValue("x/../../victim/a") << true;
        QTest::addRow("%s, file changed", how) << manual << "file" << QJsonValue("x’; calc; #.zip") << true;
        QTest::addRow("%s, size changed", how) << manual << "size" << QJsonValue(4) << true;
        // 64 zeros have the form of a digest, so the refusal has to come from the signature and
        // not from a missing value.
        QTest::addRow("%s, digest changed", how) << manual << "sha256" << QJsonValue(QString(64, QLatin1Char('0')))
                                                 << true;
        QTest::addRow("%s, signature removed", how) << manual << "signature" << QJsonValue() << true;
    }
    // The same entry published under another architecture's key.
    const QString otherArch =
        QLatin1String(archTag) == QLatin1String("32") ? QStringLiteral("64") : QStringLiteral("32");
    // "arch" is not a field of the entry. The test body reads it as an instruction to sign for the
    // other architecture and still publish the result under this build's key.
    QTest::newRow("requested, signed for another architecture") << true << "arch" << QJsonValue(otherArch) << true;
    // The form earlier versions of the tool signed: the archive's digest alone.
    QTest::newRow("requested, signature over the digest alone") << true << "old signature" << QJsonValue() << true;
}

void UpdateCheckTest::changedSignedEntryIsRefusedBeforeAnyDownload()
{
    QFETCH(bool, manual);
    QFETCH(QString, field);
    QFETCH(QJsonValue, value);
    QFETCH(bool, refused);

    // The publisher's key and an archive signed with it, served where the entry says.
    QTemporaryDir keys;
    // The script reads the private key from a file, so each row makes its own key pair in a
    // directory that goes away with the row.
    const QString keyPath = keys.filePath(QStringLiteral("signing-key.pem"));
    const QByteArray publicKey = QByteArray::fromBase64(makeSigningKey(keyPath));
    QCOMPARE(publicKey.size(), 32);
    const QString zipPath = work.filePath(QStringLiteral("published/v-next.zip"));
    writeTestFile(zipPath, "the archive of the next build");
    LocalUpdateServer::Route archiveRoute;
    archiveRoute.bodyFile = zipPath;
    QVERIFY(server->setRoute(QStringLiteral("/files/v-next.zip"), archiveRoute));
    const QString arch = field == QLatin1String("arch") ? value.toString() : QString::fromLatin1(archTag);
    // Version number plus one makes the signed entry newer than this build, so nothing but the
    // signature can stop the offer.
    const QStringList options{QStringLiteral("--version"), QString::number(versionNumber + 1),
                              QStringLiteral("--url"),     server->url(QStringLiteral("/files/v-next.zip")),
                              QStringLiteral("--arch"),    arch,
                              QStringLiteral("--key"),     keyPath};
    QJsonObject entry = QJsonDocument::fromJson(updateEntry(zipPath, options)).object();
    QVERIFY(entry.contains(QStringLiteral("signature")));
    // Signs the raw digest bytes with the right key and puts that in place of the statement's
    // signature. The key and the archive are both genuine; what was signed is different.
    if (field == QLatin1String("old signature")) {
        const QString digestFile = keys.filePath(QStringLiteral("digest.bin"));
        writeTestFile(digestFile,
                      QByteArray::fromHex(entry.value(QStringLiteral("sha256")).toString().toLatin1()));
        const QByteArray signature =
            runTool(QStringLiteral("openssl"), {QStringLiteral("pkeyutl"), QStringLiteral("-sign"),
                                                QStringLiteral("-inkey"), keyPath, QStringLiteral("-rawin"),
                                                QStringLiteral("-in"), digestFile});
        QCOMPARE(signature.size(), 64);
        entry.insert(QStringLiteral("signature"), QString::fromLatin1(signature.toBase64()));
    } else if (value.isUndefined() || value.isNull()) {
        // A null value means "remove this field", except in the control row, whose field name is
        // empty and which leaves the entry as signed.
        if (!field.isEmpty())
            entry.remove(field);
    } else if (field != QLatin1String("arch")) {
        entry.insert(field, value);
    }
    // Always published under this build's own key, also for the entry signed for the other
    // architecture; otherwise the window would not find it and would report that there is nothing
    // to install.
    const QByteArray signedReply = replyWith(entry, QString::fromLatin1(archTag));

    DialogRecorder dialogs;
    answerChoices(dialogs, true); // an offer is taken at once, so a download would follow it
    // Clears what an earlier row may have downloaded. Only then does the absence of this folder at
    // the end prove that this row fetched nothing.
    QDir(updateDownloadDir(privateTempRoot())).removeRecursively();
    std::unique_ptr<ksTool> window;
    if (manual) {
        // The start-up check finds nothing new; the requested one meets the entry.
        setVersionReply(replyWith(QJsonObject{{"version", versionNumber}}, QString::fromLatin1(archTag)));
        window = openWindow(true, publicKey);
        // Drops the traces of the start-up check, so the single box and single request expected
        // below belong to the click.
        dialogs.requests.clear();
        server->clearRequests();
        setVersionReply(signedReply);
        checkButton(window.get())->click();
    } else {
        setVersionReply(signedReply);
        server->clearRequests();
        window = openWindow(false, publicKey);
    }
    // Exactly one version request, in both branches: the log was cleared just before the check
    // that meets the signed entry.
    QTRY_VERIFY_WITH_TIMEOUT(versionRequests() == 1 && noUpdateRequestAlive(window.get()), 20000);
    QStringList paths;
    for (const LocalUpdateServer::Request &request : server->requests())
        paths << request.pathAndQuery;

    if (!refused) {
        // The genuine entry is offered and its archive fetched: the rows below can fail.
        QVERIFY2(dialogs.has(QStringLiteral("发现新版本")), qPrintable(dialogs.titles().join(QLatin1Char(' '))));
        QVERIFY2(paths.contains(QStringLiteral("/files/v-next.zip")), qPrintable(paths.join(QLatin1Char(' '))));
        return;
    }
    // There must be one box and it must be the refusal. An offer shown first would have been
    // accepted automatically, and its title would appear in this list. On failure the message adds
    // the requested paths.
    QVERIFY2(dialogs.titles() == QStringList{QStringLiteral("更新失败")},
             qPrintable(dialogs.titles().join(QLatin1Char(' ')) + QLatin1Char(' ') + paths.join(QLatin1Char(' '))));
    QVERIFY2(dialogs.requests.first().text.startsWith(
                 QStringLiteral("官网公布的新版本未通过数字签名校验，已拒绝更新，没有下载任何文件。\n\n")),
             qPrintable(dialogs.requests.first().text));
    // The version reply is the only thing that was fetched, so the refusal came before the archive
    // was asked for and not after checking it.
    QCOMPARE(paths, QStringList{QStringLiteral("/api/version.php")});
    QVERIFY(!QFileInfo::exists(updateDownloadDir(privateTempRoot())));
    // Nothing is left running: the next requested check goes ahead.
    checkButton(window.get())->click();
    QCOMPARE(statusText(window.get()), QStringLiteral("正在检查更新…"));
    // The route still serves the refused entry, so the second check ends in a second box. Waiting
    // for two shows that it ran to its end and was refused again.
    QTRY_VERIFY_WITH_TIMEOUT(noUpdateRequestAlive(window.get()) && dialogs.requests.size() == 2, 20000);
}

// Creates the application object the widgets need and runs the slots. The generated moc file has
// to be included below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(UpdateCheckTest)
#include "test_updatecheck.moc"

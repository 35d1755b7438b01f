// The update download: the byte sizes, names and percentages the dialog and the download
// directory use; the archive check (size, SHA-256, and both demanded when the build has a key);
// and real downloads by a window from the local update server: progress with and without a
// length, cancelling, HTTP errors, an empty body, archive names, redirects, refused archives and
// a write that fails. A download that passes everything goes on to the unpacking, which is not
// this test's business: it stops where the checked archive lies complete on disk.
#include <QDialog>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <signal.h>
#include <sys/resource.h>
#endif

#include "buildconstants.h"
#include "platform/host.h"
#include "support/dialogrecorder.h"
#include "support/signingkey.h"
#include "support/testsupport.h"
#include "support/updateserver.h"
#include "support/updatetesting.h"
#include "ui/kstool.h"
#include "ui/updateprogressdialog.h"
#include "update/archivecheck.h"
#include "update/download.h"
#include "update/updatedownload.h"

// Drives the update download at three depths: the plain helper functions fed from tables, the
// download object and the progress dialog each alone, and a whole window whose transfers come from
// a local HTTPS server. The test object owns that server and a temporary directory, and both serve
// the whole run, so the state reset between tests is just the download directory and the server's
// request log. A typical test sets a route, starts a transfer, waits in the event loop until
// nothing is pending, then compares dialogs, requests and files on disk. The metatype declared
// here lets an expectation travel as a column of a test table.
Q_DECLARE_METATYPE(ArchiveExpectation)

namespace {

// Bytes that differ from piece to piece and from run to run of the same length.
QByteArray archiveBytes(int size, quint32 seed)
{
    // The bytes start out undefined; the loop below writes each index from 0 to size - 1, so no
    // undefined byte is left, and size 0 gives an empty array.
    QByteArray bytes(size, Qt::Uninitialized);
    // Unsigned arithmetic wraps modulo 2^32, which is well defined, so the same size and seed give
    // the same bytes on each call. Tests rely on this: a data function and its test body can each
    // build archiveBytes(400000, 9) and hold identical archives. The added 1 keeps a seed of 0
    // from starting at state 0.
    quint32 state = seed * 2654435761u + 1;
    for (int i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        // Takes the top byte because the low bits of such a generator repeat after short periods;
        // the lowest bit would merely alternate.
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

// Gives 64 lower-case hex digits. The archive check is also asked with the same digest in
// capitals, so callers here need not care about case.
QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The beginnings of what the download itself may report; what comes after a checked archive
// (unpacking, the hand-over) says other things.
const QStringList downloadStageTexts{
    QStringLiteral("下载更新包失败。"),      QStringLiteral("下载的更新包为空"),
    QStringLiteral("下载的更新包未通过校验"), QStringLiteral("无法创建下载文件"),
    QStringLiteral("在线更新只支持绿色版 zip"), QStringLiteral("已有更新任务正在进行。"),
};

// Matches each recorded dialog by the start of its text and returns "title: text", so a failed
// comparison with an empty list prints what was said. Successful downloads are tested by this list
// being empty, not by the absence of dialogs: the random bytes are no zip, so the unpacking
// complains afterwards, and its text matches none of these beginnings.
QStringList downloadStageReports(const DialogRecorder &dialogs)
{
    QStringList reports;
    for (const DialogRequest &request : dialogs.requests) {
        for (const QString &start : downloadStageTexts) {
            if (request.text.startsWith(start))
                reports << request.title + QStringLiteral(": ") + request.text;
        }
    }
    return reports;
}

// Tests append the reason from the archive check to this, so they prove both that the refusal is
// announced and that the check's own message follows the blank line.
const QString refusedText = QStringLiteral("下载的更新包未通过校验，已删除。\n\n");

// What one download object reported, in order: "progress", "checking", "finished".
struct DownloadReport {
    // Gets one entry per signal, whereas percents and texts grow with "progress" alone and
    // outcomes with "finished" alone. Index i therefore means the same moment in events, texts and
    // percents only while no other event has come before it; the readers of this struct stay
    // within that stretch.
    QStringList events;
    QList<int> percents;
    QStringList texts;
    QList<UpdateDownloadOutcome> outcomes;
};

// Connects before start() so that signals sent from inside start() are caught too. The lambdas
// keep a reference to report, so it has to be alive whenever the download emits.
void record(UpdateDownload &download, DownloadReport &report)
{
    QObject::connect(&download, &UpdateDownload::progress, [&report](const QString &text, int percent) {
        report.events << QStringLiteral("progress");
        report.texts << text;
        report.percents << percent;
    });
    QObject::connect(&download, &UpdateDownload::checking, [&report] { report.events << QStringLiteral("checking"); });
    QObject::connect(&download, &UpdateDownload::finished, [&report](const UpdateDownloadOutcome &outcome) {
        report.events << QStringLiteral("finished");
        report.outcomes << outcome;
    });
}

// The events after the transfer's own progress lines ("正在下载更新包… ...").
QStringList afterTheTransfer(const DownloadReport &report)
{
    // Counts the leading transfer lines and cuts them off, because their number depends on how the
    // data arrives. For progress, progress, checking, progress, finished it stops at index 2 and
    // returns checking, progress, finished; the later progress line stays, being behind another
    // event. Within the leading run the same index fits texts and events, and value() gives an
    // empty string rather than failing past the end.
    int first = 0;
    while (first < report.events.size() && report.events.at(first) == QLatin1String("progress") &&
           report.texts.value(first).startsWith(QStringLiteral("正在下载更新包… ")))
        ++first;
    return report.events.mid(first);
}

} // namespace

// Qt Test runs the private slots as tests in the order declared here, and a slot named with the
// suffix _data fills the table for the slot of the same name, which then runs once per row.
// initTestCase() runs once before them, init() and cleanup() around each row.
class UpdateDownloadTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void byteSizes_data();
    void byteSizes();
    void archiveNames_data();
    void archiveNames();
    void fallbackNameTakesTheTagAsAName_data();
    void fallbackNameTakesTheTagAsAName();
    void percentages_data();
    void percentages();
    void archiveCheck_data();
    void archiveCheck();

    void fullDownloadShowsItsProgress();
    void progressThenCancel_data();
    void progressThenCancel();
    void cancelBeforeAnyData();
    void secondDownloadIsRefused();
    void httpErrorRemovesTheArchive_data();
    void httpErrorRemovesTheArchive();
    void emptyBodyRemovesTheArchive();
    void archiveNameFromTheServer_data();
    void archiveNameFromTheServer();
    void redirects_data();
    void redirects();
    void archiveIsCheckedBeforeInstalling_data();
    void archiveIsCheckedBeforeInstalling();
    void offerHandsOnWhatTheArchiveMustBe_data();
    void offerHandsOnWhatTheArchiveMustBe();
    void failedWriteIsAFailedDownload();

    // The progress dialog alone.
    void progressDialogLines_data();
    void progressDialogLines();
    void progressDialogCancel_data();
    void progressDialogCancel();

    // The download object alone, without a window.
    void downloadObjectOutcomes_data();
    void downloadObjectOutcomes();
    void downloadObjectCancel();
    void downloadObjectRefusesCancelFromTheCheckOn();
    void downloadObjectThatCannotCreateItsArchive();
    void downloadObjectGoneMidTransfer();

private:
    // Returns a shown window whose start-up check is over; an empty key means a build that does
    // not demand size and digest.
    std::unique_ptr<ksTool> openWindow(const QByteArray &signingKey = QByteArray());
    void startDownload(ksTool *window, const QString &url, const QString &fileName, const QString &tag,
                       const ArchiveExpectation &expected = ArchiveExpectation());
    // A stallAfter of -1 sends the whole body, a value of 0 or more stops after that many bytes
    // and holds the connection open. With sendLength false the client is not told the total, which
    // leads to the busy bar.
    void serve(const QString &path, const QByteArray &body, int status = 200, qint64 stallAfter = -1,
               bool sendLength = true);
    QDialog *progressDialog(ksTool *window) const;
    // A download of route from the local server, saved as fileName, for tag "v9".
    UpdateDownloadRequest objectRequest(const QString &route, const QString &fileName) const;
    // Worked out anew on each call, so it follows the TMPDIR that initTestCase() sets and must not
    // be used to find a directory before that.
    QString downloadDir() const { return updateDownloadDir(privateTempRoot()); }
    QString archivePath(const QString &name) const { return QDir(downloadDir()).filePath(name); }
    QString statusText(ksTool *window) const { return window->statusBar()->currentMessage(); }

    // Declared before the server, so it is destroyed after it: the server's directory and the body
    // files it sends from still exist while the server goes down.
    QTemporaryDir work;
    QByteArray originalTemp;
    // Created in initTestCase() because it needs a directory inside work, and kept for the whole
    // run. Routes therefore outlive the test that set them, and a test that changes a shared route
    // has to put it back.
    std::unique_ptr<LocalUpdateServer> server;
    // One key pair for the run. Tests hand over its public half just to switch on the stricter
    // archive check.
    SigningKey signingKey;
};

void UpdateDownloadTest::initTestCase()
{
    // A failure in this function makes Qt Test skip the tests, so the checks here are
    // preconditions for all that follows.
    QVERIFY(work.isValid());
    QVERIFY(signingKey.isValid());
    // The download directory lies in a temporary directory of this run.
    originalTemp = qgetenv("TMPDIR");
    QVERIFY(QDir().mkpath(work.filePath(QStringLiteral("tmp"))));
    // Has to happen before the first use of the download directory, and the folder must exist
    // already, since a temporary path that does not exist may not be usable.
    qputenv("TMPDIR", QFile::encodeName(work.filePath(QStringLiteral("tmp"))));
    // Guards init(), which deletes the download directory with its contents before each row: if
    // TMPDIR were not honoured, that deletion would hit a directory outside this run.
    QVERIFY(downloadDir().startsWith(work.path()));

    // The server is on this machine; a proxy configured on the host would otherwise be asked to
    // fetch from it and the requests would not arrive.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    server = std::make_unique<LocalUpdateServer>(work.filePath(QStringLiteral("server")));
    QString error;
    QVERIFY2(server->start(&error), qPrintable(error));
    // The server speaks HTTPS with certificates of its own authority, so without this the
    // transfers would fail in the TLS handshake before any behaviour under test is reached.
    trustAlso(server->caCertificates());
    // Every window's start-up check finds nothing new.
    serve(QStringLiteral("/api/version.php"),
          QJsonDocument(QJsonObject{{"latest", QJsonObject{{QString::fromLatin1(archTag),
                                                               QJsonObject{{"version", versionNumber}}}}}})
              .toJson());
}

void UpdateDownloadTest::init()
{
    // Tests compare the exact list of files in this directory and check that archives are gone, so
    // leftovers of an earlier row would give false results. A directory that does not exist is no
    // error here.
    QDir(downloadDir()).removeRecursively();
    // Several tests count the requests or compare their whole list, which must hold nothing from
    // the row before.
    server->clearRequests();
}

void UpdateDownloadTest::cleanup()
{
    // Prints the number of requests for failed rows alone, which tells a download that never
    // reached the server from one that went wrong later.
    if (QTest::currentTestFailed())
        qInfo() << "the server's requests:" << server->requests().size();
}

void UpdateDownloadTest::byteSizes_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");

    // The casts matter: Qt Test demands that a value has exactly the column's type, and a plain 0
    // would be an int. The string literals are turned into QString by Qt Test itself.
    QTest::newRow("nothing") << qint64(0) << "0 B";
    QTest::newRow("one byte") << qint64(1) << "1 B";
    QTest::newRow("just under a KB") << qint64(1023) << "1023 B";
    QTest::newRow("one KB") << qint64(1024) << "1 KB";
    // 1535 / 1024 is 1.499, so it rounds to 1; the next row, 1536, is exactly 1.5 and rounds up to
    // 2.
    QTest::newRow("1.4 KB rounds down") << qint64(1535) << "1 KB";
    QTest::newRow("1.5 KB rounds up") << qint64(1536) << "2 KB";
    // The unit is chosen by the byte count before rounding. 1048575 is below 1048576 and so stays
    // in KB, and 1023.999 KB then rounds to 1024 KB rather than becoming 1.0 MB. The same happens
    // one unit up, where 1073741823 bytes read 1024.0 MB.
    QTest::newRow("just under a MB") << qint64(1048575) << "1024 KB";
    QTest::newRow("one MB") << qint64(1048576) << "1.0 MB";
    QTest::newRow("2.5 MB") << qint64(2621440) << "2.5 MB";
    QTest::newRow("just under a GB") << qint64(1073741823) << "1024.0 MB";
    QTest::newRow("one GB") << qint64(1073741824) << "1.00 GB";
    QTest::newRow("beyond 32 bits") << qint64(5368709120) << "5.00 GB";
    // GB is the largest unit, so 1099511627776 / 1073741824 gives 1024 and no further step,
    // written without a thousands separator.
    QTest::newRow("a thousand GB, no grouping") << qint64(1099511627776) << "1024.00 GB";
    QTest::newRow("unknown") << qint64(-1) << "--";
    // This value has no positive counterpart in 64 bits, so code that negated it before comparing
    // would overflow. Negative counts are to be recognised by their sign.
    QTest::newRow("most negative") << std::numeric_limits<qint64>::min() << "--";
}

void UpdateDownloadTest::byteSizes()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    // The decimal separator is a full stop whatever the locale.
    const QLocale before;
    // German writes a comma, so a formatter that used the default locale would give "2,5 MB" and
    // fail the comparison.
    QLocale::setDefault(QLocale(QLocale::German));
    const QString formatted = formatByteSize(bytes);
    // Put back before the comparison, because QCOMPARE returns from the function on a mismatch and
    // the German default would then leak into later tests.
    QLocale::setDefault(before);
    QCOMPARE(formatted, text);
}

void UpdateDownloadTest::archiveNames_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("name");

    // The name used when the file name yields nothing usable; it is built from the architecture
    // "32" and the tag "v7" that the test body passes.
    const QString fallback = QStringLiteral("Velora安装包制作助手-Win-32-v7.zip");
    QTest::newRow("plain name") << "Kestrum-Win-32-v7.zip" << "Kestrum-Win-32-v7.zip";
    QTest::newRow("relative path") << "builds/32/pkg.zip" << "pkg.zip";
    QTest::newRow("climbing out") << "../../pkg.zip" << "pkg.zip";
    // Back slashes must separate directories on each platform, also where the system itself allows
    // them in names, since the name comes from the server.
    QTest::newRow("back slashes") << "..\\..\\Windows\\pkg.zip" << "pkg.zip";
    QTest::newRow("absolute") << "/etc/pkg.zip" << "pkg.zip";
    // There is no slash here to cut at; the colon alone has to end the drive part.
    QTest::newRow("drive relative") << "C:pkg.zip" << "pkg.zip";
    QTest::newRow("empty") << "" << fallback;
    // What follows the last separator is empty, and in the next two rows it is ".." or ".", which
    // name directories. None of these can be a file, so the fallback takes over.
    QTest::newRow("directory only") << "builds/" << fallback;
    QTest::newRow("dot dot at the end") << "builds/.." << fallback;
    QTest::newRow("dot") << "." << fallback;
    // The suffix is not judged at this point. A file that is no zip is refused after the transfer,
    // under the name it was given.
    QTest::newRow("other suffix kept") << "x/pkg.7z" << "pkg.7z";
}

void UpdateDownloadTest::archiveNames()
{
    QFETCH(QString, fileName);
    QFETCH(QString, name);
    QCOMPARE(updateArchiveFileName(fileName, QStringLiteral("32"), QStringLiteral("v7")), name);
}

void UpdateDownloadTest::fallbackNameTakesTheTagAsAName_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("tagPart"); // what the tag becomes in "Velora安装包制作助手-Win-32-<tagPart>.zip"

    // Long enough to show that the tag is not cut at any length up to 300 characters.
    const QString longTag(300, QLatin1Char('x'));
    QTest::newRow("plain") << "" << "v7" << "v7";
    QTest::newRow("Chinese, spaces, dots") << "" << "2.0 正式版 .." << "2.0 正式版 ..";
    // Each slash becomes one underscore and the dots stay: without separators, ".." is plain text
    // within a name. So x/../../victim/a turns into x_.._.._victim_a.
    QTest::newRow("climbing with slashes") << "" << "x/../../victim/a" << "x_.._.._victim_a";
    QTest::newRow("climbing with back slashes") << "" << "x\\..\\..\\victim\\a" << "x_.._.._victim_a";
    QTest::newRow("absolute") << "" << "/home/victim/a" << "_home_victim_a";
    // The colon and the back slash behind it are replaced one by one, which is why two underscores
    // follow the C.
    QTest::newRow("drive letter") << "" << "C:\\Users\\victim" << "C__Users_victim";
    QTest::newRow("UNC") << "" << "\\\\server\\share" << "__server_share";
    QTest::newRow("stream") << "" << "v7:evil" << "v7_evil";
    // One underscore for each of the three control characters, line feed, tab and 0x7f; none is
    // dropped or merged.
    QTest::newRow("control characters") << "" << "v7\n\t\x7f" << "v7___";
    QTest::newRow("wildcards") << "" << "[beta] *?" << "_beta_ __";
    QTest::newRow("quotes stay") << "" << "'‘’‚‛\"" << "'‘’‚‛\"";
    QTest::newRow("300 characters") << "" << longTag << longTag;
    // The file name ends in a separator and so gives no name, although it is not empty. This row
    // and the next prove that the tag is cleaned on that way to the fallback as well.
    QTest::newRow("file of separators only") << "a/b/" << "../x" << ".._x";
    QTest::newRow("file ending in dot dot") << "a\\.." << "/x" << "_x";
}

void UpdateDownloadTest::fallbackNameTakesTheTagAsAName()
{
    QFETCH(QString, fileName);
    QFETCH(QString, tag);
    QFETCH(QString, tagPart);
    const QString name = updateArchiveFileName(fileName, QStringLiteral("32"), tag);
    QCOMPARE(name, QStringLiteral("Velora安装包制作助手-Win-32-") + tagPart + QStringLiteral(".zip"));
    // A name, never a path: joined to the download folder it stays directly inside it.
    const QString joined = QDir::cleanPath(QDir(QStringLiteral("/tmp/k/Kestrum_update")).filePath(name));
    // cleanPath() resolves any ".." first, so a separator left in the name would show. With the
    // raw tag x/../../victim/a the joined path would collapse to /tmp/k/victim/a.zip, whose folder
    // is /tmp/k/victim and not the download folder.
    QCOMPARE(QFileInfo(joined).path(), QStringLiteral("/tmp/k/Kestrum_update"));
}

void UpdateDownloadTest::percentages_data()
{
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("percent");
    QTest::addColumn<QString>("text");

    QTest::newRow("start") << qint64(0) << qint64(2048) << 0 << "正在下载更新包… 0 B / 2 KB";
    // 1 × 100 / 3 is 33.3, cut to 33. Cutting matters more in the next row: 1048575 of 1048576
    // bytes is 99.9999 percent and must show 99, so that 100 appears when everything has arrived
    // and not before.
    QTest::newRow("a third, truncated") << qint64(1) << qint64(3) << 33 << "正在下载更新包… 1 B / 3 B";
    QTest::newRow("almost") << qint64(1048575) << qint64(1048576) << 99 << "正在下载更新包… 1024 KB / 1.0 MB";
    QTest::newRow("done") << qint64(1048576) << qint64(1048576) << 100 << "正在下载更新包… 1.0 MB / 1.0 MB";
    // 4 GB × 100 overflows 32 bits; the percentage must not.
    QTest::newRow("large archive") << qint64(3221225472) << qint64(4294967296) << 75
                                   << "正在下载更新包… 3.00 GB / 4.00 GB";
    // Qt reports a total of -1 when the server named no length. The percentage is then -1, which
    // the dialog takes as the sign for a busy bar, and the text drops the second amount.
    QTest::newRow("no length") << qint64(5242880) << qint64(-1) << -1 << "正在下载更新包… 5.0 MB";
    // A total of 0 counts as unknown too; dividing by it would not be possible.
    QTest::newRow("zero length") << qint64(10) << qint64(0) << -1 << "正在下载更新包… 10 B";
}

void UpdateDownloadTest::percentages()
{
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    QFETCH(int, percent);
    QFETCH(QString, text);
    // Both functions get the same pair, so a row also fixes that percentage and text agree on when
    // the total is known.
    QCOMPARE(downloadPercent(received, total), percent);
    QCOMPARE(downloadProgressText(received, total), text);
}

void UpdateDownloadTest::archiveCheck_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<ArchiveExpectation>("expected");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("error"); // empty: the archive passes

    const QByteArray archive = archiveBytes(300000, 1);
    // As long as the first archive but with different bytes, so the digest is the one thing that
    // tells them apart and the size check cannot answer for it.
    const QByteArray other = archiveBytes(300000, 2);
    const QByteArray key = signingKey.publicKey();
    const QString digest = sha256Hex(archive);
    // Spells out one expectation per row. An empty digest and a size of -1 mean that nothing was
    // published for that part.
    const auto expect = [](const QString &sha, qint64 size, const QString &signature) {
        ArchiveExpectation expected;
        expected.sha256Hex = sha;
        expected.size = size;
        expected.signatureBase64 = signature;
        return expected;
    };
    // The %1 is filled per row with the published size; the 300000 is fixed because the rows share
    // one archive length.
    const QString sizeMismatch = QStringLiteral("更新包的大小与官网公布的不一致（官网公布 %1 字节，实际下载 300000 字节），"
                                                "文件可能不完整或已被篡改。");
    const QString digestMismatch = QStringLiteral("更新包的 SHA-256 校验值与官网公布的不一致，文件可能已损坏或被篡改。");
    const QString notVouched =
        QStringLiteral("官网没有公布这个更新包的大小和 SHA-256 校验值，无法确认它来自官方，已拒绝安装。");

    QTest::newRow("nothing asked") << archive << expect("", -1, "") << QByteArray() << "";
    QTest::newRow("size matches") << archive << expect("", 300000, "") << QByteArray() << "";
    QTest::newRow("size larger") << archive << expect("", 300001, "") << QByteArray() << sizeMismatch.arg(300001);
    // 0 is a published size like any other and is compared, unlike -1. Treating it as "not given"
    // would let this row pass.
    QTest::newRow("size smaller") << archive << expect("", 0, "") << QByteArray() << sizeMismatch.arg(0);
    QTest::newRow("digest matches") << archive << expect(digest, -1, "") << QByteArray() << "";
    QTest::newRow("digest in capitals") << archive << expect(digest.toUpper(), 300000, "") << QByteArray() << "";
    QTest::newRow("digest of another file") << archive << expect(sha256Hex(other), -1, "") << QByteArray()
                                            << digestMismatch;
    // 63 digits cannot be a SHA-256 value. The report says the published value is malformed rather
    // than that the file differs, since no comparison is possible; the next row has the right
    // length but a letter that is no hex digit.
    QTest::newRow("digest too short") << archive << expect(digest.left(63), -1, "") << QByteArray()
                                      << "官网公布的 SHA-256 校验值格式无效，无法核对更新包。";
    QTest::newRow("digest not hex") << archive << expect(QString(64, QLatin1Char('g')), -1, "") << QByteArray()
                                    << "官网公布的 SHA-256 校验值格式无效，无法核对更新包。";
    // With a key, the signed statement vouched for size and digest before the download; here both
    // must be given and hold. The signature itself was checked then, not here.
    QTest::newRow("key, size and digest match") << archive << expect(digest, 300000, "c2ln") << key << "";
    // The size is given and right, and the archive is still refused: with a key both values are
    // needed, and one alone does not count. Without a key the same expectation passes, as the row
    // "size matches" shows.
    QTest::newRow("key, no digest") << archive << expect("", 300000, "c2ln") << key << notVouched;
    QTest::newRow("key, no size") << archive << expect(digest, -1, "c2ln") << key << notVouched;
    QTest::newRow("key, neither") << archive << expect("", -1, "c2ln") << key << notVouched;
    QTest::newRow("key, digest of another file") << archive << expect(sha256Hex(other), 300000, "c2ln") << key
                                                 << digestMismatch;
    QTest::newRow("key, size differs") << archive << expect(digest, 299999, "c2ln") << key
                                       << sizeMismatch.arg(299999);
}

void UpdateDownloadTest::archiveCheck()
{
    QFETCH(QByteArray, archive);
    QFETCH(ArchiveExpectation, expected);
    QFETCH(QByteArray, key);
    QFETCH(QString, error);

    // Lies outside the download directory, so init() does not remove it; each row overwrites it.
    const QString path = work.filePath(QStringLiteral("check/archive.zip"));
    writeTestFile(path, archive);
    QString reported;
    const bool passed = checkUpdateArchive(path, expected, key, reported);
    QCOMPARE(reported, error);
    // The return value and the message must not contradict each other: passing goes with an empty
    // message, refusing with a reason.
    QCOMPARE(passed, error.isEmpty());

    // A file that is not there never passes, whatever is asked.
    QString missing;
    // Runs for each row, so it covers "nothing asked" too, where neither size nor digest would
    // have had to be read to accept the archive.
    QVERIFY(!checkUpdateArchive(work.filePath(QStringLiteral("check/none.zip")), expected, key, missing));
    QVERIFY(!missing.isEmpty());
}

// Makes the window ask the local server by giving it the settings before it is shown, then waits
// out its start-up check. That check must find nothing new, or an offer dialog would appear in the
// middle of the test, so the route for /api/version.php has to be the harmless one when this is
// called.
std::unique_ptr<ksTool> UpdateDownloadTest::openWindow(const QByteArray &key)
{
    auto window = std::make_unique<ksTool>();
    UpdateSettings settings;
    settings.host = server->host();
    settings.signingPublicKey = key;
    window->setUpdateSettings(settings);
    window->show();
    // The start-up check has run and found nothing new.
    const auto checked = [&] {
        for (const LocalUpdateServer::Request &request : server->requests()) {
            if (request.pathAndQuery == QLatin1String("/api/version.php"))
                return noUpdateRequestAlive(window.get());
        }
        return false;
    };
    // QTRY_VERIFY leaves a failing function with a bare return, which would not compile in one
    // that returns a pointer, hence the lambda. On a timeout the failure is recorded and the
    // window is still returned.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(checked(), 20000); }();
    // Drops the start-up request so that tests can compare the server's list with their own
    // requests alone.
    server->clearRequests();
    return window;
}

void UpdateDownloadTest::startDownload(ksTool *window, const QString &url, const QString &fileName,
                                       const QString &tag, const ArchiveExpectation &expected)
{
    window->startInAppUpdate(url, fileName, tag, expected);
    // Busy as soon as the call returns, before the event loop runs. In the test of a second,
    // refused download this holds because of the first one. A failure here returns from this
    // helper, not from the calling test.
    QVERIFY(window->isUpdateBusy());
}

// Leaves the expectation and the key at their defaults; a test that wants the archive checked
// against something fills them in before it constructs the download.
UpdateDownloadRequest UpdateDownloadTest::objectRequest(const QString &route, const QString &fileName) const
{
    UpdateDownloadRequest request;
    request.url = server->url(route);
    request.fileName = fileName;
    request.tag = QStringLiteral("v9");
    return request;
}

// Replaces what the path served before, which the offer test uses to change the version answer
// twice.
void UpdateDownloadTest::serve(const QString &path, const QByteArray &body, int status, qint64 stallAfter,
                               bool sendLength)
{
    LocalUpdateServer::Route route;
    route.status = status;
    route.stallAfter = stallAfter;
    route.sendLength = sendLength;
    // Large bodies go through a file, as real archives do.
    if (body.size() > 65536) {
        // Named after the digest of the content, so different bodies cannot overwrite each other,
        // and one that several rows share is written once. Bodies of up to 65536 bytes stay in
        // memory.
        const QString file = work.filePath(QStringLiteral("bodies/%1.bin").arg(sha256Hex(body)));
        if (!QFile::exists(file))
            writeTestFile(file, body);
        route.bodyFile = file;
    } else {
        route.body = body;
    }
    QVERIFY(server->setRoute(path, route));
}

QDialog *UpdateDownloadTest::progressDialog(ksTool *window) const
{
    // Needs the title and the visibility together: other dialogs may be children of the window,
    // and a closed progress dialog may still exist until it is deleted. Returns null when none is
    // on screen.
    for (QDialog *dialog : window->findChildren<QDialog *>()) {
        if (dialog->windowTitle().startsWith(QStringLiteral("正在更新到 ")) && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

void UpdateDownloadTest::fullDownloadShowsItsProgress()
{
    DialogRecorder dialogs;
    auto window = openWindow();
    const QByteArray archive = archiveBytes(3 * 1048576, 3);
    serve(QStringLiteral("/files/pkg.zip"), archive);

    startDownload(window.get(), server->url(QStringLiteral("/files/pkg.zip")), QStringLiteral("pkg.zip"),
                  QStringLiteral("v7"));
    // Found without running the event loop, so the dialog is up when the start call returns. For
    // the same reason the label and the bar checked below still show their initial state.
    QDialog *dialog = progressDialog(window.get());
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("正在更新到 v7"));
    QVERIFY(dialog->isModal());
    QCOMPARE(dialog->minimumWidth(), 420);
    QVERIFY(!(dialog->windowFlags() & Qt::WindowContextHelpButtonHint));
    QCOMPARE(dialog->parentWidget(), window.get());
    QCOMPARE(dialog->layout()->contentsMargins(), QMargins(20, 18, 20, 16));
    QCOMPARE(dialog->layout()->spacing(), 12);
    QCOMPARE(dialog->layout()->count(), 3);
    auto *label = qobject_cast<QLabel *>(dialog->layout()->itemAt(0)->widget());
    auto *bar = qobject_cast<QProgressBar *>(dialog->layout()->itemAt(1)->widget());
    QLayout *buttonRow = dialog->layout()->itemAt(2)->layout();
    QVERIFY(label && bar && buttonRow);
    QCOMPARE(label->text(), QStringLiteral("正在连接服务器…"));
    QVERIFY(label->wordWrap());
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
    QCOMPARE(bar->value(), 0);
    QVERIFY(bar->isTextVisible());
    QCOMPARE(bar->format(), QStringLiteral("%p%"));
    QCOMPARE(buttonRow->count(), 2);
    QVERIFY(buttonRow->itemAt(0)->spacerItem());
    auto *cancel = qobject_cast<QPushButton *>(buttonRow->itemAt(1)->widget());
    QVERIFY(cancel);
    QCOMPARE(cancel->text(), QStringLiteral("取消"));
    QCOMPARE(cancel->cursor().shape(), Qt::PointingHandCursor);

    struct Step {
        int percent;
        QString text;
    };
    QList<Step> steps;
    // Reads the label at the moment the bar changes, so the text has to be set before the value.
    // The other way round, each step would be recorded with the line of the step before it.
    connect(bar, &QProgressBar::valueChanged, label,
            [&steps, label](int value) { steps.append({value, label->text()}); });

    QTRY_VERIFY_WITH_TIMEOUT(noUpdateRequestAlive(window.get()), 30000);
    QCOMPARE(downloadStageReports(dialogs), QStringList());
    QCOMPARE(readTestFile(archivePath(QStringLiteral("pkg.zip"))), archive);

    // The bar only rises, each step's line names the amounts, and the last says all of it.
    int reached = -1;
    // Starts from -1 so that any first value is accepted. The number of steps is left open, as it
    // depends on how the data arrives; what counts is that they do not fall.
    for (const Step &step : steps) {
        if (reached == 100)
            break; // what follows belongs to the unpacking
        QVERIFY2(step.percent >= reached, qPrintable(QStringLiteral("%1 after %2").arg(step.percent).arg(reached)));
        QVERIFY2(step.text.startsWith(QStringLiteral("正在下载更新包… ")) && step.text.endsWith(QStringLiteral(" / 3.0 MB")),
                 qPrintable(step.text));
        reached = step.percent;
        if (reached == 100)
            QCOMPARE(step.text, QStringLiteral("正在下载更新包… 3.0 MB / 3.0 MB"));
    }
    // Also catches the case that no step was recorded at all, where the loop above would have
    // checked nothing.
    QCOMPARE(reached, 100);

    const QList<LocalUpdateServer::Request> served = server->requests();
    // Exactly one request: openWindow() cleared its own, and the download must not ask a second
    // time.
    QCOMPARE(served.size(), 1);
    QCOMPARE(served.first().pathAndQuery, QStringLiteral("/files/pkg.zip"));
    QCOMPARE(served.first().userAgent, QByteArray("Kestrum/") + versionText().toUtf8() + " Win-" + archTag);
}

void UpdateDownloadTest::progressThenCancel_data()
{
    QTest::addColumn<bool>("sendLength");
    QTest::addColumn<QString>("how"); // "button", "close" (the title bar's button) or "escape"
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");

    // 512 KB of 2 MB is 524288 × 100 / 2097152 = 25 percent.
    QTest::newRow("with length, cancel button") << true << "button" << "正在下载更新包… 512 KB / 2.0 MB" << 100 << 25;
    QTest::newRow("with length, dialog closed") << true << "close" << "正在下载更新包… 512 KB / 2.0 MB" << 100 << 25;
    QTest::newRow("with length, Escape") << true << "escape" << "正在下载更新包… 512 KB / 2.0 MB" << 100 << 25;
    // The busy bar: range 0–0.
    QTest::newRow("no length, cancel button") << false << "button" << "正在下载更新包… 512 KB" << 0 << 0;
    QTest::newRow("no length, dialog closed") << false << "close" << "正在下载更新包… 512 KB" << 0 << 0;
}

void UpdateDownloadTest::progressThenCancel()
{
    QFETCH(bool, sendLength);
    QFETCH(QString, how);
    QFETCH(QString, text);
    QFETCH(int, maximum);
    QFETCH(int, value);

    DialogRecorder dialogs;
    auto window = openWindow();
    // A quarter of the archive, then the server holds still.
    serve(QStringLiteral("/files/slow.zip"), archiveBytes(2 * 1048576, 4), 200, 512 * 1024, sendLength);
    startDownload(window.get(), server->url(QStringLiteral("/files/slow.zip")), QStringLiteral("slow.zip"),
                  QStringLiteral("v7"));
    QDialog *dialog = progressDialog(window.get());
    QVERIFY(dialog);
    auto *label = dialog->findChild<QLabel *>();
    auto *bar = dialog->findChild<QProgressBar *>();
    // What arrived is on disk already, not held back in memory. (The server sends the last of
    // these bytes a moment after the others, and the label reads "512 KB" before it is there.)
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(archivePath(QStringLiteral("slow.zip"))).size(), qint64(512 * 1024), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(label->text(), text, 20000);
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), maximum);
    // For the busy bar the value is compared with itself, which checks nothing: with the range 0–0
    // it carries no meaning, and the maximum above already proves the mode.
    QCOMPARE(bar->value(), maximum == 0 ? bar->value() : value);

    // Enter does not cancel: the cancel button is no default button.
    QTest::keyClick(dialog, Qt::Key_Return);
    // Gives a cancellation time to take effect before the next two lines check that there was
    // none.
    QTest::qWait(100);
    QVERIFY(progressDialog(window.get()));
    QVERIFY(!noUpdateRequestAlive(window.get()));

    // The three ways must end alike, so the checks after this are shared: a status line, no
    // dialog, no file and no progress window.
    if (how == QLatin1String("close"))
        dialog->close();
    else if (how == QLatin1String("escape"))
        QTest::keyClick(dialog, Qt::Key_Escape);
    else
        dialog->findChild<QPushButton *>()->click();
    QTRY_VERIFY_WITH_TIMEOUT(noUpdateRequestAlive(window.get()), 20000);
    QCOMPARE(statusText(window.get()), QStringLiteral("已取消更新"));
    QCOMPARE(dialogs.titles(), QStringList());
    QVERIFY(!QFile::exists(archivePath(QStringLiteral("slow.zip"))));
    QTRY_VERIFY(!progressDialog(window.get()));

    // Nothing is left running: a requested check may start at once.
    window->findChild<QPushButton *>(QStringLiteral("WinCheckBtn"))->click();
    QCOMPARE(statusText(window.get()), QStringLiteral("正在检查更新…"));
}

void UpdateDownloadTest::cancelBeforeAnyData()
{
    DialogRecorder dialogs;
    auto window = openWindow();
    // A stall after 0 bytes: the server answers but sends nothing of the body, so the cancellation
    // meets a transfer without any data.
    serve(QStringLiteral("/files/never.zip"), archiveBytes(100000, 5), 200, 0);
    startDownload(window.get(), server->url(QStringLiteral("/files/never.zip")), QStringLiteral("never.zip"),
                  QStringLiteral("v7"));
    // The file is created when the download starts, not when the first bytes arrive. Cancelling
    // therefore has something to remove even now.
    QVERIFY(QFile::exists(archivePath(QStringLiteral("never.zip"))));
    progressDialog(window.get())->findChild<QPushButton *>()->click();
    QTRY_VERIFY_WITH_TIMEOUT(noUpdateRequestAlive(window.get()), 20000);
    QCOMPARE(statusText(window.get()), QStringLiteral("已取消更新"));
    QCOMPARE(dialogs.titles(), QStringList());
    QVERIFY(!QFile::exists(archivePath(QStringLiteral("never.zip"))));
}

void UpdateDownloadTest::secondDownloadIsRefused()
{
    DialogRecorder dialogs;
    auto window = openWindow();
    serve(QStringLiteral("/files/slow.zip"), archiveBytes(200000, 6), 200, 1000);
    startDownload(window.get(), server->url(QStringLiteral("/files/slow.zip")), QStringLiteral("slow.zip"),
                  QStringLiteral("v7"));
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(archivePath(QStringLiteral("slow.zip"))).size(), qint64(1000), 20000);

    // Another file name and another tag, so that any trace of the second call would show: in the
    // title, or as other.zip on disk.
    startDownload(window.get(), server->url(QStringLiteral("/files/slow.zip")), QStringLiteral("other.zip"),
                  QStringLiteral("v8"));
    // Titled as a notice and not as a failed update, since the update that is running has not
    // failed.
    QCOMPARE(dialogs.titles(), QStringList{QStringLiteral("更新")});
    QCOMPARE(dialogs.requests.first().text, QStringLiteral("已有更新任务正在进行。"));
    // The running download goes on untouched.
    QVERIFY(progressDialog(window.get()));
    QCOMPARE(progressDialog(window.get())->windowTitle(), QStringLiteral("正在更新到 v7"));
    QVERIFY(!QFile::exists(archivePath(QStringLiteral("other.zip"))));
    QCOMPARE(QFileInfo(archivePath(QStringLiteral("slow.zip"))).size(), qint64(1000));

    // The first download must still obey its cancel button, and ending it leaves no transfer
    // running when the window goes away.
    progressDialog(window.get())->findChild<QPushButton *>()->click();
    QTRY_VERIFY_WITH_TIMEOUT(noUpdateRequestAlive(window.get()), 20000);
    QCOMPARE(statusText(window.get()), QStringLiteral("已取消更新"));
}

void UpdateDownloadTest::httpErrorRemovesTheArchive_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason");

    QTest::newRow("404") << 404 << "Not Found";
    QTest::newRow("500") << 500 << "Internal Server Error";
}

void UpdateDownloadTest::httpErrorRemovesTheArchive()
{
    QFETCH(int, status);
    QFETCH(QString, reason);

    DialogRecorder dialogs;
    auto window = openWindow();
    // The body is not empty on purpose: the refusal has to come from the status, not from the
    // check for an empty archive.
    serve(QStringLiteral("/files/broken.zip"), "<html>an error page that must not become an archive</html>", status);
    startDownload(window.get(), server->url(QStringLiteral("/files/broken.zip")), QStringLiteral("broken.zip"),
                  QStringLiteral("v7"));
    QTRY_VERIFY_WITH_TIMEOUT(noUpdateRequestAlive(window.get()), 20000);

    QCOMPARE(dialogs.titles(), QStringList{QStringLiteral("更新失败")});
    const QString text = dialogs.requests.first().text;
    QVERIFY2(text.startsWith(QStringLiteral("下载更新包失败。\n\n")), qPrintable(text));
    // The reason phrase sent by the server must reach the user, not just the general sentence
    // before it.
    QVERIFY2(text.contains(reason), qPrintable(text));
    QVERIFY(!QFile::exists(archivePath(QStringLiteral("broken.zip"))));
    QVERIFY(!progressDialog(window.get()));
}

void UpdateDownloadTest::emptyBodyRemovesTheArchive()
{
    DialogRecorder dialogs;
    auto window = openWindow();
    // A successful status with no content. The transfer itself succeeds, so the emptiness has to
    // be noticed separately, and the message differs from that of a failed transfer.
    serve(QStringLiteral("/files/empty.zip"), QByteArray());
    startDownload(window.get(), server->url(QStringLiteral("/files/empty.zip")), QStringLiteral("empty.zip"),
                  QStringLiteral("v7"));
    QTRY_VERIFY_WITH_TIMEOUT(noUpdateRequestAlive(window.get()), 20000);
    QCOMPARE(dialogs.titles(), QStringList{QStringLiteral("更新失败")});
    QCOMPARE(dialogs.requests.first().text, QStringLiteral("下载的更新包为空，请稍后重试。"));
    QVERIFY(!QFile::exists(archivePath(QStringLiteral("empty.zip"))));
}

void UpdateDownloadTest::archiveNameFromTheServer_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("zip");

    QTest::newRow("plain") << "Kestrum-Win-32-v7.zip" << "Kestrum-Win-32-v7.zip" << true;
    // The suffix is compared without regard to case, and the stored name keeps its capitals.
    QTest::newRow("capital suffix") << "PKG.ZIP" << "PKG.ZIP" << true;
    QTest::newRow("with directories") << "a/b/../pkg.zip" << "pkg.zip" << true;
    QTest::newRow("climbing out with back slashes") << "..\\..\\pkg.zip" << "pkg.zip" << true;
    QTest::newRow("empty") << "" << QStringLiteral("Velora安装包制作助手-Win-%1-v7.zip").arg(QLatin1String(archTag))
                           << true;
    // Fetched and stored like the others but refused afterwards, which the third column says.
    QTest::newRow("7z") << "Kestrum-Win-32-v7.7z" << "Kestrum-Win-32-v7.7z" << false;
}

void UpdateDownloadTest::archiveNameFromTheServer()
{
    QFETCH(QString, fileName);
    QFETCH(QString, stored);
    QFETCH(bool, zip);

    DialogRecorder dialogs;
    auto window = openWindow();
    const QByteArray archive = archiveBytes(150000, 7);
    serve(QStringLiteral("/download.php?arch=32"), archive);
    // The path of the address ends in download.php, so a stored name equal to the expected one
    // must come from the file name handed over and not from the URL.
    startDownload(window.get(), server->url(QStringLiteral("/download.php?arch=32")), fileName, QStringLiteral("v7"));
    QTRY_VERIFY_WITH_TIMEOUT(noUpdateRequestAlive(window.get()), 20000);

    // The archive, complete, directly in the download directory and nowhere else.
    QCOMPARE(QDir(downloadDir()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{stored});
    QCOMPARE(readTestFile(archivePath(stored)), archive);
    QCOMPARE(QDir(privateTempRoot()).entryList(QDir::Files), QStringList());
    if (zip) {
        // Accepted and handed on to unpacking, which finds these bytes are no zip; its folder is
        // the only other entry.
        QCOMPARE(downloadStageReports(dialogs), QStringList());
        QCOMPARE(dialogs.titles(), QStringList{QStringLiteral("更新失败")});
        QVERIFY2(dialogs.requests.first().text.startsWith(QStringLiteral("解压更新包失败。")),
                 qPrintable(dialogs.requests.first().text));
        // The folder's name is made from the tag, here v7. For a file that is no zip it must not
        // be created at all, which the other branch checks.
        QCOMPARE(QDir(downloadDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"extract_v7"});
    } else {
        QCOMPARE(QDir(downloadDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(dialogs.titles(), QStringList{QStringLiteral("更新失败")});
        QCOMPARE(dialogs.requests.first().text,
                 QStringLiteral("在线更新只支持绿色版 zip。\n\n请上传：Velora安装包制作助手-Win-%1-v?.zip")
                     .arg(QLatin1String(archTag)));
        QVERIFY(!progressDialog(window.get()));
    }
}

void UpdateDownloadTest::redirects_data()
{
    QTest::addColumn<bool>("toPlainHttp");

    QTest::newRow("HTTPS to HTTPS is followed") << false;
    QTest::newRow("HTTPS to HTTP is refused") << true;
}

void UpdateDownloadTest::redirects()
{
    QFETCH(bool, toPlainHttp);

    DialogRecorder dialogs;
    auto window = openWindow();
    const QByteArray archive = archiveBytes(120000, 8);
    // The same content is meant whichever address the redirect names, so the two rows differ in
    // the scheme of the target alone.
    serve(QStringLiteral("/mirror/pkg.zip"), archive);
    LocalUpdateServer::Route redirect;
    redirect.redirectTo = toPlainHttp ? server->plainHttpUrl(QStringLiteral("/mirror/pkg.zip"))
                                      : server->url(QStringLiteral("/mirror/pkg.zip"));
    QVERIFY(server->setRoute(QStringLiteral("/latest.zip"), redirect));

    startDownload(window.get(), server->url(QStringLiteral("/latest.zip")), QStringLiteral("pkg.zip"),
                  QStringLiteral("v7"));
    QTRY_VERIFY_WITH_TIMEOUT(noUpdateRequestAlive(window.get()), 20000);

    QStringList schemes;
    // Records scheme and path together, because the path is the same for both targets and would
    // not tell whether a plain HTTP request was made.
    for (const LocalUpdateServer::Request &request : server->requests())
        schemes << request.scheme + QLatin1Char(' ') + request.pathAndQuery;
    if (toPlainHttp) {
        // One entry proves that the refusal came before the second request: the plain address was
        // not contacted, rather than contacted and its answer thrown away.
        QCOMPARE(schemes, QStringList{QStringLiteral("https /latest.zip")});
        QCOMPARE(dialogs.titles(), QStringList{QStringLiteral("更新失败")});
        QVERIFY2(dialogs.requests.first().text.startsWith(QStringLiteral("下载更新包失败。\n\n")),
                 qPrintable(dialogs.requests.first().text));
        QVERIFY(!QFile::exists(archivePath(QStringLiteral("pkg.zip"))));
    } else {
        QCOMPARE(schemes, (QStringList{QStringLiteral("https /latest.zip"), QStringLiteral("https /mirror/pkg.zip")}));
        QCOMPARE(downloadStageReports(dialogs), QStringList());
        QCOMPARE(readTestFile(archivePath(QStringLiteral("pkg.zip"))), archive);
    }
}

void UpdateDownloadTest::archiveIsCheckedBeforeInstalling_data()
{
    QTest::addColumn<bool>("withKey");
    QTest::addColumn<QString>("sha256");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QString>("refusal"); // empty: accepted

    const QByteArray archive = archiveBytes(400000, 9);
    const QByteArray other = archiveBytes(400000, 10);
    // No key, but size and digest are published, so both are compared and must fit.
    QTest::newRow("digest and size match") << false << sha256Hex(archive) << qint64(400000) << "" << "";
    QTest::newRow("digest differs") << false << sha256Hex(other) << qint64(-1) << ""
                                    << "更新包的 SHA-256 校验值与官网公布的不一致";
    QTest::newRow("size differs") << false << "" << qint64(399999) << "" << "更新包的大小与官网公布的不一致";
    QTest::newRow("key, size and digest given") << true << sha256Hex(archive) << qint64(400000) << "c2ln" << "";
    // The digest is right and the archive is still refused, since a build with a key needs the
    // size too. The window must have passed its key on for this to happen.
    QTest::newRow("key, size missing") << true << sha256Hex(archive) << qint64(-1) << "c2ln"
                                       << "官网没有公布这个更新包的大小和 SHA-256 校验值";
    QTest::newRow("key, digest missing") << true << "" << qint64(400000) << "c2ln"
                                         << "官网没有公布这个更新包的大小和 SHA-256 校验值";
    QTest::newRow("key, digest differs") << true << sha256Hex(other) << qint64(400000) << "c2ln"
                                         << "更新包的 SHA-256 校验值与官网公布的不一致";
}

void UpdateDownloadTest::archiveIsCheckedBeforeInstalling()
{
    QFETCH(bool, withKey);
    QFETCH(QString, sha256);
    QFETCH(qint64, size);
    QFETCH(QString, signature);
    QFETCH(QString, refusal);

    DialogRecorder dialogs;
    auto window = openWindow(withKey ? signingKey.publicKey() : QByteArray());
    // Has to repeat the size and seed of the data function, which computed its digests from the
    // same bytes.
    const QByteArray archive = archiveBytes(400000, 9);
    serve(QStringLiteral("/files/pkg.zip"), archive);
    ArchiveExpectation expected;
    expected.sha256Hex = sha256;
    expected.size = size;
    expected.signatureBase64 = signature;
    startDownload(window.get(), server->url(QStringLiteral("/files/pkg.zip")), QStringLiteral("pkg.zip"),
                  QStringLiteral("v7"), expected);
    QTRY_VERIFY_WITH_TIMEOUT(noUpdateRequestAlive(window.get()), 20000);

    // An accepted archive stays on disk in full; what the unpacking then says is left out of
    // account, hence the early return.
    if (refusal.isEmpty()) {
        QCOMPARE(downloadStageReports(dialogs), QStringList());
        QCOMPARE(readTestFile(archivePath(QStringLiteral("pkg.zip"))), archive);
        return;
    }
    QCOMPARE(dialogs.titles(), QStringList{QStringLiteral("更新失败")});
    const QString text = dialogs.requests.first().text;
    QVERIFY2(text.startsWith(refusedText + refusal), qPrintable(text));
    QVERIFY(!QFile::exists(archivePath(QStringLiteral("pkg.zip"))));
    QVERIFY(!progressDialog(window.get()));
}

void UpdateDownloadTest::offerHandsOnWhatTheArchiveMustBe_data()
{
    QTest::addColumn<bool>("rightDigest");
    QTest::newRow("digest matches") << true;
    QTest::newRow("digest differs") << false;
}

void UpdateDownloadTest::offerHandsOnWhatTheArchiveMustBe()
{
    QFETCH(bool, rightDigest);

    DialogRecorder dialogs;
    // Answers the questions by accepting, so the offer leads straight to the download without a
    // user.
    answerChoices(dialogs, true);
    // Opened before the new version is served: openWindow() needs a start-up check that finds
    // nothing.
    auto window = openWindow();
    const QByteArray archive = archiveBytes(250000, 11);
    serve(QStringLiteral("/builds/next.zip"), archive);
    // A version one above the running build counts as newer and triggers the offer. The wrong
    // digest is that of the archive with one byte more, so it is well formed and fails by
    // comparison, not by format.
    const QJsonObject entry{{"version", versionNumber + 1},
                            {"tag", "v-next"},
                            {"file", "next.zip"},
                            {"url", server->url(QStringLiteral("/builds/next.zip"))},
                            {"sha256", rightDigest ? sha256Hex(archive) : sha256Hex(archive + "x")},
                            {"size", double(archive.size())}};
    serve(QStringLiteral("/api/version.php"),
          QJsonDocument(QJsonObject{{"latest", QJsonObject{{QString::fromLatin1(archTag), entry}}}}).toJson());
    window->findChild<QPushButton *>(QStringLiteral("WinCheckBtn"))->click();
    // Waits for the offer first and for the silence after it second; before the offer is answered,
    // an idle moment would not mean that the download is over.
    QTRY_VERIFY_WITH_TIMEOUT(dialogs.has(QStringLiteral("发现新版本")), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(noUpdateRequestAlive(window.get()), 20000);
    // Later windows run their start-up check against this route and must find nothing new again.
    // Placed before the comparisons, so a mismatch there does not skip it.
    serve(QStringLiteral("/api/version.php"),
          QJsonDocument(QJsonObject{{"latest", QJsonObject{{QString::fromLatin1(archTag),
                                                               QJsonObject{{"version", versionNumber}}}}}})
              .toJson());

    QStringList paths;
    for (const LocalUpdateServer::Request &request : server->requests())
        paths << request.pathAndQuery;
    // The order and the count matter: one check, then one download from the address in the answer.
    QCOMPARE(paths, (QStringList{QStringLiteral("/api/version.php"), QStringLiteral("/builds/next.zip")}));
    if (rightDigest) {
        QCOMPARE(downloadStageReports(dialogs), QStringList());
        QCOMPARE(readTestFile(archivePath(QStringLiteral("next.zip"))), archive);
    } else {
        QVERIFY(dialogs.last(QStringLiteral("更新失败"))
                    .text.startsWith(refusedText + QStringLiteral("更新包的 SHA-256 校验值与官网公布的不一致")));
        QVERIFY(!QFile::exists(archivePath(QStringLiteral("next.zip"))));
    }
}

void UpdateDownloadTest::failedWriteIsAFailedDownload()
{
#ifdef Q_OS_UNIX
    DialogRecorder dialogs;
    auto window = openWindow();
    // Must come before the limit below. The 2 MB body goes through a file that this very process
    // writes, and that write would fail too.
    serve(QStringLiteral("/files/big.zip"), archiveBytes(2 * 1048576, 12));

    // A file size limit stands in for a full disk: writes past 256 KB fail. The server, started
    // earlier, is not bound by it.
    rlimit before{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Lowers the soft limit and keeps the hard one, because a process without privileges may raise
    // the soft limit again but not the hard one.
    rlimit limited = before;
    limited.rlim_cur = 256 * 1024;
    // By default the signal sent for exceeding the limit ends the process. Ignored, it leaves the
    // write to fail with an error, which is what the download has to handle.
    const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    startDownload(window.get(), server->url(QStringLiteral("/files/big.zip")), QStringLiteral("big.zip"),
                  QStringLiteral("v7"));
    // Not a QTRY macro, which would return on a timeout and leave the limit in force for the rest
    // of the run. The result is kept and checked after the clean-up.
    const bool ended = QTest::qWaitFor([&] { return noUpdateRequestAlive(window.get()); }, 20000);
    // The limit is lifted before the signal handling goes back, so no write can meet the limit
    // while the signal would be deadly again.
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, previousHandler);
    QVERIFY(ended);

    QCOMPARE(dialogs.titles(), QStringList{QStringLiteral("更新失败")});
    const QString text = dialogs.requests.first().text;
    // The message names the path, so the user can see which disk is full; the archive cut off at
    // 256 KB is deleted.
    QVERIFY2(text.startsWith(QStringLiteral("下载更新包失败。\n\n无法写入下载文件（磁盘空间可能不足）：\n") +
                             QDir::toNativeSeparators(archivePath(QStringLiteral("big.zip")))),
             qPrintable(text));
    QVERIFY(!QFile::exists(archivePath(QStringLiteral("big.zip"))));
    QVERIFY(!progressDialog(window.get()));
#else
    QSKIP("a file size limit is how this host stands in for a full disk");
#endif
}

void UpdateDownloadTest::downloadObjectOutcomes_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("sha256");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("message");    // the start of it
    QTest::addColumn<QStringList>("events"); // after the download's own progress
    QTest::addColumn<bool>("archiveKept");

    const QByteArray archive = archiveBytes(700000, 13);
    // The order of a check that runs through: the change to checking is announced first, then its
    // line of text, then the outcome. It is the same whether the digest fits or not.
    const QStringList checked{"checking", "progress", "finished"};
    // The outcome travels as an int, which spares registering the enum for the table. An empty
    // message here means that the message must be empty, not that anything will do.
    QTest::newRow("verified") << "pkg.zip" << archive << 200 << sha256Hex(archive)
                              << int(UpdateDownloadOutcome::Verified) << "" << checked << true;
    QTest::newRow("digest differs") << "pkg.zip" << archive << 200 << sha256Hex(archive + "x")
                                    << int(UpdateDownloadOutcome::Failed)
                                    << refusedText + QStringLiteral("更新包的 SHA-256 校验值与官网公布的不一致")
                                    << checked << false;
    // No progress line between checking and finished: the suffix is refused before the check says
    // its line. Unlike an archive with a wrong digest, the file stays on disk.
    QTest::newRow("not a zip") << "pkg.7z" << archive << 200 << "" << int(UpdateDownloadOutcome::Failed)
                               << QStringLiteral("在线更新只支持绿色版 zip。\n\n请上传：Velora安装包制作助手-Win-%1-v?.zip")
                                      .arg(QLatin1String(archTag))
                               << QStringList{"checking", "finished"} << true;
    // "checking" is missing here and in the next row, so a failed or empty transfer does not reach
    // the check.
    QTest::newRow("404") << "pkg.zip" << QByteArray("<html>gone</html>") << 404 << ""
                         << int(UpdateDownloadOutcome::Failed) << "下载更新包失败。\n\n"
                         << QStringList{"finished"} << false;
    QTest::newRow("empty") << "pkg.zip" << QByteArray() << 200 << "" << int(UpdateDownloadOutcome::Failed)
                           << "下载的更新包为空，请稍后重试。" << QStringList{"finished"} << false;
}

void UpdateDownloadTest::downloadObjectOutcomes()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, sha256);
    QFETCH(int, result);
    QFETCH(QString, message);
    QFETCH(QStringList, events);
    QFETCH(bool, archiveKept);

    QNetworkAccessManager network;
    serve(QStringLiteral("/files/object"), body, status);
    UpdateDownloadRequest request;
    request.url = server->url(QStringLiteral("/files/object"));
    // The added "../" shows that the object reduces the name itself and does not count on the
    // window having done so.
    request.fileName = QStringLiteral("../") + fileName;
    request.tag = QStringLiteral("v9 新");
    request.expected.sha256Hex = sha256;
    UpdateDownload download(&network, request);
    // The path is settled at construction, before anything is requested or written.
    QCOMPARE(download.archivePath(), archivePath(fileName));
    DownloadReport report;
    record(download, report);

    download.start();
    QTRY_VERIFY_WITH_TIMEOUT(!report.outcomes.isEmpty(), 20000);
    // One outcome, and nothing after it.
    QTest::qWait(50);
    QCOMPARE(report.outcomes.size(), 1);
    QCOMPARE(report.events.last(), QStringLiteral("finished"));
    // Transfer lines are cut off first, as their number varies from run to run.
    QCOMPARE(afterTheTransfer(report), events);
    const UpdateDownloadOutcome outcome = report.outcomes.first();
    QCOMPARE(int(outcome.result), result);
    if (message.isEmpty())
        QCOMPARE(outcome.message, QString());
    else
        QVERIFY2(outcome.message.startsWith(message), qPrintable(outcome.message));
    QCOMPARE(outcome.archivePath, archivePath(fileName));
    // The tag comes back unchanged, with its space and its non-ASCII letter; cleaning it is a
    // matter of file names alone.
    QCOMPARE(outcome.tag, QStringLiteral("v9 新"));
    QCOMPARE(QFile::exists(archivePath(fileName)), archiveKept);
    if (archiveKept)
        QCOMPARE(readTestFile(archivePath(fileName)), body);
    // The reply may still be waiting for its deferred deletion at this point, so one is allowed;
    // the next line waits until it has gone.
    QVERIFY(network.findChildren<QNetworkReply *>().size() <= 1);
    QTRY_VERIFY(network.findChildren<QNetworkReply *>().isEmpty());
    QVERIFY(!download.cancel());

    if (result == UpdateDownloadOutcome::Verified) {
        // The transfer's own progress rose to all of it before the check said its line.
        const int checkingAt = report.events.indexOf(QStringLiteral("checking"));
        QVERIFY(checkingAt > 0);
        // Works because the events before "checking" are all progress events, so position
        // checkingAt - 1 is also the last transfer line in percents and texts.
        QCOMPARE(report.percents.at(checkingAt - 1), 100);
        // For 700000 bytes, 683.6 KB, both amounts read 684 KB.
        QCOMPARE(report.texts.at(checkingAt - 1), downloadProgressText(body.size(), body.size()));
        QCOMPARE(report.texts.last(), QStringLiteral("下载完成，正在校验更新包…"));
        // -1 puts the dialog's bar into its busy state, since the check has no known extent.
        QCOMPARE(report.percents.last(), -1);
    }
}

void UpdateDownloadTest::downloadObjectCancel()
{
    QNetworkAccessManager network;
    serve(QStringLiteral("/files/stall"), archiveBytes(300000, 14), 200, 100000);
    UpdateDownloadRequest request = objectRequest(QStringLiteral("/files/stall"), QStringLiteral("stall.zip"));
    UpdateDownload download(&network, request);
    DownloadReport report;
    record(download, report);

    // Nothing to stop before the start.
    QVERIFY(!download.isCancellable());
    QVERIFY(!download.cancel());
    QVERIFY(report.events.isEmpty());

    download.start();
    // Possible from the moment start() returns, before the server has answered.
    QVERIFY(download.isCancellable());
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(archivePath(QStringLiteral("stall.zip"))).size(), qint64(100000), 20000);
    QVERIFY(download.cancel());
    // Waits instead of checking at once: cancel() says that the stop was accepted, while the
    // outcome may follow by way of the event loop.
    QTRY_COMPARE_WITH_TIMEOUT(report.outcomes.size(), 1, 20000);
    QCOMPARE(int(report.outcomes.first().result), int(UpdateDownloadOutcome::Cancelled));
    QCOMPARE(report.outcomes.first().message, QStringLiteral("已取消更新"));
    QVERIFY(!report.events.contains(QStringLiteral("checking")));
    QVERIFY(!QFile::exists(archivePath(QStringLiteral("stall.zip"))));
    // A second cancel finds nothing running.
    QVERIFY(!download.isCancellable());
    QVERIFY(!download.cancel());
    QTest::qWait(50);
    // Neither the refused second cancel nor the ending reply may produce another outcome.
    QCOMPARE(report.outcomes.size(), 1);
}

void UpdateDownloadTest::downloadObjectRefusesCancelFromTheCheckOn()
{
    // With a key, the check demands size and digest; the archive must have both right.
    QNetworkAccessManager network;
    const QByteArray archive = archiveBytes(500000, 15);
    serve(QStringLiteral("/files/whole.zip"), archive);
    UpdateDownloadRequest request = objectRequest(QStringLiteral("/files/whole.zip"), QStringLiteral("whole.zip"));
    request.expected.sha256Hex = sha256Hex(archive);
    request.expected.size = archive.size();
    request.expected.signatureBase64 = QStringLiteral("c2ln");
    request.signingPublicKey = signingKey.publicKey();
    UpdateDownload download(&network, request);
    DownloadReport report;
    record(download, report);
    // Tries at the moment the check begins, and again while it says so.
    QList<bool> tries;
    connect(&download, &UpdateDownload::checking, this,
            [&] { tries << download.cancel() << download.isCancellable(); });
    connect(&download, &UpdateDownload::progress, this, [&](const QString &, int percent) {
        // The server sends a length here, so transfer lines carry 0 to 100 and a negative
        // percentage marks the line of the check.
        if (percent < 0)
            tries << download.cancel() << download.isCancellable();
    });

    download.start();
    QTRY_COMPARE_WITH_TIMEOUT(report.outcomes.size(), 1, 20000);
    QCOMPARE(tries, (QList<bool>{false, false, false, false}));
    // Shows that the refused attempts had no effect: the check still ran to its end and the
    // archive was kept.
    QCOMPARE(int(report.outcomes.first().result), int(UpdateDownloadOutcome::Verified));
    QCOMPARE(readTestFile(archivePath(QStringLiteral("whole.zip"))), archive);
}

void UpdateDownloadTest::downloadObjectThatCannotCreateItsArchive()
{
    // A folder with contents where the archive would go.
    writeTestFile(archivePath(QStringLiteral("taken.zip")) + QStringLiteral("/inside"), "x");
    QNetworkAccessManager network;
    UpdateDownloadRequest request = objectRequest(QStringLiteral("/files/anything.zip"), QStringLiteral("taken.zip"));
    UpdateDownload download(&network, request);
    DownloadReport report;
    record(download, report);

    download.start();
    // Said before start() returns, and nothing was asked of the server.
    QCOMPARE(report.events, QStringList{"finished"});
    QCOMPARE(int(report.outcomes.first().result), int(UpdateDownloadOutcome::Failed));
    QCOMPARE(report.outcomes.first().message,
             QStringLiteral("无法创建下载文件：\n%1").arg(archivePath(QStringLiteral("taken.zip"))));
    // The file is tried before the network, so a download that cannot be stored costs no request;
    // the server's empty list after the wait confirms it.
    QVERIFY(network.findChildren<QNetworkReply *>().isEmpty());
    QVERIFY(!download.cancel());
    QTest::qWait(50);
    QCOMPARE(server->requests().size(), 0);
    // The obstacle must not be cleared away along with the failed download, as it is not the
    // download's own file.
    QCOMPARE(readTestFile(archivePath(QStringLiteral("taken.zip")) + QStringLiteral("/inside")), QByteArray("x"));
}

void UpdateDownloadTest::downloadObjectGoneMidTransfer()
{
    QNetworkAccessManager network;
    serve(QStringLiteral("/files/stall"), archiveBytes(300000, 16), 200, 100000);
    UpdateDownloadRequest request = objectRequest(QStringLiteral("/files/stall"), QStringLiteral("gone.zip"));
    // On the heap so that it can be destroyed in mid-transfer while the network manager and the
    // report live on.
    auto download = std::make_unique<UpdateDownload>(&network, request);
    DownloadReport report;
    record(*download, report);
    download->start();
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(archivePath(QStringLiteral("gone.zip"))).size(), qint64(100000), 20000);

    // The transfer stops with it, and says nothing to anyone.
    download.reset();
    // The reply belongs to the network manager, which still exists, so it would go on loading
    // unless the download's destruction had ended it.
    QTRY_VERIFY(network.findChildren<QNetworkReply *>().isEmpty());
    QVERIFY(report.outcomes.isEmpty());
    QVERIFY(!report.events.contains(QStringLiteral("checking")));
}

void UpdateDownloadTest::progressDialogLines_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");

    QTest::newRow("start") << 0 << 100 << 0;
    QTest::newRow("half") << 50 << 100 << 50;
    QTest::newRow("all") << 100 << 100 << 100;
    // Values above the range are brought down to 100. A bar given 250 directly would ignore it and
    // keep its old value.
    QTest::newRow("beyond all") << 250 << 100 << 100;
    // A maximum of 0 makes the bar busy; the -1 in the last column is not compared.
    QTest::newRow("no idea how far") << -1 << 0 << -1;
}

void UpdateDownloadTest::progressDialogLines()
{
    QFETCH(int, percent);
    QFETCH(int, maximum);
    QFETCH(int, value);

    QWidget parent;
    UpdateProgressDialog dialog(QStringLiteral("正在更新到 v7 \"测试\""), &parent);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("正在更新到 v7 \"测试\""));
    auto *label = dialog.findChild<QLabel *>();
    auto *bar = dialog.findChild<QProgressBar *>();
    QVERIFY(label && bar);
    QCOMPARE(label->text(), QStringLiteral("正在连接服务器…"));
    // A busy bar first, so that the step back to a known amount is seen too.
    dialog.setProgress(QStringLiteral("正在下载更新包… 5.0 MB"), -1);
    QCOMPARE(bar->maximum(), 0);
    // The quotes, braces and brackets must appear as they are, both here and in the title above.
    dialog.setProgress(QStringLiteral("下载完成 'x' {y} [z]"), percent);
    QCOMPARE(label->text(), QStringLiteral("下载完成 'x' {y} [z]"));
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), maximum);
    if (maximum > 0)
        QCOMPARE(bar->value(), value);
}

void UpdateDownloadTest::progressDialogCancel_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("requests");
    QTest::addColumn<bool>("stillShown");

    // Clicking the button asks and leaves the dialog open, so that its owner closes it when the
    // transfer has ended. Escape, closing and reject() also ask once, but the dialog disappears at
    // once.
    QTest::newRow("button") << "button" << true << 1 << true;
    QTest::newRow("Escape") << "escape" << true << 1 << false;
    QTest::newRow("closing") << "close" << true << 1 << false;
    QTest::newRow("reject") << "reject" << true << 1 << false;
    QTest::newRow("Enter") << "enter" << true << 0 << true;
    QTest::newRow("button, no longer") << "button" << false << 0 << true;
    QTest::newRow("Escape, no longer") << "escape" << false << 0 << true;
    // When cancelling is disabled the dialog also refuses to be closed; otherwise it would vanish
    // while the work behind it goes on.
    QTest::newRow("closing, no longer") << "close" << false << 0 << true;
    QTest::newRow("reject, no longer") << "reject" << false << 0 << true;
}

void UpdateDownloadTest::progressDialogCancel()
{
    QFETCH(QString, how);
    QFETCH(bool, enabled);
    QFETCH(int, requests);
    QFETCH(bool, stillShown);

    QWidget parent;
    UpdateProgressDialog dialog(QStringLiteral("正在更新到 v7"), &parent);
    int asked = 0;
    connect(&dialog, &UpdateProgressDialog::cancelRequested, this, [&asked] { ++asked; });
    auto *cancel = dialog.findChild<QPushButton *>();
    QVERIFY(cancel);
    // In a dialog, a push button is an auto-default button unless told otherwise, and Enter would
    // then press it. The "Enter" row shows the effect.
    QVERIFY(!cancel->autoDefault());
    QVERIFY(!cancel->isDefault());
    dialog.show();
    // Key and mouse events are meant for a window on screen, so the test waits for it to be there
    // first.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.isCancelEnabled());
    if (!enabled) {
        dialog.setCancelEnabled(false);
        QVERIFY(!dialog.isCancelEnabled());
        QVERIFY(!cancel->isEnabled());
    }

    if (how == QLatin1String("button"))
        QTest::mouseClick(cancel, Qt::LeftButton);
    else if (how == QLatin1String("escape"))
        QTest::keyClick(&dialog, Qt::Key_Escape);
    else if (how == QLatin1String("enter"))
        QTest::keyClick(&dialog, Qt::Key_Return);
    else if (how == QLatin1String("close"))
        dialog.close();
    else
        dialog.reject();
    // Counts the signals instead of noting that one came: closing a dialog can run through
    // reject() as well, and the request must not be sent twice.
    QCOMPARE(asked, requests);
    QCOMPARE(dialog.isVisible(), stillShown);

    // Cancelling again once it is possible again.
    if (!enabled) {
        // In these rows the dialog is still visible and asked is still 0, so the click must bring
        // it to exactly 1; the earlier refused attempts are not made up for.
        dialog.setCancelEnabled(true);
        QVERIFY(cancel->isEnabled());
        QTest::mouseClick(cancel, Qt::LeftButton);
        QCOMPARE(asked, 1);
    }
}

// Creates the application object, which widgets need, and runs the slots. The include after it
// brings in the meta-object code that Q_OBJECT requires for a class defined in a source file.
QTEST_MAIN(UpdateDownloadTest)
#include "test_updatedownload.moc"

// A whole self-update as users meet it: an installed program (the test harness, which is the
// tool's own main with its boxes written to a log and the offer accepted) starts, finds a newer
// build on a local HTTPS server, downloads the signed zip, checks it, unpacks it, hands over to
// its updater copy and quits; the copy replaces the installation and starts the new program.
#include <QtTest>

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <memory>

#include "buildconstants.h"
#include "support/testsupport.h"
#include "support/updatepublishing.h"
#include "support/updateserver.h"

namespace {

// The new build's program: a script that writes where it was started, so the test sees that the
// updater ran the new file from the installation directory.
QByteArray newProgramScript(const QString &startedMarker)
{
    return QStringLiteral("#!/bin/sh\npwd > '%1'\n").arg(startedMarker).toUtf8();
}

// Every file and folder below root with its contents (a folder's is empty), by relative path,
// leaving out the relative paths in skipped and everything below them.
QMap<QString, QByteArray> snapshot(const QString &root, const QStringList &skipped)
{
    QMap<QString, QByteArray> entries;
    QDirIterator walk(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        const QString relative = QDir(root).relativeFilePath(path);
        const bool skip = std::any_of(skipped.begin(), skipped.end(), [&](const QString &s) {
            return relative == s || relative.startsWith(s + QLatin1Char('/'));
        });
        if (!skip)
            entries.insert(relative, QFileInfo(path).isDir() ? QByteArray("<dir>") : readTestFile(path));
    }
    return entries;
}

} // namespace

class FullUpdateTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void signedZipReplacesTheInstallationAndStartsTheNewProgram();
    void entrySignedWithAnotherKeyChangesNothing();
    void hostileNamesStayInTheDownloadFolder_data();
    void hostileNamesStayInTheDownloadFolder();

private:
    // Everything up to the running program: an installation of the harness, the new build
    // zipped, signed with signingKey and published on a local server whose CA the program
    // trusts, with tag and file (empty: the usual name); the program demands the signature of
    // the key whose public half is buildPublicKey. Before it starts, beforeStart runs.
    void startInstalledProgram(const QString &signingKey, const QByteArray &buildPublicKey,
                               const QString &tag = QStringLiteral("v2"), const QString &file = QString(),
                               const std::function<void()> &beforeStart = {});

    std::unique_ptr<QTemporaryDir> work;
    std::unique_ptr<LocalUpdateServer> server;
    QProcess program;
    QString install;
    QString installedProgram;
    QString tmp;
    QString startedMarker;
    QString dialogLog;
};

void FullUpdateTest::init()
{
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished();
    }
    server.reset();
    work.reset();
}

void FullUpdateTest::startInstalledProgram(const QString &signingKey, const QByteArray &buildPublicKey,
                                           const QString &tag, const QString &file,
                                           const std::function<void()> &beforeStart)
{
    // A test may have made its folder already, to know the paths it publishes.
    if (!work)
        work = std::make_unique<QTemporaryDir>();
    QVERIFY(work->isValid());
    const QString root = work->path();
    install = root + QStringLiteral("/安装 目录 'v1'");
    tmp = root + QStringLiteral("/tmp");
    startedMarker = root + QStringLiteral("/started.txt");
    dialogLog = root + QStringLiteral("/dialogs.jsonl");
    QVERIFY(QDir().mkpath(tmp));

    // The installed program, with files the new build replaces and one it does not ship.
    installedProgram = install + QLatin1Char('/') + QLatin1String(ownExeName);
    QVERIFY(QDir().mkpath(install));
    QVERIFY(QFile::copy(QStringLiteral(KESTRUM_HARNESS_PATH), installedProgram));
    writeTestFile(install + QStringLiteral("/data/settings.ini"), "old settings");
    writeTestFile(install + QStringLiteral("/only-in-v1.txt"), "stays");

    // The new build, wrapped in one folder as people zip a portable folder.
    const QString build = root + QStringLiteral("/v2");
    writeTestFile(build + QLatin1Char('/') + QLatin1String(ownExeName), newProgramScript(startedMarker));
    QVERIFY(QFile::setPermissions(build + QLatin1Char('/') + QLatin1String(ownExeName),
                                  QFile::permissions(installedProgram)));
    writeTestFile(build + QStringLiteral("/data/settings.ini"), "new settings");
    writeTestFile(build + QStringLiteral("/说明.txt"), "中文说明");
    writeTestFile(build + QStringLiteral("/.portable"), "hidden marker");
    const QString zipName = QStringLiteral("Velora安装包制作助手-Win-%1-v2.zip").arg(QLatin1String(archTag));
    const QString zipPath = root + QLatin1Char('/') + zipName;
    QVERIFY(zipFolder(build, QStringLiteral("Kestrum v2"), zipPath));

    server = std::make_unique<LocalUpdateServer>(root + QStringLiteral("/server"));
    QString error;
    QVERIFY2(server->start(&error), qPrintable(error));

    // Published the way the vendor publishes: scripts/update-entry signs the entry.
    QVERIFY(publishVersion2(*server, zipPath, file.isNull() ? zipName : file, QLatin1String(archTag), signingKey, tag));
    if (beforeStart)
        beforeStart();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), tmp);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    setHarnessToUpdate(environment, *server, buildPublicKey, server->caPath(), dialogLog);
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(root);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(installedProgram, QStringList());
    QVERIFY(program.waitForStarted());
}

void FullUpdateTest::signedZipReplacesTheInstallationAndStartsTheNewProgram()
{
    QTemporaryDir keys;
    const QString key = keys.filePath(QStringLiteral("signing-key.pem"));
    const QByteArray publicKey = makeSigningKey(key);
    QVERIFY(!publicKey.isEmpty());
    startInstalledProgram(key, publicKey);
    if (QTest::currentTestFailed())
        return;

    // The old program quits by itself once its updater runs; nothing closes its window.
    QVERIFY2(program.waitForFinished(120000), "the installed program did not hand over and quit");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(startedMarker), 60000);

    // The new program ran from the installation, whose files are the new build's now.
    QCOMPARE(readTestFile(startedMarker).trimmed(), install.toUtf8());
    QCOMPARE(readTestFile(installedProgram), newProgramScript(startedMarker));
    QCOMPARE(readTestFile(install + QStringLiteral("/data/settings.ini")), QByteArray("new settings"));
    QCOMPARE(readTestFile(install + QStringLiteral("/说明.txt")), QByteArray("中文说明"));
    QCOMPARE(readTestFile(install + QStringLiteral("/.portable")), QByteArray("hidden marker"));
    QCOMPARE(readTestFile(install + QStringLiteral("/only-in-v1.txt")), QByteArray("stays"));

    // The offer came up; no warning did on the way.
    const QStringList boxes = loggedBoxes(dialogLog);
    QVERIFY2(anyStartsWith(boxes, QStringLiteral("发现新版本: 发现新版本 v2（当前 v1")), qPrintable(boxes.join('\n')));
    QVERIFY2(!anyStartsWith(boxes, QStringLiteral("更新")), qPrintable(boxes.join('\n')));

    // Both requests carried the program's identity.
    const QList<LocalUpdateServer::Request> requests = server->requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(0).pathAndQuery, QStringLiteral("/api/version.php"));
    QCOMPARE(requests.at(1).pathAndQuery, QStringLiteral("/files/v2.zip"));
    for (const LocalUpdateServer::Request &request : requests)
        QCOMPARE(request.userAgent, QByteArray("Kestrum/v1 Win-") + archTag);

    // The download went after a successful start; the updater copy stays for the next update.
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(tmp + QStringLiteral("/Kestrum_update")), 10000);
    QVERIFY(QFileInfo::exists(tmp + QStringLiteral("/Kestrum_updater_bin/Kestrum_updater.exe")));
}

void FullUpdateTest::entrySignedWithAnotherKeyChangesNothing()
{
    QTemporaryDir keys;
    const QString buildKey = keys.filePath(QStringLiteral("build-key.pem"));
    const QString otherKey = keys.filePath(QStringLiteral("other-key.pem"));
    const QByteArray buildPublicKey = makeSigningKey(buildKey);
    QVERIFY(!buildPublicKey.isEmpty());
    QVERIFY(!makeSigningKey(otherKey).isEmpty());
    startInstalledProgram(otherKey, buildPublicKey);
    if (QTest::currentTestFailed())
        return;

    // The refusal is the last thing the program says; it stays open, as after any failure.
    QTRY_VERIFY_WITH_TIMEOUT(anyStartsWith(loggedBoxes(dialogLog), QStringLiteral("更新失败: ")), 60000);
    const QStringList boxes = loggedBoxes(dialogLog);
    // Refused before the offer: the entry's signature is checked first, so nothing was downloaded.
    QVERIFY2(anyStartsWith(boxes, QStringLiteral("更新失败: 官网公布的新版本未通过数字签名校验，已拒绝更新，没有下载任何文件。")),
             qPrintable(boxes.join('\n')));
    QVERIFY2(!anyStartsWith(boxes, QStringLiteral("发现新版本")), qPrintable(boxes.join('\n')));
    QCOMPARE(server->requests().size(), 1);
    QCOMPARE(server->requests().first().pathAndQuery, QStringLiteral("/api/version.php"));
    QCOMPARE(program.state(), QProcess::Running);
    program.kill();
    program.waitForFinished();

    // Nothing was downloaded, unpacked, handed over or replaced.
    QVERIFY(!QFile::exists(startedMarker));
    QCOMPARE(readTestFile(installedProgram), readTestFile(QStringLiteral(KESTRUM_HARNESS_PATH)));
    QCOMPARE(readTestFile(install + QStringLiteral("/data/settings.ini")), QByteArray("old settings"));
    QVERIFY(!QFileInfo::exists(tmp + QStringLiteral("/Kestrum_updater_bin")));
    const QStringList leftInDownload =
        QDir(tmp + QStringLiteral("/Kestrum_update")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QVERIFY2(leftInDownload.isEmpty(), qPrintable(leftInDownload.join(QLatin1Char(' '))));
}

void FullUpdateTest::hostileNamesStayInTheDownloadFolder_data()
{
    // The tag and the file name come from the version reply. Signed here by the publisher's key,
    // so the names themselves are what is tested, not the signature. @ROOT@ is the test's folder,
    // where the user's files lie.
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("completes"); // else a clear "更新失败"

    const QString longName(300, QLatin1Char('x'));
    QTest::newRow("tag climbing with /") << "x/../../victim/a" << "" << true;
    QTest::newRow("tag climbing with \\") << "x\\..\\..\\victim\\a" << "" << true;
    QTest::newRow("tag climbing from a folder name") << "../../victim" << "../victim/" << true;
    QTest::newRow("tag absolute") << "@ROOT@/victim/a" << "" << true;
    QTest::newRow("tag with a drive letter") << "C:\\victim\\a" << "" << true;
    QTest::newRow("tag with wildcards and quotes") << "v2 [beta] *? '’" << "" << true;
    QTest::newRow("file climbing with /") << "v2" << "../../victim/a.zip" << true;
    QTest::newRow("file climbing with \\") << "v2" << "..\\..\\victim\\a.zip" << true;
    QTest::newRow("file absolute") << "v2" << "@ROOT@/victim/a.zip" << true;
    QTest::newRow("file with a drive letter") << "v2" << "C:..\\victim\\a.zip" << true;
    QTest::newRow("tag of 300 characters") << longName << "" << false;
    QTest::newRow("file of 300 characters") << "v2" << longName + ".zip" << false;
    QTest::newRow("tag of 300 characters beside a file name") << longName << "a.zip" << false;
}

void FullUpdateTest::hostileNamesStayInTheDownloadFolder()
{
    QFETCH(QString, tag);
    QFETCH(QString, file);
    QFETCH(bool, completes);

    QTemporaryDir keys;
    const QString key = keys.filePath(QStringLiteral("signing-key.pem"));
    const QByteArray publicKey = makeSigningKey(key);
    QVERIFY(!publicKey.isEmpty());
    // What must not change: the user's folders beside the download folder and above it, and
    // everything else outside the installation and the tool's own temporary folders.
    QMap<QString, QByteArray> before;
    const QStringList changing{QStringLiteral("安装 目录 'v1'"), QStringLiteral("tmp/Kestrum_update"),
                               QStringLiteral("tmp/Kestrum_updater_bin"), QStringLiteral("server"),
                               QStringLiteral("dialogs.jsonl"), QStringLiteral("started.txt")};
    const auto placeVictims = [&] {
        const QString root = work->path();
        for (const QString &victim : {QStringLiteral("victim"), QStringLiteral("victim/a"),
                                      QStringLiteral("tmp/victim"), QStringLiteral("tmp/victim/a")})
            writeTestFile(root + QLatin1Char('/') + victim + QStringLiteral("/precious.txt"), "the user's");
        // The download folder exists from an earlier update, with a folder named like the archive
        // a tag "x/..." would name: Linux resolves ".." only through folders that exist (Windows
        // resolves it on the text alone).
        QVERIFY(QDir().mkpath(root + QStringLiteral("/tmp/Kestrum_update/Velora安装包制作助手-Win-%1-x")
                                         .arg(QLatin1String(archTag))));
        before = snapshot(root, changing);
    };
    // The test's folder is known only once it exists; the names are filled in before publishing.
    work = std::make_unique<QTemporaryDir>();
    QVERIFY(work->isValid());
    const QString root = work->path();
    tag.replace(QStringLiteral("@ROOT@"), root);
    file.replace(QStringLiteral("@ROOT@"), root);
    startInstalledProgram(key, publicKey, tag, file, placeVictims);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(before.contains(QStringLiteral("tmp/victim/precious.txt")));

    if (completes) {
        QVERIFY2(program.waitForFinished(120000), "the installed program did not hand over and quit");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(startedMarker), 60000);
        QCOMPARE(readTestFile(install + QStringLiteral("/data/settings.ini")), QByteArray("new settings"));
        // The updater removed the download folder, and only that.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(tmp + QStringLiteral("/Kestrum_update")), 10000);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(anyStartsWith(loggedBoxes(dialogLog), QStringLiteral("更新失败: ")), 60000);
        program.kill();
        program.waitForFinished();
        QVERIFY(!QFile::exists(startedMarker));
        QCOMPARE(readTestFile(install + QStringLiteral("/data/settings.ini")), QByteArray("old settings"));
    }
    const QStringList boxes = loggedBoxes(dialogLog);
    QVERIFY2(anyStartsWith(boxes, QStringLiteral("发现新版本: ")), qPrintable(boxes.join('\n')));

    const QMap<QString, QByteArray> after = snapshot(root, changing);
    QStringList changed;
    for (const QString &entry : before.keys() + after.keys()) {
        if (before.value(entry) != after.value(entry) || before.contains(entry) != after.contains(entry))
            changed << entry;
    }
    changed.removeDuplicates();
    QVERIFY2(changed.isEmpty(), qPrintable(QStringLiteral("changed outside the download folder: ") +
                                           changed.join(QStringLiteral(", "))));
}

QTEST_GUILESS_MAIN(FullUpdateTest)
#include "test_fullupdate.moc"

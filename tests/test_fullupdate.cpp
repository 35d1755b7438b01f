// A whole self-update as users meet it: an installed program (the test harness, which is the
// tool's own main with its boxes written to a log and the offer accepted) starts, finds a newer
// build on a local HTTPS server, downloads the signed zip, checks it, unpacks it, hands over to
// its updater copy and quits; the copy replaces the installation and starts the new program.
#include <QtTest>

#include <QProcess>
#include <QTemporaryDir>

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


} // namespace

class FullUpdateTest : public QObject {
    Q_OBJECT

private slots:
    void signedZipReplacesTheInstallationAndStartsTheNewProgram();
    void zipSignedWithAnotherKeyChangesNothing();

private:
    // Everything up to the running program: an installation of the harness, the new build
    // zipped, signed with signingKey and published on a local server whose CA the program
    // trusts; the program demands the signature of the key whose public half is buildPublicKey.
    void startInstalledProgram(const QString &signingKey, const QByteArray &buildPublicKey);

    std::unique_ptr<QTemporaryDir> work;
    std::unique_ptr<LocalUpdateServer> server;
    QProcess program;
    QString install;
    QString installedProgram;
    QString tmp;
    QString startedMarker;
    QString dialogLog;
};

void FullUpdateTest::startInstalledProgram(const QString &signingKey, const QByteArray &buildPublicKey)
{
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

    // Published the way the vendor publishes: scripts/update-entry signs the archive.
    QVERIFY(publishVersion2(*server, zipPath, zipName, QLatin1String(archTag), signingKey));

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

void FullUpdateTest::zipSignedWithAnotherKeyChangesNothing()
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
    QVERIFY2(anyStartsWith(boxes, QStringLiteral("更新失败: 下载的更新包未通过校验，已删除。")), qPrintable(boxes.join('\n')));
    QCOMPARE(program.state(), QProcess::Running);
    program.kill();
    program.waitForFinished();

    // Nothing was unpacked, handed over or replaced, and the archive is gone.
    QVERIFY(!QFile::exists(startedMarker));
    QCOMPARE(readTestFile(installedProgram), readTestFile(QStringLiteral(KESTRUM_HARNESS_PATH)));
    QCOMPARE(readTestFile(install + QStringLiteral("/data/settings.ini")), QByteArray("old settings"));
    QVERIFY(!QFileInfo::exists(tmp + QStringLiteral("/Kestrum_updater_bin")));
    const QStringList leftInDownload =
        QDir(tmp + QStringLiteral("/Kestrum_update")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QVERIFY2(leftInDownload.isEmpty(), qPrintable(leftInDownload.join(QLatin1Char(' '))));
}

QTEST_GUILESS_MAIN(FullUpdateTest)
#include "test_fullupdate.moc"

// A whole self-update of the Windows program, run under wine from this Linux test: the Windows
// harness (the tool's own main with its boxes written to a log and the offer accepted) installed
// with its Qt libraries in a temporary folder finds a newer build on a local HTTPS server,
// downloads the signed zip, checks it, unpacks it through PowerShell (a stand-in of ours on the
// PATH the Windows program sees) and hands over to its updater copy, which loads Qt from copies
// beside itself, waits for the old process, replaces the installation's files (libraries the old
// program had loaded among them) and starts the new program.
//
// Wine builds the Windows programs' PATH from its registry with WINEPATH in front, and takes TMP
// and TEMP from the registry whatever the test's environment says, so the harness is told its
// temporary folder (KESTRUM_HARNESS_TEMP). Every path a Windows program is handed is in wine's
// drive form (Z:\...).
#include <QtTest>

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

#include "support/testsupport.h"
#include "support/updatepublishing.h"
#include "support/updateserver.h"
#include "support/windowsmachine.h"

namespace {

const QString qtTestsDir = QStringLiteral(KESTRUM_WIN_QT_TESTS_DIR);
const QLatin1String archTag(KESTRUM_WIN_ARCH_TAG);
const QString exeName = QStringLiteral("Kestrum-%1.exe").arg(archTag);

// What a Windows program under wine calls a path of this machine.
QString wineName(const QString &path)
{
    return QStringLiteral("Z:") + QFileInfo(path).absoluteFilePath().replace(QLatin1Char('/'), QLatin1Char('\\'));
}

// And back: a "Z:\..." path as this test reaches it.
QString unixName(const QString &wine)
{
    QString path = wine.trimmed();
    if (!path.startsWith(QStringLiteral("Z:"), Qt::CaseInsensitive))
        return QString();
    return QDir::cleanPath(path.mid(2).replace(QLatin1Char('\\'), QLatin1Char('/')));
}

// Every file below dir with its contents, by relative path.
QMap<QString, QByteArray> contentsBelow(const QString &dir)
{
    QMap<QString, QByteArray> files;
    QDirIterator walk(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        files.insert(QDir(dir).relativeFilePath(path), readTestFile(path));
    }
    return files;
}

void copyFolder(const QString &from, const QString &to)
{
    const QMap<QString, QByteArray> files = contentsBelow(from);
    for (auto it = files.begin(); it != files.end(); ++it)
        writeTestFile(to + QLatin1Char('/') + it.key(), it.value());
}

// Messages with Chinese text, for the log.
#define VERIFY_BOXES(condition, boxes) QVERIFY2(condition, (boxes).join(QLatin1Char('\n')).toUtf8().constData())

} // namespace

class FullUpdateWineTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void signedZipReplacesTheInstallationAndStartsTheNewProgram();
    void entrySignedWithAnotherKeyChangesNothing();

private:
    // Everything up to the running program: an installation of the Windows harness with its Qt,
    // the new build zipped, signed with signingKey and published on a local server whose CA the
    // program trusts; the program demands the signature of the key whose public half is
    // buildPublicKey.
    void startInstalledProgram(const QString &signingKey, const QByteArray &buildPublicKey);

    std::unique_ptr<QTemporaryDir> work;
    std::unique_ptr<LocalUpdateServer> server;
    QProcess program;
    QString install;
    QString tmp;
    QString tools;
    QString startRecord;
    QString dialogLog;
    QString powerShellRecord;
    QMap<QString, QByteArray> installedFiles;
    QMap<QString, QByteArray> newBuild;
};

void FullUpdateWineTest::initTestCase()
{
    const QString problem = machineProblem();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    for (const QString &needed : {QStringLiteral("kestrum_harness.exe"), QStringLiteral("kestrum_startrecorder.exe"),
                                  QStringLiteral("powershell/powershell.exe"), QStringLiteral("Qt5Core.dll"),
                                  QStringLiteral("platforms/qoffscreen.dll")})
        QVERIFY2(QFileInfo::exists(qtTestsDir + QLatin1Char('/') + needed), qPrintable(needed));
}

void FullUpdateWineTest::cleanup()
{
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished();
    }
    // The updater and the new program run on after the old program; nothing of theirs may be
    // left when the folder goes.
    waitForWindowsPrograms();
    server.reset();
    work.reset();
}

void FullUpdateWineTest::startInstalledProgram(const QString &signingKey, const QByteArray &buildPublicKey)
{
    // ASCII above the installation: the harness sets the temporary folder it is handed as TMP and
    // TEMP in the ANSI code page, which under wine need not be Chinese.
    work = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kestrum wine update-XXXXXX"));
    QVERIFY(work->isValid());
    const QString root = work->path();
    install = root + QStringLiteral("/安装 目录 'v1'");
    tmp = root + QStringLiteral("/temp");
    startRecord = root + QStringLiteral("/started.txt");
    dialogLog = root + QStringLiteral("/dialogs.jsonl");
    powerShellRecord = root + QStringLiteral("/powershell-runs.txt");
    QVERIFY(QDir().mkpath(tmp));
    QVERIFY(QDir().mkpath(install));

    // The installed program as the deployed folder holds it: its Qt libraries, plug-ins and
    // translations, the bundled compiler and install UI runtime (without them the window starts
    // with a warning), files the new build replaces and one it does not ship.
    QVERIFY(QFile::copy(qtTestsDir + QStringLiteral("/kestrum_harness.exe"), install + QLatin1Char('/') + exeName));
    for (const QString &library : QDir(qtTestsDir).entryList({QStringLiteral("*.dll")}, QDir::Files))
        QVERIFY(QFile::copy(qtTestsDir + QLatin1Char('/') + library, install + QLatin1Char('/') + library));
    for (const QString &folder : {QStringLiteral("platforms"), QStringLiteral("styles"), QStringLiteral("imageformats"),
                                  QStringLiteral("translations"), QStringLiteral("innosetup"),
                                  QStringLiteral("orvane")})
        copyFolder(qtTestsDir + QLatin1Char('/') + folder, install + QLatin1Char('/') + folder);
    writeTestFile(install + QStringLiteral("/data/settings.ini"), "old settings");
    writeTestFile(install + QStringLiteral("/only-in-v1.txt"), "stays");
    installedFiles = contentsBelow(install);

    // The new build: the program that records its start, a Qt library and the platform plug-in
    // the old program had loaded (changed: Windows never lets a loaded library be replaced), a
    // library the installation lacks, and data. Bytes after a library's end do not keep it from
    // loading.
    const QByteArray trailer("\nKestrum v2 build\n");
    newBuild.clear();
    newBuild.insert(exeName, readTestFile(qtTestsDir + QStringLiteral("/kestrum_startrecorder.exe")));
    newBuild.insert(QStringLiteral("Qt5Core.dll"), installedFiles.value(QStringLiteral("Qt5Core.dll")) + trailer);
    newBuild.insert(QStringLiteral("platforms/qoffscreen.dll"),
                    installedFiles.value(QStringLiteral("platforms/qoffscreen.dll")) + trailer);
    newBuild.insert(QStringLiteral("plugin-data.dll"), "plug-in data of v2");
    newBuild.insert(QStringLiteral("data/settings.ini"), "new settings");
    newBuild.insert(QStringLiteral("说明.txt"), "中文说明");
    const QString build = root + QStringLiteral("/v2");
    for (auto it = newBuild.begin(); it != newBuild.end(); ++it)
        writeTestFile(build + QLatin1Char('/') + it.key(), it.value());
    const QString zipName = QStringLiteral("Kestrum-Win-%1-v2.zip").arg(archTag);
    const QString zipPath = root + QLatin1Char('/') + zipName;
    QVERIFY(zipFolder(build, QStringLiteral("Kestrum v2"), zipPath));

    server = std::make_unique<LocalUpdateServer>(root + QStringLiteral("/server"));
    QString error;
    QVERIFY2(server->start(&error), qPrintable(error));
    QVERIFY(publishVersion2(*server, zipPath, zipName, archTag, signingKey));

    // The stand-in PowerShell in a folder of its own, first on the Windows PATH.
    tools = root + QStringLiteral("/tools");
    QVERIFY(QDir().mkpath(tools));
    QVERIFY(QFile::copy(qtTestsDir + QStringLiteral("/powershell/powershell.exe"),
                        tools + QStringLiteral("/powershell.exe")));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WINEPATH"), wineName(tools));
    environment.insert(QStringLiteral("WINEQT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("KESTRUM_HARNESS_TEMP"), wineName(tmp));
    setHarnessToUpdate(environment, *server, buildPublicKey, wineName(server->caPath()), wineName(dialogLog));
    environment.insert(QStringLiteral("KESTRUM_TEST_START_RECORD"), wineName(startRecord));
    environment.insert(QStringLiteral("KESTRUM_POWERSHELL_RECORD"), wineName(powerShellRecord));
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(root);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral("wine"), {install + QLatin1Char('/') + exeName});
    QVERIFY(program.waitForStarted());
}

void FullUpdateWineTest::signedZipReplacesTheInstallationAndStartsTheNewProgram()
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
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(startRecord), 60000);

    // The new program ran in the installation, from its own file there.
    const QStringList started = QString::fromUtf8(readTestFile(startRecord)).split(QLatin1Char('\n'));
    QVERIFY2(started.size() >= 2, readTestFile(startRecord).constData());
    QCOMPARE(unixName(started.at(0)), install);
    QCOMPARE(unixName(started.at(1)), install + QLatin1Char('/') + exeName);
    // It started with the old program's environment: nothing pointed it at the updater's copies of
    // the old build's Qt, whose plug-ins would load into the new build's libraries.
    QVERIFY2(started.size() >= 5, readTestFile(startRecord).constData());
    QVERIFY2(started.at(2).startsWith(QStringLiteral("PATH=%1;").arg(wineName(tools))), qPrintable(started.at(2)));
    QVERIFY2(!started.at(2).contains(QStringLiteral("Kestrum_updater_bin"), Qt::CaseInsensitive),
             qPrintable(started.at(2)));
    QCOMPARE(started.at(3), QStringLiteral("QT_PLUGIN_PATH="));
    QCOMPARE(started.at(4), QStringLiteral("QT_QPA_PLATFORM_PLUGIN_PATH="));

    // The archive was unpacked once, by PowerShell, into the download folder.
    const QStringList unpacked = QString::fromUtf8(readTestFile(powerShellRecord)).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(unpacked.size(), 1);
    QVERIFY2(unpacked.first().startsWith(QStringLiteral("Expand-Archive -LiteralPath '%1\\Kestrum_update\\")
                                             .arg(wineName(tmp))),
             unpacked.first().toUtf8().constData());

    // The installation holds the new build over the old one, and nothing else: no copy left
    // half-way under a temporary name.
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(tmp + QStringLiteral("/Kestrum_update")), 30000);
    QMap<QString, QByteArray> expected = installedFiles;
    for (auto it = newBuild.begin(); it != newBuild.end(); ++it)
        expected.insert(it.key(), it.value());
    const QMap<QString, QByteArray> installed = contentsBelow(install);
    QCOMPARE(installed.keys(), expected.keys());
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QVERIFY2(installed.value(it.key()) == it.value(), qPrintable(it.key()));

    // The offer was the one box: no warning on the way, none from the updater.
    const QStringList boxes = loggedBoxes(dialogLog);
    VERIFY_BOXES(boxes.size() == 1, boxes);
    VERIFY_BOXES(boxes.first().startsWith(QStringLiteral("发现新版本: 发现新版本 v2（当前 v1")), boxes);

    // Both requests carried the Windows program's identity.
    const QList<LocalUpdateServer::Request> requests = server->requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(0).pathAndQuery, QStringLiteral("/api/version.php"));
    QCOMPARE(requests.at(1).pathAndQuery, QStringLiteral("/files/v2.zip"));
    for (const LocalUpdateServer::Request &request : requests)
        QCOMPARE(request.userAgent, QByteArray("Kestrum/v1 Win-") + KESTRUM_WIN_ARCH_TAG);

    // The updater ran from its own folder with the old build's Qt beside it, which stays for the
    // next update.
    const QString updaterDir = tmp + QStringLiteral("/Kestrum_updater_bin");
    QCOMPARE(readTestFile(updaterDir + QStringLiteral("/Kestrum_updater.exe")),
             installedFiles.value(exeName));
    for (const QString &runtimeFile : {QStringLiteral("Qt5Core.dll"), QStringLiteral("platforms/qoffscreen.dll"),
                                       QStringLiteral("translations/qtbase_zh_CN.qm")})
        QVERIFY2(readTestFile(updaterDir + QLatin1Char('/') + runtimeFile) == installedFiles.value(runtimeFile),
                 qPrintable(runtimeFile));
}

void FullUpdateWineTest::entrySignedWithAnotherKeyChangesNothing()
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
    QTRY_VERIFY_WITH_TIMEOUT(anyStartsWith(loggedBoxes(dialogLog), QStringLiteral("更新失败: ")), 90000);
    const QStringList boxes = loggedBoxes(dialogLog);
    // Refused before the offer: the entry's signature is checked first, so nothing was downloaded.
    VERIFY_BOXES(anyStartsWith(boxes, QStringLiteral("更新失败: 官网公布的新版本未通过数字签名校验，已拒绝更新，没有下载任何文件。")),
                 boxes);
    VERIFY_BOXES(!anyStartsWith(boxes, QStringLiteral("发现新版本")), boxes);
    QCOMPARE(server->requests().size(), 1);
    QCOMPARE(server->requests().first().pathAndQuery, QStringLiteral("/api/version.php"));
    QCOMPARE(program.state(), QProcess::Running);
    program.kill();
    QVERIFY(program.waitForFinished());
    waitForWindowsPrograms();

    // Nothing was downloaded, unpacked, handed over or replaced.
    QVERIFY(!QFileInfo::exists(startRecord));
    QVERIFY(!QFileInfo::exists(powerShellRecord));
    QVERIFY(contentsBelow(install) == installedFiles);
    QVERIFY(!QFileInfo::exists(tmp + QStringLiteral("/Kestrum_updater_bin")));
    const QStringList leftInDownload =
        QDir(tmp + QStringLiteral("/Kestrum_update")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QVERIFY2(leftInDownload.isEmpty(), qPrintable(leftInDownload.join(QLatin1Char(' '))));
}

QTEST_GUILESS_MAIN(FullUpdateWineTest)
#include "test_fullupdate_wine.moc"

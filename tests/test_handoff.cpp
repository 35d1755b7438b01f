// The hand-over to the updater: its command line and environment, the copy of the executable,
// a real detached start, and the whole second half of a finished download (unpacking, finding the
// build, handing over) with each of its failures; the window's side of it, from a download of a
// local archive on; and, from a real download on, that nothing cancels the update once the
// archive is complete.
//
// This program is its own updater stand-in: started with "--apply-update" (as the hand-over
// starts its copy) it only records its arguments, working directory and environment in the file
// named by KESTRUM_TEST_UPDATER_RECORD and exits.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkProxy>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>

#include "buildconstants.h"
#include "resources/resources.h"
#include "support/dialogrecorder.h"
#include "support/testsupport.h"
#include "support/updaterrecord.h"
#include "support/updateserver.h"
#include "support/updatetesting.h"
#include "support/zipfixture.h"
#include "ui/kstool.h"
#include "ui/updateprogressdialog.h"
#include "update/handoff.h"
#include "update/updatedownload.h"
#include "update/unpackdirectory.h"
#include "update/versioncheck.h"

class HandoffTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void commandLine();
    void environment_data();
    void environment();
    void newProgramEnvironment_data();
    void newProgramEnvironment();
    void updaterLivesInThePrivateTempRoot();
    void copyReplacesAnEarlierUpdater();
    void copyThatFails();
    void runtimeIsCopiedBesideTheUpdater();
    void runtimeCopyThatFails();
    void detachedStartCarriesEverything();
    void startThatFails();

    void requestForThisProgram();
    void failures_data();
    void failures();
    void previousUnpackOfTheSameTagIsDeleted();
    void unpackDirectoryNames_data();
    void unpackDirectoryNames();
    void tagCannotReachOutsideTheDownload();
    void unpackFolderIsInTheDownloadFolderWhereverTheArchiveLies();
    void hostileArchiveIsRefusedWhole();
    void handOffStartsTheUpdater();
    // The window's side: a failed hand-over ends the attempt before its box.
    void failuresThroughTheWindow_data();
    void failuresThroughTheWindow();
    // Hands over and quits too, but starts the application's event loop for it, which leaves
    // the loops usable again.
    void cancelIsIgnoredFromTheEndOfTheDownload_data();
    void cancelIsIgnoredFromTheEndOfTheDownload();
    // Last: a successful hand-over quits the application's event loops for good.
    void handsOverAndQuits();

private:
    // What a finished download leaves: the archive in Kestrum_update (tag "v2").
    void prepareDownload(const QList<ZipFixtureEntry> &entries);
    // The hand-over of that archive by this program, as the window asks for it; the steps it
    // announces are noted in steps.
    bool handOver(const HandOffRequest &request, QString &error);
    HandOffRequest request() const { return handOffRequestForThisProgram(zipPath(), QStringLiteral("v2")); }
    // The window fetches archive (a local file, as the server's would be) as "Kestrum-update.zip"
    // with tag "v2", once its quiet start-up check is over.
    void updateThroughWindow(const QString &archive);
    UpdateProgressDialog *shownProgressDialog() const;
    // Reads what the updater stand-in recorded into seen, checking that it was started on the
    // unpacked "Kestrum v2" from this program's folder.
    void readUpdaterStartedOnV2(const QString &record, QJsonObject &seen);
    QString downloadDir() const { return tempRoot->filePath(QStringLiteral("Kestrum_update")); }
    QString zipPath() const { return downloadDir() + QStringLiteral("/Kestrum-update.zip"); }

    std::unique_ptr<QTemporaryDir> tempRoot;
    QByteArray savedTmpDir;
    DialogRecorder *dialogs = nullptr;
    ksTool *window = nullptr;
    QElapsedTimer windowAge;
    QStringList steps;
    // The window's state at the moment each box came up.
    QList<bool> busyAtBox;
    QList<bool> dialogAtBox;
};

void HandoffTest::initTestCase()
{
    registerKestrumResources();
    savedTmpDir = qgetenv("TMPDIR");
}

void HandoffTest::init()
{
    // The tool's temporary root follows the system temporary directory: a private one per test,
    // so no updater copy lands in the real one.
    tempRoot = std::make_unique<QTemporaryDir>();
    QVERIFY(tempRoot->isValid());
    qputenv("TMPDIR", QFile::encodeName(tempRoot->path()));
    QCOMPARE(updaterDirectory(), tempRoot->filePath(QStringLiteral("Kestrum_updater_bin")));

    dialogs = new DialogRecorder;
    busyAtBox.clear();
    dialogAtBox.clear();
    steps.clear();
    window = new ksTool;
    windowAge.start();
    // The quiet check of every start ends at once, and says nothing.
    UpdateSettings nowhere;
    nowhere.host = QStringLiteral("127.0.0.1:1");
    window->setUpdateSettings(nowhere);
    dialogs->onRequest = [this](const DialogRequest &) {
        busyAtBox << window->isUpdateBusy();
        dialogAtBox << (shownProgressDialog() != nullptr);
    };
}

void HandoffTest::cleanup()
{
    delete window;
    window = nullptr;
    delete dialogs;
    dialogs = nullptr;
    qputenv("TMPDIR", savedTmpDir);
}

void HandoffTest::commandLine()
{
    const QString root = QStringLiteral("/tmp/k/Kestrum_update/extract_v2/Kestrum");
    const QStringList arguments =
        updaterArguments(root, QStringLiteral("/opt/Kestrum"), QStringLiteral("Kestrum-32.exe"), 4242,
                         QStringLiteral("/tmp/k/Kestrum_update"));
    QCOMPARE(arguments, (QStringList{"--apply-update", "--src", QDir::toNativeSeparators(root), "--dst",
                                     QDir::toNativeSeparators("/opt/Kestrum"), "--exe", "Kestrum-32.exe", "--wait-pid",
                                     "4242", "--cleanup", QDir::toNativeSeparators("/tmp/k/Kestrum_update")}));
    QCOMPARE(arguments.size(), 11);
}

void HandoffTest::environment_data()
{
    QTest::addColumn<bool>("pathSet");
    QTest::addColumn<QString>("expectedPath");
    const QString install = QStringLiteral("/opt/Kestrum 新");
    QTest::newRow("PATH set") << true << install + QDir::listSeparator() + "/usr/bin:/bin";
    QTest::newRow("PATH unset") << false << install + QDir::listSeparator();
}

void HandoffTest::environment()
{
    QFETCH(bool, pathSet);
    QFETCH(QString, expectedPath);
    QProcessEnvironment base;
    base.insert(QStringLiteral("HOME"), QStringLiteral("/home/u"));
    base.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral("/elsewhere"));
    if (pathSet)
        base.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    const QProcessEnvironment environment = updaterEnvironment(base, QStringLiteral("/opt/Kestrum 新"));
    QCOMPARE(environment.value(QStringLiteral("PATH")), expectedPath);
    QCOMPARE(environment.value(QStringLiteral("QT_PLUGIN_PATH")), QStringLiteral("/opt/Kestrum 新"));
    QCOMPARE(environment.value(QStringLiteral("QT_QPA_PLATFORM_PLUGIN_PATH")),
             QStringLiteral("/opt/Kestrum 新/platforms"));
    QCOMPARE(environment.value(QStringLiteral("HOME")), QStringLiteral("/home/u"));
    QCOMPARE(environment.keys().size(), base.keys().size() + (pathSet ? 1 : 2));
}

void HandoffTest::newProgramEnvironment_data()
{
    QTest::addColumn<QStringList>("before"); // NAME=value
    QTest::addColumn<bool>("handedOver");    // the updater got updaterEnvironment(before, runtime)
    QTest::addColumn<QStringList>("expected");
    const QString runtime = QStringLiteral("/tmp/k/Kestrum_updater_bin");
    QTest::newRow("PATH set") << QStringList{"PATH=/usr/bin:/bin", "HOME=/home/u"} << true
                              << QStringList{"HOME=/home/u", "PATH=/usr/bin:/bin"};
    QTest::newRow("PATH unset") << QStringList{"HOME=/home/u"} << true << QStringList{"HOME=/home/u"};
    QTest::newRow("plug-in path the hand-over replaced")
        << QStringList{"PATH=/bin", "QT_PLUGIN_PATH=/elsewhere"} << true << QStringList{"PATH=/bin"};
    QTest::newRow("PATH that starts like the runtime folder")
        << QStringList{"PATH=" + runtime + "-old:/bin"} << true << QStringList{"PATH=" + runtime + "-old:/bin"};
    // An updater started some other way keeps what it was given.
    QTest::newRow("not handed over") << QStringList{"PATH=/opt/qt:/bin", "QT_PLUGIN_PATH=/opt/qt"} << false
                                     << QStringList{"PATH=/opt/qt:/bin", "QT_PLUGIN_PATH=/opt/qt"};
    QTest::newRow("platform plug-ins elsewhere")
        << QStringList{"PATH=/opt/qt:/bin", "QT_PLUGIN_PATH=/opt/qt", "QT_QPA_PLATFORM_PLUGIN_PATH=/opt/p"} << false
        << QStringList{"PATH=/opt/qt:/bin", "QT_PLUGIN_PATH=/opt/qt", "QT_QPA_PLATFORM_PLUGIN_PATH=/opt/p"};
}

void HandoffTest::newProgramEnvironment()
{
    QFETCH(QStringList, before);
    QFETCH(bool, handedOver);
    QFETCH(QStringList, expected);
    QProcessEnvironment base;
    for (const QString &variable : before)
        base.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    const QProcessEnvironment updater =
        handedOver ? updaterEnvironment(base, QStringLiteral("/tmp/k/Kestrum_updater_bin")) : base;
    QStringList seen = ::newProgramEnvironment(updater).toStringList();
    seen.sort();
    QCOMPARE(seen, expected);
}

void HandoffTest::updaterLivesInThePrivateTempRoot()
{
    QCOMPARE(updaterExecutablePath(), tempRoot->filePath(QStringLiteral("Kestrum_updater_bin/Kestrum_updater.exe")));
}

void HandoffTest::copyReplacesAnEarlierUpdater()
{
    const QString program = tempRoot->filePath(QStringLiteral("app/Kestrum-64"));
    writeTestFile(program, "new program");
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
    const QString target = updaterExecutablePath();
    writeTestFile(target, "the updater of an earlier update, longer than the new one");

    QString error;
    QVERIFY2(copyUpdaterExecutable(program, target, error), qPrintable(error));
    QCOMPARE(readTestFile(target), QByteArray("new program"));
    QVERIFY(QFileInfo(target).isExecutable());

    // Also where nothing was there yet, the directory included.
    QVERIFY(QDir(updaterDirectory()).removeRecursively());
    QVERIFY2(copyUpdaterExecutable(program, target, error), qPrintable(error));
    QCOMPARE(readTestFile(target), QByteArray("new program"));
}

void HandoffTest::copyThatFails()
{
    // Something at the updater's path that cannot be removed: a folder with contents.
    const QString target = updaterExecutablePath();
    writeTestFile(target + QStringLiteral("/inside"), "x");
    const QString program = tempRoot->filePath(QStringLiteral("Kestrum-64"));
    writeTestFile(program, "program");
    QString error;
    QVERIFY(!copyUpdaterExecutable(program, target, error));
    QCOMPARE(error, QStringLiteral("无法创建临时更新程序：%1").arg(target));

    QVERIFY(!copyUpdaterExecutable(tempRoot->filePath(QStringLiteral("missing")), tempRoot->filePath("u.exe"), error));
    QCOMPARE(error, QStringLiteral("无法创建临时更新程序：%1").arg(tempRoot->filePath("u.exe")));
}

void HandoffTest::runtimeIsCopiedBesideTheUpdater()
{
    // A deployed Windows folder: Qt's libraries, plug-ins and translations beside the program,
    // and companions the updater never loads.
    const QString install = tempRoot->filePath(QStringLiteral("安装 目录"));
    writeTestFile(install + QStringLiteral("/Qt5Core.dll"), "core v2");
    writeTestFile(install + QStringLiteral("/libssl-3.dll"), "ssl");
    writeTestFile(install + QStringLiteral("/platforms/qwindows.dll"), "qpa");
    writeTestFile(install + QStringLiteral("/styles/qwindowsvistastyle.dll"), "style");
    writeTestFile(install + QStringLiteral("/translations/qtbase_zh_CN.qm"), "qm");
    writeTestFile(install + QStringLiteral("/innosetup/ISCC.exe"), "compiler");
    writeTestFile(install + QStringLiteral("/orvane/dist/Orvane.exe"), "runtime");
    writeTestFile(install + QStringLiteral("/readme.txt"), "text");
    // What an earlier update left: an older library and a plug-in this Qt no longer has.
    const QString updater = updaterDirectory();
    writeTestFile(updater + QStringLiteral("/Qt5Core.dll"), "core v1");
    writeTestFile(updater + QStringLiteral("/Qt5Old.dll"), "gone since");
    writeTestFile(updater + QStringLiteral("/imageformats/qold.dll"), "old plug-in");
    writeTestFile(updater + QStringLiteral("/Kestrum_updater.exe"), "updater");

    QString error;
    QCOMPARE(prepareUpdaterRuntime(install, updater, error), updater);
    QVERIFY(error.isEmpty());
    QCOMPARE(readTestFile(updater + QStringLiteral("/Qt5Core.dll")), QByteArray("core v2"));
    QCOMPARE(readTestFile(updater + QStringLiteral("/libssl-3.dll")), QByteArray("ssl"));
    QCOMPARE(readTestFile(updater + QStringLiteral("/platforms/qwindows.dll")), QByteArray("qpa"));
    QCOMPARE(readTestFile(updater + QStringLiteral("/styles/qwindowsvistastyle.dll")), QByteArray("style"));
    QCOMPARE(readTestFile(updater + QStringLiteral("/translations/qtbase_zh_CN.qm")), QByteArray("qm"));
    QVERIFY(!QFileInfo::exists(updater + QStringLiteral("/Qt5Old.dll")));
    QVERIFY(!QFileInfo::exists(updater + QStringLiteral("/imageformats")));
    QVERIFY(!QFileInfo::exists(updater + QStringLiteral("/innosetup")));
    QVERIFY(!QFileInfo::exists(updater + QStringLiteral("/orvane")));
    QVERIFY(!QFileInfo::exists(updater + QStringLiteral("/readme.txt")));
    QCOMPARE(readTestFile(updater + QStringLiteral("/Kestrum_updater.exe")), QByteArray("updater"));

    // A program whose libraries are the system's (no *.dll beside it): nothing to copy, the
    // updater's environment names the installation.
    const QString plain = tempRoot->filePath(QStringLiteral("plain"));
    writeTestFile(plain + QStringLiteral("/Kestrum-64"), "program");
    QCOMPARE(prepareUpdaterRuntime(plain, tempRoot->filePath(QStringLiteral("other-updater")), error), plain);
    QVERIFY(!QFileInfo::exists(tempRoot->filePath(QStringLiteral("other-updater"))));
}

void HandoffTest::runtimeCopyThatFails()
{
    const QString install = tempRoot->filePath(QStringLiteral("install"));
    writeTestFile(install + QStringLiteral("/Qt5Core.dll"), "core");
    // The updater's folder is a file: nothing can be copied into it.
    const QString updater = tempRoot->filePath(QStringLiteral("not-a-folder"));
    writeTestFile(updater, "file");
    QString error;
    QVERIFY(prepareUpdaterRuntime(install, updater, error).isEmpty());
    QVERIFY2(error.startsWith(QStringLiteral("无法创建临时更新程序：")), qPrintable(error));
}

void HandoffTest::detachedStartCarriesEverything()
{
    const QString record = tempRoot->filePath(QStringLiteral("record.json"));
    const QString workDir = tempRoot->filePath(QStringLiteral("工作 目录"));
    QVERIFY(QDir().mkpath(workDir));
    QProcessEnvironment environment = updaterEnvironment(QProcessEnvironment::systemEnvironment(), workDir);
    environment.insert(QLatin1String(updaterRecordVariable), record);
    environment.insert(QStringLiteral("KESTRUM_TEST_MARK"), QStringLiteral("标记"));
    const QStringList arguments = updaterArguments(QStringLiteral("/src dir"), workDir, QLatin1String(ownExeName),
                                                   QCoreApplication::applicationPid(), QStringLiteral("/clean'up"));
    QVERIFY(startUpdater({QCoreApplication::applicationFilePath(), arguments, workDir, environment}));

    QJsonObject seen;
    readUpdaterRecord(record, seen);
    QCOMPARE(jsonStrings(seen.value(QStringLiteral("arguments"))), arguments);
    QCOMPARE(seen.value(QStringLiteral("cwd")).toString(), workDir);
    QCOMPARE(seen.value(QStringLiteral("PATH")).toString(), environment.value(QStringLiteral("PATH")));
    QCOMPARE(seen.value(QStringLiteral("QT_QPA_PLATFORM_PLUGIN_PATH")).toString(),
             workDir + QStringLiteral("/platforms"));
    QCOMPARE(seen.value(QStringLiteral("KESTRUM_TEST_MARK")).toString(), QStringLiteral("标记"));
}

void HandoffTest::startThatFails()
{
    const QString notAProgram = tempRoot->filePath(QStringLiteral("plain.txt"));
    writeTestFile(notAProgram, "text");
    QVERIFY(!startUpdater({notAProgram, {}, tempRoot->path(), QProcessEnvironment::systemEnvironment()}));
    QVERIFY(!startUpdater({tempRoot->filePath(QStringLiteral("missing")),
                           {},
                           tempRoot->path(),
                           QProcessEnvironment::systemEnvironment()}));
}

void HandoffTest::readUpdaterStartedOnV2(const QString &record, QJsonObject &seen)
{
    const QString installDir = QCoreApplication::applicationDirPath();
    readUpdaterRecord(record, seen);
    QCOMPARE(jsonStrings(seen.value(QStringLiteral("arguments"))),
             updaterArguments(downloadDir() + QStringLiteral("/extract_v2/Kestrum v2"), installDir,
                              QLatin1String(ownExeName), QCoreApplication::applicationPid(), downloadDir()));
    QCOMPARE(seen.value(QStringLiteral("cwd")).toString(), installDir);
}

void HandoffTest::prepareDownload(const QList<ZipFixtureEntry> &entries)
{
    QVERIFY(QDir().mkpath(downloadDir()));
    writeZipFixture(zipPath(), entries);
}

bool HandoffTest::handOver(const HandOffRequest &request, QString &error)
{
    return installUpdate(
        request, [this](const QString &text, int percent) { steps << text + QStringLiteral(" %1").arg(percent); },
        error);
}

void HandoffTest::updateThroughWindow(const QString &archive)
{
    QTRY_VERIFY_WITH_TIMEOUT(windowAge.elapsed() > 1500 && !window->isUpdateBusy(), 20000);
    window->startInAppUpdate(QUrl::fromLocalFile(archive).toString(), QStringLiteral("Kestrum-update.zip"),
                             QStringLiteral("v2"));
    QVERIFY(window->isUpdateBusy());
    QVERIFY(shownProgressDialog());
}

UpdateProgressDialog *HandoffTest::shownProgressDialog() const
{
    for (UpdateProgressDialog *dialog : window->findChildren<UpdateProgressDialog *>()) {
        if (dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

void HandoffTest::requestForThisProgram()
{
    const HandOffRequest request = handOffRequestForThisProgram(QStringLiteral("/x/y 新.zip"), QStringLiteral("v 2"));
    QCOMPARE(request.archivePath, QStringLiteral("/x/y 新.zip"));
    QCOMPARE(request.tag, QStringLiteral("v 2"));
    QCOMPARE(request.downloadDir, downloadDir());
    QCOMPARE(request.installDir, QCoreApplication::applicationDirPath());
    QCOMPARE(request.executable, QCoreApplication::applicationFilePath());
    QCOMPARE(request.exeName, QLatin1String(ownExeName));
    QCOMPARE(request.pid, QCoreApplication::applicationPid());
}

void HandoffTest::failures_data()
{
    QTest::addColumn<QList<ZipFixtureEntry>>("entries");
    QTest::addColumn<bool>("removeArchive");
    // Written over the archive when not null.
    QTest::addColumn<QByteArray>("archiveBytes");
    QTest::addColumn<bool>("blockUpdater");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("stepsSaid");
    const QList<ZipFixtureEntry> build{{"Kestrum/Kestrum-32.exe", "MZ", ZipFixtureEntry::File, true}};
    QTest::newRow("archive gone") << build << true << QByteArray() << false
                                  << QStringLiteral("解压更新包失败。\n\n找不到更新包：%1") << 1;
    QTest::newRow("not a zip") << build << false << QByteArray(500, 'x') << false
                               << QStringLiteral("解压更新包失败。\n\n*") << 1;
    QTest::newRow("empty archive") << QList<ZipFixtureEntry>{} << false << QByteArray() << false
                                   << QStringLiteral("更新压缩包是空的。\n请把完整绿色版目录打成 zip 再上传。") << 1;
    QTest::newRow("updater cannot be copied")
        << build << false << QByteArray() << true << QStringLiteral("无法启动更新窗口。\n\n无法创建临时更新程序：%1")
        << 2;
}

void HandoffTest::failures()
{
    QFETCH(QList<ZipFixtureEntry>, entries);
    QFETCH(bool, removeArchive);
    QFETCH(QByteArray, archiveBytes);
    QFETCH(bool, blockUpdater);
    QFETCH(QString, expected);
    QFETCH(int, stepsSaid);
    prepareDownload(entries);
    if (removeArchive)
        QVERIFY(QFile::remove(zipPath()));
    if (!archiveBytes.isNull())
        writeTestFile(zipPath(), archiveBytes);
    if (blockUpdater)
        writeTestFile(updaterExecutablePath() + QStringLiteral("/busy"), "x");

    QString text;
    QVERIFY(!handOver(request(), text));

    if (expected.endsWith(QLatin1Char('*')))
        QVERIFY2(text.startsWith(expected.chopped(1)) && text.size() > expected.size(), qPrintable(text));
    else if (expected.contains(QLatin1String("%1")))
        QCOMPARE(text, expected.arg(removeArchive ? QDir::toNativeSeparators(zipPath()) : updaterExecutablePath()));
    else
        QCOMPARE(text, expected);
    // Each step is said before it runs, and none after the failure.
    QCOMPARE(steps, (QStringList{QStringLiteral("下载完成，正在解压绿色版… -1"),
                                 QStringLiteral("解压完成，正在启动更新窗口… 100")}
                         .mid(0, stepsSaid)));
    // The archive stays for inspection, the unpack directory too.
    QCOMPARE(QFileInfo::exists(zipPath()), !removeArchive);
    QVERIFY(QFileInfo(downloadDir() + QStringLiteral("/extract_v2")).isDir());
    QVERIFY(!QFileInfo(updaterExecutablePath()).isFile());
    // No progress to tell: the hand-over goes on without.
    QVERIFY(!installUpdate(request(), HandOffProgress(), text));
}

void HandoffTest::previousUnpackOfTheSameTagIsDeleted()
{
    prepareDownload({});
    writeTestFile(downloadDir() + QStringLiteral("/extract_v2/old/Kestrum-32.exe"), "old build");
    writeTestFile(downloadDir() + QStringLiteral("/extract_v1/keep.txt"), "other tag");

    // Had the old unpack survived, its program would have been found and handed over.
    QString error;
    QVERIFY(!handOver(request(), error));
    QCOMPARE(error, QStringLiteral("更新压缩包是空的。\n请把完整绿色版目录打成 zip 再上传。"));
    QVERIFY(QDir(downloadDir() + QStringLiteral("/extract_v2"))
                .isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    QCOMPARE(readTestFile(downloadDir() + QStringLiteral("/extract_v1/keep.txt")), QByteArray("other tag"));
}

void HandoffTest::unpackDirectoryNames_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "v2"
                           << "extract_v2";
    QTest::newRow("Chinese and dots") << "2.0 正式版"
                                      << "extract_2.0 正式版";
    QTest::newRow("climbing") << "../../victim"
                              << "extract_.._.._victim";
    QTest::newRow("back slashes and drive") << "..\\C:\\x"
                                            << "extract_.._C__x";
    QTest::newRow("control character") << "a\nb"
                                       << "extract_a_b";
    QTest::newRow("empty") << ""
                           << "extract_";
    // Expand-Archive reads its destination as a wildcard pattern.
    QTest::newRow("wildcards") << "[beta]*?"
                               << "extract__beta___";
    QTest::newRow("quotes of every kind") << "v2 '‘’‚‛\""
                                          << "extract_v2 '‘’‚‛\"";
}

void HandoffTest::unpackDirectoryNames()
{
    QFETCH(QString, tag);
    QFETCH(QString, name);
    QCOMPARE(unpackDirectory(QStringLiteral("/tmp/k/Kestrum_update"), tag), "/tmp/k/Kestrum_update/" + name);
}

void HandoffTest::tagCannotReachOutsideTheDownload()
{
    // The tag comes from the server; the folder it names is deleted before unpacking.
    prepareDownload({});
    // Taken as a path, "extract_/../../victim" would be the test's own "victim" folder (once a
    // folder "extract_" exists, as an earlier update with an empty tag leaves it).
    HandOffRequest hostile = request();
    hostile.tag = QStringLiteral("/../../victim");
    QVERIFY(QDir().mkpath(downloadDir() + QStringLiteral("/extract_")));
    writeTestFile(tempRoot->filePath(QStringLiteral("victim/precious.txt")), "keep me");
    QString error;
    QVERIFY(!handOver(hostile, error));
    QCOMPARE(readTestFile(tempRoot->filePath(QStringLiteral("victim/precious.txt"))), QByteArray("keep me"));
    QVERIFY(QFileInfo(downloadDir() + QStringLiteral("/extract__.._.._victim")).isDir());
    QCOMPARE(error, QStringLiteral("更新压缩包是空的。\n请把完整绿色版目录打成 zip 再上传。"));
}

void HandoffTest::unpackFolderIsInTheDownloadFolderWhereverTheArchiveLies()
{
    // The archive's path is no guide to where the download folder is: its name came from the
    // server. Here it lies in a folder of the user's.
    prepareDownload({});
    const QString elsewhere = tempRoot->filePath(QStringLiteral("victim/Kestrum-update.zip"));
    writeTestFile(tempRoot->filePath(QStringLiteral("victim/precious.txt")), "keep me");
    QVERIFY(QFile::rename(zipPath(), elsewhere));
    HandOffRequest moved = request();
    moved.archivePath = elsewhere;

    QString error;
    QVERIFY(!handOver(moved, error));

    QCOMPARE(error, QStringLiteral("更新压缩包是空的。\n请把完整绿色版目录打成 zip 再上传。"));
    QVERIFY(QFileInfo(downloadDir() + QStringLiteral("/extract_v2")).isDir());
    QCOMPARE(treeOf(tempRoot->filePath(QStringLiteral("victim"))),
             (QStringList{"Kestrum-update.zip", "precious.txt"}));
}

void HandoffTest::hostileArchiveIsRefusedWhole()
{
    prepareDownload({{"Kestrum/Kestrum-32.exe", "MZ", ZipFixtureEntry::File, true},
                     {"Kestrum/../../evil.txt", "x", ZipFixtureEntry::File, true}});
    QString error;
    QVERIFY(!handOver(request(), error));
    QCOMPARE(
        error,
        QStringLiteral(
            "解压更新包失败。\n\n更新包里有文件会被解压到更新目录之外（Kestrum/../../evil.txt），已拒绝整个更新包。"));
    QVERIFY(QDir(downloadDir() + QStringLiteral("/extract_v2"))
                .isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    QVERIFY(!QFileInfo::exists(tempRoot->filePath(QStringLiteral("evil.txt"))));
    QVERIFY(!QFileInfo::exists(updaterExecutablePath()));
}

void HandoffTest::handOffStartsTheUpdater()
{
    const QString record = tempRoot->filePath(QStringLiteral("record.json"));
    qputenv(updaterRecordVariable, QFile::encodeName(record));
    prepareDownload({{"Kestrum v2/", "", ZipFixtureEntry::Directory, true},
                     {"Kestrum v2/" + QByteArray(ownExeName), "new build", ZipFixtureEntry::File, true},
                     {"Kestrum v2/说明.txt", "readme", ZipFixtureEntry::File, true}});
    // An updater left by an earlier update is replaced.
    writeTestFile(updaterExecutablePath(), "old updater");
    // The clean-up the updater is told is the download folder, not the archive's: here the
    // archive lies in a folder of the user's.
    const QString elsewhere = tempRoot->filePath(QStringLiteral("victim/Kestrum-update.zip"));
    QVERIFY(QDir().mkpath(tempRoot->filePath(QStringLiteral("victim"))));
    QVERIFY(QFile::rename(zipPath(), elsewhere));
    HandOffRequest moved = request();
    moved.archivePath = elsewhere;

    QString error;
    QVERIFY2(handOver(moved, error), qPrintable(error));
    QCOMPARE(steps, (QStringList{QStringLiteral("下载完成，正在解压绿色版… -1"),
                                 QStringLiteral("解压完成，正在启动更新窗口… 100"),
                                 QStringLiteral("下载与解压完成，即将进入覆盖更新… 100")}));
    QCOMPARE(readTestFile(updaterExecutablePath()), readTestFile(QCoreApplication::applicationFilePath()));

    const QString installDir = QCoreApplication::applicationDirPath();
    QJsonObject seen;
    readUpdaterStartedOnV2(record, seen);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(seen.value(QStringLiteral("PATH"))
                .toString()
                .startsWith(QDir::toNativeSeparators(installDir) + QDir::listSeparator()));
    QCOMPARE(seen.value(QStringLiteral("QT_PLUGIN_PATH")).toString(), installDir);
    QCOMPARE(seen.value(QStringLiteral("QT_QPA_PLATFORM_PLUGIN_PATH")).toString(),
             installDir + QStringLiteral("/platforms"));
    qunsetenv(updaterRecordVariable);

    // The unpacked build stays for the updater, which deletes the download directory itself.
    QCOMPARE(readTestFile(downloadDir() + QStringLiteral("/extract_v2/Kestrum v2/说明.txt")), QByteArray("readme"));
    QCOMPARE(treeOf(tempRoot->filePath(QStringLiteral("victim"))), QStringList{"Kestrum-update.zip"});
}

void HandoffTest::failuresThroughTheWindow_data()
{
    QTest::addColumn<QList<ZipFixtureEntry>>("entries");
    // Written over the archive when not null.
    QTest::addColumn<QByteArray>("archiveBytes");
    QTest::addColumn<bool>("blockUpdater");
    QTest::addColumn<QString>("expected");
    const QList<ZipFixtureEntry> build{{"Kestrum/Kestrum-32.exe", "MZ", ZipFixtureEntry::File, true}};
    QTest::newRow("not a zip") << build << QByteArray(500, 'x') << false << QStringLiteral("解压更新包失败。\n\n*");
    QTest::newRow("empty archive") << QList<ZipFixtureEntry>{} << QByteArray() << false
                                   << QStringLiteral("更新压缩包是空的。\n请把完整绿色版目录打成 zip 再上传。");
    QTest::newRow("hostile archive") << QList<ZipFixtureEntry>{build.first(), {"Kestrum/../../evil.txt", "x",
                                                                              ZipFixtureEntry::File, true}}
                                     << QByteArray() << false
                                     << QStringLiteral("解压更新包失败。\n\n更新包里有文件会被解压到更新目录之外"
                                                       "（Kestrum/../../evil.txt），已拒绝整个更新包。");
    QTest::newRow("updater cannot be copied")
        << build << QByteArray() << true << QStringLiteral("无法启动更新窗口。\n\n无法创建临时更新程序：%1");
}

void HandoffTest::failuresThroughTheWindow()
{
    QFETCH(QList<ZipFixtureEntry>, entries);
    QFETCH(QByteArray, archiveBytes);
    QFETCH(bool, blockUpdater);
    QFETCH(QString, expected);
    // The published archive, in a folder with quotes and brackets in its name.
    const QString published = tempRoot->filePath(QStringLiteral("发布 'a' \"b\" [c] {d}/next.zip"));
    QVERIFY(QDir().mkpath(QFileInfo(published).path()));
    writeZipFixture(published, entries);
    if (!archiveBytes.isNull())
        writeTestFile(published, archiveBytes);
    if (blockUpdater)
        writeTestFile(updaterExecutablePath() + QStringLiteral("/busy"), "x");

    updateThroughWindow(published);
    QPointer<UpdateProgressDialog> dialog = shownProgressDialog();
    QTRY_VERIFY_WITH_TIMEOUT(dialogs->has(QStringLiteral("更新失败")), 20000);

    QCOMPARE(dialogs->titles(), QStringList{QStringLiteral("更新失败")});
    const QString text = dialogs->last(QStringLiteral("更新失败")).text;
    if (expected.endsWith(QLatin1Char('*')))
        QVERIFY2(text.startsWith(expected.chopped(1)) && text.size() > expected.size(), qPrintable(text));
    else if (expected.contains(QLatin1String("%1")))
        QCOMPARE(text, expected.arg(updaterExecutablePath()));
    else
        QCOMPARE(text, expected);
    // The box comes after the attempt has ended: not busy, no dialog, then or now.
    QCOMPARE(busyAtBox, QList<bool>{false});
    QCOMPARE(dialogAtBox, QList<bool>{false});
    QVERIFY(!window->isUpdateBusy());
    QVERIFY(!shownProgressDialog());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(dialog.isNull());
    // The archive stays for inspection, the unpack directory too.
    QCOMPARE(readTestFile(zipPath()), readTestFile(published));
    QVERIFY(QFileInfo(downloadDir() + QStringLiteral("/extract_v2")).isDir());
    QVERIFY(!QFileInfo::exists(tempRoot->filePath(QStringLiteral("evil.txt"))));
}

namespace {

// Posted to the progress dialog: the next try to cancel, made when the window next processes
// its events.
const QEvent::Type nextCancelTry = QEvent::Type(QEvent::User + 17);

} // namespace

void HandoffTest::cancelIsIgnoredFromTheEndOfTheDownload_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Escape") << "escape";
    QTest::newRow("closing the dialog") << "close";
    QTest::newRow("reject") << "reject";
}

void HandoffTest::cancelIsIgnoredFromTheEndOfTheDownload()
{
    QFETCH(QString, how);

    LocalUpdateServer server(tempRoot->filePath(QStringLiteral("server")));
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    trustAlso(server.caCertificates());
    LocalUpdateServer::Route nothingNew;
    nothingNew.body = QJsonDocument(QJsonObject{{"latest", QJsonObject{{QString::fromLatin1(archTag),
                                                                         QJsonObject{{"version", versionNumber}}}}}})
                          .toJson();
    QVERIFY(server.setRoute(QStringLiteral("/api/version.php"), nothingNew));
    UpdateSettings settings;
    settings.host = server.host();
    window->setUpdateSettings(settings);
    window->show();
    // The start-up check has asked and found nothing new.
    QTRY_VERIFY_WITH_TIMEOUT(!server.requests().isEmpty() && noUpdateRequestAlive(window), 20000);
    QVERIFY(!window->isUpdateBusy());
    server.clearRequests();

    const QString published = tempRoot->filePath(QStringLiteral("next.zip"));
    writeZipFixture(published, {{"Kestrum v2/", "", ZipFixtureEntry::Directory, true},
                                {"Kestrum v2/" + QByteArray(ownExeName), "new build", ZipFixtureEntry::File, true}});
    if (QTest::currentTestFailed())
        return;
    LocalUpdateServer::Route archive;
    archive.body = readTestFile(published);
    QVERIFY(server.setRoute(QStringLiteral("/files/next.zip"), archive));
    ArchiveExpectation expected;
    expected.size = archive.body.size();
    expected.sha256Hex =
        QString::fromLatin1(QCryptographicHash::hash(archive.body, QCryptographicHash::Sha256).toHex());
    const QString record = tempRoot->filePath(QStringLiteral("record.json"));
    qputenv(updaterRecordVariable, QFile::encodeName(record));

    window->startInAppUpdate(server.url(QStringLiteral("/files/next.zip")), QStringLiteral("next.zip"),
                             QStringLiteral("v2"), expected);
    QPointer<UpdateProgressDialog> dialog = shownProgressDialog();
    QVERIFY(dialog);
    QPointer<QPushButton> cancel = dialog->findChild<QPushButton *>();
    QPointer<QLabel> label = dialog->findChild<QLabel *>();
    QVERIFY(dialog && cancel && label);
    QPushButton *checkButton = window->findChild<QPushButton *>(QStringLiteral("WinCheckBtn"));
    QVERIFY(checkButton);

    // From the moment the cancel button goes grey, the user tries to cancel (and, behind the
    // dialog, to check for updates) at once and again each time the window takes in events, until
    // the window lets go of the dialog. Each try notes what the dialog said and how things stood.
    struct Try {
        QString label;
        bool shown;
        bool busy;
        bool cancelEnabled;
        QString status;
    };
    QList<Try> tries;
    const auto tryToCancel = [&] {
        if (how == QLatin1String("escape"))
            QTest::keyClick(dialog, Qt::Key_Escape);
        else if (how == QLatin1String("close"))
            dialog->close();
        else
            dialog->reject();
        checkButton->click();
        tries << Try{label->text(), dialog->isVisible(), window->isUpdateBusy(), cancel->isEnabled(),
                     window->statusBar()->currentMessage()};
        QCoreApplication::postEvent(dialog, new QEvent(nextCancelTry));
    };
    // Compared as plain objects: the hook also sees the dialog's last events while it is being
    // destroyed, when it is no longer an UpdateProgressDialog.
    const QObject *const dialogObject = dialog.data();
    const QObject *const cancelObject = cancel.data();
    EventHook hook([&](QObject *watched, QEvent *event) {
        if (watched == cancelObject && event->type() == QEvent::EnabledChange && !cancel->isEnabled()
            && tries.isEmpty()) {
            tryToCancel();
        } else if (watched == dialogObject && event->type() == nextCancelTry) {
            if (dialog->isVisible())
                tryToCancel();
            return true;
        }
        return false;
    });
    cancel->installEventFilter(&hook);
    dialog->installEventFilter(&hook);

    // The hand-over ends the application's event loop by itself; a box would mean it failed.
    QTimer watch;
    QElapsedTimer waited;
    connect(&watch, &QTimer::timeout, qApp, [&] {
        if (!dialogs->requests.isEmpty() || waited.hasExpired(60000))
            QCoreApplication::exit(7);
    });
    waited.start();
    watch.start(100);
    const int loopResult = QCoreApplication::exec();
    watch.stop();
    for (const DialogRequest &box : dialogs->requests)
        QFAIL(qPrintable(box.title + QStringLiteral(": ") + box.text));
    QCOMPARE(loopResult, 0);

    QVERIFY(tries.size() >= 4);
    QStringList labels;
    for (const Try &attempt : tries) {
        labels << attempt.label;
        QVERIFY2(attempt.shown && attempt.busy && !attempt.cancelEnabled, qPrintable(attempt.label));
        QCOMPARE(attempt.status, checkBusyStatusText());
    }
    // Tried while the dialog said each step: the check, the unpacking and the hand-over.
    for (const QString &step : {QStringLiteral("下载完成，正在校验更新包…"), QStringLiteral("下载完成，正在解压绿色版…"),
                                QStringLiteral("解压完成，正在启动更新窗口…"),
                                QStringLiteral("下载与解压完成，即将进入覆盖更新…")})
        QVERIFY2(labels.contains(step), qPrintable(labels.join(QLatin1Char('\n'))));

    // No check ran beside the update, and the update ran to its end.
    QStringList served;
    for (const LocalUpdateServer::Request &request : server.requests())
        served << request.pathAndQuery;
    QCOMPARE(served, QStringList{QStringLiteral("/files/next.zip")});
    QVERIFY(window->isUpdateBusy());
    QVERIFY(!shownProgressDialog());
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("正在打开更新窗口，主程序即将退出…"));
    const QString download = downloadDir();
    QJsonObject seen;
    readUpdaterRecord(record, seen);
    QCOMPARE(jsonStrings(seen.value(QStringLiteral("arguments"))),
             updaterArguments(unpackDirectory(download, QStringLiteral("v2")) + QStringLiteral("/Kestrum v2"),
                              QCoreApplication::applicationDirPath(), QLatin1String(ownExeName),
                              QCoreApplication::applicationPid(), download));
    qunsetenv(updaterRecordVariable);
    restoreDefaultTrust();
}

void HandoffTest::handsOverAndQuits()
{
    const QString record = tempRoot->filePath(QStringLiteral("record.json"));
    qputenv(updaterRecordVariable, QFile::encodeName(record));
    const QString published = tempRoot->filePath(QStringLiteral("published/next.zip"));
    QVERIFY(QDir().mkpath(QFileInfo(published).path()));
    writeZipFixture(published, {{"Kestrum v2/", "", ZipFixtureEntry::Directory, true},
                                {"Kestrum v2/" + QByteArray(ownExeName), "new build", ZipFixtureEntry::File, true},
                                {"Kestrum v2/说明.txt", "readme", ZipFixtureEntry::File, true}});
    // An updater left by an earlier update is replaced.
    writeTestFile(updaterExecutablePath(), "old updater");

    updateThroughWindow(published);
    QPointer<UpdateProgressDialog> dialog = shownProgressDialog();
    // The application's event loop ends by itself once the updater runs; the window is never
    // closed. A box would mean the update failed.
    QEventLoop loop;
    QTimer watch;
    QElapsedTimer waited;
    connect(&watch, &QTimer::timeout, &loop, [&] {
        if (!dialogs->requests.isEmpty() || waited.hasExpired(20000))
            loop.exit(7);
    });
    waited.start();
    watch.start(50);
    const int loopResult = loop.exec();
    watch.stop();
    for (const DialogRequest &box : dialogs->requests)
        QFAIL(qPrintable(box.title + QStringLiteral(": ") + box.text));
    QCOMPARE(loopResult, 0);

    QCOMPARE(readTestFile(updaterExecutablePath()), readTestFile(QCoreApplication::applicationFilePath()));
    QVERIFY(!shownProgressDialog());
    QVERIFY(window->isUpdateBusy());
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("正在打开更新窗口，主程序即将退出…"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(dialog.isNull());

    QJsonObject seen;
    readUpdaterStartedOnV2(record, seen);
    qunsetenv(updaterRecordVariable);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(readTestFile(downloadDir() + QStringLiteral("/extract_v2/Kestrum v2/说明.txt")), QByteArray("readme"));
}

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--apply-update") == 0)
            return recordUpdaterStart(argc, argv);
    }
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    HandoffTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_handoff.moc"

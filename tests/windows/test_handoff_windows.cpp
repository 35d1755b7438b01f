// Unpacking and the hand-over as the Windows build does them: PowerShell's Expand-Archive (under
// wine a stand-in of ours, qt-tests/powershell/powershell.exe, put first on the search path),
// hostile archives refused before PowerShell starts, the new build's root, and the updater's
// command line and environment with Windows separators, up to a real hand-over by the window.
//
// This program is its own updater stand-in: started with "--apply-update" it records its
// arguments, working directory and environment in the file named by KESTRUM_TEST_UPDATER_RECORD.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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
#include "support/zipfixture.h"
#include "ui/kstool.h"
#include "ui/updateprogressdialog.h"
#include "update/handoff.h"
#include "update/powershellexpand.h"
#include "update/unpack.h"
#include "update/updateroot.h"

namespace {

// Messages with Chinese text for the log, which is read as UTF-8 on Linux.
#define VERIFY_TEXT(condition, text) QVERIFY2(condition, QString(text).toUtf8().constData())

} // namespace

class WindowsHandoffTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void unpacksThroughPowerShell();
    void pathsWithSingleQuotes();
    void pathsWithEveryQuoteAndBrackets_data();
    void pathsWithEveryQuoteAndBrackets();
    void overwritesExistingFiles();
    void failingPowerShellReportsItsError();
    void unreadableArchiveNeverReachesPowerShell();
    void powerShellThatCannotStart();
    void hostileArchiveNeverReachesPowerShell_data();
    void hostileArchiveNeverReachesPowerShell();
    void rootOfTheNewBuild();
    void updaterCommandLineAndEnvironment();
    void detachedUpdaterStart();
    void refusedArchiveThroughTheWindow();
    // Last: a successful hand-over quits the application's event loops for good.
    void windowHandsOverAndQuits();

private:
    QString path(const QString &relative) const { return dir->filePath(relative); }
    QStringList powerShellRuns() const;
    // The window downloads an archive of these entries (tag "v2") and goes on to the hand-over.
    void updateThroughWindow(const QList<ZipFixtureEntry> &entries);
    UpdateProgressDialog *shownProgressDialog() const;

    std::unique_ptr<QTemporaryDir> dir;
    QString powerShellRecord;
    QByteArray savedTmp;
    QByteArray savedTemp;
    DialogRecorder *dialogs = nullptr;
    ksTool *window = nullptr;
    QElapsedTimer windowAge;
};

void WindowsHandoffTest::initTestCase()
{
    registerKestrumResources();
    const QString standIn = QCoreApplication::applicationDirPath() + QStringLiteral("/powershell");
    QVERIFY2(QFileInfo::exists(standIn + QStringLiteral("/powershell.exe")), qPrintable(standIn));
    qputenv("PATH", QDir::toNativeSeparators(standIn).toLocal8Bit() + ';' + qgetenv("PATH"));
    savedTmp = qgetenv("TMP");
    savedTemp = qgetenv("TEMP");
}

void WindowsHandoffTest::init()
{
    // An ASCII name: the paths handed over through environment variables pass the ANSI code page,
    // which under wine need not be Chinese. Chinese names are used below it.
    dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kestrum handoff-XXXXXX"));
    QVERIFY(dir->isValid());
    powerShellRecord = path(QStringLiteral("powershell-runs.txt"));
    qputenv("KESTRUM_POWERSHELL_RECORD", QDir::toNativeSeparators(powerShellRecord).toLocal8Bit());
    // The tool's temporary root is the user's temporary directory: one of the test's own.
    const QByteArray temp = QDir::toNativeSeparators(path(QStringLiteral("temp"))).toLocal8Bit();
    QVERIFY(QDir().mkpath(path(QStringLiteral("temp"))));
    qputenv("TMP", temp);
    qputenv("TEMP", temp);
    dialogs = new DialogRecorder;
    window = new ksTool;
    windowAge.start();
    // The quiet check of every start ends at once, and says nothing.
    UpdateSettings nowhere;
    nowhere.host = QStringLiteral("127.0.0.1:1");
    window->setUpdateSettings(nowhere);
}

void WindowsHandoffTest::cleanup()
{
    delete window;
    window = nullptr;
    delete dialogs;
    dialogs = nullptr;
    qputenv("TMP", savedTmp);
    qputenv("TEMP", savedTemp);
}

QStringList WindowsHandoffTest::powerShellRuns() const
{
    if (!QFileInfo::exists(powerShellRecord))
        return {};
    return QString::fromUtf8(readTestFile(powerShellRecord)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void WindowsHandoffTest::unpacksThroughPowerShell()
{
    const QString zip = path(QStringLiteral("下载/Kestrum-32.zip"));
    QVERIFY(QDir().mkpath(path(QStringLiteral("下载"))));
    writeZipFixture(zip, {{"Kestrum/", "", ZipFixtureEntry::Directory, true},
                          {"Kestrum/Kestrum-32.exe", "MZ new", ZipFixtureEntry::File, true},
                          {"Kestrum/说明.txt", "readme", ZipFixtureEntry::File, true},
                          {"Kestrum/Qt5Core.dll", QByteArray(200000, 'q') + "end", ZipFixtureEntry::File, true, true}});
    const QString dest = path(QStringLiteral("下载/extract_v2"));
    QVERIFY(QDir().mkpath(dest));
    QString error;
    VERIFY_TEXT(extractUpdateArchive(zip, dest, error), error);
    QCOMPARE(treeOf(dest),
             (QStringList{"Kestrum", "Kestrum/Kestrum-32.exe", "Kestrum/Qt5Core.dll", "Kestrum/说明.txt"}));
    QCOMPARE(readTestFile(dest + QStringLiteral("/Kestrum/Kestrum-32.exe")), QByteArray("MZ new"));
    QCOMPARE(readTestFile(dest + QStringLiteral("/Kestrum/Qt5Core.dll")), QByteArray(200000, 'q') + "end");
    // PowerShell ran once, with the script line exactly as built.
    QCOMPARE(powerShellRuns(), QStringList{expandArchiveArguments(zip, dest).last()});
    QVERIFY(powerShellRuns().first().startsWith(QStringLiteral("Expand-Archive -LiteralPath '") +
                                                QDir::toNativeSeparators(zip) +
                                                QStringLiteral("' -DestinationPath '")));
}

void WindowsHandoffTest::pathsWithSingleQuotes()
{
    const QString folder = path(QStringLiteral("O'Brien's 'update'"));
    QVERIFY(QDir().mkpath(folder));
    const QString zip = folder + QStringLiteral("/it's.zip");
    writeZipFixture(zip, {{"Kestrum-32.exe", "MZ", ZipFixtureEntry::File, true}});
    const QString dest = folder + QStringLiteral("/extract_v'2");
    QVERIFY(QDir().mkpath(dest));
    QString error;
    VERIFY_TEXT(extractUpdateArchive(zip, dest, error), error);
    QCOMPARE(readTestFile(dest + QStringLiteral("/Kestrum-32.exe")), QByteArray("MZ"));
    QVERIFY(powerShellRuns().first().contains(QStringLiteral("O''Brien''s ''update''")));
}

void WindowsHandoffTest::pathsWithEveryQuoteAndBrackets_data()
{
    // PowerShell ends a single-quoted string at any of five quotes; its destination is a wildcard
    // pattern. The profile folder (above the download), the archive's name (from the server) and
    // the unpack folder carry them.
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("zipName");
    QTest::addColumn<QString>("destName");
    for (const QString &quote : {QStringLiteral("'"), QStringLiteral("‘"), QStringLiteral("’"), QStringLiteral("‚"),
                                 QStringLiteral("‛")}) {
        QTest::addRow("U+%04X", quote.at(0).unicode())
            << QStringLiteral("D%1Souza [x]").arg(quote) << QStringLiteral("x%1; calc; #.zip").arg(quote)
            << QStringLiteral("extract_v%1%1[2]").arg(quote);
    }
    QTest::newRow("brackets and a back quote") << "[Admin] (x)" << "[v2].zip" << "extract_[v2]`";
}

void WindowsHandoffTest::pathsWithEveryQuoteAndBrackets()
{
    QFETCH(QString, profile);
    QFETCH(QString, zipName);
    QFETCH(QString, destName);
    const QString folder = path(profile + QStringLiteral("/Kestrum_update"));
    QVERIFY(QDir().mkpath(folder));
    const QString zip = folder + QLatin1Char('/') + zipName;
    writeZipFixture(zip, {{"Kestrum v2/Kestrum-32.exe", "MZ quoted", ZipFixtureEntry::File, true}});
    const QString dest = folder + QLatin1Char('/') + destName;
    QVERIFY(QDir().mkpath(dest));

    QString error;
    VERIFY_TEXT(extractUpdateArchive(zip, dest, error), error);
    // The stand-in split the line into exactly these two paths and unpacked into the second.
    QCOMPARE(treeOf(dest), (QStringList{"Kestrum v2", "Kestrum v2/Kestrum-32.exe"}));
    QCOMPARE(readTestFile(dest + QStringLiteral("/Kestrum v2/Kestrum-32.exe")), QByteArray("MZ quoted"));
    // Nothing else came of the line: no file or folder from a path cut short.
    QStringList beside = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::NoSort);
    beside.sort();
    QStringList expected{destName, zipName};
    expected.sort();
    QCOMPARE(beside, expected);
    QCOMPARE(powerShellRuns(), QStringList{expandArchiveArguments(zip, dest).last()});
}

void WindowsHandoffTest::overwritesExistingFiles()
{
    const QString dest = path(QStringLiteral("extract"));
    writeTestFile(dest + QStringLiteral("/a/old.txt"), "long old contents");
    const QString zip = path(QStringLiteral("o.zip"));
    writeZipFixture(zip, {{"a/old.txt", "new", ZipFixtureEntry::File, true}});
    QString error;
    VERIFY_TEXT(extractUpdateArchive(zip, dest, error), error);
    QCOMPARE(readTestFile(dest + QStringLiteral("/a/old.txt")), QByteArray("new"));
}

void WindowsHandoffTest::failingPowerShellReportsItsError()
{
    // The stand-in writes to standard error as PowerShell words it; the error is that output.
    const QString message = QStringLiteral("Expand-Archive : The path '%1' either does not exist or is not a valid "
                                           "file system path.\r\n");
    // ASCII paths: the message passes through the ANSI code page, whatever wine chose for it.
    QTemporaryDir ascii(QDir::tempPath() + QStringLiteral("/kestrum-unpack-XXXXXX"));
    QVERIFY(ascii.isValid());
    const QString zip = ascii.filePath(QStringLiteral("update.zip"));
    const QString dest = ascii.filePath(QStringLiteral("extract"));
    QVERIFY(QDir().mkpath(dest));
    QString error;
    QVERIFY(!extractUpdateArchive(zip, dest, error));
    QCOMPARE(error, message.arg(QDir::toNativeSeparators(zip)));
    QCOMPARE(powerShellRuns().size(), 1);
}

void WindowsHandoffTest::unreadableArchiveNeverReachesPowerShell()
{
    // An archive whose directory cannot be read cannot be judged, so PowerShell never sees it.
    const QString zip = path(QStringLiteral("damaged.zip"));
    writeTestFile(zip, QByteArray(300, 'x'));
    const QString dest = path(QStringLiteral("extract"));
    QVERIFY(QDir().mkpath(dest));
    QString error;
    QVERIFY(!extractUpdateArchive(zip, dest, error));
    VERIFY_TEXT(error == QStringLiteral("更新包不是有效的 zip 文件。"), error);
    QCOMPARE(powerShellRuns(), QStringList());
}

void WindowsHandoffTest::powerShellThatCannotStart()
{
    QString error;
    QVERIFY(
        !runExpandArchive(QStringLiteral("kestrum-no-such-powershell"), expandArchiveArguments("a.zip", "d"), error));
    VERIFY_TEXT(error == QStringLiteral("无法启动 PowerShell 解压。"), error);
}

void WindowsHandoffTest::hostileArchiveNeverReachesPowerShell_data()
{
    QTest::addColumn<QList<ZipFixtureEntry>>("entries");
    QTest::addColumn<QString>("offending");
    addHostileArchiveRows();
    QTest::newRow("\\\\server\\x") << hostileArchive("\\\\server\\x", "x") << "\\\\server\\x";
    QTest::newRow("..\\x") << hostileArchive("..\\x", "x") << "..\\x";
    QTest::newRow("..  \\x") << hostileArchive("..  \\x", "x") << "..  \\x";
    QTest::newRow("symlink to C:\\Windows") << hostileArchive("w", "C:\\Windows", ZipFixtureEntry::Symlink) << "w";
}

void WindowsHandoffTest::hostileArchiveNeverReachesPowerShell()
{
    QFETCH(QList<ZipFixtureEntry>, entries);
    QFETCH(QString, offending);
    const QString zip = path(QStringLiteral("hostile.zip"));
    writeZipFixture(zip, entries);
    const QString dest = path(QStringLiteral("update/extract_v9"));
    QVERIFY(QDir().mkpath(dest));
    const QStringList before = treeOf(dir->path());

    QString error;
    QVERIFY(!extractUpdateArchive(zip, dest, error));
    const QString expected =
        QStringLiteral("更新包里有文件会被解压到更新目录之外（%1），已拒绝整个更新包。").arg(offending);
    VERIFY_TEXT(error == expected, error);
    QCOMPARE(treeOf(dest), QStringList());
    QCOMPARE(treeOf(dir->path()), before);
    QCOMPARE(powerShellRuns(), QStringList());
}

void WindowsHandoffTest::rootOfTheNewBuild()
{
    QCOMPARE(QLatin1String(ownExeName), QLatin1String("Kestrum-32.exe"));
    const QString zip = path(QStringLiteral("w.zip"));
    writeZipFixture(zip, {{"outer/Kestrum v2/Kestrum-32.exe", "MZ", ZipFixtureEntry::File, true},
                          {"outer/Kestrum v2/deeper/Kestrum.exe", "MZ", ZipFixtureEntry::File, true}});
    const QString dest = path(QStringLiteral("extract_v2"));
    QVERIFY(QDir().mkpath(dest));
    QString error;
    VERIFY_TEXT(extractUpdateArchive(zip, dest, error), error);
    QCOMPARE(findUpdateRoot(dest, updateExecutableNames()), dest + QStringLiteral("/outer/Kestrum v2"));
}

void WindowsHandoffTest::updaterCommandLineAndEnvironment()
{
    const QStringList arguments = updaterArguments(
        QStringLiteral("C:/Temp/Kestrum_update/extract_v2/Kestrum"), QStringLiteral("C:/Program Files/Kestrum"),
        QStringLiteral("Kestrum-32.exe"), 77, QStringLiteral("C:/Temp/Kestrum_update"));
    QCOMPARE(arguments, (QStringList{"--apply-update", "--src", "C:\\Temp\\Kestrum_update\\extract_v2\\Kestrum",
                                     "--dst", "C:\\Program Files\\Kestrum", "--exe", "Kestrum-32.exe", "--wait-pid",
                                     "77", "--cleanup", "C:\\Temp\\Kestrum_update"}));
    QProcessEnvironment base;
    base.insert(QStringLiteral("PATH"), QStringLiteral("C:\\windows\\system32;C:\\windows"));
    const QProcessEnvironment environment = updaterEnvironment(base, QStringLiteral("C:/Program Files/Kestrum"));
    QCOMPARE(environment.value(QStringLiteral("PATH")),
             QStringLiteral("C:\\Program Files\\Kestrum;C:\\windows\\system32;C:\\windows"));
    QCOMPARE(environment.value(QStringLiteral("QT_PLUGIN_PATH")), QStringLiteral("C:/Program Files/Kestrum"));
    QCOMPARE(environment.value(QStringLiteral("QT_QPA_PLATFORM_PLUGIN_PATH")),
             QStringLiteral("C:/Program Files/Kestrum/platforms"));
    QCOMPARE(updaterExecutablePath(), QDir::tempPath() + QStringLiteral("/Kestrum_updater_bin/Kestrum_updater.exe"));
}

void WindowsHandoffTest::detachedUpdaterStart()
{
    // The copy runs outside the installation (here the test's own folder, with the Qt libraries)
    // and finds its libraries only through the PATH it is given.
    const QString record = path(QStringLiteral("record.json"));
    const QString installDir = QCoreApplication::applicationDirPath();
    QProcessEnvironment environment = updaterEnvironment(QProcessEnvironment::systemEnvironment(), installDir);
    environment.insert(QLatin1String(updaterRecordVariable), record);
    const QString updater = updaterExecutablePath();
    QString error;
    VERIFY_TEXT(copyUpdaterExecutable(QCoreApplication::applicationFilePath(), updater, error), error);
    const QStringList arguments = updaterArguments(path(QStringLiteral("新 版")), installDir, QLatin1String(ownExeName),
                                                   QCoreApplication::applicationPid(), path(QStringLiteral("清理")));
    QVERIFY(startUpdater({updater, arguments, QDir::toNativeSeparators(installDir), environment}));

    QJsonObject seen;
    readUpdaterRecord(record, seen);
    QCOMPARE(jsonStrings(seen.value(QStringLiteral("arguments"))), arguments);
    QCOMPARE(QDir(seen.value(QStringLiteral("cwd")).toString()).canonicalPath(), QDir(installDir).canonicalPath());
    QCOMPARE(seen.value(QStringLiteral("PATH")).toString(), environment.value(QStringLiteral("PATH")));
    QVERIFY(seen.value(QStringLiteral("PATH")).toString().startsWith(QDir::toNativeSeparators(installDir) + ';'));

    QVERIFY(!startUpdater(
        {path(QStringLiteral("missing.exe")), arguments, QDir::toNativeSeparators(installDir), environment}));
}

void WindowsHandoffTest::updateThroughWindow(const QList<ZipFixtureEntry> &entries)
{
    // The published archive, fetched by the window from a local folder as it would be from the
    // server, once the window's quiet start-up check is over.
    const QString published = path(QStringLiteral("published/next.zip"));
    QVERIFY(QDir().mkpath(path(QStringLiteral("published"))));
    writeZipFixture(published, entries);
    QTRY_VERIFY_WITH_TIMEOUT(windowAge.elapsed() > 1500 && !window->isUpdateBusy(), 20000);
    window->startInAppUpdate(QUrl::fromLocalFile(published).toString(), QStringLiteral("Kestrum-32.zip"),
                             QStringLiteral("v2"));
    QVERIFY(window->isUpdateBusy());
    QVERIFY(shownProgressDialog());
}

UpdateProgressDialog *WindowsHandoffTest::shownProgressDialog() const
{
    for (UpdateProgressDialog *dialog : window->findChildren<UpdateProgressDialog *>()) {
        if (dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

void WindowsHandoffTest::refusedArchiveThroughTheWindow()
{
    updateThroughWindow({{"Kestrum/Kestrum-32.exe", "MZ", ZipFixtureEntry::File, true},
                         {"..\\..\\evil.txt", "x", ZipFixtureEntry::File, false}});
    QTRY_VERIFY_WITH_TIMEOUT(dialogs->has(QStringLiteral("更新失败")), 60000);
    const QString text = dialogs->last(QStringLiteral("更新失败")).text;
    VERIFY_TEXT(
        text == QStringLiteral(
                    "解压更新包失败。\n\n更新包里有文件会被解压到更新目录之外（..\\..\\evil.txt），已拒绝整个更新包。"),
        text);
    QVERIFY(!window->isUpdateBusy());
    QVERIFY(!shownProgressDialog());
    QCOMPARE(powerShellRuns(), QStringList());
    QCOMPARE(treeOf(QDir::tempPath() + QStringLiteral("/Kestrum_update/extract_v2")), QStringList());
}

void WindowsHandoffTest::windowHandsOverAndQuits()
{
    const QString record = path(QStringLiteral("record.json"));
    qputenv(updaterRecordVariable, QDir::toNativeSeparators(record).toLocal8Bit());
    writeTestFile(updaterExecutablePath(), "old updater");
    updateThroughWindow({{"Kestrum v2/Kestrum-32.exe", "MZ new", ZipFixtureEntry::File, true},
                         {"Kestrum v2/platforms/qwindows.dll", "dll", ZipFixtureEntry::File, true}});

    // The application's event loop ends by itself once the updater runs; the window is never
    // closed. A box would mean the update failed.
    QEventLoop loop;
    QTimer watch;
    QElapsedTimer waited;
    connect(&watch, &QTimer::timeout, &loop, [&] {
        if (!dialogs->requests.isEmpty() || waited.hasExpired(60000))
            loop.exit(7);
    });
    waited.start();
    watch.start(50);
    const int loopResult = loop.exec();
    watch.stop();
    if (!dialogs->requests.isEmpty())
        QFAIL(dialogs->requests.first().text.toUtf8().constData());
    QCOMPARE(loopResult, 0);

    QCOMPARE(readTestFile(updaterExecutablePath()), readTestFile(QCoreApplication::applicationFilePath()));
    QVERIFY(!shownProgressDialog());
    QVERIFY(window->isUpdateBusy());
    VERIFY_TEXT(window->statusBar()->currentMessage() == QStringLiteral("正在打开更新窗口，主程序即将退出…"),
                window->statusBar()->currentMessage());
    QCOMPARE(powerShellRuns().size(), 1);

    const QString installDir = QCoreApplication::applicationDirPath();
    const QString downloadDir = QDir::tempPath() + QStringLiteral("/Kestrum_update");
    QJsonObject seen;
    readUpdaterRecord(record, seen);
    QCOMPARE(jsonStrings(seen.value(QStringLiteral("arguments"))),
             (QStringList{"--apply-update", "--src",
                          QDir::toNativeSeparators(downloadDir + QStringLiteral("/extract_v2/Kestrum v2")), "--dst",
                          QDir::toNativeSeparators(installDir), "--exe", "Kestrum-32.exe", "--wait-pid",
                          QString::number(QCoreApplication::applicationPid()), "--cleanup",
                          QDir::toNativeSeparators(downloadDir)}));
    // The updater loads Qt from copies beside itself, so none of the installation's libraries is
    // held while it replaces them.
    const QString runtimeDir = updaterDirectory();
    QVERIFY(seen.value(QStringLiteral("PATH")).toString().startsWith(QDir::toNativeSeparators(runtimeDir) + ';'));
    QCOMPARE(seen.value(QStringLiteral("QT_PLUGIN_PATH")).toString(), runtimeDir);
    QCOMPARE(seen.value(QStringLiteral("QT_QPA_PLATFORM_PLUGIN_PATH")).toString(),
             runtimeDir + QStringLiteral("/platforms"));
    QCOMPARE(readTestFile(runtimeDir + QStringLiteral("/Qt5Core.dll")), readTestFile(installDir + QStringLiteral("/Qt5Core.dll")));
    QVERIFY(QFileInfo::exists(runtimeDir + QStringLiteral("/platforms/qwindows.dll")));
    qunsetenv(updaterRecordVariable);
}

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--apply-update") == 0)
            return recordUpdaterStart(argc, argv);
    }
    QApplication app(argc, argv);
    WindowsHandoffTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_handoff_windows.moc"

// The updater mode as the Windows build runs it: the wait on a process handle, files replaced
// through a temporary copy moved over the old one (attributes kept, a file held open by another
// program left as it was, paths beyond MAX_PATH), and a whole update by the real program
// (kestrum_harness.exe) started as a child process, as the hand-over starts it.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <windows.h>

#include "platform/host.h"
#include "platform/win32/processfiles.h"
#include "support/testsupport.h"
#include "update/applyupdate.h"

namespace {

struct Dialog {
    QString kind;
    QString title;
    QString text;
};

// The name Windows' file functions take for path, whatever its length.
std::wstring win32Name(const QString &path)
{
    return win32LongPath(QDir::toNativeSeparators(path).toStdWString());
}

DWORD attributesOf(const QString &path)
{
    return GetFileAttributesW(win32Name(path).c_str());
}

void setAttributes(const QString &path, DWORD attributes)
{
    QVERIFY(SetFileAttributesW(win32Name(path).c_str(), attributes));
}

// A folder below base whose path is longer than length characters: Chinese names with spaces,
// each short enough for any file system.
QString deepFolder(const QString &base, int length)
{
    QString folder = base;
    for (int level = 1; folder.size() <= length; ++level)
        folder += QStringLiteral("/第%1层 目录 with a fairly long name %1").arg(level);
    return folder;
}

// Holds a file open the way a running program holds its DLLs: others may read it, nobody may
// write, rename or delete it.
class HeldFile {
public:
    explicit HeldFile(const QString &path)
        : handle(CreateFileW(win32Name(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    ~HeldFile()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;
    bool isHeld() const { return handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle;
};

QString besideTest(const QString &name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

} // namespace

class ApplyUpdateWindowsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void waitEndsWhenTheProcessEnds();
    void waitGivesUpAfterItsTime();
    void endedProcessIsNotWaitedFor();
    void replaceKeepsTheSourcesAttributes();
    void replaceLeavesAHeldFileAsItWas();
    void replaceDoesNotTakeADirectorysPlace();
    void longPathNames_data();
    void longPathNames();
    void replaceReachesBeyondMaxPath_data();
    void replaceReachesBeyondMaxPath();
    void updateReplacesTheInstallation();
    void updateReachesFilesBeyondMaxPath();

private:
    QString path(const QString &name) const { return dir->path() + QLatin1Char('/') + name; }
    // Starts this test program as a child that lives for ms milliseconds and, just before it
    // ends, writes marker: with the contents of watched when that is given (what the file was
    // like in its last moment).
    void startLingering(QProcess &child, int ms, const QString &marker, const QString &watched = QString());
    // The updater as the hand-over starts it: the harness copied into a directory of its own,
    // finding Qt in the folder it updates (here the test's folder, which nothing replaces), its
    // boxes logged to dialogs.jsonl and the program it starts recorded in record.
    QString copyUpdater() const;
    QProcessEnvironment updaterEnvironment(const QString &record) const;

    std::unique_ptr<QTemporaryDir> dir;
};

QString ApplyUpdateWindowsTest::copyUpdater() const
{
    const QString updater = path(QStringLiteral("Kestrum_updater_bin/Kestrum_updater.exe"));
    if (!QDir().mkpath(QFileInfo(updater).absolutePath())
        || !QFile::copy(besideTest(QStringLiteral("kestrum_harness.exe")), updater))
        return QString();
    return updater;
}

QProcessEnvironment ApplyUpdateWindowsTest::updaterEnvironment(const QString &record) const
{
    const QString qtDir = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), qtDir + QLatin1Char(';') + environment.value(QStringLiteral("PATH")));
    environment.insert(QStringLiteral("QT_PLUGIN_PATH"), qtDir);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM_PLUGIN_PATH"), qtDir + QStringLiteral("\\platforms"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("KESTRUM_HARNESS_DIALOG_LOG"), path(QStringLiteral("dialogs.jsonl")));
    environment.insert(QStringLiteral("KESTRUM_TEST_START_RECORD"), QDir::toNativeSeparators(record));
    return environment;
}

void ApplyUpdateWindowsTest::init()
{
    dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/更新 测试-XXXXXX"));
    QVERIFY(dir->isValid());
}

void ApplyUpdateWindowsTest::cleanup()
{
    dir.reset();
}

void ApplyUpdateWindowsTest::startLingering(QProcess &child, int ms, const QString &marker, const QString &watched)
{
    QStringList arguments{QStringLiteral("--linger"), QString::number(ms), marker};
    if (!watched.isEmpty())
        arguments << watched;
    child.start(QCoreApplication::applicationFilePath(), arguments);
    QVERIFY(child.waitForStarted());
}

void ApplyUpdateWindowsTest::waitEndsWhenTheProcessEnds()
{
    const QString marker = path(QStringLiteral("ended"));
    QProcess child;
    startLingering(child, 1000, marker);
    QVERIFY(!QFileInfo::exists(marker));
    QVERIFY(waitForProcessExit(child.processId(), 180000));
    QVERIFY(QFileInfo::exists(marker));
    QVERIFY(child.waitForFinished());
}

void ApplyUpdateWindowsTest::waitGivesUpAfterItsTime()
{
    QProcess child;
    startLingering(child, 60000, path(QStringLiteral("ended")));
    QVERIFY(!waitForProcessExit(child.processId(), 100));
    QCOMPARE(child.state(), QProcess::Running);
    child.kill();
    QVERIFY(child.waitForFinished());
}

void ApplyUpdateWindowsTest::endedProcessIsNotWaitedFor()
{
    QProcess child;
    startLingering(child, 0, path(QStringLiteral("ended")));
    const qint64 pid = child.processId();
    QVERIFY(child.waitForFinished());
    // A three-minute wait would run into the test's time limit.
    QVERIFY(waitForProcessExit(pid, 180000));
    QVERIFY(waitForProcessExit(0, 180000));
}

void ApplyUpdateWindowsTest::replaceKeepsTheSourcesAttributes()
{
    const QString source = path(QStringLiteral("new/hidden.dat"));
    const QString target = path(QStringLiteral("app/hidden.dat"));
    writeTestFile(source, "new");
    writeTestFile(target, "old");
    setAttributes(source, FILE_ATTRIBUTE_HIDDEN);
    QVERIFY(replaceWithCopy(source, target));
    QCOMPARE(readTestFile(target), QByteArray("new"));
    QVERIFY(attributesOf(target) & FILE_ATTRIBUTE_HIDDEN);
    QCOMPARE(filesBelow(path(QStringLiteral("app"))), QStringList{"hidden.dat"});
}

void ApplyUpdateWindowsTest::replaceLeavesAHeldFileAsItWas()
{
    const QString source = path(QStringLiteral("new/core.dll"));
    const QString target = path(QStringLiteral("app/core.dll"));
    writeTestFile(source, "new");
    writeTestFile(target, "old");
    {
        HeldFile held(target);
        QVERIFY(held.isHeld());
        QVERIFY(!replaceWithCopy(source, target));
    }
    QCOMPARE(readTestFile(target), QByteArray("old"));
    QCOMPARE(filesBelow(path(QStringLiteral("app"))), QStringList{"core.dll"});
    QVERIFY(replaceWithCopy(source, target)); // once it is free
    QCOMPARE(readTestFile(target), QByteArray("new"));
}

void ApplyUpdateWindowsTest::replaceDoesNotTakeADirectorysPlace()
{
    const QString source = path(QStringLiteral("new/plugin.dll"));
    const QString target = path(QStringLiteral("app/plugin.dll"));
    writeTestFile(source, "new");
    writeTestFile(target + QStringLiteral("/inside.txt"), "old");
    QVERIFY(!replaceWithCopy(source, target));
    QCOMPARE(readTestFile(target + QStringLiteral("/inside.txt")), QByteArray("old"));
    QCOMPARE(filesBelow(path(QStringLiteral("app"))), QStringList{"plugin.dll/inside.txt"});
}

void ApplyUpdateWindowsTest::longPathNames_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    const QString here = QDir::toNativeSeparators(QDir::currentPath());
    const QString drive = here.left(2);
    const QString longName = QStringLiteral("C:\\") + QString(120, QChar(0x5b89)) + QLatin1Char('\\') +
                             QString(200, QLatin1Char('x')) + QStringLiteral(".dll");
    QTest::newRow("drive path") << "C:\\Program Files\\Kestrum\\Qt5Core.dll"
                                << "\\\\?\\C:\\Program Files\\Kestrum\\Qt5Core.dll";
    QTest::newRow("forward slashes, dots") << "C:/app/./platforms/../Qt5Gui.dll" << "\\\\?\\C:\\app\\Qt5Gui.dll";
    QTest::newRow("doubled separators") << "C:\\app\\\\lib//x.dll" << "\\\\?\\C:\\app\\lib\\x.dll";
    QTest::newRow("longer than MAX_PATH") << longName << "\\\\?\\" + longName;
    QTest::newRow("network path") << "\\\\server\\share\\app\\x.dll" << "\\\\?\\UNC\\server\\share\\app\\x.dll";
    QTest::newRow("network path, forward slashes") << "//server/share/x.dll" << "\\\\?\\UNC\\server\\share\\x.dll";
    QTest::newRow("relative") << "lib\\x.dll" << "\\\\?\\" + here + (here.endsWith('\\') ? "" : "\\") + "lib\\x.dll";
    QTest::newRow("rooted on the current drive") << "\\app\\x.dll" << "\\\\?\\" + drive + "\\app\\x.dll";
    QTest::newRow("long form already") << "\\\\?\\C:\\app\\.\\x.dll" << "\\\\?\\C:\\app\\.\\x.dll";
    QTest::newRow("long network form already") << "\\\\?\\UNC\\server\\share\\x" << "\\\\?\\UNC\\server\\share\\x";
    QTest::newRow("device") << "\\\\.\\pipe\\kestrum" << "\\\\.\\pipe\\kestrum";
    QTest::newRow("empty") << "" << "";
}

void ApplyUpdateWindowsTest::longPathNames()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdWString(win32LongPath(path.toStdWString())), expected);
}

void ApplyUpdateWindowsTest::replaceReachesBeyondMaxPath_data()
{
    QTest::addColumn<bool>("deepSource");
    QTest::addColumn<bool>("deepTarget");
    QTest::addColumn<bool>("oldTarget");
    QTest::addColumn<bool>("held");
    QTest::newRow("deep target, replaced") << false << true << true << false;
    QTest::newRow("deep target, new file") << false << true << false << false;
    QTest::newRow("deep source") << true << false << true << false;
    QTest::newRow("both deep") << true << true << true << false;
    QTest::newRow("deep target held by another program") << false << true << true << true;
}

void ApplyUpdateWindowsTest::replaceReachesBeyondMaxPath()
{
    QFETCH(bool, deepSource);
    QFETCH(bool, deepTarget);
    QFETCH(bool, oldTarget);
    QFETCH(bool, held);
    // MAX_PATH counts the terminating zero: 259 characters is the longest plain name.
    const QString sourceDir = deepSource ? deepFolder(path(QStringLiteral("new")), 280) : path(QStringLiteral("new"));
    const QString targetDir = deepTarget ? deepFolder(path(QStringLiteral("app")), 280) : path(QStringLiteral("app"));
    const QString source = sourceDir + QStringLiteral("/插件 plugin.dll");
    const QString target = targetDir + QStringLiteral("/插件 plugin.dll");
    QVERIFY(QDir::toNativeSeparators(deepSource ? source : target).size() >= MAX_PATH);
    writeTestFile(source, "new");
    QVERIFY(QDir().mkpath(targetDir));
    if (oldTarget)
        writeTestFile(target, "old");

    if (held) {
        HeldFile holder(target);
        QVERIFY(holder.isHeld());
        QVERIFY(!replaceWithCopy(source, target));
    } else {
        QVERIFY(replaceWithCopy(source, target));
    }
    QCOMPARE(readTestFile(target), QByteArray(held ? "old" : "new"));
    // Nothing else beside it: the temporary copy went in the move, or was removed.
    QCOMPARE(QDir(targetDir).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"插件 plugin.dll"});
}

void ApplyUpdateWindowsTest::updateReplacesTheInstallation()
{
    // The download folder the updater deletes is the tool's own: Kestrum_update in the temporary
    // folder both share.
    const QString temp = path(QStringLiteral("temp"));
    const QString download = temp + QStringLiteral("/Kestrum_update");
    const QString source = download + QStringLiteral("/extract_v2/Kestrum");
    const QString target = path(QStringLiteral("安装 目录"));
    const QString record = path(QStringLiteral("started.txt"));
    writeTestFile(download + QStringLiteral("/update.zip"), "zip");
    QVERIFY(QDir().mkpath(source));
    QVERIFY(QFile::copy(besideTest(QStringLiteral("kestrum_startrecorder.exe")),
                        source + QStringLiteral("/Kestrum-32.exe")));
    writeTestFile(source + QStringLiteral("/platforms/qwindows.dll"), "new plugin");
    writeTestFile(source + QStringLiteral("/hidden.dat"), "new hidden");
    setAttributes(source + QStringLiteral("/hidden.dat"), FILE_ATTRIBUTE_HIDDEN);
    writeTestFile(source + QStringLiteral("/Qt5Core.dll"), "new core");
    writeTestFile(target + QStringLiteral("/Kestrum-32.exe"), "old program");
    writeTestFile(target + QStringLiteral("/platforms/qwindows.dll"), "old plugin");
    writeTestFile(target + QStringLiteral("/Qt5Core.dll"), "old core");
    // Held too, but the new build brings it unchanged: nothing to report.
    writeTestFile(source + QStringLiteral("/Qt5Gui.dll"), "same gui");
    writeTestFile(target + QStringLiteral("/Qt5Gui.dll"), "same gui");

    const QString updater = copyUpdater();
    QVERIFY(!updater.isEmpty());
    QProcessEnvironment environment = updaterEnvironment(record);
    environment.insert(QStringLiteral("TMP"), QDir::toNativeSeparators(temp));
    environment.insert(QStringLiteral("TEMP"), QDir::toNativeSeparators(temp));

    // The old program still holds a file: it stays, and the update reports it.
    HeldFile held(target + QStringLiteral("/Qt5Core.dll"));
    QVERIFY(held.isHeld());
    HeldFile heldUnchanged(target + QStringLiteral("/Qt5Gui.dll"));
    QVERIFY(heldUnchanged.isHeld());
    QProcess oldProgram;
    const QString seen = path(QStringLiteral("seen-by-old-program"));
    // Long enough to outlast the updater's own start under wine, so a missing wait would show.
    startLingering(oldProgram, 5000, seen, target + QStringLiteral("/platforms/qwindows.dll"));

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(updater, {QStringLiteral("--apply-update"), QStringLiteral("--src"), QDir::toNativeSeparators(source),
                            QStringLiteral("--dst"), QDir::toNativeSeparators(target), QStringLiteral("--exe"),
                            QStringLiteral("Kestrum-32.exe"), QStringLiteral("--wait-pid"),
                            QString::number(oldProgram.processId()), QStringLiteral("--cleanup"),
                            QDir::toNativeSeparators(download)});
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(oldProgram.waitForFinished());
    QCOMPARE(readTestFile(seen), QByteArray("old plugin")); // nothing was replaced before it ended

    QList<Dialog> dialogs;
    const QList<QByteArray> lines = readTestFile(path(QStringLiteral("dialogs.jsonl"))).split('\n');
    for (const QByteArray &line : lines) {
        if (line.isEmpty())
            continue;
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        dialogs << Dialog{object.value(QStringLiteral("kind")).toString(),
                          object.value(QStringLiteral("title")).toString(),
                          object.value(QStringLiteral("text")).toString()};
    }
    QCOMPARE(dialogs.size(), 1);
    QCOMPARE(dialogs.first().kind, QStringLiteral("warning"));
    QVERIFY2(dialogs.first().text ==
                 QStringLiteral("有 1 个文件未能覆盖（可能仍被占用）。\n最后失败：Qt5Core.dll\n\n将尝试启动程序。"),
             dialogs.first().text.toUtf8());

    QCOMPARE(readTestFile(target + QStringLiteral("/Qt5Core.dll")), QByteArray("old core"));
    QCOMPARE(readTestFile(target + QStringLiteral("/platforms/qwindows.dll")), QByteArray("new plugin"));
    QCOMPARE(readTestFile(target + QStringLiteral("/hidden.dat")), QByteArray("new hidden"));
    QVERIFY(attributesOf(target + QStringLiteral("/hidden.dat")) & FILE_ATTRIBUTE_HIDDEN);
    QCOMPARE(filesBelow(target),
             (QStringList{"Kestrum-32.exe", "Qt5Core.dll", "Qt5Gui.dll", "hidden.dat", "platforms/qwindows.dll"}));

    // The new program was started in the installation directory.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(record), 30000);
    const QStringList started = QString::fromUtf8(readTestFile(record)).split(QLatin1Char('\n'));
    QVERIFY2(started.size() >= 2, readTestFile(record).constData());
    QCOMPARE(QDir(started.at(0)).canonicalPath(), QDir(target).canonicalPath());
    QCOMPARE(QFileInfo(started.at(1)).canonicalFilePath(),
             QFileInfo(target + QStringLiteral("/Kestrum-32.exe")).canonicalFilePath());
    QVERIFY(!QFileInfo::exists(download));
    QVERIFY(QFileInfo::exists(updater));
}

void ApplyUpdateWindowsTest::updateReachesFilesBeyondMaxPath()
{
    // The installation itself sits at an ordinary depth; files deep inside the new build end up
    // beyond MAX_PATH there.
    const QString source = path(QStringLiteral("Kestrum_update/extract_v2/Kestrum"));
    const QString target = path(QStringLiteral("安装 目录"));
    const QString deep = deepFolder(QStringLiteral("resources"), 300 - target.size()) + QStringLiteral("/皮肤.json");
    QVERIFY(QDir::toNativeSeparators(target + QLatin1Char('/') + deep).size() >= MAX_PATH);
    QVERIFY(QDir().mkpath(source));
    QVERIFY(QFile::copy(besideTest(QStringLiteral("kestrum_startrecorder.exe")),
                        source + QStringLiteral("/Kestrum-32.exe")));
    writeTestFile(source + QLatin1Char('/') + deep, "new skin");
    writeTestFile(target + QLatin1Char('/') + deep, "old skin");
    writeTestFile(target + QStringLiteral("/Kestrum-32.exe"), "old program");

    const QString updater = copyUpdater();
    QVERIFY(!updater.isEmpty());
    const QProcessEnvironment environment = updaterEnvironment(path(QStringLiteral("started.txt")));

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(updater, {QStringLiteral("--apply-update"), QStringLiteral("--src"), QDir::toNativeSeparators(source),
                            QStringLiteral("--dst"), QDir::toNativeSeparators(target)});
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    // No box: a file that could not be replaced would have been reported.
    QVERIFY2(!QFileInfo::exists(path(QStringLiteral("dialogs.jsonl"))),
             readTestFile(path(QStringLiteral("dialogs.jsonl"))).constData());
    QCOMPARE(readTestFile(target + QLatin1Char('/') + deep), QByteArray("new skin"));
    QCOMPARE(filesBelow(target), (QStringList{QStringLiteral("Kestrum-32.exe"), deep}));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(path(QStringLiteral("started.txt"))), 30000);
    // The new program works in the installation folder, which can go once it has ended.
    QTRY_VERIFY_WITH_TIMEOUT(QDir(target).removeRecursively(), 30000);
}

int main(int argc, char *argv[])
{
    // The child of the wait tests: lingers, notes that it is about to end, ends.
    if ((argc == 4 || argc == 5) && qstrcmp(argv[1], "--linger") == 0) {
        QCoreApplication app(argc, argv);
        const QStringList arguments = QCoreApplication::arguments();
        QThread::msleep(arguments.at(2).toULong());
        const QByteArray seen = arguments.size() > 4 ? readTestFile(arguments.at(4)) : QByteArray();
        QFile marker(arguments.at(3));
        return marker.open(QIODevice::WriteOnly) && marker.write(seen) == seen.size() ? 0 : 1;
    }
    QCoreApplication app(argc, argv);
    ApplyUpdateWindowsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_applyupdate_windows.moc"

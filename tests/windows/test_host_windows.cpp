// The Windows host layer as the Windows build of the tool uses it: native paths everywhere,
// programs started directly, the per-user temporary directory, CopyFileW, the registry.
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/host.h"
#include "support/testsupport.h"

class HostWindowsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void compilerPathsAreNative_data();
    void compilerPathsAreNative();
    void programsStartDirectly();
    void nothingToPrepareForTheCompiler();
    void temporaryRootIsTheUsersTemp();
    void fullLocalPaths_data();
    void fullLocalPaths();
    void pathsCompareWithoutCase();
    void fileDataIsCopiedExactly_data();
    void fileDataIsCopiedExactly();
    void fileCopyFailures();
    void fileDataReachesBeyondMaxPath();
    void detachedProgramRunsInItsDirectory();
    void stoppingEndsARunningProcess();
    void compilerStartsDirectlyWithItsArguments();
    void extensionOwnersComeFromTheRegistry();

private:
    std::unique_ptr<QTemporaryDir> dir;
};

void HostWindowsTest::init()
{
    dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/主机 测试-XXXXXX"));
    QVERIFY(dir->isValid());
}

void HostWindowsTest::compilerPathsAreNative_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("drive path") << QStringLiteral("C:/Users/张三/My App/a.iss") << QStringLiteral("C:\\Users\\张三\\My App\\a.iss");
    QTest::newRow("already native") << QStringLiteral("D:\\out\\b.exe") << QStringLiteral("D:\\out\\b.exe");
    QTest::newRow("network share") << QStringLiteral("//server/share/x.ico") << QStringLiteral("\\\\server\\share\\x.ico");
    QTest::newRow("relative") << QStringLiteral("files/setup.ico") << QStringLiteral("files\\setup.ico");
}

void HostWindowsTest::compilerPathsAreNative()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(compilerPath(path), expected);
}

void HostWindowsTest::programsStartDirectly()
{
    const QStringList arguments = {QStringLiteral("/O") + QDir::toNativeSeparators(dir->path()), QStringLiteral("C:\\a b\\c.iss")};
    const ProgramLaunch launch = hostLaunch(QStringLiteral("C:\\tools\\innosetup\\ISCC.exe"), arguments);
    QCOMPARE(launch.program, QStringLiteral("C:\\tools\\innosetup\\ISCC.exe"));
    QCOMPARE(launch.arguments, arguments);
    QVERIFY(!launch.throughWine);
}

void HostWindowsTest::nothingToPrepareForTheCompiler()
{
    QVERIFY(compilerWinePrefix().isEmpty());
    QVERIFY(!compilerNeedsPreparation(QStringLiteral("C:\\tools\\innosetup\\ISCC.exe")));
}

void HostWindowsTest::temporaryRootIsTheUsersTemp()
{
    // The per-user temporary directory is private already: the fixed-name work directories sit
    // right in it (%TEMP%\Kestrum_build).
    const QString root = privateTempRoot();
    QCOMPARE(QDir(root).canonicalPath(), QDir(QDir::tempPath()).canonicalPath());
    QCOMPARE(QDir::toNativeSeparators(QDir(root).canonicalPath()).toLower(),
             QDir::toNativeSeparators(QDir(QString::fromLocal8Bit(qgetenv("TEMP"))).canonicalPath()).toLower());
}

void HostWindowsTest::fullLocalPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("full");
    QTest::newRow("drive, back slash") << QStringLiteral("C:\\x") << true;
    QTest::newRow("drive, slash, lower case") << QStringLiteral("d:/x/y") << true;
    QTest::newRow("share") << QStringLiteral("\\\\server\\share\\x") << true;
    QTest::newRow("share with slashes") << QStringLiteral("//server/share") << true;
    QTest::newRow("current drive's root") << QStringLiteral("\\x") << false;
    QTest::newRow("drive-relative") << QStringLiteral("C:x") << false;
    QTest::newRow("relative") << QStringLiteral("x\\y") << false;
    QTest::newRow("server without share") << QStringLiteral("\\\\server") << false;
    QTest::newRow("empty") << QString() << false;
}

void HostWindowsTest::fullLocalPaths()
{
    QFETCH(QString, path);
    QFETCH(bool, full);
    QCOMPARE(isFullLocalPath(path), full);
}

void HostWindowsTest::pathsCompareWithoutCase()
{
    QCOMPARE(hostPathCaseSensitivity(), Qt::CaseInsensitive);
}

void HostWindowsTest::fileDataIsCopiedExactly_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("empty") << 0;
    QTest::newRow("small") << 17;
    QTest::newRow("several blocks, not a multiple") << 3 * 256 * 1024 + 5;
}

void HostWindowsTest::fileDataIsCopiedExactly()
{
    QFETCH(int, size);
    QByteArray content(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        content[i] = char((i * 131) ^ (i >> 8));
    const QString source = dir->filePath(QStringLiteral("源 文件.bin"));
    const QString target = dir->filePath(QStringLiteral("目标 文件.bin"));
    writeTestFile(source, content);
    writeTestFile(target, QByteArray(size + 1000, 'x')); // a longer old file is replaced whole
    QVERIFY(copyFileData(source, target));
    QCOMPARE(readTestFile(target), content);
}

void HostWindowsTest::fileCopyFailures()
{
    const QString source = dir->filePath(QStringLiteral("exists.bin"));
    writeTestFile(source, "data");
    QVERIFY(!copyFileData(dir->filePath(QStringLiteral("missing.bin")), dir->filePath(QStringLiteral("out.bin"))));
    QVERIFY(!QFileInfo::exists(dir->filePath(QStringLiteral("out.bin"))));
    QVERIFY(!copyFileData(source, dir->filePath(QStringLiteral("no/such/dir/out.bin"))));
    QVERIFY(!copyFileData(source, dir->path())); // a directory is no target
}

void HostWindowsTest::fileDataReachesBeyondMaxPath()
{
    // A staging or updater folder deep enough that its files lie beyond MAX_PATH (260 characters
    // with the terminating zero), given in the tool's own form with forward slashes.
    QString deep = dir->path();
    for (int level = 1; deep.size() < 280; ++level)
        deep += QStringLiteral("/第%1层 目录 with a fairly long name").arg(level);
    QVERIFY(QDir().mkpath(deep));
    const QString source = deep + QStringLiteral("/源 文件.bin");
    const QString target = deep + QStringLiteral("/目标 文件.bin");
    writeTestFile(source, "deep data");
    QVERIFY(copyFileData(source, target));
    QCOMPARE(readTestFile(target), QByteArray("deep data"));
    QVERIFY(copyFileData(source, dir->filePath(QStringLiteral("shallow.bin"))));
    QCOMPARE(readTestFile(dir->filePath(QStringLiteral("shallow.bin"))), QByteArray("deep data"));
}

void HostWindowsTest::detachedProgramRunsInItsDirectory()
{
    const QString workDir = dir->filePath(QStringLiteral("工作 目录"));
    QVERIFY(QDir().mkpath(workDir));
    QVERIFY(startHostProgramDetached(QStringLiteral("cmd.exe"),
                                     {QStringLiteral("/c"), QStringLiteral("echo started>marker.txt")}, workDir));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(workDir + QStringLiteral("/marker.txt")), 30000);
    QVERIFY(!startHostProgramDetached(dir->filePath(QStringLiteral("missing.exe")), {}));
}

void HostWindowsTest::stoppingEndsARunningProcess()
{
    std::unique_ptr<QProcess> process(createHostProcess(nullptr));
    // cmd waits for its input for as long as the pipe stays open.
    process->start(QStringLiteral("cmd.exe"), {QStringLiteral("/q"), QStringLiteral("/k")});
    QVERIFY(process->waitForStarted(30000));
    QTest::qWait(200);
    QCOMPARE(process->state(), QProcess::Running);
    stopHostProcess(*process);
    QCOMPARE(process->state(), QProcess::NotRunning);
}

void HostWindowsTest::compilerStartsDirectlyWithItsArguments()
{
    // This program stands in for the compiler (see main): the tool passes native paths with
    // spaces and Chinese names, which must arrive whole, one argument each.
    const QString record = dir->filePath(QStringLiteral("参数.txt"));
    const QString scriptArgument = QDir::toNativeSeparators(dir->filePath(QStringLiteral("my script.iss")));
    QProcess process;
    startCompiler(process, QDir::toNativeSeparators(QCoreApplication::applicationFilePath()),
                  {QStringLiteral("--echo-arguments"), record, QStringLiteral("/Qp"), scriptArgument});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 7);
    QCOMPARE(QString::fromUtf8(readTestFile(record)).split(QLatin1Char('\n')),
             QStringList({QStringLiteral("/Qp"), scriptArgument}));
}

void HostWindowsTest::extensionOwnersComeFromTheRegistry()
{
    // ".ini" belongs to "inifile" on every Windows and in every wine prefix.
    QCOMPARE(extensionOwner(QStringLiteral(".ini")).toLower(), QStringLiteral("inifile"));
    QCOMPARE(extensionOwner(QStringLiteral(".kestrum-nobody-owns-this")), QString());

    // A value with spaces around it, as careless installers write it, comes back trimmed.
    const QString key = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Classes\\.kestrumhosttest");
    QSettings classes(key, QSettings::NativeFormat);
    classes.setValue(QStringLiteral("."), QStringLiteral("  Kestrum.HostTest  "));
    classes.sync();
    QCOMPARE(extensionOwner(QStringLiteral(".kestrumhosttest")), QStringLiteral("Kestrum.HostTest"));
    classes.remove(QString());
    classes.sync();
    QCOMPARE(extensionOwner(QStringLiteral(".kestrumhosttest")), QString());
}

// "--echo-arguments <file> <arguments...>" makes this program a stand-in compiler: it writes the
// arguments it got, one per line in UTF-8, to the file and exits with 7.
int main(int argc, char *argv[])
{
    if (argc >= 3 && qstrcmp(argv[1], "--echo-arguments") == 0) {
        QCoreApplication app(argc, argv);
        const QStringList arguments = QCoreApplication::arguments(); // from the wide command line
        QFile record(arguments.at(2));
        if (!record.open(QIODevice::WriteOnly))
            return 1;
        record.write(arguments.mid(3).join(QLatin1Char('\n')).toUtf8());
        return 7;
    }
    QTEST_MAIN_IMPL(HostWindowsTest)
}
#include "test_host_windows.moc"

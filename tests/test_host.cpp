// The host layer off Windows: paths in the compiler's form, Windows programs started through
// wine, and the private root of the fixed-name work directories.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/host.h"
#include "support/testsupport.h"

namespace {

// Uses lstat, so a symbolic link reports its own mode and not its target's. The mask drops the
// file type and keeps the permission, setuid, setgid and sticky bits. A failed lookup gives 0,
// which can't pass the comparisons with 0700 below.
mode_t modeOf(const QString &path)
{
    struct stat info;
    return lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

} // namespace

// Qt Test runs the private slots in declaration order on one object, and a slot ending in _data
// supplies the rows for the slot it is named after.
class HostTest : public QObject {
    Q_OBJECT

private slots:
    void compilerPaths_data();
    void compilerPaths();
    void windowsProgramsRunThroughWine();
    void otherProgramsRunDirectly();
    void privateTempRootInsideSharedTemp();
    void fileDataIsCopiedExactly_data();
    void fileDataIsCopiedExactly();
    void fileCopyFailures();

private:
    // Shared by all the tests and removed with the object. Files stay from one test to the next,
    // so a new test needs names of its own; fileCopyFailures, for one, relies on out.bin not
    // existing.
    QTemporaryDir dir;
};

void HostTest::compilerPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("absolute") << "/tmp/app" << "Z:\\tmp\\app";
    QTest::newRow("absolute with spaces and Chinese") << "/home/u/绿色 工具/a.ico" << "Z:\\home\\u\\绿色 工具\\a.ico";
    // The root keeps its trailing backslash, since "Z:" alone would mean the current directory on
    // that drive.
    QTest::newRow("root") << "/" << "Z:\\";
    // Without a leading slash only the separators change and no drive is added.
    QTest::newRow("relative") << "bin/demo.exe" << "bin\\demo.exe";
    QTest::newRow("bare name") << "demo.exe" << "demo.exe";
    QTest::newRow("already Windows form") << "C:\\Tools\\a.exe" << "C:\\Tools\\a.exe";
    QTest::newRow("empty") << "" << "";
}

void HostTest::compilerPaths()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(compilerPath(path), expected);
}

void HostTest::windowsProgramsRunThroughWine()
{
    const QString program = dir.filePath(QStringLiteral("ISCC.exe"));
    // The explicit length keeps the final zero byte; without it the array would end after three
    // bytes.
    writeTestFile(program, QByteArray("MZ\x90\x00", 4));
    const ProgramLaunch launch = hostLaunch(program, {QStringLiteral("/tmp/w/setup_silent.iss"), QStringLiteral("--base"),
                                                      QStringLiteral("relative/x")});
    QVERIFY(launch.throughWine);
    // The real program moves to the front of the arguments and keeps its Unix path, while the
    // absolute script path after it is converted.
    QCOMPARE(launch.program, QStringLiteral("wine"));
    // Absolute paths in wine's drive form (the compiler takes "/..." for a switch); the rest as is.
    QCOMPARE(launch.arguments, (QStringList{program, QStringLiteral("Z:\\tmp\\w\\setup_silent.iss"),
                                            QStringLiteral("--base"), QStringLiteral("relative/x")}));
}

void HostTest::otherProgramsRunDirectly()
{
    const QString script = dir.filePath(QStringLiteral("fake_iscc.sh"));
    writeTestFile(script, "#!/bin/sh\n");
    const QString missing = dir.filePath(QStringLiteral("missing.exe"));
    // The missing file shows that an .exe name alone doesn't select wine. In a direct launch the
    // absolute argument keeps its slashes.
    for (const QString &program : {script, missing}) {
        const ProgramLaunch launch = hostLaunch(program, {QStringLiteral("/tmp/a.iss")});
        QVERIFY(!launch.throughWine);
        QCOMPARE(launch.program, program);
        QCOMPARE(launch.arguments, QStringList{QStringLiteral("/tmp/a.iss")});
    }
}

void HostTest::privateTempRootInsideSharedTemp()
{
    const QByteArray savedTmp = qgetenv("TMPDIR");
    const QString mineName = QStringLiteral("kestrum-%1").arg(geteuid());

    // A temporary directory of our own that no one else may write: used as it is.
    const QString own = dir.filePath(QStringLiteral("own"));
    QVERIFY(QDir().mkpath(own));
    // mkpath's permissions depend on the umask, so the mode is set explicitly.
    QVERIFY(chmod(QFile::encodeName(own).constData(), 0700) == 0);
    qputenv("TMPDIR", QFile::encodeName(own));
    QCOMPARE(privateTempRoot(), own);

    // A shared one (like /tmp): a directory of this user's own inside it, mode 0700.
    const QString shared = dir.filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkpath(shared));
    QVERIFY(chmod(QFile::encodeName(shared).constData(), 01777) == 0);
    qputenv("TMPDIR", QFile::encodeName(shared));
    const QString root = privateTempRoot();
    QCOMPARE(root, shared + QLatin1Char('/') + mineName);
    QCOMPARE(modeOf(root), mode_t(0700));
    // A second call has to accept the directory made by the first, not create another.
    QCOMPARE(privateTempRoot(), root);

    // Someone planted a link under our name: it is not followed; a fresh private directory is used.
    const QString planted = dir.filePath(QStringLiteral("planted"));
    QVERIFY(QDir().mkpath(planted));
    QVERIFY(chmod(QFile::encodeName(planted).constData(), 01777) == 0);
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    // The link leads to a real directory, so a check that followed links would accept it.
    QVERIFY(QFile::link(elsewhere, planted + QLatin1Char('/') + mineName));
    qputenv("TMPDIR", QFile::encodeName(planted));
    const QString fallback = privateTempRoot();
    // The trailing dash demands a suffixed name, which rules out the link's own path.
    QVERIFY2(fallback.startsWith(planted + QLatin1Char('/') + mineName + QLatin1Char('-')), qPrintable(fallback));
    // isDir follows links, so isSymLink is needed as well.
    QVERIFY(QFileInfo(fallback).isDir() && !QFileInfo(fallback).isSymLink());
    QCOMPARE(modeOf(fallback), mode_t(0700));
    QVERIFY(QDir(elsewhere).isEmpty());

    qputenv("TMPDIR", savedTmp);
}

void HostTest::fileDataIsCopiedExactly_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("empty") << 0;
    QTest::newRow("small") << 17;
    // This is 786437 bytes; copying in 256 KiB blocks, for example, would leave a tail of 5.
    QTest::newRow("several blocks, not a multiple") << 3 * 256 * 1024 + 5;
}

void HostTest::fileDataIsCopiedExactly()
{
    QFETCH(int, size);
    QByteArray content(size, Qt::Uninitialized);
    // Fills every byte of the uninitialized buffer. The shifted term makes neighbouring 256-byte
    // runs differ: byte 0 is 0, byte 256 is 1.
    for (int i = 0; i < size; ++i)
        content[i] = char((i * 131) ^ (i >> 8));
    const QString source = dir.filePath(QStringLiteral("source.bin"));
    const QString target = dir.filePath(QStringLiteral("目标 文件.bin"));
    writeTestFile(source, content);
    writeTestFile(target, QByteArray(size + 1000, 'x')); // a longer old file is replaced whole
    QVERIFY(copyFileData(source, target));
    QFile copied(target);
    QVERIFY(copied.open(QIODevice::ReadOnly));
    // Comparing the whole file also catches leftovers: in the empty row the target must shrink
    // from 1000 bytes to none.
    QCOMPARE(copied.readAll(), content);
}

void HostTest::fileCopyFailures()
{
    const QString source = dir.filePath(QStringLiteral("exists.bin"));
    writeTestFile(source, "data");
    QVERIFY(!copyFileData(dir.filePath(QStringLiteral("missing.bin")), dir.filePath(QStringLiteral("out.bin"))));
    // A failed copy from a missing source must not leave an empty target behind.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("out.bin"))));
    // Missing parent directories make the copy fail; they are not created.
    QVERIFY(!copyFileData(source, dir.filePath(QStringLiteral("no/such/dir/out.bin"))));
    QVERIFY(!copyFileData(source, dir.path())); // a directory is no target
}

QTEST_MAIN(HostTest)
#include "test_host.moc"

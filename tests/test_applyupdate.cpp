// The updater mode: its pure parts (the command line, the file list, the program names), the
// host operations it rests on (waiting for a process by id, replacing a file in one step), whole
// runs of the real program (kestrum_harness) as a child process against installations made here,
// and a run in this process whose window is told to close while it copies.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include "buildconstants.h"
#include "platform/host.h"
#include "support/dialogrecorder.h"
#include "support/testsupport.h"
#include "update/applyupdate.h"
#include "update/updaterwindow.h"

namespace {

struct Dialog {
    QString kind;
    QString title;
    QString text;
};

// The exit code stays -1 when the run timed out or crashed. A normal exit on this platform gives 0
// to 255, so -1 cannot be mistaken for a result of the updater.
struct UpdaterRun {
    int exitCode = -1;
    QList<Dialog> dialogs;
};

// Uses lstat(), so a symbolic link is examined itself and not what it points to. The mask drops
// the file type: a regular file's 0100640 gives 0640. A failed lookup gives 0, which differs from
// the modes the tests expect.
mode_t modeOf(const QString &path)
{
    struct stat info;
    return lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// A stand-in for the new program: notes where it was started (its working directory) in a file
// named after itself, so a test can tell which candidate ran and where.
void writeRecordingProgram(const QString &path, const QString &recordDir)
{
    // The record's path is written into the script, so a copy installed elsewhere still reports to
    // this directory. A program at "app/Kestrum.exe" leaves "Kestrum.exe.started" here, the name
    // that startedIn() looks for.
    const QString record = recordDir + QLatin1Char('/') + QFileInfo(path).fileName() + QStringLiteral(".started");
    // The script writes a temporary file and renames it, so whoever sees the record sees it
    // complete. pwd -P resolves links, which is why the tests compare with canonicalPath(). The
    // single quotes keep the spaces of the test directory's name together.
    writeTestFile(path, QStringLiteral("#!/bin/sh\npwd -P > '%1.tmp' && mv '%1.tmp' '%1'\n").arg(record).toUtf8());
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                            QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
}

// Takes a copy, so callers can pass a braced list and keep the order of their own. It serves
// comparisons where the order in which files were found does not matter.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

// Qt Test runs the private slots by name: initTestCase() once, then for each test its _data
// function, if it has one, and after that init(), the test and cleanup() for each row. No
// directory exists while a _data function runs, so rows hold relative names or placeholders
// instead of results of path().
class ApplyUpdateTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void updaterInvocation_data();
    void updaterInvocation();
    void argumentValues_data();
    void argumentValues();
    void filesAreCollectedBelowTheSource();
    void directoryLinksAreNotFollowed();
    void programCandidates_data();
    void programCandidates();

    void waitEndsWhenTheProcessEnds();
    void waitGivesUpAfterItsTime();
    void noWaitForIdsOfNoProcess_data();
    void noWaitForIdsOfNoProcess();
    void replaceWritesTheSourceInOneStep_data();
    void replaceWritesTheSourceInOneStep();
    void replaceFailureKeepsTheOldFile_data();
    void replaceFailureKeepsTheOldFile();

    void failuresEndWithTheirCode_data();
    void failuresEndWithTheirCode();
    void updateReplacesTheInstallation();
    void updateWaitsForTheOldProgram();
    void updateDoesNotWaitForEndedOrInvalidIds_data();
    void updateDoesNotWaitForEndedOrInvalidIds();
    void fileThatCannotBeReplacedIsReported();
    void missingProgramFallsBackInOrder_data();
    void missingProgramFallsBackInOrder();
    void cleanupThatHoldsTheInstallationStays();
    void windowStaysWhileTheUpdaterCopies_data();
    void windowStaysWhileTheUpdaterCopies();
    void onlyTheToolsDownloadFolderIsCleanedUp_data();
    void onlyTheToolsDownloadFolderIsCleanedUp();

private:
    // The options follow "--apply-update" on the child's command line unchanged and in the order
    // given, which matters to rows that leave an option without its value.
    UpdaterRun runUpdater(const QStringList &options);
    // Joins text without looking at the disk, and uses dir without a null check, so it must not be
    // called from a _data function or after cleanup().
    QString path(const QString &name) const { return dir->path() + QLatin1Char('/') + name; }
    QString startedIn(const QString &programName);

    // Owns the whole tree of one test run, the harness copy and the start records included.
    // Destroying it removes them from the disk.
    std::unique_ptr<QTemporaryDir> dir;
    // Absolute path of the program copy inside dir, set anew by init(). It lies outside the "tmp"
    // folder, so removing the download there does not touch it.
    QString harness;
};

void ApplyUpdateTest::initTestCase()
{
    // The harness's Qt wants its runtime directory to exist.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The child inherits this variable through systemEnvironment(). When it is unset there is
    // nothing to prepare.
    if (!runtime.isEmpty()) {
        QDir().mkpath(runtime);
        // Qt expects mode 0700 on the runtime directory and prints a warning for another mode,
        // which would end up in the test's output.
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

void ApplyUpdateTest::init()
{
    // The space and the Chinese characters become part of each path made by path(), so file name
    // encoding, argument passing and quoting are exercised throughout. QTemporaryDir replaces the
    // X's with random characters, so the rows do not share a directory.
    dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/更新 测试-XXXXXX"));
    QVERIFY(dir->isValid());
    // The updater runs as the hand-over runs it: a copy of the program in a directory of its own.
    QVERIFY(QDir().mkpath(path(QStringLiteral("tmp"))));
    // QFile::copy() does not create missing directories, so this one must exist before the harness
    // is copied.
    QVERIFY(QDir().mkpath(path(QStringLiteral("updater_bin"))));
    harness = path(QStringLiteral("updater_bin/Kestrum_updater"));
    // The copy keeps the permissions of the original, so it can be started. QFile::copy() refuses
    // to overwrite, which is no obstacle in a fresh directory.
    QVERIFY(QFile::copy(QStringLiteral(KESTRUM_HARNESS_PATH), harness));
}

void ApplyUpdateTest::cleanup()
{
    // Removes the start records along with everything else. A record left by one row could
    // otherwise satisfy startedIn() in the next, although no program ran.
    dir.reset();
}

// Runs one updater process to its end and returns its exit code and the dialogs it logged. QVERIFY
// contains a plain return and so cannot stand in a function with a result; failures are reported
// with qFail() and leave the exit code at -1.
UpdaterRun ApplyUpdateTest::runUpdater(const QStringList &options)
{
    UpdaterRun run;
    const QString log = path(QStringLiteral("dialogs.jsonl"));
    // A test may run the updater several times in one directory, as
    // cleanupThatHoldsTheInstallationStays() does. Without this, dialogs of an earlier run could
    // be counted again.
    QFile::remove(log);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KESTRUM_HARNESS_DIALOG_LOG"), log);
    // QDir::tempPath() follows TMPDIR on Unix, so the child's temporary root is the test's own
    // "tmp", where the tests put "Kestrum_update". Without this line the updater would work with
    // the system's temporary directory.
    environment.insert(QStringLiteral("TMPDIR"), path(QStringLiteral("tmp")));
    // The offscreen platform lets the child create its windows without a display server.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    // The child's error output goes straight to that of the test, so its warnings show up beside
    // the test results.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Relative paths of a faulty command line land in the test's directory.
    QDir().mkpath(path(QStringLiteral("work")));
    process.setWorkingDirectory(path(QStringLiteral("work")));
    process.start(harness, QStringList{QStringLiteral("--apply-update")} + options);
    // After a time-out the child is killed and waited for, so that the QProcess is not destroyed
    // with its process still running.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        QTest::qFail("the updater did not end within two minutes", __FILE__, __LINE__);
        return run;
    }
    // An exit code has a meaning only after a normal exit, so a crash is reported before the code
    // is read.
    if (process.exitStatus() != QProcess::NormalExit) {
        QTest::qFail("the updater crashed", __FILE__, __LINE__);
        return run;
    }
    run.exitCode = process.exitCode();
    QFile file(log);
    // A log that does not exist is no error: the list of dialogs stays empty, which is what a run
    // without dialogs is expected to give.
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : file.readAll().split('\n')) {
            // Splitting "a\nb\n" gives "a", "b" and an empty last piece, which would otherwise
            // count as a dialog.
            if (line.isEmpty())
                continue;
            // A line that is not a JSON object still adds a dialog, with three empty strings. It
            // then shows up in the comparisons of count and text instead of vanishing.
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            run.dialogs << Dialog{object.value(QStringLiteral("kind")).toString(),
                                  object.value(QStringLiteral("title")).toString(),
                                  object.value(QStringLiteral("text")).toString()};
        }
    }
    return run;
}

// Where the recording program of that name was started, once it has written it down; empty when
// it did not run.
QString ApplyUpdateTest::startedIn(const QString &programName)
{
    const QString record = path(programName + QStringLiteral(".started"));
    // The updater may have exited before the program it launched has written its record, so this
    // polls for up to ten seconds while events are processed. The empty result on a time-out
    // differs from any real directory, so the caller's comparison fails.
    if (!QTest::qWaitFor([&] { return QFileInfo::exists(record); }, 10000))
        return QString();
    // Trimming drops the newline that pwd prints after the path.
    return QString::fromUtf8(readTestFile(record)).trimmed();
}

// --- The command line and the file list --------------------------------------------------------

void ApplyUpdateTest::updaterInvocation_data()
{
    // The switch may stand at any place in the list, but it must be a whole argument in exactly
    // this spelling: "--apply-update=1" and "--Apply-Update" do not select the updater mode.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("updater");
    QTest::newRow("first") << QStringList{"prog", "--apply-update", "--src", "a"} << true;
    QTest::newRow("last") << QStringList{"prog", "--src", "a", "--apply-update"} << true;
    QTest::newRow("other case") << QStringList{"prog", "--Apply-Update"} << false;
    QTest::newRow("longer") << QStringList{"prog", "--apply-update=1"} << false;
    QTest::newRow("none") << QStringList{"prog"} << false;
}

void ApplyUpdateTest::updaterInvocation()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, updater);
    QCOMPARE(isUpdaterInvocation(arguments), updater);
}

void ApplyUpdateTest::argumentValues_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    // A value is the argument right after its name. Here "--dst" stands at index 4, so its value
    // is "D:/app" at index 5.
    const QStringList full{"prog", "--apply-update", "--src", "C:\\new", "--dst", "D:/app", "--wait-pid", "42"};
    QTest::newRow("present") << full << "--dst" << "D:/app";
    QTest::newRow("value kept as given") << full << "--src" << "C:\\new";
    // An option that is absent and one that is the last argument both give an empty value, so a
    // caller cannot tell the two apart. QCOMPARE treats null and empty strings as equal here.
    QTest::newRow("absent") << full << "--exe" << "";
    QTest::newRow("last argument") << QStringList{"prog", "--src"} << "--src" << "";
    QTest::newRow("first occurrence") << QStringList{"--src", "a", "--src", "b"} << "--src" << "a";
    // The argument after the name is taken whatever it looks like: "--src" gets "--dst" as its
    // value, and "x" plays no part. An option left without its value therefore swallows the next
    // one.
    QTest::newRow("value that looks like an option") << QStringList{"--src", "--dst", "x"} << "--src" << "--dst";
    QTest::newRow("case counts") << QStringList{"--SRC", "a"} << "--src" << "";
    QTest::newRow("empty list") << QStringList{} << "--src" << "";
}

void ApplyUpdateTest::argumentValues()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, name);
    QFETCH(QString, value);
    QCOMPARE(argumentValue(arguments, name), value);
}

void ApplyUpdateTest::filesAreCollectedBelowTheSource()
{
    const QString source = path(QStringLiteral("new"));
    for (const char *file : {"Kestrum-64", "a/b/c/deep.dll", "a/top.txt", ".hidden", "a/.config/x", "中文/文件.txt"})
        writeTestFile(source + QLatin1Char('/') + QString::fromUtf8(file), "x");
    // Directories without files add nothing to the list, which is why a build made of empty
    // directories counts as empty in failuresEndWithTheirCode().
    QVERIFY(QDir().mkpath(source + QStringLiteral("/empty/inner")));

    QStringList files;
    // An empty prefix stands for the whole source tree. Results are appended to the list passed
    // in, and their paths are relative to the source.
    collectUpdateFiles(source, QString(), files);
    QCOMPARE(sorted(files),
             sorted({"Kestrum-64", "a/b/c/deep.dll", "a/top.txt", ".hidden", "a/.config/x", "中文/文件.txt"}));

    // A prefix lists that sub-tree, paths still relative to the source, after what is there.
    QStringList below{QStringLiteral("kept")};
    collectUpdateFiles(source, QStringLiteral("a/b"), below);
    // The sub-tree holds one file, so the order is certain and needs no sorting: the earlier entry
    // first, then the new one.
    QCOMPARE(below, (QStringList{"kept", "a/b/c/deep.dll"}));
}

void ApplyUpdateTest::directoryLinksAreNotFollowed()
{
    const QString source = path(QStringLiteral("new"));
    writeTestFile(source + QStringLiteral("/sub/file.txt"), "x");
    writeTestFile(path(QStringLiteral("elsewhere/secret.txt")), "x");
    // This link leads back to the source itself. Following it would find sub/loop/sub/loop/…
    // without end.
    QVERIFY(QFile::link(source, source + QStringLiteral("/sub/loop")));
    // This link leads out of the source. Following it would take files into the update that are
    // not part of the build.
    QVERIFY(QFile::link(path(QStringLiteral("elsewhere")), source + QStringLiteral("/out")));
    QStringList files;
    collectUpdateFiles(source, QString(), files);
    // The links are not listed as files either, so neither of them would reach the installation.
    QCOMPARE(files, QStringList{"sub/file.txt"});
}

void ApplyUpdateTest::programCandidates_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("candidates");
    // The requested name comes first, then the program's own name, then the 64-bit, 32-bit and
    // plain names.
    const QString own = QString::fromLatin1(ownExeName);
    QTest::newRow("another name first")
        << "App.exe" << QStringList{"App.exe", own, "Kestrum-64.exe", "Kestrum-32.exe", "Kestrum.exe"};
    QTest::newRow("own name once") << own << QStringList{own, "Kestrum-64.exe", "Kestrum-32.exe", "Kestrum.exe"};
    // A name that occurs twice keeps its first place. "Kestrum-32.exe" moves to the front and is
    // dropped from its usual place, which leaves four candidates where an unknown name gives five.
    QTest::newRow("a later name moves up")
        << "Kestrum-32.exe" << QStringList{"Kestrum-32.exe", own, "Kestrum-64.exe", "Kestrum.exe"};
}

void ApplyUpdateTest::programCandidates()
{
    QFETCH(QString, program);
    QFETCH(QStringList, candidates);
    QCOMPARE(updateProgramCandidates(program), candidates);
}

// --- The host operations -------------------------------------------------------------------------

void ApplyUpdateTest::waitEndsWhenTheProcessEnds()
{
    // The child notes that it is about to end as its last act; the wait must not return before.
    const QString marker = path(QStringLiteral("ended"));
    QProcess child;
    // With sh -c, the argument after the script becomes $0. The marker's path reaches the shell
    // that way without being quoted into the script, so its space does no harm.
    child.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("sleep 1; : > \"$0\""), marker});
    QVERIFY(child.waitForStarted());
    // The child sleeps for a second before it makes the marker. Finding none here shows that the
    // marker found later appeared during the wait.
    QVERIFY(!QFileInfo::exists(marker));
    QVERIFY(waitForProcessExit(child.processId(), 180000));
    QVERIFY(QFileInfo::exists(marker));
    // QProcess has to take note of the end itself. Otherwise it would be destroyed while it still
    // counts the child as running.
    QVERIFY(child.waitForFinished());
}

void ApplyUpdateTest::waitGivesUpAfterItsTime()
{
    QProcess child;
    child.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    QVERIFY(child.waitForStarted());
    // The child sleeps for 30 seconds, so a limit of 100 milliseconds runs out first and the
    // result must be false. The wait must not end the process it watches.
    QVERIFY(!waitForProcessExit(child.processId(), 100));
    QCOMPARE(child.state(), QProcess::Running);
    // Killing the child spares the test the rest of the 30 seconds.
    child.kill();
    QVERIFY(child.waitForFinished());
}

void ApplyUpdateTest::noWaitForIdsOfNoProcess_data()
{
    QTest::addColumn<qint64>("pid");
    QProcess ended;
    ended.start(QStringLiteral("true"), QStringList());
    QVERIFY(ended.waitForFinished());
    QTest::newRow("ended process") << ended.processId();
    QTest::newRow("zero") << qint64(0);
    QTest::newRow("negative") << qint64(-1);
    // Beyond a process id's range; read as a 32-bit number it would be -1, every process of the user.
    QTest::newRow("beyond the id range") << qint64(0xFFFFFFFFLL);
    // The low 32 bits of this number are zero. Cut to 32 bits it would become 0, which kill()
    // takes for the caller's own process group.
    QTest::newRow("far beyond") << (qint64(1) << 40);
}

void ApplyUpdateTest::noWaitForIdsOfNoProcess()
{
    QFETCH(qint64, pid);
    // Nothing to wait for: true at once (a three-minute wait would end the test by its time-out).
    QVERIFY(waitForProcessExit(pid, 180000));
}

void ApplyUpdateTest::replaceWritesTheSourceInOneStep_data()
{
    QTest::addColumn<QByteArray>("oldContent"); // empty: no old file
    QTest::addColumn<bool>("executable");
    // In a row with a link, the old content belongs to the file that the link points to, which
    // must keep it.
    QTest::addColumn<bool>("targetIsLink");
    QTest::newRow("new file") << QByteArray() << false << false;
    QTest::newRow("over an old file") << QByteArray("old old old old") << false << false;
    QTest::newRow("executable bit kept") << QByteArray("old") << true << false;
    QTest::newRow("link replaced, not followed") << QByteArray("linked") << false << true;
}

void ApplyUpdateTest::replaceWritesTheSourceInOneStep()
{
    QFETCH(QByteArray, oldContent);
    QFETCH(bool, executable);
    QFETCH(bool, targetIsLink);
    const QString source = path(QStringLiteral("new/file.bin"));
    QByteArray content(300000, '\0');
    // The bytes run 3, 10, 17 and so on, and repeat after 256. They cover all byte values, among
    // them a zero at index 219 and a newline at index 1, so a copy that treats the data as text or
    // stops at a zero is noticed.
    for (int i = 0; i < content.size(); ++i)
        content[i] = char(i * 7 + 3);
    writeTestFile(source, content);
    // chmod() sets the exact mode regardless of the umask. 0640 also differs from the 0644 that
    // new files commonly get, so a mode that was not carried over shows up.
    QVERIFY(::chmod(QFile::encodeName(source).constData(), executable ? 0755 : 0640) == 0);
    const QString target = path(QStringLiteral("app/file.bin"));
    const QString linked = path(QStringLiteral("elsewhere/real.bin"));
    if (targetIsLink) {
        writeTestFile(linked, oldContent);
        // QFile::link() does not create directories, so the link's folder has to be there first.
        QVERIFY(QDir().mkpath(path(QStringLiteral("app"))));
        QVERIFY(QFile::link(linked, target));
    } else if (!oldContent.isEmpty()) {
        writeTestFile(target, oldContent);
    } else {
        QVERIFY(QDir().mkpath(path(QStringLiteral("app"))));
    }

    QVERIFY(replaceWithCopy(source, target));
    // Writing through the link would pass the content check below as well, so the link itself must
    // be gone, with a regular file in its place.
    QVERIFY(!QFileInfo(target).isSymLink());
    QCOMPARE(readTestFile(target), content);
    QCOMPARE(modeOf(target), executable ? mode_t(0755) : mode_t(0640));
    QCOMPARE(filesBelow(path(QStringLiteral("app"))), QStringList{"file.bin"}); // no temporary file left
    if (targetIsLink)
        QCOMPARE(readTestFile(linked), oldContent);
}

void ApplyUpdateTest::replaceFailureKeepsTheOldFile_data()
{
    // The words are keys that the test turns into files. The "no source" row creates nothing at
    // the source path, not even its parent directory.
    QTest::addColumn<QString>("failure");
    QTest::newRow("directory in the target's place") << "directory";
    QTest::newRow("source missing") << "no source";
    QTest::newRow("source is a directory") << "source directory";
}

void ApplyUpdateTest::replaceFailureKeepsTheOldFile()
{
    QFETCH(QString, failure);
    const QString app = path(QStringLiteral("app"));
    QString source = path(QStringLiteral("new/file.bin"));
    QString target = app + QStringLiteral("/file.bin");
    // A file cannot be renamed over a directory, so replacing fails at the last step even though
    // the source can be read.
    if (failure == QLatin1String("directory")) {
        writeTestFile(source, "new");
        writeTestFile(target + QStringLiteral("/inside.txt"), "old");
    } else {
        // The source path exists in this row but holds no bytes to copy, so a mere check for
        // existence would not catch it.
        if (failure == QLatin1String("source directory"))
            QVERIFY(QDir().mkpath(source));
        writeTestFile(target, "old");
    }
    // Taken before the attempt, so the comparison afterwards also reveals a temporary file that a
    // failed replacement left behind.
    const QStringList before = filesBelow(app);

    QVERIFY(!replaceWithCopy(source, target));
    QCOMPARE(filesBelow(app), before);
    if (failure == QLatin1String("directory"))
        QCOMPARE(readTestFile(target + QStringLiteral("/inside.txt")), QByteArray("old"));
    else
        QCOMPARE(readTestFile(target), QByteArray("old"));
}

// --- Whole runs of the updater ---------------------------------------------------------------------

void ApplyUpdateTest::failuresEndWithTheirCode_data()
{
    // The words select a branch in failuresEndWithTheirCode(). "none" matches none of them, so the
    // source path does not exist in that row.
    QTest::addColumn<QString>("build"); // what the new build holds
    QTest::addColumn<QStringList>("options");
    // The code tells how far the run came: 1 for unusable arguments or source, 2 for a source
    // without files, 3 when the files were copied but no known program was found, 4 when the
    // program was found but could not be started.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("text"); // @DST@ and @PROGRAM@ stand for the paths of the run

    const QString invalid = QStringLiteral("更新参数无效：找不到更新文件目录。");
    QTest::newRow("no --src") << "program" << QStringList{"--dst", "@DST@"} << 1 << invalid;
    QTest::newRow("no --dst") << "program" << QStringList{"--src", "@SRC@"} << 1 << invalid;
    QTest::newRow("--src last") << "program" << QStringList{"--dst", "@DST@", "--src"} << 1 << invalid;
    QTest::newRow("--dst last") << "program" << QStringList{"--src", "@SRC@", "--dst"} << 1 << invalid;
    QTest::newRow("source absent") << "none" << QStringList{"--src", "@SRC@", "--dst", "@DST@"} << 1 << invalid;
    QTest::newRow("source is a file") << "file" << QStringList{"--src", "@SRC@", "--dst", "@DST@"} << 1 << invalid;

    const QString empty = QStringLiteral("更新目录为空，没有可覆盖的文件。");
    QTest::newRow("empty source") << "empty" << QStringList{"--src", "@SRC@", "--dst", "@DST@"} << 2 << empty;
    QTest::newRow("only empty directories")
        << "empty directories" << QStringList{"--src", "@SRC@", "--dst", "@DST@"} << 2 << empty;

    QTest::newRow("no program") << "data" << QStringList{"--src", "@SRC@", "--dst", "@DST@"} << 3
                                << QStringLiteral("覆盖完成，但未找到主程序（Kestrum-32/64.exe）。\n目录：@DST@");
    // No execute permission: the start itself fails (even for root).
    QTest::newRow("program does not start") << "not a program" << QStringList{"--src", "@SRC@", "--dst", "@DST@"} << 4
                                            << QStringLiteral("无法启动新版本：\n@PROGRAM@");
}

void ApplyUpdateTest::failuresEndWithTheirCode()
{
    QFETCH(QString, build);
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QString, text);
    // This is the folder the updater accepts for clean-up, since the child's temporary root is
    // "tmp". That update.zip survives is therefore due to the failed update and not to a refused
    // path.
    const QString download = path(QStringLiteral("tmp/Kestrum_update"));
    const QString source = download + QStringLiteral("/extract_v2");
    // The installation directory is not created here. The rows that end with 3 or 4 show that the
    // updater makes it while copying.
    const QString target = path(QStringLiteral("安装 目录"));
    const QString program = target + QLatin1Char('/') + QString::fromLatin1(ownExeName);
    writeTestFile(download + QStringLiteral("/update.zip"), "zip");
    if (build == QLatin1String("program"))
        writeRecordingProgram(source + QLatin1Char('/') + QString::fromLatin1(ownExeName), dir->path());
    else if (build == QLatin1String("file"))
        writeTestFile(source, "not a directory");
    else if (build == QLatin1String("empty"))
        QVERIFY(QDir().mkpath(source));
    else if (build == QLatin1String("empty directories"))
        QVERIFY(QDir().mkpath(source + QStringLiteral("/a/b")) && QDir().mkpath(source + QStringLiteral("/c")));
    else if (build == QLatin1String("data"))
        writeTestFile(source + QStringLiteral("/lib/data.bin"), "data");
    else if (build == QLatin1String("not a program"))
        writeTestFile(source + QLatin1Char('/') + QString::fromLatin1(ownExeName), "plain text, mode 0644");

    // replaceInStrings() changes the list in place and returns it, so the calls can be chained. By
    // now init() has made the directory, and the real paths are known.
    options.replaceInStrings(QStringLiteral("@SRC@"), source).replaceInStrings(QStringLiteral("@DST@"), target);
    // The clean-up option goes first, so that an option left without its value stays the last argument.
    const UpdaterRun run = runUpdater(QStringList{QStringLiteral("--cleanup"), download} + options);
    QCOMPARE(run.exitCode, exitCode);
    // Also guards the lines below: a failed comparison leaves the test, and first() must not be
    // called on an empty list.
    QCOMPARE(run.dialogs.size(), 1);
    QCOMPARE(run.dialogs.first().kind, QStringLiteral("critical"));
    QCOMPARE(run.dialogs.first().title, QStringLiteral("更新失败"));
    QCOMPARE(run.dialogs.first().text,
             QString(text).replace(QStringLiteral("@DST@"), target).replace(QStringLiteral("@PROGRAM@"), program));
    // Only a successful update removes the download.
    QVERIFY(QFileInfo::exists(download + QStringLiteral("/update.zip")));
    // Codes 3 and 4 come after the copying, so the target must hold the same files as the source.
    // With 1 and 2 there was nothing to copy.
    if (exitCode >= 3)
        QCOMPARE(filesBelow(target), filesBelow(source)); // the files were copied before the failure
}

void ApplyUpdateTest::updateReplacesTheInstallation()
{
    const QString download = path(QStringLiteral("tmp/Kestrum_update"));
    // The build lies two levels below the download folder. The clean-up names the upper folder, so
    // the archive and the unpacked files go together.
    const QString source = download + QStringLiteral("/extract_v2/Kestrum");
    const QString target = path(QStringLiteral("安装 目录"));
    const QString own = QString::fromLatin1(ownExeName);
    writeTestFile(download + QStringLiteral("/update.zip"), "zip");
    writeRecordingProgram(source + QLatin1Char('/') + own, dir->path());
    // Read before the run, because the clean-up deletes the source along with the download.
    const QByteArray newProgram = readTestFile(source + QLatin1Char('/') + own);
    writeTestFile(source + QStringLiteral("/platforms/libqxcb.so"), "new plugin");
    writeTestFile(source + QStringLiteral("/translations/deep/zh.qm"), "new translation");
    writeTestFile(source + QStringLiteral("/.hidden"), "new hidden");
    writeTestFile(source + QStringLiteral("/orvane/.config/skin.json"), "new skin");
    QVERIFY(QDir().mkpath(source + QStringLiteral("/logs/empty")));

    // The old program exits without leaving a record, so a record found later proves that the new
    // program was started and not this one.
    writeTestFile(target + QLatin1Char('/') + own, "#!/bin/sh\nexit 0\n");
    writeTestFile(target + QStringLiteral("/platforms/libqxcb.so"), "old plugin");
    writeTestFile(target + QStringLiteral("/.hidden"), "old hidden");
    // This file has no counterpart in the new build. The update lays files over the installation
    // and must leave such extra files alone.
    writeTestFile(target + QStringLiteral("/user-notes.txt"), "not part of any build");

    // Process id 0 names no process to wait for, so the updater goes on to the copying at once.
    const UpdaterRun run =
        runUpdater({"--src", source, "--dst", target, "--exe", own, "--wait-pid", "0", "--cleanup", download});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.dialogs.size(), 0);

    QCOMPARE(filesBelow(target), sorted({own, "platforms/libqxcb.so", "translations/deep/zh.qm", ".hidden",
                                         "orvane/.config/skin.json", "user-notes.txt"}));
    QCOMPARE(readTestFile(target + QStringLiteral("/platforms/libqxcb.so")), QByteArray("new plugin"));
    QCOMPARE(readTestFile(target + QStringLiteral("/translations/deep/zh.qm")), QByteArray("new translation"));
    QCOMPARE(readTestFile(target + QStringLiteral("/.hidden")), QByteArray("new hidden"));
    QCOMPARE(readTestFile(target + QStringLiteral("/orvane/.config/skin.json")), QByteArray("new skin"));
    QCOMPARE(readTestFile(target + QStringLiteral("/user-notes.txt")), QByteArray("not part of any build"));
    QCOMPARE(readTestFile(target + QLatin1Char('/') + own), newProgram);
    QVERIFY(!QFileInfo::exists(target + QStringLiteral("/logs"))); // empty directories are not made

    // The new program runs, started in the installation directory.
    QCOMPARE(startedIn(own), QDir(target).canonicalPath());
    QVERIFY(!QFileInfo::exists(download));
    QVERIFY(QFileInfo::exists(harness)); // the updater's own copy stays
}

void ApplyUpdateTest::updateWaitsForTheOldProgram()
{
    const QString source = path(QStringLiteral("new"));
    const QString target = path(QStringLiteral("app"));
    const QString own = QString::fromLatin1(ownExeName);
    writeRecordingProgram(source + QLatin1Char('/') + own, dir->path());
    writeTestFile(source + QStringLiteral("/data.bin"), "new");
    writeTestFile(target + QStringLiteral("/data.bin"), "old");

    // The old program's last act is to look at its own file: it must still be the old one.
    const QString seen = path(QStringLiteral("seen-by-old-program"));
    QProcess oldProgram;
    // The shell gets the data file as $0 and the report as $1. It reads the file after a second,
    // so an updater that did not wait would probably have replaced it by then, and "new" would be
    // reported.
    oldProgram.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("sleep 1; cat \"$0\" > \"$1\""),
                                            target + QStringLiteral("/data.bin"), seen});
    QVERIFY(oldProgram.waitForStarted());

    // The old program is a child of this test and not of the updater, so the updater has to watch
    // it by its id and cannot collect it with waitpid().
    const UpdaterRun run =
        runUpdater({"--src", source, "--dst", target, "--wait-pid", QString::number(oldProgram.processId())});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(oldProgram.waitForFinished());
    QCOMPARE(readTestFile(seen), QByteArray("old"));
    QCOMPARE(readTestFile(target + QStringLiteral("/data.bin")), QByteArray("new"));
    QCOMPARE(startedIn(own), QDir(target).canonicalPath());
}

void ApplyUpdateTest::updateDoesNotWaitForEndedOrInvalidIds_data()
{
    // The ids are text, as on a command line, so that input which is no number can be tried too:
    // "12abc" must not be waited for as process 12.
    QTest::addColumn<QString>("pid");
    QProcess ended;
    ended.start(QStringLiteral("true"), QStringList());
    QVERIFY(ended.waitForFinished());
    QTest::newRow("ended process") << QString::number(ended.processId());
    QTest::newRow("not a number") << "12abc";
    QTest::newRow("empty") << "";
    QTest::newRow("negative") << "-1";
    // This is 2^32 - 1, which would turn into -1 when cut to 32 bits.
    QTest::newRow("beyond the id range") << "4294967295";
}

void ApplyUpdateTest::updateDoesNotWaitForEndedOrInvalidIds()
{
    QFETCH(QString, pid);
    const QString source = path(QStringLiteral("new"));
    const QString target = path(QStringLiteral("app"));
    writeRecordingProgram(source + QLatin1Char('/') + QString::fromLatin1(ownExeName), dir->path());
    // A three-minute wait would run into runUpdater's limit of two minutes.
    const UpdaterRun run = runUpdater({"--src", source, "--dst", target, "--wait-pid", pid});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(startedIn(QString::fromLatin1(ownExeName)), QDir(target).canonicalPath());
}

void ApplyUpdateTest::fileThatCannotBeReplacedIsReported()
{
    const QString download = path(QStringLiteral("tmp/Kestrum_update"));
    const QString source = download + QStringLiteral("/extract_v2");
    const QString target = path(QStringLiteral("app"));
    const QString own = QString::fromLatin1(ownExeName);
    writeRecordingProgram(source + QLatin1Char('/') + own, dir->path());
    writeTestFile(source + QStringLiteral("/lib/a.dll"), "new a");
    writeTestFile(source + QStringLiteral("/lib/b.dll"), "new b");
    writeTestFile(source + QStringLiteral("/lib/c.dll"), "new c");
    // Two files of the new build have a directory in their place in the installation.
    writeTestFile(target + QStringLiteral("/lib/a.dll/keep.txt"), "old a");
    writeTestFile(target + QStringLiteral("/lib/c.dll/keep.txt"), "old c");

    // The warning names the last file that failed, and directory order is not fixed. The test asks
    // the same function on the same tree for the order, before the clean-up deletes the source.
    QStringList order;
    collectUpdateFiles(source, QString(), order);
    // Of the two failing files, the one later in the list is the last failure. With lib/a.dll at
    // index 3 and lib/c.dll at index 1, the warning must name lib/a.dll.
    const QString lastFailure = order.indexOf(QStringLiteral("lib/a.dll")) > order.indexOf(QStringLiteral("lib/c.dll"))
                                    ? QStringLiteral("lib/a.dll")
                                    : QStringLiteral("lib/c.dll");

    const UpdaterRun run = runUpdater({"--src", source, "--dst", target, "--cleanup", download});
    // Files that could not be replaced do not make the run a failure: the user gets a warning, the
    // remaining files are copied and the program is started.
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.dialogs.size(), 1);
    QCOMPARE(run.dialogs.first().kind, QStringLiteral("warning"));
    QCOMPARE(run.dialogs.first().title, QStringLiteral("更新未完全成功"));
    QCOMPARE(run.dialogs.first().text,
             QStringLiteral("有 2 个文件未能覆盖（可能仍被占用）。\n最后失败：%1\n\n将尝试启动程序。").arg(lastFailure));
    QCOMPARE(readTestFile(target + QStringLiteral("/lib/a.dll/keep.txt")), QByteArray("old a"));
    QCOMPARE(readTestFile(target + QStringLiteral("/lib/c.dll/keep.txt")), QByteArray("old c"));
    QCOMPARE(readTestFile(target + QStringLiteral("/lib/b.dll")), QByteArray("new b"));
    QCOMPARE(filesBelow(target), sorted({own, "lib/a.dll/keep.txt", "lib/b.dll", "lib/c.dll/keep.txt"}));
    QCOMPARE(startedIn(own), QDir(target).canonicalPath());
    QVERIFY(!QFileInfo::exists(download)); // still a success
}

void ApplyUpdateTest::missingProgramFallsBackInOrder_data()
{
    // The test asks for "Renamed.exe", which no row contains, so the search moves on to own name,
    // 64-bit, 32-bit and plain name. With the 32-bit and 64-bit programs present, the 64-bit one
    // is started.
    QTest::addColumn<QStringList>("programs"); // in the new build
    QTest::addColumn<QString>("started");
    const QString own = QString::fromLatin1(ownExeName);
    QTest::newRow("own name next") << QStringList{"Kestrum.exe", own, "Kestrum-32.exe"} << own;
    QTest::newRow("64 before 32") << QStringList{"Kestrum-32.exe", "Kestrum-64.exe"} << "Kestrum-64.exe";
    QTest::newRow("32 before the plain name") << QStringList{"Kestrum.exe", "Kestrum-32.exe"} << "Kestrum-32.exe";
    QTest::newRow("the plain name last") << QStringList{"Kestrum.exe"} << "Kestrum.exe";
}

void ApplyUpdateTest::missingProgramFallsBackInOrder()
{
    QFETCH(QStringList, programs);
    QFETCH(QString, started);
    const QString source = path(QStringLiteral("new"));
    const QString target = path(QStringLiteral("app"));
    for (const QString &program : programs)
        writeRecordingProgram(source + QLatin1Char('/') + program, dir->path());
    const UpdaterRun run = runUpdater({"--src", source, "--dst", target, "--exe", "Renamed.exe"});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(startedIn(started), QDir(target).canonicalPath());
    // Checked after startedIn() has seen the expected record. The other programs were installed as
    // well but must not have been started.
    for (const QString &program : programs) {
        if (program != started)
            QVERIFY2(!QFileInfo::exists(path(program + QStringLiteral(".started"))), qPrintable(program));
    }
}

void ApplyUpdateTest::cleanupThatHoldsTheInstallationStays()
{
    const QString source = path(QStringLiteral("new"));
    const QString target = path(QStringLiteral("parent/app"));
    writeRecordingProgram(source + QLatin1Char('/') + QString::fromLatin1(ownExeName), dir->path());
    // The installation itself, its parent, and a spelling with ".." that leads back to the
    // installation. Deleting any of them would remove the program just installed.
    const QStringList holdingInstallation{target, path(QStringLiteral("parent")),
                                          path(QStringLiteral("parent/../parent/app"))};
    for (const QString &cleanup : holdingInstallation) {
        const UpdaterRun run = runUpdater({"--src", source, "--dst", target, "--cleanup", cleanup});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(QFileInfo::exists(target + QLatin1Char('/') + QString::fromLatin1(ownExeName)), qPrintable(cleanup));
    }
}

void ApplyUpdateTest::windowStaysWhileTheUpdaterCopies_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Escape") << "escape";
    QTest::newRow("closing the window") << "close";
    QTest::newRow("reject") << "reject";
}

void ApplyUpdateTest::windowStaysWhileTheUpdaterCopies()
{
    QFETCH(QString, how);
    const QString source = path(QStringLiteral("new"));
    const QString target = path(QStringLiteral("app"));
    const QString own = QString::fromLatin1(ownExeName);
    writeRecordingProgram(source + QLatin1Char('/') + own, dir->path());
    writeTestFile(source + QStringLiteral("/a.dat"), "new a");
    writeTestFile(source + QStringLiteral("/b.dat"), "new b");
    writeTestFile(source + QStringLiteral("/lib/c.dat"), "new c");
    writeTestFile(target + QStringLiteral("/a.dat"), "old a");
    DialogRecorder dialogs;

    // From the moment the updater's window shows, the user tries to close it, at once and again
    // each time the updater takes in events, noting what the window said and whether it stayed.
    struct Try {
        QString status;
        bool shown;
    };
    // Filled while runApplyUpdate() runs and judged afterwards, so that a failed check cannot
    // leave the test in the middle of an event handler.
    QList<Try> tries;
    // Null until the window first shows, which the hook uses to recognise that moment. It becomes
    // null again by itself if the window is destroyed, so it does not dangle.
    QPointer<UpdaterWindow> updater;
    // An event type of the test's own, so the hook can tell its reminders from ordinary events.
    const QEvent::Type nextTry = QEvent::Type(QEvent::User + 18);
    // Makes one attempt, notes the status text and whether the window is still visible, and posts
    // the reminder for the next attempt. The chain keeps itself going for as long as the updater
    // processes events.
    const auto tryToClose = [&] {
        if (how == QLatin1String("escape"))
            QTest::keyClick(updater, Qt::Key_Escape);
        else if (how == QLatin1String("close"))
            updater->close();
        else
            updater->reject();
        tries << Try{updater->statusLabel()->text(), updater->isVisible()};
        // Posted rather than sent: the next attempt waits until events are processed again and
        // does not recurse from here. Qt owns the posted event and deletes it.
        QCoreApplication::postEvent(updater, new QEvent(nextTry));
    };
    EventHook hook([&](QObject *watched, QEvent *event) {
        // The condition on the pointer lets the first show event start the chain once. A second
        // start would run two chains of reminders side by side.
        if (event->type() == QEvent::Show && !updater && qobject_cast<UpdaterWindow *>(watched)) {
            updater = qobject_cast<UpdaterWindow *>(watched);
            tryToClose();
        } else if (event->type() == nextTry && watched == updater) {
            tryToClose();
            // Returning true keeps the reminder from the window; other events pass through to
            // their receivers.
            return true;
        }
        return false;
    });
    // A filter on the application sees the events of all objects in this thread, so the window is
    // caught although runApplyUpdate() creates it out of the test's reach.
    qApp->installEventFilter(&hook);
    const int exitCode = runApplyUpdate({QStringLiteral("Kestrum_updater"), QStringLiteral("--apply-update"),
                                         QStringLiteral("--src"), source, QStringLiteral("--dst"), target,
                                         QStringLiteral("--exe"), own});
    // Removed before the first comparison, since a failed one leaves the function and the hook
    // refers to local variables by reference.
    qApp->removeEventFilter(&hook);

    QCOMPARE(exitCode, 0);
    QCOMPARE(dialogs.titles(), QStringList());
    QStringList statuses;
    // A single attempt that hid the window fails the test, and the message names the status shown
    // at that moment.
    for (const Try &attempt : tries) {
        statuses << attempt.status;
        QVERIFY2(attempt.shown, qPrintable(attempt.status));
    }
    // Tried while it waited, while it copied each file and when it was done.
    for (int n = 1; n <= 4; ++n) {
        const QString copying = QStringLiteral("正在更新 / 覆盖 %1%（%2 / %3）").arg(n * 25).arg(n).arg(4);
        QVERIFY2(statuses.contains(copying), qPrintable(statuses.join(QLatin1Char('\n'))));
    }
    QVERIFY(statuses.contains(QStringLiteral("等待主程序退出，以便覆盖文件…")));
    QVERIFY(statuses.contains(QStringLiteral("更新完成，正在启动新版本…")));
    QCOMPARE(filesBelow(target), sorted({own, "a.dat", "b.dat", "lib/c.dat"}));
    QCOMPARE(readTestFile(target + QStringLiteral("/a.dat")), QByteArray("new a"));
    QCOMPARE(startedIn(own), QDir(target).canonicalPath());
}

void ApplyUpdateTest::onlyTheToolsDownloadFolderIsCleanedUp_data()
{
    // The temporary root the tool and its updater share is "tmp" (TMPDIR); paths are below the
    // test's folder. A "link" row makes "tmp/Kestrum_update" a link to "victim" first.
    QTest::addColumn<QString>("cleanup");
    QTest::addColumn<bool>("link");
    QTest::addColumn<bool>("deleted"); // the folder the clean-up names

    QTest::newRow("the download folder") << "tmp/Kestrum_update" << false << true;
    // Cleaned up as text, this is "tmp/Kestrum_update" again. The folder "x" does not exist and
    // need not.
    QTest::newRow("the download folder, written loosely") << "tmp/./x/../Kestrum_update/" << false << true;
    QTest::newRow("another folder in the temporary root") << "tmp/victim" << false << false;
    QTest::newRow("the temporary root") << "tmp" << false << false;
    // The text begins with the download folder but resolves to "victim", so comparing the
    // beginning of the uncleaned path would not be enough.
    QTest::newRow("climbing out of the download folder") << "tmp/Kestrum_update/../../victim" << false << false;
    QTest::newRow("inside the download folder") << "tmp/Kestrum_update/extract_v2" << false << false;
    QTest::newRow("the same name elsewhere") << "victim/Kestrum_update" << false << false;
    QTest::newRow("a user's folder") << "victim" << false << false;
    // Seen from the updater's working directory this names the very download folder of the first
    // row, yet a relative path is not accepted and the folder stays.
    QTest::newRow("relative to the working directory") << "../tmp/Kestrum_update" << false << false;
    QTest::newRow("a link where the download folder belongs") << "tmp/Kestrum_update" << true << false;
}

void ApplyUpdateTest::onlyTheToolsDownloadFolderIsCleanedUp()
{
    QFETCH(QString, cleanup);
    QFETCH(bool, link);
    QFETCH(bool, deleted);
    const QString source = path(QStringLiteral("new"));
    const QString target = path(QStringLiteral("app"));
    writeRecordingProgram(source + QLatin1Char('/') + QString::fromLatin1(ownExeName), dir->path());
    // What the user and the tool have: files of the user's, another folder in the temporary root,
    // and the download with its unpacked build.
    const QStringList watched{"victim/precious.txt", "victim/Kestrum_update/note.txt", "tmp/victim/keep.txt",
                              "tmp/loose.txt"};
    for (const QString &file : watched)
        writeTestFile(path(file), "user data");
    // The link takes the download folder's place, so the accepted path leads to the user's files.
    // Following it while deleting would destroy "victim/precious.txt".
    if (link)
        QVERIFY(QFile::link(path(QStringLiteral("victim")), path(QStringLiteral("tmp/Kestrum_update"))));
    else
        writeTestFile(path(QStringLiteral("tmp/Kestrum_update/extract_v2/new.bin")), "download");
    // Relative paths stay relative, as the command line would carry them (the updater runs in "work").
    const bool relative = cleanup.startsWith(QLatin1String("../"));
    const QString argument = relative ? cleanup : path(cleanup);
    // The place the argument really names, seen from where the updater runs:
    // "work/../tmp/Kestrum_update" becomes "tmp/Kestrum_update". cleanPath() works on the text
    // alone, so "work" need not exist yet.
    const QString named = QDir::cleanPath(relative ? path(QStringLiteral("work/")) + cleanup : argument);
    // Without this check, a row that names nothing at all would pass for a deleted folder.
    QVERIFY(QFileInfo::exists(named));

    const UpdaterRun run = runUpdater({"--src", source, "--dst", target, "--cleanup", argument});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(startedIn(QString::fromLatin1(ownExeName)), QDir(target).canonicalPath());
    // The clean-up is the updater's last act before it exits.
    QCOMPARE(QFileInfo::exists(named), !deleted);
    for (const QString &file : watched)
        QVERIFY2(readTestFile(path(file)) == "user data", qPrintable(file));
    // In the rows without a link the download was really there. It may disappear only when the
    // clean-up named it in an accepted way, and must survive when another folder was named.
    if (!link)
        QCOMPARE(QFileInfo::exists(path(QStringLiteral("tmp/Kestrum_update/extract_v2/new.bin"))), !deleted);
}

// Widgets for the in-process run of the updater's window.
QTEST_MAIN(ApplyUpdateTest)
#include "test_applyupdate.moc"

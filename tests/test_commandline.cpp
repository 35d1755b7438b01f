// The command line: its arguments, then the program itself run as a CI job runs it (no display,
// no platform plugin asked for) with a shell script standing in for the compiler, and the
// command-line build in this process where a test must reach into it (interrupting it, an
// extension another program owns). This program lives in a directory of its own, so discovery
// finds only the runtime the fixture puts in place.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "cli/commandline.h"
#include "cli/commandlinebuild.h"
#include "cli/console.h"
#include "pipeline/buildrun.h"
#include "pipeline/discovery.h"
#include "resources/resources.h"
#include "support/fakecompiler.h"
#include "support/testsupport.h"
#include "ui/extensionowners.h"
#include "ui/scheme.h"
#include "ui/schemeform.h"

namespace {

// A status of -1 stands for a program that did not start, ran out of time or crashed, so it can't
// match the 0, 2 or 3 the tests expect.
struct ProgramRun {
    int status = -1;
    QStringList out;
    QStringList err;
};

// Turns captured output into a list in which first() and last() are real lines, and no output at
// all is an empty list that can be compared with QStringList().
QStringList linesOf(const QByteArray &bytes)
{
    // Splitting "a\nb\n" gives "a", "b" and an empty string, and that last one is dropped. Only
    // one is dropped, so a blank line printed at the very end still counts.
    QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// What a command-line build printed, line by line.
struct Captured {
    // The callbacks hold a pointer to this object, so it has to outlive the build that prints
    // through them. The tests therefore declare it before the CommandLineBuild.
    ConsoleOutput console()
    {
        // A message of several lines is stored as separate entries, so that comparisons with
        // first() and last() work on single lines as they do for ProgramRun.
        return {[this](const QString &line) { out << line.split(QLatin1Char('\n')); },
                [this](const QString &line) { err << line.split(QLatin1Char('\n')); }};
    }
    QStringList out;
    QStringList err;
};

} // namespace

class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void parsesArguments_data();
    void parsesArguments();
    void choosesTheCommandLineByItsOptions_data();
    void choosesTheCommandLineByItsOptions();

    void badInputEndsWithItsStatus_data();
    void badInputEndsWithItsStatus();
    void buildsWithoutADisplay();
    void helpNeedsNoScheme();
    void printableLines_data();
    void printableLines();
    void controlCharactersNeverReachTheTerminal();

    void interruptStopsTheBuild();
    void ownedExtensionBuildsOnWithAWarning();

private:
    ProgramRun runProgram(const QStringList &arguments);
    QString writeScheme(const QString &name, const PackagingScheme &scheme);
    PackagingScheme goodScheme() const;

    // Holds everything the tests write, and goes away with its contents when the test object is
    // destroyed.
    QTemporaryDir root;
    FakeCompiler fakes;
    // Set once in initTestCase() and only read afterwards, because every scheme the tests build
    // from refers to it.
    QString appDir;
    // The output directory that goodScheme() names. init() sets it and empties it on disk.
    QString outputDir;
};

void CommandLineTest::initTestCase()
{
    // The in-process builds run inside this test binary, so it registers the resources itself.
    registerKestrumResources();
    QVERIFY(root.isValid());
    QVERIFY(fakes.install(root.path()));
    // Changes the directory for this process only, for the builds that run in it. runProgram()
    // gives its child process a directory of its own.
    QVERIFY(QDir::setCurrent(fakes.runtimeCwd));
    // Spaces, Chinese characters, braces and a quote all sit in the source path, so a successful
    // build also shows that the path survives each step. Braces matter because they mark constants
    // in Inno Setup scripts.
    appDir = root.filePath(QStringLiteral("绿色 工具 {x} 'q'"));
    writeTestFile(appDir + QStringLiteral("/星河 App.exe"), "MZ app");
    writeTestFile(appDir + QStringLiteral("/data/readme.txt"), "read me");
    // Written after the other files because QImage::save creates no directories. goodScheme() ties
    // this icon to the .kdoc extension.
    QImage icon(32, 32, QImage::Format_ARGB32);
    icon.fill(Qt::darkCyan);
    QVERIFY(icon.save(appDir + QStringLiteral("/文档.ico"), "ICO"));
}

// Qt Test runs this before each test function and, for data-driven ones, before each row.
void CommandLineTest::init()
{
    fakes.reset();
    // The lookup stays set after the test that installs it, so without this the owner invented for
    // .kdoc would show up in later builds.
    setExtensionOwnerLookup(nullptr);
    outputDir = root.filePath(QStringLiteral("输出 out"));
    // An installer left by an earlier test would spoil the checks that none was produced, and the
    // one that the scheme's directory stays untouched when it is overridden.
    QDir(outputDir).removeRecursively();
}

// A scheme that builds: every path a full one, the stand-in compiler named in it.
PackagingScheme CommandLineTest::goodScheme() const
{
    PackagingScheme scheme;
    scheme.sourceDir = appDir;
    scheme.mainExe = QStringLiteral("星河 App.exe");
    scheme.appName = QStringLiteral("星河 笔记");
    scheme.version = QStringLiteral("2.1.0");
    // The ampersand and the double quotes are characters that script and markup formats treat
    // specially, so each good build carries them through.
    scheme.publisher = QStringLiteral("Velora & Co. \"测试\"");
    // Braces are legitimate here, since {autopf} is an Inno Setup constant, while the same
    // characters in the application name are refused (see the "a name with braces" row).
    scheme.defaultDir = QStringLiteral("{autopf}\\星河 笔记");
    scheme.outputDir = outputDir;
    scheme.outputName = QStringLiteral("星河_Setup");
    scheme.iscc = fakes.compiler;
    // The skin and layout are looked for again in setup.json by buildsWithoutADisplay(), so a
    // change here must be made there too.
    scheme.skin = QStringLiteral("sunset");
    scheme.layout = QStringLiteral("card");
    scheme.assocs = {{QStringLiteral(".kdoc"), appDir + QStringLiteral("/文档.ico")}};
    return scheme;
}

// Saves the scheme under the temporary root and returns its full path. A name used before is
// written again, so each test starts from the scheme it passes in.
QString CommandLineTest::writeScheme(const QString &name, const PackagingScheme &scheme)
{
    const QString path = root.filePath(name);
    // QVERIFY can't be used in a function that returns a value, since it expands to a bare return.
    // qFail records the failure, but the path is still returned.
    if (!writeSchemeFile(path, schemeToJson(scheme)))
        QTest::qFail("cannot write the scheme", __FILE__, __LINE__);
    return path;
}

// The program as a CI job starts it: no display, no platform plugin named, its output captured.
ProgramRun CommandLineTest::runProgram(const QStringList &arguments)
{
    QProcess process;
    // Starts from this process's current environment, so a variable set with qputenv, such as
    // FAKE_ISCC_STAGE1, reaches the program and whatever it starts.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    process.setProcessEnvironment(environment);
    // Relative arguments are resolved against this directory, which is why "产物 dir" is later
    // expected directly below the root.
    process.setWorkingDirectory(root.path());
    process.start(QStringLiteral(KESTRUM_EXE_PATH), arguments);
    ProgramRun run;
    // False covers both a time-out after two minutes and a program that never started. The second
    // wait lets the killed process be reaped before the QProcess is destroyed.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // The exit code means nothing after a crash, so that case is reported as -1 too.
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = linesOf(process.readAllStandardOutput());
    run.err = linesOf(process.readAllStandardError());
    return run;
}

// Rows with an error leave the remaining columns at their defaults, because parsesArguments()
// returns before comparing them.
void CommandLineTest::parsesArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("outputDir");
    QTest::addColumn<bool>("verify");
    QTest::addColumn<bool>("help");

    const QString none;
    QTest::newRow("build") << QStringList{"--build", "方案 1.json"} << none << "方案 1.json" << none << false << false;
    // Only the first equals sign separates option and value: "--build=a=b.json" gives the path
    // "a=b.json".
    QTest::newRow("every option, values after =")
        << QStringList{"--verify", "--output-dir=out dir", "--build=a=b.json"} << none << "a=b.json" << "out dir" << true << false;
    // The argument after --build is its value whatever it looks like, so the scheme is "--verify"
    // and the verify flag stays false.
    QTest::newRow("a value that looks like an option")
        << QStringList{"--build", "--verify"} << none << "--verify" << none << false << false;
    // Asking for help lifts the requirement for --build, which the last row shows to be an error
    // otherwise.
    QTest::newRow("help alone") << QStringList{"--help"} << none << none << none << false << true;
    QTest::newRow("short help among others") << QStringList{"--build", "x.json", "-h"} << none << "x.json" << none << false << true;
    QTest::newRow("unknown option") << QStringList{"--build", "x.json", "--bogus"} << "未知选项：--bogus" << none << none << false << false;
    QTest::newRow("unknown short option") << QStringList{"-v"} << "未知选项：-v" << none << none << false << false;
    QTest::newRow("a stray argument") << QStringList{"--build", "x.json", "y.json"} << "多余的参数：y.json" << none << none << false << false;
    QTest::newRow("no value") << QStringList{"--build"} << "选项 --build 需要一个值。" << none << none << false << false;
    QTest::newRow("an empty value") << QStringList{"--build="} << "选项 --build 需要一个值。" << none << none << false << false;
    QTest::newRow("output without a value")
        << QStringList{"--build", "x.json", "--output-dir"} << "选项 --output-dir 需要一个值。" << none << none << false << false;
    // A repeated option is an error; neither the first nor the last value wins.
    QTest::newRow("repeated") << QStringList{"--build", "a.json", "--build", "b.json"} << "选项 --build 只能给一次。" << none << none << false << false;
    QTest::newRow("a value for --verify") << QStringList{"--build", "x.json", "--verify=yes"} << "选项 --verify 不带值。" << none << none << false << false;
    QTest::newRow("no scheme") << QStringList{"--verify", "--output-dir", "o"} << "缺少 --build 方案文件。" << none << none << false << false;
}

void CommandLineTest::parsesArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    CommandLine parsed;
    QString message;
    // The parser expects the full argument list, program first. From "/opt/kestrum/Kestrum-64" it
    // keeps only the file name, which is checked at the end.
    const bool ok = parseCommandLine(QStringList{QStringLiteral("/opt/kestrum/Kestrum-64")} + arguments, &parsed, &message);
    // Compared before the result so that a mismatch shows the actual text. The next check then
    // ties the two together: parsing succeeds exactly when there is no message.
    QCOMPARE(message, error);
    QCOMPARE(ok, error.isEmpty());
    if (!ok)
        return;
    QTEST(parsed.schemePath, "scheme");
    QTEST(parsed.outputDir, "outputDir");
    QTEST(parsed.verify, "verify");
    QTEST(parsed.help, "help");
    QCOMPARE(parsed.program, QStringLiteral("Kestrum-64"));
}

void CommandLineTest::choosesTheCommandLineByItsOptions_data()
{
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<bool>("commandLine");
    QTest::newRow("no arguments: the window") << QList<QByteArray>{} << false;
    QTest::newRow("a Qt option: the window") << QList<QByteArray>{"-style", "fusion"} << false;
    QTest::newRow("build") << QList<QByteArray>{"--build", "x.json"} << true;
    // An unknown option with two dashes still selects the command line, so a typo is answered with
    // an error instead of a window opening.
    QTest::newRow("a mistyped option still answers") << QList<QByteArray>{"--bulid", "x.json"} << true;
    QTest::newRow("short help") << QList<QByteArray>{"-h"} << true;
    // This one starts with two dashes as well but has to open the window side of the program, so
    // the choice can't rest on the dashes alone.
    QTest::newRow("the updater's hand-over")
        << QList<QByteArray>{"--apply-update", "--target", "C:\\Kestrum"} << false;
}

void CommandLineTest::choosesTheCommandLineByItsOptions()
{
    QFETCH(QList<QByteArray>, arguments);
    // The pointers refer to the byte arrays in the fetched list, which has to stay alive and
    // unchanged until the call. The length is passed separately, with the program name counted.
    std::vector<const char *> argv{"Kestrum-64"};
    for (const QByteArray &argument : arguments)
        argv.push_back(argument.constData());
    QTEST(isCommandLineInvocation(int(argv.size()), argv.data()), "commandLine");
}

// Each kind of bad input ends the program with its own status and the message the window would
// show, on standard error, before anything is compiled.
void CommandLineTest::badInputEndsWithItsStatus_data()
{
    // Status 3 goes with a scheme that can't be read or fails the form's checks, status 2 with a
    // wrong command line.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    const QString missing = root.filePath(QStringLiteral("没有 这个.json"));
    QTest::newRow("missing scheme file") << QStringList{"--build", missing} << 3 << QStringLiteral("打开失败：无法读取：%1").arg(missing);

    const QString notJson = root.filePath(QStringLiteral("not json.json"));
    // Cut off in the middle of an object, so it isn't JSON at all. The array further down parses
    // as JSON but has the wrong top-level type, and both get the same message.
    writeTestFile(notJson, "{\"appName\": ");
    QTest::newRow("not JSON") << QStringList{"--build", notJson} << 3 << QStringLiteral("打开失败：方案文件格式不对。");
    const QString array = root.filePath(QStringLiteral("array.json"));
    writeTestFile(array, "[1, 2]");
    QTest::newRow("JSON but no object") << QStringList{"--build", array} << 3 << QStringLiteral("打开失败：方案文件格式不对。");

    PackagingScheme noName = goodScheme();
    noName.appName.clear();
    QTest::newRow("no application name") << QStringList{"--build", writeScheme(QStringLiteral("noname.json"), noName)} << 3
                                          << QStringLiteral("无法生成：请填写应用名称。");
    PackagingScheme noFolder = goodScheme();
    noFolder.sourceDir = root.filePath(QStringLiteral("gone"));
    // With the main program empty as well, the message expected is still the one about the folder.
    noFolder.mainExe.clear();
    QTest::newRow("no tool folder") << QStringList{"--build", writeScheme(QStringLiteral("nofolder.json"), noFolder)} << 3
                                    << QStringLiteral("无法生成：请选择有效的绿色工具文件夹。");
    PackagingScheme unsafe = goodScheme();
    // Written into an Inno Setup script as it stands, the line break would end the version line
    // and begin a [Run] section.
    unsafe.version = QStringLiteral("1.0\n[Run]");
    QTest::newRow("a field the scripts cannot carry")
        << QStringList{"--build", writeScheme(QStringLiteral("unsafe.json"), unsafe)} << 3
        << QStringLiteral("无法生成：版本 含有不允许的字符（换行等控制字符或“{#”）。");
    PackagingScheme braces = goodScheme();
    braces.appName = QStringLiteral("星河{笔记}");
    QTest::newRow("a name with braces") << QStringList{"--build", writeScheme(QStringLiteral("braces.json"), braces)} << 3
                                        << QStringLiteral("无法生成：应用名称不能包含这些字符：\\ / : * ? \" < > | { }");
    PackagingScheme badAssoc = goodScheme();
    // An empty expected message means the test checks only the "无法生成：" prefix and leaves the
    // wording of the reason open.
    badAssoc.assocs = {{QStringLiteral("a b"), QString()}};
    QTest::newRow("an association the installer cannot register")
        << QStringList{"--build", writeScheme(QStringLiteral("assoc.json"), badAssoc)} << 3 << QString();
    PackagingScheme badName = goodScheme();
    badName.outputName = QStringLiteral("星河:Setup");
    QTest::newRow("an installer name Windows cannot give a file")
        << QStringList{"--build", writeScheme(QStringLiteral("badname.json"), badName)} << 3 << QString();

    // These rows use a scheme that would build, or none, so the status 2 can only come from the
    // arguments.
    const QString good = writeScheme(QStringLiteral("good.json"), goodScheme());
    QTest::newRow("unknown option") << QStringList{"--build", good, "--bogus"} << 2 << QStringLiteral("未知选项：--bogus");
    QTest::newRow("no value") << QStringList{"--build"} << 2 << QStringLiteral("选项 --build 需要一个值。");
    QTest::newRow("no scheme") << QStringList{"--output-dir", outputDir} << 2 << QStringLiteral("缺少 --build 方案文件。");
}

void CommandLineTest::badInputEndsWithItsStatus()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, message);
    const ProgramRun run = runProgram(arguments);
    QCOMPARE(run.status, status);
    QVERIFY2(!run.err.isEmpty(), "the reason is on standard error");
    // Compares only as many characters as the row gives, because more may follow: a wrong command
    // line adds the hint about --help as its last line.
    if (!message.isEmpty())
        QCOMPARE(run.err.join(QLatin1Char('\n')).left(message.size()), message);
    else
        QVERIFY2(run.err.first().startsWith(QStringLiteral("无法生成：")), qPrintable(run.err.join(QLatin1Char('\n'))));
    if (status == 2)
        QCOMPARE(run.err.last(), QStringLiteral("用 --help 查看用法。"));
    QVERIFY2(fakes.recorded(QStringLiteral("run")).isEmpty(), "nothing was compiled");
    QVERIFY(!QFileInfo::exists(outputDir + QStringLiteral("/星河_Setup.exe")));
}

// The job's log: the steps and the compiler's output on standard output, nothing on standard
// error, the installer as the last line; a relative output directory is the job's own.
void CommandLineTest::buildsWithoutADisplay()
{
    const QString scheme = writeScheme(QStringLiteral("good.json"), goodScheme());
    // The scheme names its own output directory, so this also tests that --output-dir takes
    // precedence. The check below that outputDir doesn't exist is the other half.
    const ProgramRun run = runProgram({QStringLiteral("--build"), scheme, QStringLiteral("--output-dir"), QStringLiteral("产物 dir")});
    QVERIFY2(run.status == 0, qPrintable(run.err.join(QLatin1Char('\n'))));
    QCOMPARE(run.err, QStringList());

    const QString installer = root.filePath(QStringLiteral("产物 dir/星河_Setup.exe"));
    // The argument was relative, but the path printed is absolute, so a later step of a job can
    // use the last line from any directory.
    QCOMPARE(run.out.last(), installer);
    QCOMPARE(readTestFile(installer), QByteArray("MZ-星河_Setup"));
    QVERIFY(!QFileInfo::exists(outputDir));
    QCOMPARE(run.out.first(), QStringLiteral("已载入方案：%1").arg(scheme));
    // The whole sequence is compared, so a step that is missing, repeated or out of order fails.
    // Changing the build's progress values means changing this list.
    QCOMPARE(run.out.filter(QRegularExpression(QStringLiteral("^进度："))),
             (QStringList{"进度：5%", "进度：15%", "进度：25%", "进度：45%", "进度：50%", "进度：60%", "进度：70%", "进度：90%", "进度：100%"}));
    QCOMPARE(run.out.filter(QRegularExpression(QStringLiteral("^状态："))),
             (QStringList{"状态：正在编译安装内核…", "状态：正在打包安装界面…"}));
    // The compiler's own lines come through as it wrote them, once for each stage.
    QCOMPARE(run.out.filter(QStringLiteral("Successful compile (0.1 sec)")).size(), 2);
    // One run for the installer core and one for its interface, matching the two status lines
    // above.
    QCOMPARE(fakes.recorded(QStringLiteral("run")).size(), 2);
    // The scheme's choosers reach the installer's setup.json.
    const QByteArray setup = fakes.stagedSetupJson();
    QVERIFY2(setup.contains("\"skin\": \"sunset\"") && setup.contains("\"layout\": \"card\""), setup.constData());
}

void CommandLineTest::helpNeedsNoScheme()
{
    const ProgramRun run = runProgram({QStringLiteral("--help")});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, QStringList());
    // Only the start of the program name is compared, since the rest depends on the name of the
    // executable under test.
    QVERIFY(run.out.first().startsWith(QStringLiteral("用法：Kestrum-")));
    QVERIFY(run.out.join(QLatin1Char('\n')).contains(QStringLiteral("退出码：0 成功；2 命令行有误；3 方案无法读取或表单检查未通过；4 编译失败；")));
}

void CommandLineTest::printableLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("printable");
    QTest::newRow("plain text") << QStringLiteral("编译 C:\\星河\\a b.txt") << QStringLiteral("编译 C:\\星河\\a b.txt");
    // ESC begins a terminal control sequence and BEL ends the one that sets the title. Each
    // becomes four visible characters, such as \x1B, with upper-case hex digits.
    const QChar esc(0x1b), bel(0x07);
    QTest::newRow("a title escape") << QStringLiteral("a") + esc + QStringLiteral("]0;pwned") + bel + QStringLiteral("b")
                                    << QStringLiteral("a\\x1B]0;pwned\\x07b");
    // Printed raw, the carriage return would move the cursor back to the start of the line and let
    // "fake" cover "ok".
    QTest::newRow("a carriage return mid-line") << QStringLiteral("ok\rfake") << QStringLiteral("ok\\x0Dfake");
    QTest::newRow("tab and line break kept") << QStringLiteral("a\tb\nc") << QStringLiteral("a\tb\nc");
    // 0x9B is the single-character form of ESC followed by "[", so escaping only codes below 0x20
    // would let it through.
    QTest::newRow("NUL, DEL and C1's CSI") << QStringLiteral("x") + QChar(0) + QChar(0x7f) + QChar(0x9b) + QStringLiteral("2J")
                                          << QStringLiteral("x\\x00\\x7F\\x9B2J");
    // 0xA0 is the first code after the C1 controls, which end at 0x9F, so this row fixes the upper
    // edge of the escaped range.
    QTest::newRow("no-break space is text") << QStringLiteral("a") + QChar(0xa0) + QStringLiteral("b")
                                           << QStringLiteral("a") + QChar(0xa0) + QStringLiteral("b");
}

void CommandLineTest::printableLines()
{
    QFETCH(QString, line);
    QFETCH(QString, printable);
    QCOMPARE(printableLine(line), printable);
}

// Escapes in a packed file's name (through the compiler's log) and in a path the job was given
// arrive as visible text, on both streams.
void CommandLineTest::controlCharactersNeverReachTheTerminal()
{
    // Line breaks can't occur here because linesOf() has split on them, and tabs are allowed. DEL
    // and the C1 codes are left to the printableLines() rows.
    const auto hasControls = [](const QStringList &lines) {
        for (const QString &line : lines)
            for (const QChar c : line)
                if (c.unicode() < 0x20 && c != QLatin1Char('\t'))
                    return true;
        return false;
    };
    qputenv("FAKE_ISCC_STAGE1", "controls");
    const ProgramRun built = runProgram({QStringLiteral("--build"), writeScheme(QStringLiteral("good.json"), goodScheme())});
    QVERIFY2(built.status == 0, qPrintable(built.err.join(QLatin1Char('\n'))));
    QVERIFY(!hasControls(built.out));
    // The packed name is a, ESC, "]0;pwned", BEL, b, carriage return, "c.txt". The match is on a
    // whole line, so the carriage return must not have split it.
    QVERIFY2(built.out.contains(QStringLiteral("Compressing: a\\x1B]0;pwned\\x07b\\x0Dc.txt")), qPrintable(built.out.join(QLatin1Char('\n'))));

    const QString strange = root.filePath(QChar(0x1b) + QStringLiteral("[2J清屏.json"));
    const ProgramRun missing = runProgram({QStringLiteral("--build"), strange});
    QCOMPARE(missing.status, 3);
    QVERIFY(!hasControls(missing.err));
    // The file name holds a real ESC character, while the expected message spells it as the four
    // characters \x1B.
    QCOMPARE(missing.err.first(), QStringLiteral("打开失败：无法读取：%1").arg(root.filePath(QStringLiteral("\\x1B[2J清屏.json"))));
}

// Ctrl-C during a compile: the compiler stops with its children, the workspace is let go, and
// the program ends with its own status instead of an installer.
void CommandLineTest::interruptStopsTheBuild()
{
    qputenv("FAKE_ISCC_STAGE1", "hang");
    CommandLine commandLine;
    commandLine.schemePath = writeScheme(QStringLiteral("good.json"), goodScheme());
    Captured captured;
    CommandLineBuild build(commandLine, captured.console(), freshFormValues());
    // A list instead of a single value, so that a second finished signal would show up as a second
    // entry.
    QList<int> statuses;
    connect(&build, &CommandLineBuild::finished, this, [&](int status) { statuses << status; });
    build.start();
    // Waits until two processes have been recorded, so the interrupt arrives in the middle of a
    // compile and there is a child process to stop as well.
    QTRY_COMPARE_WITH_TIMEOUT(fakes.pids().size(), 2, 20000);
    build.interrupt();
    // Checked without waiting, so finished has to be emitted before interrupt() returns. 130 is
    // the shell convention for a program ended by Ctrl-C: 128 plus signal number 2.
    QCOMPARE(statuses, QList<int>{130});
    QCOMPARE(captured.err, QStringList{QStringLiteral("已中断。")});
    for (const QString &pid : fakes.pids())
        QTRY_VERIFY_WITH_TIMEOUT(processGone(pid.toLongLong()), 5000);
    // Claiming the workspace again while the build object still exists shows that the interrupt
    // released it, not the destructor.
    QVERIFY2(claimBuildWorkspace() != nullptr, "the workspace was let go");
    // Interrupting a build that has already ended must do nothing, above all not report a second
    // status.
    build.interrupt();
    QCOMPARE(statuses.size(), 1);
    // The variable belongs to the whole process, and a later build that inherited it would hang.
    qunsetenv("FAKE_ISCC_STAGE1");
}

// Nobody answers the window's question in a CI job: the build goes on and says why.
void CommandLineTest::ownedExtensionBuildsOnWithAWarning()
{
    // Reports an owner for .kdoc, the extension in goodScheme(), and an empty string, meaning no
    // owner, for others.
    setExtensionOwnerLookup([](const QString &ext) { return ext == QLatin1String(".kdoc") ? QStringLiteral("Word.Document") : QString(); });
    CommandLine commandLine;
    commandLine.schemePath = writeScheme(QStringLiteral("good.json"), goodScheme());
    Captured captured;
    CommandLineBuild build(commandLine, captured.console(), freshFormValues());
    // Real statuses are zero or more, so -1 marks a build that is still running, and the wait
    // below ends once finished has delivered one.
    int status = -1;
    connect(&build, &CommandLineBuild::finished, this, [&](int code) { status = code; });
    build.start();
    QTRY_VERIFY_WITH_TIMEOUT(status >= 0, 30000);
    QCOMPARE(status, 0);
    // The warning goes to standard error while the status stays 0, so a job sees it without
    // failing.
    QCOMPARE(captured.err.first(), QStringLiteral("后缀已被占用：.kdoc 已被「Word.Document」关联"));
    QCOMPARE(captured.out.last(), outputDir + QStringLiteral("/星河_Setup.exe"));
}

// Creates a QCoreApplication, so the tests run without a display too. The in-process builds still
// get the event loop their signals and waits need.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "test_commandline.moc"

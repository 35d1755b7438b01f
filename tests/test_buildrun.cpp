// A build run without any window: the two stages with a shell script standing in for the
// compiler, what the run reports and in which order, its failures, the moments it reads what it
// reads late, the workspace it holds, and abandoning it. This program lives in a directory of its
// own, so discovery finds only the runtime the fixture puts in place.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "pipeline/buildrun.h"
#include "pipeline/discovery.h"
#include "platform/host.h"
#include "resources/resources.h"
#include "support/fakecompiler.h"
#include "support/testsupport.h"

namespace {

// Whether no build holds the workspace: a claim succeeds (and is let go at once).
bool workspaceFree()
{
    return claimBuildWorkspace() != nullptr;
}

// Everything a run says, in order, as "kind:value".
class RunRecorder : public QObject {
public:
    explicit RunRecorder(BuildRun *run)
    {
        connect(run, &BuildRun::logText, this, [this](const QString &text) { events << QStringLiteral("log"); logs << text; });
        connect(run, &BuildRun::progressChanged, this, [this](int percent) {
            events << QStringLiteral("progress:%1").arg(percent);
            progress << percent;
        });
        connect(run, &BuildRun::statusChanged, this, [this](const QString &text) { events << QStringLiteral("status:") + text; });
        connect(run, &BuildRun::failed, this, [this](const QString &message) { events << QStringLiteral("failed:") + message; });
        connect(run, &BuildRun::succeeded, this, [this](const QString &path) { events << QStringLiteral("succeeded:") + path; });
    }
    QStringList ends() const { return events.filter(QRegularExpression(QStringLiteral("^(failed|succeeded):"))); }
    QStringList statuses() const { return events.filter(QRegularExpression(QStringLiteral("^status:"))); }

    QStringList events;
    QStringList logs;
    QList<int> progress;
};

} // namespace

class BuildRunTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void wholeRunSucceeds();
    void failuresNameTheLastErrorLine_data();
    void failuresNameTheLastErrorLine();
    void compilerThatCannotStartFailsTheStartedRun();
    void outputProblemIsNotPrepared();
    void lateInputsAreReadWhenNeeded_data();
    void lateInputsAreReadWhenNeeded();
    void compilerChosenDuringPreparationIsTheOneThatRuns();
    void secondRunRefusedWhileTheFirstHoldsTheWorkspace();
    void abandonStopsQuietly_data();
    void abandonStopsQuietly();

private:
    BuildRequest request(const QString &outputName = QStringLiteral("Demo_Setup")) const;
    BuildLateInputs lateInputs();
    bool waitForEnd(const RunRecorder &recorder, int timeoutMs = 20000);
    QStringList recorded(const QString &kind) const { return fakes.recorded(kind); }
    QStringList pids() const { return fakes.pids(); }

    QTemporaryDir root;
    FakeCompiler fakes;
    const QString &runtimeDist = fakes.runtimeDist;
    const QString &compiler = fakes.compiler; // fake_iscc.sh
    const QString &windowsCompiler = fakes.windowsCompiler; // starts with "MZ": runs through the stand-in wine
    QString otherCompiler;  // fake_iscc_b.sh, the same stand-in by another name
    QString appDir;
    QString outputDir;

    // What the late reads answer, and how often they were asked.
    QString compilerNow;
    StageTwoInputs stageTwoNow;
    int compilerReads = 0;
    int stageTwoReads = 0;
};

void BuildRunTest::initTestCase()
{
    registerKestrumResources();
    QVERIFY(root.isValid());
    QVERIFY(fakes.install(root.path()));
    otherCompiler = root.filePath(QStringLiteral("fake_iscc_b.sh"));
    fakes.writeCopy(otherCompiler);
    QVERIFY(QDir::setCurrent(fakes.runtimeCwd));

    appDir = root.filePath(QStringLiteral("应用 [app] {x}"));
    writeTestFile(appDir + QStringLiteral("/demo.exe"), QByteArray());
}

void BuildRunTest::init()
{
    fakes.reset();
    outputDir = root.filePath(QStringLiteral("output"));
    QDir(outputDir).removeRecursively();
    compilerNow = compiler;
    stageTwoNow = StageTwoInputs();
    stageTwoNow.mainExe = QStringLiteral("demo.exe");
    compilerReads = 0;
    stageTwoReads = 0;
}

BuildRequest BuildRunTest::request(const QString &outputName) const
{
    BuildRequest request;
    request.appName = QStringLiteral("演示 Demo's [x] & Co");
    request.version = QStringLiteral("1.0");
    request.publisher = QStringLiteral("Kestrum");
    request.defaultDir = QStringLiteral("{autopf}\\Demo");
    request.outputName = outputName;
    request.outputDir = outputDir;
    request.sourceDir = appDir;
    request.mainExe = QStringLiteral("demo.exe");
    return request;
}

BuildLateInputs BuildRunTest::lateInputs()
{
    BuildLateInputs late;
    late.compilerPath = [this] {
        ++compilerReads;
        return compilerNow;
    };
    late.stageTwo = [this] {
        ++stageTwoReads;
        return stageTwoNow;
    };
    return late;
}

bool BuildRunTest::waitForEnd(const RunRecorder &recorder, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (recorder.ends().isEmpty() && clock.elapsed() < timeoutMs)
        QTest::qWait(20);
    return !recorder.ends().isEmpty();
}

void BuildRunTest::wholeRunSucceeds()
{
    BuildRun run(request(), lateInputs());
    RunRecorder recorder(&run);
    QString error;
    QCOMPARE(run.start(error), BuildRun::Start::Started);
    QVERIFY(error.isEmpty());
    QVERIFY(run.isRunning());
    QVERIFY(!workspaceFree());
    QVERIFY(waitForEnd(recorder));

    const QString workspace = workspacePath();
    const QString installer = outputDir + QStringLiteral("/Demo_Setup.exe");
    QCOMPARE(recorder.ends(), QStringList{QStringLiteral("succeeded:") + installer});
    QCOMPARE(recorder.events.last(), QStringLiteral("succeeded:") + installer);
    QCOMPARE(run.installerPath(), installer);
    QCOMPARE(recorder.progress, (QList<int>{5, 15, 25, 45, 50, 60, 70, 90, 100}));
    QCOMPARE(run.progress(), 100);
    QCOMPARE(recorder.statuses(), (QStringList{QStringLiteral("status:正在编译安装内核…"),
                                               QStringLiteral("status:正在打包安装界面…")}));
    // Stage 2 begins only when stage 1 has ended: its status comes after stage 1's last progress.
    QVERIFY(recorder.events.indexOf(QStringLiteral("status:正在打包安装界面…")) >
            recorder.events.indexOf(QStringLiteral("progress:50")));

    QCOMPARE(recorded(QStringLiteral("run")),
             (QStringList{QStringLiteral("fake_iscc.sh|%1|%1/setup_silent.iss").arg(workspace),
                          QStringLiteral("fake_iscc.sh|%1|%1/setup_outer.iss").arg(workspace)}));
    QCOMPARE(recorded(QStringLiteral("staged")),
             (QStringList{QStringLiteral("./Orvane.exe"), QStringLiteral("./payload_Setup.exe"),
                          QStringLiteral("./plugins/qwindows.dll"), QStringLiteral("./setup.json")}));
    QCOMPARE(readTestFile(installer), QByteArray("MZ-Demo_Setup"));
    QVERIFY2(!QFileInfo::exists(workspace), "the workspace goes after a successful build");
    QVERIFY(workspaceFree());
    QVERIFY(!run.isRunning());

    // The log as its blocks arrived, and as a text view would show them.
    QCOMPARE(run.log(), recorder.logs.join(QLatin1Char('\n')));
    const QStringList lines = run.log().split(QLatin1Char('\n'));
    QCOMPARE(lines.at(0), QStringLiteral("Orvane：%1").arg(runtimeDist));
    QCOMPARE(lines.at(1), QStringLiteral("编译器：%1").arg(compiler));
    QCOMPARE(lines.at(2), QStringLiteral("阶段 1/2：编译静默安装内核…"));
    QVERIFY(run.log().contains(QStringLiteral("\n阶段 2/2：准备安装界面并编译外壳…\n")));
    QVERIFY(run.log().endsWith(QStringLiteral("\n编译成功！\n安装包：%1").arg(QDir::toNativeSeparators(installer))));
}

void BuildRunTest::failuresNameTheLastErrorLine_data()
{
    QTest::addColumn<QByteArray>("stage1");
    QTest::addColumn<QByteArray>("stage2");
    QTest::addColumn<QString>("message"); // %1: the workspace
    QTest::addColumn<QList<int>>("progress");
    QTest::addColumn<int>("runs");

    const QList<int> inStage1{5, 15, 25, 0};
    const QList<int> inStage2{5, 15, 25, 45, 50, 60, 70, 0};
    QTest::newRow("error line") << QByteArray("error") << QByteArray("ok")
                                << "Inno Setup 编译失败。\n\nError on line 7 in %1/setup_silent.iss: Unknown directive"
                                << inStage1 << 1;
    QTest::newRow("the last of two error lines") << QByteArray("twoerrors") << QByteArray("ok")
                                                 << "Inno Setup 编译失败。\n\nError on line 9: second"
                                                 << QList<int>{5, 15, 0} << 1;
    QTest::newRow("lines ended by CR LF") << QByteArray("crlf") << QByteArray("ok")
                                          << "Inno Setup 编译失败。\n\nError on line 3: bad value" << inStage1 << 1;
    QTest::newRow("Chinese error line") << QByteArray("chinese") << QByteArray("ok")
                                        << "Inno Setup 编译失败。\n\n编译错误：第 3 行" << inStage1 << 1;
    QTest::newRow("no error line") << QByteArray("silentfail") << QByteArray("ok")
                                   << "Inno Setup 编译失败。\n\n请查看编译日志中的 Error 行。" << inStage1 << 1;
    QTest::newRow("crash") << QByteArray("crash") << QByteArray("ok")
                           << "Inno Setup 编译失败。\n\n请查看编译日志中的 Error 行。" << inStage1 << 1;
    QTest::newRow("no payload after stage 1") << QByteArray("nooutput") << QByteArray("ok")
                                              << "未生成 payload_Setup.exe" << QList<int>{5, 15, 25, 45, 0} << 1;
    QTest::newRow("stage 2 error") << QByteArray("ok") << QByteArray("error")
                                   << "Inno Setup 编译失败。\n\nError on line 7 in %1/setup_outer.iss: Unknown directive"
                                   << inStage2 << 2;
    QTest::newRow("no installer after stage 2") << QByteArray("ok") << QByteArray("nooutput")
                                                << "最终安装包不存在：%1/Demo_Setup.exe"
                                                << QList<int>{5, 15, 25, 45, 50, 60, 70, 90, 100, 0} << 2;
}

// Every failure ends the run through failed() alone, with the run's own log ending in the
// message; the workspace stays for a look and is let go.
void BuildRunTest::failuresNameTheLastErrorLine()
{
    QFETCH(QByteArray, stage1);
    QFETCH(QByteArray, stage2);
    QFETCH(QString, message);
    QFETCH(QList<int>, progress);
    QFETCH(int, runs);
    qputenv("FAKE_ISCC_STAGE1", stage1);
    qputenv("FAKE_ISCC_STAGE2", stage2);
    const QString expected = message.contains(QLatin1String("%1")) ? message.arg(workspacePath()) : message;

    BuildRun run(request(), lateInputs());
    RunRecorder recorder(&run);
    QString error;
    QCOMPARE(run.start(error), BuildRun::Start::Started);
    QVERIFY(waitForEnd(recorder));
    QTest::qWait(50); // nothing follows the end

    QCOMPARE(recorder.ends(), QStringList{QStringLiteral("failed:") + expected});
    QCOMPARE(recorder.events.last(), QStringLiteral("failed:") + expected);
    QCOMPARE(recorder.progress, progress);
    QCOMPARE(run.progress(), 0);
    QVERIFY(run.log().endsWith(QLatin1Char('\n') + expected));
    QCOMPARE(recorded(QStringLiteral("run")).size(), runs);
    QVERIFY(workspaceFree());
    QVERIFY(QFileInfo::exists(workspacePath() + QStringLiteral("/setup_silent.iss")));
    QVERIFY(!QFileInfo::exists(outputDir + QStringLiteral("/Demo_Setup.exe")));
}

// The compiler cannot be run: the run has started (the workspace is filled) and fails at once,
// inside start().
void BuildRunTest::compilerThatCannotStartFailsTheStartedRun()
{
    compilerNow = root.filePath(QStringLiteral("not_executable/ISCC.sh"));
    writeTestFile(compilerNow, "#!/bin/sh\nexit 0\n");
    BuildRun run(request(), lateInputs());
    RunRecorder recorder(&run);
    QString error;
    QCOMPARE(run.start(error), BuildRun::Start::Started);
    QCOMPARE(recorder.ends().size(), 1);
    QVERIFY2(recorder.ends().first().startsWith(QStringLiteral("failed:启动 ISCC 失败：")), qPrintable(recorder.ends().first()));
    QCOMPARE(recorder.progress, (QList<int>{5, 15, 0}));
    QVERIFY(workspaceFree());
    QVERIFY(!run.isRunning());
}

// A problem found while stage 1's files are made is the start's answer, not a failure of a run:
// no log, no status, progress back at 0, nothing compiled, the workspace let go.
void BuildRunTest::outputProblemIsNotPrepared()
{
    BuildRun run(request(QStringLiteral("Demo:Setup")), lateInputs());
    RunRecorder recorder(&run);
    QString error;
    QCOMPARE(run.start(error), BuildRun::Start::NotPrepared);
    QCOMPARE(error, QStringLiteral("安装包文件名“Demo:Setup”含有文件名不能使用的字符：\\ / : * ? \" < > |"));
    QCOMPARE(recorder.events, (QStringList{QStringLiteral("progress:5"), QStringLiteral("progress:0")}));
    QCOMPARE(compilerReads, 0);
    QVERIFY(workspaceFree());
    QTest::qWait(50);
    QVERIFY(recorded(QStringLiteral("run")).isEmpty());
}

void BuildRunTest::lateInputsAreReadWhenNeeded_data()
{
    QTest::addColumn<QString>("skin");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("stagedSkin");
    QTest::addColumn<QString>("stagedLayout");
    QTest::newRow("chosen") << "sunset" << "split" << "sunset" << "split";
    QTest::newRow("nothing chosen") << "" << "" << "snow" << "classic";
}

// What stage 2 stages is read when stage 1 has ended, once; the compiler at each of its starts.
// Everything is changed while stage 1 compiles.
void BuildRunTest::lateInputsAreReadWhenNeeded()
{
    QFETCH(QString, skin);
    QFETCH(QString, layout);
    QFETCH(QString, stagedSkin);
    QFETCH(QString, stagedLayout);
    qputenv("FAKE_ISCC_STAGE1", "slow");
    const QString slide = root.filePath(QStringLiteral("slide one.png"));
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QVERIFY(picture.save(slide, "PNG"));

    BuildRun run(request(), lateInputs());
    RunRecorder recorder(&run);
    QString error;
    QCOMPARE(run.start(error), BuildRun::Start::Started);
    QCOMPARE(compilerReads, 2); // the log's line and the start
    QCOMPARE(stageTwoReads, 0);
    QTRY_VERIFY(!recorded(QStringLiteral("run")).isEmpty());
    compilerNow = otherCompiler;
    stageTwoNow.mainExe = QStringLiteral("bin/other.exe");
    stageTwoNow.skin = skin;
    stageTwoNow.layout = layout;
    stageTwoNow.slides = QStringList{slide};
    QVERIFY(waitForEnd(recorder));

    QCOMPARE(recorder.ends().size(), 1);
    QVERIFY2(recorder.ends().first().startsWith(QStringLiteral("succeeded:")), qPrintable(recorder.ends().first()));
    QCOMPARE(stageTwoReads, 1);
    QCOMPARE(compilerReads, 3);
    const QStringList runs = recorded(QStringLiteral("run"));
    QCOMPARE(runs.size(), 2);
    QVERIFY2(runs.at(0).startsWith(QStringLiteral("fake_iscc.sh|")), qPrintable(runs.at(0)));
    QVERIFY2(runs.at(1).startsWith(QStringLiteral("fake_iscc_b.sh|")), qPrintable(runs.at(1)));
    QVERIFY(recorded(QStringLiteral("staged")).contains(QStringLiteral("./install_slide_0.png")));
    const QJsonObject setup = QJsonDocument::fromJson(fakes.stagedSetupJson()).object();
    QCOMPARE(setup.value(QStringLiteral("mainExe")).toString(), QStringLiteral("bin/other.exe"));
    QCOMPARE(setup.value(QStringLiteral("skin")).toString(), stagedSkin);
    QCOMPARE(setup.value(QStringLiteral("layout")).toString(), stagedLayout);
    // The payload was written at the start, with the main program the request named.
    QVERIFY(run.log().startsWith(QStringLiteral("Orvane：")));
}

// The compiler's environment is made before the first compile on this host; a compiler chosen
// while that runs is the one that compiles afterwards, and the preparation's output does not
// move the progress.
void BuildRunTest::compilerChosenDuringPreparationIsTheOneThatRuns()
{
    compilerNow = windowsCompiler;
    BuildRun run(request(), lateInputs());
    RunRecorder recorder(&run);
    QString error;
    QCOMPARE(run.start(error), BuildRun::Start::Started);
    QVERIFY(run.isRunning());
    compilerNow = compiler;
    QVERIFY(waitForEnd(recorder));

    QCOMPARE(recorder.ends().size(), 1);
    QVERIFY2(recorder.ends().first().startsWith(QStringLiteral("succeeded:")), qPrintable(recorder.ends().first()));
    QCOMPARE(recorded(QStringLiteral("wine")), QStringList{compilerWinePrefix() + QStringLiteral("|reg")});
    QCOMPARE(recorded(QStringLiteral("run")).size(), 2);
    QCOMPARE(recorder.statuses(), (QStringList{QStringLiteral("status:正在编译安装内核…"),
                                               QStringLiteral("status:正在准备编译环境（仅首次使用）…"),
                                               QStringLiteral("status:正在编译安装内核…"),
                                               QStringLiteral("status:正在打包安装界面…")}));
    QCOMPARE(recorder.progress, (QList<int>{5, 15, 25, 45, 50, 60, 70, 90, 100}));
    QVERIFY(run.log().contains(QStringLiteral("编译器：%1\n").arg(windowsCompiler)));
    QVERIFY(run.log().contains(
        QStringLiteral("正在准备编译环境（仅首次使用，需要一些时间）…\nThe operation completed successfully.\n")));
}

// Two runs share the one workspace: while the first holds it the second touches nothing and
// says nothing; once the first is done, the second builds.
void BuildRunTest::secondRunRefusedWhileTheFirstHoldsTheWorkspace()
{
    qputenv("FAKE_ISCC_STAGE1", "slow");
    BuildRun first(request(), lateInputs());
    RunRecorder firstRecorder(&first);
    QString error;
    QCOMPARE(first.start(error), BuildRun::Start::Started);
    QTRY_VERIFY(!recorded(QStringLiteral("run")).isEmpty());

    BuildRun second(request(QStringLiteral("Other_Setup")), lateInputs());
    RunRecorder secondRecorder(&second);
    QVERIFY(!second.claimWorkspace());
    QCOMPARE(second.start(error), BuildRun::Start::WorkspaceHeld);
    QVERIFY(secondRecorder.events.isEmpty());
    QVERIFY(second.log().isEmpty());
    QVERIFY(QFileInfo::exists(workspacePath() + QStringLiteral("/setup_silent.iss")));

    QVERIFY(waitForEnd(firstRecorder));
    QVERIFY2(firstRecorder.ends().first().startsWith(QStringLiteral("succeeded:")), qPrintable(firstRecorder.ends().first()));
    QCOMPARE(readTestFile(outputDir + QStringLiteral("/Demo_Setup.exe")), QByteArray("MZ-Demo_Setup"));
    QVERIFY(secondRecorder.events.isEmpty());

    qunsetenv("FAKE_ISCC_STAGE1");
    QVERIFY(second.claimWorkspace());
    QCOMPARE(second.start(error), BuildRun::Start::Started);
    QVERIFY(waitForEnd(secondRecorder));
    QCOMPARE(secondRecorder.ends(), QStringList{QStringLiteral("succeeded:") + outputDir + QStringLiteral("/Other_Setup.exe")});
    QCOMPARE(readTestFile(outputDir + QStringLiteral("/Other_Setup.exe")), QByteArray("MZ-Other_Setup"));
}

void BuildRunTest::abandonStopsQuietly_data()
{
    QTest::addColumn<bool>("windowsCompiler");
    QTest::addColumn<bool>("destroy");
    QTest::newRow("while compiling") << false << false;
    QTest::newRow("while the compiler's environment is made") << true << false;
    QTest::newRow("destroyed while compiling") << false << true;
}

// Abandoning stops the compiler (or its preparation) with the child it started, lets the
// workspace go and says nothing, then or later; the files stay as after a failure.
void BuildRunTest::abandonStopsQuietly()
{
    QFETCH(bool, windowsCompiler);
    QFETCH(bool, destroy);
    qputenv("FAKE_ISCC_STAGE1", "hang");
    qputenv("FAKE_WINE_PREP", "hang");
    if (windowsCompiler)
        compilerNow = this->windowsCompiler;

    auto *run = new BuildRun(request(), lateInputs());
    QPointer<QProcess> process = run->findChild<QProcess *>();
    QVERIFY(process);
    RunRecorder recorder(run);
    QString error;
    QCOMPARE(run->start(error), BuildRun::Start::Started);
    QTRY_COMPARE(pids().size(), 2);
    const QStringList started = pids();
    const int eventsBefore = recorder.events.size();

    if (destroy) {
        delete run;
        run = nullptr;
        QVERIFY(process.isNull());
    } else {
        run->abandon();
        QVERIFY(!run->isRunning());
        QCOMPARE(run->progress(), 0);
        QCOMPARE(process->state(), QProcess::NotRunning);
    }
    for (const QString &pid : started)
        QTRY_VERIFY2_WITH_TIMEOUT(processGone(pid.toLongLong()), qPrintable(pid), 5000);
    QVERIFY(workspaceFree());
    QVERIFY(QFileInfo::exists(workspacePath() + QStringLiteral("/setup_silent.iss")));
    // A half-made environment does not count as made.
    QVERIFY(!QFileInfo::exists(compilerWinePrefix() + QStringLiteral("/kestrum-compiler-ready")));
    QTest::qWait(200);
    QCOMPARE(recorder.events.size(), eventsBefore);
    QCOMPARE(recorded(QStringLiteral("run")).size(), windowsCompiler ? 0 : 1);
    delete run;
}

QTEST_GUILESS_MAIN(BuildRunTest)
#include "test_buildrun.moc"

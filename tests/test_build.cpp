// The build as the window runs it, with a shell script standing in for the compiler: the two
// stages, progress, log, status and message boxes, and every failure path. This program lives
// in a directory of its own, so discovery finds only what the fixture puts in place.
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include "pipeline/buildrun.h"
#include "platform/host.h"
#include "resources/resources.h"
#include "support/dialogrecorder.h"
#include "support/fakecompiler.h"
#include "support/testsupport.h"
#include "ui/extensionowners.h"
#include "ui/kstool.h"

namespace {

// Takes the place of the desktop's file manager: QDesktopServices hands it the URLs it is asked to
// open, and it keeps them in order. The handler is called by method name, so open() has to stay a
// slot with one QUrl argument.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

} // namespace

class BuildTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void successfulBuildRunsBothStages_data();
    void successfulBuildRunsBothStages();
    void successfulOutputBeforeCompilingMarker();
    void failuresGoThroughOneFailurePath_data();
    void failuresGoThroughOneFailurePath();
    void compilerThatCannotStart();
    void installerThatCannotBeReplaced();
    void missingRuntimeFailsStaging();
    void nextBuildStartsFromEmptyWorkspace();
    void messagesFileHasOneByteOrderMark();
    void secondBuildRefusedWhileCompiling();
    void ownedExtensionAskedBeforeBuilding_data();
    void ownedExtensionAskedBeforeBuilding();
    void secondWindowWaitsForTheWorkspace();
    void unsafeFieldRefusedBeforeAnythingHappens_data();
    void unsafeFieldRefusedBeforeAnythingHappens();
    void buildLetGoReportsNothing();
    void openOutputDirectory();

    void openOutputDirectoryThatCannotBeOpened();

    void closingTheWindowStopsTheCompiler_data();
    void closingTheWindowStopsTheCompiler();
    void closingAnsweredNoKeepsTheBuild_data();
    void closingAnsweredNoKeepsTheBuild();
    void closingWithoutBuildAsksNothing_data();
    void closingWithoutBuildAsksNothing();
    void appNameCharactersRefused_data();
    void appNameCharactersRefused();
    void appNameWithApostropheAndAmpersandBuilds();
    void folderThatIsNotFullNeverCompiles_data();
    void folderThatIsNotFullNeverCompiles();
    void outputProblemsRefusedBeforeCompiling_data();
    void outputProblemsRefusedBeforeCompiling();
    void windowsCompilerPreparedOnceInItsOwnPrefix();
    void failedPreparationFailsTheBuildAndIsRetried_data();
    void failedPreparationFailsTheBuildAndIsRetried();

private:
    // Finds a child of the current window by type and object name, and gives null when there is
    // none. After a test has deleted the window it must not be called.
    template <typename T> T *child(const char *name) const { return window->findChild<T *>(QLatin1String(name)); }
    void fillForm(const QString &outputName = QStringLiteral("Demo_Setup"));
    // Takes the window to fill, for the test that works with two of them at once.
    void fillForm(ksTool *target, const QString &outputName);
    void clickBuildAndWait();
    QStringList recordedRuns() const { return fakes.recorded(QStringLiteral("run")); }
    QString logText() const { return child<QPlainTextEdit>("logView")->toPlainText(); }

    QTemporaryDir root;
    // Has to be declared before the three references below: members are initialised in the order
    // of their declaration, and the references bind to members of this object.
    FakeCompiler fakes;
    const QString &runtimeCwd = fakes.runtimeCwd;
    const QString &compiler = fakes.compiler;
    const QString &windowsCompiler = fakes.windowsCompiler; // starts with "MZ": runs through the stand-in wine
    // Written once in initTestCase() and shared; outputDir is set and emptied again before each
    // test.
    QString appDir;
    QString outputDir;
    DialogRecorder *dialogs = nullptr;
    ksTool *window = nullptr;
    // The values the progress bar took, in order. valueChanged() is sent when the value differs
    // from the one before, so a value set twice in a row appears once.
    QList<int> progress;
};

void BuildTest::initTestCase()
{
    registerKestrumResources();
    QVERIFY(root.isValid());
    QVERIFY(fakes.install(root.path()));
    appDir = root.filePath(QStringLiteral("app"));
    // The folder to pack holds a single empty file. The tests look at scripts, runs and messages,
    // not at what a packed program does.
    writeTestFile(appDir + QStringLiteral("/demo.exe"), QByteArray());
}

void BuildTest::init()
{
    // Set again for each test, because the runtime is found through the current directory and one
    // test below moves away from it on purpose.
    QVERIFY(QDir::setCurrent(runtimeCwd));
    fakes.reset();
    outputDir = root.filePath(QStringLiteral("output"));
    // Removes installers of earlier tests, which could otherwise pass for the result of this one.
    QDir(outputDir).removeRecursively();
    // A window closed by an earlier test leaves its form for the next window to restore.
    QFile::remove(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                  QStringLiteral("/last-scheme.json"));

    dialogs = new DialogRecorder;
    window = new ksTool;
    progress.clear();
    // The lambda stays connected as long as the progress bar lives, so it ends with the window.
    // The list is cleared just before, and what the window does to the bar while it is constructed
    // is not seen.
    connect(window->findChild<QProgressBar *>(), &QProgressBar::valueChanged, [this](int v) { progress << v; });
    dialogs->requests.clear(); // the compiler is not found in this directory; that box is tested elsewhere
}

void BuildTest::cleanup()
{
    // A test may have deleted the window already and set the pointer to null, and deleting null
    // does nothing. The window goes before the recorder, the reverse of init().
    delete window;
    window = nullptr;
    delete dialogs;
    dialogs = nullptr;
}

void BuildTest::fillForm(const QString &outputName)
{
    fillForm(window, outputName);
}

// Fills in a form that passes the checks, so a test can then spoil one field and know that the
// refusal comes from that field.
void BuildTest::fillForm(ksTool *target, const QString &outputName)
{
    auto edit = [target](const char *name) { return target->findChild<QLineEdit *>(QLatin1String(name)); };
    edit("editSourceDir")->setText(appDir);
    auto *mainExe = target->findChild<QComboBox *>(QStringLiteral("comboMainExe"));
    // Cleared and given one entry, so demo.exe is the main program whatever the list held before.
    mainExe->clear();
    mainExe->addItem(QStringLiteral("demo.exe"));
    edit("editAppName")->setText(QStringLiteral("  演示 Demo  "));
    edit("editOutputDir")->setText(outputDir);
    edit("editOutputName")->setText(outputName);
    edit("editIscc")->setText(compiler);
}

// Waits until one of the three closing boxes has come up: success, failure, or refusal. It looks
// through everything recorded so far, so a test that builds twice has to clear the requests in
// between; with the old box still there the wait would end at once.
void BuildTest::clickBuildAndWait()
{
    QTest::mouseClick(child<QPushButton>("btnBuild"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(dialogs->has(QStringLiteral("生成成功")) || dialogs->has(QStringLiteral("生成失败")) ||
                                 dialogs->has(QStringLiteral("无法生成")),
                             20000);
}

// One ".exe" is taken off the typed name, in either letter case and after trimming, and ".exe" is
// put back at the end. "Demo.exe.Exe" loses its last suffix and keeps the first, which gives
// "Demo.exe.exe".
void BuildTest::successfulBuildRunsBothStages_data()
{
    QTest::addColumn<QString>("outputName");
    QTest::addColumn<QString>("installerName");
    QTest::newRow("plain") << "Demo_Setup" << "Demo_Setup.exe";
    QTest::newRow("upper-case .EXE dropped") << "Demo_Setup.EXE" << "Demo_Setup.exe";
    QTest::newRow("lower-case .exe dropped") << " Demo_Setup.exe " << "Demo_Setup.exe";
    QTest::newRow("only the last suffix") << "Demo.exe.Exe" << "Demo.exe.exe";
}

void BuildTest::successfulBuildRunsBothStages()
{
    QFETCH(QString, outputName);
    QFETCH(QString, installerName);
    fillForm(outputName);
    clickBuildAndWait();

    const QString workspace = workspacePath();
    const QString finalPath = outputDir + QLatin1Char('/') + installerName;
    // Comparing the whole list of titles also proves that no other box came up on the way.
    QCOMPARE(dialogs->titles(), QStringList{QStringLiteral("生成成功")});
    // The path as the log shows it: native separators (the Windows build's test checks that a
    // folder with back slashes does not end in a forward one).
    QCOMPARE(dialogs->last(QStringLiteral("生成成功")).text,
             QStringLiteral("安装包已生成：\n%1\n\n是否打开输出目录？").arg(QDir::toNativeSeparators(finalPath)));
    QCOMPARE(dialogs->last(QStringLiteral("生成成功")).defaultButton, QMessageBox::Yes);
    // The stops of a full build. A compiler that cannot start ends at 15, an error in stage 1 at
    // 25, a missing payload at 45, and an error in stage 2 at 70, so changing a number here means
    // changing the failure tables too.
    QCOMPARE(progress, (QList<int>{5, 15, 25, 45, 50, 60, 70, 90, 100}));

    // Both runs in the workspace, each with the script as its one argument.
    QCOMPARE(recordedRuns(), (QStringList{QStringLiteral("fake_iscc.sh|%1|%1/setup_silent.iss").arg(workspace),
                                          QStringLiteral("fake_iscc.sh|%1|%1/setup_outer.iss").arg(workspace)}));
    // Stage 2 packed the runtime (without its README), the payload and setup.json.
    QCOMPARE(fakes.recorded(QStringLiteral("staged")),
             (QStringList{QStringLiteral("./Orvane.exe"), QStringLiteral("./payload_Setup.exe"),
                          QStringLiteral("./plugins/qwindows.dll"), QStringLiteral("./setup.json")}));

    QCOMPARE(QString::fromUtf8(readTestFile(finalPath)), QStringLiteral("MZ-") + QFileInfo(installerName).completeBaseName());
    QVERIFY2(!QFileInfo::exists(workspace), "the workspace is removed after a successful build");

    // The first lines are compared by position: the runtime's folder, the compiler, then the first
    // stage. A new line at the top of the log shifts them.
    const QStringList log = logText().split(QLatin1Char('\n'));
    QCOMPARE(log.first(), QStringLiteral("Orvane：%1").arg(runtimeCwd + QStringLiteral("/orvane/dist")));
    QCOMPARE(log.at(1), QStringLiteral("编译器：%1").arg(compiler));
    QCOMPARE(log.at(2), QStringLiteral("阶段 1/2：编译静默安装内核…"));
    // The line breaks on both sides show that the message has a line of its own.
    QVERIFY(logText().contains(QStringLiteral("\n阶段 2/2：准备安装界面并编译外壳…\n")));
    QVERIFY(logText().endsWith(QStringLiteral("\n编译成功！\n安装包：%1").arg(QDir::toNativeSeparators(finalPath))));
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("生成成功"));
    QVERIFY(child<QPushButton>("btnBuild")->isEnabled());
}

void BuildTest::successfulOutputBeforeCompilingMarker()
{
    qputenv("FAKE_ISCC_STAGE1", "successfirst");
    fillForm();
    clickBuildAndWait();
    QVERIFY(dialogs->has(QStringLiteral("生成成功")));
    // The bar goes from 15 straight to 45, and the late marker does not pull it back to 25.
    QCOMPARE(progress.mid(0, 4), (QList<int>{5, 15, 45, 50}));
}

void BuildTest::failuresGoThroughOneFailurePath_data()
{
    QTest::addColumn<QByteArray>("stage1");
    QTest::addColumn<QByteArray>("stage2");
    QTest::addColumn<QString>("message"); // %1: the workspace
    QTest::addColumn<QList<int>>("progressBeforeFailure");

    // Stage 1 breaks off while compiling, after 25; stage 2 breaks off after 70, with the whole of
    // stage 1 behind it.
    const QList<int> inStage1{5, 15, 25};
    const QList<int> inStage2{5, 15, 25, 45, 50, 60, 70};
    QTest::newRow("error line is the detail")
        << QByteArray("error") << QByteArray("ok")
        << "Inno Setup 编译失败。\n\nError on line 7 in %1/setup_silent.iss: Unknown directive" << inStage1;
    QTest::newRow("match ignores letter case") << QByteArray("lowercase") << QByteArray("ok")
                                               << "Inno Setup 编译失败。\n\nfatal error: disk full" << inStage1;
    QTest::newRow("Chinese error line") << QByteArray("chinese") << QByteArray("ok")
                                        << "Inno Setup 编译失败。\n\n编译错误：第 3 行" << QList<int>{5, 15, 25};
    // With no line about an error in the output, the message sends the user to the log instead of
    // leaving the detail blank.
    QTest::newRow("no error line") << QByteArray("silentfail") << QByteArray("ok")
                                   << "Inno Setup 编译失败。\n\n请查看编译日志中的 Error 行。" << inStage1;
    // QProcess reports a crash apart from the exit code, so a code of 0 is not enough to count as
    // success.
    QTest::newRow("crash with exit code 0") << QByteArray("crash") << QByteArray("ok")
                                            << "Inno Setup 编译失败。\n\n请查看编译日志中的 Error 行。" << inStage1;
    // The compiler ended well, hence the 45, but its file is not there. The result is checked, not
    // just the exit code.
    QTest::newRow("no payload after stage 1") << QByteArray("nooutput") << QByteArray("ok")
                                              << "未生成 payload_Setup.exe" << QList<int>{5, 15, 25, 45};
    QTest::newRow("stage 2 error") << QByteArray("ok") << QByteArray("error")
                                   << "Inno Setup 编译失败。\n\nError on line 7 in %1/setup_outer.iss: Unknown directive"
                                   << inStage2;
    // The bar has reached 100 by the time the missing installer is noticed. The path in the
    // message lies in the workspace, where the compiler should have put the file before it goes to
    // the output directory.
    QTest::newRow("no installer after stage 2") << QByteArray("ok") << QByteArray("nooutput")
                                                << "最终安装包不存在：%1/Demo_Setup.exe"
                                                << QList<int>{5, 15, 25, 45, 50, 60, 70, 90, 100};
}

void BuildTest::failuresGoThroughOneFailurePath()
{
    QFETCH(QByteArray, stage1);
    QFETCH(QByteArray, stage2);
    QFETCH(QString, message);
    QFETCH(QList<int>, progressBeforeFailure);
    qputenv("FAKE_ISCC_STAGE1", stage1);
    qputenv("FAKE_ISCC_STAGE2", stage2);
    fillForm();
    clickBuildAndWait();

    const QString workspace = workspacePath();
    // arg() is called just where there is a placeholder; without one Qt prints a warning about the
    // missing argument.
    const QString expected = message.contains(QLatin1String("%1")) ? message.arg(workspace) : message;
    QCOMPARE(dialogs->titles(), QStringList{QStringLiteral("生成失败")});
    QCOMPARE(dialogs->last(QStringLiteral("生成失败")).text, expected);
    QCOMPARE(dialogs->last(QStringLiteral("生成失败")).kind, DialogRequest::Warning);
    // A failure sets the bar back to 0 after the last stop it reached.
    QCOMPARE(progress, progressBeforeFailure + QList<int>{0});
    // The log ends with the same text as the box, on a line of its own, so it can still be read
    // once the box is closed.
    QVERIFY(logText().endsWith(QLatin1Char('\n') + expected));
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("生成失败"));
    QVERIFY(child<QPushButton>("btnBuild")->isEnabled());

    // The workspace stays for inspection.
    QVERIFY(QFileInfo::exists(workspace + QStringLiteral("/setup_silent.iss")));
    QVERIFY(QFileInfo::exists(workspace + QStringLiteral("/ChineseSimplified.isl")));
    // A failed build leaves nothing in the output directory that could be taken for an installer.
    QVERIFY(!QFileInfo::exists(outputDir + QStringLiteral("/Demo_Setup.exe")));
}

void BuildTest::compilerThatCannotStart()
{
    // The compiler is there (the form's check passes) but cannot be run.
    fillForm();
    const QString notExecutable = root.filePath(QStringLiteral("not_executable/ISCC.sh"));
    writeTestFile(notExecutable, "#!/bin/sh\nexit 0\n");
    child<QLineEdit>("editIscc")->setText(notExecutable);
    clickBuildAndWait();

    QCOMPARE(dialogs->titles(), QStringList{QStringLiteral("生成失败")});
    const QString text = dialogs->last(QStringLiteral("生成失败")).text;
    // The part after the prefix is the system's own error text and differs between systems. The
    // prefix has 11 characters, so more than 12 asks for at least two characters of reason.
    QVERIFY2(text.startsWith(QStringLiteral("启动 ISCC 失败：")) && text.size() > 12, qPrintable(text));
    // The failure comes after 15 and before the compiler has printed anything, so 25 is missing.
    QCOMPARE(progress, (QList<int>{5, 15, 0}));
    QVERIFY(child<QPushButton>("btnBuild")->isEnabled());
    QVERIFY(QFileInfo::exists(workspacePath() + QStringLiteral("/setup_silent.iss")));
}

void BuildTest::installerThatCannotBeReplaced()
{
    // A directory where the installer should go cannot be deleted, whoever runs the test.
    const QString blocked = outputDir + QStringLiteral("/Demo_Setup.exe");
    // Makes a directory named Demo_Setup.exe with another one inside it. It cannot be removed as a
    // file, whatever rights the test has.
    QVERIFY(QDir().mkpath(blocked + QStringLiteral("/inside")));
    fillForm();
    clickBuildAndWait();

    QCOMPARE(dialogs->titles(), QStringList{QStringLiteral("生成失败")});
    QCOMPARE(dialogs->last(QStringLiteral("生成失败")).text, QStringLiteral("无法覆盖已有安装包：\n%1").arg(QDir::toNativeSeparators(blocked)));
    QCOMPARE(progress.last(), 0);
    // Both stages succeeded, so the finished installer is still in the workspace and can be taken
    // from there by hand.
    QVERIFY2(QFileInfo::exists(workspacePath() + QStringLiteral("/Demo_Setup.exe")), "the workspace stays");
}

void BuildTest::missingRuntimeFailsStaging()
{
    // The runtime is there when the build starts (the form's check passes) and gone by the time
    // stage 2 stages it.
    fillForm();
    // Clicks without clickBuildAndWait(), since the directory has to change between the start and
    // the end of the build. The click returns while stage 1 is still running as a separate
    // process.
    QTest::mouseClick(child<QPushButton>("btnBuild"), Qt::LeftButton);
    QVERIFY(QDir::setCurrent(root.path()));
    QTRY_VERIFY_WITH_TIMEOUT(dialogs->has(QStringLiteral("生成成功")) || dialogs->has(QStringLiteral("生成失败")), 20000);
    QCOMPARE(dialogs->last(QStringLiteral("生成失败")).text, QStringLiteral("未找到 orvane/dist/Orvane.exe"));
    // Stage 1 ran; stage 2 stopped at the missing runtime, before the compiler was called again.
    QCOMPARE(recordedRuns().size(), 1);
}

void BuildTest::nextBuildStartsFromEmptyWorkspace()
{
    // A failing build is used because it keeps its workspace; a successful one would delete it
    // together with the stray file.
    qputenv("FAKE_ISCC_STAGE1", "error");
    fillForm();
    clickBuildAndWait();
    const QString leftover = workspacePath() + QStringLiteral("/left-over.txt");
    QFile file(leftover);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    // Without this the wait would find the first build's failure box and return before the second
    // build has ended.
    dialogs->requests.clear();
    clickBuildAndWait();
    QVERIFY(dialogs->has(QStringLiteral("生成失败")));
    QVERIFY(!QFileInfo::exists(leftover));
    // The script is back while the stray file is gone, so the workspace was emptied and filled
    // anew, not merely deleted.
    QVERIFY(QFileInfo::exists(workspacePath() + QStringLiteral("/setup_silent.iss")));
}

void BuildTest::messagesFileHasOneByteOrderMark()
{
    // The failure keeps the workspace, so the written files can be read afterwards.
    qputenv("FAKE_ISCC_STAGE1", "error");
    fillForm();
    clickBuildAndWait();

    QFile resource(QStringLiteral(":/templates/ChineseSimplified.isl"));
    QVERIFY(resource.open(QIODevice::ReadOnly));
    QByteArray expected = resource.readAll();
    // The bundled file may or may not begin with the mark. It is taken off here and added once
    // below, so the expectation holds in both cases.
    if (expected.startsWith("\xEF\xBB\xBF"))
        expected.remove(0, 3);
    QFile written(workspacePath() + QStringLiteral("/ChineseSimplified.isl"));
    QVERIFY(written.open(QIODevice::ReadOnly));
    // Both files are opened without text mode, so the comparison covers every byte, line ends
    // included.
    QCOMPARE(written.readAll(), QByteArray("\xEF\xBB\xBF") + expected);

    QFile script(workspacePath() + QStringLiteral("/setup_silent.iss"));
    QVERIFY(script.open(QIODevice::ReadOnly));
    const QByteArray bytes = script.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF; Silent payload installer for Orvane\n"));
    // Skips the three bytes of the leading mark and looks for a second one anywhere in the script,
    // as would appear if text that already had a mark were given another.
    QVERIFY(!bytes.mid(3).contains("\xEF\xBB\xBF"));
    // The script has plain line feeds on whatever system it is written.
    QVERIFY(!bytes.contains('\r'));
}

// NoButton stands for a question closed without an answer, which has to count as no.
void BuildTest::ownedExtensionAskedBeforeBuilding_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("builds");
    QTest::newRow("no") << int(QMessageBox::No) << false;
    QTest::newRow("closed") << int(QMessageBox::NoButton) << false;
    QTest::newRow("yes") << int(QMessageBox::Yes) << true;
}

void BuildTest::ownedExtensionAskedBeforeBuilding()
{
    QFETCH(int, answer);
    QFETCH(bool, builds);
    // Answers for ".txt" in lower case with its dot, while the row holds "TXT". The question can
    // come up only if the text is normalised before the lookup.
    setExtensionOwnerLookup([](const QString &ext) { return ext == QLatin1String(".txt") ? QStringLiteral("txtfile") : QString(); });
    const QString icon = root.filePath(QStringLiteral("doc.ico"));
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::green);
    QVERIFY(image.save(icon, "ICO"));
    fillForm();
    QWidget *row = window->findChild<QWidget *>(QStringLiteral("AssocRow"));
    row->findChild<QLineEdit *>(QStringLiteral("AssocExt"))->setText(QStringLiteral("TXT"));
    row->findChild<QLineEdit *>(QStringLiteral("AssocIcon"))->setText(icon);
    // A marker to tell whether the build began: a refused build leaves the old log as it was.
    child<QPlainTextEdit>("logView")->setPlainText(QStringLiteral("earlier log"));
    dialogs->questionAnswer = QMessageBox::StandardButton(answer);
    qputenv("FAKE_ISCC_STAGE2", "error"); // keep the workspace for a look at the payload script

    QTest::mouseClick(child<QPushButton>("btnBuild"), Qt::LeftButton);
    // The lookup can be taken away right after the click, because the question is put and answered
    // while the click is being handled.
    setExtensionOwnerLookup(nullptr);

    // value(0) gives an empty request if nothing was recorded, so a missing question shows up as a
    // failed comparison and not as a crash.
    const DialogRequest question = dialogs->requests.value(0);
    QCOMPARE(question.kind, DialogRequest::Question);
    QCOMPARE(question.title, QStringLiteral("后缀已被占用"));
    QCOMPARE(question.text, QStringLiteral(".txt 已被「txtfile」关联\n仍然继续生成安装包？安装后会改成由本程序打开。"));
    QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No);
    // No is the default, so pressing Enter without reading does not take over another program's
    // extension.
    QCOMPARE(question.defaultButton, QMessageBox::No);
    if (!builds) {
        QCOMPARE(dialogs->requests.size(), 1);
        QCOMPARE(logText(), QStringLiteral("earlier log"));
        QVERIFY(progress.isEmpty());
        QVERIFY(recordedRuns().isEmpty());
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(dialogs->has(QStringLiteral("生成失败")), 20000);
    // Answering yes lets both stages run. The second is made to fail, and the payload script of
    // the first can then be read.
    QCOMPARE(recordedRuns().size(), 2);
    const QString payload = QString::fromUtf8(readTestFile(workspacePath() + QStringLiteral("/setup_silent.iss")));
    // The text stops at the opening quote of the value, so the test does not depend on the name
    // under which the program is registered.
    QVERIFY2(payload.contains(QStringLiteral("Root: HKCR; Subkey: \".txt\"; ValueType: string; ValueData: \"")), qPrintable(payload));
}

void BuildTest::secondBuildRefusedWhileCompiling()
{
    // Keeps stage 1 running long enough for the checks that follow.
    qputenv("FAKE_ISCC_STAGE1", "slow");
    fillForm();
    QTest::mouseClick(child<QPushButton>("btnBuild"), Qt::LeftButton);
    QVERIFY(!child<QPushButton>("btnBuild")->isEnabled());
    // Waits until the compiler has really started, so the second attempt falls into the middle of
    // a compile and the count of runs below means something.
    QTRY_VERIFY(!recordedRuns().isEmpty());

    // The button is disabled; the slot itself refuses too.
    QVERIFY(QMetaObject::invokeMethod(window, "onBuild"));
    QCOMPARE(dialogs->titles(), QStringList{QStringLiteral("提示")});
    QCOMPARE(dialogs->last(QStringLiteral("提示")).text, QStringLiteral("正在编译，请稍候…"));
    QCOMPARE(recordedRuns().size(), 1);
    // The refused attempt has not disturbed the first build, which still ends in success.
    QTRY_VERIFY_WITH_TIMEOUT(dialogs->has(QStringLiteral("生成成功")), 20000);
}

// Two windows (or two copies of the tool) share the one workspace: while the first builds, the
// second is told to wait and touches nothing; once the first is done, the second builds.
void BuildTest::secondWindowWaitsForTheWorkspace()
{
    qputenv("FAKE_ISCC_STAGE1", "slow");
    fillForm();
    QTest::mouseClick(child<QPushButton>("btnBuild"), Qt::LeftButton);
    // The second window must try while the first holds the workspace, so the test goes on once the
    // first compiler run is recorded.
    QTRY_VERIFY(!recordedRuns().isEmpty());

    // A local object, so it is gone before cleanup() deletes the first window and the recorder.
    ksTool other;
    // Both forms share the output directory; the different name keeps the two installers apart.
    fillForm(&other, QStringLiteral("Other_Setup"));
    // Drops whatever boxes the second window raised while it was constructed.
    dialogs->requests.clear();
    QTest::mouseClick(other.findChild<QPushButton *>(QStringLiteral("btnBuild")), Qt::LeftButton);
    QCOMPARE(dialogs->titles(), QStringList{QStringLiteral("提示")});
    QCOMPARE(dialogs->last(QStringLiteral("提示")).text, QStringLiteral("另一个窗口正在生成安装包，请等它完成后再试。"));
    QCOMPARE(recordedRuns().size(), 1);

    QTRY_VERIFY_WITH_TIMEOUT(dialogs->has(QStringLiteral("生成成功")), 20000);
    // The first installer has its own name inside, so the second window's attempt did not mix its
    // form into the running build.
    QCOMPARE(QString::fromUtf8(readTestFile(outputDir + QStringLiteral("/Demo_Setup.exe"))), QStringLiteral("MZ-Demo_Setup"));

    qunsetenv("FAKE_ISCC_STAGE1");
    // Cleared so that the wait below sees the second window's success and not the first one's.
    dialogs->requests.clear();
    QTest::mouseClick(other.findChild<QPushButton *>(QStringLiteral("btnBuild")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(dialogs->has(QStringLiteral("生成成功")), 20000);
    QCOMPARE(QString::fromUtf8(readTestFile(outputDir + QStringLiteral("/Other_Setup.exe"))), QStringLiteral("MZ-Other_Setup"));
}

// A row names the field by its object name, gives the bad value, and gives the label by which the
// message calls that field.
void BuildTest::unsafeFieldRefusedBeforeAnythingHappens_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("label");
    QTest::newRow("line break in the name") << "editAppName" << "Demo\n[Run]" << "应用名称";
    QTest::newRow("carriage return in the version") << "editVersion" << "1.0\r2" << "版本";
    QTest::newRow("preprocessor in the publisher") << "editPublisher" << "{#Exec('calc')}" << "发布者";
    // "{autopf}" is an ordinary installer constant; it is the "{#" in the second half that makes
    // the value unacceptable.
    QTest::newRow("preprocessor in the default dir") << "editDefaultDir" << "{autopf}\\{#MyAppName}" << "默认安装目录";
    QTest::newRow("tab in the folder") << "editSourceDir" << "tab\tfolder" << "工具文件夹";
    QTest::newRow("control character in the icon") << "editIcon" << QString("a") + QChar(0x1b) + "b.ico" << "安装包图标";
    // U+2028 is a line separator and not a control character in Unicode's sorting, so a check for
    // control characters alone would let it through.
    QTest::newRow("line separator in the output name") << "editOutputName" << QString("a") + QChar(0x2028) + "b"
                                                       << "安装包文件名";
}

void BuildTest::unsafeFieldRefusedBeforeAnythingHappens()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, label);
    // Starts from a form in order, then spoils one field.
    fillForm();
    // A folder must exist to get past the form's check: this one has a tab in its name.
    if (field == QLatin1String("editSourceDir")) {
        value = root.filePath(value);
        writeTestFile(value + QStringLiteral("/demo.exe"), QByteArray());
    }
    child<QLineEdit>(field.toLatin1().constData())->setText(value);
    child<QPlainTextEdit>("logView")->setPlainText(QStringLiteral("earlier log"));
    clickBuildAndWait();

    QCOMPARE(dialogs->titles(), QStringList{QStringLiteral("无法生成")});
    QCOMPARE(dialogs->last(QStringLiteral("无法生成")).text,
             QStringLiteral("%1 含有不允许的字符（换行等控制字符或“{#”）。").arg(label));
    // No progress at all: the form is refused before the build takes its first step. Refusals made
    // by the build itself show 5 and then 0.
    QVERIFY(progress.isEmpty());
    QCOMPARE(logText(), QStringLiteral("earlier log"));
    QVERIFY(recordedRuns().isEmpty());
}

// The compiler's process belongs to the running build, a child of the window with merged
// output; once the window has let a build go (here: closed during it), whatever that build
// might still report reaches nothing of the window, and the build and its process are gone at
// the next turn of the event loop.
void BuildTest::buildLetGoReportsNothing()
{
    qputenv("FAKE_ISCC_STAGE1", "hang");
    fillForm();
    QVERIFY(!window->findChild<BuildRun *>());
    QTest::mouseClick(child<QPushButton>("btnBuild"), Qt::LeftButton);
    QTRY_COMPARE(fakes.pids().size(), 2);
    const QStringList pids = fakes.pids();

    // QPointer shows when the run is destroyed; with a plain pointer the test could not tell.
    QPointer<BuildRun> run = window->findChild<BuildRun *>();
    QVERIFY(run);
    QCOMPARE(run->parent(), window);
    auto *process = window->findChild<QProcess *>();
    QVERIFY(process);
    QCOMPARE(process->parent(), run.data());
    QCOMPARE(process->processChannelMode(), QProcess::MergedChannels);
    QCOMPARE(process->state(), QProcess::Running);

    dialogs->questionAnswer = QMessageBox::Yes;
    // close() puts the question and gets its answer before it returns, so the state can be
    // compared straight after.
    QVERIFY(window->close());
    QVERIFY(child<QPushButton>("btnBuild")->isEnabled());
    // Taken after the close, so the lines and the 0 that stopping the build adds are part of the
    // state that must stay.
    const QString log = logText();
    const QList<int> progressSoFar = progress;
    const QString status = window->statusBar()->currentMessage();
    QVERIFY(run); // going, not gone yet

    // These signals are sent by hand, as a late report from the compiler would send them. The run
    // still exists at this point, so a connection left in place would show up in the log, the bar,
    // the status or a box.
    emit run->logText(QStringLiteral("late line"));
    emit run->progressChanged(77);
    emit run->statusChanged(QStringLiteral("late status"));
    emit run->failed(QStringLiteral("late failure"));
    emit run->succeeded(outputDir + QStringLiteral("/Demo_Setup.exe"));

    QCOMPARE(dialogs->titles(), QStringList{QStringLiteral("确认退出")});
    QCOMPARE(logText(), log);
    QCOMPARE(progress, progressSoFar);
    QCOMPARE(progress.last(), 0);
    QCOMPARE(window->statusBar()->currentMessage(), status);
    QVERIFY(child<QPushButton>("btnBuild")->isEnabled());
    // Keeps the event loop turning until the deferred deletion has happened; the process is the
    // run's child and goes with it.
    QTRY_VERIFY(run.isNull());
    QVERIFY(!window->findChild<QProcess *>());
    for (const QString &pid : pids)
        QTRY_VERIFY2_WITH_TIMEOUT(processGone(pid.toLongLong()), qPrintable(pid), 5000);
}

void BuildTest::openOutputDirectory()
{
    UrlCatcher catcher;
    // Sends "file" URLs to the catcher, so no file manager opens during the test and the requests
    // can be compared.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");

    // The folder does not exist: the button answers with a box and asks the desktop for nothing.
    child<QLineEdit>("editOutputDir")->setText(root.filePath(QStringLiteral("missing")));
    QTest::mouseClick(child<QPushButton>("btnOpenOutput"), Qt::LeftButton);
    QCOMPARE(dialogs->last(QStringLiteral("提示")).text, QStringLiteral("输出目录无效。"));
    QVERIFY(catcher.opened.isEmpty());

    // After a successful build, Yes opens the output directory.
    dialogs->requests.clear();
    dialogs->questionAnswer = QMessageBox::Yes;
    fillForm();
    clickBuildAndWait();
    QVERIFY(dialogs->has(QStringLiteral("生成成功")));
    // Exactly one URL, and it is the directory, not the installer inside it.
    QCOMPARE(catcher.opened, QList<QUrl>{QUrl::fromLocalFile(outputDir)});
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

// Opening fails where the desktop has no file manager (here: the offscreen platform, which has
// no desktop services at all): the log and the status bar say so with the folder's path.
void BuildTest::openOutputDirectoryThatCannotBeOpened()
{
    QVERIFY(QDir().mkpath(outputDir));
    // The spaces around the path must be gone from the message compared below.
    child<QLineEdit>("editOutputDir")->setText(QStringLiteral("  ") + outputDir + QStringLiteral(" "));
    child<QPlainTextEdit>("logView")->setPlainText(QStringLiteral("earlier log"));
    // Expects one warning with any text and keeps it out of the output. The test also fails if no
    // such warning comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(".")));
    QTest::mouseClick(child<QPushButton>("btnOpenOutput"), Qt::LeftButton);

    const QString message = QStringLiteral("无法打开输出目录：%1").arg(QDir::toNativeSeparators(outputDir));
    // The message is added below what the log already holds; opening a folder does not clear it as
    // a build does.
    QCOMPARE(logText(), QStringLiteral("earlier log\n") + message);
    QCOMPARE(window->statusBar()->currentMessage(), message);
    QVERIFY(dialogs->requests.isEmpty());
}

// The window closes (or goes away with the program) while the compiler, or the preparation of
// its environment, still runs. Closing asks first; on yes the stand-in and the child it started
// are stopped, no other box comes up, and the workspace stays as after a failed build. A program
// that ends without closing the window asks nothing.
void BuildTest::closingTheWindowStopsTheCompiler_data()
{
    QTest::addColumn<bool>("windowsCompiler");
    QTest::addColumn<bool>("destroyWithoutClose");
    QTest::newRow("close while compiling") << false << false;
    QTest::newRow("program ends while compiling") << false << true;
    QTest::newRow("close while the compiler's environment is made") << true << false;
}

void BuildTest::closingTheWindowStopsTheCompiler()
{
    QFETCH(bool, windowsCompiler);
    QFETCH(bool, destroyWithoutClose);
    qputenv("FAKE_ISCC_STAGE1", "hang");
    qputenv("FAKE_WINE_PREP", "hang");
    fillForm();
    // The local flag hides the member of the same name, so the path is reached through this->.
    if (windowsCompiler)
        child<QLineEdit>("editIscc")->setText(this->windowsCompiler);
    QTest::mouseClick(child<QPushButton>("btnBuild"), Qt::LeftButton);
    // Both processes must be running before the window goes, or there would be no child whose end
    // could be checked.
    QTRY_COMPARE(fakes.pids().size(), 2);
    const QStringList pids = fakes.pids();

    QStringList expectedTitles;
    if (destroyWithoutClose) {
        delete window;
        // Null tells the end of this test and cleanup() that the window is gone.
        window = nullptr;
    } else {
        dialogs->questionAnswer = QMessageBox::Yes;
        QVERIFY(window->close());
        expectedTitles << QStringLiteral("确认退出");
        const DialogRequest question = dialogs->last(QStringLiteral("确认退出"));
        QCOMPARE(question.kind, DialogRequest::Question);
        QCOMPARE(question.text, QStringLiteral("正在生成安装包，确定要停止并退出吗？"));
        QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(question.defaultButton, QMessageBox::No);
        // The button is free again although the window is closed; the same window is used for
        // another build below.
        QVERIFY(child<QPushButton>("btnBuild")->isEnabled());
        QVERIFY(logText().endsWith(QStringLiteral("\n窗口关闭，已停止编译。")));
        QVERIFY(QFileInfo::exists(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                                  QStringLiteral("/last-scheme.json")));
    }
    // The processes belong to the system and may need a moment to end, so each one is polled for
    // up to five seconds.
    for (const QString &pid : pids)
        QTRY_VERIFY2_WITH_TIMEOUT(processGone(pid.toLongLong()), qPrintable(pid), 5000);
    QCOMPARE(dialogs->titles(), expectedTitles);
    QVERIFY(QFileInfo::exists(workspacePath() + QStringLiteral("/setup_silent.iss")));
    // A half-made environment does not count as made.
    QVERIFY(!QFileInfo::exists(compilerWinePrefix() + QStringLiteral("/kestrum-compiler-ready")));
    QTest::qWait(100); // nothing of the stopped run arrives later
    QCOMPARE(dialogs->titles(), expectedTitles);
    // The workspace is free for the next build.
    if (window) {
        // Lets the next build run through. The form also goes back to the compiler that needs no
        // preparation, so the other setting no longer matters.
        qunsetenv("FAKE_ISCC_STAGE1");
        child<QLineEdit>("editIscc")->setText(compiler);
        // Answers the question at the end of a successful build, so no folder is opened.
        dialogs->questionAnswer = QMessageBox::No;
        dialogs->requests.clear();
        clickBuildAndWait();
        QCOMPARE(dialogs->titles(), QStringList{QStringLiteral("生成成功")});
    }
}

// No (or closing the question itself) keeps the window and the build: the compiler runs on, the
// last scheme is not written, and the build ends as it would have.
void BuildTest::closingAnsweredNoKeepsTheBuild_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("no") << int(QMessageBox::No);
    QTest::newRow("question closed") << int(QMessageBox::NoButton);
}

void BuildTest::closingAnsweredNoKeepsTheBuild()
{
    QFETCH(int, answer);
    // Slow and not hanging, because this build has to reach its end after the question is
    // answered.
    qputenv("FAKE_ISCC_STAGE1", "slow");
    fillForm();
    QTest::mouseClick(child<QPushButton>("btnBuild"), Qt::LeftButton);
    QTRY_VERIFY(!recordedRuns().isEmpty());

    dialogs->questionAnswer = QMessageBox::StandardButton(answer);
    // The system may ask to close again while the question is up: that asks nothing more and
    // closes nothing.
    dialogs->onRequest = [this](const DialogRequest &request) {
        // Closes the window a second time from inside the first question. A question put again
        // here would call this function again, and the list of titles below would show it.
        if (request.title == QStringLiteral("确认退出"))
            window->close();
    };
    // close() returns false when the window refuses to go.
    QVERIFY(!window->close());
    // The hook is removed before the build goes on to raise its own box.
    dialogs->onRequest = nullptr;
    QCOMPARE(dialogs->titles(), QStringList{QStringLiteral("确认退出")});
    QVERIFY(!child<QPushButton>("btnBuild")->isEnabled());
    QVERIFY(!logText().contains(QStringLiteral("已停止编译")));
    // init() deleted any older file, so finding none means that this refused close wrote nothing.
    QVERIFY(!QFileInfo::exists(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                               QStringLiteral("/last-scheme.json")));

    QTRY_VERIFY_WITH_TIMEOUT(dialogs->has(QStringLiteral("生成成功")), 20000);
    QCOMPARE(dialogs->titles(), (QStringList{QStringLiteral("确认退出"), QStringLiteral("生成成功")}));
    // Both stages ran once each: the question neither broke off the compiler nor started it again.
    QCOMPARE(recordedRuns().size(), 2);
    QVERIFY(QFileInfo::exists(outputDir + QStringLiteral("/Demo_Setup.exe")));
}

// Without a running build a close asks nothing and saves the form, before any build and after a
// finished one.
void BuildTest::closingWithoutBuildAsksNothing_data()
{
    QTest::addColumn<bool>("buildFirst");
    QTest::newRow("no build yet") << false;
    QTest::newRow("after a finished build") << true;
}

void BuildTest::closingWithoutBuildAsksNothing()
{
    QFETCH(bool, buildFirst);
    fillForm();
    if (buildFirst) {
        clickBuildAndWait();
        QCOMPARE(dialogs->titles(), QStringList{QStringLiteral("生成成功")});
        // The success box is dropped so that the check after the close sees nothing but what the
        // close itself asks.
        dialogs->requests.clear();
    }
    dialogs->questionAnswer = QMessageBox::No; // would refuse the close if it were asked
    QVERIFY(window->close());
    QVERIFY2(dialogs->requests.isEmpty(), qPrintable(dialogs->titles().join(QLatin1Char(','))));
    const QString lastScheme =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/last-scheme.json");
    // Looks for the name from the form, which shows that the saved file holds this window's
    // entries.
    QVERIFY(QString::fromUtf8(readTestFile(lastScheme)).contains(QStringLiteral("演示 Demo")));
}

void BuildTest::appNameCharactersRefused_data()
{
    QTest::addColumn<QString>("name");
    // Puts one forbidden character at a time between ordinary letters, so the row's name tells
    // which one got through. The list has to agree with the one in the message below.
    for (const char *c : {"\\", "/", ":", "*", "?", "\"", "<", ">", "|", "{", "}"})
        QTest::newRow(c) << QStringLiteral("演示%1工具").arg(QLatin1String(c));
    // Refused for its braces, even though the text inside is a real installer constant.
    QTest::newRow("constant") << QStringLiteral("Demo {app}");
}

void BuildTest::appNameCharactersRefused()
{
    QFETCH(QString, name);
    fillForm();
    child<QLineEdit>("editAppName")->setText(name);
    child<QPlainTextEdit>("logView")->setPlainText(QStringLiteral("earlier log"));
    clickBuildAndWait();

    QCOMPARE(dialogs->titles(), QStringList{QStringLiteral("无法生成")});
    QCOMPARE(dialogs->last(QStringLiteral("无法生成")).text,
             QStringLiteral("应用名称不能包含这些字符：\\ / : * ? \" < > | { }"));
    // As with the unsafe fields, the refusal comes before the first progress step, and the old log
    // stays.
    QVERIFY(progress.isEmpty());
    QCOMPARE(logText(), QStringLiteral("earlier log"));
    QVERIFY(recordedRuns().isEmpty());
}

// The characters a name may hold reach both scripts; the real compiler takes such a name in the
// end-to-end test.
void BuildTest::appNameWithApostropheAndAmpersandBuilds()
{
    qputenv("FAKE_ISCC_STAGE2", "error"); // keep the workspace for a look at the scripts
    fillForm();
    child<QLineEdit>("editAppName")->setText(QStringLiteral("Tom's 工具 & Co"));
    clickBuildAndWait();
    QCOMPARE(recordedRuns().size(), 2);
    const QString payload = QString::fromUtf8(readTestFile(workspacePath() + QStringLiteral("/setup_silent.iss")));
    // Inside the double quotes of the definition, the apostrophe and the ampersand stand as they
    // were typed.
    QVERIFY(payload.contains(QStringLiteral("#define MyAppName \"Tom's 工具 & Co\"\n")));
    // In the script's code the text is a string in single quotes, where an apostrophe has to be
    // doubled: "Tom's" becomes "Tom''s". Left single, it would end the string early.
    QVERIFY(payload.contains(QStringLiteral("'Tom''s 工具 & Co 正在运行。'")));
}

void BuildTest::folderThatIsNotFullNeverCompiles_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("message");
    // The form's check finds both folders (relative to the working directory); the build
    // itself refuses them, since the compiler would read them relative to its own.
    QTest::newRow("relative") << "app" << "工具文件夹必须是完整路径（从盘符或根目录开始）：app";
    QTest::newRow("relative with dots") << "./app" << "工具文件夹必须是完整路径（从盘符或根目录开始）：./app";
}

void BuildTest::folderThatIsNotFullNeverCompiles()
{
    QFETCH(QString, folder);
    QFETCH(QString, message);
    // Creates the folder under the current directory, which init() set, so that the relative path
    // leads somewhere and the form's own check passes.
    writeTestFile(QDir::current().filePath(QStringLiteral("app/demo.exe")), QByteArray());
    fillForm();
    child<QLineEdit>("editSourceDir")->setText(folder);
    clickBuildAndWait();

    QCOMPARE(dialogs->titles(), QStringList{QStringLiteral("无法生成")});
    QCOMPARE(dialogs->last(QStringLiteral("无法生成")).text, message);
    // The build had begun, hence the 5, and fell back to 0 before any script was written. The box
    // still has the title of a refusal, not of a failure.
    QCOMPARE(progress, (QList<int>{5, 0}));
    QVERIFY(recordedRuns().isEmpty());
    QVERIFY(!QFileInfo::exists(workspacePath() + QStringLiteral("/setup_silent.iss")));
    QVERIFY(child<QPushButton>("btnBuild")->isEnabled());
}

void BuildTest::outputProblemsRefusedBeforeCompiling_data()
{
    QTest::addColumn<QString>("outputDir"); // <root>, <workspace>: placeholders
    QTest::addColumn<QString>("outputName");
    QTest::addColumn<QString>("message");   // <dir>: the directory in native form

    // A successful build deletes the workspace, so an installer placed there would be lost the
    // moment it was finished. The next row shows that the workspace itself counts as inside.
    QTest::newRow("inside the workspace") << "<workspace>/out" << "Demo_Setup"
                                          << "输出目录位于生成工作区内，生成结束时会随工作区一起删除：\n<dir>\n请选择其他输出目录。";
    QTest::newRow("the workspace itself") << "<workspace>" << "Demo_Setup"
                                          << "输出目录位于生成工作区内，生成结束时会随工作区一起删除：\n<dir>\n请选择其他输出目录。";
    // "a-file" is an ordinary file, so no directory can be made below it.
    QTest::newRow("cannot be created") << "<root>/a-file/out" << "Demo_Setup" << "无法创建输出目录：\n<dir>";
    // The suffix is removed in either letter case, and ".EXE" then leaves nothing to name the file
    // with.
    QTest::newRow("name empty after .exe") << "<root>/output" << ".EXE"
                                           << "安装包文件名为空（去掉“.exe”后没有剩下任何字符），请填写安装包文件名。";
    QTest::newRow("name with a colon") << "<root>/output" << "Demo:Setup"
                                       << "安装包文件名“Demo:Setup”含有文件名不能使用的字符：\\ / : * ? \" < > |";
    // The message quotes the name after its ".exe" is taken off: "Demo?.exe" is shown as "Demo?".
    QTest::newRow("name with a question mark") << "<root>/output" << "Demo?.exe"
                                               << "安装包文件名“Demo?”含有文件名不能使用的字符：\\ / : * ? \" < > |";
    QTest::newRow("name with a separator") << "<root>/output" << "sub/Demo"
                                           << "安装包文件名“sub/Demo”含有文件名不能使用的字符：\\ / : * ? \" < > |";
}

void BuildTest::outputProblemsRefusedBeforeCompiling()
{
    // This fetched value hides the member of the same name inside the function; fillForm() still
    // uses the member.
    QFETCH(QString, outputDir);
    QFETCH(QString, outputName);
    QFETCH(QString, message);
    writeTestFile(root.filePath(QStringLiteral("a-file")), "not a directory");
    outputDir.replace(QStringLiteral("<root>"), root.path()).replace(QStringLiteral("<workspace>"), workspacePath());
    // Comes after the placeholders are replaced, because the message shows the final directory.
    message.replace(QStringLiteral("<dir>"), QDir::toNativeSeparators(outputDir));
    fillForm(outputName);
    // Has to follow fillForm(), which writes the member's directory into the same field.
    child<QLineEdit>("editOutputDir")->setText(outputDir);
    clickBuildAndWait();

    QCOMPARE(dialogs->titles(), QStringList{QStringLiteral("无法生成")});
    QCOMPARE(dialogs->last(QStringLiteral("无法生成")).text, message);
    QCOMPARE(progress, (QList<int>{5, 0}));
    QVERIFY(recordedRuns().isEmpty());
}

// The compiler is a Windows program here, so it runs through (the stand-in) wine: the first
// build makes the compiler's own prefix and says so, every compile runs in that prefix whatever
// WINEPREFIX the user has set, and the second build goes straight to the compiler. The
// preparation's output does not move the progress bar.
void BuildTest::windowsCompilerPreparedOnceInItsOwnPrefix()
{
    // Stands for a setting of the user's own; the wine calls recorded below must not show it.
    qputenv("WINEPREFIX", QFile::encodeName(root.filePath(QStringLiteral("users-own-prefix"))));
    fillForm();
    child<QLineEdit>("editIscc")->setText(windowsCompiler);
    clickBuildAndWait();
    qunsetenv("WINEPREFIX");

    QCOMPARE(dialogs->titles(), QStringList{QStringLiteral("生成成功")});
    // The same stops as with a compiler that is run directly: the preparation has no step of its
    // own.
    QCOMPARE(progress, (QList<int>{5, 15, 25, 45, 50, 60, 70, 90, 100}));
    QVERIFY(logText().contains(QStringLiteral("正在准备编译环境（仅首次使用，需要一些时间）…\nThe operation completed successfully.\n")));
    const QString prefix = compilerWinePrefix();
    // Three calls in order: one that prepares the prefix, then one compile for each of the two
    // stages. All carry the compiler's own prefix.
    QCOMPARE(fakes.recorded(QStringLiteral("wine")), (QStringList{QStringLiteral("%1|reg").arg(prefix),
                                                                  QStringLiteral("%1|%2").arg(prefix, windowsCompiler),
                                                                  QStringLiteral("%1|%2").arg(prefix, windowsCompiler)}));
    QCOMPARE(recordedRuns().size(), 2);

    dialogs->requests.clear();
    // Empties the record, so the second build's calls are counted from zero.
    QFile::remove(fakes.record);
    clickBuildAndWait();
    QCOMPARE(dialogs->titles(), QStringList{QStringLiteral("生成成功")});
    // The log begins anew with a build, so a notice found here could not be left from the first
    // one.
    QVERIFY(!logText().contains(QStringLiteral("正在准备编译环境")));
    // Two calls are left, one for each stage; the preparation is not repeated.
    QCOMPARE(fakes.recorded(QStringLiteral("wine")), (QStringList{QStringLiteral("%1|%2").arg(prefix, windowsCompiler),
                                                                  QStringLiteral("%1|%2").arg(prefix, windowsCompiler)}));
}

// The first row lets the preparation itself fail, and its exit code is shown. In the second the
// fault lies in the prefix that comes out, so the message names the part that is lacking.
void BuildTest::failedPreparationFailsTheBuildAndIsRetried_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QString>("message"); // %1: the compiler's prefix
    QTest::newRow("wine fails") << QByteArray("fail") << "无法准备编译环境（wine 前缀 %1，退出码 1）。";
    QTest::newRow("prefix without its 32-bit half")
        << QByteArray("no32")
        << "无法准备编译环境：wine 前缀 %1 缺少 32 位部分（此电脑不能运行 32 位程序？请先运行 scripts/setup）。";
}

void BuildTest::failedPreparationFailsTheBuildAndIsRetried()
{
    QFETCH(QByteArray, mode);
    QFETCH(QString, message);
    qputenv("FAKE_WINE_PREP", mode);
    fillForm();
    child<QLineEdit>("editIscc")->setText(windowsCompiler);
    clickBuildAndWait();

    QCOMPARE(dialogs->titles(), QStringList{QStringLiteral("生成失败")});
    QCOMPARE(dialogs->last(QStringLiteral("生成失败")).text, message.arg(compilerWinePrefix()));
    // The compiler is not tried in a prefix that could not be prepared.
    QVERIFY(recordedRuns().isEmpty());
    // The failure falls between 15 and the first output of the compiler, the same place as for a
    // compiler that cannot start.
    QCOMPARE(progress, (QList<int>{5, 15, 0}));

    // Nothing counts as made: the next build prepares again, and compiles.
    qputenv("FAKE_WINE_PREP", "ok");
    dialogs->requests.clear();
    QFile::remove(fakes.record);
    clickBuildAndWait();
    QCOMPARE(dialogs->titles(), QStringList{QStringLiteral("生成成功")});
    // The record begins with the preparing call, so the failed attempt was not remembered as done
    // and the preparation came before the compiles.
    QVERIFY(readTestFile(fakes.record).startsWith("wine|" + QFile::encodeName(compilerWinePrefix()) + "|reg\n"));
}

// Two classes with Q_OBJECT live in this source file, the catcher and the test, and the moc output
// included below serves both.
QTEST_MAIN(BuildTest)
#include "test_build.moc"

// Verifying real installers: a small application becomes an installer through the build run with
// the bundled compiler and the deployed runtime, and the verification installs it in a new wine
// prefix of its own, checks it, uninstalls it and checks again. A second installer is built with
// its payload script deliberately broken (one packed file left out; the association's ProgID and
// one more file kept by the uninstaller), and the verification must fail naming exactly those.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "pipeline/buildrun.h"
#include "pipeline/discovery.h"
#include "pipeline/innoscript.h"
#include "platform/host.h"
#include "resources/resources.h"
#include "support/testsupport.h"
#include "verify/installexpectation.h"
#include "verify/installverify.h"

namespace {

const QString appName = QStringLiteral("Tom's 验证 & 工具");

// The files of the fixture application the installer must install (relative paths), the stale
// uninstaller at the top left out.
const QStringList installedFiles = {
    QStringLiteral("demo.exe"),          QStringLiteral("data/readme.txt"),
    QStringLiteral("data/深层 目录/值 [1] {x}.bin"), QStringLiteral("data/unins001.dat"),
    QStringLiteral(".portable"),         QStringLiteral(".cfg/settings.ini"),
    QStringLiteral("icons/文档.ico")};

} // namespace

class InstallVerifyWineTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void goodInstallerPasses();
    void brokenInstallerFailsNamingItsItems();
    void cleanupTestCase();

private:
    QString build(const QString &outputName, const std::function<void(int, QString &)> &revise);
    VerifyReport verify(const QString &installer, QStringList &steps);
    void checkNoPrefixLeft(const VerifyReport &report);

    QTemporaryDir work;
    QString tmp;
    BuildRequest request;
    QString leftBehindSource;
};

void InstallVerifyWineTest::initTestCase()
{
    registerKestrumResources();
    QVERIFY(work.isValid());
    // The build's workspace and the verification's prefix go below the test's own directory.
    tmp = work.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(tmp));
    qputenv("TMPDIR", QFile::encodeName(tmp));
    QVERIFY2(!findIscc().isEmpty(), "the bundled compiler is found");
    QVERIFY2(!findRuntimeDist().isEmpty(), "the deployed runtime is found");

    const QString appDir = work.filePath(QStringLiteral("绿色 版/") + appName);
    writeTestFile(appDir + QStringLiteral("/demo.exe"), "MZ demo");
    writeTestFile(appDir + QStringLiteral("/data/readme.txt"), "read me");
    writeTestFile(appDir + QStringLiteral("/data/深层 目录/值 [1] {x}.bin"), QByteArray(4096, '\x5a'));
    writeTestFile(appDir + QStringLiteral("/data/unins001.dat"), "kept");
    writeTestFile(appDir + QStringLiteral("/unins000.exe"), "stale uninstaller");
    writeTestFile(appDir + QStringLiteral("/.portable"), "portable");
    writeTestFile(appDir + QStringLiteral("/.cfg/settings.ini"), "[main]\nlang=zh\n");
    // The icons are only copied, never read: any bytes do.
    writeTestFile(appDir + QStringLiteral("/icons/文档.ico"), "inside icon");
    const QString outsideIcon = work.filePath(QStringLiteral("extras/other type.ico"));
    writeTestFile(outsideIcon, "outside icon");
    leftBehindSource = work.filePath(QStringLiteral("extras/left behind.txt"));
    writeTestFile(leftBehindSource, "left behind");

    request.appName = appName;
    request.version = QStringLiteral("2.5.0");
    request.publisher = QStringLiteral("Kestrum 测试");
    request.defaultDir = QStringLiteral("{autopf}\\") + appName;
    request.sourceDir = appDir;
    request.mainExe = QStringLiteral("demo.exe");
    request.outputDir = work.filePath(QStringLiteral("输出"));
    request.assocs = {{QStringLiteral(".kvdoc"), QDir::toNativeSeparators(appDir + QStringLiteral("/icons/文档.ico"))},
                      {QStringLiteral(".kvtwo"), QDir::toNativeSeparators(outsideIcon)}};
}

void InstallVerifyWineTest::cleanupTestCase()
{
    // The compiler ran in the tool's own prefix; its wine server ends with this test.
    QProcessEnvironment compilerPrefix = QProcessEnvironment::systemEnvironment();
    compilerPrefix.insert(QStringLiteral("WINEPREFIX"), compilerWinePrefix());
    QProcess server;
    server.setProcessEnvironment(compilerPrefix);
    server.start(QStringLiteral("wineserver"), {QStringLiteral("-w")});
    server.waitForFinished(120000);
}

// The installer built from the request (revise changes a stage's script), or empty when the build
// failed (the test has failed then).
QString InstallVerifyWineTest::build(const QString &outputName, const std::function<void(int, QString &)> &revise)
{
    BuildRequest thisBuild = request;
    thisBuild.outputName = outputName;
    BuildLateInputs late;
    late.compilerPath = [] { return findIscc(); };
    late.stageTwo = [] {
        StageTwoInputs inputs;
        inputs.mainExe = QStringLiteral("demo.exe");
        return inputs;
    };
    late.reviseScript = revise;
    BuildRun run(thisBuild, late);
    QSignalSpy succeeded(&run, &BuildRun::succeeded);
    QSignalSpy failed(&run, &BuildRun::failed);
    QString error;
    if (run.start(error) != BuildRun::Start::Started) {
        QTest::qFail(qPrintable(QStringLiteral("the build did not start: ") + error), __FILE__, __LINE__);
        return QString();
    }
    QDeadlineTimer deadline(15 * 60 * 1000);
    while (succeeded.isEmpty() && failed.isEmpty() && !deadline.hasExpired())
        QTest::qWait(200);
    if (succeeded.isEmpty()) {
        QTest::qFail(qPrintable(QStringLiteral("the build failed:\n") + run.log()), __FILE__, __LINE__);
        run.abandon();
        return QString();
    }
    return succeeded.first().first().toString();
}

VerifyReport InstallVerifyWineTest::verify(const QString &installer, QStringList &steps)
{
    VerifyOptions options;
    options.progress = [&](const QString &line) { steps << line; };
    const VerifyReport report = verifyInstaller(installer, expectationFor(request), options);
    for (const QString &line : verifyReportLines(report))
        qInfo().noquote() << line;
    return report;
}

void InstallVerifyWineTest::checkNoPrefixLeft(const VerifyReport &report)
{
    QVERIFY(report.workDirRemoved);
    QVERIFY(report.workDir.startsWith(privateTempRoot() + QLatin1Char('/')));
    QVERIFY(!QFileInfo::exists(report.workDir));
    QDirIterator it(privateTempRoot(), {QStringLiteral("kestrum-verify-*")}, QDir::AllEntries | QDir::Hidden);
    QVERIFY2(!it.hasNext(), qPrintable(it.hasNext() ? it.next() : QString()));
}

void InstallVerifyWineTest::goodInstallerPasses()
{
    const QString installer = build(QStringLiteral("验证 Setup"), nullptr);
    if (installer.isEmpty())
        return;
    QStringList steps;
    const VerifyReport report = verify(installer, steps);
    QVERIFY2(report.message.isEmpty(), qPrintable(report.message));
    QCOMPARE(report.missingAfterInstall, QStringList());
    QCOMPARE(report.leftAfterUninstall, QStringList());
    QCOMPARE(report.outcome, VerifyReport::Outcome::Passed);
    QCOMPARE(report.checkedFiles, installedFiles.size());
    QCOMPARE(report.checkedShortcuts, 2);
    QCOMPARE(report.checkedAssocs, 2);
    QVERIFY2(report.installDir.endsWith(QLatin1Char('\\') + appName), qPrintable(report.installDir));
    QVERIFY(report.prefixMs > 0 && report.installMs > 0 && report.uninstallMs > 0);
    QCOMPARE(steps, (QStringList{QStringLiteral("正在创建临时 wine 前缀…"), QStringLiteral("正在安装（自动模式）…"),
                                 QStringLiteral("正在检查安装结果…"), QStringLiteral("正在静默卸载…"),
                                 QStringLiteral("正在检查卸载结果…"), QStringLiteral("正在删除临时 wine 前缀…")}));
    checkNoPrefixLeft(report);
}

void InstallVerifyWineTest::brokenInstallerFailsNamingItsItems()
{
    const QString leftTarget = QStringLiteral("Kestrum 残留");
    auto revise = [&](int stage, QString &script) {
        if (stage != 1)
            return;
        // One packed file left out of the payload.
        script.replace(QStringLiteral("Excludes: \""), QStringLiteral("Excludes: \"data\\readme.txt,"));
        // The ProgIDs no longer go with the uninstaller, and one more file never does.
        script.replace(QStringLiteral("; Flags: uninsdeletekey"), QString());
        script.replace(QStringLiteral("[Files]\n"),
                       QStringLiteral("[Files]\nSource: \"%1\"; DestDir: \"{commonappdata}\\%2\"; Flags: uninsneveruninstall\n")
                           .arg(compilerPath(leftBehindSource), leftTarget));
    };
    const QString installer = build(QStringLiteral("坏的 Setup"), revise);
    if (installer.isEmpty())
        return;
    QStringList steps;
    const VerifyReport report = verify(installer, steps);
    QVERIFY2(report.message.isEmpty(), qPrintable(report.message));
    QCOMPARE(report.outcome, VerifyReport::Outcome::Failed);
    QCOMPARE(report.missingAfterInstall, QStringList{QStringLiteral("文件 data\\readme.txt")});
    QStringList left = report.leftAfterUninstall;
    left.sort();
    QStringList expectedLeft = {
        QStringLiteral("注册表项 HKLM\\Software\\Classes\\") + progIdFor(appName, QStringLiteral(".kvdoc")),
        QStringLiteral("注册表项 HKLM\\Software\\Classes\\") + progIdFor(appName, QStringLiteral(".kvtwo")),
        QStringLiteral("文件 C:\\ProgramData\\%1\\left behind.txt").arg(leftTarget)};
    expectedLeft.sort();
    QCOMPARE(left, expectedLeft);
    const QStringList lines = verifyReportLines(report);
    QCOMPARE(lines.first(), QStringLiteral("验证未通过。"));
    QVERIFY(lines.contains(QStringLiteral("  - 文件 data\\readme.txt")));
    checkNoPrefixLeft(report);
}

QTEST_MAIN(InstallVerifyWineTest)
#include "test_installverify_wine.moc"

// The verification of a finished installer as the Windows program has it: nothing runs, since it
// would install into this computer's own system, and the refusal says so before anything is made.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "support/testsupport.h"
#include "verify/installverify.h"

class InstallVerifyWindowsTest : public QObject {
    Q_OBJECT

private slots:
    void refusedBeforeAnythingRuns();
};

void InstallVerifyWindowsTest::refusedBeforeAnythingRuns()
{
    const QString refusal = verificationRefusal();
    QVERIFY(refusal.contains(QStringLiteral("--verify")));
    QVERIFY(refusal.contains(QStringLiteral("Windows")));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString installer = dir.filePath(QStringLiteral("setup.exe"));
    writeTestFile(installer, "MZ");
    const QString record = dir.filePath(QStringLiteral("ran.txt"));
    // Were anything started, this stand-in would leave its mark.
    writeTestFile(dir.filePath(QStringLiteral("wine.cmd")), "@echo ran > \"" + QDir::toNativeSeparators(record).toUtf8() + "\"\r\n");

    VerifyOptions options;
    options.workParent = dir.filePath(QStringLiteral("work"));
    options.wineProgram = dir.filePath(QStringLiteral("wine.cmd"));
    options.wineserverProgram = options.wineProgram;
    QStringList steps;
    options.progress = [&](const QString &line) { steps << line; };
    InstallExpectation expectation;
    expectation.appName = QStringLiteral("应用");

    const VerifyReport report = verifyInstaller(installer, expectation, options);
    QCOMPARE(report.outcome, VerifyReport::Outcome::CouldNotRun);
    QCOMPARE(report.message, refusal);
    QCOMPARE(steps, QStringList());
    QVERIFY(report.workDir.isEmpty());
    QVERIFY(!QFileInfo::exists(options.workParent));
    QVERIFY(!QFileInfo::exists(record));
    QCOMPARE(verifyReportLines(report).first(), QStringLiteral("无法完成验证：") + refusal);
}

QTEST_GUILESS_MAIN(InstallVerifyWindowsTest)
#include "test_installverify_windows.moc"

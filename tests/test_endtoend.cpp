// End to end with the real compiler: a fixture application becomes an installer by a click on
// the build button (both compiler runs under wine), the installer then runs under wine with the
// install UI in its automatic mode, and the installed files, shortcuts, uninstall entry and
// uninstaller are checked in the test's wine prefix; finally the uninstaller removes everything.
//
// Runs under xvfb-run (the installers need a display) with WINEPREFIX set by the test fixture.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QComboBox>
#include <QTemporaryDir>
#include <QtTest>

#include "pipeline/innoscript.h"
#include "platform/host.h"
#include "resources/resources.h"
#include "support/dialogrecorder.h"
#include "support/testsupport.h"
#include "ui/kstool.h"

namespace {

// An apostrophe and an ampersand: names a user types, which both scripts must carry.
const QString appName = QStringLiteral("Tom's 演示 & 工具");
const QString appVersion = QStringLiteral("2.5.0");

// A file association the form adds: extension, icon file inside or outside the application.
struct FixtureAssoc {
    QString ext;
    QString iconPath;
};

QImage sampleImage(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.fillRect(w / 4, h / 4, w / 2, h / 2, Qt::white);
    return image;
}

const QByteArray staleUninstaller = QByteArrayLiteral("stale uninstaller of an earlier installation");

struct RunResult {
    bool finished = false;
    int exitCode = -1;
    QString output;
};

RunResult run(const QString &program, const QStringList &arguments, int timeoutMs,
              const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    RunResult result;
    result.finished = process.waitForFinished(timeoutMs);
    if (!result.finished)
        process.kill();
    result.exitCode = process.exitCode();
    result.output = QString::fromLocal8Bit(process.readAll());
    return result;
}

// Waits until every program of the prefix has ended (the uninstaller, for example, hands over
// to a copy of itself and returns at once).
void waitForWine()
{
    run(QStringLiteral("wineserver"), {QStringLiteral("-w")}, 120000);
}

QString prefixPath(const QString &relative)
{
    return QString::fromLocal8Bit(qgetenv("WINEPREFIX")) + QLatin1Char('/') + relative;
}

// A registry key as reg.exe exports it (UTF-16 text; reg query would pass Chinese through the
// console code page as question marks), from the 64-bit view, where the payload writes in a
// 64-bit prefix (it installs in 64-bit mode). Empty when the key does not exist.
QString regExport(const QString &key)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("key.reg"));
    const RunResult result = run(QStringLiteral("wine"),
                                 {QStringLiteral("reg"), QStringLiteral("export"), key, compilerPath(file),
                                  QStringLiteral("/y"), QStringLiteral("/reg:64")},
                                 60000);
    QFile exported(file);
    if (!result.finished || result.exitCode != 0 || !exported.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = exported.readAll();
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
}

// One string value of a key (its default value when name is empty); empty when it is missing.
QString regValue(const QString &key, const QString &name)
{
    const QString exported = regExport(key);
    // Exported headers carry the full root name: "[HKEY_LOCAL_MACHINE\\Software\\...]".
    const QString headerEnd = QLatin1Char('\\') + key.section(QLatin1Char('\\'), 1) + QLatin1Char(']');
    const QString wanted = name.isEmpty() ? QStringLiteral("@=") : QStringLiteral("\"%1\"=").arg(name);
    bool inKey = false;
    for (const QString &raw : exported.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inKey = line.endsWith(headerEnd, Qt::CaseInsensitive);
        else if (inKey && line.startsWith(wanted) && line.endsWith(QLatin1Char('"'))) {
            QString value = line.mid(wanted.size() + 1);
            value.chop(1);
            return value.replace(QStringLiteral("\\\\"), QStringLiteral("\\"))
                .replace(QStringLiteral("\\\""), QStringLiteral("\""));
        }
    }
    return QString();
}

// The payload's uninstall entry. The script writes "AppId={{<id>}}": "{{" stands for one brace
// and the closing pair stays as it is, so the id the installer keeps is "{<id>}}".
QString uninstallKey()
{
    return QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{%1}}_is1")
        .arg(appIdFor(appName));
}

} // namespace

class EndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void buildInstallAndUninstall();
    void cleanupTestCase();

private:
    void makeFixture();
    void buildThroughTheWindow();
    void install();
    void checkInstalled();
    void checkAssociations();
    void uninstall();

    QTemporaryDir work;
    QString appDir;
    QString outputDir;
    QString installerPath;
    QString installDir;
    QString iconPath;
    QString licensePath;
    QString homePicture;
    QList<FixtureAssoc> assocs;
};

void EndToEndTest::initTestCase()
{
    registerKestrumResources();
    QVERIFY2(!qgetenv("WINEPREFIX").isEmpty(), "runs in the test fixture's wine prefix");
    QVERIFY2(!qgetenv("DISPLAY").isEmpty(), "runs under xvfb-run");
    QVERIFY(work.isValid());
    // The build's workspace goes below the test's own directory.
    const QString tmp = work.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(tmp));
    qputenv("TMPDIR", QFile::encodeName(tmp));
    makeFixture();
}

void EndToEndTest::cleanupTestCase()
{
    // Leave nothing installed in the shared prefix if a step failed halfway (unless asked to
    // keep it for a look).
    if (qEnvironmentVariableIsEmpty("KESTRUM_E2E_KEEP") && !installDir.isEmpty() && QFileInfo::exists(installDir + QStringLiteral("/unins000.exe")))
        uninstall();
    // The compiler ran in the tool's own prefix; its wine server ends with this test too.
    QProcessEnvironment compilerPrefix = QProcessEnvironment::systemEnvironment();
    compilerPrefix.insert(QStringLiteral("WINEPREFIX"), compilerWinePrefix());
    run(QStringLiteral("wineserver"), {QStringLiteral("-w")}, 120000, compilerPrefix);
}

void EndToEndTest::makeFixture()
{
    appDir = work.filePath(QStringLiteral("绿色 版/") + appName);
    writeTestFile(appDir + QStringLiteral("/demo.exe"), "MZ demo");
    writeTestFile(appDir + QStringLiteral("/data/readme.txt"), "read me");
    writeTestFile(appDir + QStringLiteral("/data/深层 目录/值.bin"), QByteArray(4096, '\x5a'));
    // What a folder copied out of an earlier installation brings: that installation's
    // uninstaller, which must not replace the new one. Deeper down such names are ordinary files.
    writeTestFile(appDir + QStringLiteral("/unins000.exe"), staleUninstaller);
    writeTestFile(appDir + QStringLiteral("/unins000.dat"), staleUninstaller);
    writeTestFile(appDir + QStringLiteral("/data/unins001.dat"), "kept");
    // Files and folders whose names begin with a dot, as portable programs keep their settings.
    writeTestFile(appDir + QStringLiteral("/.portable"), "portable");
    writeTestFile(appDir + QStringLiteral("/.cfg/settings.ini"), "[main]\nlang=zh\n");

    const QString extras = work.filePath(QStringLiteral("extras"));
    iconPath = extras + QStringLiteral("/setup.ico");
    QDir().mkpath(extras);
    QVERIFY(sampleImage(32, 32, QColor(79, 70, 229)).save(iconPath, "ICO"));

    licensePath = extras + QStringLiteral("/licence/license.html");
    writeTestFile(licensePath, "<html><body><h1>许可协议</h1><img src=\"img/logo.png\"></body></html>");
    QVERIFY(QDir().mkpath(extras + QStringLiteral("/licence/img")));
    QVERIFY(sampleImage(64, 32, Qt::darkCyan).save(extras + QStringLiteral("/licence/img/logo.png"), "PNG"));

    homePicture = extras + QStringLiteral("/home.JPG");
    QVERIFY(sampleImage(820, 320, QColor(6, 182, 212)).save(homePicture, "JPG"));

    outputDir = work.filePath(QStringLiteral("输出"));

    // One association icon ships inside the application folder, the other comes from outside.
    const QString insideIcon = appDir + QStringLiteral("/icons/文档.ico");
    QDir().mkpath(QFileInfo(insideIcon).path());
    QVERIFY(sampleImage(32, 32, Qt::darkGreen).save(insideIcon, "ICO"));
    const QString outsideIcon = extras + QStringLiteral("/other type.ico");
    QVERIFY(sampleImage(32, 32, Qt::darkRed).save(outsideIcon, "ICO"));
    assocs = {{QStringLiteral(".KestrumDoc"), insideIcon}, {QStringLiteral("kestrum-two"), outsideIcon}};
}

void EndToEndTest::buildInstallAndUninstall()
{
    buildThroughTheWindow();
    if (QTest::currentTestFailed())
        return;
    install();
    if (QTest::currentTestFailed())
        return;
    checkInstalled();
    if (QTest::currentTestFailed())
        return;
    checkAssociations();
    if (QTest::currentTestFailed())
        return;
    uninstall();
}

void EndToEndTest::buildThroughTheWindow()
{
    DialogRecorder dialogs;
    ksTool window;
    QVERIFY2(dialogs.requests.isEmpty(), "the bundled compiler is found");
    auto edit = [&](const char *name) { return window.findChild<QLineEdit *>(QLatin1String(name)); };

    // The folder is chosen as a user chooses it: its name becomes the application name, and the
    // scan passes over the stale uninstaller to the one program.
    dialogs.chosenPaths = QStringList{appDir};
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("btnBrowseSource")), Qt::LeftButton);
    QCOMPARE(edit("editAppName")->text(), appName);
    QCOMPARE(edit("editDefaultDir")->text(), QStringLiteral("{autopf}\\") + appName);
    QCOMPARE(window.findChild<QComboBox *>(QStringLiteral("comboMainExe"))->currentText(), QStringLiteral("demo.exe"));
    edit("editVersion")->setText(appVersion);
    edit("editPublisher")->setText(QStringLiteral("Kestrum 测试"));
    edit("editIcon")->setText(iconPath);

    auto *addAssoc = window.findChild<QPushButton *>(QStringLiteral("btnAddAssoc"));
    for (int i = 0; i < assocs.size(); ++i) {
        if (i > 0)
            QTest::mouseClick(addAssoc, Qt::LeftButton);
        QWidget *row = addAssoc->parentWidget()->layout()->itemAt(1)->layout()->itemAt(i)->widget();
        row->findChild<QLineEdit *>(QStringLiteral("AssocExt"))->setText(assocs[i].ext);
        dialogs.chosenPaths = QStringList{assocs[i].iconPath};
        QTest::mouseClick(row->findChild<QPushButton *>(QStringLiteral("btnBrowseAssoc")), Qt::LeftButton);
    }
    edit("editLicense")->setText(licensePath);
    edit("editUiImage")->setText(homePicture);
    edit("editOutputDir")->setText(outputDir);
    edit("editOutputName")->setText(QStringLiteral("演示工具_Setup"));

    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("btnBuild")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(dialogs.has(QStringLiteral("生成成功")) || dialogs.has(QStringLiteral("生成失败")) ||
                                 dialogs.has(QStringLiteral("无法生成")),
                             600000);
    const QString log = window.findChild<QPlainTextEdit *>(QStringLiteral("logView"))->toPlainText();
    QVERIFY2(dialogs.has(QStringLiteral("生成成功")), qPrintable(log));

    // Our messages file covers every message of the compiler: no warning about it.
    for (const char *warning : {"has not been defined", "not recognized", "Warning"})
        QVERIFY2(!log.contains(QLatin1String(warning), Qt::CaseInsensitive), qPrintable(log));

    installerPath = outputDir + QStringLiteral("/演示工具_Setup.exe");
    QFile installer(installerPath);
    QVERIFY(installer.open(QIODevice::ReadOnly));
    QCOMPARE(installer.read(2), QByteArray("MZ"));
    QVERIFY2(installer.size() > 500 * 1024, "the installer carries the payload and the runtime");
}

void EndToEndTest::install()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ORVANE_AUTO_INSTALL"), QStringLiteral("1"));
    const RunResult result = run(QStringLiteral("wine"), {installerPath}, 600000, environment);
    QVERIFY2(result.finished, "the installer finishes");
    waitForWine();
    QCOMPARE(result.exitCode, 0);

    // The payload runs in 64-bit mode where the system has one, so {autopf} is either.
    for (const QString &programFiles : {QStringLiteral("drive_c/Program Files/"),
                                        QStringLiteral("drive_c/Program Files (x86)/")}) {
        const QString candidate = prefixPath(programFiles + appName);
        if (QFileInfo::exists(candidate + QStringLiteral("/demo.exe")))
            installDir = candidate;
    }
    QVERIFY2(!installDir.isEmpty(), qPrintable(QStringLiteral("nothing installed; installer output:\n") + result.output));
}

void EndToEndTest::checkInstalled()
{
    const QStringList expectedFiles = {QStringLiteral("demo.exe"),      QStringLiteral("data/readme.txt"),
                                       QStringLiteral("data/深层 目录/值.bin"), QStringLiteral("data/unins001.dat"),
                                       QStringLiteral("unins000.exe"),  QStringLiteral("unins000.dat"),
                                       QStringLiteral(".portable"),     QStringLiteral(".cfg/settings.ini")};
    for (const QString &relative : expectedFiles)
        QVERIFY2(QFileInfo::exists(installDir + QLatin1Char('/') + relative), qPrintable(relative));
    // The uninstaller is the one this installer wrote, not the stale copy from the folder.
    for (const QString &name : {QStringLiteral("unins000.exe"), QStringLiteral("unins000.dat")}) {
        QFile uninstaller(installDir + QLatin1Char('/') + name);
        QVERIFY(uninstaller.open(QIODevice::ReadOnly));
        QVERIFY2(uninstaller.readAll() != staleUninstaller, qPrintable(name));
    }
    QCOMPARE(readTestFile(installDir + QStringLiteral("/.cfg/settings.ini")), QByteArray("[main]\nlang=zh\n"));
    QFile deep(installDir + QStringLiteral("/data/深层 目录/值.bin"));
    QVERIFY(deep.open(QIODevice::ReadOnly));
    QCOMPARE(deep.readAll(), QByteArray(4096, '\x5a'));

    const QString group = prefixPath(QStringLiteral("drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/") + appName);
    QVERIFY2(QFileInfo::exists(group + QLatin1Char('/') + appName + QStringLiteral(".lnk")), qPrintable(group));
    QVERIFY(QFileInfo::exists(group + QStringLiteral("/卸载 ") + appName + QStringLiteral(".lnk")));

    QCOMPARE(regValue(uninstallKey(), QStringLiteral("DisplayName")), appName + QLatin1Char(' ') + appVersion);
    QCOMPARE(regValue(uninstallKey(), QStringLiteral("Publisher")), QStringLiteral("Kestrum 测试"));
}

// Every association of the fixture is registered with its ProgID, its icon as installed and the
// open command; the icon from outside the folder was installed beside the program.
void EndToEndTest::checkAssociations()
{
    QCOMPARE(assocs.size(), 2);
    // The install directory as Windows names it inside the prefix.
    const QString driveC = prefixPath(QStringLiteral("drive_c/"));
    QVERIFY(installDir.startsWith(driveC));
    const QString installed = QStringLiteral("C:\\") + QString(installDir.mid(driveC.size())).replace(QLatin1Char('/'), QLatin1Char('\\'));
    const QStringList icons = {installed + QStringLiteral("\\icons\\文档.ico"),
                               installed + QStringLiteral("\\assoc_2.ico")};
    QVERIFY(QFileInfo::exists(installDir + QStringLiteral("/assoc_2.ico")));
    for (int i = 0; i < assocs.size(); ++i) {
        const QString ext = normalizeAssocExt(assocs[i].ext);
        const QString progId = progIdFor(appName, ext);
        QCOMPARE(regValue(QStringLiteral("HKCR\\") + ext, QString()), progId);
        QCOMPARE(regValue(QStringLiteral("HKCR\\%1\\DefaultIcon").arg(progId), QString()).toLower(),
                 (icons[i] + QStringLiteral(",0")).toLower());
        QCOMPARE(regValue(QStringLiteral("HKCR\\%1\\shell\\open\\command").arg(progId), QString()).toLower(),
                 (QLatin1Char('"') + installed + QStringLiteral("\\demo.exe\" \"%1\"")).toLower());
    }
}

void EndToEndTest::uninstall()
{
    const RunResult result = run(QStringLiteral("wine"),
                                 {installDir + QStringLiteral("/unins000.exe"), QStringLiteral("/VERYSILENT"),
                                  QStringLiteral("/SUPPRESSMSGBOXES"), QStringLiteral("/NORESTART")},
                                 300000);
    QVERIFY(result.finished);
    waitForWine();
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(installDir + QStringLiteral("/demo.exe")), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(installDir), 60000);
    const QString group = prefixPath(QStringLiteral("drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/") + appName);
    QVERIFY(!QFileInfo::exists(group + QLatin1Char('/') + appName + QStringLiteral(".lnk")));
    QVERIFY(regValue(uninstallKey(), QStringLiteral("DisplayName")).isEmpty());
    // The associations went with the program: the extension's value and the whole ProgID key.
    for (const FixtureAssoc &assoc : assocs) {
        const QString ext = normalizeAssocExt(assoc.ext);
        QCOMPARE(regValue(QStringLiteral("HKCR\\") + ext, QString()), QString());
        QVERIFY(regExport(QStringLiteral("HKCR\\") + progIdFor(appName, ext)).isEmpty());
    }
    installDir.clear();
}

QTEST_MAIN(EndToEndTest)
#include "test_endtoend.moc"

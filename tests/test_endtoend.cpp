// End to end with the real compiler: a fixture application becomes an installer by a click on
// the build button (both compiler runs), the installer then runs with the install UI in its
// automatic mode, and the installed files, shortcuts, uninstall entry and uninstaller are
// checked; finally the uninstaller removes everything. The window's form, saved as a scheme,
// then goes through the command line with --verify: it must compile exactly what the window
// compiled, and its installer must install and uninstall cleanly in a prefix of its own.
//
// The same test is built twice. On Linux the compiler and the installers run under wine and the
// test looks into its wine prefix (it runs under xvfb-run with WINEPREFIX set by the fixture).
// As a Windows program (run under wine by the suite) the tool starts the compiler directly with
// native paths, and the test reads the machine's own drive and registry (support/windowsmachine.h).
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QComboBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "cli/commandlinebuild.h"
#include "cli/verifystep.h"
#include "pipeline/buildrun.h"
#include "pipeline/discovery.h"
#include "pipeline/innoscript.h"
#include "pipeline/installerpreview.h"
#include "pipeline/payloadscript.h"
#include "platform/host.h"
#include "resources/resources.h"
#include "support/dialogrecorder.h"
#include "support/testsupport.h"
#include "support/windowsmachine.h"
#include "ui/kstool.h"
#include "ui/schemeform.h"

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

// One string value of a key (its default value when name is empty); empty when it is missing.
QString regValue(const QString &key, const QString &name)
{
    const QString exported = exportRegistryKey(key);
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

// What a build compiles from, as it is when its outer installer starts compiling: both scripts,
// the messages file and the staged install UI, by path below the workspace. The payload installer
// is compiled afresh by each build (it carries its build time), so only its presence counts.
QMap<QString, QByteArray> compiledInputs(const QString &workspace)
{
    QMap<QString, QByteArray> inputs;
    QDirIterator it(workspace, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(workspace).relativeFilePath(path);
        if (relative.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive) && !relative.startsWith(QLatin1String("ui_stage/")))
            continue; // the payload compiled by stage 1, not an input
        inputs.insert(relative, relative.endsWith(QLatin1String("payload_Setup.exe")) ? QByteArray("<compiled>")
                                                                                      : readTestFile(path));
    }
    return inputs;
}

// Keeps what a run compiles from when its second stage starts.
void captureStageTwoInputs(BuildRun *run, QMap<QString, QByteArray> *inputs)
{
    QObject::connect(run, &BuildRun::compilerStarting, run, [run, inputs](int stage) {
        if (stage == 2)
            *inputs = compiledInputs(run->workspaceDir());
    });
}

} // namespace

class EndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void buildInstallAndUninstall();
    void livePreviewOpensTheRuntime();
    void sameLengthChineseNamesKeepTheirOwnAssociations_data();
    void sameLengthChineseNamesKeepTheirOwnAssociations();
    void commandLineBuildsTheSameInstallerAndVerifiesIt();
    void cleanupTestCase();

private:
    void makeFixture();
    void buildThroughTheWindow();
    void askedAboutAnOwnedExtension(ksTool &window, DialogRecorder &dialogs);
    void install();
    void checkInstalled();
    void checkAssociations();
    void uninstall();

    QString compilePayload(const QString &name, const QString &folder, const QString &icon);
    QString installedDirOf(const QString &name) const;
    void uninstallPayload(const QString &dir);
    void checkOwnAssociation(const QString &name, const QString &progId, const QString &dir);

    QTemporaryDir work;
    // Installations of the association test still in place (removed at the end if a step failed).
    QStringList installedPayloads;
    // Payload installers of the association test by application name, compiled once.
    QHash<QString, QString> payloads;
    QString appDir;
    QString outputDir;
    QString installerPath;
    QString installDir;
    QString iconPath;
    QString licensePath;
    QString homePicture;
    QList<FixtureAssoc> assocs;
    // The window's build: its form saved as a scheme, and what it compiled from.
    QString schemePath;
    QMap<QString, QByteArray> windowInputs;
};

void EndToEndTest::initTestCase()
{
    registerKestrumResources();
    const QString problem = machineProblem();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(work.isValid());
    // The build's workspace goes below the test's own directory.
    const QString tmp = work.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(tmp));
    useTemporaryRoot(tmp);
    // The window brings back the form it closed with last time (a run before this one), which
    // would mix another fixture's paths into this one's form.
    QFile::remove(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/last-scheme.json"));
    makeFixture();
}

void EndToEndTest::cleanupTestCase()
{
    // Leave nothing installed in the shared prefix if a step failed halfway (unless asked to
    // keep it for a look).
    if (qEnvironmentVariableIsEmpty("KESTRUM_E2E_KEEP") && !installDir.isEmpty() && QFileInfo::exists(installDir + QStringLiteral("/unins000.exe")))
        uninstall();
    for (const QString &dir : installedPayloads)
        runWindowsProgram(dir + QStringLiteral("/unins000.exe"),
                          {QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"), QStringLiteral("/NORESTART")},
                          300000);
    waitForWindowsPrograms();
    endCompilerSession();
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

// The live preview's directory opens in the real runtime: it reads the preview's setup.json, its
// pictures and licence in the chosen skin and layout, shows its window and, in the automatic
// mode, closes it again with 0 (a setup.json it cannot use ends with 100).
void EndToEndTest::livePreviewOpensTheRuntime()
{
    const QString runtime = previewRuntimeProgram(findRuntimeDist());
    QVERIFY2(!runtime.isEmpty(), "the deployed runtime is found");
    PreviewInput input;
    input.previewDir = work.filePath(QStringLiteral("预览 目录"));
    input.appName = appName;
    input.version = appVersion;
    input.defaultDir = QStringLiteral("{autopf}\\") + appName;
    input.license = licensePath;
    input.homePicture = homePicture;
    input.slides = QStringList{homePicture, work.filePath(QStringLiteral("missing.png"))};
    input.skin = QStringLiteral("sunset");
    input.layout = QStringLiteral("split");
    QString error;
    QVERIFY2(writePreviewDirectory(input, error), qPrintable(error));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ORVANE_AUTO_INSTALL"), QStringLiteral("1"));
    const WindowsRun result = runWindowsProgram(runtime, previewArguments(input.previewDir), 120000, environment);
    QVERIFY2(result.finished, "the runtime closes its preview");
    waitForWindowsPrograms();
    QVERIFY2(result.exitCode == 0, qPrintable(QStringLiteral("exit code %1\n%2").arg(result.exitCode).arg(result.output)));
}

void EndToEndTest::buildThroughTheWindow()
{
    DialogRecorder dialogs;
    ksTool window;
    QCoreApplication::processEvents(); // the start-up restore, before the form is filled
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
    // As the folder chooser puts it: native separators (back slashes on Windows).
    edit("editOutputDir")->setText(QDir::toNativeSeparators(outputDir));
    edit("editOutputName")->setText(QStringLiteral("演示工具_Setup"));

    askedAboutAnOwnedExtension(window, dialogs);
    if (QTest::currentTestFailed())
        return;

    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("btnBuild")), Qt::LeftButton);
    if (auto *run = window.findChild<BuildRun *>())
        captureStageTwoInputs(run, &windowInputs);
    QTRY_VERIFY_WITH_TIMEOUT(dialogs.has(QStringLiteral("生成成功")) || dialogs.has(QStringLiteral("生成失败")) ||
                                 dialogs.has(QStringLiteral("无法生成")),
                             600000);
    const QString log = window.findChild<QPlainTextEdit *>(QStringLiteral("logView"))->toPlainText();
    QVERIFY2(dialogs.has(QStringLiteral("生成成功")), qPrintable(log));

    // Our messages file covers every message of the compiler: no warning about it.
    for (const char *warning : {"has not been defined", "not recognized", "Warning"})
        QVERIFY2(!log.contains(QLatin1String(warning), Qt::CaseInsensitive), qPrintable(log));

    // The compiler read the application's files where the payload script names them: by their
    // native paths in the Windows build, in wine's drive form elsewhere.
    const QString compressed = QStringLiteral("Compressing: ") + compilerPath(appDir + QStringLiteral("/demo.exe"));
    QVERIFY2(log.contains(compressed, Qt::CaseInsensitive), (compressed + QStringLiteral(" not in: ") + log.split(QLatin1Char('\n')).filter(QStringLiteral("Compressing")).join(QStringLiteral(" | "))).toUtf8());

    installerPath = outputDir + QStringLiteral("/演示工具_Setup.exe");
    // The success box names the installer with one kind of separator, as the log does.
    QCOMPARE(dialogs.last(QStringLiteral("生成成功")).text,
             QStringLiteral("安装包已生成：\n%1\n\n是否打开输出目录？").arg(QDir::toNativeSeparators(installerPath)));
    QFile installer(installerPath);
    QVERIFY(installer.open(QIODevice::ReadOnly));
    QCOMPARE(installer.read(2), QByteArray("MZ"));
    QVERIFY2(installer.size() > 500 * 1024, "the installer carries the payload and the runtime");

    // The form as a scheme, for the command line.
    dialogs.chosenPaths = QStringList{work.filePath(QStringLiteral("方案 {e2e}.json"))};
    QTest::mouseClick(qobject_cast<QPushButton *>(resolveWidget(&window, QStringLiteral("button:保存方案"))), Qt::LeftButton);
    QVERIFY(dialogs.chosenPaths.isEmpty());
    schemePath = work.filePath(QStringLiteral("方案 {e2e}.json"));
    QVERIFY(QFileInfo::exists(schemePath));
}

// Where the machine keeps a registry (Windows), an extension another program owns makes the
// build ask first; "no" builds nothing, and the row can go again. ".ini" belongs to "inifile"
// on every Windows and in every wine prefix. Elsewhere there is no owner to ask about.
void EndToEndTest::askedAboutAnOwnedExtension(ksTool &window, DialogRecorder &dialogs)
{
    const QString owner = extensionOwner(QStringLiteral(".ini"));
    if (owner.isEmpty())
        return;
    QCOMPARE(owner.toLower(), QStringLiteral("inifile"));

    auto *addAssoc = window.findChild<QPushButton *>(QStringLiteral("btnAddAssoc"));
    QTest::mouseClick(addAssoc, Qt::LeftButton);
    QLayout *rows = addAssoc->parentWidget()->layout()->itemAt(1)->layout();
    QWidget *row = rows->itemAt(rows->count() - 1)->widget();
    row->findChild<QLineEdit *>(QStringLiteral("AssocExt"))->setText(QStringLiteral("ini"));
    row->findChild<QLineEdit *>(QStringLiteral("AssocIcon"))->setText(assocs[0].iconPath);

    dialogs.questionAnswer = QMessageBox::No;
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("btnBuild")), Qt::LeftButton);
    const DialogRequest question = dialogs.last(QStringLiteral("后缀已被占用"));
    QVERIFY2(question.text.startsWith(QStringLiteral(".ini 已被「%1」关联\n").arg(owner)), question.text.toUtf8());
    QVERIFY2(!dialogs.has(QStringLiteral("生成成功")) && !dialogs.has(QStringLiteral("生成失败")),
             "no build after the answer no");

    QTest::mouseClick(row->findChild<QPushButton *>(QStringLiteral("btnRemoveAssoc")), Qt::LeftButton);
    QCOMPARE(rows->count(), assocs.size());
    dialogs.requests.clear();
}

void EndToEndTest::install()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ORVANE_AUTO_INSTALL"), QStringLiteral("1"));
    const WindowsRun result = runWindowsProgram(installerPath, {}, 600000, environment);
    QVERIFY2(result.finished, "the installer finishes");
    waitForWindowsPrograms();
    QCOMPARE(result.exitCode, 0);

    // The payload runs in 64-bit mode where the system has one, so {autopf} is either.
    for (const QString &programFiles : {QStringLiteral("Program Files/"), QStringLiteral("Program Files (x86)/")}) {
        const QString candidate = systemDrivePath(programFiles + appName);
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

    const QString group = systemDrivePath(QStringLiteral("ProgramData/Microsoft/Windows/Start Menu/Programs/") + appName);
    // The shortcut files themselves: on Windows Qt treats a .lnk as a link and would judge it by
    // its target (System keeps those it cannot resolve).
    const QStringList shortcuts = QDir(group).entryList(QDir::Files | QDir::System);
    QVERIFY2(shortcuts.contains(appName + QStringLiteral(".lnk")), (group + QStringLiteral(": ") + shortcuts.join(QStringLiteral(", "))).toUtf8());
    QVERIFY(shortcuts.contains(QStringLiteral("卸载 ") + appName + QStringLiteral(".lnk")));

    QCOMPARE(regValue(uninstallKey(), QStringLiteral("DisplayName")), appName + QLatin1Char(' ') + appVersion);
    QCOMPARE(regValue(uninstallKey(), QStringLiteral("Publisher")), QStringLiteral("Kestrum 测试"));
}

// Every association of the fixture is registered with its ProgID, its icon as installed and the
// open command; the icon from outside the folder was installed beside the program.
void EndToEndTest::checkAssociations()
{
    QCOMPARE(assocs.size(), 2);
    // The install directory as Windows names it.
    const QString installed = windowsNameOf(installDir);
    QVERIFY(!installed.isEmpty());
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
    const WindowsRun result = runWindowsProgram(installDir + QStringLiteral("/unins000.exe"),
                                                {QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"),
                                                 QStringLiteral("/NORESTART")},
                                                300000);
    QVERIFY(result.finished);
    waitForWindowsPrograms();
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(installDir + QStringLiteral("/demo.exe")), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(installDir), 60000);
    const QString group = systemDrivePath(QStringLiteral("ProgramData/Microsoft/Windows/Start Menu/Programs/") + appName);
    QVERIFY(!QDir(group).entryList(QDir::Files | QDir::System).contains(appName + QStringLiteral(".lnk")));
    QVERIFY(regValue(uninstallKey(), QStringLiteral("DisplayName")).isEmpty());
    // The associations went with the program: the extension's value and the whole ProgID key.
    for (const FixtureAssoc &assoc : assocs) {
        const QString ext = normalizeAssocExt(assoc.ext);
        QCOMPARE(regValue(QStringLiteral("HKCR\\") + ext, QString()), QString());
        QVERIFY(exportRegistryKey(QStringLiteral("HKCR\\") + progIdFor(appName, ext)).isEmpty());
    }
    installDir.clear();
}

// The payload installer of a small application, compiled with the bundled compiler as stage 1
// compiles it; its path, or empty (the test has failed) when the compile failed.
QString EndToEndTest::compilePayload(const QString &name, const QString &folder, const QString &icon)
{
    const QString compiler = findIscc();
    if (compiler.isEmpty()) {
        QTest::qFail("no bundled compiler", __FILE__, __LINE__);
        return QString();
    }
    if (compilerNeedsPreparation(compiler)) {
        QProcess preparation;
        startCompilerPreparation(preparation);
        preparation.waitForFinished(300000);
        QString error;
        if (!completeCompilerPreparation(preparation.exitCode(), preparation.exitStatus(), error)) {
            QTest::qFail(error.toUtf8().constData(), __FILE__, __LINE__);
            return QString();
        }
    }

    const QString compileDir = folder + QStringLiteral("-build");
    QDir().mkpath(compileDir);
    QFile messages(QStringLiteral(":/templates/ChineseSimplified.isl"));
    QString error;
    QByteArray text = messages.open(QIODevice::ReadOnly) ? messages.readAll() : QByteArray();
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    if (text.isEmpty() || !writeUtf8WithBom(compileDir + QStringLiteral("/ChineseSimplified.isl"), text, error)) {
        QTest::qFail("cannot write the messages file", __FILE__, __LINE__);
        return QString();
    }
    PayloadScriptInput input;
    input.appName = name;
    input.mainExe = QStringLiteral("note.exe");
    input.sourceDir = folder;
    input.compileDir = compileDir;
    input.outputBaseName = QStringLiteral("payload_Setup");
    input.appId = appIdFor(name);
    input.assocs = {{QStringLiteral(".snote"), icon}};
    QString script;
    const QString scriptPath = compileDir + QStringLiteral("/setup_silent.iss");
    if (!buildPayloadScript(input, script, error) || !writeUtf8WithBom(scriptPath, script.toUtf8(), error)) {
        QTest::qFail(error.toUtf8().constData(), __FILE__, __LINE__);
        return QString();
    }

    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(compileDir);
    startCompiler(process, compiler, {scriptPath});
    const bool finished = process.waitForStarted(10000) && process.waitForFinished(300000);
    const QString output = QString::fromLocal8Bit(process.readAll());
    const QString payload = compileDir + QStringLiteral("/payload_Setup.exe");
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 ||
        !QFileInfo::exists(payload)) {
        QTest::qFail(("compiling failed: " + output).toUtf8().constData(), __FILE__, __LINE__);
        return QString();
    }
    return payload;
}

// Where a payload installed the application of this name ({autopf} is either Program Files).
QString EndToEndTest::installedDirOf(const QString &name) const
{
    for (const QString &programFiles : {QStringLiteral("Program Files/"), QStringLiteral("Program Files (x86)/")}) {
        const QString candidate = systemDrivePath(programFiles + name);
        if (QFileInfo::exists(candidate + QStringLiteral("/note.exe")))
            return candidate;
    }
    return QString();
}

// Runs the uninstaller of the payload installed in dir and waits until its program is gone.
void EndToEndTest::uninstallPayload(const QString &dir)
{
    const WindowsRun removal = runWindowsProgram(
        dir + QStringLiteral("/unins000.exe"),
        {QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"), QStringLiteral("/NORESTART")}, 300000);
    QVERIFY(removal.finished);
    waitForWindowsPrograms();
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(dir + QStringLiteral("/note.exe")), 60000);
    installedPayloads.removeAll(dir);
}

// The ProgID of the application installed in dir, with its description, icon and program.
void EndToEndTest::checkOwnAssociation(const QString &name, const QString &progId, const QString &dir)
{
    const QString installed = windowsNameOf(dir);
    QVERIFY(!installed.isEmpty());
    QCOMPARE(regValue(QStringLiteral("HKCR\\%1\\DefaultIcon").arg(progId), QString()).toLower(),
             (installed + QStringLiteral("\\note.ico,0")).toLower());
    QCOMPARE(regValue(QStringLiteral("HKCR\\%1\\shell\\open\\command").arg(progId), QString()).toLower(),
             (QLatin1Char('"') + installed + QStringLiteral("\\note.exe\" \"%1\"")).toLower());
    QCOMPARE(regValue(QStringLiteral("HKCR\\%1").arg(progId), QString()), name + QStringLiteral(" .snote 文件"));
}

// Which of the two applications is uninstalled first: 0 the one installed first, 1 the other.
void EndToEndTest::sameLengthChineseNamesKeepTheirOwnAssociations_data()
{
    QTest::addColumn<int>("removedFirst");
    QTest::newRow("last installed removed first") << 1;
    QTest::newRow("first installed removed first") << 0;
}

// Two applications whose Chinese names have the same length used to register one ProgID
// ("____.snote"): the second took over the first's keys and uninstalling it deleted them. Each
// now registers its own, and the extension goes to the application installed last. Uninstalling
// either leaves the other's ProgID; the extension's value goes only with the application it
// names, so uninstalling the first one installed leaves the extension to the second.
void EndToEndTest::sameLengthChineseNamesKeepTheirOwnAssociations()
{
    QFETCH(int, removedFirst);
    const QStringList names = {QStringLiteral("星河笔记"), QStringLiteral("月光相册")};
    const QStringList progIds = {progIdFor(names[0], QStringLiteral(".snote"), appIdFor(names[0])),
                                 progIdFor(names[1], QStringLiteral(".snote"), appIdFor(names[1]))};
    QVERIFY2(progIds[0] != progIds[1], qPrintable(progIds[0]));

    QStringList dirs;
    for (const QString &name : names) {
        const QString folder = work.filePath(QStringLiteral("progid/") + name);
        if (!payloads.contains(name)) {
            writeTestFile(folder + QStringLiteral("/note.exe"), "MZ note");
            QVERIFY(sampleImage(16, 16, Qt::darkBlue).save(folder + QStringLiteral("/note.ico"), "ICO"));
            const QString payload = compilePayload(name, folder, folder + QStringLiteral("/note.ico"));
            if (payload.isEmpty())
                return;
            payloads.insert(name, payload);
        }
        const WindowsRun run = runWindowsProgram(
            payloads.value(name),
            {QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"), QStringLiteral("/NORESTART")},
            300000);
        waitForWindowsPrograms();
        QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.output));
        const QString dir = installedDirOf(name);
        QVERIFY2(!dir.isEmpty(), qPrintable(name));
        installedPayloads << dir;
        dirs << dir;
    }

    // Both ProgIDs are there, each with its own program and icon; the extension went to the
    // application installed last.
    for (int i = 0; i < 2; ++i) {
        checkOwnAssociation(names[i], progIds[i], dirs[i]);
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(regValue(QStringLiteral("HKCR\\.snote"), QString()), progIds[1]);

    const int removed = removedFirst;
    const int kept = 1 - removedFirst;
    uninstallPayload(dirs[removed]);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(exportRegistryKey(QStringLiteral("HKCR\\") + progIds[removed]).isEmpty(), 60000);
    checkOwnAssociation(names[kept], progIds[kept], dirs[kept]);
    if (QTest::currentTestFailed())
        return;
    // The extension still opens with the application that took it last, unless that one went.
    QCOMPARE(regValue(QStringLiteral("HKCR\\.snote"), QString()), kept == 1 ? progIds[1] : QString());

    if (kept == 1) {
        // Windows compares ProgIDs without regard to case: the value rewritten in capitals (as
        // another tool may write it) still names this application and goes with it.
        const WindowsRun rewrite = runWindowsProgram(
            QStringLiteral("reg"),
            {QStringLiteral("add"), QStringLiteral("HKCR\\.snote"), QStringLiteral("/ve"), QStringLiteral("/d"),
             progIds[1].toUpper(), QStringLiteral("/f"), QStringLiteral("/reg:64")},
            60000);
        QVERIFY2(rewrite.finished && rewrite.exitCode == 0, qPrintable(rewrite.output));
        QCOMPARE(regValue(QStringLiteral("HKCR\\.snote"), QString()), progIds[1].toUpper());
    }
    uninstallPayload(dirs[kept]);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(exportRegistryKey(QStringLiteral("HKCR\\") + progIds[kept]).isEmpty(), 60000);
    QCOMPARE(regValue(QStringLiteral("HKCR\\.snote"), QString()), QString());
}

// The scheme of the window's build, built by the command line into another folder and verified
// there: the scripts, the messages file and the staged install UI are the window's, byte for
// byte, and the installer installs everything and leaves nothing behind.
void EndToEndTest::commandLineBuildsTheSameInstallerAndVerifiesIt()
{
    if (schemePath.isEmpty() || windowInputs.isEmpty())
        QSKIP("needs the window's build of buildInstallAndUninstall");
    CommandLine commandLine;
    commandLine.schemePath = schemePath;
    commandLine.outputDir = work.filePath(QStringLiteral("命令行 输出"));
    commandLine.verify = true;
    QStringList out;
    QStringList err;
    const ConsoleOutput console{[&out](const QString &line) { out << line.split(QLatin1Char('\n')); },
                                [&err](const QString &line) { err << line.split(QLatin1Char('\n')); }};
#ifdef Q_OS_WIN
    // Here it would install into this very system: refused before anything is built.
    CommandLineBuild refused(commandLine, console, freshFormValues());
    QList<int> statuses;
    connect(&refused, &CommandLineBuild::finished, this, [&statuses](int code) { statuses << code; });
    refused.start();
    QCOMPARE(statuses, QList<int>{int(ExitStatus::UsageError)});
    QCOMPARE(err.join(QLatin1Char('\n')), verificationRefusal());
    QVERIFY(!verificationRefusal().isEmpty());
    QVERIFY(!QFileInfo::exists(commandLine.outputDir));
    QSKIP("the rest verifies the installer in a wine prefix, which a Windows host does not make");
#endif
    CommandLineBuild build(commandLine, console, freshFormValues());
    QMap<QString, QByteArray> commandLineInputs;
    connect(&build, &CommandLineBuild::buildStarted, this,
            [&commandLineInputs](BuildRun *run) { captureStageTwoInputs(run, &commandLineInputs); });
    int status = -1;
    connect(&build, &CommandLineBuild::finished, this, [&status](int code) { status = code; });
    build.start();
    QTRY_VERIFY_WITH_TIMEOUT(status >= 0, 1200000);
    QVERIFY2(status == 0, qPrintable((out + err).join(QLatin1Char('\n'))));
    QCOMPARE(err, QStringList());

    QCOMPARE(commandLineInputs.keys(), windowInputs.keys());
    for (auto it = windowInputs.cbegin(); it != windowInputs.cend(); ++it)
        QVERIFY2(commandLineInputs.value(it.key()) == it.value(), qPrintable(it.key()));
    QVERIFY(windowInputs.contains(QStringLiteral("setup_silent.iss")));
    QVERIFY(windowInputs.contains(QStringLiteral("ui_stage/setup.json")));

    const QString installer = commandLine.outputDir + QStringLiteral("/演示工具_Setup.exe");
    QCOMPARE(out.last(), QDir::toNativeSeparators(installer));
    QVERIFY(QFileInfo(installer).size() > 500 * 1024);
    // The report names what it checked: the fixture's files, both shortcuts, both associations.
    const QStringList verdict = out.filter(QRegularExpression(QStringLiteral("^验证通过：")));
    QVERIFY2(verdict.size() == 1, qPrintable(out.join(QLatin1Char('\n'))));
    QVERIFY2(verdict.first().contains(QStringLiteral("2 个快捷方式")) && verdict.first().contains(QStringLiteral("2 个文件关联")),
             qPrintable(verdict.first()));
}

QTEST_MAIN(EndToEndTest)
#include "test_endtoend.moc"

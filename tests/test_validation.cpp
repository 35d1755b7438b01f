// The check before a build, through the real window: one row per check with its exact message,
// the order of the checks, and that a refused build changes nothing. The slide check is
// exercised on the check itself, since the strip's tiles are not part of the window yet.
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "resources/resources.h"
#include "support/dialogrecorder.h"
#include "support/testsupport.h"
#include "ui/formvalidation.h"
#include "ui/kstool.h"

namespace {

// QCOMPARE matches these texts character for character, so a change to the wording, the full-width
// punctuation or the line breaks in the check has to be repeated here.
const QString folderMessage = QStringLiteral("请选择有效的绿色工具文件夹。");
const QString compilerMessage =
    QStringLiteral("找不到 ISCC.exe。\n请将 innosetup 放在本程序目录，或点击「浏览…」手动选择。");
const QString licenceMissing = QStringLiteral("协议许可文件不存在，请重新选择。");
const QString licenceType = QStringLiteral("协议许可请使用 HTML（推荐，支持富文本/图片/链接）或 TXT 文件。");
const QString runtimeMessage =
    QStringLiteral("未找到 Orvane 运行时（orvane/dist/Orvane.exe）。\n\n请先编译 orvane 工程，并对 dist 执行 windeployqt。");

// Stands in for the compiler of a build that got past the check: it notes that it ran and fails.

} // namespace

// Qt Test calls initTestCase() once to lay out the files on disk, then init() and cleanup() around
// each test function and each data row, so every row gets its own window. Most tests fill the
// form, spoil one thing and read the outcome from clickBuild(); the last two skip the window and
// call firstFormProblem() directly.
class ValidationTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void emptyFormReportsTheFolderFirst();
    void eachCheckWithItsMessage_data();
    void eachCheckWithItsMessage();
    void missingRuntimeHidesAssociationProblems();
    void slidesAreCheckedInDisplayOrder();
    void laterChecksAreNotAskedAfterAFailure();

private:
    // Looks widgets up by object name. A name that no widget carries gives null, and the callers
    // use the result unchecked, so renaming a widget in the window crashes these tests instead of
    // failing them.
    template <typename T> T *child(const char *name) const { return window->findChild<T *>(QLatin1String(name)); }
    QLineEdit *edit(const char *name) const { return child<QLineEdit>(name); }
    void fillValidForm();
    // Clicks the build button; the message of the refusal, or empty when the build went on.
    QString clickBuild();
    // A form that passes every check up to the runtime's, for the check itself.
    FormCheckInput checkInputBeforeTheRuntime() const;

    // Holds all fixture paths and lives as long as the test object, so the files outlast every row
    // and are removed at the end.
    QTemporaryDir root;
    QString withRuntime;
    QString appDir;
    QString compiler;
    // Recreated by init() and deleted by cleanup(); neither pointer may be kept from one row to
    // the next.
    DialogRecorder *dialogs = nullptr;
    ksTool *window = nullptr;
};

void ValidationTest::initTestCase()
{
    registerKestrumResources();
    QVERIFY(root.isValid());
    // Temporary files that Qt creates from here on land inside root and vanish with it. The
    // directory has to exist as well, hence the mkpath.
    qputenv("TMPDIR", QFile::encodeName(root.filePath(QStringLiteral("tmp"))));
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("tmp"))));

    // Discovery finds the runtime in the working directory's orvane/dist.
    withRuntime = root.filePath(QStringLiteral("with-runtime"));
    writeTestFile(withRuntime + QStringLiteral("/orvane/dist/Orvane.exe"), "MZ");

    // The space, the Chinese characters and the braces are deliberate: each row that expects a
    // build also proves that such a path is accepted.
    appDir = root.filePath(QStringLiteral("绿色 工具 {1}"));
    writeTestFile(appDir + QStringLiteral("/app.exe"), "MZ");
    writeTestFile(appDir + QStringLiteral("/tools/conv.exe"), "MZ");

    compiler = root.filePath(QStringLiteral("compiler/ISCC.sh"));
    writeRecordingCompiler(compiler);

    const QString files = root.filePath(QStringLiteral("files"));
    // The licence.rtf and LICENSE files must exist, otherwise their rows would stop at the
    // missing-file message and never reach the type check.
    for (const char *name : {"licence.rtf", "LICENCE.HTM", "licence.html", "licence.txt", "LICENSE", "home.png"})
        writeTestFile(files + QLatin1Char('/') + QLatin1String(name), "x");
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::blue);
    // Saving fails when Qt has no ICO writer, which then shows up here and not as a puzzling
    // failure in the association row.
    QVERIFY(icon.save(files + QStringLiteral("/doc.ico"), "ICO"));
}

void ValidationTest::init()
{
    // The working directory belongs to the whole process and some rows move it, so it is put back
    // before each window is built.
    QVERIFY(QDir::setCurrent(withRuntime));
    forgetRecordingCompilerRuns(compiler);
    // The recorder comes before the window so that dialogs raised during construction are caught
    // too. cleanup() goes the other way round, keeping the recorder until the window is gone.
    dialogs = new DialogRecorder;
    window = new ksTool;
    dialogs->requests.clear(); // no compiler is found beside this test: not its concern
}

void ValidationTest::cleanup()
{
    delete window;
    delete dialogs;
}

// Sets just what a build requires; licence, home picture, icon and associations stay as the new
// window has them. Callers spoil one field afterwards.
void ValidationTest::fillValidForm()
{
    edit("editSourceDir")->setText(appDir);
    auto *combo = child<QComboBox>("comboMainExe");
    // Emptied first so that the list holds exactly these two entries, with app.exe, the first one
    // added, as the current choice.
    combo->clear();
    combo->addItems({QStringLiteral("app.exe"), QStringLiteral("tools/conv.exe")});
    edit("editAppName")->setText(QStringLiteral("工具"));
    edit("editOutputDir")->setText(root.filePath(QStringLiteral("out")));
    edit("editIscc")->setText(compiler);
}

QString ValidationTest::clickBuild()
{
    // A test may click more than once. In missingRuntimeHidesAssociationProblems() the first
    // refusal leaves one request, so the second click counts as refused only when the list grows
    // to two.
    const int shownBefore = dialogs->requests.size();
    child<QPlainTextEdit>("logView")->setPlainText(QStringLiteral("earlier log"));
    QTest::mouseClick(child<QPushButton>("btnBuild"), Qt::LeftButton);
    // The title separates a refusal from other dialogs, such as the one for a failed build. The
    // refusal has to be recorded before mouseClick returns, or the click is taken for an accepted
    // build.
    if (dialogs->requests.size() > shownBefore && dialogs->requests.last().title == QStringLiteral("无法生成")) {
        // Refused: nothing started, nothing changed.
        [&] {
            // On failure QCOMPARE and QVERIFY execute a plain return, which a function returning
            // QString cannot contain; the lambda gives them a void scope. The failure is still
            // recorded, and the message is returned regardless.
            QCOMPARE(child<QPlainTextEdit>("logView")->toPlainText(), QStringLiteral("earlier log"));
            QCOMPARE(child<QProgressBar>("")->value(), 0);
            QVERIFY(child<QPushButton>("btnBuild")->isEnabled());
            QVERIFY(!recordingCompilerRan(compiler));
        }();
        return dialogs->requests.last().text;
    }
    // Accepted: the build went on to the compiler (which fails on purpose).
    bool built = false;
    [&] {
        QTRY_VERIFY(recordingCompilerRan(compiler));
        // Waiting for this dialog, and not just for the compiler to start, lets the build report
        // its end before cleanup() deletes the window.
        QTRY_VERIFY(dialogs->has(QStringLiteral("生成失败")));
        built = true;
    }();
    // The marker equals no expected message and is not empty, so the caller's comparison fails as
    // well and shows why.
    return built ? QString() : QStringLiteral("<neither refused nor built>");
}

// Leaves runtimeDir and assocProblem unset; a test has to supply both before it calls
// firstFormProblem().
FormCheckInput ValidationTest::checkInputBeforeTheRuntime() const
{
    FormCheckInput form;
    form.sourceDir = appDir;
    form.mainExe = QStringLiteral("app.exe");
    form.appName = QStringLiteral("工具");
    form.outputDir = root.path();
    form.iscc = compiler;
    return form;
}

void ValidationTest::emptyFormReportsTheFolderFirst()
{
    // Every other check would fail too: no program, name, compiler or runtime.
    QVERIFY(QDir::setCurrent(root.path()));
    edit("editOutputDir")->clear();
    QCOMPARE(clickBuild(), folderMessage);
    // Exactly one dialog: the check stops at the first problem and does not list the rest. This
    // relies on init() having cleared the requests from construction.
    QCOMPARE(dialogs->titles(), QStringList{QStringLiteral("无法生成")});
}

// The field column is the object name of a line edit, comboMainExe, or one of the keys cwd and
// assoc; empty leaves the valid form alone. An empty message means the build must go on. A number
// at the start of a row name is the position of that check in the order.
void ValidationTest::eachCheckWithItsMessage_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    const QString files = root.filePath(QStringLiteral("files/"));

    QTest::newRow("valid form") << "" << "" << "";
    QTest::newRow("1 folder missing") << "editSourceDir" << root.filePath(QStringLiteral("gone")) << folderMessage;
    QTest::newRow("1 folder is a file") << "editSourceDir" << appDir + QStringLiteral("/app.exe") << folderMessage;
    QTest::newRow("1 folder blank") << "editSourceDir" << "   " << folderMessage;
    const QString quoted = root.filePath(QStringLiteral("工具 \"绿色\" 版"));
    // The folder holds a real app.exe, so its name is the only thing left to object to.
    writeTestFile(quoted + QStringLiteral("/app.exe"), "MZ");
    const QString otherQuotes = root.filePath(QStringLiteral("工具 'x' ‘y’ {z}"));
    writeTestFile(otherQuotes + QStringLiteral("/app.exe"), "MZ");
    QTest::newRow("1 folder with a double quote")
        << "editSourceDir" << quoted
        << "绿色工具文件夹的路径含有双引号（\"），Inno Setup 无法打包，请改名后再试：" + QDir::toNativeSeparators(quoted);
    QTest::newRow("folder with single and curly quotes, braces")
        << "editSourceDir" << otherQuotes << "";
    QTest::newRow("2 no main program") << "comboMainExe" << "" << "请指定主程序（exe）。";
    QTest::newRow("3 name blank") << "editAppName" << "  " << "请填写应用名称。";
    QTest::newRow("4 no output directory") << "editOutputDir" << " " << "请选择输出目录。";
    QTest::newRow("5 no compiler") << "editIscc" << "" << compilerMessage;
    QTest::newRow("5 compiler missing") << "editIscc" << root.filePath(QStringLiteral("no/ISCC.exe")) << compilerMessage;
    // This file is both missing and of the wrong type; expecting the missing-file message pins
    // existence before type.
    QTest::newRow("6 licence missing, rtf") << "editLicense" << files + "missing.rtf" << licenceMissing;
    QTest::newRow("6 licence missing, html") << "editLicense" << files + "missing.html" << licenceMissing;
    QTest::newRow("7 licence rtf") << "editLicense" << files + "licence.rtf" << licenceType;
    QTest::newRow("7 licence without suffix") << "editLicense" << files + "LICENSE" << licenceType;
    QTest::newRow("licence HTM in upper case") << "editLicense" << files + "LICENCE.HTM" << "";
    // The surrounding spaces have to be ignored when the file is looked up.
    QTest::newRow("licence txt, spaces around") << "editLicense" << "  " + files + "licence.txt  " << "";
    QTest::newRow("8 home picture missing") << "editUiImage" << files + "missing.png" << "安装首页图片不存在，请重新选择。";
    QTest::newRow("home picture present") << "editUiImage" << files + "home.png" << "";
    QTest::newRow("icon is never checked") << "editIcon" << files + "missing.ico" << "";
    // The runtime is searched from the working directory, and root itself has no orvane/dist.
    QTest::newRow("10 runtime missing") << "cwd" << root.path() << runtimeMessage;
    QTest::newRow("11 association") << "assoc" << ".mydoc" << "关联第 1 行：请选择对应的 .ico 图标。";
    // The bar separates extension and icon path. The row above has no bar, so its icon part comes
    // out empty and the row is incomplete.
    QTest::newRow("complete association") << "assoc" << ".mydoc|" + files + "doc.ico" << "";
    QTest::newRow("main program not in the folder") << "comboMainExe" << "other.exe"
                                                    << "主程序不存在：" + QDir::toNativeSeparators(appDir + "/other.exe");
}

void ValidationTest::eachCheckWithItsMessage()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, message);
    fillValidForm();
    if (field == QLatin1String("comboMainExe")) {
        auto *combo = child<QComboBox>("comboMainExe");
        combo->clear();
        if (!value.isEmpty())
            combo->addItem(value);
    } else if (field == QLatin1String("cwd")) {
        QVERIFY(QDir::setCurrent(value));
    } else if (field == QLatin1String("assoc")) {
        // Takes the first association row, which the new window must already contain; the expected
        // message names row 1 accordingly.
        QWidget *row = window->findChild<QWidget *>(QStringLiteral("AssocRow"));
        row->findChild<QLineEdit *>(QStringLiteral("AssocExt"))->setText(value.section(QLatin1Char('|'), 0, 0));
        row->findChild<QLineEdit *>(QStringLiteral("AssocIcon"))->setText(value.section(QLatin1Char('|'), 1));
    } else if (!field.isEmpty()) {
        edit(field.toLatin1().constData())->setText(value);
    }
    // Taken after the row's own change, so the comparison at the end shows what the click did. It
    // covers accepted builds too: the licence path with spaces around it must still have them
    // afterwards.
    QStringList formBefore;
    for (QLineEdit *e : window->findChildren<QLineEdit *>())
        formBefore << e->text();

    QCOMPARE(clickBuild(), message);

    QStringList formAfter;
    for (QLineEdit *e : window->findChildren<QLineEdit *>())
        formAfter << e->text();
    QCOMPARE(formAfter, formBefore);
}

// Both problems are present at the first click and the runtime's wins. Only the working directory
// changes before the second, which also shows that the runtime is looked up anew at each click.
void ValidationTest::missingRuntimeHidesAssociationProblems()
{
    fillValidForm();
    QWidget *row = window->findChild<QWidget *>(QStringLiteral("AssocRow"));
    row->findChild<QLineEdit *>(QStringLiteral("AssocExt"))->setText(QStringLiteral("..."));
    QVERIFY(QDir::setCurrent(root.path()));
    QCOMPARE(clickBuild(), runtimeMessage);
    QVERIFY(QDir::setCurrent(withRuntime));
    QCOMPARE(clickBuild(), QStringLiteral("关联第 1 行：请选择对应的 .ico 图标。"));
}

void ValidationTest::slidesAreCheckedInDisplayOrder()
{
    const QString files = root.filePath(QStringLiteral("files/"));
    FormCheckInput form = checkInputBeforeTheRuntime();
    // Both callbacks report success, so any message that comes back stems from the pictures.
    form.runtimeDir = [this] { return withRuntime; };
    form.assocProblem = [] { return QString(); };

    // The first slide exists and the other two do not; the message must name the second, the
    // earliest missing one.
    form.slides = QStringList{files + "home.png", files + "second-missing.png", files + "third-missing.jpg"};
    QCOMPARE(firstFormProblem(form), QStringLiteral("进度轮播图片不存在：%1").arg(files + "second-missing.png"));
    // A missing home picture comes before the slides.
    form.uiImage = files + "gone.png";
    QCOMPARE(firstFormProblem(form), QStringLiteral("安装首页图片不存在，请重新选择。"));
    form.uiImage.clear();
    // The same picture twice is accepted.
    form.slides = QStringList{files + "home.png", files + "home.png"};
    QCOMPARE(firstFormProblem(form), QString());
}

void ValidationTest::laterChecksAreNotAskedAfterAFailure()
{
    FormCheckInput form = checkInputBeforeTheRuntime();
    QStringList asked;
    // Each callback notes its name when called, so the list shows which checks were asked and in
    // what order. An empty path stands for no runtime found.
    form.runtimeDir = [&] { asked << QStringLiteral("runtime"); return QString(); };
    form.assocProblem = [&] { asked << QStringLiteral("assoc"); return QStringLiteral("bad row"); };
    QCOMPARE(firstFormProblem(form), runtimeMessage);
    // The association callback would have complained as well, but it must not even be called.
    QCOMPARE(asked, QStringList{QStringLiteral("runtime")});

    asked.clear();
    form.runtimeDir = [&] { asked << QStringLiteral("runtime"); return withRuntime; };
    QCOMPARE(firstFormProblem(form), QStringLiteral("bad row"));
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(asked, (QStringList{QStringLiteral("runtime"), QStringLiteral("assoc")}));

    asked.clear();
    // The name is checked ahead of both callbacks, so neither may run, although the association
    // one would still report a bad row.
    form.appName.clear();
    QCOMPARE(firstFormProblem(form), QStringLiteral("请填写应用名称。"));
    QVERIFY(asked.isEmpty());
}

// Creates the QApplication that the widgets need. The moc file is included below because the
// Q_OBJECT class is declared in this source and not in a header.
QTEST_MAIN(ValidationTest)
#include "test_validation.moc"

// Packaging schemes: the scheme as plain data (defaults, types, limits), the scheme files, the
// save and open commands through the window, last-scheme.json at close and start, and scheme
// files made to do harm. This program lives in a directory of its own and starts where the
// fixture puts the install UI runtime, so a form filled from a scheme can reach the build's
// checks.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include "resources/resources.h"
#include "support/dialogrecorder.h"
#include "support/testsupport.h"
#include "ui/kstool.h"
#include "ui/scheme.h"
#include "ui/schemeform.h"
#include "ui/slidestrip.h"

namespace {

// The dialog text expected for a file that could be read but holds no JSON object. It has no %1,
// so refusedFilesLeaveTheFormAlone compares it as it stands, while the text for unreadable files
// first gets the path put in.
const QString notAScheme = QStringLiteral("方案文件格式不对。");

// The form's values one "what=value" line each, for comparisons that show what differs.
QStringList describe(const FormValues &form)
{
    QStringList lines{QStringLiteral("sourceDir=") + form.sourceDir, QStringLiteral("mainExe=") + form.mainExe,
                      QStringLiteral("appName=") + form.appName,     QStringLiteral("version=") + form.version,
                      QStringLiteral("publisher=") + form.publisher, QStringLiteral("defaultDir=") + form.defaultDir,
                      QStringLiteral("icon=") + form.icon,           QStringLiteral("license=") + form.license,
                      QStringLiteral("uiImage=") + form.uiImage,     QStringLiteral("outputDir=") + form.outputDir,
                      QStringLiteral("outputName=") + form.outputName, QStringLiteral("iscc=") + form.iscc,
                      QStringLiteral("skin=") + form.skin.value_or(QStringLiteral("<none>")),
                      QStringLiteral("layout=") + form.layout.value_or(QStringLiteral("<none>"))};
    for (const QString &slide : form.slides)
        lines << QStringLiteral("slide=") + slide;
    // The row number is filled in first, then extension and icon in one pass, so a percent
    // sequence inside an extension is not taken for a placeholder. Row 2 with ".b" and no icon
    // gives "assoc=2|.b|".
    for (const AssocRowText &row : form.assocs)
        lines << QStringLiteral("assoc=%1|%2|%3").arg(row.number).arg(row.ext, row.icon);
    return lines;
}
// %1 takes the label of the refused field, as the hostile rows do with unsafeText.arg("版本"). An
// association icon has a message of its own, because that one also names the row.
const QString unsafeText = QStringLiteral("%1 含有不允许的字符（换行等控制字符或“{#”）。");

QJsonObject parseObject(const QByteArray &json)
{
    // A parse error does not surface here: a null document gives an empty object, so callers
    // notice bad JSON by a missing value or by a size other than 16.
    return QJsonDocument::fromJson(json).object();
}

// The object with the keys of overrides put over it.
QJsonObject merged(QJsonObject base, const QJsonObject &overrides)
{
    // The merge is shallow. An override replaces the whole value under its key, so an "assocs"
    // array in overrides takes the place of the base's array and is not appended to it. base is a
    // copy, so the caller's object stays as it was.
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

QByteArray jsonText(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

bool makeFifo(const QString &path)
{
#ifdef Q_OS_UNIX
    // mkfifo refuses a path that already exists and makes no parent folders, so callers remove any
    // leftover first and need the folder to be there.
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
#else
    Q_UNUSED(path);
    return false;
#endif
}

QString lastSchemeFile()
{
    // The location is looked up at each call, so it follows the test mode that initTestCase turns
    // on. Called before that, it would name the user's own last-scheme.json, which init and
    // cleanup delete.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/last-scheme.json");
}

void savePicture(const QString &path, Qt::GlobalColor color)
{
    // A failing QVERIFY returns from this helper only; the failure is recorded but the calling
    // function goes on.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(color);
    QVERIFY2(image.save(path), qPrintable(path));
}

} // namespace

// Qt Test runs the slots in the order declared here, each _data function once before its test, and
// init and cleanup around each data row. The window and the dialog recorder are therefore new for
// every row, while the files below root last for the whole run and can be met again by later rows.
class SchemeTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // The scheme as plain data.
    void readingGivesDefaults_data();
    void readingGivesDefaults();
    void writingGivesTheSixteenKeys();
    void readingKeepsWithinTheFormsLimits();
    void schemeFiles_data();
    void schemeFiles();
    void writingReplacesTheFileWhole();

    // Through the window.
    void saveThenOpenGivesTheSameForm();
    void saveAsksWhereAndCanBeCancelled();
    void saveToAnUnwritablePlace_data();
    void saveToAnUnwritablePlace();
    void openMissingAndMistypedValues();
    void mainProgramIsSelectedOrAdded_data();
    void mainProgramIsSelectedOrAdded();
    void unknownSkinAndLayoutKeepTheSelection();
    void refusedFilesLeaveTheFormAlone_data();
    void refusedFilesLeaveTheFormAlone();
    void hostileSchemes_data();
    void hostileSchemes();
    void pipesAndDevicesAreNotDrawn();
    void commandLineReadsSchemesAsTheWindowOpensThem_data();
    void commandLineReadsSchemesAsTheWindowOpensThem();
    void closingWritesTheLastSchemeAndStartRestoresIt();
    void damagedLastSchemeIsIgnoredAtStart_data();
    void damagedLastSchemeIsIgnoredAtStart();

private:
    // Gives null when no child has that object name or when it is of another type, and callers
    // such as fillForm use the result unchecked. A renamed widget therefore shows up as a crash,
    // except in fieldValue, which checks the plain line edits it looks up.
    template <typename T> T *child(const char *name) const { return window->findChild<T *>(QLatin1String(name)); }
    QLineEdit *edit(const char *name) const { return child<QLineEdit>(name); }
    // The skin and layout boxes are told apart by an id found among their item data, not by object
    // name. This holds as long as "snow" and "classic" are each offered by one box only.
    QComboBox *comboWithId(const QString &id) const;
    QComboBox *skinCombo() const { return comboWithId(QStringLiteral("snow")); }
    QComboBox *layoutCombo() const { return comboWithId(QStringLiteral("classic")); }
    SlideStrip *strip() const { return window->findChild<SlideStrip *>(); }
    QList<QWidget *> assocRows() const;
    // Everything the form holds that a scheme carries, one "what=value" line each.
    QStringList formState() const;
    QString fieldValue(const QString &field) const;
    void newWindow();
    void openScheme(const QString &path);
    void saveScheme(const QString &path);
    void fillForm();
    // Clicks the build button; the text of the refusal, or a note that the build went on.
    QString buildRefusal();
    // A scheme file for a data row below schemes/: "" a path where nothing is, "x/" a folder,
    // anything else a file holding bytes.
    QString schemeFixture(const QString &name, const QByteArray &bytes);
    QJsonObject validBase() const;

    // Holds the fixtures and is deleted with the test object. It is constructed before
    // initTestCase runs, so it lies in the ordinary temporary folder and not under the TMPDIR set
    // there.
    QTemporaryDir root;
    // init makes this the current directory before each window is built.
    QString withRuntime;
    QString appDir;
    QString compiler;
    QString files;
    // Owned by the test. It is made before the window and deleted after it, because newWindow
    // already uses it and it has to be there for any dialog the window raises.
    DialogRecorder *dialogs = nullptr;
    // Owned by the test, and either null or alive at any time outside a replacement: newWindow and
    // cleanup delete it without asking.
    ksTool *window = nullptr;
};

void SchemeTest::initTestCase()
{
    // Whatever the environment, the window's last-scheme.json goes to the test location.
    QStandardPaths::setTestModeEnabled(true);
    registerKestrumResources();
    QVERIFY(root.isValid());
    // The one build this test lets start makes its workspace here.
    qputenv("TMPDIR", QFile::encodeName(root.filePath(QStringLiteral("tmp"))));
    // TMPDIR only names the folder. Temporary directories are not created below a missing parent,
    // so it has to exist before a build asks for its workspace.
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("tmp"))));

    withRuntime = root.filePath(QStringLiteral("with-runtime"));
    writeTestFile(withRuntime + QStringLiteral("/orvane/dist/Orvane.exe"), "MZ");
    // The folder name has a space and Chinese characters, so each scheme that carries it also
    // takes such a path through the JSON file and the folder scan.
    appDir = root.filePath(QStringLiteral("绿色 工具"));
    // mainProgramIsSelectedOrAdded_data lists these programs in this order as the scan's result. A
    // program added here has to be added there too.
    for (const char *exe : {"app.exe", "Demo.exe", "tools/conv.exe"})
        writeTestFile(appDir + QLatin1Char('/') + QLatin1String(exe), "MZ");
    compiler = root.filePath(QStringLiteral("compiler/ISCC.sh"));
    writeRecordingCompiler(compiler);

    files = root.filePath(QStringLiteral("files"));
    writeTestFile(files + QStringLiteral("/licence.html"), "<p>x</p>");
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::blue);
    QVERIFY(icon.save(files + QStringLiteral("/doc.ico"), "ICO"));
    // A real icon under a name with "{#" in it. The hostile association row that uses it can only
    // be refused for the characters in its path, not for a missing or broken picture.
    QVERIFY(icon.save(files + QStringLiteral("/{#emit 1}.ico"), "ICO"));
    savePicture(files + QStringLiteral("/home.png"), Qt::red);
    // Twenty different slides are more than the strip takes: the "thousands of slides" row expects
    // 15 of them to remain.
    for (int i = 0; i < 20; ++i)
        savePicture(files + QStringLiteral("/slide%1.png").arg(i), Qt::green);
}

void SchemeTest::init()
{
    // Set again for every row, so a test that moved elsewhere cannot change where the next window
    // finds the runtime.
    QVERIFY(QDir::setCurrent(withRuntime));
    // This has to come before newWindow, whose first event loop pass would otherwise fill the form
    // from a file left by an earlier test.
    QFile::remove(lastSchemeFile());
    forgetRecordingCompilerRuns(compiler);
    // newWindow clears the recorder's requests, so the recorder must exist first.
    dialogs = new DialogRecorder;
    newWindow();
}

void SchemeTest::cleanup()
{
    // The window goes first so that the recorder outlives it.
    delete window;
    // newWindow deletes whatever this points to. Without the reset, the next init would delete the
    // same window a second time.
    window = nullptr;
    delete dialogs;
    QFile::remove(lastSchemeFile());
}

void SchemeTest::newWindow()
{
    // On the first call for a row the pointer is null and the delete does nothing. Later calls, as
    // in the round trip test, drop the old window here.
    delete window;
    window = new ksTool;
    QCoreApplication::processEvents(); // the start-up restore
    dialogs->requests.clear();         // whether the compiler was found is not this test's concern
}

QComboBox *SchemeTest::comboWithId(const QString &id) const
{
    // The first box with the id wins. findData compares exactly by default, so "SNOW" would not
    // find the skin box.
    for (QComboBox *combo : window->findChildren<QComboBox *>())
        if (combo->findData(id) >= 0)
            return combo;
    return nullptr;
}

QList<QWidget *> SchemeTest::assocRows() const
{
    // Rows that were replaced go on the next event loop pass.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Without the pass above, rows waiting for deletion would still be children and be counted.
    // The list follows the order of the child objects, on which rows[0] and rows[2] in fillForm
    // rely. The pointers hold only until the form replaces its rows.
    return window->findChildren<QWidget *>(QStringLiteral("AssocRow"));
}

QStringList SchemeTest::formState() const
{
    // The texts are taken as typed, white space included. A version entered as " 2.1.0" gives
    // "editVersion= 2.1.0", which is why tests that compare with a reopened form first trim their
    // expectation.
    QStringList state;
    for (const char *name : {"editSourceDir", "editAppName", "editVersion", "editPublisher", "editDefaultDir",
                             "editIcon", "editLicense", "editUiImage", "editOutputDir", "editOutputName", "editIscc"})
        state << QStringLiteral("%1=%2").arg(QLatin1String(name), edit(name)->text());
    // The offered programs are listed as well as the chosen one, so a folder scan that dropped or
    // doubled an item shows up even when the selection is right.
    auto *programs = child<QComboBox>("comboMainExe");
    for (int i = 0; i < programs->count(); ++i)
        state << QStringLiteral("program=%1").arg(programs->itemText(i));
    state << QStringLiteral("mainExe=%1").arg(programs->currentText());
    state << QStringLiteral("skin=%1").arg(skinCombo()->currentData().toString());
    state << QStringLiteral("layout=%1").arg(layoutCombo()->currentData().toString());
    for (const QString &slide : strip()->slidePaths())
        state << QStringLiteral("slide=%1").arg(slide);
    for (QWidget *row : assocRows())
        state << QStringLiteral("assoc=%1|%2")
                     .arg(row->findChild<QLineEdit *>(QStringLiteral("AssocExt"))->text(),
                          row->findChild<QLineEdit *>(QStringLiteral("AssocIcon"))->text());
    return state;
}

// Names that stand for something other than a line edit are tried first; whatever is left is taken
// as the object name of a QLineEdit. Data rows can thus write "slideCount=15" and "editAppName=工具"
// in the same way.
QString SchemeTest::fieldValue(const QString &field) const
{
    if (field == QLatin1String("mainExe"))
        return child<QComboBox>("comboMainExe")->currentText();
    if (field == QLatin1String("skin"))
        return skinCombo()->currentData().toString();
    if (field == QLatin1String("layout"))
        return layoutCombo()->currentData().toString();
    if (field == QLatin1String("slideCount"))
        return QString::number(strip()->slidePaths().size());
    if (field == QLatin1String("assocCount"))
        return QString::number(assocRows().size());
    // Only the last line of the log counts, so a message is found here only while nothing has been
    // logged after it.
    if (field == QLatin1String("lastLog"))
        return child<QPlainTextEdit>("logView")->toPlainText().split(QLatin1Char('\n')).last();
    // The suffix is seven characters long, so "editAppName.length" becomes "editAppName". A data
    // row can then expect 32767 without carrying a text of that length.
    if (field.endsWith(QLatin1String(".length")))
        return QString::number(edit(qPrintable(field.chopped(7)))->text().size());
    // A mistyped field name comes back as a readable text that fails the comparison, instead of
    // ending the run.
    auto *line = edit(qPrintable(field));
    return line ? line->text() : QStringLiteral("<no field %1>").arg(field);
}

void SchemeTest::openScheme(const QString &path)
{
    // The recorder answers the next file chooser with this path. An empty string stands for a
    // cancelled chooser, as saveAsksWhereAndCanBeCancelled uses it.
    dialogs->chosenPaths = QStringList{path};
    QTest::mouseClick(qobject_cast<QPushButton *>(resolveWidget(window, QStringLiteral("button:打开方案"))),
                      Qt::LeftButton);
    // A path still waiting means that the click asked for no file. Left there, it would also be
    // handed to the next chooser that opens.
    QVERIFY(dialogs->chosenPaths.isEmpty());
}

void SchemeTest::saveScheme(const QString &path)
{
    // Answers the save chooser in the same way as openScheme answers the open one.
    dialogs->chosenPaths = QStringList{path};
    QTest::mouseClick(qobject_cast<QPushButton *>(resolveWidget(window, QStringLiteral("button:保存方案"))),
                      Qt::LeftButton);
    QVERIFY(dialogs->chosenPaths.isEmpty());
}

// Every field away from its default, texts with white space around them, three association
// rows of which the middle one is blank.
void SchemeTest::fillForm()
{
    // The answers are used up in order: the folder goes to the first click and the picture to the
    // second. Swapping the two clicks would swap the answers.
    dialogs->chosenPaths = QStringList{appDir, files + QStringLiteral("/home.png")};
    QTest::mouseClick(child<QPushButton>("btnBrowseSource"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>("btnBrowseUiImage"), Qt::LeftButton);
    QVERIFY(dialogs->chosenPaths.isEmpty());
    auto *programs = child<QComboBox>("comboMainExe");
    // The programs come from the scan that the folder click started, so this cannot move above it.
    // If the program were missing, findText would give -1 and clear the selection, which the next
    // line catches.
    programs->setCurrentIndex(programs->findText(QStringLiteral("tools/conv.exe")));
    QCOMPARE(programs->currentText(), QStringLiteral("tools/conv.exe"));

    // The blanks around this text, the version, the licence and the first extension are part of
    // the test: saving trims them, and the tests that read the form back adjust their expectations
    // to match.
    edit("editAppName")->setText(QStringLiteral("  演示 工具 "));
    edit("editVersion")->setText(QStringLiteral(" 2.1.0"));
    edit("editPublisher")->setText(QStringLiteral("Velora \"工作室\""));
    edit("editDefaultDir")->setText(QStringLiteral("{autopf}\\Velora\\演示"));
    edit("editIcon")->setText(files + QStringLiteral("/doc.ico"));
    edit("editLicense")->setText(files + QStringLiteral("/licence.html "));
    edit("editOutputDir")->setText(root.filePath(QStringLiteral("out")));
    edit("editOutputName")->setText(QStringLiteral("演示_安装"));
    edit("editIscc")->setText(compiler);
    // The last skin is taken by position, whatever its id is, to get away from the "snow" a new
    // form starts with.
    skinCombo()->setCurrentIndex(skinCombo()->count() - 1);
    layoutCombo()->setCurrentIndex(layoutCombo()->findData(QStringLiteral("hero")));
    // Added as 2, 0, 1, so a save or open that sorted the slides would change the form state.
    strip()->addSlidePaths({files + QStringLiteral("/slide2.png"), files + QStringLiteral("/slide0.png"),
                            files + QStringLiteral("/slide1.png")});

    // A new form already has one blank association row, so two clicks make the three checked
    // below.
    auto *add = qobject_cast<QPushButton *>(resolveWidget(window, QStringLiteral("button:添加关联…")));
    QTest::mouseClick(add, Qt::LeftButton);
    QTest::mouseClick(add, Qt::LeftButton);
    const QList<QWidget *> rows = assocRows();
    QCOMPARE(rows.size(), 3);
    rows[0]->findChild<QLineEdit *>(QStringLiteral("AssocExt"))->setText(QStringLiteral(" .MyDoc"));
    rows[0]->findChild<QLineEdit *>(QStringLiteral("AssocIcon"))->setText(files + QStringLiteral("/doc.ico"));
    // rows[1] stays blank and is left out of the saved file. This row has an extension but no icon
    // and is kept, so "blank" means that both texts are empty.
    rows[2]->findChild<QLineEdit *>(QStringLiteral("AssocExt"))->setText(QStringLiteral(".half"));
}

QString SchemeTest::buildRefusal()
{
    // Only dialogs from this click count. The refusal must be exactly one new request, so a second
    // warning on top of it is reported as "not refused".
    const int shownBefore = dialogs->requests.size();
    QTest::mouseClick(child<QPushButton>("btnBuild"), Qt::LeftButton);
    // Asked first, so a build that got as far as the compiler is never reported as refused. The
    // check comes right after the click and does not wait, so it suits refusals given while the
    // click is handled; hostileSchemes waits by itself for the build that does start.
    if (recordingCompilerRan(compiler))
        return QStringLiteral("<the compiler ran>");
    if (dialogs->requests.size() == shownBefore + 1 && dialogs->requests.last().title == QStringLiteral("无法生成"))
        return dialogs->requests.last().text;
    // The titles of everything shown so far go into the text, so the failed comparison tells what
    // came up instead.
    return QStringLiteral("<not refused: %1>").arg(dialogs->titles().join(QLatin1Char(',')));
}

// A scheme the build would take (up to the compiler).
QJsonObject SchemeTest::validBase() const
{
    // Keys not listed here take the reader's defaults, such as version "1.0.0" and skin "snow".
    // Each hostile row puts its overrides on top, so a refusal can be traced to them.
    return QJsonObject{{QStringLiteral("sourceDir"), appDir},
                       {QStringLiteral("mainExe"), QStringLiteral("app.exe")},
                       {QStringLiteral("appName"), QStringLiteral("工具")},
                       {QStringLiteral("defaultDir"), QStringLiteral("{autopf}\\工具")},
                       {QStringLiteral("outputName"), QStringLiteral("工具_Setup")},
                       {QStringLiteral("outputDir"), root.filePath(QStringLiteral("out"))},
                       {QStringLiteral("iscc"), compiler}};
}

void SchemeTest::readingGivesDefaults_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("expected"); // the keys that differ from an empty scheme's

    QTest::newRow("empty object") << QByteArray("{}") << QByteArray("{}");
    QTest::newRow("texts as they are") << QByteArray(R"({"appName":" A ","iscc":"C:\\ISCC.exe","skin":"ocean"})")
                                       << QByteArray(R"({"appName":" A ","iscc":"C:\\ISCC.exe","skin":"ocean"})");
    // A number is not turned into text: 2 does not become "2" but counts as missing, so the
    // version falls back to "1.0.0".
    QTest::newRow("number for version") << QByteArray(R"({"version":2})") << QByteArray("{}");
    QTest::newRow("number for name") << QByteArray(R"({"appName":12})") << QByteArray("{}");
    // An empty text is still a text. Only a missing or mistyped version gets the default.
    QTest::newRow("empty version stays empty") << QByteArray(R"({"version":""})") << QByteArray(R"({"version":""})");
    QTest::newRow("null skin, array layout") << QByteArray(R"({"skin":null,"layout":["card"]})") << QByteArray("{}");
    QTest::newRow("object for a path") << QByteArray(R"({"sourceDir":{"a":1},"license":true})") << QByteArray("{}");
    QTest::newRow("slides not an array") << QByteArray(R"({"slides":"a.png"})") << QByteArray("{}");
    // Repeats are found without regard to letter case, and the first spelling stays: "A.PNG" falls
    // to "a.png" and "b.png" to "B.png". Numbers, null and empty texts go too.
    QTest::newRow("slides: other types and repeats dropped")
        << QByteArray(R"({"slides":["a.png",1,null,"","B.png","A.PNG","b.png","c.png"]})")
        << QByteArray(R"({"slides":["a.png","B.png","c.png"]})");
    // Compared as the strip compares them: in the host's separators.
    const bool backslashHost = QDir::toNativeSeparators(QStringLiteral("/")) == QStringLiteral("\\");
    // With backslashes as the host's separator both entries become C:\p\a.png apart from letter
    // case, so the second is a repeat. Elsewhere the backslash is an ordinary character and both
    // stay.
    QTest::newRow("slides: separators as the host reads them")
        << QByteArray(R"({"slides":["C:/p/a.png","C:\\p\\A.png"]})")
        << (backslashHost ? QByteArray(R"({"slides":["C:/p/a.png"]})")
                          : QByteArray(R"({"slides":["C:/p/a.png","C:\\p\\A.png"]})"));
    QTest::newRow("assocs not an array") << QByteArray(R"({"assocs":{"ext":".a","icon":"a.ico"}})") << QByteArray("{}");
    // Unlike slides, association elements are not dropped. Five elements give five rows: 1 and "x"
    // turn blank, a mistyped ext becomes empty while its icon stays, and {} is blank.
    QTest::newRow("assoc elements of other types")
        << QByteArray(R"({"assocs":[1,"x",{"ext":5,"icon":"a.ico"},{},{"ext":".b"}]})")
        << QByteArray(
               R"({"assocs":[{"ext":"","icon":""},{"ext":"","icon":""},{"ext":"","icon":"a.ico"},{"ext":"","icon":""},{"ext":".b","icon":""}]})");
    // Keys compare with letter case, so "APPNAME" is an unknown key and leaves appName empty.
    QTest::newRow("unknown keys ignored") << QByteArray(R"({"extra":"x","APPNAME":"y"})") << QByteArray("{}");
}

void SchemeTest::readingGivesDefaults()
{
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, expected);
    // This spells out all sixteen keys. A default changed in the reader has to be changed here as
    // well.
    const QJsonObject defaults{
        {"sourceDir", ""},       {"mainExe", ""}, {"appName", ""},  {"version", "1.0.0"},  {"publisher", ""},
        {"defaultDir", ""},      {"icon", ""},    {"license", ""},  {"uiImage", ""},       {"outputDir", ""},
        {"outputName", ""},      {"iscc", ""},    {"skin", "snow"}, {"layout", "classic"}, {"slides", QJsonArray()},
        {"assocs", QJsonArray()}};
    // Reading and writing back turns the scheme into an object with every key present, so one
    // comparison covers the values under test and all the others. For {"version":2} the expected
    // object is the plain defaults.
    QCOMPARE(schemeToJson(schemeFromJson(parseObject(json))), merged(defaults, parseObject(expected)));
}

void SchemeTest::writingGivesTheSixteenKeys()
{
    PackagingScheme scheme;
    scheme.appName = QStringLiteral("演示");
    scheme.slides = QStringList{QStringLiteral("b.png"), QStringLiteral("a.png")};
    scheme.assocs = {{QStringLiteral(".x"), QStringLiteral("x.ico")}, {QStringLiteral(".y"), QString()}};
    const QJsonObject object = schemeToJson(scheme);
    // QJsonObject returns its keys sorted, so this list is alphabetical and says nothing about the
    // order in which the writer sets them.
    QCOMPARE(object.keys(), (QStringList{"appName", "assocs", "defaultDir", "icon", "iscc", "layout", "license",
                                         "mainExe", "outputDir", "outputName", "publisher", "skin", "slides",
                                         "sourceDir", "uiImage", "version"}));
    QCOMPARE(object.value("slides").toArray(), QJsonArray({"b.png", "a.png"}));
    // The second association was given a null QString as icon. It is written as an empty text, not
    // as JSON null and not left out.
    QCOMPARE(object.value("assocs").toArray().at(1).toObject(), (QJsonObject{{"ext", ".y"}, {"icon", ""}}));
    // What is written reads back the same.
    QCOMPARE(schemeToJson(schemeFromJson(object)), object);
}

void SchemeTest::readingKeepsWithinTheFormsLimits()
{
    QJsonArray slides;
    QJsonArray assocs;
    for (int i = 0; i < 5000; ++i) {
        // The 5000 entries are only 40 different names in turn, s0.png to s39.png, so the limit
        // applies to slides left after repeats are dropped. The expected list below therefore
        // works only while maxSchemeSlides is at most 40.
        slides.append(QStringLiteral("s%1.png").arg(i % 40));
        assocs.append(QJsonObject{{"ext", QStringLiteral(".e%1").arg(i)}, {"icon", ""}});
    }
    const QString longText(200000, QLatin1Char('x'));
    const PackagingScheme scheme =
        schemeFromJson(QJsonObject{{"slides", slides}, {"assocs", assocs}, {"appName", longText}, {"skin", longText}});

    QStringList firstSlides;
    for (int i = 0; i < maxSchemeSlides; ++i)
        firstSlides << QStringLiteral("s%1.png").arg(i);
    QCOMPARE(scheme.slides, firstSlides);
    // The first 20 of the 5000 associations are kept, .e0 to .e19, and the other 4980 are counted
    // so that the window can report them.
    QCOMPARE(scheme.assocs.size(), 20);
    QCOMPARE(scheme.assocs.last().ext, QStringLiteral(".e19"));
    QCOMPARE(scheme.assocsLeftOut, 4980);
    // Texts are cut to 32767 characters, the default maximum length of a QLineEdit. The skin id is
    // cut as well, although it never goes into a line edit.
    QCOMPARE(scheme.appName, longText.left(32767));
    QCOMPARE(scheme.skin.size(), 32767);
}

void SchemeTest::schemeFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status");

    // The statuses travel as int, a type the data table knows without any registration.
    const int read = int(SchemeFileStatus::Read);
    const int unreadable = int(SchemeFileStatus::Unreadable);
    // Inside this function the name hides the message text of the same name at the top of the
    // file.
    const int notAScheme = int(SchemeFileStatus::NotAScheme);
    QTest::newRow("object") << "a.json" << QByteArray(R"({"appName":"x"})") << read;
    QTest::newRow("object laid out differently") << "b.json" << QByteArray("\n\t{ \"appName\" :\n\"x\" }\n") << read;
    QTest::newRow("array") << "c.json" << QByteArray(R"([{"appName":"x"}])") << notAScheme;
    QTest::newRow("number") << "d.json" << QByteArray("42") << notAScheme;
    QTest::newRow("string") << "e.json" << QByteArray("\"x\"") << notAScheme;
    QTest::newRow("cut short") << "f.json" << QByteArray(R"({"appName":)") << notAScheme;
    QTest::newRow("empty") << "g.json" << QByteArray() << notAScheme;
    // The length is given because the data contains zero bytes; without it the array would end at
    // the first of them.
    QTest::newRow("binary") << "h.json" << QByteArray("\x89PNG\r\n\x1a\n\0\0", 10) << notAScheme;
    // The brackets match, so this is well-formed JSON and only the depth of 5000 arrays makes the
    // parser give up.
    QTest::newRow("nested past the parser's depth")
        << "i.json"
        << "{\"a\":" + QByteArray(5000, '[') + QByteArray(5000, ']') + "}" << notAScheme;
    // White space after the object is legal JSON, so only the size can be the reason for the
    // refusal: two bytes more than maxSchemeFileBytes.
    QTest::newRow("larger than any scheme")
        << "j.json" << QByteArray("{}") + QByteArray(int(maxSchemeFileBytes), ' ') << notAScheme;
    QTest::newRow("missing") << "" << QByteArray() << unreadable;
    QTest::newRow("a folder") << "folder.json/" << QByteArray() << unreadable;
    // The trailing bar is read by schemeFiles itself. schemeFixture does not know it and would
    // make an ordinary file of that name.
    QTest::newRow("a pipe") << "pipe.json|" << QByteArray() << unreadable;
}

QString SchemeTest::schemeFixture(const QString &name, const QByteArray &bytes)
{
    if (name.isEmpty())
        return root.filePath(QStringLiteral("schemes/not-there.json"));
    if (name.endsWith(QLatin1Char('/'))) {
        const QString folder = root.filePath(QStringLiteral("schemes/") + name.chopped(1));
        // QVERIFY returns without a value and cannot be used in a function that returns one, so
        // the failure is recorded by hand and the path is still returned.
        if (!QDir().mkpath(folder))
            QTest::qFail("cannot make the folder fixture", __FILE__, __LINE__);
        return folder;
    }
    const QString path = root.filePath(QStringLiteral("schemes/") + name);
    writeTestFile(path, bytes);
    return path;
}

void SchemeTest::schemeFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);

    QString path;
    if (name.endsWith(QLatin1Char('|'))) {
        path = root.filePath(QStringLiteral("schemes/") + name.chopped(1));
        // A pipe left at this path would make mkfifo fail and the row be skipped.
        QFile::remove(path);
        if (!makeFifo(path))
            QSKIP("no named pipes on this host");
    } else {
        path = schemeFixture(name, bytes);
    }
    // A marker that no fixture contains. It shows that the reader writes to the object only on
    // success, so a caller's data survives a refused file.
    QJsonObject object{{"untouched", true}};
    QCOMPARE(int(readSchemeFile(path, &object)), status);
    // The two readable fixtures differ only in white space, so both have to give this same object.
    if (status == int(SchemeFileStatus::Read))
        QCOMPARE(object, (QJsonObject{{"appName", "x"}}));
    else
        QCOMPARE(object, (QJsonObject{{"untouched", true}}));
}

void SchemeTest::writingReplacesTheFileWhole()
{
    const QString path = root.filePath(QStringLiteral("schemes/written.json"));
    // The old content is far longer than the new one, so a write that did not shorten the file
    // would leave a tail of z's behind.
    writeTestFile(path, QByteArray(5000, 'z'));
    QVERIFY(writeSchemeFile(path, QJsonObject{{"b", "2"}, {"a", "1"}}));
    // The keys come out sorted whatever their order in the code, indented by four spaces and with
    // a newline at the end of the file.
    QCOMPARE(readTestFile(path), QByteArray("{\n    \"a\": \"1\",\n    \"b\": \"2\"\n}\n"));

    const QString inMissingFolder = root.filePath(QStringLiteral("schemes/no/such/folder/x.json"));
    QVERIFY(!writeSchemeFile(inMissingFolder, QJsonObject{{"a", "1"}}));
    // The failed write must not have created even the first of the missing folders.
    QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("schemes/no"))));
}

void SchemeTest::saveThenOpenGivesTheSameForm()
{
    fillForm();
    // Taken before saving and still untrimmed, so it shows the form as typed.
    QStringList expected = formState();
    const QString path = root.filePath(QStringLiteral("schemes/round trip.json"));
    QFile::remove(path);
    saveScheme(path);
    QVERIFY(dialogs->requests.isEmpty());
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("方案已保存"));

    // The file: texts without their surrounding white space, the blank row left out, the
    // half-filled one kept; last-scheme.json holds the same.
    const QJsonObject saved = parseObject(readTestFile(path));
    QCOMPARE(saved.size(), 16);
    QCOMPARE(saved.value("appName").toString(), QStringLiteral("演示 工具"));
    QCOMPARE(saved.value("version").toString(), QStringLiteral("2.1.0"));
    QCOMPARE(saved.value("license").toString(), files + QStringLiteral("/licence.html"));
    QCOMPARE(saved.value("mainExe").toString(), QStringLiteral("tools/conv.exe"));
    QCOMPARE(saved.value("layout").toString(), QStringLiteral("hero"));
    // The picture was chosen through the file dialog and is held with the host's separators. The
    // icon was typed in and is saved just as typed, without conversion.
    QCOMPARE(saved.value("uiImage").toString(), QDir::toNativeSeparators(files + QStringLiteral("/home.png")));
    QCOMPARE(saved.value("assocs").toArray(),
             QJsonArray({QJsonObject{{"ext", ".MyDoc"}, {"icon", files + QStringLiteral("/doc.ico")}},
                         QJsonObject{{"ext", ".half"}, {"icon", ""}}}));
    QCOMPARE(saved.value("slides").toArray().size(), 3);
    // Saving writes the same bytes to both places, so the next start would bring back what was
    // just saved.
    QCOMPARE(readTestFile(lastSchemeFile()), readTestFile(path));

    // A new window without a last scheme opens the file into the same form.
    QFile::remove(lastSchemeFile());
    newWindow();
    // Shows that the new window does not hold the values yet; otherwise the comparison after
    // opening would prove nothing.
    QVERIFY(formState() != expected);
    openScheme(path);
    QVERIFY2(dialogs->requests.isEmpty(), qPrintable(dialogs->titles().join(',')));
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("已载入方案"));
    // The leading "=" ties the pattern to the start of a value. Each replacement turns a typed
    // text into the trimmed one that the file holds.
    expected.replaceInStrings(QStringLiteral("=  演示 工具 "), QStringLiteral("=演示 工具"));
    expected.replaceInStrings(QStringLiteral("= 2.1.0"), QStringLiteral("=2.1.0"));
    expected.replaceInStrings(QStringLiteral("licence.html "), QStringLiteral("licence.html"));
    expected.replaceInStrings(QStringLiteral("assoc= .MyDoc"), QStringLiteral("assoc=.MyDoc"));
    // The blank middle row was not saved. removeOne gives false when there is no such line, so
    // this also checks that the form had one to begin with.
    QVERIFY(expected.removeOne(QStringLiteral("assoc=|")));
    QCOMPARE(formState(), expected);
    // Opening a scheme records it as the last one too, byte for byte as it was saved.
    QCOMPARE(readTestFile(lastSchemeFile()), readTestFile(path));
}

void SchemeTest::saveAsksWhereAndCanBeCancelled()
{
    const QStringList before = formState();
    // The empty path makes the recorder answer the chooser as cancelled.
    saveScheme(QString());
    QCOMPARE(dialogs->chooserRequests.size(), 1);
    const FileChooserRequest asked = dialogs->chooserRequests.first();
    QCOMPARE(asked.kind, FileChooserRequest::SaveFile);
    QCOMPARE(asked.title, QStringLiteral("保存打包方案"));
    QCOMPARE(asked.start,
             QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/安装方案.json"));
    QCOMPARE(asked.filter, QStringLiteral("方案 (*.json)"));
    QVERIFY(dialogs->requests.isEmpty());
    QVERIFY(!QFileInfo::exists(lastSchemeFile()));

    openScheme(QString());
    // The recorder still holds the save request from above, so the open request is the last one
    // and not the first.
    const FileChooserRequest opened = dialogs->chooserRequests.last();
    QCOMPARE(opened.kind, FileChooserRequest::OpenFile);
    QCOMPARE(opened.title, QStringLiteral("打开打包方案"));
    QCOMPARE(opened.start, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    QCOMPARE(opened.filter, QStringLiteral("方案 (*.json)"));
    QVERIFY(dialogs->requests.isEmpty());
    QCOMPARE(formState(), before);
    QVERIFY(!QFileInfo::exists(lastSchemeFile()));
}

void SchemeTest::saveToAnUnwritablePlace_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("readOnlyFile");
    QTest::newRow("folder missing") << "missing folder/a.json" << false;
    QTest::newRow("read-only file") << "read-only.json" << true;
}

void SchemeTest::saveToAnUnwritablePlace()
{
    QFETCH(QString, name);
    QFETCH(bool, readOnlyFile);
    const QString path = root.filePath(QStringLiteral("schemes/") + name);
    if (readOnlyFile) {
        writeTestFile(path, "kept");
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
        // An account that may write regardless of permissions cannot bring about the failure, so
        // the row is skipped for it.
        if (QFileInfo(path).isWritable())
            QSKIP("this user may write any file");
    }
    // Written after the window has started, so it is not restored. Its content shows below that a
    // failed save leaves the earlier last scheme alone.
    writeTestFile(lastSchemeFile(), "previous");
    saveScheme(path);
    QCOMPARE(dialogs->titles(), QStringList{QStringLiteral("保存失败")});
    QCOMPARE(dialogs->last(QStringLiteral("保存失败")).text, QStringLiteral("无法写入：%1").arg(path));
    QCOMPARE(dialogs->last(QStringLiteral("保存失败")).kind, DialogRequest::Warning);
    if (readOnlyFile)
        QCOMPARE(readTestFile(path), QByteArray("kept"));
    else
        QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(readTestFile(lastSchemeFile()), QByteArray("previous"));
    QVERIFY(window->statusBar()->currentMessage() != QStringLiteral("方案已保存"));
}

void SchemeTest::openMissingAndMistypedValues()
{
    // These three start out filled, so the test can tell values that opening resets from values it
    // keeps.
    edit("editIscc")->setText(compiler);
    edit("editVersion")->setText(QStringLiteral("9.9"));
    edit("editPublisher")->setText(QStringLiteral("earlier"));
    const QString path = root.filePath(QStringLiteral("schemes/sparse.json"));
    writeTestFile(path, R"({"version": 3, "iscc": "", "appName": ["x"], "assocs": [], "slides": 7})");
    openScheme(path);
    QVERIFY(dialogs->requests.isEmpty());
    // Not the earlier "9.9": a mistyped value gives the scheme's default and does not leave the
    // field as it was. The missing publisher is likewise emptied.
    QCOMPARE(edit("editVersion")->text(), QStringLiteral("1.0.0"));
    // The compiler path is the exception: an empty iscc in the scheme keeps the path already in
    // the form.
    QCOMPARE(edit("editIscc")->text(), compiler);
    QCOMPARE(edit("editAppName")->text(), QString());
    QCOMPARE(edit("editPublisher")->text(), QString());
    QCOMPARE(strip()->slidePaths(), QStringList());
    // An empty list still leaves one blank row to type into, so the count is 1 and not 0.
    QCOMPARE(fieldValue(QStringLiteral("assocCount")), QStringLiteral("1"));
    QCOMPARE(formState().filter(QStringLiteral("assoc=")), QStringList{QStringLiteral("assoc=|")});
}

void SchemeTest::mainProgramIsSelectedOrAdded_data()
{
    QTest::addColumn<bool>("folderExists");
    QTest::addColumn<QString>("mainExe");
    QTest::addColumn<QStringList>("items");

    const QStringList scanned{"app.exe", "Demo.exe", "tools/conv.exe"};
    const QStringList earlier{"earlier.exe"};
    QTest::newRow("in the scanned folder") << true << "tools/conv.exe" << scanned;
    // The comparison respects letter case, so "APP.exe" does not select the scanned "app.exe" but
    // is added as a fourth item.
    QTest::newRow("letter case differs") << true << "APP.exe" << scanned + QStringList{"APP.exe"};
    QTest::newRow("not in the folder") << true << "gone.exe" << scanned + QStringList{"gone.exe"};
    // A folder that does not exist leaves the offered programs as they were, so "earlier.exe"
    // stays and the scheme's program is added after it.
    QTest::newRow("folder gone, program new") << false << "app.exe" << earlier + QStringList{"app.exe"};
    QTest::newRow("folder gone, program listed") << false << "earlier.exe" << earlier;
    QTest::newRow("no program") << true << "" << scanned;
}

void SchemeTest::mainProgramIsSelectedOrAdded()
{
    QFETCH(bool, folderExists);
    QFETCH(QString, mainExe);
    QFETCH(QStringList, items);

    auto *programs = child<QComboBox>("comboMainExe");
    // Put there before opening. A scan of an existing folder has to remove it, as the rows with
    // folderExists expect.
    programs->addItems({QStringLiteral("earlier.exe")});
    const QString path = root.filePath(QStringLiteral("schemes/program.json"));
    const QString folder = folderExists ? appDir : root.filePath(QStringLiteral("gone"));
    // The name matches Demo.exe in the folder, so the row without a program shows whether the scan
    // ran before or after the scheme's name reached the form.
    writeTestFile(path, jsonText(QJsonObject{{"sourceDir", folder}, {"mainExe", mainExe}, {"appName", "Demo"}}));
    openScheme(path);
    QVERIFY(dialogs->requests.isEmpty());
    QStringList shown;
    for (int i = 0; i < programs->count(); ++i)
        shown << programs->itemText(i);
    QCOMPARE(shown, items);
    // Without a program the folder scan's default stands: chosen by the name the form held
    // while it scanned, which was still empty.
    QCOMPARE(programs->currentText(), mainExe.isEmpty() ? QStringLiteral("app.exe") : mainExe);
    QCOMPARE(edit("editSourceDir")->text(), folder);
}

void SchemeTest::unknownSkinAndLayoutKeepTheSelection()
{
    QComboBox *skins = skinCombo();
    // Index 2 is used below, so at least three skins are needed.
    QVERIFY(skins->count() > 2);
    const QString chosenSkin = skins->itemData(2).toString();
    skins->setCurrentIndex(2);
    layoutCombo()->setCurrentIndex(layoutCombo()->findData(QStringLiteral("card")));

    const QString path = root.filePath(QStringLiteral("schemes/skin.json"));
    // Both ids are texts, so the reader passes them on as they are. It is the form that does not
    // offer them and keeps its selection.
    writeTestFile(path, R"({"skin": "no-such-skin", "layout": "CARD2"})");
    openScheme(path);
    QCOMPARE(fieldValue(QStringLiteral("skin")), chosenSkin);
    QCOMPARE(fieldValue(QStringLiteral("layout")), QStringLiteral("card"));

    // Ids compare exactly, letter case included.
    writeTestFile(path, R"({"skin": "SNOW", "layout": "Split"})");
    openScheme(path);
    QCOMPARE(fieldValue(QStringLiteral("skin")), chosenSkin);
    QCOMPARE(fieldValue(QStringLiteral("layout")), QStringLiteral("card"));

    // Missing ids mean the shipped defaults.
    writeTestFile(path, R"({})");
    openScheme(path);
    // This differs from an unknown id: the reader fills in a missing one, so the selection made
    // above is replaced and not kept.
    QCOMPARE(fieldValue(QStringLiteral("skin")), QStringLiteral("snow"));
    QCOMPARE(fieldValue(QStringLiteral("layout")), QStringLiteral("classic"));
    QVERIFY(dialogs->requests.isEmpty());
}

void SchemeTest::refusedFilesLeaveTheFormAlone_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");

    // %1 takes the path once the fixture has been made, since schemeFixture decides where it lies.
    const QString cannotRead = QStringLiteral("无法读取：%1");
    QTest::newRow("array at the top") << "array.json" << QByteArray(R"([{"appName":"x"}])") << notAScheme;
    QTest::newRow("number at the top") << "number.json" << QByteArray("12") << notAScheme;
    QTest::newRow("not JSON") << "text.json" << QByteArray("appName = x") << notAScheme;
    QTest::newRow("empty") << "empty.json" << QByteArray() << notAScheme;
    QTest::newRow("huge") << "huge.json" << QByteArray("{}") + QByteArray(int(maxSchemeFileBytes), '\n') << notAScheme;
    QTest::newRow("missing") << "" << QByteArray() << cannotRead;
    QTest::newRow("a folder") << "folder/" << QByteArray() << cannotRead;
}

void SchemeTest::refusedFilesLeaveTheFormAlone()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);

    const QString path = schemeFixture(name, bytes);
    // The form is filled before the refused file is opened, so a field that was cleared or half
    // replaced would show in the comparison.
    fillForm();
    const QStringList before = formState();
    openScheme(path);
    QCOMPARE(dialogs->titles(), QStringList{QStringLiteral("打开失败")});
    // Only the message with a placeholder is given the path; calling arg on a text without one
    // makes Qt print a warning.
    QCOMPARE(dialogs->last(QStringLiteral("打开失败")).text, message.contains("%1") ? message.arg(path) : message);
    QCOMPARE(formState(), before);
    // A refused file must not become the last scheme either, or the next start would meet it
    // again.
    QVERIFY(!QFileInfo::exists(lastSchemeFile()));
}

// Schemes made to do harm, on top of one the build would take: whatever they put into the form,
// the build refuses before anything reaches a script.
void SchemeTest::hostileSchemes_data()
{
    QTest::addColumn<QJsonObject>("overrides");
    QTest::addColumn<QStringList>("fields"); // "field=value" after opening
    QTest::addColumn<QString>("refusal");    // the build's message; empty: not tried; "-": the build starts

    QJsonArray manySlides;
    QJsonArray manyAssocs;
    // The 4000 slides are 20 different files in turn, of which 15 stay. The 4000 associations are
    // all different; 20 stay and the log reports the other 3980.
    for (int i = 0; i < 4000; ++i) {
        manySlides.append(files + QStringLiteral("/slide%1.png").arg(i % 20));
        manyAssocs.append(QJsonObject{{"ext", QStringLiteral(".e%1").arg(i)}, {"icon", files + "/doc.ico"}});
    }
    // The folder really exists and has a program in it, so the scan succeeds and the build can
    // only object to the characters in the path.
    const QString newlineDir = root.filePath(QStringLiteral("hostile/line\nbreak"));
    writeTestFile(newlineDir + QStringLiteral("/app.exe"), "MZ");
    const QString hashDir = root.filePath(QStringLiteral("hostile/{#Exec(\"calc\")}"));
    writeTestFile(hashDir + QStringLiteral("/app.exe"), "MZ");
    const QString oddProgramDir = root.filePath(QStringLiteral("hostile/programs"));
    writeTestFile(oddProgramDir + QStringLiteral("/x\r\n.exe"), "MZ");

    // The control row: the base scheme without overrides has to get through to the compiler.
    QTest::newRow("nothing hostile") << QJsonObject{} << QStringList{"editAppName=工具"} << QStringLiteral("-");
    QTest::newRow("types all wrong")
        << QJsonObject{{"version", 1}, {"publisher", QJsonObject{}}, {"slides", "a.png"}, {"assocs", 5}, {"skin", 3}}
        << QStringList{"editVersion=1.0.0", "editPublisher=", "slideCount=0", "assocCount=1", "skin=snow"} << QString();
    // Each of these characters takes three bytes in UTF-8, so the file is about 3,000,000 bytes.
    // It still has to be read and the text cut; a lower file size limit would refuse it instead.
    QTest::newRow("very long name") << QJsonObject{{"appName", QString(1000000, QChar(0x957f))}}
                                    << QStringList{"editAppName.length=32767"} << QString();
    QTest::newRow("thousands of slides") << QJsonObject{{"slides", manySlides}}
                                         << QStringList{"slideCount=15", "editAppName=工具"} << QString();
    QTest::newRow("thousands of associations")
        << QJsonObject{{"assocs", manyAssocs}}
        << QStringList{"assocCount=20", "lastLog=方案中的文件关联超过 20 条，其余 3980 条未载入。"} << QString();
    // In an Inno Setup script a line reading [Run] opens the section that starts programs, so a
    // name carried over with its line break could add commands.
    QTest::newRow("line break in the name")
        << QJsonObject{{"appName", "工具\n[Run]"}} << QStringList{} << unsafeText.arg("应用名称");
    // The Inno Setup preprocessor evaluates "{#" expressions while the script compiles, even
    // inside a quoted value, so this would run on the machine that builds.
    QTest::newRow("preprocessor in the version")
        << QJsonObject{{"version", "{#Exec(\"cmd.exe\", \"/c calc\")}"}} << QStringList{} << unsafeText.arg("版本");
    QTest::newRow("control character in the publisher")
        << QJsonObject{{"publisher", QStringLiteral("a\u0007b")}} << QStringList{} << unsafeText.arg("发布者");
    // U+2028 is not among the ASCII control characters, but some readers take it for a line end,
    // so the check has to cover it too.
    QTest::newRow("line separator in the install directory")
        << QJsonObject{{"defaultDir", QStringLiteral("{autopf}\\a\u2028b")}} << QStringList{}
        << unsafeText.arg("默认安装目录");
    QTest::newRow("tab in the installer name")
        << QJsonObject{{"outputName", "a\tb"}} << QStringList{} << unsafeText.arg("安装包文件名");
    // No file is made for this path, and yet the expected message is about its characters, so that
    // check has to come before one for the file's existence.
    QTest::newRow("preprocessor in the icon path")
        << QJsonObject{{"icon", "C:\\{#x}.ico"}} << QStringList{} << unsafeText.arg("安装包图标");
    // This name gets past the unsafe text check, as it has no control character and no "{#". The
    // separate rule for characters in the name refuses it, with a message of its own.
    QTest::newRow("quotes and braces in the name")
        << QJsonObject{{"appName", "He said \"hi\" {app}"}} << QStringList{}
        << QStringLiteral("应用名称不能包含这些字符：\\ / : * ? \" < > | { }");
    QTest::newRow("line break in the folder")
        << QJsonObject{{"sourceDir", newlineDir}} << QStringList{"mainExe=app.exe"} << unsafeText.arg("工具文件夹");
    QTest::newRow("preprocessor in the folder")
        << QJsonObject{{"sourceDir", hashDir}} << QStringList{"mainExe=app.exe"} << unsafeText.arg("工具文件夹");
    // The expected field shows that the form keeps the line break in the program's name, so the
    // build is given the value as the scheme had it.
    QTest::newRow("line break in the main program")
        << QJsonObject{{"sourceDir", oddProgramDir}, {"mainExe", "x\r\n.exe"}} << QStringList{"mainExe=x\r\n.exe"}
        << unsafeText.arg("主程序");
    QTest::newRow("preprocessor in an association icon")
        << QJsonObject{{"assocs", QJsonArray{QJsonObject{{"ext", ".kd"}, {"icon", files + "/{#emit 1}.ico"}}}}}
        << QStringList{"assocCount=1"}
        << QStringLiteral("关联第 1 行：图标路径含有不允许的字符（换行等控制字符或“{#”）。");
}

void SchemeTest::hostileSchemes()
{
    QFETCH(QJsonObject, overrides);
    QFETCH(QStringList, fields);
    QFETCH(QString, refusal);

    const QString path = root.filePath(QStringLiteral("schemes/hostile.json"));
    writeTestFile(path, QJsonDocument(merged(validBase(), overrides)).toJson());
    openScheme(path);
    QVERIFY2(dialogs->requests.isEmpty(), qPrintable(dialogs->titles().join(',')));
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("已载入方案"));
    for (const QString &field : fields) {
        // Split at the first "=" only, so an expected value may contain the sign itself.
        const int equals = field.indexOf(QLatin1Char('='));
        QCOMPARE(fieldValue(field.left(equals)), field.mid(equals + 1));
    }
    if (refusal == QLatin1String("-")) {
        // The scheme alone passes every check: the refusals below are the hostile values' doing.
        QTest::mouseClick(child<QPushButton>("btnBuild"), Qt::LeftButton);
        // The build runs on after the click has returned, so both checks wait. Waiting for the
        // closing dialog as well keeps cleanup from deleting the window in the middle of the
        // build.
        QTRY_VERIFY(recordingCompilerRan(compiler));
        QTRY_VERIFY(dialogs->has(QStringLiteral("生成失败")));
    } else if (!refusal.isEmpty()) {
        QCOMPARE(buildRefusal(), refusal);
    }
}

void SchemeTest::pipesAndDevicesAreNotDrawn()
{
    const QString pipe = root.filePath(QStringLiteral("hostile/picture.png"));
    QFile::remove(pipe);
    if (!makeFifo(pipe))
        QSKIP("no named pipes on this host");
    const QString icoPipe = root.filePath(QStringLiteral("hostile/icon.ico"));
    QFile::remove(icoPipe);
    QVERIFY(makeFifo(icoPipe));

    const QString path = root.filePath(QStringLiteral("schemes/pipes.json"));
    const QString slide = files + QStringLiteral("/slide3.png");
    // Pipes are put in all three places where the form would draw a picture, with one ordinary
    // slide among them to show that only the pipes are dropped.
    writeTestFile(path, jsonText(QJsonObject{{"uiImage", pipe},
                                             {"slides", QJsonArray{pipe, slide}},
                                             {"assocs", QJsonArray{QJsonObject{{"ext", ".p"}, {"icon", icoPipe}}}}}));
    // Opening any of these for drawing would wait for a writer that never comes.
    openScheme(path);
    QVERIFY(dialogs->requests.isEmpty());
    // The pipe is left out of the picture field and the strip. The association keeps its row and
    // extension and loses only the icon.
    QCOMPARE(edit("editUiImage")->text(), QString());
    QCOMPARE(strip()->slidePaths(), QStringList{QDir::toNativeSeparators(slide)});
    QCOMPARE(formState().filter(QStringLiteral("assoc=")), QStringList{QStringLiteral("assoc=.p|")});
}

// The command line opens a scheme over a new window's form by the rules the window follows
// when it opens one: the same values reach the build either way.
void SchemeTest::commandLineReadsSchemesAsTheWindowOpensThem_data()
{
    QTest::addColumn<QJsonObject>("scheme");

    QJsonArray manyAssocs;
    // Twenty-five rows are five more than the form takes, so the log note about the rest is
    // compared as well.
    for (int i = 0; i < 25; ++i)
        manyAssocs.append(QJsonObject{{"ext", QStringLiteral(".t%1").arg(i)}, {"icon", files + QStringLiteral("/doc.ico")}});
    const QString slide = files + QStringLiteral("/slide3.png");
    QTest::newRow("empty object") << QJsonObject();
    // This row puts several rules together: a version to trim, a slide repeated in capitals, and
    // more associations than fit.
    QTest::newRow("a whole scheme") << merged(validBase(), QJsonObject{{"version", " 3.0 "},
                                                                       {"publisher", "Velora \"工作室\""},
                                                                       {"icon", files + "/doc.ico"},
                                                                       {"license", files + "/licence.html"},
                                                                       {"uiImage", files + "/home.png"},
                                                                       {"skin", "ocean"},
                                                                       {"layout", "hero"},
                                                                       {"slides", QJsonArray{slide, slide.toUpper(), files + "/slide1.png"}},
                                                                       {"assocs", manyAssocs}});
    QTest::newRow("no main program: the folder's default")
        << merged(validBase(), QJsonObject{{"mainExe", ""}, {"appName", "Demo"}});
    QTest::newRow("a main program the folder does not have")
        << merged(validBase(), QJsonObject{{"mainExe", "bin/other.exe"}});
    QTest::newRow("no folder, no compiler") << QJsonObject{{"sourceDir", root.filePath("gone")}, {"iscc", ""}, {"appName", "x"}};
    QTest::newRow("unknown skin and layout") << merged(validBase(), QJsonObject{{"skin", "no-such-skin"}, {"layout", "diagonal"}});
    QTest::newRow("blank association rows") << merged(validBase(), QJsonObject{{"assocs", QJsonArray{QJsonObject(), QJsonObject{{"ext", "k"}}}}});
}

void SchemeTest::commandLineReadsSchemesAsTheWindowOpensThem()
{
    QFETCH(QJsonObject, scheme);
    const FormValues fresh = freshFormValues();
    // The window and freshFormValues must agree before anything is opened; otherwise a difference
    // found below could come from the starting values and not from the scheme.
    QCOMPARE(describe(window->readForm()), describe(fresh));

    const QString path = root.filePath(QStringLiteral("schemes/%1.json").arg(QString::fromUtf8(QTest::currentDataTag())));
    writeTestFile(path, jsonText(scheme));
    openScheme(path);
    // Read from the object itself and not from the file, so this side does not depend on the
    // window's file reading.
    const PackagingScheme read = schemeFromJson(scheme);
    QCOMPARE(describe(window->readForm()), describe(formWithScheme(fresh, read, offeredSkinIds())));
    const QString note = schemeLoadNote(read);
    if (!note.isEmpty())
        QCOMPARE(fieldValue(QStringLiteral("lastLog")), note);
}

void SchemeTest::closingWritesTheLastSchemeAndStartRestoresIt()
{
    fillForm();
    // Filling in the form alone saves nothing. The file checked below therefore comes from
    // closing.
    QVERIFY(!QFileInfo::exists(lastSchemeFile()));
    QVERIFY(window->close());
    QVERIFY(QFileInfo::exists(lastSchemeFile()));
    const QJsonObject written = parseObject(readTestFile(lastSchemeFile()));
    QCOMPARE(written.value("appName").toString(), QStringLiteral("演示 工具"));
    QCOMPARE(written.size(), 16);
    // The closed window still exists, as it is hidden and not deleted, so its form can still be
    // read.
    QStringList expected = formState();

    // Nothing is restored before the event loop runs; then, once, the closed form comes back.
    delete window;
    // Made directly and not by newWindow, which would run the event loop at once and hide the
    // state checked on the next line.
    window = new ksTool;
    QCOMPARE(edit("editAppName")->text(), QString());
    QCoreApplication::processEvents();
    expected.replaceInStrings(QStringLiteral("=  演示 工具 "), QStringLiteral("=演示 工具"));
    expected.replaceInStrings(QStringLiteral("= 2.1.0"), QStringLiteral("=2.1.0"));
    expected.replaceInStrings(QStringLiteral("licence.html "), QStringLiteral("licence.html"));
    expected.replaceInStrings(QStringLiteral("assoc= .MyDoc"), QStringLiteral("assoc=.MyDoc"));
    QVERIFY(expected.removeOne(QStringLiteral("assoc=|")));
    QCOMPARE(formState(), expected);
    // The notice about a missing compiler depends on the machine and is allowed. Any other dialog
    // would mean that the restore complained.
    QVERIFY(dialogs->requests.isEmpty() ||
            dialogs->titles() == QStringList{QStringLiteral("未找到 Inno Setup 编译器")});
}

void SchemeTest::damagedLastSchemeIsIgnoredAtStart_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("array") << QByteArray(R"([{"appName":"x"}])");
    QTest::newRow("not JSON") << QByteArray("{\"appName\": \"x\"");
    QTest::newRow("empty") << QByteArray();
    // A lone slash is not written to a file but asks the test to put a folder at the path.
    QTest::newRow("a folder") << QByteArray("/");
}

void SchemeTest::damagedLastSchemeIsIgnoredAtStart()
{
    QFETCH(QByteArray, bytes);
    // Read from the window init made without a last scheme, so these are the values an ignored
    // file has to leave.
    const QStringList defaults = formState();
    delete window;
    // If a check below fails before the new window exists, cleanup then deletes a null pointer and
    // not the window already gone.
    window = nullptr;
    if (bytes == "/")
        QVERIFY(QDir().mkpath(lastSchemeFile()));
    else
        writeTestFile(lastSchemeFile(), bytes);
    dialogs->requests.clear();
    window = new ksTool;
    QCoreApplication::processEvents();
    QCOMPARE(formState(), defaults);
    // A damaged last scheme is passed over silently: the dialog that the open command shows for
    // such a file must not appear at start.
    QVERIFY(dialogs->titles().filter(QStringLiteral("打开失败")).isEmpty());
    // The QFile::remove calls in cleanup and init do not delete folders, so this one would stay in
    // the way of the tests that follow.
    if (bytes == "/")
        QVERIFY(QDir(lastSchemeFile()).removeRecursively());
}

// The class is declared in this source file, so the meta-object code for Q_OBJECT has to be
// included below it to be compiled.
QTEST_MAIN(SchemeTest)
#include "test_scheme.moc"

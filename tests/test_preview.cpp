// The live installer preview through the window: the preview directory's files and setup.json,
// the runtime's command line (a Windows program, so through wine off Windows), and every
// failure message. A stand-in wine records how the runtime was started. This program lives in a
// directory of its own, so discovery finds only the runtime the fixture puts in place.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "pipeline/installerpreview.h"
#include "resources/resources.h"
#include "support/dialogrecorder.h"
#include "support/testsupport.h"
#include "ui/kstool.h"
#include "ui/slidestrip.h"

namespace {

// Stands in for wine, found first on PATH: records the program and every argument, one a line.
const char fakeWine[] = R"sh(#!/bin/sh
printf '%s\n' "$@" > "$FAKE_WINE_RECORD.part"
mv "$FAKE_WINE_RECORD.part" "$FAKE_WINE_RECORD"
)sh";

// Gives the names directly inside the directory, files and folders alike, in name order, so a test
// can compare the whole listing with a literal list and a left-over entry fails it. Hidden entries
// are not listed, and a directory that does not exist gives an empty list.
QStringList entriesOf(const QString &dir)
{
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    return names;
}

// Text that does not parse as a JSON object gives an empty object, so a broken setup.json shows up
// as failed value comparisons in the calling test and not as a crash.
QJsonObject readSetupJson(const QString &dir)
{
    const QByteArray bytes = readTestFile(dir + QStringLiteral("/setup.json"));
    return QJsonDocument::fromJson(bytes).object();
}

// The format is passed apart from the path, so the file's content need not agree with its name.
// The tests rely on that to make PNG or JPEG files with an upper-case suffix or with none. A
// failed check marks the test as failed but returns from this helper alone.
void savePicture(const QString &path, const char *format)
{
    QImage image(32, 16, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QVERIFY2(QDir().mkpath(QFileInfo(path).path()), qPrintable(path));
    QVERIFY2(image.save(path, format), qPrintable(path));
}

} // namespace

// The temporary tree, the paths and the environment are set up once in initTestCase() and shared
// by the tests. init() then resets what a test can change, namely the record, the preview
// directory and the runtime, and builds a new window, so the tests do not depend on their order.
class PreviewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void emptyFormPreviewsWithDefaults();
    void formValuesPicturesAndLicence();
    void homePictureStandsInForSlides_data();
    void homePictureStandsInForSlides();
    void previousPreviewIsCleared();
    void missingRuntimeLeavesThePreviewAlone();
    void licenceErrorStopsThePreview();
    void runtimeThatCannotStart();
    void unwritableDirectory();

private:
    // Finds a widget by type and object name together; null when none has both.
    template <typename T> T *child(const char *name) const { return window->findChild<T *>(QLatin1String(name)); }
    QLineEdit *edit(const char *name) const { return child<QLineEdit>(name); }
    void clickPreview();
    // The runtime's command line as wine got it; empty when it was not started.
    QStringList waitForLaunch();
    void installRuntime(const QByteArray &content, QFile::Permissions permissions);

    // Holds everything the fixture writes, and is deleted with its contents when the test object
    // goes.
    QTemporaryDir root;
    QString cwd;
    QString runtime;
    QString record;
    QString previewDir;
    DialogRecorder *dialogs = nullptr;
    ksTool *window = nullptr;
};

void PreviewTest::initTestCase()
{
    registerKestrumResources();
    QVERIFY(root.isValid());
    const QString tmp = root.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(tmp));
    // Has to be set before previewDirectory() is asked, so that the preview lands inside the
    // fixture's tree.
    qputenv("TMPDIR", QFile::encodeName(tmp));
    previewDir = previewDirectory();
    // init() deletes this directory recursively before each test. Stopping here when it lies
    // outside the temporary tree keeps the tests from deleting a real preview.
    QVERIFY(previewDir.startsWith(tmp));
    QVERIFY(previewDir.endsWith(QStringLiteral("/kest-preview")));

    // Discovery looks for the runtime in the working directory's orvane/dist.
    cwd = root.filePath(QStringLiteral("cwd"));
    QVERIFY(QDir().mkpath(cwd));
    runtime = cwd + QStringLiteral("/orvane/dist/Orvane.exe");

    record = root.filePath(QStringLiteral("wine-record.txt"));
    // The started process inherits this variable; the script takes the path of its record from it.
    qputenv("FAKE_WINE_RECORD", QFile::encodeName(record));
    const QString bin = root.filePath(QStringLiteral("bin"));
    writeTestFile(bin + QStringLiteral("/wine"), fakeWine);
    // The search through PATH passes over files without the execute bit, so the script needs it to
    // be found as wine.
    QVERIFY(
        QFile::setPermissions(bin + QStringLiteral("/wine"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("PATH", QFile::encodeName(bin) + ':' + qgetenv("PATH"));
}

void PreviewTest::init()
{
    // Discovery depends on the working directory, so it is set again before the window is created.
    QVERIFY(QDir::setCurrent(cwd));
    // A record left by the test before would make waitForLaunch() return at once with the wrong
    // command line.
    QFile::remove(record);
    QDir(previewDir).removeRecursively();
    // The first two bytes, MZ, mark a Windows program, which is what sends the start through wine.
    // The file gets no execute bit, since wine receives it as an argument; compare
    // runtimeThatCannotStart().
    installRuntime("MZ stand-in runtime", QFile::ReadOwner | QFile::WriteOwner);
    // The recorder has to exist before the window, because creating the window can already raise a
    // message box.
    dialogs = new DialogRecorder;
    window = new ksTool;
    dialogs->requests.clear(); // no compiler in this directory; that box is tested elsewhere
}

void PreviewTest::cleanup()
{
    // Reverse order of creation: the recorder outlives the window. The pointers are cleared so
    // that a second delete would do nothing.
    delete window;
    window = nullptr;
    delete dialogs;
    dialogs = nullptr;
}

void PreviewTest::installRuntime(const QByteArray &content, QFile::Permissions permissions)
{
    // Removing the old file first means that neither its content nor its permissions carry over
    // from an earlier test.
    QFile::remove(runtime);
    writeTestFile(runtime, content);
    QVERIFY(QFile::setPermissions(runtime, permissions));
}

void PreviewTest::clickPreview()
{
    // The button is looked up by its visible label, so a changed label fails here. click() runs
    // the connected slots before it returns, which lets the tests look at the recorded dialogs
    // straight afterwards.
    auto *button = qobject_cast<QPushButton *>(resolveWidget(window, QStringLiteral("button:预览安装界面")));
    QVERIFY(button);
    button->click();
}

// Runs the event loop for up to ten seconds and stops as soon as the record exists. The script
// writes to a .part file and renames it, so a record that exists is complete and can be read
// without a second wait.
QStringList PreviewTest::waitForLaunch()
{
    // The runtime is started detached; its stand-in writes the record when it runs.
    QTest::qWaitFor([this] { return QFile::exists(record); }, 10000);
    if (!QFile::exists(record))
        return {};
    // The script ends each argument with a line break, so the last piece of the split is empty and
    // is dropped. An empty argument would be dropped in the same way.
    return QString::fromUtf8(readTestFile(record)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void PreviewTest::emptyFormPreviewsWithDefaults()
{
    // Nothing filled in and no compiler: the form would fail its check, the preview still runs.
    clickPreview();
    QCOMPARE(dialogs->titles(), QStringList());
    const QString nativeDir = QDir::toNativeSeparators(previewDir);
    // Wine shows the Unix root as drive Z:, so a directory such as /tmp/x/kest-preview is expected
    // as Z:\tmp\x\kest-preview.
    const QString wineDir = QStringLiteral("Z:") + QString(nativeDir).replace(QLatin1Char('/'), QLatin1Char('\\'));
    // The script records its arguments without its own name, so the list begins with the runtime.
    // That path stays in Unix form because wine opens it itself; the value after --base is read by
    // the Windows program and is in wine's form.
    QCOMPARE(waitForLaunch(), (QStringList{QFileInfo(runtime).absoluteFilePath(), QStringLiteral("--base"), wineDir,
                                           QStringLiteral("--preview")}));

    QCOMPARE(entriesOf(previewDir), QStringList{QStringLiteral("setup.json")});
    const QJsonObject json = readSetupJson(previewDir);
    QCOMPARE(json.value(QStringLiteral("appName")).toString(), QStringLiteral("预览应用"));
    QCOMPARE(json.value(QStringLiteral("appVersion")).toString(), QStringLiteral("1.0.0"));
    QCOMPARE(json.value(QStringLiteral("payloadExe")).toString(), QStringLiteral("payload_Setup.exe"));
    // toString() gives an empty string for a missing key as well as for an empty value, so absence
    // is checked with contains(). The installImage key, in contrast, is present and empty, which
    // the key list below pins down.
    QVERIFY(!json.contains(QStringLiteral("licenseFile")));
    QCOMPARE(json.value(QStringLiteral("installImage")).toString(), QString());
    QCOMPARE(json.value(QStringLiteral("installImages")).toArray(), QJsonArray());
    QCOMPARE(json.value(QStringLiteral("skin")).toString(), QStringLiteral("snow"));
    QCOMPARE(json.value(QStringLiteral("layout")).toString(), QStringLiteral("classic"));
    // QJsonObject returns its keys sorted, so this list is alphabetical and says nothing about the
    // order in the file.
    QCOMPARE(json.keys(), (QStringList{"appName", "appVersion", "defaultDir", "installImage", "installImages", "layout",
                                       "mainExe", "payloadExe", "publisher", "skin"}));
    // Plain UTF-8 without a byte order mark.
    QVERIFY(readTestFile(previewDir + QStringLiteral("/setup.json")).startsWith('{'));
}

void PreviewTest::formValuesPicturesAndLicence()
{
    const QString files = root.filePath(QStringLiteral("form"));
    const QString home = files + QStringLiteral("/首页.PNG");
    const QString slideA = files + QStringLiteral("/a.JPG");
    const QString slideB = files + QStringLiteral("/b.png");
    // A PNG without a suffix: its staged name must take .png from the content.
    const QString slideC = files + QStringLiteral("/c");
    savePicture(home, "png");
    savePicture(slideA, "jpg");
    savePicture(slideB, "png");
    savePicture(slideC, "png");
    const QString licence = files + QStringLiteral("/licence.txt");
    writeTestFile(licence, "使用条款");

    // The blanks around the values are deliberate. The expected values further down have none,
    // which shows that the input is trimmed on its way to setup.json.
    edit("editAppName")->setText(QStringLiteral("  演示工具 "));
    edit("editVersion")->setText(QStringLiteral(" 2.1 "));
    edit("editPublisher")->setText(QStringLiteral(" 示例公司 "));
    edit("editDefaultDir")->setText(QStringLiteral(" {autopf}\\演示工具 "));
    edit("editLicense")->setText(QStringLiteral(" ") + licence);
    edit("editUiImage")->setText(home + QStringLiteral(" "));
    auto *mainExe = child<QComboBox>("comboMainExe");
    mainExe->addItem(QStringLiteral(" bin\\demo.exe "));
    QVERIFY(window->selectSkinById(QStringLiteral("ocean")));
    QVERIFY(window->selectLayoutById(QStringLiteral("split")));
    auto *strip = window->findChild<SlideStrip *>();
    QVERIFY(strip);
    QCOMPARE(strip->addSlidePaths({slideA, slideB, slideC}), 0);
    QVERIFY(QFile::remove(slideB)); // gone from disk since it was added: skipped, its index not reused

    clickPreview();
    QCOMPARE(dialogs->titles(), QStringList());
    // value(1) gives an empty string when the list is too short, so a runtime that did not start
    // fails the comparison instead of reading past the end.
    QCOMPARE(waitForLaunch().value(1), QStringLiteral("--base"));

    // The number in a slide's name is its position in the strip: a.JPG at 0 and c at 2, with a gap
    // at 1 for the deleted b.png. Suffixes come out in lower case.
    QCOMPARE(entriesOf(previewDir), (QStringList{"install_home.png", "install_slide_0.jpg", "install_slide_2.png",
                                                 "license.txt", "setup.json"}));
    // Comparing bytes shows that pictures are copied as they are and not encoded again.
    QCOMPARE(readTestFile(previewDir + QStringLiteral("/install_slide_2.png")), readTestFile(slideC));
    QCOMPARE(readTestFile(previewDir + QStringLiteral("/install_home.png")), readTestFile(home));
    // The source was written without a byte order mark; the staged copy has one in front of the
    // same text.
    QCOMPARE(readTestFile(previewDir + QStringLiteral("/license.txt")), QByteArray("\xEF\xBB\xBF") + "使用条款");
    const QJsonObject json = readSetupJson(previewDir);
    QCOMPARE(json.value(QStringLiteral("appName")).toString(), QStringLiteral("演示工具"));
    QCOMPARE(json.value(QStringLiteral("appVersion")).toString(), QStringLiteral("2.1"));
    QCOMPARE(json.value(QStringLiteral("publisher")).toString(), QStringLiteral("示例公司"));
    QCOMPARE(json.value(QStringLiteral("defaultDir")).toString(), QStringLiteral("{autopf}\\演示工具"));
    QCOMPARE(json.value(QStringLiteral("mainExe")).toString(), QStringLiteral("bin\\demo.exe"));
    QCOMPARE(json.value(QStringLiteral("licenseFile")).toString(), QStringLiteral("license.txt"));
    QCOMPARE(json.value(QStringLiteral("installImage")).toString(), QStringLiteral("install_home.png"));
    QCOMPARE(json.value(QStringLiteral("installImages")).toArray(),
             (QJsonArray{QStringLiteral("install_slide_0.jpg"), QStringLiteral("install_slide_2.png")}));
    QCOMPARE(json.value(QStringLiteral("skin")).toString(), QStringLiteral("ocean"));
    QCOMPARE(json.value(QStringLiteral("layout")).toString(), QStringLiteral("split"));
}

void PreviewTest::homePictureStandsInForSlides_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("staged");
    QTest::newRow("upper-case suffix") << "home.JPG"
                                       << "install_home.jpg";
    // The picture is a JPEG: a name without a suffix gets the suffix of what the file holds.
    QTest::newRow("no suffix") << "home"
                               << "install_home.jpg";
}

// With no slides in the strip, the home picture also becomes the single entry of installImages.
// Both rows save a JPEG, so the row without a suffix can get .jpg from the content alone.
void PreviewTest::homePictureStandsInForSlides()
{
    QFETCH(QString, picture);
    QFETCH(QString, staged);
    const QString path = root.filePath(QStringLiteral("pictures/") + picture);
    savePicture(path, "jpg");
    edit("editUiImage")->setText(path);

    clickPreview();
    QVERIFY(!waitForLaunch().isEmpty());
    const QJsonObject json = readSetupJson(previewDir);
    QCOMPARE(json.value(QStringLiteral("installImage")).toString(), staged);
    QCOMPARE(json.value(QStringLiteral("installImages")).toArray(), QJsonArray{staged});
    QVERIFY(QFile::exists(previewDir + QLatin1Char('/') + staged));
}

void PreviewTest::previousPreviewIsCleared()
{
    // These are names that the new preview does not write itself, one of them in a subfolder, so
    // overwriting would leave them behind. They disappear only if the directory is really emptied.
    writeTestFile(previewDir + QStringLiteral("/install_slide_7.png"), "old");
    writeTestFile(previewDir + QStringLiteral("/license.html"), "old");
    writeTestFile(previewDir + QStringLiteral("/img/logo.png"), "old");
    clickPreview();
    QVERIFY(!waitForLaunch().isEmpty());
    QCOMPARE(entriesOf(previewDir), QStringList{QStringLiteral("setup.json")});
}

void PreviewTest::missingRuntimeLeavesThePreviewAlone()
{
    // The runtime goes after init() has built the window, so it has to be looked for again when
    // the button is clicked.
    QVERIFY(QFile::remove(runtime));
    writeTestFile(previewDir + QStringLiteral("/setup.json"), "earlier preview");
    clickPreview();
    QCOMPARE(dialogs->titles(), QStringList{QStringLiteral("无法预览")});
    QCOMPARE(dialogs->last(QStringLiteral("无法预览")).text, QStringLiteral("未找到 orvane/dist/Orvane.exe。"));
    QCOMPARE(dialogs->last(QStringLiteral("无法预览")).kind, DialogRequest::Warning);
    QCOMPARE(entriesOf(previewDir), QStringList{QStringLiteral("setup.json")});
    // The unchanged content shows that the runtime is looked for before the directory is cleared
    // or written.
    QCOMPARE(readTestFile(previewDir + QStringLiteral("/setup.json")), QByteArray("earlier preview"));
    QVERIFY(!QFile::exists(record));
}

void PreviewTest::licenceErrorStopsThePreview()
{
    // A folder named like a text licence exists but cannot be read as one.
    const QString licence = root.filePath(QStringLiteral("licence-folder.txt"));
    QVERIFY(QDir().mkpath(licence));
    edit("editLicense")->setText(licence);
    clickPreview();
    QCOMPARE(dialogs->titles(), QStringList{QStringLiteral("无法预览")});
    QCOMPARE(dialogs->last(QStringLiteral("无法预览")).text, QStringLiteral("无法读取许可协议：%1").arg(licence));
    QVERIFY(!QFile::exists(previewDir + QStringLiteral("/setup.json")));
    // A start is detached and would show up late, so the missing record means something only after
    // a short wait.
    QTest::qWait(200);
    QVERIFY(!QFile::exists(record));
}

void PreviewTest::runtimeThatCannotStart()
{
    // Not a Windows program and not executable: it runs as it is, and its start fails.
    installRuntime("#!/bin/sh\nexit 0\n", QFile::ReadOwner | QFile::WriteOwner);
    clickPreview();
    QCOMPARE(dialogs->titles(), QStringList{QStringLiteral("无法预览")});
    QCOMPARE(dialogs->last(QStringLiteral("无法预览")).text, QStringLiteral("启动安装界面失败。"));
    // The files are written before the start is tried, so they are still there after it fails.
    QVERIFY(QFile::exists(previewDir + QStringLiteral("/setup.json")));
}

// Calls writePreviewDirectory() directly, without the window, because the target path has to be
// one that cannot be created. A regular file in the way stops even a user whom permission bits
// would not stop.
void PreviewTest::unwritableDirectory()
{
    // A file where the preview directory's parent should be: nothing can be written below it.
    const QString blocker = root.filePath(QStringLiteral("blocker"));
    writeTestFile(blocker, "a file");
    PreviewInput input;
    input.previewDir = blocker + QStringLiteral("/kest-preview");
    // The picture exists and is readable, so the failure can only come from the directory.
    input.homePicture = root.filePath(QStringLiteral("pictures/home.JPG"));
    savePicture(input.homePicture, "jpg");
    QString error;
    QVERIFY(!writePreviewDirectory(input, error));
    QCOMPARE(error, QStringLiteral("无法写入预览配置。"));
}

// The tests create widgets, so they need the QApplication that this macro sets up. The .moc file
// included after it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(PreviewTest)
#include "test_preview.moc"

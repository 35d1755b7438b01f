// The packaging form through the real window: the browse buttons and their choosers, what
// choosing a tool folder fills in (the folder scan, the default main program, the derived
// name, install directory and installer name) and the fields that follow the name afterwards.
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include "resources/resources.h"
#include "support/dialogrecorder.h"
#include "support/testsupport.h"
#include "ui/folderscan.h"
#include "ui/kstool.h"
#include "ui/skinpreview.h"

namespace {

// Returns the texts in combo order, so one comparison checks both the contents and the sorting.
QStringList comboItems(const QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

} // namespace

// Qt Test calls init() and cleanup() around every test function and every data row, so each starts
// with a new window and an empty recorder. Only the temporary folder is shared for the whole run.
// Tests work through real clicks and key presses, then read the fields back by object name.
class FormTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void scanListsMainProgramCandidates();
    void uninstallerNames_data();
    void uninstallerNames();
    void choosingAFolderFillsTheForm_data();
    void choosingAFolderFillsTheForm();
    void folderWithoutExecutablesWarns();
    void choosingAFolderResetsReplacedFields();
    void derivedFieldsFollowTheName_data();
    void derivedFieldsFollowTheName();
    void clearingTheNameChangesNothing();
    void nameChangeRedrawsThePreview();
    void browseButtonsAskAndFill_data();
    void browseButtonsAskAndFill();
    void cancelledChooserChangesNothing_data();
    void cancelledChooserChangesNothing();
    void homePictureReachesThePreview();

private:
    // The name must be the widget's object name in the form. findChild() returns null when name or
    // type does not fit, and callers use the result without checking it.
    template <typename T> T *child(const char *name) const { return window->findChild<T *>(QLatin1String(name)); }
    QLineEdit *edit(const char *name) const { return child<QLineEdit>(name); }
    // The preview has no meta-object of its own; it is found by its object name.
    SkinPreview *preview() const { return static_cast<SkinPreview *>(child<QWidget>("SkinPreview")); }
    void chooseFolder(const QString &folder);
    QString makeFolder(const QString &relative, const QStringList &files);

    // Lives as long as the test object, so files from one row are still there in the next. Each
    // test that makes files keeps to its own sub-folder (scan, fill, empty, reset, cancel,
    // pictures).
    QTemporaryDir root;
    // Stands in for the user: chosenPaths holds the answers for the next choosers, chooserRequests
    // records what each chooser was asked with.
    DialogRecorder *dialogs = nullptr;
    ksTool *window = nullptr;
};

void FormTest::initTestCase()
{
    registerKestrumResources();
    // A failure here makes Qt Test skip all test functions, none of which could work without the
    // folder.
    QVERIFY(root.isValid());
}

void FormTest::init()
{
    // Created before the window, because the window's start-up can already raise a box that has to
    // be recorded instead of shown.
    dialogs = new DialogRecorder;
    window = new ksTool;
    dialogs->requests.clear(); // whether the compiler was found is not this test's concern
}

void FormTest::cleanup()
{
    // Reverse order of init(): the recorder is still there while the window is torn down.
    delete window;
    delete dialogs;
}

// Entries in files may contain sub-folders, such as "tools/conv.exe". All files get the same two
// bytes, readme.txt included, so a scan can tell them apart only by name and place.
QString FormTest::makeFolder(const QString &relative, const QStringList &files)
{
    const QString folder = root.filePath(relative);
    // Several rows use the same folder name. Without this, "match in a sub-folder" would still
    // find the myapp.exe written by the row before it in fill/MyApp.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    for (const QString &file : files)
        writeTestFile(folder + QLatin1Char('/') + file, "MZ");
    return folder;
}

void FormTest::chooseFolder(const QString &folder)
{
    // The answer must be queued before the click, since the chooser is answered while the click is
    // being handled.
    dialogs->chosenPaths = QStringList{folder};
    QTest::mouseClick(child<QPushButton>("btnBrowseSource"), Qt::LeftButton);
    // An emptied queue proves that the click opened a chooser and took the answer. A failure is
    // recorded but leaves only this helper; the calling test runs on.
    QVERIFY(dialogs->chosenPaths.isEmpty());
}

void FormTest::scanListsMainProgramCandidates()
{
    const QString folder = makeFolder(QStringLiteral("scan/Tool"),
                                      {"App.exe", "unins000.exe", "Uninstall Tool.exe", "reinstall-uninstaller.exe",
                                       "uninst.exe", "UNINS001.EXE", "setup-unin.exe", "BIG.EXE", "beta.exe",
                                       "readme.txt", "App.exe.config", ".hidden.exe", "tools/conv.exe",
                                       "tools/Uninstall.exe", "tools/deep/two-levels.exe", "Zeta/z.exe",
                                       "alpha/a.exe", ".cache/cached.exe", "empty/readme.md"});
    // A directory named like an executable is not one.
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/folder.exe")));

    // Programs in the folder itself come first, then those exactly one level down, each group
    // sorted ignoring case: beta before BIG, tools before Zeta. Left out are uninstallers, hidden
    // files and folders, tools/deep/two-levels.exe, and App.exe.config, whose last suffix is not
    // exe.
    QCOMPARE(listMainExecutables(folder),
             (QStringList{"App.exe", "beta.exe", "BIG.EXE", "setup-unin.exe", "alpha/a.exe", "tools/conv.exe",
                          "Zeta/z.exe"}));
    // A folder that does not exist gives an empty list, the same as one without programs.
    QVERIFY(listMainExecutables(root.filePath(QStringLiteral("no/such/folder"))).isEmpty());
}

// Together the rows describe a name that starts with "unins" or contains "uninstall" anywhere, in
// either case of letters.
void FormTest::uninstallerNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("skipped");
    QTest::newRow("unins000") << "unins000.exe" << true;
    QTest::newRow("upper case") << "UNINS000.EXE" << true;
    QTest::newRow("uninst") << "uninst.exe" << true;
    QTest::newRow("uninstall anywhere") << "reinstall-uninstaller.exe" << true;
    QTest::newRow("Uninstall Tool") << "Uninstall Tool.exe" << true;
    // "unin" after the start is not enough, unlike the full "uninstall" inside
    // reinstall-uninstaller.exe.
    QTest::newRow("unin in the middle") << "setup-unin.exe" << false;
    QTest::newRow("uni at the start") << "unity.exe" << false;
    QTest::newRow("plain") << "App.exe" << false;
}

void FormTest::uninstallerNames()
{
    QFETCH(QString, name);
    QFETCH(bool, skipped);
    QCOMPARE(looksLikeUninstaller(name), skipped);
}

void FormTest::choosingAFolderFillsTheForm_data()
{
    // folderName is also the expected program name, listed the expected combo entries in order,
    // and current the entry that must be selected.
    QTest::addColumn<QString>("folderName");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("current");
    QTest::newRow("uninstallers skipped, sub-folder listed")
        << "Viewer" << QStringList{"App.exe", "unins000.exe", "Uninstall Tool.exe", "tools/conv.exe"}
        << QStringList{"App.exe", "tools/conv.exe"} << "App.exe";
    // App.exe sorts first, but myapp.exe equals the folder name apart from case and is preferred.
    QTest::newRow("name matches ignoring case")
        << "MyApp" << QStringList{"App.exe", "myapp.exe"} << QStringList{"App.exe", "myapp.exe"} << "myapp.exe";
    // The folder name is compared with the file name alone, not with the relative path
    // "bin/MYAPP.exe".
    QTest::newRow("match in a sub-folder")
        << "MyApp" << QStringList{"App.exe", "bin/MYAPP.exe"} << QStringList{"App.exe", "bin/MYAPP.exe"}
        << "bin/MYAPP.exe";
    // MyApp2.exe only begins with the folder name. That is no match, so the first entry is
    // selected.
    QTest::newRow("no match: first entry")
        << "MyApp" << QStringList{"launcher.exe", "MyApp2.exe", "bin/helper.exe"}
        << QStringList{"launcher.exe", "MyApp2.exe", "bin/helper.exe"} << "launcher.exe";
    // Tool.V2.exe without its last suffix is Tool.V2, which matches tool.v2. Cutting at the first
    // dot would leave Tool, and a.exe would be selected.
    QTest::newRow("only the last suffix is dropped")
        << "tool.v2" << QStringList{"a.exe", "Tool.V2.exe"} << QStringList{"a.exe", "Tool.V2.exe"} << "Tool.V2.exe";
    QTest::newRow("Chinese name with spaces")
        << "绿色 工具" << QStringList{"其他.exe", "绿色 工具.exe"} << QStringList{"其他.exe", "绿色 工具.exe"}
        << "绿色 工具.exe";
}

void FormTest::choosingAFolderFillsTheForm()
{
    QFETCH(QString, folderName);
    QFETCH(QStringList, files);
    QFETCH(QStringList, listed);
    QFETCH(QString, current);
    const QString folder = makeFolder(QStringLiteral("fill/") + folderName, files);
    // A recognisable old value, to show below that the chooser opens at the folder already in the
    // field.
    edit("editSourceDir")->setText(QStringLiteral("/somewhere/else"));

    chooseFolder(folder);

    const FileChooserRequest asked = dialogs->chooserRequests.last();
    QCOMPARE(asked.kind, FileChooserRequest::ExistingDirectory);
    QCOMPARE(asked.title, QStringLiteral("选择绿色工具文件夹"));
    QCOMPARE(asked.start, QStringLiteral("/somewhere/else"));
    QCOMPARE(edit("editSourceDir")->text(), QDir::toNativeSeparators(folder));
    QCOMPARE(edit("editAppName")->text(), folderName);
    // For the folder Viewer this is {autopf}\Viewer, and the installer name below is Viewer_Setup.
    QCOMPARE(edit("editDefaultDir")->text(), QStringLiteral("{autopf}\\") + folderName);
    QCOMPARE(edit("editOutputName")->text(), folderName + QStringLiteral("_Setup"));
    auto *combo = child<QComboBox>("comboMainExe");
    QCOMPARE(comboItems(combo), listed);
    QCOMPARE(combo->currentText(), current);
    // The count is of listed programs, not of files: the first row has four files but reports 2.
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("已扫描到 %1 个可执行文件").arg(listed.size()));
    QVERIFY(dialogs->requests.isEmpty());
}

void FormTest::folderWithoutExecutablesWarns()
{
    // An earlier folder's programs must not stay behind.
    chooseFolder(makeFolder(QStringLiteral("empty/Earlier"), {"a.exe"}));
    // Nothing here qualifies: a text file, an uninstaller, and a program two levels down, one
    // deeper than the scan goes.
    const QString folder = makeFolder(QStringLiteral("empty/Docs Only"),
                                      {"readme.txt", "unins000.exe", "deep/er/x.exe"});
    chooseFolder(folder);

    QCOMPARE(child<QComboBox>("comboMainExe")->count(), 0);
    // The log may hold earlier lines, so only its end is compared.
    QVERIFY(child<QPlainTextEdit>("logView")->toPlainText().endsWith(QStringLiteral("警告：未在该文件夹中找到 .exe。")));
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("未找到主程序 exe"));
    // The name is still taken from the folder even though no program was found.
    QCOMPARE(edit("editAppName")->text(), QStringLiteral("Docs Only"));
    // The warning goes to the log and the status bar; no box interrupts the user.
    QVERIFY(dialogs->requests.isEmpty());
}

void FormTest::choosingAFolderResetsReplacedFields()
{
    // The name is set first because changing it can rewrite the other two fields.
    edit("editAppName")->setText(QStringLiteral("Typed"));
    edit("editDefaultDir")->setText(QStringLiteral("D:\\Apps\\Typed"));
    edit("editOutputName")->setText(QStringLiteral("Installer"));
    // A mere change of name would leave D:\Apps\Typed and Installer alone, as the "both replaced"
    // row below shows. Choosing a folder overwrites them.
    chooseFolder(makeFolder(QStringLiteral("reset/Fresh"), {"Fresh.exe"}));
    QCOMPARE(edit("editAppName")->text(), QStringLiteral("Fresh"));
    QCOMPARE(edit("editDefaultDir")->text(), QStringLiteral("{autopf}\\Fresh"));
    QCOMPARE(edit("editOutputName")->text(), QStringLiteral("Fresh_Setup"));
}

void FormTest::derivedFieldsFollowTheName_data()
{
    QTest::addColumn<QString>("installDir");
    QTest::addColumn<QString>("outputName");
    QTest::addColumn<QString>("expectedInstallDir");
    QTest::addColumn<QString>("expectedOutputName");
    QTest::newRow("both derived") << "{autopf}\\MyApp" << "MyApp_Setup" << "{autopf}\\Foo" << "Foo_Setup";
    QTest::newRow("both replaced") << "D:\\Apps\\MyApp" << "Installer" << "D:\\Apps\\MyApp" << "Installer";
    QTest::newRow("both empty") << "" << "" << "{autopf}\\Foo" << "Foo_Setup";
    QTest::newRow("any name under {autopf}") << "{autopf}\\Vendor\\MyApp" << "Other_Setup" << "{autopf}\\Foo"
                                             << "Foo_Setup";
    QTest::newRow("prefix and suffix are case-sensitive") << "{AUTOPF}\\MyApp" << "MyApp_setup" << "{AUTOPF}\\MyApp"
                                                          << "MyApp_setup";
    // The backslash belongs to the prefix, and _Setup must be the very end of the text.
    QTest::newRow("{autopf} without its backslash") << "{autopf}" << "MyApp_Setup_v2" << "{autopf}"
                                                    << "MyApp_Setup_v2";
}

void FormTest::derivedFieldsFollowTheName()
{
    QFETCH(QString, installDir);
    QFETCH(QString, outputName);
    QFETCH(QString, expectedInstallDir);
    QFETCH(QString, expectedOutputName);
    // Set before the two fields, otherwise this change could overwrite the row's values.
    edit("editAppName")->setText(QStringLiteral("MyApp"));
    edit("editDefaultDir")->setText(installDir);
    edit("editOutputName")->setText(outputName);

    // Typed key by key, as a user does: every intermediate name counts.
    edit("editAppName")->clear();
    // The name passes through F, Fo and Foo. After the first key a derived directory is
    // {autopf}\F, which must be recognised as derived again for the next key to update it.
    QTest::keyClicks(edit("editAppName"), QStringLiteral("Foo"));

    QCOMPARE(edit("editAppName")->text(), QStringLiteral("Foo"));
    QCOMPARE(edit("editDefaultDir")->text(), expectedInstallDir);
    QCOMPARE(edit("editOutputName")->text(), expectedOutputName);
}

void FormTest::clearingTheNameChangesNothing()
{
    edit("editAppName")->setText(QStringLiteral("MyApp"));
    QCOMPARE(edit("editDefaultDir")->text(), QStringLiteral("{autopf}\\MyApp"));
    edit("editAppName")->clear();
    QCOMPARE(edit("editDefaultDir")->text(), QStringLiteral("{autopf}\\MyApp"));
    QCOMPARE(edit("editOutputName")->text(), QStringLiteral("MyApp_Setup"));
    QCOMPARE(preview()->appName(), QStringLiteral("MyApp"));

    // The name is used as typed, spaces included.
    edit("editAppName")->setText(QStringLiteral(" Spaced "));
    QCOMPARE(edit("editDefaultDir")->text(), QStringLiteral("{autopf}\\ Spaced "));
    QCOMPARE(edit("editOutputName")->text(), QStringLiteral(" Spaced _Setup"));
}

void FormTest::nameChangeRedrawsThePreview()
{
    edit("editAppName")->setText(QStringLiteral("预览名称"));
    QCOMPARE(preview()->appName(), QStringLiteral("预览名称"));
}

// btnBrowseSource is absent because choosing there fills several fields;
// choosingAFolderFillsTheForm() covers it.
void FormTest::browseButtonsAskAndFill_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("field");
    // Passed as int, so the enum needs no meta-type declaration; the test casts before comparing.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("filter");
    const int file = FileChooserRequest::OpenFile;
    const int dir = FileChooserRequest::ExistingDirectory;
    QTest::newRow("output") << "btnBrowseOutput" << "editOutputDir" << dir << "选择安装包输出目录" << "";
    QTest::newRow("icon") << "btnBrowseIcon" << "editIcon" << file << "选择安装包图标"
                          << "图标 (*.ico);;所有文件 (*.*)";
    QTest::newRow("licence") << "btnBrowseLicense" << "editLicense" << file << "选择许可协议文件"
                             << "许可协议 (*.html *.htm *.txt);;所有文件 (*.*)";
    QTest::newRow("home picture") << "btnBrowseUiImage" << "editUiImage" << file << "选择安装首页图片"
                                  << "图片 (*.png *.jpg *.jpeg *.gif *.bmp *.webp);;所有文件 (*.*)";
    QTest::newRow("compiler") << "btnBrowseIscc" << "editIscc" << file << "选择 ISCC.exe"
                              << "ISCC (ISCC.exe);;可执行文件 (*.exe)";
}

void FormTest::browseButtonsAskAndFill()
{
    QFETCH(QString, button);
    QFETCH(QString, field);
    QFETCH(int, kind);
    QFETCH(QString, title);
    QFETCH(QString, filter);
    QLineEdit *target = edit(field.toLatin1().constData());
    target->setText(QStringLiteral("/start/here"));
    // Never created on disk: only the path's text matters. The spaces, Chinese characters and
    // braces must reach the field unchanged.
    const QString chosen = root.filePath(QStringLiteral("chosen/带 空格 {x}/item"));

    dialogs->chosenPaths = QStringList{chosen};
    QTest::mouseClick(child<QPushButton>(button.toLatin1().constData()), Qt::LeftButton);

    QCOMPARE(dialogs->chooserRequests.size(), 1);
    const FileChooserRequest asked = dialogs->chooserRequests.first();
    QCOMPARE(int(asked.kind), kind);
    QCOMPARE(asked.title, title);
    QCOMPARE(asked.start, QStringLiteral("/start/here"));
    QCOMPARE(asked.filter, filter);
    QCOMPARE(target->text(), QDir::toNativeSeparators(chosen));
}

void FormTest::cancelledChooserChangesNothing_data()
{
    QTest::addColumn<QString>("button");
    for (const char *button : {"btnBrowseSource", "btnBrowseOutput", "btnBrowseIcon", "btnBrowseLicense",
                               "btnBrowseUiImage", "btnBrowseIscc"})
        QTest::newRow(button) << button;
}

void FormTest::cancelledChooserChangesNothing()
{
    QFETCH(QString, button);
    // Fills the form first, so that a wrongly handled cancel has something to wipe out.
    chooseFolder(makeFolder(QStringLiteral("cancel/Kept"), {"Kept.exe"}));
    const QStringList fields = {"editSourceDir", "editAppName", "editDefaultDir", "editOutputName", "editOutputDir",
                                "editIcon", "editLicense", "editUiImage", "editIscc"};
    QStringList before;
    for (const QString &name : fields)
        before << edit(name.toLatin1().constData())->text();

    // One null string, which is also what QFileDialog's static functions return on cancel. The
    // list itself is not empty, so an answer is queued.
    dialogs->chosenPaths = QStringList{QString()};
    QTest::mouseClick(child<QPushButton>(button.toLatin1().constData()), Qt::LeftButton);

    // One request from chooseFolder() and one from this click, which proves that the cancelled
    // chooser really opened.
    QCOMPARE(dialogs->chooserRequests.size(), 2);
    QStringList after;
    for (const QString &name : fields)
        after << edit(name.toLatin1().constData())->text();
    QCOMPARE(after, before);
    QCOMPARE(comboItems(child<QComboBox>("comboMainExe")), QStringList{"Kept.exe"});
}

void FormTest::homePictureReachesThePreview()
{
    const QString picture = root.filePath(QStringLiteral("pictures/首页.png"));
    // QImage::save() does not create missing folders.
    QDir().mkpath(QFileInfo(picture).path());
    // Unequal sides, so that swapped or scaled dimensions would show in the comparison at the end.
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(picture));

    dialogs->chosenPaths = QStringList{picture};
    QTest::mouseClick(child<QPushButton>("btnBrowseUiImage"), Qt::LeftButton);

    QCOMPARE(edit("editUiImage")->text(), QDir::toNativeSeparators(picture));
    const QPixmap shown = preview()->homePixmap();
    // A picture that failed to load would leave a null pixmap, whose size is 0 x 0.
    QCOMPARE(shown.size(), QSize(40, 20));
}

// Creates the QApplication that widgets need. The moc file is included because the Q_OBJECT class
// is defined in this source file, not in a header.
QTEST_MAIN(FormTest)
#include "test_form.moc"

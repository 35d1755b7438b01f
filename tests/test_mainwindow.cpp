// The finished main window against its layout tables: names, classes, texts, grid cells,
// sizes, the scrolling form, the status bar and the wheel filter on combo boxes.
#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QtTest>
#include <QtTest/qtestspontaneevent.h>

#include "buildconstants.h"
#include "resources/resources.h"
#include "support/dialogrecorder.h"
#include "support/testsupport.h"
#include "ui/dialogs.h"
#include "ui/kstool.h"
#include "ui/nowheelcombofilter.h"
#include "ui/skinpreview.h"
#include "ui/slidestrip.h"

namespace {

// Tries the widget types that carry a placeholder and reads the hint from whichever cast succeeds.
// Another kind of widget gives a null string, which compares equal to the empty placeholder in its
// table row, so labels and buttons need no special case.
QString placeholder(const QWidget *w)
{
    if (auto *edit = qobject_cast<const QLineEdit *>(w))
        return edit->placeholderText();
    if (auto *log = qobject_cast<const QPlainTextEdit *>(w))
        return log->placeholderText();
    return {};
}

// Builds one notch of a wheel turned towards the user, placed at the centre of the target. For a
// widget of 180 by 36 the local point is (90, 18), and the global position is mapped from that
// same point so the two agree.
QWheelEvent wheelDown(QWidget *target)
{
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    // The pixel delta stays empty, so the angle delta alone drives the scrolling. Qt counts it in
    // eighths of a degree: -120 is 15 degrees, one step of an ordinary mouse wheel, and the
    // negative sign means down.
    return QWheelEvent(at, target->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
}

// Delivers a wheel turn as the window system would.
void turnWheel(QWidget *target)
{
    QWheelEvent wheel = wheelDown(target);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    // Delivery is synchronous: when this returns, the target has already reacted, so callers can
    // check the result at once and the event can live on the stack.
    QApplication::sendEvent(target, &wheel);
}

// Gives the test access to the filter's decision.
class ExposedFilter : public NoWheelComboFilter {
public:
    using NoWheelComboFilter::eventFilter;
};

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot ending in _data fills
// the table for the slot with the same name before it, and that one then runs once per row. Except
// for the resources and the window held here, the tests share no state.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before init creates the first window, so resource paths such as :/kstool.qss
    // resolve by the time a window needs them.
    void initTestCase() { registerKestrumResources(); }
    // Runs before each test function and again for each data row, so a resize, an added item or a
    // changed selection in one row cannot reach the next.
    void init() { window = new ksTool; }
    // Runs after a failed test too. The QVERIFY and QCOMPARE macros return early from the test
    // function, so the window is released here and not at the end of each test.
    void cleanup() { delete window; }

    void widgetsHaveTheirClassAndTexts_data();
    void widgetsHaveTheirClassAndTexts();
    void widgetsSitInTheirGridCells_data();
    void widgetsSitInTheirGridCells();
    void fixedSizes_data();
    void fixedSizes();
    void everyLineEditIs36High();
    void groupBoxesKeepTheirMinimumHeights();
    void windowTitleAndSize();
    void layoutChooserItems();
    void skinChooserListsTheCatalog();
    void formScrollsVerticallyInsideTheMainLayout();
    void statusBarProcessAndNetwork();
    void bundledCompilerFillsTheField();
    void styleSheetIsSetOnTheWindow();
    void wheelOverClosedComboChangesNothing_data();
    void wheelOverClosedComboChangesNothing();
    void wheelPassesWhileThePopupIsOpen();
    void boxesShowMarkupAsTyped_data();
    void boxesShowMarkupAsTyped();

private:
    // Owned by this class without a Qt parent: init creates it and cleanup deletes it, so it is
    // valid only while a test function runs.
    ksTool *window = nullptr;
};

// One row per widget. The ref finds the widget and also names the row in the test output. In the
// label: and button: rows the rest of the ref equals the expected text. An empty text or
// placeholder is an expectation as well: the widget must then have none.
void MainWindowTest::widgetsHaveTheirClassAndTexts_data()
{
    QTest::addColumn<QString>("ref");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("placeholder");

    const QString B = QStringLiteral("浏览…");
    // The ref and class name are plain C strings because newRow takes one for the row name; the
    // texts are QString so that {} can stand for empty.
    struct Row {
        const char *ref, *cls;
        QString text, placeholder;
    };
    // editOutputDir has no row, since its text is the desktop directory of the machine;
    // statusBarProcessAndNetwork checks it. The text of editIscc is left empty here and filled in
    // by the test.
    const Row rows[] = {
        {"centralwidget", "QWidget", {}, {}},
        {"appTitle", "QLabel", QStringLiteral("Velora安装包制作助手"), {}},
        {"appSub", "QLabel", QStringLiteral("选择绿色工具目录，一键生成安装包"), {}},
        {"groupSource", "QGroupBox", QStringLiteral("绿色工具"), {}},
        {"labelFolder", "QLabel", QStringLiteral("工具文件夹"), {}},
        {"editSourceDir", "QLineEdit", {}, QStringLiteral("选择绿色工具所在文件夹…")},
        {"btnBrowseSource", "QPushButton", B, {}},
        {"labelExe", "QLabel", QStringLiteral("主程序"), {}},
        {"comboMainExe", "QComboBox", {}, {}},
        {"groupApp", "QGroupBox", QStringLiteral("安装包信息"), {}},
        {"labelName", "QLabel", QStringLiteral("应用名称"), {}},
        {"editAppName", "QLineEdit", {}, {}},
        {"labelVersion", "QLabel", QStringLiteral("版本"), {}},
        {"editVersion", "QLineEdit", QStringLiteral("1.0.0"), {}},
        {"labelPublisher", "QLabel", QStringLiteral("发布者"), {}},
        {"editPublisher", "QLineEdit", QStringLiteral("MyCompany"), {}},
        {"labelDefDir", "QLabel", QStringLiteral("默认安装目录"), {}},
        {"editDefaultDir", "QLineEdit", {}, QStringLiteral("{autopf}\\应用名")},
        {"labelIcon", "QLabel", QStringLiteral("安装包图标"), {}},
        {"editIcon", "QLineEdit", {}, QStringLiteral("可选，.ico 文件")},
        {"btnBrowseIcon", "QPushButton", B, {}},
        {"labelLicense", "QLabel", QStringLiteral("协议许可"), {}},
        {"editLicense", "QLineEdit", {}, QStringLiteral("可选，推荐 HTML（富文本/图片/表情/链接），也支持 TXT")},
        {"btnBrowseLicense", "QPushButton", B, {}},
        {"labelUiImage", "QLabel", QStringLiteral("安装界面图"), {}},
        {"editUiImage", "QLineEdit", {}, QStringLiteral("可选，png/jpg/gif")},
        {"btnBrowseUiImage", "QPushButton", B, {}},
        {"groupOutput", "QGroupBox", QStringLiteral("输出与编译"), {}},
        {"labelOutDir", "QLabel", QStringLiteral("输出目录"), {}},
        {"btnBrowseOutput", "QPushButton", B, {}},
        {"labelOutName", "QLabel", QStringLiteral("安装包文件名"), {}},
        {"editOutputName", "QLineEdit", {}, QStringLiteral("不含 .exe，如 MyApp_Setup")},
        {"labelIscc", "QLabel", QStringLiteral("ISCC 路径"), {}},
        {"editIscc", "QLineEdit", {}, QStringLiteral("未找到 ISCC.exe，请浏览选择或放置 innosetup 目录")},
        {"btnBrowseIscc", "QPushButton", B, {}},
        {"btnOpenOutput", "QPushButton", QStringLiteral("打开输出目录"), {}},
        {"btnBuild", "QPushButton", QStringLiteral("一键生成安装包"), {}},
        {"labelLog", "QLabel", QStringLiteral("编译日志"), {}},
        {"logView", "QPlainTextEdit", {}, QStringLiteral("选择绿色工具文件夹后，点击“一键生成安装包”…")},
        {"statusbar", "QStatusBar", {}, {}},
        {"btnAddSlides", "QPushButton", QStringLiteral("添加…"), {}},
        {"btnAddAssoc", "QPushButton", QStringLiteral("添加关联…"), {}},
        {"FormBody", "QWidget", {}, {}},
        {"FormScroll", "QScrollArea", {}, {}},
        {"SkinPreview", "SkinPreview", {}, {}},
        {"SlideStrip", "SlideStrip", {}, {}},
        {"label:进度轮播", "QLabel", QStringLiteral("进度轮播"), {}},
        {"label:安装皮肤", "QLabel", QStringLiteral("安装皮肤"), {}},
        {"label:关联文件图标", "QLabel", QStringLiteral("关联文件图标"), {}},
        {"button:保存方案", "QPushButton", QStringLiteral("保存方案"), {}},
        {"button:打开方案", "QPushButton", QStringLiteral("打开方案"), {}},
        {"button:预览安装界面", "QPushButton", QStringLiteral("预览安装界面"), {}},
    };
    // The refs hold Chinese captions and must be decoded as UTF-8; read as Latin-1 they would
    // match no widget. The class names are plain ASCII.
    for (const Row &row : rows)
        QTest::newRow(row.ref) << QString::fromUtf8(row.ref) << QString::fromLatin1(row.cls) << row.text
                               << row.placeholder;
}

void MainWindowTest::widgetsHaveTheirClassAndTexts()
{
    QFETCH(QString, ref);
    QFETCH(QString, className);
    QFETCH(QString, text);
    QFETCH(QString, placeholder);

    // The null check has to come first, because the lines below dereference the widget; its
    // message gives the ref that was not found.
    QWidget *w = resolveWidget(window, ref);
    QVERIFY2(w, qPrintable(ref));
    // Without a meta-object of its own, className() would return the name of a base class, so the
    // C++ type is tested instead. SlideStrip goes through the comparison by name, which needs it
    // to keep its Q_OBJECT macro.
    if (className == QLatin1String("SkinPreview"))
        QVERIFY(dynamic_cast<SkinPreview *>(w)); // no meta-object of its own
    else
        QCOMPARE(QString::fromLatin1(w->metaObject()->className()), className);
    // The path depends on where the test executable lies, so it cannot stand in the table. Native
    // separators are needed because the comparison is by exact text.
    if (ref == QLatin1String("editIscc")) // filled by discovery: the compiler bundled beside the executable
        text = QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QStringLiteral("/innosetup/ISCC.exe"));
    QCOMPARE(widgetText(w), text);
    // The leading :: picks the function at the top of the file; the fetched column of the same
    // name hides it inside this method.
    QCOMPARE(::placeholder(w), placeholder);
}

// A grid knows just its direct items. Where a field shares its cell with other widgets, the grid
// holds their container, and the parent: refs stand for that container instead of the field.
void MainWindowTest::widgetsSitInTheirGridCells_data()
{
    QTest::addColumn<QString>("ref");
    QTest::addColumn<QString>("grid");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("columnSpan");

    // The span counts columns. Row spans have no member because the test expects 1 everywhere.
    struct Row {
        const char *ref, *grid;
        int row, column, span;
    };
    // Row 0 of gridApp fills columns 0 to 3 with two pairs of label and field. The single fields
    // below start at column 1 and span 3, so they end at the same right edge. In gridSource and
    // gridOutput the fields span 2, which makes three columns.
    const Row rows[] = {
        {"labelFolder", "gridSource", 0, 0, 1},
        {"parent:editSourceDir", "gridSource", 0, 1, 2},
        {"labelExe", "gridSource", 1, 0, 1},
        {"comboMainExe", "gridSource", 1, 1, 2},
        {"labelName", "gridApp", 0, 0, 1},
        {"editAppName", "gridApp", 0, 1, 1},
        {"labelVersion", "gridApp", 0, 2, 1},
        {"editVersion", "gridApp", 0, 3, 1},
        {"labelPublisher", "gridApp", 1, 0, 1},
        {"editPublisher", "gridApp", 1, 1, 3},
        {"labelDefDir", "gridApp", 2, 0, 1},
        {"editDefaultDir", "gridApp", 2, 1, 3},
        {"labelIcon", "gridApp", 3, 0, 1},
        {"parent:editIcon", "gridApp", 3, 1, 3},
        {"labelLicense", "gridApp", 4, 0, 1},
        {"parent:editLicense", "gridApp", 4, 1, 3},
        {"labelUiImage", "gridApp", 5, 0, 1},
        {"parent:editUiImage", "gridApp", 5, 1, 3},
        {"label:进度轮播", "gridApp", 6, 0, 1},
        {"parent:SlideStrip", "gridApp", 6, 1, 3},
        {"label:安装皮肤", "gridApp", 7, 0, 1},
        {"parent:SkinPreview", "gridApp", 7, 1, 3},
        {"label:关联文件图标", "gridApp", 8, 0, 1},
        {"parent:btnAddAssoc", "gridApp", 8, 1, 3},
        {"labelOutDir", "gridOutput", 0, 0, 1},
        {"parent:editOutputDir", "gridOutput", 0, 1, 2},
        {"labelOutName", "gridOutput", 1, 0, 1},
        {"editOutputName", "gridOutput", 1, 1, 2},
        {"labelIscc", "gridOutput", 2, 0, 1},
        {"parent:editIscc", "gridOutput", 2, 1, 2},
    };
    for (const Row &row : rows)
        QTest::newRow(row.ref) << QString::fromUtf8(row.ref) << QString::fromLatin1(row.grid) << row.row << row.column
                               << row.span;
}

void MainWindowTest::widgetsSitInTheirGridCells()
{
    QFETCH(QString, ref);
    QFETCH(QString, grid);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, columnSpan);

    // The grid is looked up by its object name and type among the descendants of the window, so
    // renaming a layout breaks these rows even if nothing moves on screen.
    auto *layout = window->findChild<QGridLayout *>(grid);
    QVERIFY(layout);
    QWidget *w = resolveWidget(window, ref);
    QVERIFY2(w, qPrintable(ref));
    // indexOf gives -1 for a widget that is not a direct item of this grid. That must be caught
    // before getItemPosition, which needs a valid index.
    const int index = layout->indexOf(w);
    QVERIFY2(index >= 0, qPrintable(ref + QLatin1String(" is not in ") + grid));
    // Starting at -1, which is no valid cell, keeps a value that was never written from matching
    // an expected row or column 0.
    int r = -1, c = -1, rs = -1, cs = -1;
    layout->getItemPosition(index, &r, &c, &rs, &cs);
    QCOMPARE(r, row);
    QCOMPARE(c, column);
    QCOMPARE(rs, 1);
    QCOMPARE(cs, columnSpan);
}

void MainWindowTest::fixedSizes_data()
{
    QTest::addColumn<QString>("ref");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QSize>("maximum");

    // Limits once the window is shown and styled: where a style-sheet rule names a minimum or
    // maximum size, Qt applies it over the size set in code (the add-association button, the
    // scheme buttons' style minimum height).
    const int any = QWIDGETSIZE_MAX;
    // Equal minimum and maximum pin the size: this button is 72 by 36 whatever the layout offers.
    QTest::newRow("browse source") << "btnBrowseSource" << QSize(72, 36) << QSize(72, 36);
    QTest::newRow("browse output") << "btnBrowseOutput" << QSize(72, 36) << QSize(72, 36);
    QTest::newRow("browse iscc") << "btnBrowseIscc" << QSize(72, 36) << QSize(72, 36);
    // The width may vary from 72 to 110 here, while the height stays pinned at 36.
    QTest::newRow("browse icon") << "btnBrowseIcon" << QSize(72, 36) << QSize(110, 36);
    QTest::newRow("browse license") << "btnBrowseLicense" << QSize(72, 36) << QSize(110, 36);
    QTest::newRow("browse home picture") << "btnBrowseUiImage" << QSize(72, 36) << QSize(110, 36);
    QTest::newRow("add slides") << "btnAddSlides" << QSize(72, 36) << QSize(110, 36);
    QTest::newRow("add association") << "btnAddAssoc" << QSize(72, 36) << QSize(110, 36);
    // The two heights differ: the minimum of 34 comes from the style sheet and the maximum of 36
    // from code, so the button may be laid out at 34, 35 or 36.
    QTest::newRow("save scheme") << "button:保存方案" << QSize(96, 34) << QSize(96, 36);
    QTest::newRow("open scheme") << "button:打开方案" << QSize(96, 34) << QSize(96, 36);
    QTest::newRow("preview") << "button:预览安装界面" << QSize(128, 34) << QSize(128, 36);
    QTest::newRow("skin preview") << "SkinPreview" << QSize(420, 340) << QSize(420, 340);
    // A minimum of 0 and a maximum of QWIDGETSIZE_MAX mean no limit, so the strip stretches with
    // the form and just its height is fixed.
    QTest::newRow("slide strip") << "SlideStrip" << QSize(0, 108) << QSize(any, 108);
    QTest::newRow("main exe combo") << "comboMainExe" << QSize(0, 36) << QSize(any, 36);
    QTest::newRow("build button") << "btnBuild" << QSize(160, 36) << QSize(any, any);
    QTest::newRow("open output") << "btnOpenOutput" << QSize(0, 48) << QSize(any, any);
}

void MainWindowTest::fixedSizes()
{
    QFETCH(QString, ref);
    QFETCH(QSize, minimum);
    QFETCH(QSize, maximum);
    // The window must be shown before the limits are read. Style-sheet sizes take effect when the
    // widgets are polished, and until then the values set in code would be seen.
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QWidget *w = resolveWidget(window, ref);
    QVERIFY2(w, qPrintable(ref));
    QCOMPARE(w->minimumSize(), minimum);
    QCOMPARE(w->maximumSize(), maximum);
    // The limits alone do not prove the layout obeys them, so the real size is checked as well.
    // For the icon button this accepts widths from 72 to 110 and no height but 36.
    QVERIFY(w->width() >= minimum.width() && w->width() <= maximum.width());
    QVERIFY(w->height() >= minimum.height() && w->height() <= maximum.height());
}

void MainWindowTest::everyLineEditIs36High()
{
    const QList<QLineEdit *> edits = window->findChildren<QLineEdit *>();
    // Eleven is the number of line edits the tests know by name: ten in the text table and
    // editOutputDir. Without this check an empty result would pass the loop unnoticed. More edits
    // are allowed, but they have to be 36 high too.
    QVERIFY(edits.size() >= 11);
    for (QLineEdit *edit : edits) {
        // The message carries the object name, since a bare failure inside the loop would not tell
        // which edit is wrong.
        QVERIFY2(edit->minimumHeight() == 36 && edit->maximumHeight() == 36, qPrintable(edit->objectName()));
    }
    QVERIFY(window->findChild<QLineEdit *>(QStringLiteral("editUiImage"))->isReadOnly());
}

void MainWindowTest::groupBoxesKeepTheirMinimumHeights()
{
    const struct {
        const char *name;
        int height;
    } groups[] = {{"groupSource", 148}, {"groupApp", 1080}, {"groupOutput", 210}};
    for (const auto &g : groups) {
        auto *box = window->findChild<QGroupBox *>(QLatin1String(g.name));
        QVERIFY(box);
        QCOMPARE(box->minimumHeight(), g.height);
        QCOMPARE(box->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
        // With the vertical policy Minimum a box may grow but not shrink below its size hint,
        // which works together with the explicit minimum height.
        QCOMPARE(box->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
    }
    for (const char *name : {"gridSource", "gridApp", "gridOutput"}) {
        auto *grid = window->findChild<QGridLayout *>(QLatin1String(name));
        QCOMPARE(grid->horizontalSpacing(), 12);
        QCOMPARE(grid->verticalSpacing(), 12);
        QCOMPARE(grid->contentsMargins(), QMargins(16, 22, 16, 14));
        // Column 1 holds the fields beside the labels; its stretch gives it the spare width, so
        // the labels stay narrow when the window widens.
        QCOMPARE(grid->columnStretch(1), 1);
    }

    // Shown at its minimum size, the window scrolls the form instead of squeezing groupApp.
    window->resize(window->minimumSize());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QVERIFY(window->findChild<QGroupBox *>(QStringLiteral("groupApp"))->height() >= 1080);
    auto *scroll = window->findChild<QScrollArea *>(QStringLiteral("FormScroll"));
    // The minimum heights add up to 148 + 1080 + 210 = 1438, far more than the minimum window
    // height of 680, so a range to scroll must exist. If it were 0, the boxes would have been
    // squeezed or cut off.
    QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
    // A range of 0 shows that the form fits the width of the smallest window. This matters because
    // the horizontal scroll bar is switched off, so anything wider could not be reached.
    QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
}

void MainWindowTest::windowTitleAndSize()
{
    // The version and the architecture tag come from the build constants, so a new version needs
    // no change here.
    QCOMPARE(window->windowTitle(),
             QStringLiteral("Velora安装包制作助手 v%1 · Win-%2").arg(versionNumber).arg(QLatin1String(archTag)));
    QCOMPARE(window->size(), QSize(980, 860));
    QCOMPARE(window->minimumSize(), QSize(900, 680));
    // A request below the minimum is raised to it in both directions: 400 by 300 becomes 900 by
    // 680. This happens without showing the window.
    window->resize(400, 300);
    QCOMPARE(window->size(), QSize(900, 680));
}

void MainWindowTest::layoutChooserItems()
{
    // The chooser is found by the text of its first item, so renaming or reordering that item
    // makes the lookup fail before any other check.
    QComboBox *layouts = comboWithFirstItem(window, QStringLiteral("经典上下"));
    QVERIFY(layouts);
    const QStringList texts = {QStringLiteral("经典上下"), QStringLiteral("左图右表单"), QStringLiteral("全幅封面"),
                               QStringLiteral("居中卡片")};
    const QStringList ids = {QStringLiteral("classic"), QStringLiteral("split"), QStringLiteral("hero"),
                             QStringLiteral("card")};
    QCOMPARE(layouts->count(), 4);
    // The two lists run in parallel: item 1 must show 左图右表单 and carry the id split. Comparing by
    // position also fixes the order.
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(layouts->itemText(i), texts.at(i));
        QCOMPARE(layouts->itemData(i).toString(), ids.at(i));
    }
    QCOMPARE(layouts->currentIndex(), 0);
    QCOMPARE(layouts->minimumWidth(), 160);
    QCOMPARE(layouts->height(), 36);
}

void MainWindowTest::skinChooserListsTheCatalog()
{
    QComboBox *skins = comboWithFirstItem(window, QStringLiteral("雪白简约"));
    QVERIFY(skins);
    QCOMPARE(skins->count(), 12);
    QCOMPARE(skins->currentText(), QStringLiteral("雪白简约"));
    QCOMPARE(skins->currentData().toString(), QStringLiteral("snow"));
    // With 12 entries, index 11 is the last, so together with snow at the start this pins both
    // ends of the catalog.
    QCOMPARE(skins->itemData(11).toString(), QStringLiteral("ink"));
    // Entries carry two pieces of data: the id under Qt::UserRole, which currentData and itemData
    // read by default, and the skin's JSON object one role higher. Reading the colour of the
    // second skin shows that the object belongs to its own entry.
    QCOMPARE(skins->itemData(1, Qt::UserRole + 1).toJsonObject().value(QStringLiteral("bg")).toString(),
             QStringLiteral("#0f172a"));
    QCOMPARE(skins->minimumWidth(), 180);
    QCOMPARE(skins->maximumHeight(), 36);
}

void MainWindowTest::formScrollsVerticallyInsideTheMainLayout()
{
    auto *scroll = window->findChild<QScrollArea *>(QStringLiteral("FormScroll"));
    auto *body = window->findChild<QWidget *>(QStringLiteral("FormBody"));
    auto *main = window->findChild<QVBoxLayout *>(QStringLiteral("verticalLayout_main"));
    QVERIFY(scroll && body && main);
    QCOMPARE(scroll->widget(), body);
    // A resizable body follows the width of the viewport, so the fields widen with the window
    // although there is no horizontal scroll bar.
    QVERIFY(scroll->widgetResizable());
    QCOMPARE(scroll->frameShape(), QFrame::NoFrame);
    QCOMPARE(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(!scroll->viewport()->autoFillBackground());
    // A plain QWidget paints the background from a style sheet only if this attribute is set;
    // otherwise the rule has no visible effect.
    QVERIFY(scroll->viewport()->testAttribute(Qt::WA_StyledBackground));
    QVERIFY(window->centralWidget()->testAttribute(Qt::WA_StyledBackground));

    // Main layout: the two hidden headings, the scrolling form (stretch 1), actions, log label, log.
    QCOMPARE(main->count(), 6);
    QCOMPARE(main->itemAt(2)->widget(), scroll);
    QCOMPARE(main->stretch(2), 1);
    // layout() is null when the item is a widget or a spacer, so this check must precede the
    // access to its name.
    QVERIFY(main->itemAt(3)->layout());
    QCOMPARE(main->itemAt(3)->layout()->objectName(), QStringLiteral("horizontalLayout_actions"));
    QCOMPARE(main->itemAt(4)->widget()->objectName(), QStringLiteral("labelLog"));
    QCOMPARE(main->itemAt(5)->widget()->objectName(), QStringLiteral("logView"));
    // The window is not shown in this test, so isVisible() would be false for its children in any
    // case. isHidden() tells a heading that was hidden on purpose from one that merely waits for
    // its window.
    QVERIFY(window->findChild<QLabel *>(QStringLiteral("appTitle"))->isHidden());
    QVERIFY(window->findChild<QLabel *>(QStringLiteral("appSub"))->isHidden());
    auto *log = window->findChild<QPlainTextEdit *>(QStringLiteral("logView"));
    QCOMPARE(log->minimumHeight(), 120);
    QVERIFY(log->isReadOnly());

    auto *bodyLayout = qobject_cast<QVBoxLayout *>(body->layout());
    QVERIFY(bodyLayout);
    QCOMPARE(bodyLayout->contentsMargins(), QMargins(0, 4, 0, 4));
    QCOMPARE(bodyLayout->spacing(), 12);
    QCOMPARE(bodyLayout->count(), 4);
    QCOMPARE(bodyLayout->itemAt(0)->widget()->objectName(), QStringLiteral("groupSource"));
    QCOMPARE(bodyLayout->itemAt(1)->widget()->objectName(), QStringLiteral("groupApp"));
    QCOMPARE(bodyLayout->itemAt(2)->widget()->objectName(), QStringLiteral("groupOutput"));
    // The last item is an empty spacer with stretch 1. In a tall window it takes the spare height,
    // which keeps the three groups together at the top.
    QVERIFY(bodyLayout->itemAt(3)->spacerItem());
    QCOMPARE(bodyLayout->stretch(3), 1);

    // Actions row: open-output button, an expanding spacer, the build button.
    QLayout *actions = main->itemAt(3)->layout();
    QCOMPARE(actions->count(), 3);
    QCOMPARE(actions->itemAt(0)->widget()->objectName(), QStringLiteral("btnOpenOutput"));
    QSpacerItem *spacer = actions->itemAt(1)->spacerItem();
    QVERIFY(spacer);
    QCOMPARE(spacer->sizeHint(), QSize(40, 20));
    // The expanding spacer pushes the two buttons to opposite ends of the row.
    QCOMPARE(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
    QCOMPARE(actions->itemAt(2)->widget()->objectName(), QStringLiteral("btnBuild"));
}

void MainWindowTest::statusBarProcessAndNetwork()
{
    auto *bar = window->findChild<QProgressBar *>();
    QVERIFY(bar);
    QCOMPARE(bar->parentWidget(), window->statusBar());
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(bar->width(), 180);
    QVERIFY(bar->isTextVisible());
    // Qt replaces %p with the percentage, so a value of 40 in the range 0 to 100 reads 40%.
    QCOMPARE(bar->format(), QStringLiteral("%p%"));

    // The compiler's process belongs to a build and comes with it (test_build checks it while a
    // build runs); an idle window holds none.
    QVERIFY(!window->findChild<QProcess *>());
    QVERIFY(window->findChild<QNetworkAccessManager *>());

    // The expected path is asked from the platform at run time, because the desktop directory
    // differs between users and systems.
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    QCOMPARE(window->findChild<QLineEdit *>(QStringLiteral("editOutputDir"))->text(),
             QDir::toNativeSeparators(desktop));
}

// The build puts the compiler beside the executables (bin/innosetup); the window finds it without
// asking anything.
void MainWindowTest::bundledCompilerFillsTheField()
{
    // The recorder must exist before the window below is constructed, or a box opened by the
    // constructor would go unrecorded. For the same reason the window from init is of no use here.
    DialogRecorder dialogs;
    ksTool fresh;
    QVERIFY(dialogs.requests.isEmpty());
    const QString bundled = QCoreApplication::applicationDirPath() + QStringLiteral("/innosetup/ISCC.exe");
    // Checks the file itself first, so a compiler that was not copied is reported as such and not
    // as a puzzling difference in the text field.
    QVERIFY2(QFileInfo(bundled).isFile(), "the build copies the compiler to bin/innosetup");
    QCOMPARE(fresh.findChild<QLineEdit *>(QStringLiteral("editIscc"))->text(), QDir::toNativeSeparators(bundled));
    QCOMPARE(fresh.statusBar()->currentMessage(), QStringLiteral("就绪 — 请选择绿色工具文件夹"));
}

void MainWindowTest::styleSheetIsSetOnTheWindow()
{
    QFile qss(QStringLiteral(":/kstool.qss"));
    QVERIFY(qss.open(QIODevice::ReadOnly));
    const QString expected = QString::fromUtf8(qss.readAll());
    // An unstyled window returns an empty style sheet, so an empty resource would make the
    // comparison below pass without proving anything.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(window->styleSheet(), expected);

    // The rules reach the widgets: the build button paints its own gradient, not the platform's.
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto *build = window->findChild<QPushButton *>(QStringLiteral("btnBuild"));
    const QImage shot = build->grab().toImage();
    // The sample lies in the middle across and 4 pixels above the lower edge, away from the
    // centred caption: for a button of 160 by 48 it is (80, 44). A neutral grey has equal red and
    // blue and would fail the check.
    const QColor middle = shot.pixelColor(shot.width() / 2, shot.height() - 4);
    QVERIFY2(middle.blue() > middle.red(), qPrintable(middle.name()));
}

void MainWindowTest::wheelOverClosedComboChangesNothing_data()
{
    QTest::addColumn<QString>("firstItem");
    // An empty first item marks the combo that is looked up by its object name; the other two rows
    // are found by their first entry.
    QTest::newRow("main program") << QString();
    QTest::newRow("skin") << QStringLiteral("雪白简约");
    QTest::newRow("layout") << QStringLiteral("经典上下");
}

void MainWindowTest::wheelOverClosedComboChangesNothing()
{
    QFETCH(QString, firstItem);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    QComboBox *combo = nullptr;
    if (firstItem.isEmpty()) {
        combo = window->findChild<QComboBox *>(QStringLiteral("comboMainExe"));
        // The items are added here so that there is something to scroll through; a combo without
        // entries would keep its index whatever the wheel did.
        combo->addItems({QStringLiteral("a.exe"), QStringLiteral("b.exe"), QStringLiteral("c.exe")});
    } else {
        combo = comboWithFirstItem(window, firstItem);
    }
    QVERIFY(combo);
    // Index 1 has a neighbour on both sides, so a turn that got through would show as a change in
    // either direction.
    combo->setCurrentIndex(1);

    turnWheel(combo);
    QCOMPARE(combo->currentIndex(), 1);

    // The same event does move an unfiltered combo, so the check above means something.
    QComboBox plain;
    plain.addItems({QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")});
    plain.setCurrentIndex(1);
    plain.show();
    turnWheel(&plain);
    // One notch down selects the next entry, from 1 to 2.
    QCOMPARE(plain.currentIndex(), 2);
}

void MainWindowTest::wheelPassesWhileThePopupIsOpen()
{
    QComboBox combo;
    // Sixty entries are far more than the popup shows at once, so its list has a range to scroll.
    for (int i = 0; i < 60; ++i)
        combo.addItem(QString::number(i));
    combo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&combo));
    // The filter is called directly and not installed on the combo, so its return value can be
    // read: true means it swallowed the event, false that it lets it pass.
    ExposedFilter filter;

    // Consumed and accepted, so it does not travel on to the scroll area either.
    QWheelEvent closed = wheelDown(&combo);
    // New events start out accepted. Clearing the flag first means that finding it set afterwards
    // can only be the work of the filter.
    closed.ignore();
    QVERIFY(filter.eventFilter(&combo, &closed));
    QVERIFY(closed.isAccepted());

    combo.showPopup();
    // The popup may need some turns of the event loop to appear, so this polls instead of checking
    // once.
    QTRY_VERIFY(combo.view()->isVisible());
    QWheelEvent open = wheelDown(&combo);
    QVERIFY(!filter.eventFilter(&combo, &open)); // passed on

    // The open list scrolls under the wheel and the selection stays.
    combo.setCurrentIndex(0);
    QScrollBar *bar = combo.view()->verticalScrollBar();
    const int before = bar->value();
    // In a scroll area the viewport receives the wheel, so the turn goes there and not to the view
    // or the combo.
    turnWheel(combo.view()->viewport());
    QVERIFY(bar->value() > before);
    QCOMPARE(combo.currentIndex(), 0);
    combo.hidePopup();

    // The popup is closed again by now, the state in which a wheel event would be swallowed. A
    // false result therefore depends on the type of the event and not on the popup.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QVERIFY(!filter.eventFilter(&combo, &press)); // other events are never touched
}

void MainWindowTest::boxesShowMarkupAsTyped_data()
{
    QTest::addColumn<int>("kind");
    // The kind travels as an int, a type that the test table knows without registration, and is
    // cast back to the enum in the test.
    QTest::newRow("information") << int(DialogRequest::Information);
    QTest::newRow("warning") << int(DialogRequest::Warning);
    QTest::newRow("question") << int(DialogRequest::Question);
    QTest::newRow("choice") << int(DialogRequest::Choice);
}

// Box texts carry names from outside (a folder, the update server's tag): markup in them is shown
// as typed, not rendered.
void MainWindowTest::boxesShowMarkupAsTyped()
{
    QFETCH(int, kind);
    const QString text = QStringLiteral("发现新版本 <b>v9</b><img src=\"x.png\"><a href=\"http://x\">点此</a>");
    // These starting values are ones the final checks reject, so a box that never appeared cannot
    // pass for a correct one.
    Qt::TextFormat format = Qt::AutoText;
    QString shown;
    bool seen = false;
    // The calls below block in the event loop of a modal box. The timer is therefore set
    // beforehand: it fires inside that loop, when the box is already the active modal widget.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen = true;
        // Format and text are copied before the box is closed, since it may no longer exist once
        // the blocking call has returned.
        format = box->textFormat();
        shown = box->text();
        // Ends the modal loop, so the call under test returns and the function can go on to its
        // checks.
        box->done(QMessageBox::Cancel);
    });
    switch (DialogRequest::Kind(kind)) {
    case DialogRequest::Information:
        showInformation(window, QStringLiteral("提示"), text);
        break;
    case DialogRequest::Warning:
        showWarning(window, QStringLiteral("更新失败"), text);
        break;
    case DialogRequest::Question:
        askQuestion(window, QStringLiteral("提示"), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        break;
    default:
        askChoice(window, QStringLiteral("发现新版本"), text, QStringLiteral("立即更新"), QStringLiteral("稍后"));
        break;
    }
    QVERIFY(seen);
    // With Qt::AutoText the tags in this text would be recognised as rich text and v9 would appear
    // in bold. Plain text shows the characters of the tags themselves.
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(shown, text);
}

// Provides main with an application object and runs the test class. The .moc file is included
// after it because a class with Q_OBJECT defined in a source file needs its generated code in the
// same translation unit.
QTEST_MAIN(MainWindowTest)
#include "test_mainwindow.moc"

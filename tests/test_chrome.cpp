// The frameless window chrome: the hit test as a table, the title bar's widget tree and buttons,
// which parts of the real title bar are caption area, and the once-only first-show work.
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QtTest>

#include "app/startup.h"
#include "buildconstants.h"
#include "platform/chrome/hittest.h"
#include "resources/resources.h"
#include "support/dialogrecorder.h"
#include "ui/kstool.h"
#include "ui/titlebar.h"

using namespace chrome;

// QTest::addColumn and QFETCH carry table values by metatype, so HitArea has to be declared as one
// before the first table that has a HitArea column. The macro specialises a Qt template, so it
// stands at global scope and not inside the namespace below.
Q_DECLARE_METATYPE(chrome::HitArea)

namespace {

// A window of 1000 × 700 at (100, 50): right and bottom exclusive, as the system gives them.
const ScreenRect kWindow{100, 50, 1100, 750};

// A stand-in title bar: the top 72 rows, with a "button" at x 1000..1035, y 70..97 (it reaches
// below the bar only to show that the predicate, not the band, decides there).
bool fakeCaption(int x, int y)
{
    // Both ranges are half-open: with the top at 50 the bar covers rows 50 to 121, which is why
    // the table expects a caption at y 121 and client area at y 122.
    const bool inBar = y >= kWindow.top && y < kWindow.top + 72 && x >= kWindow.left && x < kWindow.right;
    const bool onButton = x >= 1000 && x < 1036 && y >= 70 && y < 98;
    return inBar && !onButton;
}

// Searches all levels below root, so a button can be found from the window as well as from its own
// row. A name that matches nothing gives null, and many callers use the result directly, so the
// names here must be the widgets' object names.
QWidget *child(QWidget *root, const char *name)
{
    return root->findChild<QWidget *>(QLatin1String(name));
}

// The location is looked up at each call. It is only asked for after initTestCase() has switched
// QStandardPaths to test mode, so what is removed and checked is the test copy, not the user's own
// file.
QString lastSchemeFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/last-scheme.json");
}

} // namespace

// Qt Test calls init() and cleanup() around each test function and around each row of a table, so
// every case starts with a newly shown window, and no case may rely on a state or size left by
// another.
class ChromeTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // A slot named like a test with _data added fills that test's table. The pairing is by name
    // alone, so the two must be renamed together.
    void hitTest_data();
    void hitTest();
    void packedCoordinatesAreSigned_data();
    void packedCoordinatesAreSigned();

    void titleBarWidgetTree_data();
    void titleBarWidgetTree();
    void layoutOrder();
    void windowIsFramelessAroundTheForm();
    void captionAreaOfTheTitleBar_data();
    void captionAreaOfTheTitleBar();
    void maximisedWindowHasNoBorder();

    void maximiseButtonFollowsEveryStateChange();
    void minimiseButtonMinimises();
    void closeButtonRunsTheCloseHandling();
    void firstShowWorkRunsOnce();
    void keyboardFocusStartsInTheForm();

    void titleBarAloneReportsItsButtons_data();
    void titleBarAloneReportsItsButtons();
    void titleBarAloneKnowsItsCaption();

private:
    // The window's answer for a point given relative to a widget of the window.
    HitArea hitAt(QWidget *widget, QPoint local) const;

    // Owned by this class, like the window: made in init(), deleted and set back to null in
    // cleanup().
    DialogRecorder *dialogs = nullptr;
    ksTool *window = nullptr;
};

// Runs once, before the first init(). Test mode must be on before a window is made, because
// closing one writes a file under the application data location.
void ChromeTest::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    registerKestrumResources();
}

void ChromeTest::init()
{
    // The recorder is made before the window and deleted after it, so it is there for the window's
    // whole life, constructor and destructor included.
    dialogs = new DialogRecorder;
    window = new ksTool;
    window->move(200, 120);
    window->show();
    // Geometry and screen positions can be relied on only once the window is really on screen. The
    // hit tests and the layout checks read them straight away.
    QVERIFY(QTest::qWaitForWindowExposed(window));
}

void ChromeTest::cleanup()
{
    delete window;
    window = nullptr;
    delete dialogs;
    dialogs = nullptr;
}

// Rows are worked out from kWindow. With a band of 6 the left band is x 100..105, the right one x
// 1094..1099, the top one y 50..55 and the bottom one y 744..749. The values are streamed in the
// order of the columns, so a new column needs a value in every row.
void ChromeTest::hitTest_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<bool>("maximized");
    QTest::addColumn<HitArea>("expected");

    // Corners win over edges; the band is 6 pixels inside the rectangle.
    QTest::newRow("5/5 from top left") << 105 << 55 << false << HitTopLeft;
    QTest::newRow("top left, outermost pixel") << 100 << 50 << false << HitTopLeft;
    QTest::newRow("top right") << 1094 << 55 << false << HitTopRight;
    QTest::newRow("bottom left") << 105 << 744 << false << HitBottomLeft;
    QTest::newRow("bottom right, last pixel") << 1099 << 749 << false << HitBottomRight;
    QTest::newRow("left edge, mid height") << 105 << 400 << false << HitLeft;
    QTest::newRow("right edge, mid height") << 1094 << 400 << false << HitRight;
    QTest::newRow("first column past the left band") << 106 << 400 << false << HitClient;
    QTest::newRow("last column before the right band") << 1093 << 400 << false << HitClient;
    QTest::newRow("bottom edge") << 600 << 744 << false << HitBottom;
    QTest::newRow("row above the bottom band") << 600 << 743 << false << HitClient;
    // The title bar's top six rows resize; the seventh drags.
    QTest::newRow("title bar, row 1") << 600 << 50 << false << HitTop;
    QTest::newRow("title bar, row 6") << 600 << 55 << false << HitTop;
    QTest::newRow("title bar, row 7") << 600 << 56 << false << HitCaption;
    QTest::newRow("title bar, last row") << 600 << 121 << false << HitCaption;
    QTest::newRow("below the title bar") << 600 << 122 << false << HitClient;
    QTest::newRow("on the button") << 1010 << 80 << false << HitClient;
    // x 1093 is past the button (its last column is 1035) and one short of the right band, so the
    // bar's own answer shows. One pixel further, at 1094, the band wins although the predicate
    // still says caption.
    QTest::newRow("right margin outside the band") << 1093 << 80 << false << HitCaption;
    QTest::newRow("right margin inside the band") << 1094 << 80 << false << HitRight;
    // Maximised: no border at all.
    QTest::newRow("maximised, 5/5 over the title bar") << 105 << 55 << true << HitCaption;
    // The same points that resize in a normal window now fall through to the predicate: 100/50 was
    // the top left corner and becomes caption, while points below the bar become client area.
    QTest::newRow("maximised, top left pixel") << 100 << 50 << true << HitCaption;
    QTest::newRow("maximised, 5/5 from bottom left") << 105 << 744 << true << HitClient;
    QTest::newRow("maximised, right edge of the form") << 1099 << 400 << true << HitClient;
    QTest::newRow("maximised, on the button") << 1010 << 80 << true << HitClient;
}

void ChromeTest::hitTest()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(bool, maximized);
    QFETCH(HitArea, expected);
    // The chrome:: prefix is needed: inside this class the plain name hitTest means the test slot,
    // which hides the function.
    QCOMPARE(chrome::hitTest(kWindow, x, y, maximized, fakeCaption), expected);
}

void ChromeTest::packedCoordinatesAreSigned_data()
{
    QTest::addColumn<qint64>("packed");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");

    // The low 16 bits are x and the next 16 are y: 0x0064 is 100 and 0x00C8 is 200.
    QTest::newRow("positive") << qint64(0x00C80064) << 100 << 200;
    // 0xFF38 is 65336 as an unsigned word and 65336 - 65536 = -200 as a signed one. Reading the
    // words as unsigned would put the point far to the right of a monitor that lies to the left.
    QTest::newRow("negative x (monitor to the left)") << qint64(0x00C8FF38) << -200 << 200;
    QTest::newRow("negative y (monitor above)") << qint64(0xFF380064) << 100 << -200;
    // Here the 64-bit value is positive, as its upper half is zero. Both words still have to come
    // out as -1, so the sign must be taken from bit 15 of each word and not from the whole number.
    QTest::newRow("both negative") << qint64(0xFFFFFFFF) << -1 << -1;
    QTest::newRow("extremes") << qint64(0x7FFF8000) << -32768 << 32767;
    // A 64-bit parameter carries the 32-bit value sign-extended; the upper half means nothing.
    QTest::newRow("sign-extended 64-bit parameter") << qint64(0xFFFFFFFFFFF0FFF6LL) << -10 << -16;
}

void ChromeTest::packedCoordinatesAreSigned()
{
    QFETCH(qint64, packed);
    QFETCH(int, x);
    QFETCH(int, y);
    QCOMPARE(signedLowWord(packed), x);
    QCOMPARE(signedHighWord(packed), y);
}

// An empty parentName stands for the window's central widget. The text column is compared for
// labels and buttons only; for plain widgets it is left empty and not looked at.
void ChromeTest::titleBarWidgetTree_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QString>("text");

    QTest::newRow("Root") << "Root" << "QWidget" << "" << "";
    // The title bar is a widget class of its own (ui/titlebar.h); the style sheet's QWidget#TitleBar
    // still matches it.
    QTest::newRow("TitleBar") << "TitleBar" << "TitleBar" << "Root" << "";
    QTest::newRow("WinIcon") << "WinIcon" << "QLabel" << "TitleBar" << "";
    QTest::newRow("WinTitle") << "WinTitle" << "QLabel" << "TitleBar" << QStringLiteral("Velora安装包制作助手");
    QTest::newRow("WinSub") << "WinSub" << "QLabel" << "TitleBar"
                            << QStringLiteral("当前 v1 · Win-%1 · 选择绿色工具目录，一键生成安装包").arg(archTag);
    QTest::newRow("WinBtnRow") << "WinBtnRow" << "QWidget" << "TitleBar" << "";
    // The row's layout holds the buttons, so they end up children of the row widget.
    QTest::newRow("WinCheckBtn") << "WinCheckBtn" << "QPushButton" << "WinBtnRow" << QStringLiteral("检查更新");
    QTest::newRow("WinMinBtn") << "WinMinBtn" << "QPushButton" << "WinBtnRow" << QStringLiteral("\u2014");
    QTest::newRow("WinMaxBtn") << "WinMaxBtn" << "QPushButton" << "WinBtnRow" << QStringLiteral("\u25A1");
    QTest::newRow("WinCloseBtn") << "WinCloseBtn" << "QPushButton" << "WinBtnRow" << QStringLiteral("\u00D7");
}

void ChromeTest::titleBarWidgetTree()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, parentName);
    QFETCH(QString, text);

    // Collects every match instead of the first, so a second widget with the same name fails the
    // test. Code and style sheets that go by the name need it to be unique.
    const QList<QWidget *> found = window->findChildren<QWidget *>(name);
    QCOMPARE(found.size(), 1);
    QWidget *widget = found.first();
    // className() gives the exact class, which is why TitleBar is expected under its own name. The
    // inherits() check below is the one that covers the style sheet, whose QWidget type selector
    // also matches subclasses.
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    QVERIFY(widget->inherits("QWidget"));
    if (parentName.isEmpty())
        QCOMPARE(widget, window->centralWidget());
    else
        QCOMPARE(widget->parentWidget()->objectName(), parentName);
    if (auto *label = qobject_cast<QLabel *>(widget))
        QCOMPARE(label->text(), text);
    // NoFocus keeps the title bar's buttons out of the Tab order; keyboardFocusStartsInTheForm()
    // checks the effect on the real window.
    if (auto *button = qobject_cast<QPushButton *>(widget)) {
        QCOMPARE(button->text(), text);
        QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    }
}

void ChromeTest::layoutOrder()
{
    QWidget *root = window->centralWidget();
    auto *rootLayout = qobject_cast<QVBoxLayout *>(root->layout());
    QVERIFY(rootLayout);
    QCOMPARE(rootLayout->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(rootLayout->spacing(), 0);
    QCOMPARE(rootLayout->count(), 2);
    QCOMPARE(rootLayout->itemAt(0)->widget()->objectName(), QStringLiteral("TitleBar"));
    QCOMPARE(rootLayout->stretch(0), 0);
    QCOMPARE(rootLayout->itemAt(1)->widget()->objectName(), QStringLiteral("centralwidget"));
    // The bar has stretch 0 and the form 1, so all extra height goes to the form while the bar
    // keeps its 72 pixels through equal minimum and maximum heights.
    QCOMPARE(rootLayout->stretch(1), 1);

    QWidget *bar = child(root, "TitleBar");
    QCOMPARE(bar->height(), 72);
    QCOMPARE(bar->minimumHeight(), 72);
    QCOMPARE(bar->maximumHeight(), 72);
    // A QWidget subclass paints a style sheet background only with this attribute set; without it
    // the bar would show whatever lies behind it.
    QVERIFY(bar->testAttribute(Qt::WA_StyledBackground));
    QVERIFY(root->testAttribute(Qt::WA_StyledBackground));
    QVERIFY(window->testAttribute(Qt::WA_StyledBackground));
    auto *barLayout = qobject_cast<QHBoxLayout *>(bar->layout());
    QVERIFY(barLayout);
    QCOMPARE(barLayout->contentsMargins(), QMargins(22, 10, 10, 8));
    QCOMPARE(barLayout->spacing(), 8);
    QCOMPARE(barLayout->count(), 3);
    QCOMPARE(barLayout->itemAt(0)->widget(), child(bar, "WinIcon"));
    QCOMPARE(barLayout->itemAt(0)->alignment(), Qt::AlignVCenter);
    QCOMPARE(barLayout->stretch(1), 1);
    // The middle item is a nested layout, not a widget, so it is reached through layout();
    // widget() would give null here.
    auto *texts = qobject_cast<QVBoxLayout *>(barLayout->itemAt(1)->layout());
    QVERIFY(texts);
    QCOMPARE(texts->spacing(), 2);
    QCOMPARE(texts->itemAt(0)->widget(), child(bar, "WinTitle"));
    QCOMPARE(texts->itemAt(1)->widget(), child(bar, "WinSub"));
    QCOMPARE(barLayout->itemAt(2)->widget(), child(bar, "WinBtnRow"));
    QCOMPARE(barLayout->itemAt(2)->alignment(), Qt::AlignVCenter);

    QLabel *icon = qobject_cast<QLabel *>(child(bar, "WinIcon"));
    QCOMPARE(icon->size(), QSize(36, 36));
    // The null check has to come with the size check: a null pixmap is 0 by 0 and would pass the
    // limit of 36 by itself.
    QVERIFY(!icon->pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(icon->pixmap(Qt::ReturnByValue).width() <= 36 && icon->pixmap(Qt::ReturnByValue).height() <= 36);

    QWidget *row = child(bar, "WinBtnRow");
    auto *rowLayout = qobject_cast<QHBoxLayout *>(row->layout());
    QCOMPARE(rowLayout->spacing(), 6);
    QCOMPARE(rowLayout->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(rowLayout->count(), 4);
    const char *order[] = {"WinCheckBtn", "WinMinBtn", "WinMaxBtn", "WinCloseBtn"};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(rowLayout->itemAt(i)->widget()->objectName(), QLatin1String(order[i]));
        QCOMPARE(rowLayout->itemAt(i)->alignment(), Qt::AlignVCenter);
    }
    // Left to right on screen too, with the style sheet's sizes.
    int previousRight = -1;
    // right() is the last column inside the widget, so a strictly greater x means that neighbours
    // do not overlap. Starting at -1 lets the first button sit at x 0.
    for (const char *name : order) {
        QWidget *button = child(row, name);
        QVERIFY2(button->x() > previousRight, name);
        previousRight = button->geometry().right();
        // Centred in the row (the check button's 1-pixel border comes on top of the style
        // sheet's 28-pixel content height).
        QVERIFY2(qAbs(button->geometry().center().y() - row->rect().center().y()) <= 1, name);
    }
    QCOMPARE(child(row, "WinCheckBtn")->toolTip(), QStringLiteral("检查官网是否有新版本"));
    for (const char *name : {"WinMinBtn", "WinMaxBtn", "WinCloseBtn"})
        QCOMPARE(child(row, name)->size(), QSize(36, 28));
}

void ChromeTest::windowIsFramelessAroundTheForm()
{
    QVERIFY(window->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(window->windowFlags() & Qt::Window);
    // The form moved below the title bar; the status bar stayed where it was.
    QWidget *form = window->findChild<QWidget *>(QStringLiteral("centralwidget"));
    QVERIFY(form);
    QCOMPARE(form->parentWidget(), window->centralWidget());
    QVERIFY(form->findChild<QWidget *>(QStringLiteral("FormScroll")));
    // The cast gives both sides the same pointer type, which QCOMPARE needs.
    QCOMPARE(window->statusBar()->parentWidget(), static_cast<QWidget *>(window));
    QVERIFY(window->statusBar()->isVisible());
    QCOMPARE(child(window, "TitleBar")->mapTo(window, QPoint(0, 0)), QPoint(0, 0));
    QCOMPARE(child(window, "TitleBar")->width(), window->width());
}

// Asks the same question as the table above, but with the real window's rectangle, state and
// caption hook, so it covers the wiring between title bar and window as well as the arithmetic.
HitArea ChromeTest::hitAt(QWidget *widget, QPoint local) const
{
    const QRect frame = window->frameGeometry();
    // Right and bottom are exclusive, so they are built from left + width and top + height.
    // QRect::right() is one less, and with it the resize band would start a column too early.
    const ScreenRect rect{frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height()};
    const QPoint global = widget->mapToGlobal(local);
    return chrome::hitTest(rect, global.x(), global.y(), window->isMaximized(), window->chromeHooks().isCaption);
}

void ChromeTest::captionAreaOfTheTitleBar_data()
{
    QTest::addColumn<QString>("widget");
    // Where, relative to the widget: "centre", or "gap" (between this button and the next),
    // or an explicit point.
    QTest::addColumn<QString>("where");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<HitArea>("expected");

    QTest::newRow("icon") << "WinIcon" << "centre" << QPoint() << HitCaption;
    QTest::newRow("title") << "WinTitle" << "centre" << QPoint() << HitCaption;
    QTest::newRow("subtitle") << "WinSub" << "centre" << QPoint() << HitCaption;
    // Each button is probed at its centre and at its first pixel, so a clickable area that starts
    // a pixel late shows up as caption.
    for (const char *button : {"WinCheckBtn", "WinMinBtn", "WinMaxBtn", "WinCloseBtn"}) {
        QTest::newRow(button) << button << "centre" << QPoint() << HitClient;
        QTest::newRow(qPrintable(QStringLiteral("%1, first pixel").arg(QLatin1String(button))))
            << button << "point" << QPoint(0, 0) << HitClient;
    }
    // There are three gaps between four buttons. The close button gets no such row, because the
    // test needs a next button to the right.
    QTest::newRow("gap check/min") << "WinCheckBtn" << "gap" << QPoint() << HitCaption;
    QTest::newRow("gap min/max") << "WinMinBtn" << "gap" << QPoint() << HitCaption;
    QTest::newRow("gap max/close") << "WinMaxBtn" << "gap" << QPoint() << HitCaption;
    // The bar's right margin is 10 pixels; the outer 6 of them resize.
    QTest::newRow("right margin, outside the band") << "TitleBar" << "from right" << QPoint(7, 36) << HitCaption;
    // For "from right" the point's x is a distance from the right edge. In a bar 980 wide, 6 gives
    // x 974, the first column of the band, while 7 gives 973, the last one before it.
    QTest::newRow("right margin, inside the band") << "TitleBar" << "from right" << QPoint(6, 36) << HitRight;
    QTest::newRow("title bar, row 6") << "TitleBar" << "point" << QPoint(500, 5) << HitTop;
    QTest::newRow("title bar, row 7") << "TitleBar" << "point" << QPoint(500, 6) << HitCaption;
    QTest::newRow("title bar, bottom row") << "TitleBar" << "point" << QPoint(500, 71) << HitCaption;
    QTest::newRow("title bar, top left") << "TitleBar" << "point" << QPoint(5, 5) << HitTopLeft;
    QTest::newRow("just below the title bar") << "TitleBar" << "point" << QPoint(500, 72) << HitClient;
    QTest::newRow("form") << "FormScroll" << "centre" << QPoint() << HitClient;
    QTest::newRow("build button") << "btnBuild" << "centre" << QPoint() << HitClient;
}

void ChromeTest::captionAreaOfTheTitleBar()
{
    QFETCH(QString, widget);
    QFETCH(QString, where);
    QFETCH(QPoint, point);
    QFETCH(HitArea, expected);

    // The size is set before any rectangle is read, so that x 500 in the table falls between the
    // icon and the buttons.
    window->resize(980, 860);
    QWidget *target = window->findChild<QWidget *>(widget);
    QVERIFY2(target, qPrintable(widget));
    QPoint local = point;
    if (where == QLatin1String("centre")) {
        local = target->rect().center();
    } else if (where == QLatin1String("from right")) {
        local = QPoint(target->width() - point.x(), point.y());
    } else if (where == QLatin1String("gap")) {
        // Midway between this button's right edge and the next one's left edge.
        QWidget *row = target->parentWidget();
        const QList<QPushButton *> buttons = row->findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly);
        QWidget *next = nullptr;
        // findChildren() does not promise an order on screen, so the neighbour is picked by
        // position: the smallest x that is still greater than the target's.
        for (QPushButton *button : buttons)
            if (button->x() > target->x() && (!next || button->x() < next->x()))
                next = button;
        QVERIFY(next);
        // right() is the last pixel of the button, hence the extra -1: a button at x 100 that is
        // 36 wide ends at 135, and a neighbour at 142 leaves 142 - 135 - 1 = 6 free pixels. Offset
        // width + 2 is then the third of them.
        QCOMPARE(next->x() - target->geometry().right() - 1, 6);
        local = QPoint(target->width() + 2, target->height() / 2);
    }
    QCOMPARE(hitAt(target, local), expected);
}

void ChromeTest::maximisedWindowHasNoBorder()
{
    window->showMaximized();
    // The window system may apply the new state later, so the test waits for it before it takes
    // any measurements.
    QTRY_VERIFY(window->isMaximized());
    QWidget *bar = child(window, "TitleBar");
    // In a normal window this point is in the top left corner and would resize.
    QCOMPARE(hitAt(bar, QPoint(2, 2)), HitCaption);
    QCOMPARE(hitAt(bar, QPoint(bar->width() - 3, 3)), HitCaption);
    QCOMPARE(hitAt(window, QPoint(2, window->height() - 3)), HitClient);
    QCOMPARE(hitAt(child(window, "WinCloseBtn"), QPoint(1, 1)), HitClient);
}

void ChromeTest::maximiseButtonFollowsEveryStateChange()
{
    auto *maxButton = qobject_cast<QPushButton *>(child(window, "WinMaxBtn"));
    QCOMPARE(maxButton->text(), QStringLiteral("□"));

    QTest::mouseClick(maxButton, Qt::LeftButton);
    QTRY_VERIFY(window->isMaximized());
    QCOMPARE(maxButton->text(), QStringLiteral("❐"));
    QTest::mouseClick(maxButton, Qt::LeftButton);
    QTRY_VERIFY(!window->isMaximized());
    QCOMPARE(maxButton->text(), QStringLiteral("□"));

    // Maximised or restored by anything else (the system, a keyboard shortcut): the text follows.
    window->setWindowState(Qt::WindowMaximized);
    QTRY_COMPARE(maxButton->text(), QStringLiteral("❐"));
    window->setWindowState(Qt::WindowNoState);
    QTRY_COMPARE(maxButton->text(), QStringLiteral("□"));
    // A window can be minimised and maximised at once. The button follows the maximised flag
    // alone, so it shows the restore sign here.
    window->setWindowState(Qt::WindowMinimized | Qt::WindowMaximized);
    QTRY_COMPARE(maxButton->text(), QStringLiteral("❐"));
}

void ChromeTest::minimiseButtonMinimises()
{
    QTest::mouseClick(qobject_cast<QPushButton *>(child(window, "WinMinBtn")), Qt::LeftButton);
    QTRY_VERIFY(window->isMinimized());
}

void ChromeTest::closeButtonRunsTheCloseHandling()
{
    // A file left by an earlier run would make the check below pass without any saving, so it goes
    // first.
    QFile::remove(lastSchemeFile());
    QTest::mouseClick(qobject_cast<QPushButton *>(child(window, "WinCloseBtn")), Qt::LeftButton);
    // Closing must only hide the window, not delete it: the pointer is used here and cleanup()
    // deletes it afterwards.
    QTRY_VERIFY(!window->isVisible());
    // The close handling saved the form.
    QVERIFY(QFile::exists(lastSchemeFile()));
    QFile::remove(lastSchemeFile());
}

void ChromeTest::firstShowWorkRunsOnce()
{
    const auto filters = [this] {
        return window->findChildren<QObject *>(QStringLiteral("SystemMoveResizeFilter"), Qt::FindDirectChildrenOnly)
            .size();
    };
    // init() has already shown the window once, so the filter is there before the test does
    // anything. Hiding, showing, minimising and restoring then send further show events, and the
    // count must stay at one.
    QCOMPARE(filters(), 1);
    window->hide();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->showMinimized();
    window->showNormal();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(filters(), 1);
}

void ChromeTest::keyboardFocusStartsInTheForm()
{
    // An application without an active window has no focus widget, so the window is activated
    // before the focus is read.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    QWidget *bar = child(window, "TitleBar");
    QVERIFY2(!bar->isAncestorOf(focus), qPrintable(focus->objectName()));
    // Tabbing through the whole window never lands on a title-bar button.
    for (int i = 0; i < 60; ++i) {
        // The focus widget is asked for anew at each step because every Tab moves it; the key has
        // to go to the widget that holds the focus now.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY2(!bar->isAncestorOf(QApplication::focusWidget()), qPrintable(QApplication::focusWidget()->objectName()));
    }
}

// The title bar without a window: each button reports its own signal and no other, and does
// nothing to the bar's own window.
void ChromeTest::titleBarAloneReportsItsButtons_data()
{
    // signalIndex is the position of the expected signal in the list of spies built by the test,
    // so the rows and that list must keep the same order.
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("signalIndex");
    QTest::newRow("check") << "WinCheckBtn" << 0;
    QTest::newRow("minimise") << "WinMinBtn" << 1;
    QTest::newRow("maximise") << "WinMaxBtn" << 2;
    QTest::newRow("close") << "WinCloseBtn" << 3;
}

void ChromeTest::titleBarAloneReportsItsButtons()
{
    QFETCH(QString, button);
    QFETCH(int, signalIndex);
    TitleBar bar;
    bar.resize(980, 72);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QSignalSpy check(&bar, &TitleBar::updateCheckRequested);
    QSignalSpy minimise(&bar, &TitleBar::minimizeRequested);
    QSignalSpy maximise(&bar, &TitleBar::maximizeToggleRequested);
    QSignalSpy close(&bar, &TitleBar::closeRequested);
    const QList<QSignalSpy *> spies = {&check, &minimise, &maximise, &close};

    auto *target = bar.findChild<QPushButton *>(button);
    QVERIFY(target);
    QTest::mouseClick(target, Qt::LeftButton);
    // Looks at all four counts, so a button that sends a second signal besides its own fails, as
    // does one that sends its own twice.
    for (int i = 0; i < spies.size(); ++i)
        QCOMPARE(spies[i]->count(), i == signalIndex ? 1 : 0);
    QVERIFY(bar.isVisible());
    QVERIFY(!bar.isMinimized() && !bar.isMaximized());
    QCOMPARE(bar.findChild<QPushButton *>(QStringLiteral("WinMaxBtn"))->text(), QStringLiteral("□"));

    // The maximise button's text is the window's to set, either way and more than once.
    for (bool maximized : {true, true, false, true, false}) {
        bar.setMaximized(maximized);
        QCOMPARE(bar.findChild<QPushButton *>(QStringLiteral("WinMaxBtn"))->text(),
                 maximized ? QStringLiteral("❐") : QStringLiteral("□"));
    }
}

void ChromeTest::titleBarAloneKnowsItsCaption()
{
    TitleBar bar;
    bar.resize(980, 72);
    // Moved away from the screen's origin so that global and local coordinates differ, and a
    // mix-up between them can show.
    bar.move(40, 30);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    const auto caption = [&bar](QWidget *widget, QPoint local) {
        const QPoint global = widget->mapToGlobal(local);
        return bar.isCaptionPoint(global.x(), global.y());
    };
    QVERIFY(caption(&bar, QPoint(0, 0)));
    QVERIFY(caption(&bar, QPoint(bar.width() - 1, bar.height() - 1)));
    // width() is one past the last column and height() one past the last row, so both are already
    // outside, while the corner at width - 1 and height - 1 above still belongs to the caption.
    QVERIFY(!caption(&bar, QPoint(bar.width(), 10)));
    QVERIFY(!caption(&bar, QPoint(10, bar.height())));
    QVERIFY(!caption(&bar, QPoint(-1, 10)));
    QVERIFY(caption(child(&bar, "WinTitle"), QPoint(1, 1)));
    for (const char *name : {"WinCheckBtn", "WinMinBtn", "WinMaxBtn", "WinCloseBtn"}) {
        QWidget *button = child(&bar, name);
        QVERIFY2(!caption(button, QPoint(0, 0)), name);
        QVERIFY2(!caption(button, button->rect().center()), name);
        // One pixel past the button's right edge is the gap before the next button or, after the
        // close button, the bar's right margin. Either way the window can be dragged there.
        QVERIFY2(caption(button, QPoint(button->width() + 1, button->height() / 2)), name);
    }
}

// Creates a QApplication, which widgets need. The .moc file is included below because the class
// with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(ChromeTest)
#include "test_chrome.moc"

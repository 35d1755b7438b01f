// The chrome with a real window manager: on an X display (xvfb-run) managed by openbox, which
// honours _NET_WM_MOVERESIZE, real pointer input (XTest) on the title bar moves the window, on
// the border resizes it, double clicks on the caption maximise and restore, the title bar's buttons
// still get their clicks, and the cursor shows the border under it.
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QWindow>
#include <QtTest>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "resources/resources.h"
#include "support/dialogrecorder.h"
#include "ui/kstool.h"

extern char **environ;

namespace {

// Real pointer input, through a connection of its own to the display the application uses.
class Pointer {
public:
    Pointer() : display(XOpenDisplay(nullptr)) {}
    ~Pointer()
    {
        if (display)
            XCloseDisplay(display);
    }
    bool isOpen() const { return display != nullptr; }

    void moveTo(QPoint global)
    {
        XTestFakeMotionEvent(display, -1, global.x(), global.y(), CurrentTime);
        XFlush(display);
        QTest::qWait(30);
    }
    void press() { button(True, 120); }
    void release() { button(False, 120); }
    // Press, move there in steps as a hand would, release.
    void drag(QPoint from, QPoint by)
    {
        moveTo(from);
        press();
        for (int step = 1; step <= 10; ++step)
            moveTo(from + by * step / 10);
        release();
    }
    void click(QPoint at)
    {
        moveTo(at);
        press();
        release();
    }
    // Two clicks at a hand's pace, well inside the double-click interval.
    void doubleClick(QPoint at)
    {
        moveTo(at);
        for (int i = 0; i < 2; ++i) {
            button(True, 50);
            button(False, 50);
        }
        QTest::qWait(200);
    }

private:
    void button(Bool down, int waitMs)
    {
        XTestFakeButtonEvent(display, 1, down, CurrentTime);
        XFlush(display);
        QTest::qWait(waitMs);
    }

    Display *display;
};

// openbox on the test's display, for as long as the test runs.
class WindowManager {
public:
    bool start()
    {
        char program[] = "openbox";
        char noSession[] = "--sm-disable";
        char *argv[] = {program, noSession, nullptr};
        if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0)
            return false;
        return waitUntilManaging();
    }
    ~WindowManager()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }

private:
    // A window manager announces itself with _NET_SUPPORTING_WM_CHECK on the root window; Qt
    // reads what it supports when it connects, so the application must start after that.
    static bool waitUntilManaging()
    {
        Display *display = XOpenDisplay(nullptr);
        if (!display)
            return false;
        const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        bool managing = false;
        for (int waited = 0; waited < 10000 && !managing; waited += 50) {
            Atom type = None;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char *data = nullptr;
            if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, AnyPropertyType, &type,
                                   &format, &items, &after, &data) == Success &&
                items == 1)
                managing = true;
            if (data)
                XFree(data);
            if (!managing)
                usleep(50 * 1000);
        }
        XCloseDisplay(display);
        return managing;
    }

    pid_t pid = 0;
};

WindowManager *windowManager = nullptr;

} // namespace

class ChromeWindowManagerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dragOnTheTitleBarMovesTheWindow();
    void dragOnTheBorderResizesTheWindow_data();
    void dragOnTheBorderResizesTheWindow();
    void titleBarButtonsStillGetTheirClicks();
    void doubleClickOnTheCaptionMaximisesAndRestores();
    void cursorShowsTheBorderUnderIt();

private:
    QPoint titleTextPoint() const;

    Pointer pointer;
    DialogRecorder *dialogs = nullptr;
    ksTool *window = nullptr;
};

void ChromeWindowManagerTest::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY(pointer.isOpen());
    QStandardPaths::setTestModeEnabled(true);
    registerKestrumResources();
}

void ChromeWindowManagerTest::init()
{
    dialogs = new DialogRecorder;
    window = new ksTool;
    window->resize(900, 680);
    window->move(150, 120);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Let the window manager finish placing it.
    QTest::qWait(300);
    pointer.moveTo(QPoint(5, 5));
}

void ChromeWindowManagerTest::cleanup()
{
    delete window;
    window = nullptr;
    delete dialogs;
    dialogs = nullptr;
    QTest::qWait(100);
}

// A point on the title text, which is caption area.
QPoint ChromeWindowManagerTest::titleTextPoint() const
{
    auto *title = window->findChild<QLabel *>(QStringLiteral("WinTitle"));
    return title->mapToGlobal(title->rect().center());
}

void ChromeWindowManagerTest::dragOnTheTitleBarMovesTheWindow()
{
    const QPoint start = window->pos();
    const QSize size = window->size();
    pointer.drag(titleTextPoint(), QPoint(120, 90));
    QTRY_COMPARE(window->pos(), start + QPoint(120, 90));
    QCOMPARE(window->size(), size);

    // From the empty title bar between the texts and the buttons as well.
    auto *bar = window->findChild<QWidget *>(QStringLiteral("TitleBar"));
    pointer.drag(bar->mapToGlobal(QPoint(bar->width() / 2 + 60, 40)), QPoint(-70, -30));
    QTRY_COMPARE(window->pos(), start + QPoint(50, 60));
}

void ChromeWindowManagerTest::dragOnTheBorderResizesTheWindow_data()
{
    QTest::addColumn<QPointF>("grip"); // relative to the window: 0 left/top .. 1 right/bottom
    QTest::addColumn<QPoint>("offset"); // pixels from that point, inwards
    QTest::addColumn<QPoint>("by");
    QTest::addColumn<QRect>("change"); // expected change of x, y, width, height

    QTest::newRow("bottom right corner") << QPointF(1, 1) << QPoint(-2, -2) << QPoint(70, 50) << QRect(0, 0, 70, 50);
    QTest::newRow("right edge") << QPointF(1, 0.5) << QPoint(-3, 0) << QPoint(60, 40) << QRect(0, 0, 60, 0);
    QTest::newRow("bottom edge") << QPointF(0.5, 1) << QPoint(0, -3) << QPoint(40, 45) << QRect(0, 0, 0, 45);
    QTest::newRow("left edge") << QPointF(0, 0.5) << QPoint(2, 0) << QPoint(-50, 30) << QRect(-50, 0, 50, 0);
    // The top band of the title bar resizes rather than moves.
    QTest::newRow("top edge over the title bar") << QPointF(0.5, 0) << QPoint(0, 2) << QPoint(30, -40)
                                                 << QRect(0, -40, 0, 40);
}

void ChromeWindowManagerTest::dragOnTheBorderResizesTheWindow()
{
    QFETCH(QPointF, grip);
    QFETCH(QPoint, offset);
    QFETCH(QPoint, by);
    QFETCH(QRect, change);

    const QRect before = window->geometry();
    const QPoint at(before.x() + qRound(grip.x() * (before.width() - 1)),
                    before.y() + qRound(grip.y() * (before.height() - 1)));
    pointer.drag(at + offset, by);
    const QRect expected(before.x() + change.x(), before.y() + change.y(), before.width() + change.width(),
                         before.height() + change.height());
    QTRY_COMPARE(window->geometry(), expected);
}

void ChromeWindowManagerTest::titleBarButtonsStillGetTheirClicks()
{
    auto *maxButton = window->findChild<QPushButton *>(QStringLiteral("WinMaxBtn"));
    pointer.click(maxButton->mapToGlobal(maxButton->rect().center()));
    QTRY_VERIFY(window->isMaximized());
    QCOMPARE(maxButton->text(), QStringLiteral("❐"));
    // Maximised by the window manager, the window fills the screen's available area.
    QTRY_COMPARE(window->geometry(), window->screen()->availableGeometry());

    pointer.click(maxButton->mapToGlobal(maxButton->rect().center()));
    QTRY_VERIFY(!window->isMaximized());
    QCOMPARE(maxButton->text(), QStringLiteral("□"));

    auto *closeButton = window->findChild<QPushButton *>(QStringLiteral("WinCloseBtn"));
    pointer.click(closeButton->mapToGlobal(closeButton->rect().center()));
    QTRY_VERIFY(!window->isVisible());
}

void ChromeWindowManagerTest::doubleClickOnTheCaptionMaximisesAndRestores()
{
    const QRect normal = window->geometry();
    auto *maxButton = window->findChild<QPushButton *>(QStringLiteral("WinMaxBtn"));
    pointer.doubleClick(titleTextPoint());
    QTRY_VERIFY(window->isMaximized());
    QCOMPARE(maxButton->text(), QStringLiteral("❐"));
    QTRY_COMPARE(window->geometry(), window->screen()->availableGeometry());

    pointer.doubleClick(titleTextPoint());
    QTRY_VERIFY(!window->isMaximized());
    QCOMPARE(maxButton->text(), QStringLiteral("□"));
    QTRY_COMPARE(window->geometry(), normal);
}

void ChromeWindowManagerTest::cursorShowsTheBorderUnderIt()
{
    const QRect frame = window->geometry();
    QWindow *handle = window->windowHandle();
    pointer.moveTo(QPoint(frame.center().x(), frame.center().y()));
    pointer.moveTo(QPoint(frame.right() - 2, frame.center().y()));
    QTRY_COMPARE(handle->cursor().shape(), Qt::SizeHorCursor);
    pointer.moveTo(QPoint(frame.right() - 1, frame.bottom() - 1));
    QTRY_COMPARE(handle->cursor().shape(), Qt::SizeFDiagCursor);
    pointer.moveTo(QPoint(frame.left() + 1, frame.bottom() - 1));
    QTRY_COMPARE(handle->cursor().shape(), Qt::SizeBDiagCursor);
    pointer.moveTo(QPoint(frame.center().x(), frame.top() + 1));
    QTRY_COMPARE(handle->cursor().shape(), Qt::SizeVerCursor);

    // Back inside, the widget under the pointer has its own cursor again.
    auto *closeButton = window->findChild<QPushButton *>(QStringLiteral("WinCloseBtn"));
    pointer.moveTo(closeButton->mapToGlobal(closeButton->rect().center()));
    QTRY_COMPARE(handle->cursor().shape(), Qt::PointingHandCursor);
    pointer.moveTo(QPoint(frame.right() - 2, frame.center().y()));
    QTRY_COMPARE(handle->cursor().shape(), Qt::SizeHorCursor);
    pointer.moveTo(titleTextPoint());
    QTRY_COMPARE(handle->cursor().shape(), Qt::ArrowCursor);
}

int main(int argc, char **argv)
{
    // The window manager must be there before the application connects to the display.
    WindowManager manager;
    if (!manager.start()) {
        fprintf(stderr, "openbox could not be started on DISPLAY=%s\n", qgetenv("DISPLAY").constData());
        return 1;
    }
    windowManager = &manager;
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    ChromeWindowManagerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_chrome_wm.moc"

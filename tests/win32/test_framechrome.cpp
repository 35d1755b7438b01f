// The native half of the frameless window chrome (platform/win32/framechrome.cpp) on real windows
// under wine. The windows are plain pop-ups, as a frameless Qt window is; the "chrome" class
// answers WM_NCCALCSIZE and WM_NCHITTEST through the functions under test, the way the main
// window's native event handler does, with a 72-pixel title bar that holds one 36 × 28 button 10
// pixels from the right edge. The "plain" class leaves both messages to the system, which shows
// what the functions change. Real mouse input then drags, resizes and double-clicks them. The test
// runs on a screen with a panel (tests/wine/workarea.sh), so maximising onto the work area differs
// from filling the monitor.

#include "wininput.h"
#include "winrects.h"
#include "wintest.h"

#include "platform/win32/framechrome.h"

#include <windows.h>

#include <cstdio>

using wintest::checkRect;
using wintest::clientRectOnScreen;
using wintest::noteRect;
using wintest::sameRect;
using wintest::windowRect;

namespace {

const wchar_t kChromeClass[] = L"KestrumChromeTest";
const wchar_t kPlainClass[] = L"KestrumPlainTest";
// A frameless window's bits; applyNativeFrame must keep every one of them.
constexpr DWORD kPopupStyle = WS_POPUP | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_SYSMENU;

constexpr int kTitleBarHeight = 72;
constexpr int kWidth = 400;
constexpr int kHeight = 300;
// The button: x from right − 46 to right − 10, y from 22 to 50 (client coordinates).
constexpr int kButtonRightMargin = 10;
constexpr int kButtonWidth = 36;
constexpr int kButtonTop = 22;
constexpr int kButtonBottom = 50;

// The title bar in client coordinates, away from its button, as the main window decides it.
bool isCaption(HWND window, int x, int y)
{
    POINT point = {x, y};
    ScreenToClient(window, &point);
    RECT client = {};
    GetClientRect(window, &client);
    if (point.x < 0 || point.x >= client.right || point.y < 0 || point.y >= kTitleBarHeight)
        return false;
    const bool overButton = point.x >= client.right - kButtonRightMargin - kButtonWidth &&
                            point.x < client.right - kButtonRightMargin && point.y >= kButtonTop &&
                            point.y < kButtonBottom;
    return !overButton;
}

LRESULT CALLBACK chromeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCCALCSIZE:
        return chrome::calcClientSize(window, wParam, lParam);
    case WM_NCHITTEST:
        return chrome::nonClientHitTest(window, lParam, [window](int x, int y) { return isCaption(window, x, y); });
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

bool registerClass(const wchar_t *name, WNDPROC procedure)
{
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = name;
    return RegisterClassExW(&windowClass) != 0;
}

void pump()
{
    wintest::waitUntil([] { return false; }, 0);
}

// A shown pop-up at (x, y), kWidth × kHeight, with the native frame applied as at first show.
HWND makeWindow(const wchar_t *windowClass, int x, int y)
{
    HWND window = CreateWindowExW(0, windowClass, L"Kestrum chrome test", kPopupStyle, x, y, kWidth, kHeight, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!window)
        return nullptr;
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    chrome::applyNativeFrame(window);
    pump();
    return window;
}

MONITORINFO monitorOf(HWND window)
{
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    return monitor;
}

// --- applyNativeFrame ----------------------------------------------------------------------------

void styleBitsAreAddedAndKept()
{
    HWND window = CreateWindowExW(0, kPlainClass, L"Kestrum chrome test", kPopupStyle, 140, 120, kWidth, kHeight,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!CHECK(window != nullptr))
        return;
    ShowWindow(window, SW_SHOWNORMAL);
    pump();
    const RECT before = windowRect(window);
    const DWORD styleBefore = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    CHECK((styleBefore & WS_THICKFRAME) == 0);
    CHECK((styleBefore & WS_CAPTION) != WS_CAPTION);
    CHECK((styleBefore & WS_MAXIMIZEBOX) == 0);
    CHECK((styleBefore & WS_MINIMIZEBOX) == 0);

    chrome::applyNativeFrame(window);
    pump();

    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    CHECK((style & WS_CAPTION) == WS_CAPTION);
    CHECK((style & WS_THICKFRAME) == WS_THICKFRAME);
    CHECK((style & WS_MAXIMIZEBOX) == WS_MAXIMIZEBOX);
    CHECK((style & WS_MINIMIZEBOX) == WS_MINIMIZEBOX);
    CHECK((style & kPopupStyle) == kPopupStyle);
    CHECK((style & WS_VISIBLE) == WS_VISIBLE);
    // Neither moved nor resized, only the frame recomputed.
    const RECT after = windowRect(window);
    checkRect(CHECK(sameRect(after, before)), "window after the frame work", after, before);
    // Left to the system, the new styles give the window a frame and a caption of its own: this is
    // what the chrome's size calculation takes away (checked below), so its checks mean something.
    const RECT client = clientRectOnScreen(window);
    CHECK(client.top > after.top);
    CHECK(client.right - client.left < after.right - after.left);
    DestroyWindow(window);
}

// --- calcClientSize -----------------------------------------------------------------------------

// What the function does with a proposed rectangle; `*result` receives the message result.
RECT calculated(HWND window, bool validRects, LRESULT *result)
{
    const RECT proposed = {11, 22, 333, 444};
    NCCALCSIZE_PARAMS params = {};
    params.rgrc[0] = proposed;
    params.rgrc[1] = proposed;
    params.rgrc[2] = proposed;
    RECT single = proposed;
    // With a first parameter of FALSE the system passes a single rectangle.
    *result = validRects ? chrome::calcClientSize(window, TRUE, reinterpret_cast<LPARAM>(&params))
                         : chrome::calcClientSize(window, FALSE, reinterpret_cast<LPARAM>(&single));
    return validRects ? params.rgrc[0] : single;
}

void clientSizeCalculation()
{
    HWND window = makeWindow(kChromeClass, 100, 90);
    if (!CHECK(window != nullptr))
        return;
    const RECT proposed = {11, 22, 333, 444};
    const RECT restored = windowRect(window);

    // Normal window: the whole window is client area, nothing is drawn around it.
    for (const bool validRects : {true, false}) {
        LRESULT result = -1;
        const RECT rect = calculated(window, validRects, &result);
        CHECK(result == 0);
        checkRect(CHECK(sameRect(rect, proposed)), "normal window", rect, proposed);
    }
    RECT client = clientRectOnScreen(window);
    checkRect(CHECK(sameRect(client, restored)), "client area of a normal window", client, restored);

    ShowWindow(window, SW_MAXIMIZE);
    // Wine hands the maximise to the X window manager, which answers when it gets to it.
    if (CHECK(wintest::waitUntil([window] { return IsZoomed(window) != FALSE; }, 5000))) {
        pump();
        const MONITORINFO monitor = monitorOf(window);
        const RECT work = monitor.rcWork;
        // The test runs with a panel on the screen (tests/wine/workarea.sh): the work area is not
        // the whole monitor, so filling the monitor instead would show.
        CHECK(!sameRect(work, monitor.rcMonitor));
        LRESULT result = -1;
        RECT rect = calculated(window, true, &result);
        CHECK(result == 0);
        checkRect(CHECK(sameRect(rect, work)), "maximised, proposed client", rect, work);
        result = -1;
        rect = calculated(window, false, &result);
        CHECK(result == 0);
        checkRect(CHECK(sameRect(rect, proposed)), "maximised, single rectangle", rect, proposed);

        // Through the window procedure: the maximised window's client area is the work area.
        client = clientRectOnScreen(window);
        checkRect(CHECK(sameRect(client, work)), "client area of the maximised window", client, work);
    }

    ShowWindow(window, SW_RESTORE);
    CHECK(wintest::waitUntil([&] { return !IsZoomed(window) && sameRect(windowRect(window), restored); }, 5000));
    const RECT back = windowRect(window);
    checkRect(CHECK(sameRect(back, restored)), "restored window", back, restored);
    client = clientRectOnScreen(window);
    checkRect(CHECK(sameRect(client, restored)), "client area after restoring", client, restored);
    DestroyWindow(window);
}

// --- nonClientHitTest ---------------------------------------------------------------------------

// A point given from the window's edges: x ≥ 0 counts from the left edge, x < 0 from the right one
// (−1 is the last column), and likewise y from the top or the bottom.
struct Probe {
    const char *name;
    int x;
    int y;
    LRESULT expected;
};

POINT probePoint(const RECT &rect, const Probe &probe)
{
    return {probe.x >= 0 ? rect.left + probe.x : rect.right + probe.x,
            probe.y >= 0 ? rect.top + probe.y : rect.bottom + probe.y};
}

const int kButtonX = -kButtonRightMargin - kButtonWidth / 2; // the button's middle
const int kButtonY = (kButtonTop + kButtonBottom) / 2;

const Probe kNormalProbes[] = {
    {"top-left corner", 5, 5, HTTOPLEFT},
    {"top-left pixel", 0, 0, HTTOPLEFT},
    {"top band beside the corner", 6, 5, HTTOP},
    {"left band below the corner", 5, 6, HTLEFT},
    {"top-right corner", -6, 5, HTTOPRIGHT},
    {"top band beside the right corner", -7, 0, HTTOP},
    {"bottom-left corner", 5, -6, HTBOTTOMLEFT},
    {"bottom-right pixel", -1, -1, HTBOTTOMRIGHT},
    {"bottom-right corner, inner edge", -6, -6, HTBOTTOMRIGHT},
    {"left edge", 0, 150, HTLEFT},
    {"right edge", -1, 150, HTRIGHT},
    {"top edge over the title bar", 200, 0, HTTOP},
    {"6th row of the title bar", 200, 5, HTTOP},
    {"7th row of the title bar", 200, 6, HTCAPTION},
    {"last row of the title bar", 200, kTitleBarHeight - 1, HTCAPTION},
    {"first row below the title bar", 200, kTitleBarHeight, HTCLIENT},
    {"bottom edge", 200, -1, HTBOTTOM},
    {"above the bottom band", 200, -7, HTCLIENT},
    {"over the button", kButtonX, kButtonY, HTCLIENT},
    {"left of the button", -kButtonRightMargin - kButtonWidth - 1, kButtonY, HTCAPTION},
    {"right margin outside the border", -8, kButtonY, HTCAPTION},
    {"right margin inside the border", -6, kButtonY, HTRIGHT},
};

// A maximised window has no resize band: the same edges are caption over the title bar and client
// elsewhere.
const Probe kMaximisedProbes[] = {
    {"top-left corner", 5, 5, HTCAPTION},
    {"top-left pixel", 0, 0, HTCAPTION},
    {"top-right pixel", -1, 0, HTCAPTION},
    {"right margin", -2, kButtonY, HTCAPTION},
    {"over the button", kButtonX, kButtonY, HTCLIENT},
    {"bottom-right pixel", -1, -1, HTCLIENT},
    {"left edge below the title bar", 0, 150, HTCLIENT},
};

// Asks the window itself with the packed screen point, as the system does.
void checkProbes(HWND window, const RECT &rect, const Probe *probes, size_t count, const char *where)
{
    for (size_t i = 0; i < count; ++i) {
        const POINT point = probePoint(rect, probes[i]);
        const LRESULT area =
            SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y)));
        if (!CHECK(area == probes[i].expected))
            std::fprintf(stderr, "  %s, %s (%ld, %ld): %ld, expected %ld\n", where, probes[i].name, point.x, point.y,
                         static_cast<long>(area), static_cast<long>(probes[i].expected));
    }
}

void hitTestTable()
{
    HWND window = makeWindow(kChromeClass, 100, 90);
    if (!CHECK(window != nullptr))
        return;
    checkProbes(window, windowRect(window), kNormalProbes, ARRAYSIZE(kNormalProbes), "at 100,90");

    // Left of and above the primary monitor: the packed coordinates are negative 16-bit values.
    SetWindowPos(window, nullptr, -300, -50, kWidth, kHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    wintest::waitUntil([window] { return windowRect(window).left == -300 && windowRect(window).top == -50; }, 5000);
    const RECT offScreen = windowRect(window);
    if (CHECK(offScreen.left == -300 && offScreen.top == -50))
        checkProbes(window, offScreen, kNormalProbes, ARRAYSIZE(kNormalProbes), "at -300,-50");
    // The same through the function directly, with the point a message from the far left carries.
    const LPARAM packed = MAKELPARAM(static_cast<WORD>(-295), static_cast<WORD>(-45));
    CHECK(chrome::nonClientHitTest(window, packed, [window](int x, int y) { return isCaption(window, x, y); }) ==
          chrome::HitTopLeft);

    ShowWindow(window, SW_MAXIMIZE);
    // The window manager answers the maximise when it gets to it (a loaded machine: later).
    if (CHECK(wintest::waitUntil([window] { return IsZoomed(window) != FALSE; }, 5000))) {
        pump();
        // Measured from the client area: the window rectangle of a maximised window may reach past
        // the monitor.
        const RECT client = clientRectOnScreen(window);
        checkProbes(window, client, kMaximisedProbes, ARRAYSIZE(kMaximisedProbes), "maximised");
    }
    DestroyWindow(window);
}

// --- real input -----------------------------------------------------------------------------------

struct Drag {
    const char *name;
    Probe start;    // where the press lands; `expected` is the area the window reports there
    POINT distance; // how far the cursor is carried
    RECT change;    // expected change of each edge of the window rectangle
};

const Drag kDrags[] = {
    {"title bar", {"title bar", 200, 30, HTCAPTION}, {120, 80}, {120, 80, 120, 80}},
    {"bottom-right corner", {"bottom-right corner", -2, -2, HTBOTTOMRIGHT}, {60, 40}, {0, 0, 60, 40}},
    {"top-left corner", {"top-left corner", 2, 2, HTTOPLEFT}, {-30, -20}, {-30, -20, 0, 0}},
    {"left edge", {"left edge", 1, 150, HTLEFT}, {25, 0}, {25, 0, 0, 0}},
    {"button", {"button", kButtonX, kButtonY, HTCLIENT}, {90, 60}, {0, 0, 0, 0}},
    {"form", {"form", 200, 150, HTCLIENT}, {90, 60}, {0, 0, 0, 0}},
};

struct DragHand {
    POINT from;
    POINT to;
    DWORD thread;
    bool expectLoop;
    bool sent = false;
    wintest::MouseHold seen;
};

DWORD WINAPI moveHand(void *data)
{
    auto *hand = static_cast<DragHand *>(data);
    // Nothing in the client area takes the mouse; a short wait is enough to know.
    hand->sent =
        wintest::dragAsUser(hand->from, hand->to, 8, hand->thread, hand->expectLoop ? 10000 : 500, &hand->seen);
    return 0;
}

void realDrags()
{
    for (const Drag &drag : kDrags) {
        HWND window = makeWindow(kChromeClass, 300, 250);
        if (!CHECK(window != nullptr))
            return;
        SetForegroundWindow(window);
        pump();
        const RECT before = windowRect(window);
        const POINT from = probePoint(before, drag.start);
        const POINT to = {from.x + drag.distance.x, from.y + drag.distance.y};
        const LRESULT area =
            SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(static_cast<WORD>(from.x), static_cast<WORD>(from.y)));
        if (!CHECK(area == drag.start.expected))
            std::fprintf(stderr, "  drag from the %s: area %ld\n", drag.name, static_cast<long>(area));

        const RECT expected = {before.left + drag.change.left, before.top + drag.change.top,
                               before.right + drag.change.right, before.bottom + drag.change.bottom};
        // The press on a caption or border runs the system's move or size loop inside this thread's
        // message dispatch, so the hand is another thread.
        DragHand hand = {from, to, GetCurrentThreadId(), drag.start.expected != HTCLIENT, false, {}};
        HANDLE handThread = CreateThread(nullptr, 0, moveHand, &hand, 0, nullptr);
        if (!CHECK(handThread != nullptr)) {
            DestroyWindow(window);
            return;
        }
        bool released = false;
        wintest::waitUntil(
            [&] {
                const wintest::MouseHold hold = wintest::mouseHold(hand.thread);
                released = WaitForSingleObject(handThread, 0) == WAIT_OBJECT_0 && !hold.capture && !hold.moveSizeLoop;
                return released;
            },
            20000);
        pump();
        CloseHandle(handThread);
        CHECK(hand.sent);
        // A press on the caption or a border runs the system's move or size loop; the client
        // area has nothing that would take the mouse.
        CHECK(hand.seen.moveSizeLoop == hand.expectLoop);
        CHECK(hand.seen.capture == hand.expectLoop);
        CHECK(released);
        POINT cursor = {};
        GetCursorPos(&cursor);
        if (!CHECK(cursor.x == to.x && cursor.y == to.y))
            std::fprintf(stderr, "  cursor at %ld,%ld instead of %ld,%ld\n", cursor.x, cursor.y, to.x, to.y);
        const RECT after = windowRect(window);
        if (!checkRect(CHECK(sameRect(after, expected)), drag.name, after, expected))
            noteRect("before", before);
        // The whole window stays client area at its new size.
        const RECT client = clientRectOnScreen(window);
        checkRect(CHECK(sameRect(client, after)), "client area after the drag", client, after);
        DestroyWindow(window);
        pump();
    }
}

// A double click on the caption maximises and a second one restores; on the form it does neither.
void captionDoubleClicks()
{
    HWND window = makeWindow(kChromeClass, 300, 250);
    if (!CHECK(window != nullptr))
        return;
    SetForegroundWindow(window);
    pump();
    const RECT normal = windowRect(window);

    // Every click stays inside the window, so all of them can be queued at once.
    const POINT form = probePoint(normal, {"form", 200, 150, HTCLIENT});
    CHECK(wintest::sendInput(wintest::clicksAt(form.x, form.y, 2)));
    wintest::waitUntil([] { return false; }, 300);
    CHECK(!IsZoomed(window));

    const POINT caption = probePoint(normal, {"title bar", 200, 30, HTCAPTION});
    CHECK(wintest::sendInput(wintest::clicksAt(caption.x, caption.y, 2)));
    if (CHECK(wintest::waitUntil([&] { return IsZoomed(window) != FALSE; }, 5000))) {
        const RECT work = monitorOf(window).rcWork;
        const RECT client = clientRectOnScreen(window);
        checkRect(CHECK(sameRect(client, work)), "maximised by a double click", client, work);
        const POINT maximisedCaption = probePoint(client, {"title bar", 200, 30, HTCAPTION});
        CHECK(wintest::sendInput(wintest::clicksAt(maximisedCaption.x, maximisedCaption.y, 2)));
        CHECK(wintest::waitUntil([&] { return !IsZoomed(window); }, 5000));
        const RECT restored = windowRect(window);
        checkRect(CHECK(sameRect(restored, normal)), "restored by a double click", restored, normal);
    }
    DestroyWindow(window);
    pump();
}

} // namespace

int main()
{
    if (!CHECK(registerClass(kChromeClass, chromeProc)) || !CHECK(registerClass(kPlainClass, DefWindowProcW)))
        return wintest::finish();
    styleBitsAreAddedAndKept();
    clientSizeCalculation();
    hitTestTable();
    realDrags();
    captionDoubleClicks();
    return wintest::finish();
}

// The frameless window chrome of the deployed Kestrum-32.exe, driven from outside as a user and the
// system would: the native frame work after the first show, the program's own answers to
// WM_NCHITTEST (also left of and above the screen), real drags on the title bar and the border,
// maximising and restoring with the title bar's button and with a double click on the caption,
// minimising, and closing with its close button (which must save the form as last-scheme.json and
// end the program with exit code 0).
//
// Qt's widgets are not native windows, so the points come from the title bar's layout: 72 pixels
// high, contents margins 22/10/10/8, the window buttons 36 × 28 at the right with 6 pixels between
// them, vertically centred on row 37. The test runs on a screen with a panel
// (tests/wine/workarea.sh), so a window maximised onto the work area differs from one filling the
// monitor.

#include "kestrumprocess.h"
#include "wininput.h"
#include "winrects.h"
#include "winfiles.h"
#include "wintest.h"

#include <windows.h>

#include <cstdio>

using wintest::checkRect;
using wintest::clientRectOnScreen;
using wintest::noteRect;
using wintest::sameRect;
using wintest::windowRect;

namespace {

constexpr int kTitleBarHeight = 72;
constexpr int kButtonRow = 37;         // 10 + (72 − 10 − 8) / 2
constexpr int kCloseButton = -10 - 18; // centres, from the right edge
constexpr int kMaxButton = -10 - 36 - 6 - 18;
constexpr int kMinButton = -10 - 2 * (36 + 6) - 18;
constexpr int kMinMaxGap = kMinButton + 18 + 3; // the middle of the 6 pixels between them
constexpr int kMaxCloseGap = kMaxButton + 18 + 3;
constexpr int kCheckButton = kMinButton - 18 - 6 - 14; // well inside, whatever its text's width

// A point given from the window's edges: x ≥ 0 counts from the left edge, x < 0 from the right
// one (−1 is the last column), and likewise y.
struct Probe {
    const char *name;
    int x;
    int y;
    LRESULT expected;
};

POINT probePoint(const RECT &rect, int x, int y)
{
    return {x >= 0 ? rect.left + x : rect.right + x, y >= 0 ? rect.top + y : rect.bottom + y};
}

// Empty title-bar space: right of the subtitle, left of the update-check button.
constexpr int kEmptyBarX = 500;

const Probe kNormalProbes[] = {
    {"top-left corner", 5, 5, HTTOPLEFT},
    {"top band over empty title-bar space", kEmptyBarX, 3, HTTOP},
    {"7th row over empty title-bar space", kEmptyBarX, 6, HTCAPTION},
    {"last row of the title bar", kEmptyBarX, kTitleBarHeight - 1, HTCAPTION},
    {"first row below the title bar", kEmptyBarX, kTitleBarHeight, HTCLIENT},
    {"icon", 22 + 18, kButtonRow, HTCAPTION},
    {"title", 100, 25, HTCAPTION},
    {"subtitle", 100, 52, HTCAPTION},
    {"update-check button", kCheckButton, kButtonRow, HTCLIENT},
    {"minimise button", kMinButton, kButtonRow, HTCLIENT},
    {"gap between minimise and maximise", kMinMaxGap, kButtonRow, HTCAPTION},
    {"maximise button", kMaxButton, kButtonRow, HTCLIENT},
    {"gap between maximise and close", kMaxCloseGap, kButtonRow, HTCAPTION},
    {"close button", kCloseButton, kButtonRow, HTCLIENT},
    {"right margin outside the border", -8, kButtonRow, HTCAPTION},
    {"right margin inside the border", -6, kButtonRow, HTRIGHT},
    {"form", kEmptyBarX, 300, HTCLIENT},
    {"left edge", 0, 400, HTLEFT},
    {"bottom edge", kEmptyBarX, -2, HTBOTTOM},
    {"bottom-left corner", 3, -3, HTBOTTOMLEFT},
    {"bottom-right corner", -1, -1, HTBOTTOMRIGHT},
};

const Probe kMaximisedProbes[] = {
    {"top-left corner", 2, 2, HTCAPTION},
    {"top band over empty title-bar space", kEmptyBarX, 1, HTCAPTION},
    {"close button", kCloseButton, kButtonRow, HTCLIENT},
    {"right margin", -3, kButtonRow, HTCAPTION},
    {"left edge below the title bar", 0, 400, HTCLIENT},
    {"bottom-right pixel", -1, -1, HTCLIENT},
};

// The program's answer; -1 when it did not answer.
LRESULT hitTest(HWND window, POINT point)
{
    DWORD_PTR area = static_cast<DWORD_PTR>(-1);
    if (!SendMessageTimeoutW(window, WM_NCHITTEST, 0,
                             MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y)), SMTO_ABORTIFHUNG,
                             10000, &area))
        return -1;
    return static_cast<LRESULT>(area);
}

// `origin` is the rectangle the probes are measured from. The first probe is polled until it holds,
// so the program has laid its widgets out for the window's current size.
void checkProbes(HWND window, const RECT &origin, const Probe *probes, size_t count, const char *where)
{
    wintest::waitUntil(
        [&] { return hitTest(window, probePoint(origin, probes[0].x, probes[0].y)) == probes[0].expected; }, 10000);
    for (size_t i = 0; i < count; ++i) {
        const POINT point = probePoint(origin, probes[i].x, probes[i].y);
        const LRESULT area = hitTest(window, point);
        if (!CHECK(area == probes[i].expected))
            std::fprintf(stderr, "  %s, %s (%ld, %ld): %ld, expected %ld\n", where, probes[i].name, point.x, point.y,
                         static_cast<long>(area), static_cast<long>(probes[i].expected));
    }
}

// The program lays its widgets out after the window has changed size: until the buttons sit at
// the right edge of `origin`, a click there would land on something else.
bool waitForTitleBarLayout(HWND window, const RECT &origin)
{
    const bool laidOut = wintest::waitUntil(
        [&] {
            return hitTest(window, probePoint(origin, kMinMaxGap, kButtonRow)) == HTCAPTION &&
                   hitTest(window, probePoint(origin, kMaxButton, kButtonRow)) == HTCLIENT &&
                   hitTest(window, probePoint(origin, kMaxCloseGap, kButtonRow)) == HTCAPTION &&
                   hitTest(window, probePoint(origin, kCloseButton, kButtonRow)) == HTCLIENT;
        },
        10000);
    return CHECK(laidOut);
}

// The right-hand title-bar button at `buttonX` (from the right edge of `origin`), pressed and
// released in place.
bool clickTitleButton(HWND window, const RECT &origin, int buttonX)
{
    waitForTitleBarLayout(window, origin);
    const POINT point = probePoint(origin, buttonX, kButtonRow);
    return wintest::sendInput(wintest::clicksAt(point.x, point.y, 1));
}

// After the first show the window has a caption and a sizing frame, and the whole of it is client
// area: the system draws no frame of its own.
void checkNativeFrame(HWND window)
{
    const bool styled = wintest::waitUntil(
        [&] {
            const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
            return (style & WS_CAPTION) == WS_CAPTION && (style & WS_THICKFRAME) == WS_THICKFRAME;
        },
        30000);
    if (!CHECK(styled))
        std::fprintf(stderr, "  style %08lx\n", static_cast<unsigned long>(GetWindowLongPtrW(window, GWL_STYLE)));
    // Maximised from the caption and minimised from the taskbar like any window.
    const DWORD boxes = WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    CHECK((static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)) & boxes) == boxes);
    const RECT frame = windowRect(window);
    const RECT client = clientRectOnScreen(window);
    checkRect(CHECK(sameRect(client, frame)), "client area", client, frame);
}

// Presses at `start` of the window, carries the cursor `distance` and releases; true when the
// window rectangle then changed its edges by `change`.
bool dragWindow(HWND window, const char *what, POINT start, POINT distance, const RECT &change)
{
    const RECT before = windowRect(window);
    const POINT from = probePoint(before, start.x, start.y);
    const POINT to = {from.x + distance.x, from.y + distance.y};
    const RECT expected = {before.left + change.left, before.top + change.top, before.right + change.right,
                           before.bottom + change.bottom};
    wintest::MouseHold seen;
    CHECK(wintest::dragAsUser(from, to, 10, GetWindowThreadProcessId(window, nullptr), 10000, &seen));
    // The system's move or size loop does the work, not the program's own widgets.
    CHECK(seen.moveSizeLoop);
    wintest::waitUntil([&] { return sameRect(windowRect(window), expected); }, 15000);
    const RECT after = windowRect(window);
    const bool moved = checkRect(CHECK(sameRect(after, expected)), what, after, expected);
    if (!moved)
        noteRect("before", before);
    return moved;
}

// On a monitor left of and above the primary one the packed cursor coordinates are negative; the
// program must read them as such, for the border and for its title bar alike.
void checkLeftOfTheScreen(HWND window)
{
    const RECT normal = windowRect(window);
    const int width = normal.right - normal.left;
    const int height = normal.bottom - normal.top;
    const RECT offScreen = {-300, -50, -300 + width, -50 + height};
    SetWindowPos(window, nullptr, offScreen.left, offScreen.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (CHECK(wintest::waitUntil([&] { return sameRect(windowRect(window), offScreen); }, 10000)))
        checkProbes(window, offScreen, kNormalProbes, ARRAYSIZE(kNormalProbes), "at -300,-50");
    SetWindowPos(window, nullptr, normal.left, normal.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    CHECK(wintest::waitUntil([&] { return sameRect(windowRect(window), normal); }, 10000));
}

RECT workArea(HWND window)
{
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    // Only meaningful with a panel on the screen (tests/wine/workarea.sh).
    CHECK(!sameRect(monitor.rcWork, monitor.rcMonitor));
    return monitor.rcWork;
}

void checkMaximiseAndRestore(HWND window)
{
    const RECT normal = windowRect(window);
    if (!CHECK(clickTitleButton(window, normal, kMaxButton)))
        return;
    if (!CHECK(wintest::waitUntil([&] { return IsZoomed(window) != FALSE; }, 15000)))
        return;
    const RECT work = workArea(window);
    wintest::waitUntil([&] { return sameRect(clientRectOnScreen(window), work); }, 10000);
    const RECT client = clientRectOnScreen(window);
    checkRect(CHECK(sameRect(client, work)), "client area of the maximised window", client, work);
    const RECT frame = windowRect(window);
    checkRect(CHECK(sameRect(frame, work)), "maximised window", frame, work);
    checkProbes(window, client, kMaximisedProbes, ARRAYSIZE(kMaximisedProbes), "maximised");

    // The same button, where the maximised layout put it, restores.
    if (!CHECK(clickTitleButton(window, client, kMaxButton)))
        return;
    CHECK(wintest::waitUntil([&] { return !IsZoomed(window) && sameRect(windowRect(window), normal); }, 15000));
    const RECT restored = windowRect(window);
    checkRect(CHECK(sameRect(restored, normal)), "restored window", restored, normal);
    const RECT restoredClient = clientRectOnScreen(window);
    checkRect(CHECK(sameRect(restoredClient, normal)), "client area after restoring", restoredClient, normal);
}

// A double click on the caption maximises and restores, as on any window with a title bar.
void checkCaptionDoubleClick(HWND window)
{
    const RECT normal = windowRect(window);
    waitForTitleBarLayout(window, normal);
    const POINT caption = probePoint(normal, kEmptyBarX, 30);
    if (!CHECK(wintest::sendInput(wintest::clicksAt(caption.x, caption.y, 2))))
        return;
    if (!CHECK(wintest::waitUntil([&] { return IsZoomed(window) != FALSE; }, 15000)))
        return;
    const RECT work = workArea(window);
    CHECK(wintest::waitUntil([&] { return sameRect(clientRectOnScreen(window), work); }, 10000));

    waitForTitleBarLayout(window, work);
    const POINT maximisedCaption = probePoint(work, kEmptyBarX, 30);
    if (!CHECK(wintest::sendInput(wintest::clicksAt(maximisedCaption.x, maximisedCaption.y, 2))))
        return;
    CHECK(wintest::waitUntil([&] { return !IsZoomed(window) && sameRect(windowRect(window), normal); }, 15000));
    const RECT restored = windowRect(window);
    checkRect(CHECK(sameRect(restored, normal)), "restored by a double click", restored, normal);
}

void checkMinimise(HWND window)
{
    const RECT normal = windowRect(window);
    if (!CHECK(clickTitleButton(window, normal, kMinButton)))
        return;
    if (!CHECK(wintest::waitUntil([&] { return IsIconic(window) != FALSE; }, 15000)))
        return;
    ShowWindowAsync(window, SW_RESTORE);
    CHECK(wintest::waitUntil([&] { return !IsIconic(window) && sameRect(windowRect(window), normal); }, 15000));
    // Shown again: still framed by the system's sizing frame, and still all client area.
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    CHECK((style & WS_THICKFRAME) == WS_THICKFRAME);
    const RECT client = clientRectOnScreen(window);
    checkRect(CHECK(sameRect(client, normal)), "client area after minimising", client, normal);
}

} // namespace

int main()
{
    wintest::KestrumSession session;
    if (!wintest::startFreshKestrum(&session))
        return wintest::finish();
    const HWND window = wintest::waitForMainWindow(session.process, 180000);
    if (CHECK(window != nullptr)) {
        checkNativeFrame(window);
        checkProbes(window, windowRect(window), kNormalProbes, ARRAYSIZE(kNormalProbes), "normal window");

        // Dragged by the title bar: moved, not resized. Then resized from the bottom-right corner,
        // after which the buttons follow the right edge.
        if (dragWindow(window, "window dragged by its title bar", {kEmptyBarX, 30}, {-100, -40},
                       {-100, -40, -100, -40}) &&
            dragWindow(window, "window resized from its corner", {-2, -2}, {60, 50}, {0, 0, 60, 50})) {
            const RECT resized = windowRect(window);
            const RECT client = clientRectOnScreen(window);
            checkRect(CHECK(sameRect(client, resized)), "client area after resizing", client, resized);
            checkProbes(window, resized, kNormalProbes, ARRAYSIZE(kNormalProbes), "after moving and resizing");
        }

        checkLeftOfTheScreen(window);
        checkMaximiseAndRestore(window);
        checkCaptionDoubleClick(window);
        checkMinimise(window);

        // Closed with its own button, the program ends as after any close.
        CHECK(clickTitleButton(window, windowRect(window), kCloseButton));
    }

    wintest::checkEndsAfterClosing(&session);
    return wintest::finish();
}

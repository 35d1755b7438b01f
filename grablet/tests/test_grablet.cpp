// Tests of grablet.dll under wine, with real windows.
//
// The library keeps process-global state and installs its window procedure once per process, so
// every scenario that calls EnableFormDrag on a window runs in a child process of its own
// (test_grablet.exe --scenario <name>); the parent only reads the DLL's export table, calls the
// function with invalid handles (which must change nothing) and starts the scenarios.
//
// Presses are sent as WM_LBUTTONDOWN with SendMessageW, which runs the window procedures at once
// and in order. The windows' own class procedures record what reaches them. A drag is the system
// command SC_MOVE | HTCAPTION (0xF012) arriving at the drag target's original procedure; that
// procedure answers it itself, since the default procedure would start the modal move loop. Two
// scenarios go through the real input path instead, one of them a whole drag that the system's
// own move loop carries out.

#include "wintest.h"

#include <windows.h>

#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

using EnableFormDragFunction = int(__stdcall *)(HWND, int, int);

constexpr WPARAM moveByCaption = 0xF012;

HMODULE grablet = nullptr;
EnableFormDragFunction enableFormDrag = nullptr;

// ------------------------------------------------------------------------------------------
// Calling convention

#if defined(__i386__)
struct MeasuredCall {
    EnableFormDragFunction function;
    HWND window;
    int bandHeight;
    int exclusion;
    int result;
    int stackDelta;
};

// The declared pointer type alone proves nothing: the compiler trusts it and would clean up after
// a cdecl function as if it were stdcall, hiding the mismatch. So the arguments are pushed by hand
// and the stack pointer from right before the pushes is compared with the one after the return.
// A stdcall function pops its 12 bytes itself and the two are equal; a cdecl one leaves them
// (difference -12), one with another argument size pops a different amount. The stack is put
// back either way, so a wrong convention is reported rather than crashing the test.
void callMeasured(MeasuredCall *call) {
    __asm__ volatile(
        "movl %%esp, %%esi\n\t"
        "andl $-16, %%esp\n\t"
        "subl $4, %%esp\n\t" // 16-byte aligned again once the three arguments are on
        "movl %%esp, %%edi\n\t"
        "pushl %c[exclusion](%%ebx)\n\t"
        "pushl %c[bandHeight](%%ebx)\n\t"
        "pushl %c[window](%%ebx)\n\t"
        "call *%c[function](%%ebx)\n\t"
        "movl %%eax, %c[result](%%ebx)\n\t"
        "movl %%esp, %%ecx\n\t"
        "subl %%edi, %%ecx\n\t"
        "movl %%ecx, %c[stackDelta](%%ebx)\n\t"
        "movl %%esi, %%esp\n\t"
        :
        : "b"(call), [function] "i"(offsetof(MeasuredCall, function)), [window] "i"(offsetof(MeasuredCall, window)),
          [bandHeight] "i"(offsetof(MeasuredCall, bandHeight)), [exclusion] "i"(offsetof(MeasuredCall, exclusion)),
          [result] "i"(offsetof(MeasuredCall, result)), [stackDelta] "i"(offsetof(MeasuredCall, stackDelta))
        : "eax", "ecx", "edx", "esi", "edi", "memory", "cc");
}
#endif

// Every call of the tests goes through here, so each one also checks the calling convention.
int enable(HWND window, int bandHeight, int exclusion) {
#if defined(__i386__)
    MeasuredCall call = {enableFormDrag, window, bandHeight, exclusion, -1, -1};
    callMeasured(&call);
    if (!CHECK(call.stackDelta == 0))
        std::fprintf(stderr, "  the stack pointer moved by %d bytes across the call\n", call.stackDelta);
    return call.result;
#else
    // 64-bit Windows has a single calling convention; there is nothing to tell apart.
    return enableFormDrag(window, bandHeight, exclusion);
#endif
}

// ------------------------------------------------------------------------------------------
// Windows that record what reaches their own procedures

struct Seen {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

std::vector<Seen> seen;

void record(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LBUTTONDOWN || message == WM_SYSCOMMAND)
        seen.push_back({window, message, wParam, lParam});
}

LRESULT CALLBACK recordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    record(window, message, wParam, lParam);
    if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_MOVE)
        return 0;
    return DefWindowProcW(window, message, wParam, lParam);
}

const wchar_t frameClass[] = L"GrabletTestFrame";
const wchar_t panelClass[] = L"GrabletTestPanel";

void registerClasses() {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = recordingProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = frameClass;
    RegisterClassW(&windowClass);
    windowClass.lpszClassName = panelClass;
    RegisterClassW(&windowClass);
}

// A borderless top-level window: its client area is the whole window, so its client width is
// the width asked for.
HWND createFrame(int x, int y, int width, int height, bool visible = false) {
    return CreateWindowExW(WS_EX_TOOLWINDOW, frameClass, L"grablet test", WS_POPUP | (visible ? WS_VISIBLE : 0), x, y,
                           width, height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

HWND createPanel(HWND parent, int x, int y, int width, int height) {
    return CreateWindowExW(0, panelClass, L"", WS_CHILD | WS_VISIBLE, x, y, width, height, parent, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

// A real BUTTON whose procedure is first replaced by a recorder that hands everything on to the
// button class's own procedure; EnableFormDrag later finds the recorder as the button's original
// procedure, so whatever the button would see is recorded.
WNDPROC buttonClassProcedure = nullptr;

LRESULT CALLBACK buttonRecorder(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    record(window, message, wParam, lParam);
    return CallWindowProcW(buttonClassProcedure, window, message, wParam, lParam);
}

HWND createRecordedButton(HWND parent, int x, int y, int width, int height) {
    HWND button = CreateWindowExW(0, L"BUTTON", L"OK", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, x, y, width, height,
                                  parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    const LONG_PTR previous = SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&buttonRecorder));
    if (!buttonClassProcedure)
        buttonClassProcedure = reinterpret_cast<WNDPROC>(previous);
    return button;
}

WNDPROC procedureOf(HWND window) {
    return reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
}

int clientWidth(HWND window) {
    RECT client = {};
    GetClientRect(window, &client);
    return client.right;
}

// ------------------------------------------------------------------------------------------
// Presses

struct Press {
    const char *row;
    HWND receiver;
    int x;
    int y;
    HWND dragged; // the window that must receive the move command; null: the press goes on
};

void noteRow(const char *row) {
    std::fprintf(stderr, "  in row \"%s\"\n", row);
    std::fflush(stderr);
}

void checkPress(const Press &press) {
    seen.clear();
    const LPARAM position = MAKELPARAM(press.x, press.y);
    const LRESULT result = SendMessageW(press.receiver, WM_LBUTTONDOWN, MK_LBUTTON, position);
    ReleaseCapture(); // a button keeps the mouse after a press that reached it
    if (press.dragged) {
        // Exactly one move command, at the drag target, and the receiver never sees the press.
        bool ok = CHECK(seen.size() == 1);
        if (ok) {
            const Seen &command = seen.front();
            ok = CHECK(command.window == press.dragged) & CHECK(command.message == WM_SYSCOMMAND) &
                 CHECK(command.wParam == moveByCaption) & CHECK(command.lParam == 0);
        }
        ok = CHECK(result == 0) && ok;
        if (!ok)
            noteRow(press.row);
    } else {
        // The press reaches the receiver's own procedure unchanged, and nothing is moved.
        bool ok = CHECK(seen.size() == 1);
        if (ok) {
            const Seen &passed = seen.front();
            ok = CHECK(passed.window == press.receiver) & CHECK(passed.message == WM_LBUTTONDOWN) &
                 CHECK(passed.wParam == MK_LBUTTON) & CHECK(passed.lParam == position);
        }
        if (!ok)
            noteRow(press.row);
    }
}

void checkPresses(const std::vector<Press> &presses) {
    for (const Press &press : presses)
        checkPress(press);
}

bool subclassed(HWND window, WNDPROC own) {
    return procedureOf(window) != own;
}

// ------------------------------------------------------------------------------------------
// Scenarios, each in a process of its own

// Invalid handles come first in this process: they must install nothing, set no target and keep
// the sizes, which the valid call afterwards shows.
void scenarioInvalidHandles() {
    HWND frame = createFrame(100, 100, 400, 300);
    HWND panel = createPanel(frame, 20, 20, 50, 20);
    HWND gone = createFrame(0, 0, 50, 50);
    DestroyWindow(gone);
    if (!CHECK(frame && panel && clientWidth(frame) == 400))
        return;

    CHECK(enable(nullptr, 10, 10) == 0);
    CHECK(enable(gone, 10, 10) == 0);
    CHECK(enable(reinterpret_cast<HWND>(static_cast<INT_PTR>(-1)), 10, 10) == 0);
    CHECK(!subclassed(frame, recordingProcedure));
    CHECK(!subclassed(panel, recordingProcedure));
    checkPress({"no target after invalid calls", frame, 10, 10, nullptr});

    // The table is still empty, so this call installs; the sizes are still 72 and 48.
    CHECK(enable(frame, 0, 0) != 0);
    CHECK(subclassed(frame, recordingProcedure));
    CHECK(subclassed(panel, recordingProcedure));
    checkPresses({
        {"band bottom row", frame, 10, 71, frame},
        {"below the band", frame, 10, 72, nullptr},
        {"last column before the strip", frame, 351, 10, frame},
        {"first column of the strip", frame, 352, 10, nullptr},
    });

    // An invalid handle once installed changes neither the target nor the sizes.
    CHECK(enable(gone, 30, 30) == 0);
    checkPresses({
        {"target kept: band bottom row", frame, 10, 71, frame},
        {"sizes kept: below the band", frame, 10, 72, nullptr},
        {"sizes kept: first column of the strip", frame, 352, 10, nullptr},
        {"sizes kept: last column before the strip", frame, 351, 10, frame},
    });
    DestroyWindow(frame);
}

// The band's edges, on the window itself and on child windows at every depth, with the points
// mapped from the child into the target's client coordinates.
void scenarioBand() {
    HWND frame = createFrame(100, 100, 400, 300);
    HWND button = createRecordedButton(frame, 20, 30, 80, 30);
    HWND rightButton = createRecordedButton(frame, 340, 10, 40, 20);
    HWND panel = createPanel(frame, 100, 40, 200, 100);
    HWND inner = createPanel(panel, 10, 10, 50, 50); // at (110, 50) in the frame
    if (!CHECK(frame && button && rightButton && panel && inner && buttonClassProcedure))
        return;
    CHECK(clientWidth(frame) == 400);

    CHECK(enable(frame, 72, 48) != 0);
    CHECK(subclassed(frame, recordingProcedure));
    CHECK(subclassed(button, buttonRecorder));
    CHECK(subclassed(rightButton, buttonRecorder));
    CHECK(subclassed(panel, recordingProcedure));
    CHECK(subclassed(inner, recordingProcedure));

    checkPresses({
        {"top left corner", frame, 0, 0, frame},
        {"band bottom row", frame, 10, 71, frame},
        {"below the band", frame, 10, 72, nullptr},
        {"last column before the strip", frame, 351, 10, frame},
        {"first column of the strip", frame, 352, 10, nullptr},
        {"right edge", frame, 399, 0, nullptr},
        {"left of the client area", frame, -1, 10, nullptr},
        {"above the client area", frame, 10, -1, nullptr},
        {"above and left", frame, -3, -3, nullptr},
        {"below the band, far down", frame, 10, 250, nullptr},

        {"button in the band", button, 5, 5, frame},
        {"button, point on the band's bottom row", button, 5, 41, frame},
        {"button, point just below the band", button, 5, 42, nullptr},
        // Negative coordinates of the child that map into the band: read as signed 16-bit values
        {"button, left of and above itself but in the band", button, -5, -5, frame},
        {"button, mapped left of the client area", button, -25, 10, nullptr},
        {"right button, last column before the strip", rightButton, 11, 5, frame},
        {"right button, first column of the strip", rightButton, 12, 5, nullptr},

        {"nested child, band bottom row", inner, 0, 21, frame},
        {"nested child, below the band", inner, 0, 22, nullptr},
        {"nested child, mapped left of the client area", inner, -120, 0, nullptr},
        {"panel, below the band", panel, 10, 40, nullptr},
        {"panel in the band", panel, 10, 10, frame},
    });

    // The move loop gets the mouse: a capture held by the window is released before the command.
    SetCapture(frame);
    if (CHECK(GetCapture() == frame)) {
        seen.clear();
        SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        CHECK(GetCapture() == nullptr);
        CHECK(seen.size() == 1 && seen.front().message == WM_SYSCOMMAND);
    }
    ReleaseCapture();

    // Messages other than the press go through unchanged, results included.
    CHECK(SendMessageW(frame, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"renamed")) == TRUE);
    wchar_t text[32] = {};
    CHECK(GetWindowTextW(frame, text, 32) == 7 && std::wcscmp(text, L"renamed") == 0);
    CHECK(SendMessageW(button, WM_GETTEXTLENGTH, 0, 0) == 2);

    // Windows made after the first call keep their own procedure, even when a later call names
    // their parent.
    HWND late = createPanel(frame, 150, 5, 40, 40);
    CHECK(!subclassed(late, recordingProcedure));
    CHECK(enable(frame, 0, 0) != 0);
    CHECK(!subclassed(late, recordingProcedure));
    checkPress({"child made after the call, in the band", late, 5, 5, nullptr});
    HWND lateFrame = createFrame(100, 100, 400, 300);
    CHECK(enable(lateFrame, 0, 0) != 0);
    CHECK(!subclassed(lateFrame, recordingProcedure));
    DestroyWindow(lateFrame);
    DestroyWindow(frame);
}

// A later call only moves the drag to another window: the first window's band now moves the
// second one, with the press mapped into the second window's client area.
void scenarioRetarget() {
    HWND first = createFrame(100, 100, 400, 300);
    HWND second = createFrame(150, 130, 400, 300); // first's (50, 30) is second's (0, 0)
    HWND button = createRecordedButton(first, 60, 40, 80, 30);
    if (!CHECK(first && second && button))
        return;
    CHECK(enable(first, 0, 0) != 0);
    checkPresses({
        {"first target", first, 60, 40, first},
        {"first target, button", button, 5, 5, first},
    });

    CHECK(enable(second, 0, 0) != 0);
    CHECK(!subclassed(second, recordingProcedure));
    checkPresses({
        {"second target", first, 60, 40, second},
        {"second target, button", button, 5, 5, second},
        {"second target, band bottom row", first, 60, 101, second},
        {"second target, below its band", first, 60, 102, nullptr},
        {"second target, left of its client area", first, 49, 40, nullptr},
        {"second target, above its client area", first, 60, 29, nullptr},
        {"second target, last column before its strip", first, 401, 40, second},
        // The second window keeps its own procedure: a press on it goes straight there.
        {"second window itself", second, 10, 10, nullptr},
    });

    CHECK(enable(first, 0, 0) != 0);
    checkPress({"back to the first target", first, 60, 40, first});

    // The windows call into the library from now on, so freeing it leaves it loaded, however
    // often it is freed (the second call's result is not asked for: there is no reference left).
    CHECK(FreeLibrary(grablet));
    FreeLibrary(grablet);
    if (CHECK(GetModuleHandleW(L"grablet.dll") == grablet))
        checkPress({"after the library was freed", button, 5, 5, first});
    DestroyWindow(first);
    DestroyWindow(second);
}

// Sizes of 0 or less keep what was stored; positive ones replace it.
void scenarioSizes() {
    HWND frame = createFrame(100, 100, 400, 300);
    if (!CHECK(frame && clientWidth(frame) == 400))
        return;
    // A window without children is a valid window all the same.
    CHECK(enable(frame, 0, -1) != 0);
    checkPresses({
        {"defaults: band bottom row", frame, 10, 71, frame},
        {"defaults: below the band", frame, 10, 72, nullptr},
        {"defaults: last column before the strip", frame, 351, 10, frame},
        {"defaults: first column of the strip", frame, 352, 10, nullptr},
    });

    CHECK(enable(frame, 100, 10) != 0);
    const std::vector<Press> resized = {
        {"resized: band bottom row", frame, 10, 99, frame},
        {"resized: below the band", frame, 10, 100, nullptr},
        {"resized: last column before the strip", frame, 389, 10, frame},
        {"resized: first column of the strip", frame, 390, 10, nullptr},
    };
    checkPresses(resized);

    CHECK(enable(frame, -1, 0) != 0);
    checkPresses(resized);
    CHECK(enable(frame, INT_MIN, INT_MIN) != 0);
    checkPresses(resized);

    // An exclusion wider than the window leaves no band at all.
    CHECK(enable(frame, 0, 500) != 0);
    checkPresses({
        {"wide exclusion: left edge", frame, 0, 0, nullptr},
        {"wide exclusion: below", frame, 0, 150, nullptr},
    });
    DestroyWindow(frame);
}

// The table holds 64 windows: the window itself and its first 63 children in enumeration order.
BOOL CALLBACK collectChild(HWND child, LPARAM list) {
    reinterpret_cast<std::vector<HWND> *>(list)->push_back(child);
    return TRUE;
}

void scenarioManyChildren() {
    HWND frame = createFrame(100, 100, 400, 300);
    if (!CHECK(frame))
        return;
    // 70 small panels, all inside the band.
    for (int i = 0; i < 70; ++i)
        createPanel(frame, (i % 35) * 10, (i / 35) * 10, 5, 5);
    std::vector<HWND> children;
    EnumChildWindows(frame, collectChild, reinterpret_cast<LPARAM>(&children));
    if (!CHECK(children.size() == 70))
        return;

    CHECK(enable(frame, 0, 0) != 0);
    CHECK(subclassed(frame, recordingProcedure));
    int firstUnchanged = -1;
    int subclassedAfterThat = 0;
    for (int i = 0; i < 70; ++i) {
        const bool changed = subclassed(children[i], recordingProcedure);
        if (!changed && firstUnchanged < 0)
            firstUnchanged = i;
        if (changed && firstUnchanged >= 0)
            ++subclassedAfterThat;
    }
    if (!CHECK(firstUnchanged == 63))
        std::fprintf(stderr, "  the first child left alone is number %d\n", firstUnchanged);
    CHECK(subclassedAfterThat == 0);

    checkPresses({
        {"63rd child", children[62], 2, 2, frame},
        {"64th child, left alone", children[63], 2, 2, nullptr},
        {"last child, left alone", children[69], 2, 2, nullptr},
    });
    // A later call replaces nothing more, though room is gone anyway.
    CHECK(enable(frame, 0, 0) != 0);
    CHECK(!subclassed(children[63], recordingProcedure));
    DestroyWindow(frame);
}

// One press through the real input path: the mouse goes down over the band of a visible window
// and the message loop delivers the press.
void scenarioRealInput() {
    HWND frame = createFrame(200, 200, 400, 300, true);
    if (!CHECK(frame))
        return;
    SetWindowPos(frame, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    SetForegroundWindow(frame);
    UpdateWindow(frame);
    CHECK(enable(frame, 0, 0) != 0);

    auto pressAt = [&](int screenX, int screenY) {
        seen.clear();
        SetCursorPos(screenX, screenY);
        INPUT input[2] = {};
        input[0].type = INPUT_MOUSE;
        input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        input[1].type = INPUT_MOUSE;
        input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
        SendInput(2, input, sizeof(INPUT));
        const DWORD start = GetTickCount();
        while (seen.empty() && GetTickCount() - start < 5000) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            if (seen.empty())
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        }
    };

    pressAt(200 + 30, 200 + 20);
    if (CHECK(seen.size() == 1)) {
        CHECK(seen.front().window == frame);
        CHECK(seen.front().message == WM_SYSCOMMAND);
        CHECK(seen.front().wParam == moveByCaption);
    }
    pressAt(200 + 30, 200 + 150);
    if (CHECK(seen.size() == 1)) {
        CHECK(seen.front().window == frame);
        CHECK(seen.front().message == WM_LBUTTONDOWN);
        CHECK(seen.front().lParam == MAKELPARAM(30, 150));
    }
    DestroyWindow(frame);
}

// A whole drag as a user makes it, on a window that lets the system handle the move command: the
// mouse goes down in the band, travels and comes up, and the window has travelled with it.
int moveLoops = 0;

LRESULT CALLBACK movableProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ENTERSIZEMOVE)
        ++moveLoops;
    return DefWindowProcW(window, message, wParam, lParam);
}

struct MouseTrip {
    POINT from;
    POINT to;
    POINT cursorAtStart;
    POINT cursorAtEnd;
};

// Absolute input coordinates run from 0 to 65535 across the primary screen.
LONG absoluteInput(int pixel, int screenSize) {
    return static_cast<LONG>((static_cast<long long>(pixel) * 65536 + screenSize / 2) / screenSize);
}

void sendMouse(int x, int y, DWORD flags) {
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dx = absoluteInput(x, GetSystemMetrics(SM_CXSCREEN));
    input.mi.dy = absoluteInput(y, GetSystemMetrics(SM_CYSCREEN));
    input.mi.dwFlags = flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &input, sizeof input);
    Sleep(40);
}

// Runs on a thread of its own: the window's thread sits in the system's move loop meanwhile.
DWORD WINAPI makeMouseTrip(LPVOID data) {
    auto *trip = static_cast<MouseTrip *>(data);
    sendMouse(trip->from.x, trip->from.y, 0);
    GetCursorPos(&trip->cursorAtStart);
    sendMouse(trip->from.x, trip->from.y, MOUSEEVENTF_LEFTDOWN);
    for (int step = 1; step <= 10; ++step) {
        sendMouse(trip->from.x + (trip->to.x - trip->from.x) * step / 10,
                  trip->from.y + (trip->to.y - trip->from.y) * step / 10, 0);
    }
    GetCursorPos(&trip->cursorAtEnd);
    sendMouse(trip->to.x, trip->to.y, MOUSEEVENTF_LEFTUP);
    return 0;
}

void scenarioRealMove() {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = movableProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = L"GrabletTestMovable";
    RegisterClassW(&windowClass);
    HWND frame = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, windowClass.lpszClassName, L"grablet move",
                                 WS_POPUP | WS_VISIBLE, 200, 200, 400, 300, nullptr, nullptr, GetModuleHandleW(nullptr),
                                 nullptr);
    HWND button = CreateWindowExW(0, L"BUTTON", L"OK", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 20, 10, 80, 30, frame,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!CHECK(frame && button))
        return;
    SetForegroundWindow(frame);
    UpdateWindow(frame);
    CHECK(enable(frame, 0, 0) != 0);

    // Pressed on the button, which lies in the band.
    MouseTrip trip = {{200 + 40, 200 + 20}, {200 + 40 + 120, 200 + 20 + 60}, {}, {}};
    HANDLE thread = CreateThread(nullptr, 0, makeMouseTrip, &trip, 0, nullptr);
    if (!CHECK(thread != nullptr))
        return;
    for (bool done = false; !done;) {
        done = MsgWaitForMultipleObjects(1, &thread, FALSE, 10000, QS_ALLINPUT) != WAIT_OBJECT_0 + 1;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    CloseHandle(thread);

    RECT moved = {};
    GetWindowRect(frame, &moved);
    const int cursorX = trip.cursorAtEnd.x - trip.cursorAtStart.x;
    const int cursorY = trip.cursorAtEnd.y - trip.cursorAtStart.y;
    CHECK(moveLoops == 1);
    CHECK(cursorX >= 100 && cursorY >= 50);
    if (!CHECK(moved.left - 200 == cursorX && moved.top - 200 == cursorY)) {
        std::fprintf(stderr, "  the window went to (%ld, %ld), the cursor moved by (%d, %d)\n", moved.left, moved.top,
                     cursorX, cursorY);
    }
    DestroyWindow(frame);
}

// A child window that belongs to another process: its procedure cannot be replaced from here,
// yet it takes its place in the table, so one window fewer of this process is subclassed.
// The other process is this program again (--foreign-child), which puts a child into the frame
// and keeps it until told to go.
bool startSelf(const std::wstring &arguments, PROCESS_INFORMATION *process);

std::wstring eventName(const wchar_t *what, DWORD processId) {
    return L"grablet-test-" + std::wstring(what) + L"-" + std::to_wstring(processId);
}

// Waits for the handle while this thread's windows keep answering other threads' messages.
bool waitPumping(HANDLE handle, DWORD milliseconds) {
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD waited = GetTickCount() - start;
        if (waited >= milliseconds)
            return false;
        const DWORD result = MsgWaitForMultipleObjects(1, &handle, FALSE, milliseconds - waited, QS_ALLINPUT);
        if (result == WAIT_OBJECT_0)
            return true;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    }
}

int runForeignChild(const char *parentHandle, const char *parentProcess) {
    const auto parent = reinterpret_cast<HWND>(static_cast<INT_PTR>(std::strtoll(parentHandle, nullptr, 10)));
    const auto owner = static_cast<DWORD>(std::strtoul(parentProcess, nullptr, 10));
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, eventName(L"ready", owner).c_str());
    HANDLE quit = OpenEventW(SYNCHRONIZE, FALSE, eventName(L"quit", owner).c_str());
    if (!ready || !quit)
        return 1;
    registerClasses();
    HWND child = CreateWindowExW(WS_EX_NOPARENTNOTIFY, panelClass, L"", WS_CHILD | WS_VISIBLE, 300, 200, 5, 5, parent,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!child)
        return 1;
    SetEvent(ready);
    waitPumping(quit, 60000);
    DestroyWindow(child);
    return 0;
}

void scenarioForeignChild() {
    HWND frame = createFrame(100, 100, 400, 300);
    if (!CHECK(frame))
        return;
    // Own children before and after the foreign one, so it lies among the first 63 whichever end
    // of the order new windows join.
    for (int i = 0; i < 30; ++i)
        createPanel(frame, (i % 35) * 10, (i / 35) * 10, 5, 5);
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, eventName(L"ready", GetCurrentProcessId()).c_str());
    HANDLE quit = CreateEventW(nullptr, TRUE, FALSE, eventName(L"quit", GetCurrentProcessId()).c_str());
    PROCESS_INFORMATION helper;
    const std::wstring arguments = L"--foreign-child " + std::to_wstring(reinterpret_cast<INT_PTR>(frame)) + L" " +
                                   std::to_wstring(GetCurrentProcessId());
    if (!CHECK(ready && quit && startSelf(arguments, &helper)))
        return;

    if (CHECK(waitPumping(ready, 60000))) {
        for (int i = 30; i < 70; ++i)
            createPanel(frame, (i % 35) * 10, (i / 35) * 10, 5, 5);
        std::vector<HWND> children;
        EnumChildWindows(frame, collectChild, reinterpret_cast<LPARAM>(&children));
        int foreign = -1;
        for (size_t i = 0; i < children.size(); ++i) {
            DWORD processId = 0;
            GetWindowThreadProcessId(children[i], &processId);
            if (processId != GetCurrentProcessId())
                foreign = static_cast<int>(i);
        }
        // Only meaningful when the foreign child is among the windows the table takes.
        if (!CHECK(children.size() == 71 && foreign >= 0 && foreign < 63)) {
            std::fprintf(stderr, "  %u children, the foreign one is number %d\n",
                         static_cast<unsigned>(children.size()), foreign);
        } else {
            CHECK(enable(frame, 0, 0) != 0);
            int ownSubclassed = 0;
            for (size_t i = 0; i < children.size(); ++i) {
                if (static_cast<int>(i) == foreign)
                    continue;
                const bool changed = subclassed(children[i], recordingProcedure);
                ownSubclassed += changed;
                if (!CHECK(changed == (i < 63)))
                    std::fprintf(stderr, "  child number %u\n", static_cast<unsigned>(i));
            }
            CHECK(ownSubclassed == 62);
        }
    }
    SetEvent(quit);
    CHECK(waitPumping(helper.hProcess, 60000));
    DWORD exitCode = 1;
    GetExitCodeProcess(helper.hProcess, &exitCode);
    CHECK(exitCode == 0);
    CloseHandle(helper.hThread);
    CloseHandle(helper.hProcess);
    CloseHandle(ready);
    CloseHandle(quit);
    DestroyWindow(frame);
}

struct Scenario {
    const char *name;
    void (*run)();
};

const Scenario scenarios[] = {
    {"invalid-handles", scenarioInvalidHandles},
    {"band", scenarioBand},
    {"retarget", scenarioRetarget},
    {"sizes", scenarioSizes},
    {"many-children", scenarioManyChildren},
    {"real-input", scenarioRealInput},
    {"real-move", scenarioRealMove},
    {"foreign-child", scenarioForeignChild},
};

// ------------------------------------------------------------------------------------------
// The export table, read from the loaded image

void checkExports() {
    const auto *base = reinterpret_cast<const BYTE *>(grablet);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    if (!CHECK(dos->e_magic == IMAGE_DOS_SIGNATURE))
        return;
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    if (!CHECK(nt->Signature == IMAGE_NT_SIGNATURE))
        return;
#if defined(__i386__)
    CHECK(nt->FileHeader.Machine == IMAGE_FILE_MACHINE_I386);
#endif
    CHECK((nt->FileHeader.Characteristics & IMAGE_FILE_DLL) != 0);

    const IMAGE_DATA_DIRECTORY &directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (!CHECK(directory.VirtualAddress != 0 && directory.Size != 0))
        return;
    const auto *exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(base + directory.VirtualAddress);
    CHECK(_stricmp(reinterpret_cast<const char *>(base + exports->Name), "grablet.dll") == 0);
    CHECK(exports->NumberOfFunctions == 1);
    if (!CHECK(exports->NumberOfNames == 1)) {
        std::fprintf(stderr, "  %lu exported names\n", static_cast<unsigned long>(exports->NumberOfNames));
    }
    const auto *names = reinterpret_cast<const DWORD *>(base + exports->AddressOfNames);
    const auto *ordinals = reinterpret_cast<const WORD *>(base + exports->AddressOfNameOrdinals);
    const auto *functions = reinterpret_cast<const DWORD *>(base + exports->AddressOfFunctions);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        const char *name = reinterpret_cast<const char *>(base + names[i]);
        if (!CHECK(std::strchr(name, '@') == nullptr) | !CHECK(std::strcmp(name, "EnableFormDrag") == 0))
            std::fprintf(stderr, "  exported name \"%s\"\n", name);
        // The name leads to the function GetProcAddress hands out.
        CHECK(base + functions[ordinals[i]] == reinterpret_cast<const BYTE *>(enableFormDrag));
    }
    CHECK(GetProcAddress(grablet, "EnableFormDrag@12") == nullptr);
    CHECK(GetProcAddress(grablet, "_EnableFormDrag@12") == nullptr);
}

// Starts this program again with the given arguments.
bool startSelf(const std::wstring &arguments, PROCESS_INFORMATION *process) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring commandLine = L"\"" + std::wstring(self) + L"\" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    *process = {};
    return CreateProcessW(self, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, process);
}

// Runs one scenario in a child process; true when it ended with 0 in time.
bool runScenario(const char *name) {
    PROCESS_INFORMATION process;
    if (!startSelf(L"--scenario " + std::wstring(name, name + std::strlen(name)), &process))
        return false;
    DWORD exitCode = 1;
    if (WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &exitCode);
    } else {
        std::fprintf(stderr, "  scenario %s did not end in time\n", name);
        TerminateProcess(process.hProcess, 3);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return exitCode == 0;
}

// The DLL lies beside this program; it is loaded from there whatever the working directory.
bool loadLibrary() {
    wchar_t self[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, length);
    path.resize(path.find_last_of(L'\\') + 1);
    path += L"grablet.dll";
    grablet = LoadLibraryW(path.c_str());
    if (!CHECK(grablet != nullptr))
        return false;
    // Through a pointer of no particular type, which the compiler accepts as a cast to any other.
    const auto address = reinterpret_cast<void (*)()>(GetProcAddress(grablet, "EnableFormDrag"));
    enableFormDrag = reinterpret_cast<EnableFormDragFunction>(address);
    return CHECK(enableFormDrag != nullptr);
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 4 && std::strcmp(argv[1], "--foreign-child") == 0)
        return runForeignChild(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "--scenario") == 0) {
        if (!loadLibrary())
            return wintest::finish();
        registerClasses();
        for (const Scenario &scenario : scenarios) {
            if (std::strcmp(scenario.name, argv[2]) == 0) {
                scenario.run();
                return wintest::finish();
            }
        }
        std::fprintf(stderr, "unknown scenario %s\n", argv[2]);
        return 2;
    }

    if (!loadLibrary())
        return wintest::finish();
    checkExports();
    // Invalid handles install nothing here, so this process stays free of the library's windows.
    CHECK(enable(nullptr, 0, 0) == 0);
    registerClasses();
    HWND gone = createFrame(0, 0, 50, 50);
    DestroyWindow(gone);
    if (CHECK(gone != nullptr && !IsWindow(gone)))
        CHECK(enable(gone, 72, 48) == 0);

    for (const Scenario &scenario : scenarios) {
        std::printf("scenario %s\n", scenario.name);
        std::fflush(stdout);
        if (!CHECK(runScenario(scenario.name)))
            std::fprintf(stderr, "  scenario %s failed\n", scenario.name);
    }
    // Nothing was subclassed in this process, so the library may go; its detach reports success.
    CHECK(FreeLibrary(grablet));
    return wintest::finish();
}

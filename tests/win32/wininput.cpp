/*
 * Builds mouse events, injects them with SendInput and watches how a GUI thread reacts. A drag
 * presses, polls mouseHold until the target thread has the mouse or time runs out, then moves and
 * releases. waitUntil pumps the calling thread's messages between polls, so that thread's windows
 * can react.
 */
#include "wininput.h"

namespace wintest {

namespace {

// Absolute positions are given in 1/65536 of the primary monitor; the system scales them back with
// (value × width) >> 16. Rounding up here makes that land on the intended pixel.
LONG normalised(int pixel, int extent)
{
    // At width 1920, pixel 1 becomes 35, and 35 × 1920 >> 16 is 1; rounding down to 34 would land
    // on 0.
    return static_cast<LONG>((static_cast<long long>(pixel) * 65536 + extent - 1) / extent);
}

} // namespace

INPUT mouseAt(int x, int y, Button button)
{
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dx = normalised(x, GetSystemMetrics(SM_CXSCREEN));
    input.mi.dy = normalised(y, GetSystemMetrics(SM_CYSCREEN));
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    if (button == Button::Down)
        input.mi.dwFlags |= MOUSEEVENTF_LEFTDOWN;
    else if (button == Button::Up)
        input.mi.dwFlags |= MOUSEEVENTF_LEFTUP;
    return input;
}

std::vector<INPUT> clicksAt(int x, int y, int clicks)
{
    std::vector<INPUT> events = {mouseAt(x, y)};
    for (int click = 0; click < clicks; ++click) {
        events.push_back(mouseAt(x, y, Button::Down));
        events.push_back(mouseAt(x, y, Button::Up));
    }
    return events;
}

bool sendInput(std::vector<INPUT> events)
{
    const UINT count = static_cast<UINT>(events.size());
    return SendInput(count, events.data(), sizeof(INPUT)) == count;
}

MouseHold mouseHold(DWORD thread)
{
    MouseHold hold;
    GUITHREADINFO info = {};
    // GetGUIThreadInfo needs the size set first; if it fails, both flags stay false.
    info.cbSize = sizeof info;
    if (GetGUIThreadInfo(thread, &info)) {
        hold.capture = info.hwndCapture != nullptr;
        hold.moveSizeLoop = (info.flags & GUI_INMOVESIZE) != 0;
    }
    return hold;
}

bool dragAsUser(POINT from, POINT to, int steps, DWORD windowThread, int captureWaitMs, MouseHold *seen)
{
    MouseHold held;
    const auto look = [&] {
        const MouseHold now = mouseHold(windowThread);
        // held accumulates across samples, while the return value describes only this moment.
        held.capture = held.capture || now.capture;
        held.moveSizeLoop = held.moveSizeLoop || now.moveSizeLoop;
        return now.capture || now.moveSizeLoop;
    };
    bool sent = sendInput({mouseAt(from.x, from.y), mouseAt(from.x, from.y, Button::Down)});
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(captureWaitMs);
    // Samples at least once, even with no wait allowed; a timeout does not stop the drag.
    while (!look() && GetTickCount64() < deadline)
        Sleep(10);
    for (int step = 1; step <= steps; ++step) {
        // The call stands left of && so an earlier failure skips no event. From 10 to 20 in 4
        // steps gives 12, 15, 17, 20.
        sent = sendInput({mouseAt(from.x + (to.x - from.x) * step / steps, from.y + (to.y - from.y) * step / steps)}) &&
               sent;
        Sleep(15);
        look();
    }
    sent = sendInput({mouseAt(to.x, to.y, Button::Up)}) && sent;
    if (seen)
        *seen = held;
    return sent;
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // Tested before the deadline, so even a zero timeout gets one try.
        if (done())
            return true;
        if (GetTickCount64() >= deadline)
            return false;
        // Wakes for new messages, or after 20 ms for conditions no message announces.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

} // namespace wintest

#include "wininput.h"

namespace wintest {

namespace {

// Absolute positions are given in 1/65536 of the primary monitor; the system scales them back with
// (value × width) >> 16. Rounding up here makes that land on the intended pixel.
LONG normalised(int pixel, int extent)
{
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

bool sendInput(std::vector<INPUT> events)
{
    const UINT count = static_cast<UINT>(events.size());
    return SendInput(count, events.data(), sizeof(INPUT)) == count;
}

bool threadHasMouse(DWORD thread)
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(thread, &info))
        return false;
    return info.hwndCapture != nullptr || (info.flags & (GUI_INMOVESIZE | GUI_INMENUMODE)) != 0;
}

bool dragAsUser(POINT from, POINT to, int steps, DWORD windowThread, int captureWaitMs, bool *captured)
{
    bool sent = sendInput({mouseAt(from.x, from.y), mouseAt(from.x, from.y, Button::Down)});
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(captureWaitMs);
    bool hasMouse = false;
    while (!(hasMouse = threadHasMouse(windowThread)) && GetTickCount64() < deadline)
        Sleep(10);
    if (captured)
        *captured = hasMouse;
    for (int step = 1; step <= steps; ++step) {
        sent = sendInput({mouseAt(from.x + (to.x - from.x) * step / steps, from.y + (to.y - from.y) * step / steps)}) &&
               sent;
        Sleep(15);
    }
    return sendInput({mouseAt(to.x, to.y, Button::Up)}) && sent;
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
        if (done())
            return true;
        if (GetTickCount64() >= deadline)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

} // namespace wintest

#include "platform/win32/framechrome.h"

#include <dwmapi.h>

namespace chrome {

namespace {

// Not in older SDK headers; the values are the system's.
constexpr DWORD kWindowCornerPreference = 33; // DWMWA_WINDOW_CORNER_PREFERENCE
constexpr DWORD kCornerRound = 2;             // DWMWCP_ROUND

} // namespace

void applyNativeFrame(HWND window)
{
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    // A frameless Qt window has no minimise or maximise box. Without the maximise box the system
    // neither maximises on a double click on the caption nor when the window is snapped to the top
    // of the screen; without the minimise box a click on the window's taskbar button does not
    // minimise it.
    SetWindowLongPtrW(window, GWL_STYLE, style | WS_CAPTION | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);

    // A frame reaching 1 pixel into the client area keeps the system's shadow around a window
    // that draws no frame of its own.
    const MARGINS margins = {1, 1, 1, 1};
    DwmExtendFrameIntoClientArea(window, &margins);

    // Windows 11 rounds the corners; earlier systems reject the attribute and stay square.
    const DWORD corner = kCornerRound;
    DwmSetWindowAttribute(window, kWindowCornerPreference, &corner, sizeof corner);

    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
}

LRESULT calcClientSize(HWND window, WPARAM wParam, LPARAM lParam)
{
    // A maximised window is placed beyond the monitor by the width of the sizing frame it
    // would draw; its client area is put back on the monitor's work area.
    if (wParam && IsZoomed(window)) {
        auto *params = reinterpret_cast<NCCALCSIZE_PARAMS *>(lParam);
        MONITORINFO monitor = {};
        monitor.cbSize = sizeof monitor;
        if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor))
            params->rgrc[0] = monitor.rcWork;
    }
    return 0;
}

HitArea nonClientHitTest(HWND window, LPARAM lParam, const CaptionTest &isCaption)
{
    RECT rect = {};
    GetWindowRect(window, &rect);
    const ScreenRect screenRect{rect.left, rect.top, rect.right, rect.bottom};
    const long long packed = static_cast<long long>(lParam);
    return hitTest(screenRect, signedLowWord(packed), signedHighWord(packed), IsZoomed(window) != FALSE, isCaption);
}

} // namespace chrome

#pragma once

#include <windows.h>

#include "platform/chrome/hittest.h"

// The native half of the frameless window chrome, in plain Win32 so it runs in a test on a real
// window without Qt.

namespace chrome {

// After the window is first shown: give it the caption, sizing-frame and minimise/maximise-box
// styles (resizing, snapping, maximising from the caption, minimising from the taskbar, the
// minimise/maximise animations and the drop shadow come with them), extend the desktop window manager's frame 1 pixel into the client area,
// ask for rounded corners and let the system recompute the frame. Results are ignored: older
// systems simply lack some of it.
void applyNativeFrame(HWND window);

// WM_NCCALCSIZE: the whole window is client area; a maximised window's client area is the work
// area of its monitor (not the whole monitor, so the taskbar stays visible). Always handled;
// returns the message result, 0.
LRESULT calcClientSize(HWND window, WPARAM wParam, LPARAM lParam);

// WM_NCHITTEST through hitTest() with the window's rectangle, the cursor from lParam and the
// system's zoomed state.
HitArea nonClientHitTest(HWND window, LPARAM lParam, const CaptionTest &isCaption);

} // namespace chrome

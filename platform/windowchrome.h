#pragma once

#include <functional>

#include "platform/chrome/hittest.h"

class QByteArray;
class QWidget;

// How a frameless top-level window gets the behaviour of a native one (resizing from its borders,
// dragging and double-clicking its caption, snapping and maximising) on this host. On Windows that
// is native work on the window and its non-client messages; elsewhere the same hit test turns
// presses into the window system's own move and resize requests.

// What the window tells the chrome.
struct WindowChromeHooks {
    // Whether a screen point is caption area (the title bar away from its buttons).
    chrome::CaptionTest isCaption;
    // Maximises or restores the window (a double click on caption area where the host leaves it
    // to us).
    std::function<void()> toggleMaximized;
};

// The one-time work after the window is first shown.
void applyNativeFrame(QWidget *window, const WindowChromeHooks &hooks);

// Called from the window's native event handler: true when the message was handled, with
// *result the answer to the system.
bool handleNativeChromeEvent(QWidget *window, const QByteArray &eventType, void *message, long *result,
                             const WindowChromeHooks &hooks);

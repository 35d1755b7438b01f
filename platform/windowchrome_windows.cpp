// The chrome on Windows: the system itself resizes, drags, snaps and maximises the window once
// the window has a caption and a sizing frame and answers the non-client messages.
#include "platform/windowchrome.h"

#include <QByteArray>
#include <QWidget>

#include <windows.h>

#include "platform/win32/framechrome.h"

void applyNativeFrame(QWidget *window, const WindowChromeHooks &)
{
    chrome::applyNativeFrame(reinterpret_cast<HWND>(window->winId()));
}

bool handleNativeChromeEvent(QWidget *, const QByteArray &eventType, void *message, long *result,
                             const WindowChromeHooks &hooks)
{
    if (eventType != "windows_generic_MSG")
        return false;
    const MSG *msg = static_cast<const MSG *>(message);
    switch (msg->message) {
    case WM_NCCALCSIZE:
        *result = static_cast<long>(chrome::calcClientSize(msg->hwnd, msg->wParam, msg->lParam));
        return true;
    case WM_NCHITTEST: {
        if (!hooks.isCaption)
            return false;
        const chrome::HitArea area = chrome::nonClientHitTest(msg->hwnd, msg->lParam, hooks.isCaption);
        if (area == chrome::HitClient)
            return false;
        *result = area;
        return true;
    }
    default:
        return false;
    }
}

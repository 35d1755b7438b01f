/*
 * Reads window rectangles in screen coordinates and prints found and expected ones when the
 * caller's comparison failed.
 */
#include "winrects.h"

#include <cstdio>

namespace wintest {

void noteRect(const char *what, const RECT &rect)
{
    std::fprintf(stderr, "  %s: %ld,%ld - %ld,%ld\n", what, rect.left, rect.top, rect.right, rect.bottom);
}

RECT windowRect(HWND window)
{
    RECT rect = {};
    GetWindowRect(window, &rect);
    return rect;
}

RECT clientRectOnScreen(HWND window)
{
    RECT rect = {};
    GetClientRect(window, &rect);
    // Treats the RECT as two POINTs, so both corners move from client to screen coordinates; the
    // null target means the screen.
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT *>(&rect), 2);
    return rect;
}

bool sameRect(const RECT &a, const RECT &b)
{
    return EqualRect(&a, &b) != FALSE;
}

bool checkRect(bool ok, const char *what, const RECT &actual, const RECT &expected)
{
    if (!ok) {
        noteRect(what, actual);
        noteRect("expected", expected);
    }
    return ok;
}

} // namespace wintest

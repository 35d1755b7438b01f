#pragma once

#include <windows.h>

// Window rectangles in screen coordinates, and checks on them that say what they saw when they fail.
namespace wintest {

RECT windowRect(HWND window);
// The client area in screen coordinates.
RECT clientRectOnScreen(HWND window);

bool sameRect(const RECT &a, const RECT &b);

// Prints "  what: left,top - right,bottom" to stderr.
void noteRect(const char *what, const RECT &rect);

// Returns ok; when it is false, prints the rectangle that was found and the one expected.
bool checkRect(bool ok, const char *what, const RECT &actual, const RECT &expected);

} // namespace wintest

#pragma once

#include <functional>

// Which part of a frameless window a point on the screen belongs to, decided the way Windows asks
// in WM_NCHITTEST. The values are Windows' own HT codes, so the Windows side hands them to the
// system as they are; other hosts map them to system move and resize requests.

namespace chrome {

enum HitArea : int {
    // Not the chrome's to decide: the window handles the point as ordinary client area.
    HitClient = 1,
    HitCaption = 2,
    HitLeft = 10,
    HitRight = 11,
    HitTop = 12,
    HitTopLeft = 13,
    HitTopRight = 14,
    HitBottom = 15,
    HitBottomLeft = 16,
    HitBottomRight = 17,
};

// Width of the invisible resize band inside the window rectangle.
constexpr int kResizeBorder = 6;

// A window rectangle in screen pixels; right and bottom are exclusive, as the system gives them.
struct ScreenRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// True when the screen point is caption area: inside the title bar and not over one of its
// push buttons.
using CaptionTest = std::function<bool(int x, int y)>;

// A normal window resizes from a 6-pixel band along its edges (corners first); a maximised one has
// no band. Then caption area drags, and everything else is the window's own.
HitArea hitTest(const ScreenRect &window, int x, int y, bool maximized, const CaptionTest &isCaption);

// The cursor position packed into a message's second parameter: x in the low word, y in the high
// word, each a signed 16-bit value (negative left of or above the primary monitor).
int signedLowWord(long long packed);
int signedHighWord(long long packed);

} // namespace chrome

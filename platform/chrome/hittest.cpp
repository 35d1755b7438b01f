/*
 * Sorts a screen point into resize band, caption or client area, and unpacks the signed
 * coordinates such a point arrives in, keeping no state.
 */
#include "platform/chrome/hittest.h"

#include <cstdint>

namespace chrome {

HitArea hitTest(const ScreenRect &window, int x, int y, bool maximized, const CaptionTest &isCaption)
{
    if (!maximized) {
        const bool left = x < window.left + kResizeBorder;
        // With right at 800 the band starts at x = 794, and points beyond the edge count too.
        const bool right = x >= window.right - kResizeBorder;
        const bool top = y < window.top + kResizeBorder;
        const bool bottom = y >= window.bottom - kResizeBorder;
        // The order matters where bands overlap (corners, and windows narrower than two bands).
        if (top && left)
            return HitTopLeft;
        if (top && right)
            return HitTopRight;
        if (bottom && left)
            return HitBottomLeft;
        if (bottom && right)
            return HitBottomRight;
        if (left)
            return HitLeft;
        if (right)
            return HitRight;
        if (top)
            return HitTop;
        if (bottom)
            return HitBottom;
    }
    // Calling an empty std::function throws, so without a test the point stays client area.
    if (isCaption && isCaption(x, y))
        return HitCaption;
    return HitClient;
}

int signedLowWord(long long packed)
{
    // The signed 16-bit step restores the sign: 0xFFF6 gives -10, not 65526.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(packed & 0xFFFF));
}

int signedHighWord(long long packed)
{
    // The mask drops whatever lies above bit 31.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>((packed >> 16) & 0xFFFF));
}

} // namespace chrome

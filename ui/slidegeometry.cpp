/*
 * Computes where slide tiles sit, drop and stop in a row from a few fixed pixel measures, keeping
 * no state.
 */
#include "ui/slidegeometry.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int tileWidth = 96;
constexpr int slotPitch = 104; // tile width and the layout's spacing
constexpr int rowLeft = 2;
constexpr int rowTop = 4;
constexpr int overhang = 12;

} // namespace

QPoint slideSlotPosition(int slot)
{
    return QPoint(slotPitch * slot + rowLeft, rowTop);
}

int slideDropSlot(int centreX, int count)
{
    if (count <= 1)
        return 0;
    // At centreX 102 this is (102 − 2 − 48) / 104 + 0.5 = 1, so slot 1; at 101 it falls just short
    // and gives slot 0.
    const double slot = std::floor((centreX - rowLeft - tileWidth / 2) / double(slotPitch) + 0.5);
    return int(std::clamp(slot, 0.0, double(count - 1)));
}

int clampSlideDragX(int x, int bodyWidth)
{
    // The inner max keeps the upper bound above the lower one in a body narrower than a tile, as
    // clamp requires.
    return std::clamp(x, -overhang, std::max(rowLeft, bodyWidth - tileWidth) + overhang);
}

int slideRowWidth(int count)
{
    return tileWidth * count + 8 * std::max(0, count - 1) + 2 * rowLeft;
}

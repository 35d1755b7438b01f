#include "dragband.h"

bool inDragBand(int x, int y, int clientWidth, int bandHeight, int rightExclusion) {
    // In 64 bits: the difference of two 32-bit values cannot wrap there, so a huge exclusion
    // never turns into a huge usable width.
    const long long usableWidth = static_cast<long long>(clientWidth) - rightExclusion;
    return y >= 0 && y < bandHeight && x >= 0 && x < usableWidth;
}

#pragma once

// Whether a press at (x, y), in the drag target's client coordinates, starts a window drag: it
// must lie in the band of `bandHeight` pixels along the top of the client area and left of the
// strip of `rightExclusion` pixels at the band's right end, where window buttons usually sit.
// Free of Windows types so the rule is built and tested on every host.
bool inDragBand(int x, int y, int clientWidth, int bandHeight, int rightExclusion);

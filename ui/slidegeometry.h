#pragma once

#include <QPoint>

// Where the slide strip's tiles sit in its body. The row layout (margins 2 and 4, spacing 8,
// 96-pixel tiles) puts slot k at (104 k + 2, 4); while a drag is in progress the layout is
// empty and the tiles are placed by hand with the same numbers, so a dropped tile lands
// exactly where the layout will keep it.

// The top-left corner of slot k in the body.
QPoint slideSlotPosition(int slot);

// The slot a dragged tile whose horizontal centre is at centreX would drop into, among count
// tiles: the nearest slot centre (halves round up), within 0 … count − 1.
int slideDropSlot(int centreX, int count);

// The dragged tile's x in a body of the given width: it may hang 12 pixels over either end.
int clampSlideDragX(int x, int bodyWidth);

// The body width that holds count tiles with the layout's margins and spacing.
int slideRowWidth(int count);

#pragma once

#include <string>

// Where the elements of the install UI's pages go, for each layout. Plain C++ without Qt: the
// form's miniature (ui/skinpreview) and the install UI runtime (runtime/) both paint from these
// rectangles, so the installer looks like the miniature, only larger.
//
// One set of formulas serves both sizes. The miniature's constants are the unit; the runtime's
// full size scales them (and with them the system's DPI) and has taller banners of its own.

namespace installlayout {

// A rectangle in whole pixels; its right and bottom edges are x + w - 1 and y + h - 1.
struct Rect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    int right() const { return x + w - 1; }
    int bottom() const { return y + h - 1; }
    bool contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
    bool operator==(const Rect &o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
    bool operator!=(const Rect &o) const { return !(*this == o); }
};

struct Size {
    int w = 0;
    int h = 0;
    bool operator==(const Size &o) const { return w == o.w && h == o.h; }
};

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point &o) const { return x == o.x && y == o.y; }
};

// How large one painting is. Every fixed distance of the formulas is multiplied by
// scaleNum / scaleDen (integer arithmetic, rounded down); the banners' heights are given as they are.
struct Metrics {
    int scaleNum = 1;
    int scaleDen = 1;
    int margin = 8;              // transparent margin around the page
    int classicBannerHeight = 118;
    int cardBannerHeight = 72;
    int scaled(int value) const { return value * scaleNum / scaleDen; }
};

// The form's miniature (420 x 340 widget): the numbers its painter has always used.
Metrics miniatureMetrics();

// The runtime's window at a DPI (96 = 100 %): one and a half times the miniature's distances, no
// margin (the window is the page), and the classic banner at 820 x 320 logical pixels.
Metrics fullSizeMetrics(int dpi);

// The runtime's client area for a layout at a DPI. No picture area of any page is larger than
// kMaxPictureWidth x kMaxPictureHeight logical pixels in it.
Size fullSizeWindow(const std::string &layoutId, int dpi);
constexpr int kMaxPictureWidth = 820;
constexpr int kMaxPictureHeight = 460;

struct Geometry {
    Rect page;
    Rect titleBand, titleBandFill; // the fill squares off the band's lower corners
    Rect appName, subtitle, closeGlyph;
    Rect card, banner, formArea;
    Rect pathLabel, pathBox, browseButton, link;
    Rect footer, footerFill; // the fill squares off the footer's upper corners
    Rect cancelButton, installButton;
    // The pages after the first, inside the card: the licence text and the result (content), the
    // progress page's slide and its status with the bar below it.
    Rect content, slideArea, progressArea;
};

// The layout id is compared exactly: only "split", "hero" and "card" differ from "classic".
Geometry geometry(const Rect &widget, const std::string &layoutId, const Metrics &metrics);

// A picture scaled to cover an area with its proportions kept, and the top-left of the centred
// part that shows. A picture without size gives the area's size and no offset.
struct CoverCrop {
    Size scaledSize;
    Point offset;
};
CoverCrop coverCrop(const Size &picture, const Size &area);

} // namespace installlayout

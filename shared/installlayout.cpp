/*
 * Computes where the parts of the install window go, as plain integer rectangles without drawing
 * anything. The caller picks metrics, either the default miniature ones or full-size ones for a
 * DPI, and passes them with a widget rectangle and a layout id to the geometry function. That
 * works from the outside in: page, card, then banner and form, then the controls inside them. An
 * unknown layout id is treated as classic. The cover crop then tells how a picture fills the
 * banner or slide area.
 */
#include "shared/installlayout.h"

#include <algorithm>
#include <cstdint>

namespace installlayout {

namespace {

// Integer division drops the fraction: 150 at 120 DPI gives 187, not 187.5.
int scaledByDpi(int logical, int dpi)
{
    return logical * dpi / 96;
}

} // namespace

Metrics miniatureMetrics()
{
    return Metrics();
}

Metrics fullSizeMetrics(int dpi)
{
    if (dpi <= 0)
        dpi = 96;
    Metrics m;
    // One and a half times the design units at 96 DPI, so a title band of 54 units becomes 81
    // pixels.
    m.scaleNum = 3 * dpi;
    m.scaleDen = 2 * 96;
    m.margin = 0;
    m.classicBannerHeight = scaledByDpi(320, dpi);
    m.cardBannerHeight = scaledByDpi(150, dpi);
    return m;
}

Size fullSizeWindow(const std::string &layoutId, int dpi)
{
    if (dpi <= 0)
        dpi = 96;
    // Each size makes its layout's banner as large as the picture rule allows: the classic
    // banner 820 x 320, the split one as tall as 820 x 460 leaves room for, the hero one 820
    // wide; the card layout is a smaller window by design.
    Size logical{892, 644};
    if (layoutId == "split")
        logical = Size{892, 620};
    else if (layoutId == "hero")
        logical = Size{880, 674};
    else if (layoutId == "card")
        logical = Size{820, 560};
    return Size{scaledByDpi(logical.w, dpi), scaledByDpi(logical.h, dpi)};
}

Geometry geometry(const Rect &widget, const std::string &layoutId, const Metrics &m)
{
    auto s = [&m](int value) { return m.scaled(value); };
    Geometry g;
    const Rect F{widget.x + m.margin, widget.y + m.margin, widget.w - 2 * m.margin, widget.h - 2 * m.margin};
    g.page = F;
    g.titleBand = Rect{F.x, F.y, F.w, s(54)};
    // The height is a difference of two scaled values, so that the fill ends exactly where the
    // title band does, whatever the rounding.
    g.titleBandFill = Rect{F.x, F.y + s(20), F.w, s(54) - s(20)};
    g.appName = Rect{F.x + s(18), F.y + s(10), F.w - s(50), s(22)};
    g.subtitle = Rect{F.x + s(18), F.y + s(30), F.w - s(50), s(18)};
    g.closeGlyph = Rect{F.right() - s(28), F.y + s(12), s(18), s(18)};

    const Rect C = layoutId == "card" ? Rect{F.x + s(56), F.y + s(70), F.w - s(112), F.h - s(132)}
                                      : Rect{F.x + s(14), F.y + s(58), F.w - s(28), F.h - s(116)};
    g.card = C;
    Rect B, A;
    if (layoutId == "split") {
        // At 96 DPI the full-size card is 850 wide and the banner takes 374 of it; the lower bound
        // keeps it usable in a small widget.
        B = Rect{C.x + s(8), C.y + s(8), std::max(s(110), C.w * 44 / 100), C.h - s(16)};
        A = Rect{B.right() + s(10), C.y + s(10), C.right() - B.right() - s(18), C.h - s(20)};
    } else if (layoutId == "hero") {
        B = Rect{C.x + s(6), C.y + s(6), C.w - s(12), std::max(s(80), C.h - s(70))};
        A = Rect{C.x + s(10), B.bottom() + s(6), C.w - s(20), C.bottom() - B.bottom() - s(12)};
    } else if (layoutId == "card") {
        B = Rect{C.x + s(10), C.y + s(10), C.w - s(20), m.cardBannerHeight};
        A = Rect{C.x + s(10), B.bottom() + s(6), C.w - s(20), C.bottom() - B.bottom() - s(14)};
    } else {
        B = Rect{C.x + s(10), C.y + s(10), C.w - s(20), m.classicBannerHeight};
        A = Rect{C.x + s(10), B.bottom() + s(6), C.w - s(20), C.bottom() - B.bottom() - s(14)};
    }
    g.banner = B;
    g.formArea = A;

    g.pathLabel = Rect{A.x + s(2), A.y, s(80), s(16)};
    g.pathBox = Rect{A.x, A.y + s(18), std::max(s(40), A.w - s(60)), s(26)};
    g.browseButton = Rect{g.pathBox.right() + s(6), g.pathBox.y, s(52), s(26)};
    g.link = Rect{A.x + s(2), g.pathBox.bottom() + s(10), s(100), s(16)};

    g.footer = Rect{F.x, F.bottom() - s(48), F.w, s(48)};
    g.footerFill = Rect{g.footer.x, g.footer.y, g.footer.w, s(20)};
    g.cancelButton = Rect{g.footer.x + s(16), g.footer.y + s(10), s(64), s(28)};
    g.installButton = Rect{g.footer.right() - s(130), g.footer.y + s(8), s(114), s(32)};

    g.content = Rect{C.x + s(10), C.y + s(10), C.w - s(20), C.h - s(20)};
    g.progressArea = Rect{g.content.x, g.content.bottom() - s(60) + 1, g.content.w, s(60)};
    // The slides get what the progress area and a gap leave over, and no negative height when the
    // content is too low.
    g.slideArea = Rect{g.content.x, g.content.y, g.content.w, std::max(0, g.content.h - s(60) - s(6))};
    return g;
}

CoverCrop coverCrop(const Size &picture, const Size &area)
{
    // The arithmetic of Qt's QSize::scaled with Qt::KeepAspectRatioByExpanding, so both painters
    // crop a picture to the same pixel.
    Size scaled = area;
    // A picture with a zero side would divide by zero; it keeps the area's size and gets no
    // offset.
    if (picture.w != 0 && picture.h != 0) {
        // Width at the area's full height, in 64 bits against overflow. A 500 x 2000 picture in
        // 820 x 320 gives 80, too narrow, so the width is filled instead: 820 x 3280 with 1480 cut
        // off at the top.
        const std::int64_t rw = std::int64_t(area.h) * picture.w / picture.h;
        if (rw >= area.w)
            scaled = Size{int(rw), area.h};
        else
            scaled = Size{area.w, int(std::int64_t(area.w) * picture.h / picture.w)};
    }
    return CoverCrop{scaled, Point{std::max(0, (scaled.w - area.w) / 2), std::max(0, (scaled.h - area.h) / 2)}};
}

} // namespace installlayout

/*
 * Converts Qt rectangles and sizes to the plain types of installlayout, leaves the arithmetic to
 * that code and converts the results back. A change to where things go therefore belongs there and
 * not in these functions.
 */
#include "ui/skinpreviewgeometry.h"

#include "shared/installlayout.h"

// Thin Qt wrappers over the geometry the install UI runtime paints from as well.

namespace {

// The fourth and third values are height and width, not a corner: x 10 with w 20 gives a QRect
// whose right() is 29.
QRect toQRect(const installlayout::Rect &r) { return QRect(r.x, r.y, r.w, r.h); }

} // namespace

PreviewGeometry previewGeometry(const QRect &widget, const QString &layoutId)
{
    const installlayout::Geometry s =
        installlayout::geometry({widget.x(), widget.y(), widget.width(), widget.height()}, layoutId.toStdString(),
                                installlayout::miniatureMetrics());
    // Copied field by field, so a rectangle added to both structures needs its own line here;
    // without it the preview would get an empty QRect.
    PreviewGeometry g;
    g.page = toQRect(s.page);
    g.titleBand = toQRect(s.titleBand);
    g.titleBandFill = toQRect(s.titleBandFill);
    g.appName = toQRect(s.appName);
    g.subtitle = toQRect(s.subtitle);
    g.closeGlyph = toQRect(s.closeGlyph);
    g.card = toQRect(s.card);
    g.banner = toQRect(s.banner);
    g.formArea = toQRect(s.formArea);
    g.pathLabel = toQRect(s.pathLabel);
    g.pathBox = toQRect(s.pathBox);
    g.browseButton = toQRect(s.browseButton);
    g.link = toQRect(s.link);
    g.footer = toQRect(s.footer);
    g.footerFill = toQRect(s.footerFill);
    g.cancelButton = toQRect(s.cancelButton);
    g.installButton = toQRect(s.installButton);
    return g;
}

BannerCrop coverCrop(const QSize &picture, const QSize &banner)
{
    const installlayout::CoverCrop crop =
        installlayout::coverCrop({picture.width(), picture.height()}, {banner.width(), banner.height()});
    return {QSize(crop.scaledSize.w, crop.scaledSize.h), QPoint(crop.offset.x, crop.offset.y)};
}

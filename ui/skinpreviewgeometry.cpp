#include "ui/skinpreviewgeometry.h"

#include <algorithm>

namespace {

// Right and bottom edges are inclusive, as QRect gives them.
int right(const QRect &r) { return r.x() + r.width() - 1; }
int bottom(const QRect &r) { return r.y() + r.height() - 1; }

} // namespace

PreviewGeometry previewGeometry(const QRect &widget, const QString &layoutId)
{
    PreviewGeometry g;
    const QRect F = widget.adjusted(8, 8, -8, -8);
    g.page = F;
    g.titleBand = QRect(F.x(), F.y(), F.width(), 54);
    g.titleBandFill = QRect(F.x(), F.y() + 20, F.width(), 34);
    g.appName = QRect(F.x() + 18, F.y() + 10, F.width() - 50, 22);
    g.subtitle = QRect(F.x() + 18, F.y() + 30, F.width() - 50, 18);
    g.closeGlyph = QRect(right(F) - 28, F.y() + 12, 18, 18);

    const QRect C = layoutId == QLatin1String("card")
                        ? QRect(F.x() + 56, F.y() + 70, F.width() - 112, F.height() - 132)
                        : QRect(F.x() + 14, F.y() + 58, F.width() - 28, F.height() - 116);
    g.card = C;
    QRect B, A;
    if (layoutId == QLatin1String("split")) {
        B = QRect(C.x() + 8, C.y() + 8, std::max(110, C.width() * 44 / 100), C.height() - 16);
        A = QRect(right(B) + 10, C.y() + 10, right(C) - right(B) - 18, C.height() - 20);
    } else if (layoutId == QLatin1String("hero")) {
        B = QRect(C.x() + 6, C.y() + 6, C.width() - 12, std::max(80, C.height() - 70));
        A = QRect(C.x() + 10, bottom(B) + 6, C.width() - 20, bottom(C) - bottom(B) - 12);
    } else if (layoutId == QLatin1String("card")) {
        B = QRect(C.x() + 10, C.y() + 10, C.width() - 20, 72);
        A = QRect(C.x() + 10, bottom(B) + 6, C.width() - 20, bottom(C) - bottom(B) - 14);
    } else {
        B = QRect(C.x() + 10, C.y() + 10, C.width() - 20, 118);
        A = QRect(C.x() + 10, bottom(B) + 6, C.width() - 20, bottom(C) - bottom(B) - 14);
    }
    g.banner = B;
    g.formArea = A;

    g.pathLabel = QRect(A.x() + 2, A.y(), 80, 16);
    g.pathBox = QRect(A.x(), A.y() + 18, std::max(40, A.width() - 60), 26);
    g.browseButton = QRect(right(g.pathBox) + 6, g.pathBox.y(), 52, 26);
    g.link = QRect(A.x() + 2, bottom(g.pathBox) + 10, 100, 16);

    g.footer = QRect(F.x(), bottom(F) - 48, F.width(), 48);
    g.footerFill = QRect(g.footer.x(), g.footer.y(), g.footer.width(), 20);
    g.cancelButton = QRect(g.footer.x() + 16, g.footer.y() + 10, 64, 28);
    g.installButton = QRect(right(g.footer) - 130, g.footer.y() + 8, 114, 32);
    return g;
}

BannerCrop coverCrop(const QSize &picture, const QSize &banner)
{
    const QSize scaled = picture.scaled(banner, Qt::KeepAspectRatioByExpanding);
    return {scaled, QPoint(std::max(0, (scaled.width() - banner.width()) / 2),
                           std::max(0, (scaled.height() - banner.height()) / 2))};
}

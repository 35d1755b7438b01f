#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

// Where each element of the skin preview goes, for a widget rectangle and a layout id.
struct PreviewGeometry {
    QRect page;
    QRect titleBand, titleBandFill; // the fill squares off the band's lower corners
    QRect appName, subtitle, closeGlyph;
    QRect card, banner, formArea;
    QRect pathLabel, pathBox, browseButton, link;
    QRect footer, footerFill; // the fill squares off the footer's upper corners
    QRect cancelButton, installButton;
};

// The layout id is compared exactly: only "split", "hero" and "card" differ from "classic".
PreviewGeometry previewGeometry(const QRect &widget, const QString &layoutId);

// A picture scaled to cover the banner with its proportions kept, and the top-left of the
// centred part that shows.
struct BannerCrop {
    QSize scaledSize;
    QPoint offset;
};
BannerCrop coverCrop(const QSize &picture, const QSize &banner);

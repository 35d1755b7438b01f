#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// The box a slide tile's picture is fitted into.
constexpr QSize slideThumbnailBounds()
{
    return QSize(88, 64);
}

// The picture at path as a slide tile shows it: turned by its own orientation and fitted into
// slideThumbnailBounds() keeping its proportions (small pictures are enlarged); a null image
// when the file cannot be read. It touches no widget, so it may run on any thread.
QImage decodeSlideThumbnail(const QString &path);

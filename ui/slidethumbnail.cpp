#include "ui/slidethumbnail.h"

#include <QImageReader>

#include "pipeline/orientedimage.h"

// Slides are often camera-sized photographs shown 88 × 64: the reader is asked for (about) the
// final size, so a JPEG is decoded at a fraction of its scale instead of in full.
QImage decodeSlideThumbnail(const QString &path)
{
    const QSize bounds = slideThumbnailBounds();
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize fullSize = orientedSize(reader);
    if (fullSize.isValid())
        setOrientedScaledSize(reader, fullSize.scaled(bounds, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    const QImage image = reader.read();
    if (image.isNull())
        return QImage();
    return image.scaled(bounds, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

#include "ui/homepicture.h"

#include <QFileInfo>
#include <QImageReader>

QImage readPictureToCover(const QString &path, const QSize &place)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (stored.isValid() && !place.isEmpty()) {
        // The scaled size applies to the picture as stored, before its orientation turns it.
        const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
        const QSize shown = turned ? stored.transposed() : stored;
        const QSize cover = shown.scaled(place, Qt::KeepAspectRatioByExpanding);
        if (cover.width() < shown.width() && !cover.isEmpty())
            reader.setScaledSize(turned ? cover.transposed() : cover);
    }
    return reader.read();
}

HomePictureCache::HomePictureCache(QObject *parent) : QObject(parent) {}

QPixmap HomePictureCache::picture(const QString &path, const QSize &place)
{
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty())
        return QPixmap();
    const QFileInfo info(trimmed);
    if (!info.isFile())
        return QPixmap();

    const qint64 size = info.size();
    const QDateTime modified = info.lastModified();
    if (valid && trimmed == cachedPath && size == cachedSize && modified == cachedModified && place == cachedPlace)
        return cached;

    ++readCount;
    const QImage image = readPictureToCover(trimmed, place);
    cached = image.isNull() ? QPixmap() : QPixmap::fromImage(image);
    cachedPath = trimmed;
    cachedSize = size;
    cachedModified = modified;
    cachedPlace = place;
    valid = true;
    return cached;
}

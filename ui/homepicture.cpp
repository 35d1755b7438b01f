#include "ui/homepicture.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cmath>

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

namespace {

// The picture pixels [first, first + count) that the scaled pixels [from, from + length) come from,
// widened by what the smooth scaling reads around them: one picture pixel when enlarging, the
// pixels that are averaged into one when reducing, and one more for rounding.
void sourceSpan(int from, int length, double factor, int limit, int *first, int *count)
{
    const int margin = int(std::ceil(1.0 / std::min(factor, 1.0))) + 1;
    const int low = std::max(0, int(std::floor(from / factor)) - margin);
    const int high = std::min(limit, int(std::ceil((from + length) / factor)) + margin);
    *first = low;
    *count = std::max(0, high - low);
}

} // namespace

QImage scaledPart(const QImage &picture, const QSize &scaledSize, const QRect &part)
{
    if (picture.isNull() || scaledSize.isEmpty() || part.isEmpty())
        return QImage();
    const QRect inside = part & QRect(QPoint(), scaledSize);
    QImage result(part.size(), QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    if (inside.isEmpty())
        return result;

    const double fx = double(scaledSize.width()) / picture.width();
    const double fy = double(scaledSize.height()) / picture.height();
    int x = 0, width = picture.width(), y = 0, height = picture.height();
    // Reduced, the whole scaled picture is no larger than the picture itself, and scaling it whole
    // keeps the part exactly where it is; a piece would land up to a pixel off, which on a reduced
    // picture is several of its pixels. Enlarged, only the piece is scaled: there a pixel is a
    // fraction of one of the picture's.
    if (fx > 1 || fy > 1) {
        sourceSpan(inside.x(), inside.width(), fx, picture.width(), &x, &width);
        sourceSpan(inside.y(), inside.height(), fy, picture.height(), &y, &height);
    }
    // Where the piece's edges fall in the whole scaled picture; the piece is scaled to that size,
    // so its scale matches the whole one's to within a pixel over its width.
    const int left = int(std::lround(x * fx));
    const int top = int(std::lround(y * fy));
    const int right = x + width == picture.width() ? scaledSize.width() : int(std::lround((x + width) * fx));
    const int bottom = y + height == picture.height() ? scaledSize.height() : int(std::lround((y + height) * fy));
    const QImage piece = picture.copy(x, y, width, height)
                             .scaled(right - left, bottom - top, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(inside.topLeft() - part.topLeft(), piece, inside.translated(-left, -top));
    return result;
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

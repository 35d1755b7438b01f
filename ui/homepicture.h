#pragma once

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>

// Reads a picture for a place of the given size: in its own orientation, the format taken from
// its content, and, when it is larger than needed, decoded straight at the smallest size that
// still covers the place with its proportions kept (the JPEG decoder then skips most of the
// work). A smaller picture is read as it is. Null when the file is not a picture.
QImage readPictureToCover(const QString &path, const QSize &place);

// The part `part` of the picture as it would be when scaled (smoothly, ignoring its proportions)
// to scaledSize. An enlargement scales only that part with a few pixels around it: a picture of
// an extreme shape (20000 x 20 in a 356 x 118 banner) scaled whole to cover the banner would be
// 118000 x 118, 55 MB, of which 356 columns show. A reduction, never larger than the picture, is
// scaled whole. Areas of `part` outside the scaled picture stay transparent; null for a null
// picture or an empty size or part.
QImage scaledPart(const QImage &picture, const QSize &scaledSize, const QRect &part);

// The skin preview's home picture. The preview is refreshed on every key typed into the
// application name, so the file is read again only when its path, size or modification time,
// or the size it is shown at, changed since the last read.
class HomePictureCache : public QObject {
    Q_OBJECT

public:
    explicit HomePictureCache(QObject *parent = nullptr);

    // The picture at path (trimmed) for a place of the given size; null when the path is empty,
    // names no file, or the file is not a picture.
    QPixmap picture(const QString &path, const QSize &place);

    // How many times a file was read; for tests.
    int reads() const { return readCount; }

private:
    QString cachedPath;
    qint64 cachedSize = -1;
    QDateTime cachedModified;
    QSize cachedPlace;
    QPixmap cached;
    bool valid = false;
    int readCount = 0;
};

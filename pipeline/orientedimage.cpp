/*
 * Swaps width and height between stored and shown size when a picture's orientation includes a
 * quarter turn.
 */
#include "pipeline/orientedimage.h"

#include <QImageIOHandler>
#include <QImageReader>

namespace {

bool turnsSideways(QImageReader &reader)
{
    // Rotate270 contains this bit too; mirroring or a half turn alone does not.
    return reader.transformation() & QImageIOHandler::TransformationRotate90;
}

} // namespace

QSize orientedSize(QImageReader &reader)
{
    const QSize stored = reader.size();
    return stored.isValid() && turnsSideways(reader) ? stored.transposed() : stored;
}

void setOrientedScaledSize(QImageReader &reader, const QSize &shown)
{
    reader.setScaledSize(turnsSideways(reader) ? shown.transposed() : shown);
}

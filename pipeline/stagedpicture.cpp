#include "pipeline/stagedpicture.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>
#include <QImageWriter>
#include <QStringList>
#include <QtEndian>

#include "pipeline/discovery.h"
#include "pipeline/orientedimage.h"
#include "pipeline/staging.h"

namespace {

// The suffixes that name each format the runtime decodes; the first is the one a staged file
// gets when its own name says something else.
QStringList suffixesOf(const QByteArray &format)
{
    if (format == "png")
        return {QStringLiteral("png")};
    if (format == "jpeg" || format == "jpg")
        return {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("jpe"), QStringLiteral("jfif")};
    if (format == "gif")
        return {QStringLiteral("gif")};
    if (format == "bmp")
        return {QStringLiteral("bmp"), QStringLiteral("dib")};
    return {};
}

// A copied picture keeps its own suffix when that names what it is, so the staged names stay
// those the user's files suggest; a name that lies (a PNG saved as ".webp", a JPEG without a
// suffix) gets the suffix of what the file really holds.
QString copiedSuffix(const QString &source, const QByteArray &format)
{
    const QString own = stagedPictureSuffix(source);
    const QStringList names = suffixesOf(format);
    return names.contains(own) ? own : names.value(0, own);
}

// A WebP file names its coding in a chunk: "VP8 " is lossy, "VP8L" lossless; an extended file
// ("VP8X") has that chunk after its others (colour profile, alpha, animation), an animation inside
// its first frame.
bool isLossyWebp(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WEBP")
        return false;
    for (int chunks = 0; chunks < 64; ++chunks) {
        const QByteArray chunk = file.read(8);
        if (chunk.size() < 8)
            return false;
        const QByteArray fourcc = chunk.left(4);
        if (fourcc == "VP8 ")
            return true;
        if (fourcc == "VP8L")
            return false;
        // A frame's own header (position, size, timing) comes before its chunks.
        const qint64 skip = fourcc == "ANMF" ? 16 : [&] {
            const quint32 size = qFromLittleEndian<quint32>(chunk.constData() + 4);
            return qint64(size) + (size & 1);
        }();
        if (!file.seek(file.pos() + skip))
            return false;
    }
    return false;
}

// Photographs come from lossy formats; a lossless source (a drawing, a screenshot) stays lossless.
bool isPhotographFormat(const QByteArray &format, const QString &path)
{
    if (format == "jpeg" || format == "jpg")
        return true;
    return format == "webp" && isLossyWebp(path);
}

bool hasTransparency(const QImage &image)
{
    if (!image.hasAlphaChannel())
        return false;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) < 255)
                return true;
        }
    }
    return false;
}

QString formatLabel(const QByteArray &format)
{
    if (format == "jpg" || format == "jpeg")
        return QStringLiteral("JPEG");
    if (format == "webp")
        return QStringLiteral("WebP");
    return QString::fromLatin1(format).toUpper();
}

QString sizeText(const QSize &size)
{
    return QStringLiteral("%1 × %2").arg(size.width()).arg(size.height());
}

bool replaceWithBytes(const QString &target, const QByteArray &bytes)
{
    QFile::remove(target);
    if (writeWholeFile(target, bytes))
        return true;
    QFile::remove(target);
    return false;
}

} // namespace

QSize stagedPictureSize(const QSize &size, const QSize &limit)
{
    if (size.width() <= limit.width() || size.height() <= limit.height())
        return size;
    const qint64 w = size.width(), h = size.height();
    const qint64 limitW = limit.width(), limitH = limit.height();
    // The side that reaches its limit last decides; the other is rounded up so the picture still
    // covers the limit.
    if (limitW * h >= limitH * w)
        return QSize(int(limitW), int((h * limitW + w - 1) / w));
    return QSize(int((w * limitH + h - 1) / h), int(limitH));
}

bool runtimeDecodesFormat(const QByteArray &format)
{
    return !suffixesOf(format).isEmpty();
}

StagedPicture stagePicture(const QString &source, const QString &targetDir, const QString &stem)
{
    StagedPicture result;
    const QFileInfo info(source);
    if (!info.exists()) {
        result.outcome = StagedPicture::Missing;
        return result;
    }
    result.outcome = StagedPicture::Unreadable;

    // What the file holds decides, not its name.
    QImageReader reader(source);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const QByteArray format = reader.format().toLower();
    const QSize size = orientedSize(reader);
    if (!info.isFile() || format.isEmpty() || !size.isValid() || size.isEmpty())
        return result;

    const bool decodedByRuntime = runtimeDecodesFormat(format);
    const bool turned = reader.transformation() != QImageIOHandler::TransformationNone;
    const QSize target = stagedPictureSize(size);
    const bool animated = format == "gif" && reader.imageCount() > 1;
    const QString copyName = stem + QLatin1Char('.') + copiedSuffix(source, format);
    const auto copyAsItIs = [&] {
        result.outcome = replaceStagedFile(source, targetDir + QLatin1Char('/') + copyName) ? StagedPicture::Staged
                                                                                          : StagedPicture::WriteFailed;
        result.name = copyName;
        return result;
    };

    if (decodedByRuntime && !turned && (target == size || animated)) {
        // The header alone would let a file cut short pass; the runtime would show nothing.
        if (reader.read().isNull())
            return result;
        return copyAsItIs();
    }

    if (target != size)
        setOrientedScaledSize(reader, target);
    QImage image = reader.read();
    if (image.isNull())
        return result;
    if (image.size() != target)
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    const bool photograph = !hasTransparency(image) && isPhotographFormat(format, source);
    const QByteArray written = photograph ? QByteArrayLiteral("jpg") : QByteArrayLiteral("png");
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, photograph ? QByteArrayLiteral("jpeg") : QByteArrayLiteral("png"));
    if (photograph) {
        writer.setQuality(stagedJpegQuality);
        writer.setOptimizedWrite(true);
    }
    if (!writer.write(image)) {
        result.outcome = StagedPicture::WriteFailed;
        result.name = stem + QLatin1Char('.') + QString::fromLatin1(written);
        return result;
    }
    buffer.close();

    // Scaling a picture that is only a little too large can make a bigger file (a JPEG saved at a
    // lower quality than ours); the runtime shows that picture as well, so it stays as it is.
    if (decodedByRuntime && !turned && bytes.size() >= info.size())
        return copyAsItIs();

    QStringList changes;
    if (turned)
        changes << QStringLiteral("按拍摄方向摆正");
    if (target != size)
        changes << QStringLiteral("%1 缩小为 %2").arg(sizeText(size), sizeText(target));
    if (formatLabel(format) != formatLabel(written))
        changes << QStringLiteral("%1 转为 %2").arg(formatLabel(format), formatLabel(written));
    result.change = changes.join(QStringLiteral("，"));
    result.name = stem + QLatin1Char('.') + QString::fromLatin1(written);
    result.outcome = replaceWithBytes(targetDir + QLatin1Char('/') + result.name, bytes) ? StagedPicture::Staged
                                                                                         : StagedPicture::WriteFailed;
    return result;
}

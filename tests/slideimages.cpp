/*
 * Builds image data in code, so the tests need no picture files of their own. The written picture
 * and the JPEG start from the same two-colour gradient and leave the encoding to Qt. The GIF is
 * put together byte by byte, with pixel data in LZW form that is valid but not compressed. The
 * JPEG is encoded first and then has an orientation segment spliced in.
 */
#include "slideimages.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QLinearGradient>
#include <QTest>

namespace {

QImage gradient(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient fill(0, 0, size.width(), size.height());
    fill.setColorAt(0, QColor(79, 70, 229));
    fill.setColorAt(1, QColor(250, 204, 21));
    painter.fillRect(image.rect(), fill);
    return image;
}

void appendLe16(QByteArray &bytes, int value)
{
    // Low byte first, as GIF stores its 16-bit numbers: 300 (0x012c) becomes 2c 01.
    bytes.append(char(value & 0xff));
    bytes.append(char((value >> 8) & 0xff));
}

// Image data whose codes never outgrow three bits: a clear code before every second pixel
// keeps the decoder's table from filling up, so no real compression is needed.
QByteArray lzwUncompressed(int pixelCount, int colourIndex)
{
    // With two-bit pixels, 4 and 5 are the first codes after the colours 0 to 3, and codes start
    // three bits wide. The first pixel after a clear adds no table entry and the second adds only
    // code 6, so the width never has to grow to four.
    constexpr int clearCode = 4, endCode = 5, codeBits = 3;
    QByteArray packed;
    quint32 buffer = 0;
    int bufferedBits = 0;
    auto emitCode = [&](int code) {
        // Codes are packed from the lowest bit up. For colour 1 the codes 4, 1, 1 give 4 + (1 <<
        // 3) + (1 << 6) = 76, so byte 0x4c goes out and one bit waits for the next code.
        buffer |= quint32(code) << bufferedBits;
        bufferedBits += codeBits;
        while (bufferedBits >= 8) {
            packed.append(char(buffer & 0xff));
            buffer >>= 8;
            bufferedBits -= 8;
        }
    };
    for (int i = 0; i < pixelCount; ++i) {
        if (i % 2 == 0)
            emitCode(clearCode);
        emitCode(colourIndex);
    }
    emitCode(endCode);
    if (bufferedBits > 0)
        packed.append(char(buffer & 0xff));

    QByteArray blocks;
    // Each block is led by a length byte, which can say 255 at most; 300 packed bytes become
    // blocks of 255 and 45, then the zero that ends the list.
    for (int at = 0; at < packed.size(); at += 255) {
        const QByteArray block = packed.mid(at, 255);
        blocks.append(char(block.size()));
        blocks.append(block);
    }
    blocks.append('\0');
    return blocks;
}

} // namespace

void writePicture(const QString &path, const QSize &size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The suffix picks the format, so a path with an unknown one fails the test here.
    if (!gradient(size).save(path))
        QTest::qFail(qPrintable(QStringLiteral("cannot write picture %1").arg(path)), __FILE__, __LINE__);
}

QByteArray animatedGif(const QSize &size, int frames)
{
    QByteArray gif("GIF89a");
    appendLe16(gif, size.width());
    appendLe16(gif, size.height());
    gif.append(char(0xf1)); // a global table of 4 colours
    gif.append('\0');
    gif.append('\0');
    gif.append(QByteArray::fromHex("ef4444" "22c55e" "3b82f6" "facc15"));
    gif.append(QByteArray::fromHex("21ff0b") + QByteArray("NETSCAPE2.0") + QByteArray::fromHex("0301000000"));
    for (int frame = 0; frame < frames; ++frame) {
        gif.append(QByteArray::fromHex("21f904000500" "0000")); // 50 ms
        gif.append(char(0x2c));
        appendLe16(gif, 0);
        appendLe16(gif, 0);
        appendLe16(gif, size.width());
        appendLe16(gif, size.height());
        gif.append('\0');
        gif.append(char(2)); // minimum code size
        // The colour table has four entries, so the fifth frame shows the first colour again.
        gif.append(lzwUncompressed(size.width() * size.height(), frame % 4));
    }
    gif.append(char(0x3b));
    return gif;
}

QByteArray sidewaysJpeg(const QSize &stored)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    gradient(stored).save(&buffer, "JPEG", 90);

    // Exif, big-endian, one entry: orientation (0x0112) = 6, "turn 90° clockwise to show".
    const QByteArray exif = QByteArray("Exif", 4) + QByteArray(2, '\0') +
                            QByteArray::fromHex("4d4d002a00000008" "0001" "011200030000000100060000" "00000000");
    QByteArray segment = QByteArray::fromHex("ffe1");
    // The segment's length counts its own two bytes but not the marker: 32 bytes of Exif give 34,
    // stored high byte first.
    segment.append(char(((exif.size() + 2) >> 8) & 0xff));
    segment.append(char((exif.size() + 2) & 0xff));
    segment.append(exif);
    jpeg.insert(2, segment); // right after the start-of-image marker
    return jpeg;
}

// The install UI's staging directory: the runtime tree copy, the licence (HTML with its local
// files, or text re-encoded), the pictures and setup.json.
#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QPainter>
#include <QTextCodec>
#include <QtEndian>
#include <QtTest>

#include <cstdlib>

#include "pipeline/stagedpicture.h"
#include "pipeline/staging.h"
#include "pipeline/uistage.h"
#include "support/testsupport.h"

namespace {

// Everything below dir, hidden entries included, as sorted relative paths; directories end in
// "/" so empty ones show.
QStringList tree(const QString &dir)
{
    // Links are reported but not entered, because the iterator is not told to follow them. The
    // System filter lets a dangling link show up too, so a test can prove that one was not copied.
    QStringList entries;
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString rel = QDir(dir).relativeFilePath(it.filePath());
        // isDir() looks through a link, hence the second test: a link to a folder is listed
        // without the slash and so cannot pass for a real copied folder.
        entries << (it.fileInfo().isDir() && !it.fileInfo().isSymLink() ? rel + QLatin1Char('/') : rel);
    }
    // Directory iteration has no fixed order. The sort goes by character code, so capitals come
    // before small letters and a folder such as "css/" comes right before "css/site.css"; expected
    // lists have to be written in that order.
    entries.sort();
    return entries;
}

// Parses a staged JSON file. On a parse error the warning gives the reason and the result is an
// empty object, so the caller's comparison fails instead of the helper stopping the test.
QJsonObject readJson(const QString &path)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(readTestFile(path), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        qWarning() << "setup.json:" << parseError.errorString();
    return document.object();
}

// The local codec is process-wide; a failing comparison must not leave it changed for the rows
// after it.
struct LocaleCodecOverride {
    // Remembers the codec in force before changing it. A null codec means the row has no wish of
    // its own and leaves the current one in place.
    explicit LocaleCodecOverride(QTextCodec *codec) : saved(QTextCodec::codecForLocale())
    {
        if (codec)
            QTextCodec::setCodecForLocale(codec);
    }
    // Runs on every way out of the test function, including the early return hidden in a failing
    // QCOMPARE or QVERIFY.
    ~LocaleCodecOverride() { QTextCodec::setCodecForLocale(saved); }
    // Borrowed, not owned: Qt keeps its codec objects itself, so there is nothing to delete here.
    QTextCodec *saved;
};

// Writes each UTF-16 unit low byte first, whatever the byte order of the host: U+8F6F becomes 6F
// 8F and a line feed becomes 0A 00. No byte order mark is added; callers put FF FE in front when
// the row needs one.
QByteArray utf16le(const QString &text)
{
    QByteArray bytes;
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xff));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

const QByteArray utf8Bom("\xEF\xBB\xBF");

// Picture fixtures, made at test time.

QByteArray encoded(const QImage &image, const char *format, int quality = -1)
{
    // Encodes in memory, so a test can look at the bytes, cut them or wrap them before they reach
    // the disk. A quality of -1 leaves the choice to the format's writer. A failed save is only
    // warned about here; the missing or unreadable picture then shows in the test itself.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format, quality))
        qWarning() << "cannot encode a fixture as" << format;
    return bytes;
}

// A soft gradient with grain, like a photograph: it compresses like one, and shrinking it
// averages the grain away, so two shrunk copies can be compared.
QImage photo(const QSize &size, bool alpha = false)
{
    QImage image(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // A fixed start value gives the same grain on every run, so encoded sizes and thumbnail
    // differences do not vary by chance. It must not be zero, since the shifts and exclusive-ors
    // below would then stay at zero for ever.
    quint32 state = 2463534242u;
    for (int y = 0; y < size.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            // The remainder runs from 0 to 40, so the grain lies between -20 and 20. One value
            // serves all three channels of a pixel, which changes its brightness rather than its
            // hue.
            const int grain = int(state % 41) - 20;
            // Red rises and blue falls from left to right while green rises downwards, so a
            // mirrored or turned copy differs. Halfway across a picture 64 wide, red is 40 + 180 *
            // 32 / 64 = 130 before the grain; qBound keeps the sum within a byte.
            const int r = qBound(0, 40 + 180 * x / size.width() + grain, 255);
            const int g = qBound(0, 60 + 150 * y / size.height() + grain, 255);
            const int b = qBound(0, 200 - 120 * x / size.width() + grain, 255);
            line[x] = qRgba(r, g, b, 255);
        }
    }
    if (alpha) {
        // A transparent band across the top, so the top-left corner shows whether it survived.
        QPainter painter(&image);
        // Source mode overwrites the pixels, alpha included. With the default mode, painting a
        // fully transparent colour would change nothing.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        // For a picture 40 high this clears rows 0 to 9. The painter ends with the enclosing
        // block, before the image is returned.
        painter.fillRect(QRect(0, 0, size.width(), size.height() / 4), Qt::transparent);
    }
    return image;
}

// A picture whose halves differ: turning it the wrong way shows.
QImage halves(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(220, 30, 30));
    // The width is taken as the rest after the left half, so an odd width leaves no uncovered
    // column: with 5, the blue part starts at 2 and is 3 wide. The temporary painter is finished
    // at the end of the statement.
    QPainter(&image).fillRect(QRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height()),
                              QColor(30, 60, 220));
    return image;
}

// A JPEG carrying a camera's orientation tag (Exif, tag 0x0112) right after its start marker.
QByteArray withOrientation(const QByteArray &jpeg, quint16 orientation)
{
    // The length is given because the text holds zero bytes; without it the array would end at the
    // first of them. The same goes for the other byte strings below.
    QByteArray exif("Exif\0\0", 6);
    exif += QByteArray("II*\0\x08\0\0\0", 8);                     // little-endian TIFF header, IFD at 8
    exif += QByteArray("\x01\0", 2);                              // one entry
    exif += QByteArray("\x12\x01\x03\0\x01\0\0\0", 8);            // orientation, SHORT, count 1
    // A SHORT sits in the first two bytes of the entry's four-byte value field, low byte first as
    // the header announced.
    exif += char(orientation & 0xff);
    exif += char(orientation >> 8);
    // Two of these zeros fill up the value field, the other four are the offset of the next
    // directory, where zero means there is none.
    exif += QByteArray("\0\0\0\0\0\0", 6);                        // padding, no next IFD
    QByteArray segment("\xFF\xE1", 2);
    // JPEG segment lengths are stored high byte first and count their own two bytes. The block is
    // 6 + 8 + 2 + 8 + 2 + 6 = 32 bytes long, so 34 is written as 00 22.
    segment += char((exif.size() + 2) >> 8);
    segment += char((exif.size() + 2) & 0xff);
    segment += exif;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// A GIF of `frames` frames of 2 × 2 pixels on a canvas of `canvas`; no writer in Qt makes GIFs.
// The pixels are coded with a clear code before every pair, so no code grows past 3 bits.
QByteArray gif(const QSize &canvas, int frames)
{
    // GIF stores its 16-bit numbers low byte first, so a width of 2000 is written as D0 07. Values
    // must fit into 16 bits.
    auto word = [](QByteArray &out, int value) {
        out += char(value & 0xff);
        out += char(value >> 8);
    };
    QByteArray out("GIF89a");
    word(out, canvas.width());
    word(out, canvas.height());
    out += QByteArray("\x81\x00\x00", 3);                        // global table of 4 colours
    // The four colours are red, blue, white and black, in the order the pixel indices 0 to 3 refer
    // to them.
    out += QByteArray("\xff\x00\x00\x00\x00\xff\xff\xff\xff\x00\x00\x00", 12);
    // Only an animation needs the block that makes it repeat; a count of zero means without end.
    if (frames > 1)
        out += QByteArray("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (int frame = 0; frame < frames; ++frame) {
        out += QByteArray("\x21\xf9\x04\x00\x0a\x00\x00\x00", 8); // 0.1 s a frame
        out += ',';
        // The frame sits at the canvas's top-left corner and measures 2 × 2 pixels.
        word(out, 0);
        word(out, 0);
        word(out, 2);
        word(out, 2);
        // No local colour table and no interlacing: the frame uses the global table and its rows
        // come in order.
        out += char(0);
        // With two bits per pixel the codes 0 to 3 are colours, 4 clears the table and 5 ends the
        // data, each written with 3 bits.
        out += char(2); // minimum code size
        // The first pixel changes with the frame number, so neighbouring frames are not the same
        // picture.
        const int pixels[4] = {frame % 3, 1, 2, 3};
        QList<int> codes;
        // Clearing before each pair stops the decoder's table from growing to the point where
        // codes need 4 bits, so the packing below can use a fixed width. Frame 0 becomes 4 0 1 4 2
        // 3 5.
        for (int i = 0; i < 4; i += 2)
            codes << 4 << pixels[i] << pixels[i + 1];
        codes << 5;
        QByteArray data;
        quint32 bits = 0;
        int count = 0;
        for (int code : codes) {
            // Codes are packed from the lowest bit upwards, and a byte is taken off whenever eight
            // bits are ready. The seven codes make 21 bits; for frame 0 the bytes come out as 44
            // A8 15.
            bits |= quint32(code) << count;
            count += 3;
            while (count >= 8) {
                data += char(bits & 0xff);
                bits >>= 8;
                count -= 8;
            }
        }
        // Writes the bits left over, here 21 - 16 = 5, in a last byte padded with zeros. Without
        // it the end code would be lost.
        if (count > 0)
            data += char(bits & 0xff);
        // Pixel data travels in blocks led by a length byte, and a block of length zero closes the
        // list. Three bytes fit into one such block.
        out += char(data.size());
        out += data;
        out += char(0);
    }
    out += ';';
    return out;
}

// Whether a WebP file is coded losslessly ("VP8L") rather than lossily ("VP8 ").
bool isLosslessWebp(const QByteArray &bytes)
{
    return bytes.contains("VP8L") && !bytes.contains("VP8 ");
}

// The picture as the form shows it (upright), shrunk to a thumbnail that evens out grain.
QImage thumbnailOf(const QString &path)
{
    // The orientation tag is applied on reading, so a sideways source and its upright staged copy
    // give the same thumbnail. A picture that cannot be read comes back as a null image, which
    // callers can test for.
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    // The colours are multiplied by alpha before scaling, so hidden colours under transparent
    // pixels do not bleed into their neighbours. The aspect ratio is ignored to give 16 × 16 for
    // every picture, the size thumbnailDifference counts on.
    return image.isNull() ? image
                          : image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                .scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The largest difference of one colour channel, averaged over a thumbnail: 0 for the same
// picture, near 100 for a picture turned the wrong way.
double thumbnailDifference(const QImage &a, const QImage &b)
{
    // Both images must be thumbnails of 16 × 16. The channels are kept apart and the worst one is
    // returned, so an error in one colour, or in transparency alone, is not diluted by the other
    // three.
    double worst = 0;
    for (int channel = 0; channel < 4; ++channel) {
        double sum = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                // Shifts of 0, 8, 16 and 24 bits pick blue, green, red and alpha out of the pixel
                // value.
                const int shift = 8 * channel;
                sum += std::abs(int((p >> shift) & 0xff) - int((q >> shift) & 0xff));
            }
        }
        // Divides by the 256 pixels of a thumbnail. For the red and blue halves turned by a
        // quarter, half of the pixels differ by 220 - 30 = 190 in red, which averages to 95.
        worst = std::max(worst, sum / 256);
    }
    return worst;
}

} // namespace

// Checks the staging functions one by one and then together through stageInstallUi, comparing
// whole directory listings so that an extra file fails a test as much as a missing one. Qt Test
// calls each "_data" slot once before its test, and init and cleanup around every row. Rows
// therefore cannot know the temporary directory and write "<root>" or "<path>" where a message
// names it.
class StagingTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void copyDirRecursiveCopiesTheVisibleTree();
    void copyDirRecursiveFailures_data();
    void copyDirRecursiveFailures();

    void noLicence_data();
    void noLicence();
    void licenceBranchBySuffix_data();
    void licenceBranchBySuffix();
    void htmlLicenceResources();
    void htmlLicenceResourcesStayInsideItsFolder();
    void htmlLicenceReachedThroughALink();
    void textLicenceEncodings_data();
    void textLicenceEncodings();
    void licenceFailures_data();
    void licenceFailures();

    void stagedPictureSuffix_data();
    void stagedPictureSuffix();

    void stagedPictureSize_data();
    void stagedPictureSize();
    void pictureRule_data();
    void pictureRule();
    void leftOutPicturesAreLogged();

    void stagesEverything();
    void pictures_data();
    void pictures();
    void defaultsWithoutLicenceAndVersion();
    void stagingFailures_data();
    void stagingFailures();

private:
    // Turns a name into an absolute path below the current temporary directory without creating
    // anything. It needs the directory from init, so it must not be called from a "_data" slot.
    QString path(const QString &rel) const { return dir->filePath(rel); }
    // A runtime tree, a payload and a workspace below the temporary directory.
    StagingInput baseInput();

    // Holds a directory of its own for each test and each data row, so files and links left by one
    // row cannot affect the next.
    QScopedPointer<QTemporaryDir> dir;
};

void StagingTest::init()
{
    dir.reset(new QTemporaryDir);
    // When the directory cannot be made, the failure in init keeps the test function from running
    // against a useless path.
    QVERIFY(dir->isValid());
}

void StagingTest::cleanup()
{
    // Destroying the QTemporaryDir removes the directory with everything in it, also after a
    // failed test.
    dir.reset();
}

void StagingTest::copyDirRecursiveCopiesTheVisibleTree()
{
    const QString source = path("src");
    // The content is long enough that a copy which stops early would show when compared below.
    writeTestFile(source + "/Orvane.exe", QByteArray(300000, 'M'));
    writeTestFile(source + "/platforms/qwindows.dll", "dll");
    writeTestFile(source + "/platforms/.keep", "hidden inside");
    writeTestFile(source + "/.git/config", "hidden folder");
    writeTestFile(source + "/.env", "hidden file");
    QVERIFY(QDir().mkpath(source + "/empty"));
    // The first argument is what the link points to, the second is the link itself. Nothing exists
    // at "gone", so the copy has to pass over "dangling" without failing.
    QVERIFY(QFile::link(source + "/gone", source + "/dangling"));

    // What the target already holds is replaced, not written into: a longer read-only file, and
    // a link that would otherwise carry the copy to a file outside the target.
    const QString target = path("deep/new/target");
    writeTestFile(target + "/platforms/qwindows.dll", "an older and much longer build of the file");
    // Owner-read alone means an ordinary user cannot open the file for writing. The copy succeeds
    // by taking the old file away first, and the shorter "dll" read back below shows that no old
    // tail remained.
    QVERIFY(QFile::setPermissions(target + "/platforms/qwindows.dll", QFile::ReadOwner));
    writeTestFile(path("elsewhere.exe"), "someone else's file");
    QVERIFY(QFile::link(path("elsewhere.exe"), target + "/Orvane.exe"));

    QString error;
    QVERIFY2(copyDirRecursive(source, target, error), qPrintable(error));
    QCOMPARE(error, QString());
    // Hidden entries are gone at both levels, the ".keep" inside a visible folder included, while
    // the empty folder is kept. tree() would list hidden entries, so their absence here means they
    // were not copied.
    QCOMPARE(tree(target), (QStringList{"Orvane.exe", "empty/", "platforms/", "platforms/qwindows.dll"}));
    QCOMPARE(readTestFile(target + "/Orvane.exe"), QByteArray(300000, 'M'));
    QCOMPARE(readTestFile(target + "/platforms/qwindows.dll"), QByteArray("dll"));
    QVERIFY(!QFileInfo(target + "/Orvane.exe").isSymLink());
    // Writing through the old link would have put 300000 bytes here.
    QCOMPARE(readTestFile(path("elsewhere.exe")), QByteArray("someone else's file"));
}

void StagingTest::copyDirRecursiveFailures_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("expected");

    // A missing source and a source that is a plain file share one message, as neither is a
    // directory that can be copied from.
    QTest::newRow("missing source") << "missing" << "源目录不存在：<root>/missing";
    QTest::newRow("source is a file") << "src/file.txt" << "源目录不存在：<root>/src/file.txt";
    // The target already holds a directory where the file should go: neither removing nor
    // writing it works, whoever runs the test.
    QTest::newRow("file cannot be written") << "src" << "复制失败：<root>/src/sub/blocked.dll";
}

void StagingTest::copyDirRecursiveFailures()
{
    // The fixtures below are the same for all rows; only the chosen source differs.
    QFETCH(QString, source);
    QFETCH(QString, expected);

    writeTestFile(path("src/file.txt"), "x");
    writeTestFile(path("src/sub/blocked.dll"), "x");
    // Creating a file below it turns "blocked.dll" in the target into a folder that is not empty.
    writeTestFile(path("target/sub/blocked.dll/inside"), "x");

    QString error;
    QVERIFY(!copyDirRecursive(path(source), path("target"), error));
    QCOMPARE(error, expected.replace("<root>", dir->path()));
}

void StagingTest::noLicence_data()
{
    QTest::addColumn<QString>("licence");
    // Both rows describe a package without a licence, which counts as success and not as an error.
    QTest::newRow("empty path") << QString();
    QTest::newRow("missing file") << "gone/license.html";
}

void StagingTest::noLicence()
{
    QFETCH(QString, licence);
    QVERIFY(QDir().mkpath(path("stage")));

    // Starts with a value on purpose: copyLicense has to clear the name, or setup.json would point
    // to a licence that was not staged.
    QString staged = "left over";
    QString error;
    // The empty name is passed on as it is, because path() would turn it into the path of an
    // existing directory.
    QVERIFY(copyLicense(licence.isEmpty() ? licence : path(licence), path("stage"), staged, error));
    QCOMPARE(staged, QString());
    QCOMPARE(error, QString());
    QCOMPARE(tree(path("stage")), QStringList());
}

void StagingTest::licenceBranchBySuffix_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("staged");

    // The name alone picks the branch: all rows write the same bytes, which look like HTML even in
    // the rows that are treated as text.
    QTest::newRow("htm") << "terms.htm" << "license.html";
    QTest::newRow("HTML in capitals") << "TERMS.HTML" << "license.html";
    QTest::newRow("txt") << "terms.txt" << "license.txt";
    QTest::newRow("any other suffix is text") << "terms.rtf" << "license.txt";
    QTest::newRow("no suffix") << "LICENSE" << "license.txt";
}

void StagingTest::licenceBranchBySuffix()
{
    QFETCH(QString, name);
    QFETCH(QString, staged);

    const QByteArray content = "<p>Terms</p>\n";
    writeTestFile(path("in/" + name), content);
    QVERIFY(QDir().mkpath(path("stage")));

    QString stagedName;
    QString error;
    QVERIFY2(copyLicense(path("in/" + name), path("stage"), stagedName, error), qPrintable(error));
    QCOMPARE(stagedName, staged);
    // The source name does not survive. Either branch stages exactly one file under its fixed
    // name.
    QCOMPARE(tree(path("stage")), QStringList{staged});
    // HTML is copied as is; text gains the byte order mark of the re-encoding.
    const QByteArray expected = staged == "license.html" ? content : utf8Bom + content;
    QCOMPARE(readTestFile(path("stage/" + staged)), expected);
}

void StagingTest::htmlLicenceResources()
{
    // Each line is one way a reference can be written. The first three lines hold local files in
    // untidy forms: a capital attribute with spaces around the sign, single quotes, backslashes,
    // blanks around the name. The rest must bring nothing along: web, anchor, mail, data and
    // script addresses, paths with "..", a missing file, a folder and an empty value. None of
    // these makes the copy fail.
    const QByteArray html = R"html(<html><head><link HREF = "css/site.css" rel="stylesheet"></head><body>
<img src="img/logo.png"><img src='./img/logo.png'><img src="img\logo.png">
<img src="  img/spaced.png  "><img src="img\back.png">
<a href="https://example.com/img/logo.png">web</a>
<a href="#top">anchor</a>
<a href="mailto:legal@example.com">mail</a>
<img src="DATA:image/png;base64,iVBORw0KGgo=">
<a href="javascript:void(0)">script</a>
<img src="../outside.png">
<img src="img/../img/logo2.png">
<img src="img/missing.png">
<a href="folder/sub">a folder</a>
<a href="">empty</a>
</body></html>
)html";
    writeTestFile(path("lic/terms.html"), html);
    writeTestFile(path("lic/img/logo.png"), "logo");
    // The file exists and its reference ends up inside the licence's folder, yet it is absent from
    // the expected tree: a path containing ".." is passed over even when it leads back in.
    writeTestFile(path("lic/img/logo2.png"), "logo2");
    writeTestFile(path("lic/img/spaced.png"), "spaced");
    writeTestFile(path("lic/css/site.css"), "css");
    // Referenced as a folder. Neither the folder nor the file in it may be staged.
    writeTestFile(path("lic/folder/sub/inside.txt"), "not referenced");
    // Named in the page with a backslash only, so its arrival shows that the separator was
    // converted. The logo could not show this, as other references spell it with a slash.
    writeTestFile(path("lic/img/back.png"), "back");
    // Only a folder of that odd name would make a web address look local.
    writeTestFile(path("lic/https:/example.com/img/logo.png"), "web");
    writeTestFile(path("lic/unreferenced.txt"), "not referenced");
    // Really exists one level up, so its absence from the stage is due to the reference being
    // refused and not to a missing file.
    writeTestFile(path("outside.png"), "outside");
    QVERIFY(QDir().mkpath(path("stage")));

    QString staged;
    QString error;
    QVERIFY2(copyLicense(path("lic/terms.html"), path("stage"), staged, error), qPrintable(error));
    QCOMPARE(staged, QStringLiteral("license.html"));
    QCOMPARE(tree(path("stage")), (QStringList{"css/", "css/site.css", "img/", "img/back.png", "img/logo.png",
                                               "img/spaced.png", "license.html"}));
    // The page is not rewritten. Its relative references keep working because the files are staged
    // below the same subfolders.
    QCOMPARE(readTestFile(path("stage/license.html")), html);
    QCOMPARE(readTestFile(path("stage/img/logo.png")), QByteArray("logo"));
    QCOMPARE(readTestFile(path("stage/css/site.css")), QByteArray("css"));
}

// A reference that looks local but leads out of the licence's folder through a link would carry
// a file from anywhere on the machine into the installer.
void StagingTest::htmlLicenceResourcesStayInsideItsFolder()
{
    writeTestFile(path("secret/key.png"), "private");
    writeTestFile(path("secret/other.png"), "private too");
    writeTestFile(path("lic/real.png"), "real");
    // Two ways out of the folder: here a linked folder on the way to an ordinary file name, and on
    // the next line a link in place of the file itself.
    QVERIFY(QFile::link(path("secret"), path("lic/img")));
    QVERIFY(QFile::link(path("secret/other.png"), path("lic/link.png")));
    // A link that stays inside the licence's folder is the counterexample: it has to be followed,
    // so refusing every link would fail the test.
    QVERIFY(QFile::link(path("lic/real.png"), path("lic/inner.png")));
    writeTestFile(path("lic/terms.html"), R"(<img src="img/key.png"><img src="link.png"><img src="inner.png">)");
    QVERIFY(QDir().mkpath(path("stage")));

    QString staged;
    QString error;
    // References that lead outside are dropped without an error; the licence is still staged.
    QVERIFY2(copyLicense(path("lic/terms.html"), path("stage"), staged, error), qPrintable(error));
    QCOMPARE(tree(path("stage")), (QStringList{"inner.png", "license.html"}));
    QCOMPARE(readTestFile(path("stage/inner.png")), QByteArray("real"));
    // A copied link would still point to a path on the packaging machine, so the stage must hold
    // the file's content instead.
    QVERIFY(!QFileInfo(path("stage/inner.png")).isSymLink());
}

// The containment check compares resolved paths on both sides, so a licence opened through a
// linked folder still brings its own pictures.
void StagingTest::htmlLicenceReachedThroughALink()
{
    writeTestFile(path("real/terms.html"), R"(<img src="img/logo.png">)");
    writeTestFile(path("real/img/logo.png"), "logo");
    QVERIFY(QFile::link(path("real"), path("alias")));
    QVERIFY(QDir().mkpath(path("stage")));

    QString staged;
    QString error;
    // The page is named as "alias/terms.html" while its picture resolves to "real/img/logo.png".
    // Resolving only the picture's side would make it look as if it lay outside.
    QVERIFY2(copyLicense(path("alias/terms.html"), path("stage"), staged, error), qPrintable(error));
    QCOMPARE(tree(path("stage")), (QStringList{"img/", "img/logo.png", "license.html"}));
}

void StagingTest::textLicenceEncodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("localeCodec"); // empty: the test environment's (UTF-8)
    QTest::addColumn<QString>("text");

    // The two kinds of line ending are there to show that re-encoding leaves both as they were.
    const QString chinese = QString::fromUtf8("软件许可协议\r\n第一条：©\n");
    QTextCodec *gb18030 = QTextCodec::codecForName("GB18030");
    // Qt returns null for a codec it does not have; stopping here prevents its use on the next
    // line.
    QVERIFY(gb18030);
    const QByteArray ansi = gb18030->fromUnicode(chinese);
    // The fixture is only honest if the local bytes are not UTF-8 by accident.
    QVERIFY(QString::fromUtf8(ansi).contains(QChar::ReplacementCharacter));

    QTest::newRow("UTF-16 LE with mark") << QByteArray("\xFF\xFE") + utf16le(chinese) << QByteArray() << chinese;
    // An odd byte after the last complete pair is dropped: the expected text is the same as
    // without it.
    QTest::newRow("UTF-16 LE with a stray last byte")
        << QByteArray("\xFF\xFE") + utf16le(chinese) + 'x' << QByteArray() << chinese;
    // A mark with nothing behind it is an empty licence. It is staged as the UTF-8 mark alone, as
    // is the empty file in the last row.
    QTest::newRow("UTF-16 LE mark only") << QByteArray("\xFF\xFE") << QByteArray() << QString();
    QTest::newRow("UTF-8 with mark keeps a single mark") << utf8Bom + chinese.toUtf8() << QByteArray() << chinese;
    QTest::newRow("UTF-8 without mark") << chinese.toUtf8() << QByteArray() << chinese;
    // Valid UTF-8 wins over the local codec. If the locale were asked first, these bytes would be
    // decoded as GB18030 into the wrong characters.
    QTest::newRow("UTF-8 in a GB18030 locale stays UTF-8") << chinese.toUtf8() << QByteArray("GB18030") << chinese;
    QTest::newRow("local 8-bit (GB18030)") << ansi << QByteArray("GB18030") << chinese;
    // A licence written on Chinese Windows and packaged on a Linux host whose locale is UTF-8.
    QTextCodec *gbk = QTextCodec::codecForName("GBK");
    QVERIFY(gbk);
    // This text does without the © of the other one, since GBK has no code for that character and
    // encoding it would lose it.
    const QString gbkText = QString::fromUtf8("软件许可协议\r\n第一条：双方同意。\n");
    // These bytes have no mark, are not UTF-8, and the locale does not help either, so the text
    // can only come out right if a Chinese encoding is tried beyond the local codec.
    QTest::newRow("GBK under a UTF-8 locale") << gbk->fromUnicode(gbkText) << QByteArray("UTF-8") << gbkText;
    QTest::newRow("empty file") << QByteArray() << QByteArray() << QString();
}

void StagingTest::textLicenceEncodings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, localeCodec);
    QFETCH(QString, text);

    writeTestFile(path("in/license.txt"), bytes);
    QVERIFY(QDir().mkpath(path("stage")));

    QTextCodec *codec = localeCodec.isEmpty() ? nullptr : QTextCodec::codecForName(localeCodec);
    // Has to be in place before copyLicense runs and stays until the function ends. With an empty
    // column the codec is null and nothing changes.
    LocaleCodecOverride locale(codec);
    QString staged;
    QString error;
    QVERIFY2(copyLicense(path("in/license.txt"), path("stage"), staged, error), qPrintable(error));
    QCOMPARE(staged, QStringLiteral("license.txt"));
    // The expected file always has one mark and then UTF-8, whatever the input encoding was.
    // Comparing bytes instead of decoded text also catches a doubled mark.
    QCOMPARE(readTestFile(path("stage/license.txt")), utf8Bom + text.toUtf8());
}

void StagingTest::licenceFailures_data()
{
    QTest::addColumn<QString>("licence");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("expected");

    // The folder "no-stage" is not created by the test, so nothing can be written there. The HTML
    // branch names the source in its message, the text branch names the target it failed to write.
    QTest::newRow("HTML cannot be copied") << "in/terms.html" << "no-stage" << "无法复制许可协议：<root>/in/terms.html";
    QTest::newRow("text cannot be read") << "in/folder.txt" << "stage" << "无法读取许可协议：<root>/in/folder.txt";
    QTest::newRow("text cannot be written") << "in/terms.txt" << "no-stage" << "无法写入：<root>/no-stage/license.txt";
}

void StagingTest::licenceFailures()
{
    QFETCH(QString, licence);
    QFETCH(QString, target);
    QFETCH(QString, expected);

    writeTestFile(path("in/terms.html"), "<p>x</p>");
    writeTestFile(path("in/terms.txt"), "x");
    // This tells the unreadable licence from the missing one in noLicence: a path that exists but
    // cannot be read is an error, a path that does not exist is not.
    QVERIFY(QDir().mkpath(path("in/folder.txt"))); // exists, but is no file that can be read
    QVERIFY(QDir().mkpath(path("stage")));

    QString staged;
    QString error;
    QVERIFY(!copyLicense(path(licence), path(target), staged, error));
    QCOMPARE(error, expected.replace("<root>", dir->path()));
}

void StagingTest::stagedPictureSuffix_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("suffix");

    // These paths need not exist, as the rule looks at the name alone. The result is in lower case
    // and has no dot.
    QTest::newRow("upper case") << "/p/Home.JPG" << "jpg";
    QTest::newRow("last dot only") << "/p/slide.tar.GIF" << "gif";
    // Without a usable suffix the answer is "png". The two rows after this one get there with a
    // dot that belongs to the folder and with a dot that has nothing behind it.
    QTest::newRow("no suffix") << "/p/banner" << "png";
    QTest::newRow("dot in the folder only") << "/p.d/banner" << "png";
    QTest::newRow("trailing dot") << "/p/banner." << "png";
}

void StagingTest::stagedPictureSuffix()
{
    QFETCH(QString, picture);
    QFETCH(QString, suffix);
    // The leading "::" is needed because the test method has the same name and would otherwise
    // hide the function under test.
    QCOMPARE(::stagedPictureSuffix(picture), suffix);
}

// Writes a fresh set of input files and returns an input that stages without error, with no
// licence and no pictures. Tests call it first and then change the one field or file they are
// about.
StagingInput StagingTest::baseInput()
{
    writeTestFile(path("runtime/Orvane.exe"), "MZ runtime");
    writeTestFile(path("runtime/README.txt"), "notes for the runtime's developers");
    // Shares its name with the README in the top folder. That one is left out of the stage and
    // this one stays, so the exception must not be applied at every depth.
    writeTestFile(path("runtime/lib/README.txt"), "nested notes stay");
    writeTestFile(path("runtime/lib/core.dll"), "dll");
    writeTestFile(path("runtime/.hidden"), "not staged");
    writeTestFile(path("runtime/.cache/blob"), "not staged");
    writeTestFile(path("ws/payload_Setup.exe"), "MZ payload");

    StagingInput input;
    input.runtimeDir = path("runtime");
    // Not created here: stageInstallUi has to make the directory itself.
    input.stageDir = path("ws/ui_stage");
    input.payloadExe = path("ws/payload_Setup.exe");
    input.appName = QStringLiteral("演示工具");
    input.version = QStringLiteral("2.1.0");
    input.publisher = QStringLiteral("Demo Co");
    input.defaultDir = QStringLiteral("{autopf}\\演示工具");
    input.mainExe = QStringLiteral("bin\\demo.exe");
    input.skin = QStringLiteral("snow");
    input.layout = QStringLiteral("hero");
    return input;
}

void StagingTest::stagedPictureSize_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("staged");

    // A picture is scaled when both sides exceed 1640 × 920, by the larger of the two ratios, and
    // the other side is rounded up. Here 1640 / 6000 is larger than 920 / 4000, so the height is
    // 4000 * 1640 / 6000 = 1093.3, rounded to 1094.
    QTest::newRow("camera photo") << QSize(6000, 4000) << QSize(1640, 1094);
    QTest::newRow("portrait photo") << QSize(4000, 6000) << QSize(1640, 2460);
    // 920 / 1000 = 0.92 is the larger ratio here, so the height lands on the limit and the width
    // stays at 9200. Using the width's ratio would leave a strip 164 high.
    QTest::newRow("panorama: the height decides") << QSize(10000, 1000) << QSize(9200, 920);
    QTest::newRow("exactly twice the limit") << QSize(3280, 1840) << QSize(1640, 920);
    // The height comes to 921 * 1640 / 1641 = 920.4 and is rounded up to 921. Rounding up keeps
    // the scaled side from falling below the limit.
    QTest::newRow("one pixel over on both sides") << QSize(1641, 921) << QSize(1640, 921);
    QTest::newRow("the limit itself") << QSize(1640, 920) << QSize(1640, 920);
    // One side is already at the limit, so any shrinking would leave it too short. The picture
    // stays as it is despite its width.
    QTest::newRow("wide but not tall enough") << QSize(5000, 920) << QSize(5000, 920);
    QTest::newRow("tall but not wide enough") << QSize(1000, 10000) << QSize(1000, 10000);
    QTest::newRow("small") << QSize(320, 200) << QSize(320, 200);
}

void StagingTest::stagedPictureSize()
{
    QFETCH(QSize, size);
    QFETCH(QSize, staged);
    const QSize result = ::stagedPictureSize(size);
    QCOMPARE(result, staged);
    // Whatever was scaled still covers the limit, so the runtime never enlarges it.
    if (result != size) {
        QVERIFY(result.width() >= stagedPictureLimit.width() && result.height() >= stagedPictureLimit.height());
        // One side must sit exactly on the limit, which shows that the picture was shrunk as far
        // as the first check allows.
        QVERIFY(result.width() == stagedPictureLimit.width() || result.height() == stagedPictureLimit.height());
    }
}

void StagingTest::pictureRule_data()
{
    QTest::addColumn<QString>("fixture");     // a file name under pics/, made by pictureRule
    QTest::addColumn<QString>("staged");      // the staged slide's name; empty: left out
    QTest::addColumn<QByteArray>("format");   // what the staged file holds
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("sameBytes");      // the file copied byte for byte
    QTest::addColumn<bool>("transparent");    // the staged picture's top-left corner is see-through
    QTest::addColumn<QString>("note");        // the build log's line, "<path>" for the picture; empty: none

    // Stands for an empty column: no log line, or no staged file in the rows that are left out.
    const QString none;
    QTest::newRow("small PNG copied") << "small.png" << "install_slide_0.png" << QByteArray("png") << QSize(64, 40)
                                      << true << false << none;
    QTest::newRow("small JPEG in capitals copied") << "small.JPG" << "install_slide_0.jpg" << QByteArray("jpeg")
                                                   << QSize(64, 40) << true << false << none;
    QTest::newRow("small GIF copied") << "small.gif" << "install_slide_0.gif" << QByteArray("gif") << QSize(4, 3)
                                      << true << false << none;
    // The content decides the staged suffix, not the name. The bytes are already right, so this is
    // a plain copy without a log line.
    QTest::newRow("a PNG named .webp is copied as .png") << "lying.webp" << "install_slide_0.png"
                                                         << QByteArray("png") << QSize(64, 40) << true << false << none;
    // The target format follows transparency and not the way the WebP was coded: this one has none
    // and becomes a JPEG, while both of the next two rows have it and become PNG, since JPEG
    // cannot store it.
    QTest::newRow("lossy WebP converted to JPEG")
        << "photo.webp" << "install_slide_0.jpg" << QByteArray("jpeg") << QSize(64, 40) << false << false
        << "进度轮播图片已转换：<path> → install_slide_0.jpg（WebP 转为 JPEG）";
    QTest::newRow("lossless WebP with transparency converted to PNG")
        << "cutout.webp" << "install_slide_0.png" << QByteArray("png") << QSize(64, 40) << false << true
        << "进度轮播图片已转换：<path> → install_slide_0.png（WebP 转为 PNG）";
    QTest::newRow("lossy WebP with transparency converted to PNG")
        << "cutout-lossy.webp" << "install_slide_0.png" << QByteArray("png") << QSize(64, 40) << false << true
        << "进度轮播图片已转换：<path> → install_slide_0.png（WebP 转为 PNG）";
    QTest::newRow("large JPEG scaled")
        << "camera.jpg" << "install_slide_0.jpg" << QByteArray("jpeg") << QSize(1640, 1094) << false << false
        << "进度轮播图片已转换：<path> → install_slide_0.jpg（2400 × 1600 缩小为 1640 × 1094）";
    // 1640 / 2000 = 0.82 is the larger ratio, and 1200 * 0.82 is exactly 984.
    QTest::newRow("large PNG with transparency scaled, kept as PNG")
        << "cutout.png" << "install_slide_0.png" << QByteArray("png") << QSize(1640, 984) << false << true
        << "进度轮播图片已转换：<path> → install_slide_0.png（2000 × 1200 缩小为 1640 × 984）";
    // The picture is small and in a usable format, so the tag alone causes the re-encoding. Its
    // sides swap from 64 × 40 to 40 × 64.
    QTest::newRow("JPEG turned upright by its orientation tag")
        << "sideways.jpg" << "install_slide_0.jpg" << QByteArray("jpeg") << QSize(40, 64) << false << false
        << "进度轮播图片已转换：<path> → install_slide_0.jpg（按拍摄方向摆正）";
    // Both sides are over the limit, but scaling would reduce the animation to a single picture,
    // so the file is copied whole.
    QTest::newRow("large animated GIF kept with its frames") << "animated.gif" << "install_slide_0.gif"
                                                             << QByteArray("gif") << QSize(2000, 1000) << true
                                                             << false << none;
    // Scaling gives way whenever the runtime can show the picture as it is and the scaled copy
    // would not be smaller: a large plain GIF costs a few bytes, a PNG of its scaled pixels more.
    QTest::newRow("large plain GIF smaller than any scaled copy") << "still.gif" << "install_slide_0.gif"
                                                                   << QByteArray("gif") << QSize(2000, 1000) << true
                                                                   << false << none;
    // Scaling it would give a larger file than the one the runtime can show as it is.
    QTest::newRow("slightly large low-quality JPEG copied") << "thrifty.jpg" << "install_slide_0.jpg"
                                                            << QByteArray("jpeg") << QSize(1700, 1000) << true
                                                            << false << none;
    // A left-out picture does not fail the build; it costs a log line. The text separates a file
    // that exists but cannot be read from one that is missing.
    QTest::newRow("text named .png left out") << "text.png" << none << QByteArray() << QSize() << false << false
                                              << "无法读取进度轮播图片，已略过：<path>";
    QTest::newRow("PNG cut short left out") << "cut.png" << none << QByteArray() << QSize() << false << false
                                            << "无法读取进度轮播图片，已略过：<path>";
    QTest::newRow("folder named .jpg left out") << "folder.jpg" << none << QByteArray() << QSize() << false << false
                                                << "无法读取进度轮播图片，已略过：<path>";
    QTest::newRow("missing picture left out") << "missing.png" << none << QByteArray() << QSize() << false << false
                                              << "进度轮播图片不存在，已略过：<path>";
}

void StagingTest::pictureRule()
{
    QFETCH(QString, fixture);
    QFETCH(QString, staged);
    QFETCH(QByteArray, format);
    QFETCH(QSize, size);
    QFETCH(bool, sameBytes);
    QFETCH(bool, transparent);
    QFETCH(QString, note);

    const QString source = path("pics/" + fixture);
    // Stays empty for the folder and for the missing picture, which is how the code below knows to
    // write no file.
    QByteArray bytes;
    if (fixture == "small.png" || fixture == "lying.webp")
        bytes = encoded(photo(QSize(64, 40)), "PNG");
    else if (fixture == "small.JPG")
        bytes = encoded(photo(QSize(64, 40)), "JPEG", 85);
    else if (fixture == "small.gif")
        bytes = gif(QSize(4, 3), 1);
    else if (fixture == "photo.webp")
        bytes = encoded(photo(QSize(64, 40)), "WEBP", 75);
    else if (fixture == "cutout.webp")
        bytes = encoded(photo(QSize(64, 40), true), "WEBP", 100);
    else if (fixture == "cutout-lossy.webp")
        bytes = encoded(photo(QSize(64, 40), true), "WEBP", 75);
    else if (fixture == "camera.jpg")
        bytes = encoded(photo(QSize(2400, 1600)), "JPEG", 92);
    else if (fixture == "cutout.png")
        bytes = encoded(photo(QSize(2000, 1200), true), "PNG");
    else if (fixture == "sideways.jpg")
        bytes = withOrientation(encoded(halves(QSize(64, 40)), "JPEG", 90), 6);
    else if (fixture == "animated.gif")
        bytes = gif(QSize(2000, 1000), 2);
    else if (fixture == "still.gif")
        bytes = gif(QSize(2000, 1000), 1);
    else if (fixture == "thrifty.jpg")
        bytes = encoded(photo(QSize(1700, 1000)), "JPEG", 20);
    else if (fixture == "text.png")
        bytes = "not a picture at all";
    else if (fixture == "cut.png")
        bytes = encoded(photo(QSize(64, 40)), "PNG").left(300);
    if (!bytes.isEmpty())
        writeTestFile(source, bytes);
    if (fixture == "folder.jpg")
        QVERIFY(QDir().mkpath(source));
    // The fixtures are only honest if they are what their rows say.
    if (fixture == "cutout.webp")
        QVERIFY(isLosslessWebp(bytes));
    if (fixture == "photo.webp" || fixture == "cutout-lossy.webp")
        QVERIFY(!isLosslessWebp(bytes));
    if (fixture == "sideways.jpg") {
        QImageReader reader(source);
        // The tag value 6 must be understood by Qt's reader as a quarter turn. If the hand-made
        // block were ignored, the row would pass through as an ordinary small JPEG.
        QCOMPARE(reader.transformation(), QImageIOHandler::TransformationRotate90);
    }
    if (fixture == "animated.gif") {
        QImageReader reader(source);
        QCOMPARE(reader.imageCount(), 2);
    }

    StagingInput input = baseInput();
    input.slides << source;
    QString error;
    QStringList notes;
    // Expected to succeed in the left-out rows as well.
    QVERIFY2(stageInstallUi(input, notes, error), qPrintable(error));

    QCOMPARE(notes, note.isEmpty() ? QStringList() : QStringList{QString(note).replace("<path>", source)});
    const QJsonObject json = readJson(input.stageDir + "/setup.json");
    QCOMPARE(json.value("installImages").toArray(),
             staged.isEmpty() ? QJsonArray() : QJsonArray{QJsonValue(staged)});
    // Looks at the files as well as the JSON, so an abandoned copy of a picture that was left out
    // would be noticed.
    QCOMPARE(tree(input.stageDir).filter(QRegularExpression("^install_")),
             staged.isEmpty() ? QStringList() : QStringList{staged});
    // Nothing was staged in these rows, so there is no picture to examine.
    if (staged.isEmpty())
        return;

    const QString stagedPath = input.stageDir + "/" + staged;
    QImageReader reader(stagedPath);
    // Without this the reader would first go by the suffix, while the check is about what the
    // bytes are.
    reader.setDecideFormatFromContent(true);
    QCOMPARE(reader.format(), format);
    // size() gives the stored dimensions, before any orientation is applied, so a picture that was
    // merely tagged instead of turned would fail here.
    QCOMPARE(reader.size(), size);
    // Re-encoded pictures carry no orientation tag of their own: they are stored upright.
    QCOMPARE(reader.transformation(), QImageIOHandler::TransformationNone);
    // Works in both directions: rows with a log line must not be plain copies, and rows without
    // one must match to the last byte.
    QCOMPARE(readTestFile(stagedPath) == bytes, sameBytes);
    if (!sameBytes)
        QVERIFY2(QFileInfo(stagedPath).size() < bytes.size() || !runtimeDecodesFormat(QImageReader(source).format()) ||
                     fixture == "sideways.jpg",
                 "a picture the runtime shows is only re-encoded when that makes it smaller or upright");
    const QImage image = reader.read();
    QVERIFY(!image.isNull());
    // Half opacity is the dividing line because lossy coding may shift alpha slightly. A JPEG
    // always reads as opaque here.
    QCOMPARE(qAlpha(image.pixel(0, 0)) < 128, transparent);
    // The same picture as the form shows it: upright, nothing lost that a thumbnail would show.
    const double difference = thumbnailDifference(thumbnailOf(stagedPath), thumbnailOf(source));
    // The limit of 6 leaves room for scaling and lossy coding, yet is far below the 95 or so that
    // a picture turned by a quarter would give.
    QVERIFY2(difference < 6, qPrintable(QString::number(difference)));
}

// Pictures that are missing or cannot be read leave the pages without them; each gets a line.
void StagingTest::leftOutPicturesAreLogged()
{
    StagingInput input = baseInput();
    writeTestFile(path("pics/首页 图片.png"), "broken");
    writeTestFile(path("pics/good.png"), encoded(photo(QSize(20, 10)), "PNG"));
    // The same broken file serves as home picture and as a slide, which yields two lines with
    // different wording, one for each role.
    input.homePicture = path("pics/首页 图片.png");
    input.slides = QStringList{path("pics/gone.jpg"), path("pics/good.png"), path("pics/首页 图片.png")};

    QString error;
    QStringList notes;
    QVERIFY2(stageInstallUi(input, notes, error), qPrintable(error));
    // The home picture is handled first and then the slides in their given order; the log keeps
    // that order.
    QCOMPARE(notes, (QStringList{"无法读取安装首页图片，已略过：" + path("pics/首页 图片.png"),
                                 "进度轮播图片不存在，已略过：" + path("pics/gone.jpg"),
                                 "无法读取进度轮播图片，已略过：" + path("pics/首页 图片.png")}));
    const QJsonObject json = readJson(input.stageDir + "/setup.json");
    QCOMPARE(json.value("installImage"), QJsonValue(""));
    // The good slide keeps the number of its place in the input, 1, even though the slide before
    // it was left out.
    QCOMPARE(json.value("installImages").toArray(), QJsonArray{"install_slide_1.png"});
    QCOMPARE(tree(input.stageDir).filter(QRegularExpression("^install_")), QStringList{"install_slide_1.png"});
}

void StagingTest::stagesEverything()
{
    StagingInput input = baseInput();
    writeTestFile(path("pics/license.txt"), "Terms");
    writeTestFile(path("pics/home.png"), encoded(photo(QSize(64, 40)), "PNG"));
    writeTestFile(path("pics/a.png"), encoded(halves(QSize(30, 20)), "PNG"));
    writeTestFile(path("pics/b.JPEG"), encoded(photo(QSize(48, 32)), "JPEG"));
    input.license = path("pics/license.txt");
    input.homePicture = path("pics/home.png");
    input.slides = QStringList{path("pics/a.png"), path("pics/b.JPEG")};
    // Left from an earlier build: the stage starts afresh.
    writeTestFile(input.stageDir + "/stale.txt", "old");

    QString error;
    QStringList notes;
    QVERIFY2(stageInstallUi(input, notes, error), qPrintable(error));
    // Pictures that are copied unchanged give no log line.
    QCOMPARE(notes, QStringList());
    // The top README and the hidden runtime entries are missing, the nested README is present, and
    // the slide's ".JPEG" has become lower case.
    QCOMPARE(tree(input.stageDir),
             (QStringList{"Orvane.exe", "install_home.png", "install_slide_0.png", "install_slide_1.jpeg", "lib/",
                          "lib/README.txt", "lib/core.dll", "license.txt", "payload_Setup.exe", "setup.json"}));
    QCOMPARE(readTestFile(input.stageDir + "/payload_Setup.exe"), QByteArray("MZ payload"));
    QCOMPARE(readTestFile(input.stageDir + "/Orvane.exe"), QByteArray("MZ runtime"));
    QCOMPARE(readTestFile(input.stageDir + "/install_slide_1.jpeg"), readTestFile(path("pics/b.JPEG")));
    QCOMPARE(readTestFile(input.stageDir + "/license.txt"), utf8Bom + "Terms");

    const QByteArray raw = readTestFile(input.stageDir + "/setup.json");
    QVERIFY2(!raw.startsWith(utf8Bom), "setup.json carries no byte order mark");
    // Pins the readable layout: one key to a line, indented by four spaces.
    QVERIFY2(raw.contains("\n    \"appName\""), raw.constData());
    const QJsonObject expected{{"appName", QStringLiteral("演示工具")},
                               {"appVersion", "2.1.0"},
                               {"publisher", "Demo Co"},
                               {"payloadExe", "payload_Setup.exe"},
                               {"licenseFile", "license.txt"},
                               {"installImage", "install_home.png"},
                               {"installImages", QJsonArray{"install_slide_0.png", "install_slide_1.jpeg"}},
                               {"defaultDir", QStringLiteral("{autopf}\\演示工具")},
                               {"mainExe", "bin\\demo.exe"},
                               {"skin", "snow"},
                               {"layout", "hero"}};
    // Comparing whole objects ignores the order of the keys but fails on an extra or a missing
    // one.
    QCOMPARE(readJson(input.stageDir + "/setup.json"), expected);
}

void StagingTest::pictures_data()
{
    QTest::addColumn<QString>("home");       // file name under pics/, "-" for a missing file
    QTest::addColumn<QStringList>("slides"); // likewise
    QTest::addColumn<QString>("installImage");
    QTest::addColumn<QStringList>("installImages");

    // Without slides of its own the list falls back to the home picture. It names the same staged
    // file, so no second copy is made.
    QTest::newRow("home picture in capitals is the only slide")
        << "Home.JPG" << QStringList{} << "install_home.jpg" << QStringList{"install_home.jpg"};
    QTest::newRow("no pictures at all") << QString() << QStringList{} << QString() << QStringList{};
    // Slides 0 and 2 are missing, so the files are numbered 1 and 3. The one called "three" has no
    // suffix and is staged as ".png".
    QTest::newRow("a vanished slide keeps the others' indices")
        << "home.png" << QStringList{"-", "one.gif", "-", "three"} << "install_home.png"
        << QStringList{"install_slide_1.gif", "install_slide_3.png"};
    // A WebP is converted (to JPEG, as the fixture is coded lossily) and named for what it became.
    QTest::newRow("every slide vanished") << "home.webp" << QStringList{"-", "-"} << "install_home.jpg"
                                          << QStringList{"install_home.jpg"};
    // The fallback works in one direction: a slide does not step in for a missing home picture.
    QTest::newRow("vanished home picture") << "-" << QStringList{"zero.png"} << QString()
                                           << QStringList{"install_slide_0.png"};
}

void StagingTest::pictures()
{
    QFETCH(QString, home);
    QFETCH(QStringList, slides);
    QFETCH(QString, installImage);
    QFETCH(QStringList, installImages);

    // Small pictures in the format their names say (a GIF for ".gif", PNG without a suffix).
    const auto picture = [this](const QString &name) {
        // Returns a path that no row writes to, so the picture is given but does not exist.
        if (name == "-")
            return path("pics/vanished.png");
        const QString suffix = QFileInfo(name).suffix().toLower();
        QByteArray bytes;
        if (suffix == "gif")
            bytes = gif(QSize(4, 3), 1);
        else if (suffix == "jpg")
            bytes = encoded(photo(QSize(40, 30)), "JPEG");
        else if (suffix == "webp")
            bytes = encoded(photo(QSize(40, 30)), "WEBP", 75);
        else
            bytes = encoded(photo(QSize(40, 30)), "PNG");
        writeTestFile(path("pics/" + name), bytes);
        return path("pics/" + name);
    };
    StagingInput input = baseInput();
    if (!home.isEmpty())
        input.homePicture = picture(home);
    for (const QString &slide : slides)
        input.slides << picture(slide);

    QString error;
    QStringList notes;
    QVERIFY2(stageInstallUi(input, notes, error), qPrintable(error));
    const QJsonObject json = readJson(input.stageDir + "/setup.json");
    QCOMPARE(json.value("installImage"), QJsonValue(installImage));
    // toArray() gives an empty array for a missing key as well, so the type is checked separately.
    QVERIFY(json.value("installImages").isArray());
    QCOMPARE(json.value("installImages").toArray(), QJsonArray::fromStringList(installImages));

    QStringList staged = tree(input.stageDir).filter(QRegularExpression("^install_"));
    QStringList expected = installImages;
    // When the home picture is also the only slide, its name is in the list already and must be
    // expected once.
    if (!installImage.isEmpty() && !expected.contains(installImage))
        expected << installImage;
    expected.sort();
    QCOMPARE(staged, expected);
    // Copied as they are, except the WebP the runtime cannot decode.
    if (!installImage.isEmpty() && !home.endsWith(".webp"))
        QCOMPARE(readTestFile(input.stageDir + "/" + installImage), readTestFile(path("pics/" + home)));
    // Covers the WebP row too, where the bytes cannot be compared: the converted file must at
    // least be readable.
    if (!installImage.isEmpty())
        QVERIFY(!thumbnailOf(input.stageDir + "/" + installImage).isNull());
}

void StagingTest::defaultsWithoutLicenceAndVersion()
{
    StagingInput input = baseInput();
    input.version.clear();
    input.publisher.clear();
    input.defaultDir.clear();

    QString error;
    QStringList notes;
    QVERIFY2(stageInstallUi(input, notes, error), qPrintable(error));
    const QJsonObject json = readJson(input.stageDir + "/setup.json");
    // All eleven keys are written even when their values are empty. QJsonObject returns its keys
    // sorted, so the list is alphabetical.
    QCOMPARE(json.keys(), (QStringList{"appName", "appVersion", "defaultDir", "installImage", "installImages",
                                       "layout", "licenseFile", "mainExe", "payloadExe", "publisher", "skin"}));
    // Of the three cleared fields, the version alone is replaced by a default; publisher and
    // target directory stay empty strings.
    QCOMPARE(json.value("appVersion"), QJsonValue("1.0.0"));
    QCOMPARE(json.value("licenseFile"), QJsonValue(""));
    QCOMPARE(json.value("publisher"), QJsonValue(""));
    QCOMPARE(json.value("defaultDir"), QJsonValue(""));
    QVERIFY(tree(input.stageDir).filter("license").isEmpty());
}

void StagingTest::stagingFailures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("expected");
    // Shows the order of work: runtime tree, payload, licence, home picture, slides, setup.json.
    // Each row names a file from a step before the failing one.
    QTest::addColumn<QString>("kept"); // staged before the failure, and still there

    // An empty runtime path is reported differently from one that names a vanished folder, as the
    // next row shows.
    QTest::newRow("no runtime") << "runtime" << "未找到 orvane/dist/Orvane.exe" << QString();
    QTest::newRow("runtime folder vanished") << "runtime folder" << "源目录不存在：<root>/runtime-gone" << QString();
    QTest::newRow("payload missing") << "payload" << "无法复制 payload_Setup.exe 到 UI 舞台目录" << "Orvane.exe";
    QTest::newRow("licence unreadable") << "licence" << "无法读取许可协议：<root>/bad/license.txt"
                                        << "payload_Setup.exe";
    // A picture that cannot be read is left out (pictureRule); one whose staged file cannot be
    // written fails the build.
    QTest::newRow("home picture cannot be copied") << "home" << "无法复制安装首页图片：<root>/pics/home.png"
                                                   << "payload_Setup.exe";
    QTest::newRow("slide cannot be copied") << "slide" << "无法复制进度轮播图片：<root>/pics/slide.png"
                                            << "install_slide_0.png";
    QTest::newRow("setup.json cannot be written") << "json" << "无法写入 setup.json" << "install_slide_0.png";
}

void StagingTest::stagingFailures()
{
    QFETCH(QString, fault);
    QFETCH(QString, expected);
    QFETCH(QString, kept);

    StagingInput input = baseInput();
    writeTestFile(path("pics/good.png"), encoded(photo(QSize(20, 10)), "PNG"));
    // Takes index 0 in every row, so the later failures can show that a slide had been staged
    // before them.
    input.slides << path("pics/good.png");
    // A directory where a file is expected: it exists, but no copy can read it.
    QVERIFY(QDir().mkpath(path("bad/license.txt")));

    if (fault == "runtime")
        input.runtimeDir.clear();
    else if (fault == "runtime folder")
        input.runtimeDir = path("runtime-gone");
    else if (fault == "payload")
        QVERIFY(QFile::remove(input.payloadExe));
    else if (fault == "licence")
        input.license = path("bad/license.txt");
    // A folder in the runtime tree takes the staged picture's name, so the staged file cannot be
    // written.
    const auto blockStagedName = [&](const QString &name, const QString &picture) {
        // The runtime tree is copied first and puts this folder where the picture should go. The
        // file in it keeps the folder from being empty, so it cannot simply be removed.
        writeTestFile(path("runtime/" + name + "/inside"), "x");
        writeTestFile(path(picture), encoded(photo(QSize(20, 10)), "PNG"));
    };
    if (fault == "home") {
        blockStagedName("install_home.png", "pics/home.png");
        input.homePicture = path("pics/home.png");
    } else if (fault == "slide") {
        // The number is 1 because the good picture already holds index 0. A change to the
        // numbering has to be followed here, or the folder would block nothing.
        blockStagedName("install_slide_1.png", "pics/slide.png");
        input.slides << path("pics/slide.png");
    }
    else if (fault == "json")
        QVERIFY(QDir().mkpath(path("runtime/setup.json"))); // comes along with the runtime tree

    QString error;
    QStringList notes;
    QVERIFY(!stageInstallUi(input, notes, error));
    QCOMPARE(error, expected.replace("<root>", dir->path()));
    // A failed build does not clear the stage, so what the earlier steps wrote is still there to
    // be checked.
    if (!kept.isEmpty())
        QVERIFY2(QFileInfo::exists(input.stageDir + "/" + kept), qPrintable(kept));
}

// Runs with a QCoreApplication, so no display is needed; reading, painting and scaling a QImage
// work without one.
QTEST_GUILESS_MAIN(StagingTest)
#include "test_staging.moc"

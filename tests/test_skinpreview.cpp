// The painted skin preview: its geometry per layout, the picture crop, the setters' rules and
// what actually lands on the pixels.
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <cmath>

#include "resources/resources.h"
#include "ui/homepicture.h"
#include "ui/skinpreview.h"
#include "ui/skinpreviewgeometry.h"

namespace {

// Paints a SkinPreview off screen and compares single pixels with the colours it was given, at
// places taken from previewGeometry for the same rectangle and layout. That geometry, coverCrop
// and scaledPart are also checked on their own against fixed numbers or a plain Qt scaling, so a
// wrong pixel can be traced to the placing, the cropping or the painting. A test that paints makes
// its own preview, calls the setters and then renders, because a render shows only what was set
// before it. The resources must be registered before catalog colours are read.
QImage render(SkinPreview &preview)
{
    QImage image(preview.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    preview.render(&image, QPoint(), QRegion(), QWidget::DrawChildren); // no window background
    return image;
}

// For an even size this lies one pixel right of and below QRect::center(): a button from 281 that
// is 114 wide gives 338 here and 337 there. Sample points derived from the two are therefore not
// interchangeable.
QPoint centre(const QRect &r)
{
    return QPoint(r.x() + r.width() / 2, r.y() + r.height() / 2);
}

// Every key in a colour of its own, so a point painted from the wrong key shows.
QJsonObject distinctColors()
{
    // The position in this list determines the colour, and the 19 in the formula below is its
    // length. A new key needs both, as well as the count compared in elementsPaintTheirColours.
    const char *keys[] = {"bg",           "titleBar",     "title",      "sub",         "card",
                          "banner",       "pathBg",       "pathBorder", "pathText",    "browseBg",
                          "browseBorder", "browseText",   "primary",    "primaryText", "cancelBg",
                          "cancelText",   "cancelBorder", "accent",     "footer"};
    QJsonObject colors;
    int i = 0;
    for (const char *key : keys) {
        // The hue moves by about 19 degrees per key and the brightness cycles through 60, 120, 180
        // and 240, so neighbours differ in both: key 1 gets hue 18 and brightness 120, key 5 hue
        // 94 and brightness 120. name() turns the colour into the "#rrggbb" text that setColors
        // takes.
        colors.insert(QLatin1String(key), QColor::fromHsv((i * 360 / 19) % 360, 200, 60 + (i % 4) * 60).name());
        ++i;
    }
    return colors;
}

// The catalog's colours for a skin id.
QJsonObject catalogColors(const QString &id)
{
    QFile file(QStringLiteral(":/orvane/skins/catalog.json"));
    // A file that cannot be opened gives an empty object, as does an unknown id at the end. The
    // caller notices by counting 19 colours, so neither case passes silently.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonArray skins = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("skins")).toArray();
    for (const QJsonValue &skin : skins) {
        if (skin.toObject().value(QStringLiteral("id")).toString() == id)
            return skin.toObject().value(QStringLiteral("colors")).toObject();
    }
    return {};
}

using Bands = QVector<QPair<int, QColor>>;

// A picture made of bands across one axis: each band runs up to its limit (in picture pixels)
// in its colour.
QImage bandedPicture(const QSize &size, Qt::Orientation across, const Bands &bands)
{
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const int at = across == Qt::Horizontal ? x : y;
            // Positions beyond every limit take the last colour. The list must not be empty, since
            // last() needs an element.
            QColor color = bands.last().second;
            for (const auto &band : bands) {
                // The first limit above the position wins, so the limits must ascend, and a limit
                // itself belongs to the next band: with {30, green}, {40, blue}, row 29 is green
                // and row 30 is blue.
                if (at < band.first) {
                    color = band.second;
                    break;
                }
            }
            picture.setPixelColor(x, y, color);
        }
    }
    return picture;
}

} // namespace

class SkinPreviewTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first slot and before any _data function, so
    // elementsPaintTheirColours_data can already read the catalog from the resources.
    void initTestCase() { registerKestrumResources(); }
    void sharedElements();
    void layoutGeometry_data();
    void layoutGeometry();
    void minimumBannerSizes();
    void coverCrop_data();
    void coverCrop();
    void setters();
    void freshPreviewPaintsSnowClassic();
    void colorsChangeOnlyTheirElements();
    void homePictureCoversTheBanner();
    void elementsPaintTheirColours_data();
    void elementsPaintTheirColours();
    void placeholderTextOnlyWithoutPicture();
    void picturesAreCentreCropped_data();
    void picturesAreCentreCropped();
    void scaledPartMatchesTheWholeScaled_data();
    void scaledPartMatchesTheWholeScaled();
    void shownPartFollowsPictureAndLayout();
    void unusableColourPaintsFallbackGrey_data();
    void unusableColourPaintsFallbackGrey();
};

// The page, title and footer do not depend on the layout, so all four ids must give identical
// rectangles. The page is the widget less 8 pixels on every side: 420 x 340 becomes 404 x 324.
void SkinPreviewTest::sharedElements()
{
    const QRect widget(0, 0, 420, 340);
    for (const char *id : {"classic", "split", "hero", "card"}) {
        const PreviewGeometry g = previewGeometry(widget, QLatin1String(id));
        QCOMPARE(g.page, QRect(8, 8, 404, 324));
        QCOMPARE(g.titleBand, QRect(8, 8, 404, 54));
        // The fill covers the lower 34 rows of the title band and ends with it at row 61. The
        // footer's fill below does the reverse, covering the upper 20 of its 48 rows. Both lie on
        // the side that faces the middle of the page.
        QCOMPARE(g.titleBandFill, QRect(8, 28, 404, 34));
        QCOMPARE(g.appName, QRect(26, 18, 354, 22));
        QCOMPARE(g.subtitle, QRect(26, 38, 354, 18));
        QCOMPARE(g.closeGlyph, QRect(383, 20, 18, 18));
        QCOMPARE(g.footer, QRect(8, 283, 404, 48));
        QCOMPARE(g.footerFill, QRect(8, 283, 404, 20));
        QCOMPARE(g.cancelButton, QRect(24, 293, 64, 28));
        QCOMPARE(g.installButton, QRect(281, 291, 114, 32));
    }
}

void SkinPreviewTest::layoutGeometry_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QRect>("card");
    QTest::addColumn<QRect>("banner");
    QTest::addColumn<QRect>("form");
    QTest::addColumn<QRect>("pathLabel");
    QTest::addColumn<QRect>("pathBox");
    QTest::addColumn<QRect>("browse");
    QTest::addColumn<QRect>("link");

    // The form is built the same way in each layout: the label starts at the top of the form area,
    // the path box 18 rows lower and the link 53 rows lower, and the box is 60 narrower than the
    // area. For classic that is 199, 217 and 252, and 356 - 60 = 296. A change to these distances
    // therefore touches every row.
    QTest::newRow("classic") << "classic" << QRect(22, 66, 376, 208) << QRect(32, 76, 356, 118)
                             << QRect(32, 199, 356, 66) << QRect(34, 199, 80, 16) << QRect(32, 217, 296, 26)
                             << QRect(333, 217, 52, 26) << QRect(34, 252, 100, 16);
    QTest::newRow("split") << "split" << QRect(22, 66, 376, 208) << QRect(30, 74, 165, 192)
                           << QRect(204, 76, 185, 188) << QRect(206, 76, 80, 16) << QRect(204, 94, 125, 26)
                           << QRect(334, 94, 52, 26) << QRect(206, 129, 100, 16);
    QTest::newRow("hero") << "hero" << QRect(22, 66, 376, 208) << QRect(28, 72, 364, 138) << QRect(32, 215, 356, 52)
                          << QRect(34, 215, 80, 16) << QRect(32, 233, 296, 26) << QRect(333, 233, 52, 26)
                          << QRect(34, 268, 100, 16);
    QTest::newRow("card") << "card" << QRect(64, 78, 292, 192) << QRect(74, 88, 272, 72) << QRect(74, 165, 272, 96)
                          << QRect(76, 165, 80, 16) << QRect(74, 183, 212, 26) << QRect(291, 183, 52, 26)
                          << QRect(76, 218, 100, 16);
    // Ids are compared exactly: anything else is the classic geometry.
    QTest::newRow("Card") << "Card" << QRect(22, 66, 376, 208) << QRect(32, 76, 356, 118) << QRect(32, 199, 356, 66)
                          << QRect(34, 199, 80, 16) << QRect(32, 217, 296, 26) << QRect(333, 217, 52, 26)
                          << QRect(34, 252, 100, 16);
    // The id is not trimmed either: the leading blank alone is enough to lose the card layout.
    QTest::newRow(" card") << " card" << QRect(22, 66, 376, 208) << QRect(32, 76, 356, 118)
                           << QRect(32, 199, 356, 66) << QRect(34, 199, 80, 16) << QRect(32, 217, 296, 26)
                           << QRect(333, 217, 52, 26) << QRect(34, 252, 100, 16);
}

void SkinPreviewTest::layoutGeometry()
{
    QFETCH(QString, layout);
    // The rectangle is the preview's own default size. QTEST compares each value with the column
    // named in its second argument, so the names must match those in the _data function.
    const PreviewGeometry g = previewGeometry(QRect(0, 0, 420, 340), layout);
    QTEST(g.card, "card");
    QTEST(g.banner, "banner");
    QTEST(g.formArea, "form");
    QTEST(g.pathLabel, "pathLabel");
    QTEST(g.pathBox, "pathBox");
    QTEST(g.browseButton, "browse");
    QTEST(g.link, "link");
}

void SkinPreviewTest::minimumBannerSizes()
{
    // At 420 wide the split banner takes 165 columns. At 200 its share would be too small, and the
    // lower limit of 110 holds.
    const QRect narrow(0, 0, 200, 340);
    QCOMPARE(previewGeometry(narrow, QStringLiteral("split")).banner.width(), 110);
    // The hero banner is 138 rows high at the normal 340. At 200 the limit of 80 takes over.
    const QRect low(0, 0, 420, 200);
    QCOMPARE(previewGeometry(low, QStringLiteral("hero")).banner.height(), 80);
}

void SkinPreviewTest::coverCrop_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("scaled");
    QTest::addColumn<QPoint>("offset");
    // The larger factor decides: 118 / 500 = 0.236 against 356 / 2000 = 0.178. That makes 2000 x
    // 0.236 = 472 columns, and half of the surplus, (472 - 356) / 2 = 58, is cut from the left.
    QTest::newRow("wide picture") << QSize(2000, 500) << QSize(472, 118) << QPoint(58, 0);
    // Here the width decides: a factor of 3.56 gives 356 rows, of which (356 - 118) / 2 = 119 are
    // skipped at the top.
    QTest::newRow("square picture") << QSize(100, 100) << QSize(356, 356) << QPoint(0, 119);
    QTest::newRow("exact fit") << QSize(356, 118) << QSize(356, 118) << QPoint(0, 0);
}

void SkinPreviewTest::coverCrop()
{
    QFETCH(QSize, picture);
    // The leading colons are needed: inside the class the plain name means the test slot, which
    // hides the free function.
    const BannerCrop crop = ::coverCrop(picture, QSize(356, 118));
    QTEST(crop.scaledSize, "scaled");
    QTEST(crop.offset, "offset");
}

void SkinPreviewTest::setters()
{
    SkinPreview preview;
    QCOMPARE(preview.size(), QSize(420, 340));
    QCOMPARE(preview.objectName(), QStringLiteral("SkinPreview"));
    QCOMPARE(preview.appName(), QStringLiteral("应用名称"));
    QCOMPARE(preview.layoutId(), QStringLiteral("classic"));

    // A name of blanks only counts as no name, so the default text stays in place of an empty
    // title.
    preview.setAppName(QStringLiteral("   "));
    QCOMPARE(preview.appName(), QStringLiteral("应用名称"));
    preview.setAppName(QStringLiteral("  我的工具 "));
    QCOMPARE(preview.appName(), QStringLiteral("我的工具"));

    // A blank id leaves the classic layout in effect. Unlike the name, any other id is kept
    // untrimmed.
    preview.setLayoutId(QStringLiteral("  "));
    QCOMPARE(preview.layoutId(), QStringLiteral("classic"));
    preview.setLayoutId(QStringLiteral(" card"));
    QCOMPARE(preview.layoutId(), QStringLiteral(" card")); // kept as given, so not the card layout

    // Grey is the answer for a key nobody has set, so a lookup yields a usable colour even then.
    QCOMPARE(preview.colorFor(QStringLiteral("no-such-key")), QColor(QStringLiteral("#888888")));
    // The object is merged into the present colours key by key: "extra" is stored although no
    // default has it, and "title", which is not mentioned, keeps its value below.
    preview.setColors(QJsonObject{{QStringLiteral("primary"), QStringLiteral("#ff0000")},
                                  {QStringLiteral("extra"), QStringLiteral("#00ff00")},
                                  {QStringLiteral("bg"), 5}});
    QCOMPARE(preview.colorFor(QStringLiteral("primary")), QColor(Qt::red));
    QCOMPARE(preview.colorFor(QStringLiteral("extra")), QColor(Qt::green));
    // A non-text value is stored as empty text, which is no colour: painted like a missing key.
    QCOMPARE(preview.colorFor(QStringLiteral("bg")), QColor(QStringLiteral("#888888")));
    QCOMPARE(preview.colorFor(QStringLiteral("title")), QColor(QStringLiteral("#111827")));
}

void SkinPreviewTest::freshPreviewPaintsSnowClassic()
{
    SkinPreview preview;
    const QImage image = render(preview);
    const PreviewGeometry g = previewGeometry(preview.rect(), QStringLiteral("classic"));
    // 45 pixels right of the centre is column 383, past the label but still inside the button,
    // which ends at 394. The centre itself could fall on a letter.
    QCOMPARE(image.pixelColor(centre(g.installButton) + QPoint(45, 0)), QColor(QStringLiteral("#1677ff")));
    // Column 26 lies between the card's edge at 22 and the banner at 32, so nothing but the card's
    // own colour is painted there.
    QCOMPARE(image.pixelColor(g.card.topLeft() + QPoint(4, 60)), QColor(QStringLiteral("#f3f4f6")));
    // The point is far enough in to miss the banner's corner and far enough from the middle to
    // miss the placeholder text.
    QCOMPARE(image.pixelColor(g.banner.topLeft() + QPoint(20, 10)), QColor(QStringLiteral("#e5e7eb")));
    QCOMPARE(image.pixelColor(2, 2).alpha(), 0); // the 8-pixel margin shows the form behind
}

void SkinPreviewTest::colorsChangeOnlyTheirElements()
{
    SkinPreview preview;
    const QImage before = render(preview);
    preview.setColors(QJsonObject{{QStringLiteral("primary"), QStringLiteral("#00ff00")}});
    const QImage after = render(preview);
    const PreviewGeometry g = previewGeometry(preview.rect(), QStringLiteral("classic"));
    // The extra pixel on each side takes in smoothed edges, where the button's colour may mix with
    // its surroundings.
    const QRect install = g.installButton.adjusted(-1, -1, 1, 1);
    QCOMPARE(after.pixelColor(centre(g.installButton) + QPoint(45, 0)), QColor(Qt::green));
    // Pixels are compared with an earlier render of the same object, so texts and outlines cancel
    // out and only the effect of setColors remains. QFAIL stops at the first difference and names
    // its place.
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (!install.contains(x, y) && before.pixel(x, y) != after.pixel(x, y))
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 changed outside the install button").arg(x).arg(y)));
}

void SkinPreviewTest::homePictureCoversTheBanner()
{
    // Left and right thirds blue, middle red: the centred crop of the classic banner shows red
    // in the middle and, being 356 of 472 pixels wide, blue at its edges.
    QImage picture(2000, 500, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    // At the factor 0.236 the red columns 667 to 1332 come to about 157 to 314 of 472. Less the 58
    // cut off on the left, red covers roughly columns 99 to 256 of the banner, which leaves blue
    // at both ends.
    for (int y = 0; y < 500; ++y)
        for (int x = 667; x < 1333; ++x)
            picture.setPixel(x, y, qRgb(255, 0, 0));
    SkinPreview preview;
    preview.setHomePixmap(QPixmap::fromImage(picture));
    const QImage image = render(preview);
    const QRect banner = previewGeometry(preview.rect(), QStringLiteral("classic")).banner;
    QCOMPARE(image.pixelColor(centre(banner)), QColor(Qt::red));
    // Two opposite corners are sampled, two pixels in, so a picture that stopped short on any side
    // would show the banner colour at one of them.
    QCOMPARE(image.pixelColor(banner.left() + 2, banner.top() + 2), QColor(Qt::blue));
    QCOMPARE(image.pixelColor(banner.right() - 2, banner.bottom() - 2), QColor(Qt::blue));
    // Nothing of the picture outside the banner.
    QVERIFY(image.pixelColor(banner.left() + 20, banner.bottom() + 3) != QColor(Qt::blue));
}

void SkinPreviewTest::elementsPaintTheirColours_data()
{
    QTest::addColumn<QJsonObject>("colors");
    QTest::addColumn<QString>("layout");
    // The two catalog skins show real combinations, but several of their keys may share a colour.
    // The made-up set is the one that exposes a swapped key.
    const QList<QPair<const char *, QJsonObject>> skins = {
        {"snow", catalogColors(QStringLiteral("snow"))},
        {"midnight", catalogColors(QStringLiteral("midnight"))},
        {"every key its own", distinctColors()},
    };
    for (const auto &skin : skins) {
        // Three skins in four layouts make twelve rows, and each row name carries both, so a
        // failure says at once which pair is wrong.
        for (const char *layout : {"classic", "split", "hero", "card"})
            QTest::addRow("%s, %s", skin.first, layout) << skin.second << QString::fromLatin1(layout);
    }
}

// One point inside every painted rectangle, away from its text, rounded corners and outline.
void SkinPreviewTest::elementsPaintTheirColours()
{
    QFETCH(QJsonObject, colors);
    QFETCH(QString, layout);
    // Guards against a catalog entry that was not found: setColors with an empty object would
    // change nothing, and the failures below would point at the painting.
    QCOMPARE(colors.size(), 19);

    SkinPreview preview;
    preview.setColors(colors);
    // The geometry below is asked with the same id. If the two differed, the points would lie on
    // other elements than the ones painted.
    preview.setLayoutId(layout);
    const QImage image = render(preview);
    const PreviewGeometry g = previewGeometry(preview.rect(), layout);
    // Three rows below the top edge is past the outline and above the text, and the middle column
    // keeps away from the corners.
    auto topMiddle = [](const QRect &r) { return QPoint(r.x() + r.width() / 2, r.y() + 3); };

    // Each point sits where only its own key is painted. The footer's centre, for example, is
    // column 210, between the cancel button, which ends at 87, and the install button, which
    // starts at 281.
    const QList<QPair<QPoint, const char *>> points = {
        {QPoint(g.page.x() + 4, g.card.y() + g.card.height() / 2), "bg"},
        {QPoint(g.titleBand.x() + 5, g.titleBand.bottom() - 3), "titleBar"},
        {QPoint(g.card.x() + 3, g.card.y() + g.card.height() / 2), "card"},
        {g.banner.topLeft() + QPoint(10, 10), "banner"},
        {topMiddle(g.pathBox), "pathBg"},
        {topMiddle(g.browseButton), "browseBg"},
        {centre(g.footer), "footer"},
        {topMiddle(g.cancelButton), "cancelBg"},
        {centre(g.installButton) + QPoint(45, 0), "primary"},
    };
    for (const auto &point : points) {
        const QColor expected(colors.value(QLatin1String(point.second)).toString());
        const QColor painted = image.pixelColor(point.first);
        // Compared by hand so that the message can name the key and the place. A plain QCOMPARE
        // would give only the two colours.
        if (painted != expected)
            QFAIL(qPrintable(QStringLiteral("%1 at %2,%3: %4, expected %5")
                                 .arg(QLatin1String(point.second))
                                 .arg(point.first.x())
                                 .arg(point.first.y())
                                 .arg(painted.name(), expected.name())));
    }
}

void SkinPreviewTest::placeholderTextOnlyWithoutPicture()
{
    // Red text on a white banner: every pixel the text touches is a mix of the two.
    SkinPreview preview;
    preview.setColors(QJsonObject{{QStringLiteral("banner"), QStringLiteral("#ffffff")},
                                  {QStringLiteral("sub"), QStringLiteral("#ff0000")}});
    const QRect banner = previewGeometry(preview.rect(), QStringLiteral("classic")).banner;
    QRect touched;
    const QImage image = render(preview);
    // Eight pixels are left out on every side, so that the banner's rim and corners are not taken
    // for text.
    for (int y = banner.top() + 8; y <= banner.bottom() - 8; ++y) {
        for (int x = banner.left() + 8; x <= banner.right() - 8; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c == Qt::white)
                continue;
            // On a mix of red and white the red part stays at 255 while green and blue fall
            // equally: half covered gives about 255, 128, 128. Anything else was painted in
            // another colour.
            QCOMPARE(c.red(), 255);
            QCOMPARE(c.green(), c.blue());
            // Grows the box around all text pixels. Uniting with the initial null rectangle gives
            // just the single pixel.
            touched |= QRect(x, y, 1, 1);
        }
    }
    QVERIFY2(!touched.isEmpty(), "no placeholder text in the banner");
    // The box surrounds the ink of the letters, which need not sit exactly in the middle of the
    // text's own rectangle, so three pixels either way are allowed.
    QVERIFY(qAbs(touched.center().x() - banner.center().x()) <= 3);
    QVERIFY(qAbs(touched.center().y() - banner.center().y()) <= 3);
    QVERIFY(touched.width() > 30); // the whole text, not a stray pixel

    QImage grey(50, 50, QImage::Format_RGB32);
    // The red part is only 10, while the white banner and the red text both have 255. A single
    // test for red below 128 therefore finds leftovers of either.
    grey.fill(QColor(10, 200, 10));
    preview.setHomePixmap(QPixmap::fromImage(grey));
    const QImage withPicture = render(preview);
    for (int y = banner.top(); y <= banner.bottom(); ++y)
        for (int x = banner.left(); x <= banner.right(); ++x)
            QVERIFY(withPicture.pixelColor(x, y).red() < 128);
}

void SkinPreviewTest::picturesAreCentreCropped_data()
{
    // In each row the blue bands lie across the ends of the visible part and green starts just
    // beyond. For 2000 x 500 the left end is 58 / 0.236 = 246, only 16 picture pixels after green
    // stops at 230, so a crop shifted by about four banner pixels already brings green in.
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("across");
    QTest::addColumn<Bands>("bands");
    // Scaled to 472 x 118, columns 58 to 413 show: picture columns from about 246 to 1754.
    QTest::newRow("2000 x 500") << QSize(2000, 500) << int(Qt::Horizontal)
                                << Bands{{230, Qt::green}, {600, Qt::blue}, {1400, Qt::red}, {1770, Qt::blue},
                                         {2000, Qt::green}};
    // Scaled to 356 x 356, rows 119 to 236 show: picture rows from about 33 to 67.
    QTest::newRow("100 x 100") << QSize(100, 100) << int(Qt::Vertical)
                               << Bands{{30, Qt::green}, {40, Qt::blue}, {60, Qt::red}, {70, Qt::blue}, {100, Qt::green}};
    // Extreme shapes. Scaled to 118000 x 118, columns 58822 to 59177 show: picture columns from
    // about 9970 to 10030.
    QTest::newRow("20000 x 20") << QSize(20000, 20) << int(Qt::Horizontal)
                                << Bands{{9950, Qt::green}, {9990, Qt::blue}, {10010, Qt::red}, {10040, Qt::blue},
                                         {20000, Qt::green}};
    // Scaled to 356 x 356000, rows 177941 to 178058 show: picture rows from about 9996.7 to 10003.3.
    QTest::newRow("20 x 20000") << QSize(20, 20000) << int(Qt::Vertical)
                                << Bands{{9990, Qt::green}, {9998, Qt::blue}, {10002, Qt::red}, {10010, Qt::blue},
                                         {20000, Qt::green}};
}

void SkinPreviewTest::picturesAreCentreCropped()
{
    QFETCH(QSize, size);
    QFETCH(int, across);
    QFETCH(Bands, bands);

    SkinPreview preview;
    // The axis travels as an int in the data table and is turned back into the enum here.
    preview.setHomePixmap(QPixmap::fromImage(bandedPicture(size, Qt::Orientation(across), bands)));
    const QImage image = render(preview);
    const QRect banner = previewGeometry(preview.rect(), QStringLiteral("classic")).banner;
    // The middle band in the middle, the neighbouring bands at both edges; the outer bands, which
    // an uncropped or uncentred picture would show, nowhere.
    QCOMPARE(image.pixelColor(centre(banner)), QColor(Qt::red));
    const bool horizontal = across == Qt::Horizontal;
    // One pixel in from the edge rather than on it, halfway along the other axis, so neither the
    // rim nor a corner takes part.
    const QPoint first = horizontal ? QPoint(banner.left() + 1, banner.center().y())
                                    : QPoint(banner.center().x(), banner.top() + 1);
    const QPoint last = horizontal ? QPoint(banner.right() - 1, banner.center().y())
                                   : QPoint(banner.center().x(), banner.bottom() - 1);
    QCOMPARE(image.pixelColor(first), QColor(Qt::blue));
    QCOMPARE(image.pixelColor(last), QColor(Qt::blue));
    // Red and blue have no green part and the outer bands have 255, so 128 tolerates the slight
    // mixing of a smooth scaling but not a visible outer band.
    for (int y = banner.top(); y <= banner.bottom(); ++y)
        for (int x = banner.left(); x <= banner.right(); ++x)
            QVERIFY(image.pixelColor(x, y).green() < 128);
    // Nothing of the picture outside the banner.
    QCOMPARE(image.pixelColor(banner.left() + 20, banner.bottom() + 3), QColor(QStringLiteral("#f3f4f6")));
}

namespace {

// Smooth content with detail at several scales, so a part taken from a slightly different place
// or scaled by a slightly different factor shows as a difference, while the small differences of
// scaling a piece instead of the whole stay small.
QImage wavyPicture(const QSize &size)
{
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        // Writing whole rows is much faster than setPixel. It works because Format_RGB32 stores
        // each pixel as one QRgb.
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // Red rises from 0 at the left to 255 at the right and green does so downwards, so
            // together they encode the position. qMax keeps the divisor at 1 for the picture of a
            // single pixel.
            const int r = x * 255 / qMax(1, size.width() - 1);
            const int g = y * 255 / qMax(1, size.height() - 1);
            // The wave repeats about every 57 pixels along x + y and stays between 28 and 228, so
            // it is never clipped at 0 or 255.
            const int b = 128 + int(100 * std::sin((x + y) / 9.0));
            line[x] = qRgb(r, g, b);
        }
    }
    return picture;
}

// Returns the worst single channel, not an average, so one bad column is enough to be noticed. The
// second image must be at least as large as the first, and alpha is left out.
int largestDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = qMax(largest, qMax(qAbs(qRed(p) - qRed(q)),
                                         qMax(qAbs(qGreen(p) - qGreen(q)), qAbs(qBlue(p) - qBlue(q)))));
        }
    }
    return largest;
}

} // namespace

void SkinPreviewTest::scaledPartMatchesTheWholeScaled_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("scaled");
    QTest::addColumn<QRect>("part");

    // The classic banner's centre crops (as coverCrop gives them) and parts at the ends.
    QTest::newRow("reduced, centre") << QSize(2000, 500) << QSize(472, 118) << QRect(58, 0, 356, 118);
    QTest::newRow("enlarged, centre") << QSize(100, 100) << QSize(356, 356) << QRect(0, 119, 356, 118);
    // 118 / 20 = 5.9 makes the whole 11800 wide, and (11800 - 356) / 2 = 5722. The right end in
    // the row after next begins at 11800 - 356 = 11444.
    QTest::newRow("wide, centre") << QSize(2000, 20) << QSize(11800, 118) << QRect(5722, 0, 356, 118);
    QTest::newRow("wide, left end") << QSize(2000, 20) << QSize(11800, 118) << QRect(0, 0, 356, 118);
    QTest::newRow("wide, right end") << QSize(2000, 20) << QSize(11800, 118) << QRect(11444, 0, 356, 118);
    // The same with the axes exchanged: 356 / 20 = 17.8 gives 8900 rows, and (8900 - 118) / 2 =
    // 4391.
    QTest::newRow("tall, centre") << QSize(20, 500) << QSize(356, 8900) << QRect(0, 4391, 356, 118);
    QTest::newRow("tall, top") << QSize(20, 500) << QSize(356, 8900) << QRect(0, 0, 356, 118);
    // Half of the surplus is 237.5 here, and the offset is the whole number below it.
    QTest::newRow("split banner, reduced") << QSize(3000, 900) << QSize(640, 192) << QRect(237, 0, 165, 192);
    // The factor of about 1.288 falls on no round pixel border, and the part starts away from both
    // edges, so its borders run through the middle of source pixels.
    QTest::newRow("odd factors") << QSize(777, 333) << QSize(1001, 429) << QRect(321, 155, 272, 72);
    QTest::newRow("one pixel") << QSize(1, 1) << QSize(356, 356) << QRect(0, 119, 356, 118);
    // The two factors differ slightly, 356 / 300 against 118 / 100, so each axis has to be scaled
    // by its own.
    QTest::newRow("whole picture") << QSize(300, 100) << QSize(356, 118) << QRect(0, 0, 356, 118);
}

// The part comes out as the same part of the whole picture scaled, to within the rounding of
// where the piece's edges fall (a part two or three pixels off differs by more).
void SkinPreviewTest::scaledPartMatchesTheWholeScaled()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, scaled);
    QFETCH(QRect, part);
    const QImage source = wavyPicture(picture);
    // The reference scales everything and cuts afterwards, which is simple but costly for long
    // pictures. The aspect ratio is ignored because the size is already exact, and the conversion
    // puts both images into the same pixel format.
    const QImage expected = source.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .copy(part)
                                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage shown = scaledPart(source, scaled, part);
    // The sizes must agree first, since largestDifference reads both images at the same positions.
    QCOMPARE(shown.size(), part.size());
    QVERIFY2(largestDifference(shown, expected) <= 6,
             qPrintable(QStringLiteral("largest difference %1").arg(largestDifference(shown, expected))));
    // Fully opaque everywhere: no edge of the piece falls inside the part.
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (qAlpha(shown.pixel(x, y)) != 255)
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is not opaque").arg(x).arg(y)));
}

// The banner shows the part of the picture it is given now and for the layout it has now, not
// one kept from before.
void SkinPreviewTest::shownPartFollowsPictureAndLayout()
{
    SkinPreview preview;
    QImage red(400, 100, QImage::Format_RGB32);
    red.fill(Qt::red);
    // The copy shares its pixels with the red picture until fill() writes to it. Only then does it
    // get its own, so the first one stays red.
    QImage blue = red;
    blue.fill(Qt::blue);
    const QRect classic = previewGeometry(preview.rect(), QStringLiteral("classic")).banner;
    const QRect split = previewGeometry(preview.rect(), QStringLiteral("split")).banner;

    preview.setHomePixmap(QPixmap::fromImage(red));
    QCOMPARE(render(preview).pixelColor(centre(classic)), QColor(Qt::red));
    // Both pictures have the same size, so a part remembered by size alone would still show red.
    preview.setHomePixmap(QPixmap::fromImage(blue));
    QCOMPARE(render(preview).pixelColor(centre(classic)), QColor(Qt::blue));

    // A split banner is taller than the classic one's crop: the whole banner is covered again.
    preview.setLayoutId(QStringLiteral("split"));
    const QImage image = render(preview);
    // The split banner has 192 rows from row 74. A part kept from the classic banner is only 118
    // high and would end at row 191, while this point is at row 263.
    QCOMPARE(image.pixelColor(split.left() + 2, split.bottom() - 2), QColor(Qt::blue));
    QCOMPARE(image.pixelColor(centre(split)), QColor(Qt::blue));

    // A null pixmap removes the picture, and the banner goes back to its plain colour.
    preview.setHomePixmap(QPixmap());
    const QImage none = render(preview);
    QCOMPARE(none.pixelColor(split.topLeft() + QPoint(20, 10)), QColor(QStringLiteral("#e5e7eb")));
}

void SkinPreviewTest::unusableColourPaintsFallbackGrey_data()
{
    // The column holds a QJsonValue, so one table can mix numbers, texts and objects just as a
    // catalog might.
    QTest::addColumn<QJsonValue>("value");
    QTest::newRow("number") << QJsonValue(5);
    QTest::newRow("empty text") << QJsonValue(QString());
    QTest::newRow("not a colour") << QJsonValue(QStringLiteral("bluish"));
    QTest::newRow("object") << QJsonValue(QJsonObject{{QStringLiteral("r"), 1}});
}

void SkinPreviewTest::unusableColourPaintsFallbackGrey()
{
    QFETCH(QJsonValue, value);
    SkinPreview preview;
    QCOMPARE(preview.colorFor(QStringLiteral("no-such-key")), QColor(QStringLiteral("#888888")));
    // The bad value replaces the default blue instead of being skipped, so the button turns grey,
    // the same grey as for the unknown key above.
    preview.setColors(QJsonObject{{QStringLiteral("primary"), value}});
    const QRect install = previewGeometry(preview.rect(), QStringLiteral("classic")).installButton;
    QCOMPARE(render(preview).pixelColor(centre(install) + QPoint(45, 0)), QColor(QStringLiteral("#888888")));
}

// Creates the QApplication that the widget and its text drawing need, then runs the slots of the
// class.
QTEST_MAIN(SkinPreviewTest)
#include "test_skinpreview.moc"

// The painted skin preview: its geometry per layout, the picture crop, the setters' rules and
// what actually lands on the pixels.
#include <QImage>
#include <QJsonObject>
#include <QtTest>

#include "ui/skinpreview.h"
#include "ui/skinpreviewgeometry.h"

namespace {

QImage render(SkinPreview &preview)
{
    QImage image(preview.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    preview.render(&image, QPoint(), QRegion(), QWidget::DrawChildren); // no window background
    return image;
}

QPoint centre(const QRect &r)
{
    return QPoint(r.x() + r.width() / 2, r.y() + r.height() / 2);
}

} // namespace

class SkinPreviewTest : public QObject {
    Q_OBJECT

private slots:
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
};

void SkinPreviewTest::sharedElements()
{
    const QRect widget(0, 0, 420, 340);
    for (const char *id : {"classic", "split", "hero", "card"}) {
        const PreviewGeometry g = previewGeometry(widget, QLatin1String(id));
        QCOMPARE(g.page, QRect(8, 8, 404, 324));
        QCOMPARE(g.titleBand, QRect(8, 8, 404, 54));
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
    QTest::newRow(" card") << " card" << QRect(22, 66, 376, 208) << QRect(32, 76, 356, 118)
                           << QRect(32, 199, 356, 66) << QRect(34, 199, 80, 16) << QRect(32, 217, 296, 26)
                           << QRect(333, 217, 52, 26) << QRect(34, 252, 100, 16);
}

void SkinPreviewTest::layoutGeometry()
{
    QFETCH(QString, layout);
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
    const QRect narrow(0, 0, 200, 340);
    QCOMPARE(previewGeometry(narrow, QStringLiteral("split")).banner.width(), 110);
    const QRect low(0, 0, 420, 200);
    QCOMPARE(previewGeometry(low, QStringLiteral("hero")).banner.height(), 80);
}

void SkinPreviewTest::coverCrop_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("scaled");
    QTest::addColumn<QPoint>("offset");
    QTest::newRow("wide picture") << QSize(2000, 500) << QSize(472, 118) << QPoint(58, 0);
    QTest::newRow("square picture") << QSize(100, 100) << QSize(356, 356) << QPoint(0, 119);
    QTest::newRow("exact fit") << QSize(356, 118) << QSize(356, 118) << QPoint(0, 0);
}

void SkinPreviewTest::coverCrop()
{
    QFETCH(QSize, picture);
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

    preview.setAppName(QStringLiteral("   "));
    QCOMPARE(preview.appName(), QStringLiteral("应用名称"));
    preview.setAppName(QStringLiteral("  我的工具 "));
    QCOMPARE(preview.appName(), QStringLiteral("我的工具"));

    preview.setLayoutId(QStringLiteral("  "));
    QCOMPARE(preview.layoutId(), QStringLiteral("classic"));
    preview.setLayoutId(QStringLiteral(" card"));
    QCOMPARE(preview.layoutId(), QStringLiteral(" card")); // kept as given, so not the card layout

    QCOMPARE(preview.colorFor(QStringLiteral("no-such-key")), QColor(QStringLiteral("#888888")));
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
    QCOMPARE(image.pixelColor(centre(g.installButton) + QPoint(45, 0)), QColor(QStringLiteral("#1677ff")));
    QCOMPARE(image.pixelColor(g.card.topLeft() + QPoint(4, 60)), QColor(QStringLiteral("#f3f4f6")));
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
    const QRect install = g.installButton.adjusted(-1, -1, 1, 1);
    QCOMPARE(after.pixelColor(centre(g.installButton) + QPoint(45, 0)), QColor(Qt::green));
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
    for (int y = 0; y < 500; ++y)
        for (int x = 667; x < 1333; ++x)
            picture.setPixel(x, y, qRgb(255, 0, 0));
    SkinPreview preview;
    preview.setHomePixmap(QPixmap::fromImage(picture));
    const QImage image = render(preview);
    const QRect banner = previewGeometry(preview.rect(), QStringLiteral("classic")).banner;
    QCOMPARE(image.pixelColor(centre(banner)), QColor(Qt::red));
    QCOMPARE(image.pixelColor(banner.left() + 2, banner.top() + 2), QColor(Qt::blue));
    QCOMPARE(image.pixelColor(banner.right() - 2, banner.bottom() - 2), QColor(Qt::blue));
    // Nothing of the picture outside the banner.
    QVERIFY(image.pixelColor(banner.left() + 20, banner.bottom() + 3) != QColor(Qt::blue));
}

QTEST_MAIN(SkinPreviewTest)
#include "test_skinpreview.moc"

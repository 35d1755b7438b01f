// The layout geometry shared by the form's miniature and the install UI runtime: the miniature's
// rectangles (what the form has always painted), the runtime's full size at 100 % and 150 %, the
// picture rule the runtime keeps to, and the centre crop.
#include <QtTest>

#include "shared/installlayout.h"

using installlayout::Rect;
using installlayout::Size;

Q_DECLARE_METATYPE(Rect)
Q_DECLARE_METATYPE(Size)

namespace {

QString show(const Rect &r)
{
    return QStringLiteral("(%1, %2, %3, %4)").arg(r.x).arg(r.y).arg(r.w).arg(r.h);
}

} // namespace

namespace QTest {
template <> char *toString(const Rect &r) { return qstrdup(qPrintable(show(r))); }
} // namespace QTest

class InstallLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void rectangles_data();
    void rectangles();
    void pictureAreasStayWithinTheRule_data();
    void pictureAreasStayWithinTheRule();
    void coverCrop_data();
    void coverCrop();
};

void InstallLayoutTest::rectangles_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("dpi"); // 0: the miniature
    QTest::addColumn<Rect>("card");
    QTest::addColumn<Rect>("banner");
    QTest::addColumn<Rect>("form");
    QTest::addColumn<Rect>("pathBox");
    QTest::addColumn<Rect>("browse");
    QTest::addColumn<Rect>("link");
    QTest::addColumn<Rect>("footer");
    QTest::addColumn<Rect>("install");
    QTest::addColumn<Rect>("slide");
    QTest::addColumn<Rect>("progress");

    // The miniature, 420 x 340: the rectangles the form's painter has always drawn.
    QTest::newRow("miniature classic")
        << "classic" << 0 << Rect{22, 66, 376, 208} << Rect{32, 76, 356, 118} << Rect{32, 199, 356, 66}
        << Rect{32, 217, 296, 26} << Rect{333, 217, 52, 26} << Rect{34, 252, 100, 16} << Rect{8, 283, 404, 48}
        << Rect{281, 291, 114, 32} << Rect{32, 76, 356, 122} << Rect{32, 204, 356, 60};
    QTest::newRow("miniature split")
        << "split" << 0 << Rect{22, 66, 376, 208} << Rect{30, 74, 165, 192} << Rect{204, 76, 185, 188}
        << Rect{204, 94, 125, 26} << Rect{334, 94, 52, 26} << Rect{206, 129, 100, 16} << Rect{8, 283, 404, 48}
        << Rect{281, 291, 114, 32} << Rect{32, 76, 356, 122} << Rect{32, 204, 356, 60};
    QTest::newRow("miniature hero")
        << "hero" << 0 << Rect{22, 66, 376, 208} << Rect{28, 72, 364, 138} << Rect{32, 215, 356, 52}
        << Rect{32, 233, 296, 26} << Rect{333, 233, 52, 26} << Rect{34, 268, 100, 16} << Rect{8, 283, 404, 48}
        << Rect{281, 291, 114, 32} << Rect{32, 76, 356, 122} << Rect{32, 204, 356, 60};
    QTest::newRow("miniature card")
        << "card" << 0 << Rect{64, 78, 292, 192} << Rect{74, 88, 272, 72} << Rect{74, 165, 272, 96}
        << Rect{74, 183, 212, 26} << Rect{291, 183, 52, 26} << Rect{76, 218, 100, 16} << Rect{8, 283, 404, 48}
        << Rect{281, 291, 114, 32} << Rect{74, 88, 272, 106} << Rect{74, 200, 272, 60};
    QTest::newRow("miniature Card is classic")
        << "Card" << 0 << Rect{22, 66, 376, 208} << Rect{32, 76, 356, 118} << Rect{32, 199, 356, 66}
        << Rect{32, 217, 296, 26} << Rect{333, 217, 52, 26} << Rect{34, 252, 100, 16} << Rect{8, 283, 404, 48}
        << Rect{281, 291, 114, 32} << Rect{32, 76, 356, 122} << Rect{32, 204, 356, 60};

    // The runtime at 100 %: every distance one and a half times the miniature's, no margin, the
    // classic banner 820 x 320.
    QTest::newRow("full classic")
        << "classic" << 96 << Rect{21, 87, 850, 470} << Rect{36, 102, 820, 320} << Rect{36, 430, 820, 114}
        << Rect{36, 457, 730, 39} << Rect{774, 457, 78, 39} << Rect{39, 510, 150, 24} << Rect{0, 571, 892, 72}
        << Rect{696, 583, 171, 48} << Rect{36, 102, 820, 341} << Rect{36, 452, 820, 90};
    QTest::newRow("full split")
        << "split" << 96 << Rect{21, 87, 850, 446} << Rect{33, 99, 374, 422} << Rect{421, 102, 437, 416}
        << Rect{421, 129, 347, 39} << Rect{776, 129, 78, 39} << Rect{424, 182, 150, 24} << Rect{0, 547, 892, 72}
        << Rect{696, 559, 171, 48} << Rect{36, 102, 820, 317} << Rect{36, 428, 820, 90};
    QTest::newRow("full hero")
        << "hero" << 96 << Rect{21, 87, 838, 500} << Rect{30, 96, 820, 395} << Rect{36, 499, 808, 78}
        << Rect{36, 526, 718, 39} << Rect{762, 526, 78, 39} << Rect{39, 579, 150, 24} << Rect{0, 601, 880, 72}
        << Rect{684, 613, 171, 48} << Rect{36, 102, 808, 371} << Rect{36, 482, 808, 90};
    QTest::newRow("full card")
        << "card" << 96 << Rect{84, 105, 652, 362} << Rect{99, 120, 622, 150} << Rect{99, 278, 622, 176}
        << Rect{99, 305, 532, 39} << Rect{639, 305, 78, 39} << Rect{102, 358, 150, 24} << Rect{0, 487, 820, 72}
        << Rect{624, 499, 171, 48} << Rect{99, 120, 622, 233} << Rect{99, 362, 622, 90};
    // At 150 % the window and everything in it grow by half again: the banner is 1230 x 480.
    QTest::newRow("full classic at 150 %")
        << "classic" << 144 << Rect{31, 130, 1275, 705} << Rect{53, 152, 1230, 480} << Rect{53, 644, 1230, 172}
        << Rect{53, 684, 1095, 58} << Rect{1160, 684, 117, 58} << Rect{57, 763, 225, 36} << Rect{0, 857, 1338, 108}
        << Rect{1045, 875, 256, 72} << Rect{53, 152, 1230, 512} << Rect{53, 677, 1230, 135};
}

void InstallLayoutTest::rectangles()
{
    QFETCH(QString, layout);
    QFETCH(int, dpi);
    const std::string id = layout.toStdString();
    Rect widget{0, 0, 420, 340};
    installlayout::Metrics metrics = installlayout::miniatureMetrics();
    if (dpi != 0) {
        const Size size = installlayout::fullSizeWindow(id, dpi);
        widget = Rect{0, 0, size.w, size.h};
        metrics = installlayout::fullSizeMetrics(dpi);
    }
    const installlayout::Geometry g = installlayout::geometry(widget, id, metrics);
    QTEST(g.card, "card");
    QTEST(g.banner, "banner");
    QTEST(g.formArea, "form");
    QTEST(g.pathBox, "pathBox");
    QTEST(g.browseButton, "browse");
    QTEST(g.link, "link");
    QTEST(g.footer, "footer");
    QTEST(g.installButton, "install");
    QTEST(g.slideArea, "slide");
    QTEST(g.progressArea, "progress");
    // The slide and the status below it stay inside the card, with room between them.
    QVERIFY(g.slideArea.bottom() < g.progressArea.y);
    QVERIFY(g.progressArea.bottom() <= g.card.bottom());
}

void InstallLayoutTest::pictureAreasStayWithinTheRule_data()
{
    QTest::addColumn<QString>("layout");
    for (const char *id : {"classic", "split", "hero", "card"})
        QTest::newRow(id) << id;
}

// The pictures that staging hands over cover twice the largest area the runtime paints them in,
// 820 x 460 logical pixels; a larger area would show them blurred.
void InstallLayoutTest::pictureAreasStayWithinTheRule()
{
    QFETCH(QString, layout);
    const std::string id = layout.toStdString();
    const Size size = installlayout::fullSizeWindow(id, 96);
    const installlayout::Geometry g =
        installlayout::geometry({0, 0, size.w, size.h}, id, installlayout::fullSizeMetrics(96));
    for (const Rect &area : {g.banner, g.slideArea}) {
        QVERIFY2(area.w <= installlayout::kMaxPictureWidth && area.h <= installlayout::kMaxPictureHeight,
                 qPrintable(show(area)));
        QVERIFY2(area.w >= 300 && area.h >= 140, qPrintable(show(area))); // and still a picture
    }
    // The window fits a 1366 x 768 screen at 100 % with room for a task bar.
    QVERIFY(size.w <= 1366 && size.h <= 700);
}

void InstallLayoutTest::coverCrop_data()
{
    QTest::addColumn<Size>("picture");
    QTest::addColumn<Size>("area");
    QTest::addColumn<Size>("scaled");
    QTest::addColumn<int>("ox");
    QTest::addColumn<int>("oy");
    QTest::newRow("wide into the miniature") << Size{2000, 500} << Size{356, 118} << Size{472, 118} << 58 << 0;
    QTest::newRow("square into the miniature") << Size{100, 100} << Size{356, 118} << Size{356, 356} << 0 << 119;
    QTest::newRow("camera photo into the classic banner")
        << Size{6000, 4000} << Size{820, 320} << Size{820, 546} << 0 << 113;
    QTest::newRow("panorama into the split banner")
        << Size{1640, 400} << Size{374, 422} << Size{1730, 422} << 678 << 0;
    QTest::newRow("exact fit") << Size{820, 320} << Size{820, 320} << Size{820, 320} << 0 << 0;
    QTest::newRow("no picture") << Size{0, 0} << Size{820, 320} << Size{820, 320} << 0 << 0;
}

void InstallLayoutTest::coverCrop()
{
    QFETCH(Size, picture);
    QFETCH(Size, area);
    const installlayout::CoverCrop crop = installlayout::coverCrop(picture, area);
    QFETCH(Size, scaled);
    QCOMPARE(crop.scaledSize.w, scaled.w);
    QCOMPARE(crop.scaledSize.h, scaled.h);
    QTEST(crop.offset.x, "ox");
    QTEST(crop.offset.y, "oy");
    // Qt's own arithmetic, which the form's painter used before the geometry was shared.
    const QSize qt = QSize(picture.w, picture.h).scaled(QSize(area.w, area.h), Qt::KeepAspectRatioByExpanding);
    if (picture.w > 0)
        QCOMPARE(QSize(crop.scaledSize.w, crop.scaledSize.h), qt);
}

QTEST_APPLESS_MAIN(InstallLayoutTest)
#include "test_installlayout.moc"

// The drag library's band rule: which presses, in the drag target's client coordinates, start a
// window drag. The library itself runs on Windows only; its hooking is tested under wine
// (grablet/tests/test_grablet.cpp).
#include <QtTest>

#include <climits>

#include "grablet/dragband.h"

// Checks inDragBand() as a pure function, with no window. The rows sit on both sides of each
// limit, so an off-by-one in a comparison shows up.
class DragBandTest : public QObject {
    Q_OBJECT

private slots:
    void band_data();
    void band();
};

// A press drags when 0 <= y < bandHeight and 0 <= x < clientWidth - rightExclusion. With the
// defaults the usable width is 400 - 48 = 352, so column 351 drags and column 352 does not.
void DragBandTest::band_data() {
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("clientWidth");
    QTest::addColumn<int>("bandHeight");
    QTest::addColumn<int>("rightExclusion");
    QTest::addColumn<bool>("drags");

    // The library's defaults on a target 400 pixels wide: a band 72 high, 48 kept at its right end.
    QTest::newRow("top left corner") << 0 << 0 << 400 << 72 << 48 << true;
    QTest::newRow("band bottom row") << 10 << 71 << 400 << 72 << 48 << true;
    QTest::newRow("just below the band") << 10 << 72 << 400 << 72 << 48 << false;
    QTest::newRow("far below the band") << 10 << 500 << 400 << 72 << 48 << false;
    QTest::newRow("last column before the strip") << 351 << 10 << 400 << 72 << 48 << true;
    QTest::newRow("first column of the strip") << 352 << 10 << 400 << 72 << 48 << false;
    QTest::newRow("right edge of the client area") << 399 << 10 << 400 << 72 << 48 << false;
    QTest::newRow("right of the client area") << 450 << 10 << 400 << 72 << 48 << false;
    QTest::newRow("strip corner, bottom row") << 352 << 71 << 400 << 72 << 48 << false;
    // -1 is below the limit of 352, so this needs a lower bound of its own. The same holds for y
    // in the next row.
    QTest::newRow("left of the client area") << -1 << 10 << 400 << 72 << 48 << false;
    QTest::newRow("above the client area") << 10 << -1 << 400 << 72 << 48 << false;
    QTest::newRow("above and left") << -5 << -5 << 400 << 72 << 48 << false;
    QTest::newRow("far left, as a 16-bit coordinate can be") << -32768 << 10 << 400 << 72 << 48 << false;

    // Other sizes
    QTest::newRow("zero band") << 10 << 0 << 400 << 0 << 48 << false;
    QTest::newRow("one-pixel band") << 10 << 0 << 400 << 1 << 48 << true;
    QTest::newRow("one-pixel band, second row") << 10 << 1 << 400 << 1 << 48 << false;
    QTest::newRow("no exclusion, right edge") << 399 << 10 << 400 << 72 << 0 << true;
    QTest::newRow("no exclusion, past the right edge") << 400 << 10 << 400 << 72 << 0 << false;
    QTest::newRow("exclusion as wide as the client") << 0 << 0 << 48 << 72 << 48 << false;
    // The usable width is 40 - 48 = -8, which leaves no column to drag by.
    QTest::newRow("exclusion wider than the client") << 0 << 0 << 40 << 72 << 48 << false;
    QTest::newRow("one column left of the exclusion") << 0 << 0 << 49 << 72 << 48 << true;
    // 49 - 48 leaves column 0 only.
    QTest::newRow("second column of a one-column band") << 1 << 0 << 49 << 72 << 48 << false;
    QTest::newRow("tall band") << 10 << 299 << 400 << 300 << 48 << true;
    QTest::newRow("client without width") << 0 << 0 << 0 << 72 << 48 << false;

    // The usable width never wraps around, however large the numbers.
    QTest::newRow("huge exclusion on an empty client") << 0 << 0 << INT_MIN << 72 << 1 << false;
    QTest::newRow("huge exclusion") << 0 << 0 << 400 << 72 << INT_MAX << false;
    // The width here is INT_MAX + 1, which does not fit in an int. Wrapped to a negative number it
    // would refuse every column, so the subtraction needs a wider type.
    QTest::newRow("widest client, negative exclusion") << INT_MAX << 0 << INT_MAX << 72 << -1 << true;
    // The last row of the tallest band, one below its exclusive limit.
    QTest::newRow("widest band") << 0 << INT_MAX - 1 << 400 << INT_MAX << 48 << true;
}

void DragBandTest::band() {
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, clientWidth);
    QFETCH(int, bandHeight);
    QFETCH(int, rightExclusion);
    QFETCH(bool, drags);
    // All five values are ints, so swapped arguments would still compile. The order is x, y,
    // client width, band height, right exclusion.
    QCOMPARE(inDragBand(x, y, clientWidth, bandHeight, rightExclusion), drags);
}

// The function needs no event loop or window, so no application object is created.
QTEST_APPLESS_MAIN(DragBandTest)
#include "test_dragband.moc"

// The slide strip: adding (limit, duplicates, the button and its message), thumbnails (decoded
// on worker threads, also while tiles are removed or the strip goes away), removing and
// clearing, and the drag gesture on real tiles: click against drag, reordering, clamping, the
// order read during a drag, refusals while busy and scrolling at the edges.
#include <QApplication>
#include <QDir>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QLineEdit>
#include <QtTest>

#include <algorithm>

#include "resources/resources.h"
#include "slideimages.h"
#include "support/dialogrecorder.h"
#include "support/testsupport.h"
#include "ui/kstool.h"
#include "ui/slidegeometry.h"
#include "ui/slidepreview.h"
#include "ui/slidestrip.h"
#include "ui/slidethumbnail.h"

namespace {

// One viewer as it was on screen: the caption text, the slide index it stood on (-1 until set) and
// the window title. Tests compare a list of these, so zero entries means no viewer was recorded.
struct SeenViewer {
    QString caption;
    int index = -1;
    QString title;
};

// Closes every slide viewer that comes up (they run modally) and keeps what it showed.
class ViewerCloser : public QObject {
public:
    ViewerCloser()
    {
        timer.setInterval(5);
        // The timer also fires inside the nested event loop of a modal viewer, so it can close a
        // dialog whose caller is still blocked. Without it a test that opens a viewer would hang
        // there. The connection ends with the timer, a member, so the captured this cannot outlive
        // the object.
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // With no modal widget the cast gets a null pointer and gives null back. Another kind
            // of modal dialog gives null too, so it is left open and not recorded.
            auto *viewer = dynamic_cast<SlidePreview *>(QApplication::activeModalWidget());
            if (!viewer)
                return;
            // Everything is read before the reject below, while the viewer is certain to exist and
            // still shows its slide.
            seen.append({viewer->findChild<QLabel *>(QStringLiteral("PreviewCaption"))->text(), viewer->currentIndex(),
                         viewer->windowTitle()});
            viewer->reject();
        });
        timer.start();
    }

    QList<SeenViewer> seen;

private:
    QTimer timer;
};

// Delivers one mouse event straight to the widget. The caller gives a screen position, and the
// local one is worked out anew for each event, because a dragged tile moves under the mouse and
// its old local coordinates would no longer match.
void sendMouse(QWidget *widget, QEvent::Type type, const QPoint &screenPos, Qt::MouseButtons buttons)
{
    // Qt's convention: a move has no causing button and reports held ones through buttons, while a
    // press or release names the button that changed.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(widget->mapFromGlobal(screenPos)), QPointF(screenPos), button, buttons,
                      Qt::NoModifier);
    // sendEvent runs the handler before it returns, so a test can check the strip's state on the
    // next line without waiting.
    QApplication::sendEvent(widget, &event);
}

// The point a gesture starts from: the middle of the tile's picture.
const QPoint pressPoint(48, 40);

// Returns the screen point of the press. Later moves and the release are given as offsets from it,
// which keeps a distance such as 8 pixels exact even after the tile has moved.
QPoint press(QWidget *tile)
{
    const QPoint screen = tile->mapToGlobal(pressPoint);
    sendMouse(tile, QEvent::MouseButtonPress, screen, Qt::LeftButton);
    return screen;
}

void moveTo(QWidget *tile, const QPoint &screen)
{
    sendMouse(tile, QEvent::MouseMove, screen, Qt::LeftButton);
}

// The button is already up at a release, so the held buttons are empty; the released one is named
// in sendMouse.
void release(QWidget *tile, const QPoint &screen)
{
    sendMouse(tile, QEvent::MouseButtonRelease, screen, Qt::NoButton);
}

// Reduces paths to file names, so that expected orders can be written as short lists without the
// temporary folder.
QStringList names(const QStringList &paths)
{
    QStringList result;
    for (const QString &path : paths)
        result << QFileInfo(path).fileName();
    return result;
}

// Reads a dynamic property. If it was not set, the variant is invalid and toBool() gives false, so
// an untouched tile counts as not dragging.
bool isDragging(const QWidget *tile)
{
    return tile->property("dragging").toBool();
}

// Thumbnails arrive through the event loop once their decode on the strip's pool is done.
bool waitForThumbnails(const SlideStrip *strip)
{
    // Processes events while it polls, which is what lets the results in. It returns false after
    // 60 seconds, so callers wrap it in QVERIFY.
    return QTest::qWaitFor([strip] { return strip->pendingThumbnails() == 0; }, 60000);
}

QSize shownSize(const QWidget *tile)
{
    const QPixmap shown = tile->findChild<QLabel *>()->pixmap(Qt::ReturnByValue);
    // A null pixmap reports its size as 0 × 0, while QSize() is -1 × -1. Mapping the first to the
    // second lets "no picture" be compared with QSize() in the tests.
    return shown.isNull() ? QSize() : shown.size();
}

// The tiles in the strip's row from left to right (removed ones wait there for deletion).
QList<QWidget *> tilesOf(const SlideStrip *strip)
{
    auto *body = strip->findChild<QWidget *>(QStringLiteral("SlideBody"));
    QList<QWidget *> found;
    for (QWidget *tile : body->findChildren<QWidget *>(QStringLiteral("SlideTile"), Qt::FindDirectChildrenOnly)) {
        // A removed tile stays a child of the body until its deferred deletion runs, but indexOf
        // gives -1 for it once it has left the layout.
        if (body->layout()->indexOf(tile) >= 0)
            found << tile;
    }
    // Child order is not slide order, since raising a tile moves it to the end of the children.
    // Sorting by x needs an activated layout; before that, new tiles may share a position.
    std::sort(found.begin(), found.end(), [](QWidget *a, QWidget *b) { return a->x() < b->x(); });
    return found;
}

} // namespace

// One object runs all the tests, so largePaths and the picture folder persist between them, while
// init and cleanup give each data row a new viewer recorder and no leftover strip. Tests that need
// real tiles go through showStrip and drive them with press, moveTo and release; the decoding
// tests build their own strip and wait on its pending count.
class SlidesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dropSlot_data();
    void dropSlot();
    void dragClamp_data();
    void dragClamp();
    void tilesSitInTheirSlots();

    void addingThroughTheButton_data();
    void addingThroughTheButton();
    void addingDirectly();
    void thumbnails_data();
    void thumbnails();
    void decodedThumbnail_data();
    void decodedThumbnail();
    void thumbnailsForEveryTile();
    void removingWhileDecoding_data();
    void removingWhileDecoding();
    void destroyedWhileDecoding_data();
    void destroyedWhileDecoding();
    void removeAndClear();
    void removingTheLastSlideKeepsTheFocus();

    void pressMoveRelease_data();
    void pressMoveRelease();
    void dragAndDrop_data();
    void dragAndDrop();
    void dragClampsTheTile_data();
    void dragClampsTheTile();
    void draggedTileLooksLifted();
    void busyRefusals_data();
    void busyRefusals();
    void pressWhileSettlingIsIgnored_data();
    void pressWhileSettlingIsIgnored();
    void edgeAutoScroll_data();
    void edgeAutoScroll();

private:
    // The strip keeps paths with the host's separators.
    QString picture(const QString &name) const { return QDir::toNativeSeparators(root.filePath(name)); }
    // Fifteen camera-sized JPEGs full of fine detail, slow enough to decode that the decodes are
    // still running when the test goes on; each of a different height, so each tile's thumbnail
    // shows whose picture it got.
    QStringList largePictures();
    // Heights run from 1200 to 2600. Fitted into the 88 × 64 seen in the thumbnail rows, index 0
    // gives 88 × 35 and index 1 gives 88 × 38; from index 10 on the height is the limit and the
    // width shrinks instead, 87 × 64 and then 83 × 64. No two indexes share a thumbnail size.
    static QSize largePictureSize(int index) { return QSize(3000, 1200 + 100 * index); }
    // Filled on the first successful call of largePictures() and reused by later rows, since
    // encoding fifteen such files is slow. The files live in root and go with it.
    QStringList largePaths;
    // A shown strip of the given width with the pictures, and its tiles in slide order.
    void showStrip(int width, int count);
    // Plain pointers to widgets that belong to the strip. After a removal the entry stays in the
    // list, so the index of a removed tile must not be used again.
    QList<QWidget *> tiles;

    QTemporaryDir root;
    // Held in a member and not in a local, so that cleanup() deletes it even when a failed check
    // leaves the test early.
    SlideStrip *strip = nullptr;
    // A widget inside the strip, deleted along with it; cleanup() just drops the pointer.
    QWidget *body = nullptr;
    ViewerCloser *viewers = nullptr;
};

void SlidesTest::initTestCase()
{
    registerKestrumResources();
    QVERIFY(root.isValid());
    // Writes a.png to o.png, fifteen files, as many as a strip takes. At 120 × 80 each gives an 88
    // × 58 thumbnail: 80 · 88 / 120 is 58.67, cut to 58.
    for (char c = 'a'; c <= 'o'; ++c)
        writePicture(picture(QStringLiteral("%1.png").arg(c)), QSize(120, 80));
}

void SlidesTest::init()
{
    // A new recorder for each row starts with an empty seen list, so the tests can compare
    // absolute counts.
    viewers = new ViewerCloser;
}

void SlidesTest::cleanup()
{
    // Qt Test calls this after failed rows as well. Tests that build a whole window leave strip
    // null, and deleting null does nothing.
    delete strip;
    strip = nullptr;
    body = nullptr;
    tiles.clear();
    delete viewers;
    viewers = nullptr;
}

QStringList SlidesTest::largePictures()
{
    if (!largePaths.isEmpty())
        return largePaths;
    // The noise is made once at the largest size, 3000 × 2600, and the smaller pictures are cut
    // from its top left corner, so each copy stays inside the source.
    const QSize biggest = largePictureSize(14);
    QImage noise(biggest, QImage::Format_RGB32);
    // The fixed seed gives the same pixels, and so the same decoding load, on each run.
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(noise.scanLine(y));
        // The upper byte is set to opaque and the lower 24 bits are random. Noise compresses
        // badly, which keeps the JPEGs large and their decoding slow.
        for (int x = 0; x < noise.width(); ++x)
            line[x] = 0xff000000u | (random.generate() & 0xffffffu);
    }
    QStringList paths;
    for (int i = 0; i < 15; ++i) {
        const QString path = picture(QStringLiteral("large-%1.jpg").arg(i + 1, 2, 10, QChar('0')));
        // On a failed save largePaths stays empty: the callers' check for 15 paths fails, and the
        // next call starts over and does not reuse half a set.
        if (!noise.copy(QRect(QPoint(), largePictureSize(i))).save(path, "JPEG", 90))
            return {};
        paths << path;
    }
    largePaths = paths;
    return largePaths;
}

void SlidesTest::showStrip(int width, int count)
{
    strip = new SlideStrip;
    strip->resize(width, 108);
    QStringList paths;
    // Counts up from 'a', so count may be at most 15, the number of pictures initTestCase() wrote.
    for (int i = 0; i < count; ++i)
        paths << picture(QStringLiteral("%1.png").arg(QChar('a' + i)));
    QCOMPARE(strip->addSlidePaths(paths), 0);
    strip->show();
    QVERIFY(QTest::qWaitForWindowExposed(strip));
    body = strip->findChild<QWidget *>(QStringLiteral("SlideBody"));
    QVERIFY(body);
    // Applies the layout at once. The sort below compares x positions, and the gestures later map
    // points through them.
    body->layout()->activate();
    tiles.clear();
    // Unlike in tilesOf(), no check against the layout is needed: this strip is new and nothing
    // has been removed from it.
    for (QWidget *tile : body->findChildren<QWidget *>(QStringLiteral("SlideTile"), Qt::FindDirectChildrenOnly))
        tiles << tile;
    std::sort(tiles.begin(), tiles.end(), [](QWidget *a, QWidget *b) { return a->x() < b->x(); });
    QCOMPARE(tiles.size(), count);
}

void SlidesTest::dropSlot_data()
{
    QTest::addColumn<int>("centreX");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("slot");

    // The expected slot is (centreX - 50) / 104 rounded to the nearest and held within 0 … count -
    // 1. 50 is the centre of the first tile, 2 + 48, and 104 the distance between slots. A centre
    // of 2000 gives 18.75, so 19, which three tiles limit to 2; with no tiles the answer is 0.
    QTest::newRow("one tile") << 900 << 1 << 0;
    QTest::newRow("no tiles") << 300 << 0 << 0;
    QTest::newRow("over slot 0") << 50 << 3 << 0;
    // 51 / 104 is just under a half and stays in slot 0. In the next row 52 / 104 is exactly a
    // half and goes up to slot 1.
    QTest::newRow("just before half") << 50 + 51 << 3 << 0;
    QTest::newRow("half rounds up") << 50 + 52 << 3 << 1;
    QTest::newRow("over slot 1") << 154 << 3 << 1;
    QTest::newRow("over slot 2") << 258 << 3 << 2;
    QTest::newRow("beyond the end") << 2000 << 3 << 2;
    QTest::newRow("left of the start") << -200 << 3 << 0;
    QTest::newRow("negative half") << 50 - 52 << 3 << 0;
    QTest::newRow("last of fifteen") << 50 + 104 * 14 << 15 << 14;
}

void SlidesTest::dropSlot()
{
    QFETCH(int, centreX);
    QFETCH(int, count);
    QFETCH(int, slot);
    QCOMPARE(slideDropSlot(centreX, count), slot);
}

void SlidesTest::dragClamp_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("bodyWidth");
    QTest::addColumn<int>("clamped");

    // The range for x is -12 … bodyWidth - 96 + 12, so a tile 96 wide may stick out by 12 pixels
    // at either end. For a body of 600 the right bound is 516.
    QTest::newRow("inside") << 100 << 600 << 100;
    QTest::newRow("left bound") << -12 << 600 << -12;
    QTest::newRow("past the left") << -13 << 600 << -12;
    QTest::newRow("right bound") << 516 << 600 << 516;
    QTest::newRow("past the right") << 517 << 600 << 516;
    // Here bodyWidth - 96 + 12 would be -44, to the left of the lower bound. The expected 14 shows
    // that the right bound does not shrink with a body narrower than a tile.
    QTest::newRow("narrow body") << 50 << 40 << 14;
}

void SlidesTest::dragClamp()
{
    QFETCH(int, x);
    QFETCH(int, bodyWidth);
    QFETCH(int, clamped);
    QCOMPARE(clampSlideDragX(x, bodyWidth), clamped);
}

// The drag places tiles by hand with the slot arithmetic; it must agree with the layout.
void SlidesTest::tilesSitInTheirSlots()
{
    // Five tiles need 516 pixels, so at 900 the row has room to spare and the positions come from
    // the slot arithmetic alone.
    showStrip(900, 5);
    for (int k = 0; k < tiles.size(); ++k)
        QCOMPARE(tiles.at(k)->pos(), slideSlotPosition(k));
    QCOMPARE(slideSlotPosition(3), QPoint(314, 4));
    // QRect::right() is the last pixel inside, hence the + 1; the 2 is the margin after the last
    // tile. In numbers: the fifth tile starts at 418, and 418 + 96 + 2 = 516.
    QCOMPARE(slideRowWidth(5), tiles.last()->geometry().right() + 1 + 2);
    QCOMPARE(names(strip->slidePaths()), QStringList({"a.png", "b.png", "c.png", "d.png", "e.png"}));
}

void SlidesTest::addingThroughTheButton_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("refused");

    QStringList twenty;
    // These names have no files behind them. Adding works on paths alone, so the rows need no
    // pictures on disk.
    for (int i = 1; i <= 20; ++i)
        twenty << QStringLiteral("p%1.png").arg(i, 2, 10, QChar('0'));
    QTest::newRow("twenty into an empty strip") << QStringList() << twenty << QStringList(twenty.mid(0, 15)) << 5;
    QTest::newRow("exactly fifteen") << QStringList() << QStringList(twenty.mid(0, 15)) << QStringList(twenty.mid(0, 15)) << 0;
    // The four chosen are p14 to p17. Two places are free, so p14 and p15 go in and two are
    // refused.
    QTest::newRow("four more to thirteen")
        << QStringList(twenty.mid(0, 13)) << QStringList(twenty.mid(13, 4)) << QStringList(twenty.mid(0, 15)) << 2;
    QTest::newRow("present in another letter case")
        << QStringList{"a.png", "b.png"} << QStringList{"A.PNG"} << QStringList{"a.png", "b.png"} << 0;
    QTest::newRow("twice in one selection")
        << QStringList() << QStringList{"a.png", "b.png", "a.png", "B.png"} << QStringList{"a.png", "b.png"} << 0;
    // P01.png is already there in another case and is skipped without being counted. p16.png is
    // new and finds no room, so the message speaks of one picture and not of two.
    QTest::newRow("duplicates of a full strip are not counted")
        << QStringList(twenty.mid(0, 15)) << QStringList{"P01.png", "p16.png"} << QStringList(twenty.mid(0, 15)) << 1;
    QTest::newRow("cancelled") << QStringList{"a.png"} << QStringList() << QStringList{"a.png"} << 0;
}

void SlidesTest::addingThroughTheButton()
{
    QFETCH(QStringList, present);
    QFETCH(QStringList, chosen);
    QFETCH(QStringList, expected);
    QFETCH(int, refused);

    // Builds the same native paths that slidePaths() returns, so whole lists can be compared
    // directly.
    auto full = [this](const QStringList &list) {
        QStringList paths;
        for (const QString &name : list)
            paths << QDir::toNativeSeparators(root.filePath(name));
        return paths;
    };
    // Declared before the window, so it is destroyed after it and is in place for the window's
    // whole life.
    DialogRecorder dialogs;
    ksTool window;
    auto *windowStrip = window.findChild<SlideStrip *>();
    QVERIFY(windowStrip);
    QCOMPARE(windowStrip->addSlidePaths(full(present)), 0);
    // Counted after the window and its first slides are set up; the checks below look at boxes
    // from the click alone.
    const int boxesBefore = dialogs.requests.size();

    // An empty list stands for a cancelled chooser, as in the last row.
    dialogs.chosenFileLists << full(chosen);
    auto *button = window.findChild<QPushButton *>(QStringLiteral("btnAddSlides"));
    QVERIFY(button);
    button->click();

    QCOMPARE(dialogs.chooserRequests.size(), 1);
    QCOMPARE(dialogs.chooserRequests.first().title, QStringLiteral("添加进度轮播图（可多选，最多 15 张）"));
    QCOMPARE(dialogs.chooserRequests.first().start, QString());
    QCOMPARE(dialogs.chooserRequests.first().filter,
             QStringLiteral("图片 (*.png *.jpg *.jpeg *.gif *.bmp *.webp);;所有文件 (*.*)"));
    // Slides keep the order of the selection, and what exceeds the limit is cut from its end.
    QCOMPARE(windowStrip->slidePaths(), full(expected));
    const QList<DialogRequest> boxes = dialogs.requests.mid(boxesBefore);
    // Skipped duplicates bring up no box, so a selection made up entirely of known pictures ends
    // silently.
    if (refused == 0) {
        QCOMPARE(boxes.size(), 0);
    } else {
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().kind, DialogRequest::Information);
        QCOMPARE(boxes.first().title, QStringLiteral("提示"));
        QCOMPARE(boxes.first().text, QStringLiteral("进度轮播最多 15 张，多出的 %1 张未添加。").arg(refused));
        QCOMPARE(boxes.first().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }
}

void SlidesTest::addingDirectly()
{
    strip = new SlideStrip;
    // Empty paths are dropped and do not count as refused, so the return value stays 0 although
    // two of the three were not added.
    QCOMPARE(strip->addSlidePaths({QString(), picture("a.png"), QString()}), 0);
    QCOMPARE(strip->slidePaths(), QStringList{picture("a.png")});
    // Paths are kept in native form whatever form they came in.
    const QString mixed = QDir::fromNativeSeparators(picture("b.png"));
    QCOMPARE(strip->addSlidePaths({mixed}), 0);
    QCOMPARE(strip->slidePaths().last(), QDir::toNativeSeparators(mixed));
}

void SlidesTest::thumbnails_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // empty: a gradient picture of the size below
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("thumbnail"); // empty: none

    // A picture is scaled to fit 88 × 64 with its proportions kept and fractions cut off: 600 ×
    // 400 gives 88 × 58.67, so 58, and 300 × 600 is limited by its height to 32 × 64.
    QTest::newRow("landscape") << "wide.png" << QByteArray() << QSize(600, 400) << QSize(88, 58);
    QTest::newRow("portrait") << "tall.jpg" << QByteArray() << QSize(300, 600) << QSize(32, 64);
    QTest::newRow("small is enlarged") << "small.bmp" << QByteArray() << QSize(22, 16) << QSize(88, 64);
    // The expected 48 × 64 is upright although the size passed is 400 × 300: the thumbnail follows
    // the orientation stored in the file. Without that turn it would be 85 × 64.
    QTest::newRow("stored sideways") << "phone.jpg" << sidewaysJpeg(QSize(400, 300)) << QSize() << QSize(48, 64);
    QTest::newRow("not a picture") << "broken.png" << QByteArray("not a picture") << QSize() << QSize();
    QTest::newRow("missing") << "gone.jpg" << QByteArray() << QSize() << QSize();
}

void SlidesTest::thumbnails()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);
    QFETCH(QSize, thumbnail);

    QTemporaryDir dir;
    const QString path = QDir::toNativeSeparators(dir.filePath(name));
    // Bytes take precedence over a size. The "missing" row has neither, and as QSize() is not
    // valid, no file is written.
    if (!bytes.isEmpty())
        writeTestFile(path, bytes);
    else if (size.isValid())
        writePicture(path, size);

    strip = new SlideStrip;
    QCOMPARE(strip->addSlidePaths({path}), 0);
    // A picture that cannot be read is still a slide.
    QCOMPARE(strip->slidePaths(), QStringList{path});
    auto *tile = strip->findChild<QWidget *>(QStringLiteral("SlideTile"));
    QVERIFY(tile);
    // The strip is not shown here, so the tile and its label have these sizes before any layout
    // has run.
    QCOMPARE(tile->size(), QSize(96, 84));
    QCOMPARE(tile->toolTip(), QStringLiteral("点击查看大图，拖动调整顺序"));
    auto *label = tile->findChild<QLabel *>();
    QVERIFY(label);
    QCOMPARE(label->geometry(), QRect(4, 10, 88, 70));
    // The tile is there at once; its picture comes later, through the event loop.
    QVERIFY(label->pixmap(Qt::ReturnByValue).isNull());
    // No event has been processed since the add, so even a decode that has already finished could
    // not have reported yet, and the count is exact.
    QCOMPARE(strip->pendingThumbnails(), 1);
    // Unreadable and missing files bring the count down to 0 too. If a failed decode did not
    // report, this wait would run into its timeout.
    QVERIFY(waitForThumbnails(strip));
    const QPixmap shown = label->pixmap(Qt::ReturnByValue);
    QCOMPARE(shown.isNull() ? QSize() : shown.size(), thumbnail);
    QCOMPARE(strip->slidePaths(), QStringList{path});
}

void SlidesTest::decodedThumbnail_data()
{
    // The same rows as for the strip, so the decode alone and the decode through a tile must agree
    // on each size.
    thumbnails_data();
}

// The decode alone, as the workers run it: plain path in, picture out, no widget.
void SlidesTest::decodedThumbnail()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);
    QFETCH(QSize, thumbnail);

    QTemporaryDir dir;
    const QString path = QDir::toNativeSeparators(dir.filePath(name));
    if (!bytes.isEmpty())
        writeTestFile(path, bytes);
    else if (size.isValid())
        writePicture(path, size);

    const QImage image = decodeSlideThumbnail(path);
    // A null image reports 0 × 0, which is turned into the QSize() that the rows use for "none".
    QCOMPARE(image.isNull() ? QSize() : image.size(), thumbnail);
    if (!image.isNull()) {
        // A gradient from indigo to yellow, not a blank or black picture.
        QVERIFY(image.pixelColor(0, 0) != image.pixelColor(image.width() - 1, image.height() - 1));
    }
}

void SlidesTest::thumbnailsForEveryTile()
{
    QTemporaryDir dir;
    const QString broken = QDir::toNativeSeparators(dir.filePath(QStringLiteral("broken.jpg")));
    writeTestFile(broken, QByteArray("not a picture"));
    QStringList paths;
    for (char c = 'a'; c <= 'n'; ++c)
        paths << picture(QStringLiteral("%1.png").arg(c));
    // Fourteen good pictures and this one make fifteen, just within the limit. Standing in the
    // middle, it would shift later pictures by one tile if results were matched by arrival and not
    // by tile.
    paths.insert(5, broken);

    strip = new SlideStrip;
    // Fifteen tiles take 14 · 104 + 96 + 2 + 2 = 1556 pixels, so the whole row fits.
    strip->resize(1600, 108);
    QCOMPARE(strip->addSlidePaths(paths), 0);
    QCOMPARE(strip->pendingThumbnails(), 15);
    strip->show();
    QVERIFY(QTest::qWaitForWindowExposed(strip));
    QVERIFY(waitForThumbnails(strip));

    QCOMPARE(strip->slidePaths(), paths);
    const QList<QWidget *> shown = tilesOf(strip);
    QCOMPARE(shown.size(), 15);
    for (int k = 0; k < shown.size(); ++k) {
        QCOMPARE(shown.at(k)->pos(), slideSlotPosition(k));
        // 120 × 80 pictures; the unreadable one leaves its label empty.
        QCOMPARE(shownSize(shown.at(k)), k == 5 ? QSize() : QSize(88, 58));
    }
}

void SlidesTest::removingWhileDecoding_data()
{
    QTest::addColumn<bool>("clearing");
    QTest::newRow("removing tiles") << false;
    QTest::newRow("clearing the strip") << true;
}

void SlidesTest::removingWhileDecoding()
{
    QFETCH(bool, clearing);
    // Made before the strip exists, so the slow encoding on the first call cannot eat into the
    // time in which decodes must be running.
    const QStringList large = largePictures();
    QCOMPARE(large.size(), 15);

    strip = new SlideStrip;
    strip->resize(1700, 108);
    // Shown before the pictures are added. Waiting for exposure processes events, and decodes
    // started earlier could finish and report during that wait.
    strip->show();
    QVERIFY(QTest::qWaitForWindowExposed(strip));
    QCOMPARE(strip->addSlidePaths(large), 0);
    auto *pool = strip->findChild<QThreadPool *>(QStringLiteral("SlideThumbnailPool"));
    QVERIFY(pool);
    // Proves that the removals below really meet running decodes; otherwise the test could pass
    // without touching that case.
    QVERIFY(pool->activeThreadCount() > 0);
    QCOMPARE(strip->pendingThumbnails(), 15);
    body = strip->findChild<QWidget *>(QStringLiteral("SlideBody"));
    // The tiles came after the strip was shown, so their layout is still pending, and tilesOf()
    // sorts by x.
    body->layout()->activate();
    const QList<QWidget *> added = tilesOf(strip);
    QCOMPARE(added.size(), 15);

    // QPointer turns null when its widget is deleted, which lets the test watch for the deferred
    // deletion without touching freed memory.
    QList<QPointer<QWidget>> removed;
    QStringList expected;
    if (clearing) {
        for (QWidget *tile : added)
            removed << tile;
        strip->clearSlides();
    } else {
        // The second through its ×, while its picture is being decoded; the last one directly,
        // while its decode is still waiting for a thread.
        removed << added.at(1) << added.at(14);
        QTest::mouseClick(added.at(1)->findChild<QPushButton *>(QStringLiteral("SlideClose")), Qt::LeftButton);
        strip->removeTile(added.at(14));
        expected = large;
        // The higher index goes first. Taking out index 1 before it would move the last path from
        // 14 to 13.
        expected.removeAt(14);
        expected.removeAt(1);
    }
    // The paths are gone as soon as the removal returns, before the tiles themselves are deleted.
    QCOMPARE(strip->slidePaths(), expected);
    // Removed tiles leave the pending count at once, though their decodes may still be running: 13
    // are left after the two removals and 0 after clearing.
    QCOMPARE(strip->pendingThumbnails(), expected.size());

    // The removed tiles are deleted while their decodes still run; every decode then ends and
    // reports, and the reports for removed tiles find them gone.
    for (const QPointer<QWidget> &tile : removed)
        QTRY_VERIFY(tile.isNull());
    // Blocks until the workers are done without processing events, so their reports are handled
    // afterwards, at a point where the removed tiles are known to be gone.
    pool->waitForDone();
    QCoreApplication::sendPostedEvents();
    QVERIFY(waitForThumbnails(strip));

    QCOMPARE(strip->slidePaths(), expected);
    body->layout()->activate();
    const QList<QWidget *> left = tilesOf(strip);
    QCOMPARE(left.size(), expected.size());
    for (int k = 0; k < left.size(); ++k) {
        QCOMPARE(left.at(k)->pos(), slideSlotPosition(k));
        // Finds the original number of the k-th remaining picture, since indexes shift after a
        // removal: with 1 and 14 removed, tile 1 must show picture 2. A report applied by position
        // would give the wrong size here.
        const int index = large.indexOf(expected.at(k));
        QCOMPARE(shownSize(left.at(k)), largePictureSize(index).scaled(slideThumbnailBounds(), Qt::KeepAspectRatio));
    }

    // The strip goes on working: new slides line up from the left and get their pictures.
    QCOMPARE(strip->addSlidePaths({picture("a.png"), large.at(1)}), 0);
    // The second path just added, large.at(1), was removed in both rows, so it is not a duplicate
    // and has to be decoded again for a new tile.
    QVERIFY(waitForThumbnails(strip));
    body->layout()->activate();
    const QList<QWidget *> after = tilesOf(strip);
    QCOMPARE(after.size(), expected.size() + 2);
    // The two new tiles stand at expected.size() and one after it: 13 and 14 after the removals, 0
    // and 1 after clearing.
    QCOMPARE(shownSize(after.at(expected.size())), QSize(88, 58));
    QCOMPARE(shownSize(after.last()), largePictureSize(1).scaled(slideThumbnailBounds(), Qt::KeepAspectRatio));
    QCOMPARE(strip->slidePaths(), expected + QStringList({picture("a.png"), large.at(1)}));
}

void SlidesTest::destroyedWhileDecoding_data()
{
    QTest::addColumn<bool>("window");
    QTest::newRow("the strip alone") << false;
    QTest::newRow("the whole window") << true;
}

void SlidesTest::destroyedWhileDecoding()
{
    QFETCH(bool, window);
    const QStringList large = largePictures();
    QCOMPARE(large.size(), 15);

    DialogRecorder dialogs;
    QWidget *owner = nullptr;
    SlideStrip *target = nullptr;
    // In one row the strip is destroyed as part of its window, in the other it is its own owner.
    // In both, deleting owner takes the strip with it.
    if (window) {
        owner = new ksTool;
        target = owner->findChild<SlideStrip *>();
        QVERIFY(target);
    } else {
        owner = target = new SlideStrip;
    }
    owner->show();
    QVERIFY(QTest::qWaitForWindowExposed(owner));
    QCOMPARE(target->addSlidePaths(large), 0);
    QPointer<QThreadPool> pool = target->findChild<QThreadPool *>(QStringLiteral("SlideThumbnailPool"));
    QVERIFY(pool);
    // At least one worker is busy at this point, so the delete below has to deal with a running
    // decode.
    QVERIFY(pool->activeThreadCount() > 0);
    QCOMPARE(target->pendingThumbnails(), 15);
    QPointer<SlideStrip> guardedStrip = target;
    QPointer<QWidget> firstTile = tilesOf(target).first();

    // QThreadPool's destructor waits for its running tasks, so once the pool is gone no worker
    // from it is left to report to the deleted strip.
    delete owner;
    QVERIFY(guardedStrip.isNull());
    QVERIFY(firstTile.isNull());
    QVERIFY(pool.isNull());
    // Whatever the finished decodes sent was dropped with the strip.
    QCoreApplication::processEvents();
    // Delivers what is still queued in this thread. A report aimed at the deleted strip would show
    // up here as a crash.
    QCoreApplication::sendPostedEvents();

    // Decoding goes on working in a new strip.
    strip = new SlideStrip;
    // This strip is held in the member, so cleanup() deletes it; the owner above was deleted by
    // the test itself.
    QCOMPARE(strip->addSlidePaths({picture("a.png")}), 0);
    QVERIFY(waitForThumbnails(strip));
    QCOMPARE(shownSize(tilesOf(strip).first()), QSize(88, 58));
}

void SlidesTest::removeAndClear()
{
    showStrip(700, 4);
    QPointer<QWidget> second = tiles.at(1);
    auto *close = second->findChild<QPushButton *>(QStringLiteral("SlideClose"));
    QVERIFY(close);
    QCOMPARE(close->text(), QStringLiteral("×"));
    QCOMPARE(close->geometry(), QRect(74, 0, 20, 20));
    QTest::mouseClick(close, Qt::LeftButton);
    QCOMPARE(names(strip->slidePaths()), QStringList({"a.png", "c.png", "d.png"}));
    // The path went with the click, but the tile is deleted through the event loop, hence the
    // wait.
    QTRY_VERIFY(second.isNull());

    // The tiles close the gap.
    body->layout()->activate();
    // c.png was the third tile and now stands in slot 1. Index 1 of tiles still holds the deleted
    // tile and is not touched.
    QCOMPARE(tiles.at(2)->pos(), slideSlotPosition(1));

    QPointer<QWidget> first = tiles.at(0);
    strip->clearSlides();
    QCOMPARE(strip->slidePaths(), QStringList());
    QTRY_VERIFY(first.isNull());

    // The trailing stretch stayed: new tiles still line up from the left.
    QCOMPARE(strip->addSlidePaths({picture("e.png")}), 0);
    // The wait for first above matters here: findChild would also find a cleared tile that still
    // awaits deletion.
    auto *fresh = body->findChild<QWidget *>(QStringLiteral("SlideTile"));
    QVERIFY(fresh);
    // Retried, because the layout places the new tile when its event is processed.
    QTRY_COMPARE(fresh->pos(), slideSlotPosition(0));
}

// The form scrolls to whatever has the keyboard focus. A × that took the focus on its click
// would hand it on when its tile goes, and the form would jump to the next field (with the last
// slide, the association rows far below). The click may focus the strip; the removal moves
// nothing.
void SlidesTest::removingTheLastSlideKeepsTheFocus()
{
    ksTool window;
    window.show();
    // QApplication::focusWidget() needs an active window; without one it would be null and the
    // comparison at the end would say nothing.
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto *windowStrip = window.findChild<SlideStrip *>();
    QVERIFY(windowStrip);
    QCOMPARE(windowStrip->addSlidePaths({picture("only.png")}), 0);
    // Starts with the focus on a field outside the strip, so that any change comes from the click
    // or the removal.
    window.findChild<QLineEdit *>(QStringLiteral("editAppName"))->setFocus();

    QPointer<QWidget> tile = windowStrip->findChild<QWidget *>(QStringLiteral("SlideTile"));
    QVERIFY(tile);
    auto *close = tile->findChild<QPushButton *>(QStringLiteral("SlideClose"));
    QTest::mouseClick(close, Qt::LeftButton);
    // Read after the click and before the tile is deleted. The comparison at the end therefore
    // judges the deletion alone, whatever the click did to the focus.
    QWidget *focusAfterClick = QApplication::focusWidget();
    QVERIFY(focusAfterClick != close);
    QTRY_VERIFY(tile.isNull());
    QCOMPARE(windowStrip->slidePaths(), QStringList());
    QCOMPARE(QApplication::focusWidget(), focusAfterClick);
}

void SlidesTest::pressMoveRelease_data()
{
    QTest::addColumn<QPoint>("move");
    QTest::addColumn<bool>("drags");

    // The distance counts as |dx| + |dy| and a drag starts at 8. 4 left and 3 down make 7 and
    // remain a click; 5 right and 3 up make 8 and drag, though the straight line is under 6
    // pixels.
    QTest::newRow("still") << QPoint(0, 0) << false;
    QTest::newRow("7 right") << QPoint(7, 0) << false;
    QTest::newRow("4 left 3 down") << QPoint(-4, 3) << false;
    QTest::newRow("7 up") << QPoint(0, -7) << false;
    QTest::newRow("8 right") << QPoint(8, 0) << true;
    QTest::newRow("5 right 3 up") << QPoint(5, -3) << true;
    QTest::newRow("8 down") << QPoint(0, 8) << true;
}

void SlidesTest::pressMoveRelease()
{
    QFETCH(QPoint, move);
    QFETCH(bool, drags);

    showStrip(600, 3);
    QWidget *tile = tiles.at(1);
    const QPoint start = press(tile);
    moveTo(tile, start + move);
    // The drag begins within the move that reaches the threshold, not with the next one.
    QCOMPARE(strip->isBusy(), drags);
    QCOMPARE(isDragging(tile), drags);
    release(tile, start + move);
    // A dropped tile first settles, and the strip is busy until it has. After a click this holds
    // at once.
    QTRY_VERIFY(!strip->isBusy());
    QCoreApplication::processEvents();

    if (drags) {
        QCOMPARE(viewers->seen.size(), 0);
    } else {
        QCOMPARE(viewers->seen.size(), 1);
        // The caption counts from 1 and the index from 0, so the second of three slides is "2 / 3"
        // with index 1.
        QCOMPARE(viewers->seen.first().caption, QStringLiteral("b.png    2 / 3"));
        QCOMPARE(viewers->seen.first().index, 1);
        QCOMPARE(viewers->seen.first().title, QStringLiteral("查看大图"));
    }
    // The longest move here is 8 pixels, far less than half a slot, so even a completed drag
    // leaves the order as it was.
    QCOMPARE(names(strip->slidePaths()), QStringList({"a.png", "b.png", "c.png"}));
}

void SlidesTest::dragAndDrop_data()
{
    QTest::addColumn<int>("dragged");
    QTest::addColumn<int>("dx"); // how far the mouse ends from where it was pressed
    QTest::addColumn<QStringList>("order");

    const QStringList abc{"a.png", "b.png", "c.png"};
    // The tile is stopped at x 516, the right bound for a body of 600. That is nearly five slots
    // along, which three tiles limit to the last one.
    QTest::newRow("first to the far right") << 0 << 1000 << QStringList({"b.png", "c.png", "a.png"});
    QTest::newRow("first back in place") << 0 << 0 << abc;
    // 52 puts the tile at x 54, and 53 in the next row at x 55. By QRect::center(), which rounds
    // down, their centres are 101 and 102, on either side of the 102 from which slideDropSlot()
    // answers 1.
    QTest::newRow("first, not quite half a slot") << 0 << 52 << abc;
    QTest::newRow("first, half a slot") << 0 << 53 << QStringList({"b.png", "a.png", "c.png"});
    QTest::newRow("first over the third") << 0 << 209 << QStringList({"b.png", "c.png", "a.png"});
    QTest::newRow("first to the far left") << 0 << -1000 << abc;
    QTest::newRow("last to the far left") << 2 << -1000 << QStringList({"c.png", "a.png", "b.png"});
    QTest::newRow("middle to the right") << 1 << 104 << QStringList({"a.png", "c.png", "b.png"});
}

void SlidesTest::dragAndDrop()
{
    QFETCH(int, dragged);
    QFETCH(int, dx);
    QFETCH(QStringList, order);

    showStrip(600, 3);
    QWidget *tile = tiles.at(dragged);
    const QPoint start = press(tile);
    // Starts the drag by itself, so the rows with a small dx, even 0, test a real drag that ends
    // there and not a click.
    moveTo(tile, start + QPoint(8, 0));
    QVERIFY(strip->isBusy());
    moveTo(tile, start + QPoint(dx, 0));
    QCOMPARE(tile->y(), 0); // lifted above the row
    QCOMPARE(names(strip->slidePaths()), QStringList({"a.png", "b.png", "c.png"}));

    // The others make room where the tile would drop; their animations end in those slots.
    QList<QWidget *> finalTiles = tiles;
    finalTiles.removeAll(tile);
    // The slot follows from the expected order: dragging a.png to reach b, c, a puts it in slot 2,
    // and the other two must make room in slots 0 and 1.
    const int slot = order.indexOf(QStringLiteral("%1.png").arg(QChar('a' + dragged)));
    finalTiles.insert(slot, tile);
    for (int k = 0; k < finalTiles.size(); ++k) {
        // The dragged tile is still under the mouse, not in its slot, so its position is checked
        // only after it has settled.
        if (finalTiles.at(k) != tile)
            QTRY_COMPARE(finalTiles.at(k)->pos(), slideSlotPosition(k));
    }
    // The neighbours have moved, yet the order reported is still the old one: what is seen during
    // a drag is a preview.
    QCOMPARE(names(strip->slidePaths()), QStringList({"a.png", "b.png", "c.png"}));

    release(tile, start + QPoint(dx, 0));
    // The dropped tile settles into its slot, even onto its own: it was lifted.
    QVERIFY(strip->isBusy());
    QCOMPARE(names(strip->slidePaths()), QStringList({"a.png", "b.png", "c.png"}));
    QTRY_VERIFY(!strip->isBusy());
    // The new order takes effect when the settling ends, not at the release.
    QCOMPARE(names(strip->slidePaths()), order);
    body->layout()->activate();
    for (int k = 0; k < finalTiles.size(); ++k)
        QCOMPARE(finalTiles.at(k)->pos(), slideSlotPosition(k));
    // A drag gives the body a minimum size, and this checks that it is taken back afterwards.
    QCOMPARE(body->minimumSize(), QSize(0, 0));
    QCOMPARE(viewers->seen.size(), 0);
}

void SlidesTest::dragClampsTheTile_data()
{
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("x");

    // Pressed 48 pixels into the first tile: the tile's x is 2 + dx until it is clamped to
    // −12 … (body width 600 − 96) + 12.
    QTest::newRow("inside") << 100 << 102;
    // 2 - 14 is -12, exactly on the bound. The next row would reach -13 and is held at -12.
    QTest::newRow("left bound") << -14 << -12;
    QTest::newRow("past the left") << -15 << -12;
    QTest::newRow("far left") << -1000 << -12;
    QTest::newRow("right bound") << 514 << 516;
    QTest::newRow("past the right") << 515 << 516;
    QTest::newRow("far right") << 3000 << 516;
}

void SlidesTest::dragClampsTheTile()
{
    QFETCH(int, dx);
    QFETCH(int, x);

    showStrip(600, 3);
    // The right bound in the rows is worked out from this width, so it is checked first.
    QCOMPARE(body->width(), 600);
    QWidget *tile = tiles.first();
    const QPoint start = press(tile);
    moveTo(tile, start + QPoint(8, 0));
    moveTo(tile, start + QPoint(dx, 0));
    QCOMPARE(tile->pos(), QPoint(x, 0));
    release(tile, start + QPoint(dx, 0));
    QTRY_VERIFY(!strip->isBusy());
}

void SlidesTest::draggedTileLooksLifted()
{
    showStrip(600, 3);
    QWidget *tile = tiles.at(1);
    QVERIFY(!tile->graphicsEffect());
    const QPoint start = press(tile);
    moveTo(tile, start + QPoint(10, 0));

    QVERIFY(isDragging(tile));
    QCOMPARE(tile->cursor().shape(), Qt::ClosedHandCursor);
    auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(tile->graphicsEffect());
    QVERIFY(shadow);
    QCOMPARE(shadow->blurRadius(), 20.0);
    QCOMPARE(shadow->offset(), QPointF(0, 5));
    QCOMPARE(shadow->color(), QColor(79, 70, 229, 150));
    // Raised above its siblings: the last child is painted on top.
    QCOMPARE(body->children().last(), tile);
    // While the drag lasts the body may not get smaller than its row: three slots take 2 · 104 +
    // 96 + 2 + 2 = 308 pixels.
    QCOMPARE(body->minimumSize(), QSize(slideRowWidth(3), 98));

    release(tile, start + QPoint(10, 0));
    // Property, shadow and cursor are checked once the tile has settled, the point by which they
    // must be back to normal.
    QTRY_VERIFY(!strip->isBusy());
    QVERIFY(!isDragging(tile));
    QVERIFY(!tile->graphicsEffect());
    QCOMPARE(tile->cursor().shape(), Qt::OpenHandCursor);
    QVERIFY(!isDragging(tiles.at(0)));
    QVERIFY(!isDragging(tiles.at(2)));
}

void SlidesTest::busyRefusals_data()
{
    QTest::addColumn<bool>("settling");
    QTest::newRow("dragging") << false;
    QTest::newRow("settling") << true;
}

void SlidesTest::busyRefusals()
{
    QFETCH(bool, settling);

    showStrip(600, 3);
    QWidget *first = tiles.at(0);
    QPointer<QWidget> third = tiles.at(2);
    const QPoint start = press(first);
    // 20 pixels are enough to drag but less than half a slot, so the drop itself keeps the order
    // and any change would come from the calls below.
    moveTo(first, start + QPoint(20, 0));
    QVERIFY(strip->isBusy());

    QPropertyAnimation *settle = nullptr;
    if (settling) {
        release(first, start + QPoint(20, 0));
        // Held still, so that every check below meets the settling state.
        for (QPropertyAnimation *animation : strip->findChildren<QPropertyAnimation *>()) {
            // The target and the state pick out the dropped tile's animation; others under the
            // strip may belong to its neighbours or be at rest.
            if (animation->targetObject() == first && animation->state() == QAbstractAnimation::Running)
                settle = animation;
        }
        QVERIFY(settle);
        settle->pause();
    }

    // While the strip is busy both new paths are refused, though there is room for them, and the
    // return value counts them.
    QCOMPARE(strip->addSlidePaths({picture("d.png"), picture("e.png")}), 2);
    strip->clearSlides();
    strip->removeTile(tiles.at(1));
    QTest::mouseClick(third->findChild<QPushButton *>(QStringLiteral("SlideClose")), Qt::LeftButton);

    // A click on another tile opens no viewer; a move on it starts no second drag.
    QWidget *second = tiles.at(1);
    const QPoint otherStart = press(second);
    release(second, otherStart);
    // A press and release without a move tried the click above; this second gesture goes 30
    // pixels, well past the threshold, to try the drag.
    const QPoint otherDrag = press(second);
    moveTo(second, otherDrag + QPoint(30, 0));
    QVERIFY(!isDragging(second));
    release(second, otherDrag + QPoint(30, 0));
    QCoreApplication::processEvents();
    QCOMPARE(viewers->seen.size(), 0);
    // The refused gestures must not end the first one either: the strip is still in the drag or
    // settling it began with.
    QVERIFY(strip->isBusy());
    QCOMPARE(names(strip->slidePaths()), QStringList({"a.png", "b.png", "c.png"}));

    if (settling)
        settle->resume();
    else
        release(first, start + QPoint(20, 0));
    QTRY_VERIFY(!strip->isBusy());
    QCoreApplication::processEvents();
    QCOMPARE(names(strip->slidePaths()), QStringList({"a.png", "b.png", "c.png"}));
    // Checked after events have run, so a removal that was merely put off until the strip was idle
    // would be caught here.
    QVERIFY(third);
    QVERIFY(third->isVisible());
    QCOMPARE(viewers->seen.size(), 0);
}

void SlidesTest::pressWhileSettlingIsIgnored_data()
{
    QTest::addColumn<QPoint>("move"); // after the settling ended, from where the ignored press was

    QTest::newRow("released in place") << QPoint(0, 0);
    QTest::newRow("moved a little") << QPoint(3, 0);
    QTest::newRow("moved past the threshold") << QPoint(30, 0);
}

// A press on a tile while the dropped one settles is refused; once the strip is idle again, the
// moves and the release of that same gesture must not act on an older press of the tile.
void SlidesTest::pressWhileSettlingIsIgnored()
{
    QFETCH(QPoint, move);

    showStrip(600, 3);
    QWidget *first = tiles.at(0);
    QWidget *second = tiles.at(1);
    // An earlier click on the second tile, near its corner: the press a stale gesture would reuse.
    const QPoint corner = second->mapToGlobal(QPoint(10, 10));
    // Pressed at (10, 10) while the ignored press lands on (48, 40), 38 + 30 = 68 pixels apart. A
    // gesture measured from this old press would pass the threshold of 8 even in the row that does
    // not move.
    sendMouse(second, QEvent::MouseButtonPress, corner, Qt::LeftButton);
    release(second, corner);
    // The earlier click opens its viewer. From here on the count must stay at 1.
    QTRY_COMPARE(viewers->seen.size(), 1);

    const QPoint start = press(first);
    moveTo(first, start + QPoint(20, 0));
    release(first, start + QPoint(20, 0));
    QPropertyAnimation *settle = nullptr;
    for (QPropertyAnimation *animation : strip->findChildren<QPropertyAnimation *>()) {
        if (animation->targetObject() == first && animation->state() == QAbstractAnimation::Running)
            settle = animation;
    }
    QVERIFY(settle);
    // Pausing keeps the strip busy for as long as the test needs, so the press below is sure to
    // fall into the settling.
    settle->pause();

    const QPoint ignored = press(second);
    const QPoint secondPos = second->pos();
    settle->resume();
    QTRY_VERIFY(!strip->isBusy());

    // The strip is idle by now, so nothing but the refusal of the press keeps this move from
    // starting a drag.
    moveTo(second, ignored + move);
    QVERIFY(!strip->isBusy());
    QVERIFY(!isDragging(second));
    QCOMPARE(second->pos(), secondPos);
    release(second, ignored + move);
    QCoreApplication::processEvents();
    // The release opened no viewer: a refused press does not turn into a click later.
    QCOMPARE(viewers->seen.size(), 1);
    QCOMPARE(names(strip->slidePaths()), QStringList({"a.png", "b.png", "c.png"}));

    // A fresh press drags from its own point: the tile follows the mouse without a jump.
    const QPoint fresh = press(second);
    moveTo(second, fresh + QPoint(7, 0));
    QVERIFY(!strip->isBusy());
    moveTo(second, fresh + QPoint(8, 0));
    QVERIFY(isDragging(second));
    // Slot 1 is at (106, 4), so the tile stands at (114, 0): 8 to the right with the mouse and 4
    // up because it is lifted. Measured from an older press, x would be off.
    QCOMPARE(second->pos(), slideSlotPosition(1) + QPoint(8, -4));
    release(second, fresh + QPoint(8, 0));
    QTRY_VERIFY(!strip->isBusy());
    QCOMPARE(names(strip->slidePaths()), QStringList({"a.png", "b.png", "c.png"}));
    QCOMPARE(viewers->seen.size(), 1);
}

void SlidesTest::edgeAutoScroll_data()
{
    QTest::addColumn<bool>("rightEdge");
    QTest::addColumn<int>("inset"); // distance of the mouse from that edge of the viewport
    QTest::addColumn<int>("change");

    // A mouse less than 28 pixels from the left edge scrolls by -18. On the right the inset is
    // taken off the width, so 1 is the last pixel inside, 27 scrolls by 18 and 28 does not.
    QTest::newRow("left, at the edge") << false << 0 << -18;
    QTest::newRow("left, 27 in") << false << 27 << -18;
    QTest::newRow("left, 28 in") << false << 28 << 0;
    QTest::newRow("middle") << false << 150 << 0;
    QTest::newRow("right, 28 in") << true << 28 << 0;
    QTest::newRow("right, 27 in") << true << 27 << 18;
    QTest::newRow("right, at the edge") << true << 1 << 18;
}

void SlidesTest::edgeAutoScroll()
{
    QFETCH(bool, rightEdge);
    QFETCH(int, inset);
    QFETCH(int, change);

    // Ten tiles need 9 · 104 + 96 + 2 + 2 = 1036 pixels in a strip of 300, so there is plenty to
    // scroll.
    showStrip(300, 10);
    QScrollBar *bar = strip->horizontalScrollBar();
    QVERIFY(bar->maximum() > 400);
    // Leaves room for two steps of 18 either way, so neither end of the bar cuts a step short.
    bar->setValue(200);
    QWidget *viewport = strip->viewport();
    // The third tile (body x 210) is in view 10 pixels from the viewport's left edge.
    QWidget *tile = tiles.at(2);
    QCOMPARE(tile->mapTo(viewport, QPoint()).x(), 10);

    const QPoint start = press(tile);
    moveTo(tile, start + QPoint(8, 0));
    QVERIFY(strip->isBusy());
    // The mouse is at 10 + 48 + 8 = 66 in the viewport, outside the edge zone, so starting the
    // drag does not scroll.
    QCOMPARE(bar->value(), 200);

    const int x = rightEdge ? viewport->width() - inset : inset;
    // A fixed screen point: the content scrolls under the mouse, but its distance from the
    // viewport's edge stays the same for the second move.
    const QPoint screen = viewport->mapToGlobal(QPoint(x, 40));
    moveTo(tile, screen);
    QCOMPARE(bar->value(), 200 + change);
    // Each move scrolls once more; waiting does not.
    moveTo(tile, screen);
    QCOMPARE(bar->value(), 200 + 2 * change);
    // Gives a timer, if one were scrolling, time to fire; the value must stay where the second
    // move left it.
    QTest::qWait(50);
    QCOMPARE(bar->value(), 200 + 2 * change);

    release(tile, screen);
    QTRY_VERIFY(!strip->isBusy());
}

// Supplies main() and the application object. The .moc include after it is needed because the
// Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(SlidesTest)
#include "test_slides.moc"

// The slide viewer: its canvas from the screen, the display size of pictures, the caption,
// navigation by buttons and arrow keys, animated GIFs and pictures it cannot show.
#include <QApplication>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include "slideimages.h"
#include "support/testsupport.h"
#include "ui/slidepreview.h"

class SlidePreviewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void canvasSize_data();
    void canvasSize();
    void fitSize_data();
    void fitSize();

    void dialogFrame();
    void canvasFollowsTheParentsScreen();
    void caption_data();
    void caption();
    void startIndexIsClamped_data();
    void startIndexIsClamped();
    void onePictureHidesNavigation();
    void buttonsStepAndStopAtTheEnds();
    void arrowKeysReachTheDialog();
    void stillsAreDecodedAtTheirDisplaySize_data();
    void stillsAreDecodedAtTheirDisplaySize();
    void unreadablePictures_data();
    void unreadablePictures();
    void gifsPlay_data();
    void gifsPlay();
    void switchingAwayFromAGifDeletesItsPlayer();

private:
    QString file(const QString &name) const { return root.filePath(name); }
    static QLabel *canvasOf(const SlidePreview &viewer);
    static QString captionOf(const SlidePreview &viewer);
    static QPushButton *navButton(const SlidePreview &viewer, const QString &text);

    QTemporaryDir root;
    QStringList fivePictures;
};

void SlidePreviewTest::initTestCase()
{
    QVERIFY(root.isValid());
    for (const char *name : {"a.png", "b.png", "c.png", "d.png", "e.png"}) {
        writePicture(file(QLatin1String(name)), QSize(320, 200));
        fivePictures << file(QLatin1String(name));
    }
}

QLabel *SlidePreviewTest::canvasOf(const SlidePreview &viewer)
{
    return viewer.findChild<QLabel *>(QStringLiteral("PreviewCanvas"));
}

QString SlidePreviewTest::captionOf(const SlidePreview &viewer)
{
    return viewer.findChild<QLabel *>(QStringLiteral("PreviewCaption"))->text();
}

QPushButton *SlidePreviewTest::navButton(const SlidePreview &viewer, const QString &text)
{
    for (QPushButton *button : viewer.findChildren<QPushButton *>(QStringLiteral("PreviewNav")))
        if (button->text() == text)
            return button;
    return nullptr;
}

void SlidePreviewTest::canvasSize_data()
{
    QTest::addColumn<QSize>("available");
    QTest::addColumn<QSize>("canvas");

    QTest::newRow("1920 × 1040") << QSize(1920, 1040) << QSize(980, 603);
    QTest::newRow("1280 × 680") << QSize(1280, 680) << QSize(870, 394);
    QTest::newRow("600 × 400") << QSize(600, 400) << QSize(480, 280);
    QTest::newRow("3840 × 2100") << QSize(3840, 2100) << QSize(980, 640);
    QTest::newRow("1010 × 900, truncated") << QSize(1010, 900) << QSize(686, 522);
}

void SlidePreviewTest::canvasSize()
{
    QFETCH(QSize, available);
    QFETCH(QSize, canvas);
    QCOMPARE(slideCanvasSize(available), canvas);
}

void SlidePreviewTest::fitSize_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("canvas");
    QTest::addColumn<QSize>("shown");

    const QSize canvas(980, 603);
    QTest::newRow("large landscape shrinks") << QSize(1600, 900) << canvas << QSize(980, 551);
    QTest::newRow("small landscape grows") << QSize(100, 50) << canvas << QSize(980, 490);
    QTest::newRow("narrow, three times at most") << QSize(50, 150) << canvas << QSize(150, 450);
    QTest::newRow("tall phone shot, fitted") << QSize(1080, 2340) << canvas << QSize(278, 603);
    QTest::newRow("narrow, enlarged beyond the canvas") << QSize(100, 300) << canvas << QSize(201, 603);
    QTest::newRow("exactly 360 wide when fitted") << QSize(360, 603) << canvas << QSize(360, 603);
    QTest::newRow("invalid") << QSize() << canvas << canvas;
    QTest::newRow("empty") << QSize(0, 40) << canvas << canvas;
    QTest::newRow("canvas of the three screens")
        << QSize(4000, 3000) << QSize(870, 394) << QSize(525, 394);
}

void SlidePreviewTest::fitSize()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, canvas);
    QFETCH(QSize, shown);
    QCOMPARE(fitSlideSize(picture, canvas), shown);
}

void SlidePreviewTest::dialogFrame()
{
    SlidePreview viewer(fivePictures, 0);
    QCOMPARE(viewer.objectName(), QStringLiteral("SlidePreview"));
    QCOMPARE(viewer.windowTitle(), QStringLiteral("查看大图"));
    QVERIFY(viewer.isModal());
    QVERIFY(!(viewer.windowFlags() & Qt::WindowContextHelpButtonHint));
    // Without a parent there is no screen to size from.
    QCOMPARE(canvasOf(viewer)->size(), QSize(920, 620));
    QCOMPARE(canvasOf(viewer)->alignment(), Qt::AlignCenter);
    auto *close = viewer.findChild<QPushButton *>(QStringLiteral("PreviewClose"));
    QVERIFY(close);
    QCOMPARE(close->text(), QStringLiteral("×"));
    QCOMPARE(close->size(), QSize(28, 28));

    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    // The dialog is exactly as large as its contents and cannot be resized.
    QCOMPARE(viewer.minimumSize(), viewer.maximumSize());
    QCOMPARE(viewer.size(), viewer.minimumSize());
    QVERIFY(viewer.width() >= 920 + 32);
    close->click();
    QVERIFY(!viewer.isVisible());
    QCOMPARE(viewer.result(), int(QDialog::Accepted));
}

void SlidePreviewTest::canvasFollowsTheParentsScreen()
{
    QWidget parent;
    parent.setWindowIcon(QIcon(QPixmap(16, 16)));
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QVERIFY(parent.screen());
    SlidePreview viewer(fivePictures, 0, &parent);
    QCOMPARE(canvasOf(viewer)->size(), slideCanvasSize(parent.screen()->availableGeometry().size()));
    QCOMPARE(viewer.windowIcon().cacheKey(), parent.windowIcon().cacheKey());
}

void SlidePreviewTest::caption_data()
{
    QTest::addColumn<QString>("name"); // of the second of three pictures
    QTest::addColumn<QString>("caption");

    QTest::newRow("plain") << "b.png" << "b.png    2 / 3";
    // Markers in the name are text, not places for the position and the count.
    QTest::newRow("%1 in the name") << "x%1.png" << "x%1.png    2 / 3";
    QTest::newRow("%2 and %3 in the name") << "%2 of %3.png" << "%2 of %3.png    2 / 3";
    QTest::newRow("%L1 and %99") << "%L1 %99.jpg" << "%L1 %99.jpg    2 / 3";
    QTest::newRow("Chinese, blanks and quotes") << "第 2 张 \"封面\" {1}.png" << "第 2 张 \"封面\" {1}.png    2 / 3";
}

void SlidePreviewTest::caption()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    // The caption does not need the files: a missing one only shows the failure text.
    SlidePreview viewer({file(QStringLiteral("a.png")), file(name), file(QStringLiteral("c.png"))}, 1);
    QCOMPARE(captionOf(viewer), caption);
    QCOMPARE(viewer.currentIndex(), 1);
}

void SlidePreviewTest::startIndexIsClamped_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("caption");

    QTest::newRow("beyond the end") << 9 << "e.png    5 / 5";
    QTest::newRow("negative") << -3 << "a.png    1 / 5";
    QTest::newRow("last") << 4 << "e.png    5 / 5";
}

void SlidePreviewTest::startIndexIsClamped()
{
    QFETCH(int, start);
    QFETCH(QString, caption);
    SlidePreview viewer(fivePictures, start);
    QCOMPARE(captionOf(viewer), caption);
}

void SlidePreviewTest::onePictureHidesNavigation()
{
    SlidePreview viewer({fivePictures.at(2)}, 0);
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    QVERIFY(navButton(viewer, QStringLiteral("上一张")));
    QVERIFY(!navButton(viewer, QStringLiteral("上一张"))->isVisible());
    QVERIFY(!navButton(viewer, QStringLiteral("下一张"))->isVisible());
    const qint64 shown = canvasOf(viewer)->pixmap(Qt::ReturnByValue).cacheKey();
    QTest::keyClick(&viewer, Qt::Key_Right);
    QCOMPARE(captionOf(viewer), QStringLiteral("c.png    1 / 1"));
    // Re-shown, not merely left alone.
    QVERIFY(canvasOf(viewer)->pixmap(Qt::ReturnByValue).cacheKey() != shown);
    QTest::keyClick(&viewer, Qt::Key_Left);
    QCOMPARE(captionOf(viewer), QStringLiteral("c.png    1 / 1"));
}

void SlidePreviewTest::buttonsStepAndStopAtTheEnds()
{
    SlidePreview viewer(fivePictures.mid(0, 3), 0);
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    QPushButton *previous = navButton(viewer, QStringLiteral("上一张"));
    QPushButton *next = navButton(viewer, QStringLiteral("下一张"));
    QVERIFY(previous && next);
    QVERIFY(previous->isVisible() && next->isVisible());

    QVERIFY(!previous->isEnabled());
    QVERIFY(next->isEnabled());
    QTest::keyClick(&viewer, Qt::Key_Left);
    QCOMPARE(captionOf(viewer), QStringLiteral("a.png    1 / 3"));

    next->click();
    QCOMPARE(captionOf(viewer), QStringLiteral("b.png    2 / 3"));
    QVERIFY(previous->isEnabled() && next->isEnabled());
    next->click();
    QCOMPARE(captionOf(viewer), QStringLiteral("c.png    3 / 3"));
    QVERIFY(previous->isEnabled());
    QVERIFY(!next->isEnabled());
    QTest::keyClick(&viewer, Qt::Key_Right);
    QCOMPARE(captionOf(viewer), QStringLiteral("c.png    3 / 3"));
    previous->click();
    QCOMPARE(captionOf(viewer), QStringLiteral("b.png    2 / 3"));
}

// Keys travel the way a user's do: to the window with the focus and on to its focus widget.
// A focused push button would keep the arrows for moving the focus.
void SlidePreviewTest::arrowKeysReachTheDialog()
{
    QWidget parent;
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    SlidePreview viewer(fivePictures, 2, &parent);
    viewer.show();
    viewer.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&viewer));
    QTRY_COMPARE(QGuiApplication::focusWindow(), viewer.windowHandle());
    QWindow *window = viewer.windowHandle();

    QTest::keyClick(window, Qt::Key_Right);
    QCOMPARE(captionOf(viewer), QStringLiteral("d.png    4 / 5"));
    QTest::keyClick(window, Qt::Key_Left);
    QTest::keyClick(window, Qt::Key_Left);
    QCOMPARE(captionOf(viewer), QStringLiteral("b.png    2 / 5"));
    // After a click on a button the arrows still step the pictures.
    QTest::mouseClick(navButton(viewer, QStringLiteral("下一张")), Qt::LeftButton);
    QCOMPARE(captionOf(viewer), QStringLiteral("c.png    3 / 5"));
    QTest::keyClick(window, Qt::Key_Right);
    QCOMPARE(captionOf(viewer), QStringLiteral("d.png    4 / 5"));

    QTest::keyClick(window, Qt::Key_Escape);
    QVERIFY(!viewer.isVisible());
}

void SlidePreviewTest::stillsAreDecodedAtTheirDisplaySize_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // empty: a gradient picture of the size below
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("shown"); // on the 920 × 620 canvas of a viewer without parent

    QTest::newRow("large photo") << "photo.jpg" << QByteArray() << QSize(1600, 900) << QSize(920, 517);
    QTest::newRow("small picture") << "small.png" << QByteArray() << QSize(100, 50) << QSize(920, 460);
    QTest::newRow("narrow picture") << "narrow.bmp" << QByteArray() << QSize(50, 150) << QSize(150, 450);
    QTest::newRow("upper-case suffix") << "LOUD.PNG" << QByteArray() << QSize(200, 100) << QSize(920, 460);
    // The slide chooser offers WebP; it needs Qt's image-format plugin.
    QTest::newRow("webp") << "slide.webp" << QByteArray() << QSize(400, 300) << QSize(826, 620);
    // Stored 800 × 600 and turned: shown upright and whole, 465 × 620, not 800 × 600 cut off.
    QTest::newRow("phone portrait") << "phone.jpg" << sidewaysJpeg(QSize(800, 600)) << QSize() << QSize(465, 620);
}

void SlidePreviewTest::stillsAreDecodedAtTheirDisplaySize()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);
    QFETCH(QSize, shown);

    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    if (bytes.isEmpty())
        writePicture(path, size);
    else
        writeTestFile(path, bytes);
    SlidePreview viewer({path}, 0);
    const QPixmap pixmap = canvasOf(viewer)->pixmap(Qt::ReturnByValue);
    QVERIFY(!pixmap.isNull());
    QCOMPARE(pixmap.size(), shown);
    QVERIFY(canvasOf(viewer)->text().isEmpty());
    QVERIFY(!canvasOf(viewer)->movie());
}

void SlidePreviewTest::unreadablePictures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // empty: no file at all
    QTest::addColumn<QString>("text");

    const QString failure = QStringLiteral("无法预览这张图片");
    QTest::newRow("not a picture") << "broken.png" << QByteArray("no picture here") << failure;
    QTest::newRow("missing") << "gone.jpg" << QByteArray() << failure;
    QTest::newRow("truncated jpeg") << "cut.jpg" << sidewaysJpeg(QSize(64, 48)).left(40) << failure;
    // A GIF that cannot play leaves the canvas empty.
    QTest::newRow("missing gif") << "gone.gif" << QByteArray() << QString();
    QTest::newRow("broken gif") << "broken.GIF" << QByteArray("GIF89a and nothing") << QString();
}

void SlidePreviewTest::unreadablePictures()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);

    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    if (!bytes.isEmpty())
        writeTestFile(path, bytes);
    SlidePreview viewer({fivePictures.at(0), path, fivePictures.at(1)}, 1);
    QLabel *canvas = canvasOf(viewer);
    QCOMPARE(canvas->text(), text);
    QVERIFY(canvas->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(captionOf(viewer), QStringLiteral("%1    2 / 3").arg(name));

    // Navigation keeps working, and the next picture replaces the text.
    QTest::keyClick(&viewer, Qt::Key_Right);
    QCOMPARE(captionOf(viewer), QStringLiteral("b.png    3 / 3"));
    QVERIFY(canvas->text().isEmpty());
    QVERIFY(!canvas->pixmap(Qt::ReturnByValue).isNull());
}

void SlidePreviewTest::gifsPlay_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("lower-case suffix") << "spin.gif";
    QTest::newRow("upper-case suffix") << "SPIN.GIF";
    QTest::newRow("mixed-case suffix") << "spin.Gif";
}

void SlidePreviewTest::gifsPlay()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    writeTestFile(path, animatedGif(QSize(60, 30), 3));

    SlidePreview viewer({path}, 0);
    QMovie *movie = canvasOf(viewer)->movie();
    QVERIFY(movie);
    QCOMPARE(movie->parent(), &viewer);
    QCOMPARE(movie->state(), QMovie::Running);
    QCOMPARE(movie->cacheMode(), QMovie::CacheAll);
    QCOMPARE(movie->scaledSize(), fitSlideSize(QSize(60, 30), QSize(920, 620)));
    QCOMPARE(movie->frameCount(), 3);
    // It moves on by itself.
    QSignalSpy frames(movie, &QMovie::frameChanged);
    QTRY_VERIFY(frames.size() >= 2);
    QCOMPARE(movie->currentImage().size(), QSize(920, 460));
}

void SlidePreviewTest::switchingAwayFromAGifDeletesItsPlayer()
{
    QTemporaryDir dir;
    const QString gif = dir.filePath("spin.gif");
    writeTestFile(gif, animatedGif(QSize(40, 40), 2));
    SlidePreview viewer({gif, fivePictures.at(0), gif}, 0);
    QPointer<QMovie> first = canvasOf(viewer)->movie();
    QVERIFY(first);
    QTest::keyClick(&viewer, Qt::Key_Right);
    QVERIFY(!canvasOf(viewer)->movie());
    QTRY_VERIFY(first.isNull());
    QTest::keyClick(&viewer, Qt::Key_Right);
    QVERIFY(canvasOf(viewer)->movie());
    QCOMPARE(viewer.findChildren<QMovie *>().size(), 1);
}

QTEST_MAIN(SlidePreviewTest)
#include "test_slidepreview.moc"

// Typing the application name with a home picture chosen: every key refreshes the skin preview,
// which must neither decode the picture again nor scale more of it than the banner shows.
// Compares 50 keystrokes (each with the repaint it causes) in a window per home picture against
// the same keystrokes in a window without one; alternating rounds, medians. The pictures: a
// 6000 x 4000 JPEG (a camera photograph) and a 20000 x 20 PNG (a shape so extreme that covering
// the banner would scale it to 118000 x 118). For scale it also times one full-size decode of the
// photograph, which is what every key would cost if the preview read it again.
//
//   keystroke_bench [--rounds R] [--work DIR]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "benchsupport.h"
#include "resources/resources.h"
#include "ui/dialogs.h"
#include "ui/kstool.h"

namespace {

constexpr int keystrokes = 50;

// A photo-like picture: gradients with fine detail, so the JPEG is of a realistic size.
QImage makePhoto(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb((x * 255 / width) ^ (y & 31), (y * 255 / height) ^ (x & 15), ((x + y) * 7) & 255);
    }
    return image;
}

// Counts the paints of the widget it watches.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// The skin preview lies further down the form than the window shows at first: scrolled into
// view, as when the user looks at it while typing, so each key repaints it.
QWidget *showPreview(ksTool &window, PaintCounter *counter)
{
    auto *scroll = window.findChild<QScrollArea *>(QStringLiteral("FormScroll"));
    QWidget *preview = window.findChild<QWidget *>(QStringLiteral("SkinPreview"));
    if (!scroll || !preview)
        return nullptr;
    scroll->ensureWidgetVisible(preview);
    preview->installEventFilter(counter);
    QApplication::processEvents();
    return preview;
}

// Milliseconds for the keystrokes in window, each followed by the repaint it causes.
double typeName(ksTool &window, int round)
{
    auto *name = window.findChild<QLineEdit *>(QStringLiteral("editAppName"));
    name->clear();
    QApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < keystrokes; ++i) {
        QTest::keyClick(name, char('a' + (i + round) % 26));
        QApplication::processEvents();
    }
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    useOffscreenPlatformByDefault();
    registerKestrumResources();
    QApplication app(argc, argv);
    const BenchOptions options = parseBenchOptions(app.arguments(), QStringLiteral("--rounds"), 7);
    const int rounds = options.repeats;
    QTemporaryDir temporary;
    const QString work = benchWorkDir(options, temporary);

    struct HomePicture {
        const char *label;
        QString path;
        std::unique_ptr<ksTool> window;
        std::vector<double> times;
        std::unique_ptr<PaintCounter> paints;
    };
    std::vector<HomePicture> pictures;
    pictures.push_back({"6000 x 4000 JPEG", work + QStringLiteral("/home-6000x4000.jpg"), nullptr, {}, {}});
    pictures.push_back({"20000 x 20 PNG", work + QStringLiteral("/home-20000x20.png"), nullptr, {}, {}});
    for (HomePicture &picture : pictures)
        picture.paints = std::make_unique<PaintCounter>();
    {
        QElapsedTimer timer;
        timer.start();
        if (!makePhoto(6000, 4000).save(pictures[0].path, "jpg", 90)
            || !makePhoto(20000, 20).save(pictures[1].path, "png")) {
            std::fprintf(stderr, "cannot write the pictures into %s\n", qPrintable(work));
            return 1;
        }
        std::printf("pictures: %s %.1f MB, %s %.1f MB, made in %.0f ms\n", pictures[0].label,
                    QFileInfo(pictures[0].path).size() / 1e6, pictures[1].label,
                    QFileInfo(pictures[1].path).size() / 1e6, timer.nsecsElapsed() / 1e6);
    }

    setDialogResponder([](const DialogRequest &) { return QMessageBox::Ok; });
    PaintCounter withoutPaints;
    ksTool without;
    without.show();
    QApplication::processEvents();
    if (!showPreview(without, &withoutPaints))
        return 1;
    for (HomePicture &picture : pictures) {
        picture.window = std::make_unique<ksTool>();
        picture.window->show();
        QApplication::processEvents();
        if (!showPreview(*picture.window, picture.paints.get()))
            return 1;
        // As after choosing the picture: the preview has read it once.
        picture.window->findChild<QLineEdit *>(QStringLiteral("editUiImage"))->setText(picture.path);
        QTest::keyClick(picture.window->findChild<QLineEdit *>(QStringLiteral("editAppName")), 'x');
        QApplication::processEvents();
    }

    std::vector<double> withoutTimes;
    withoutPaints.paints = 0;
    for (HomePicture &picture : pictures)
        picture.paints->paints = 0;
    for (int round = 0; round < rounds; ++round) {
        withoutTimes.push_back(typeName(without, round));
        for (HomePicture &picture : pictures)
            picture.times.push_back(typeName(*picture.window, round));
    }
    const double withoutMs = median(withoutTimes);

    std::vector<double> decodes;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer timer;
        timer.start();
        QImageReader reader(pictures[0].path);
        reader.setAutoTransform(true);
        const QImage full = reader.read();
        decodes.push_back(timer.nsecsElapsed() / 1e6);
        if (full.isNull())
            return 1;
    }

    // Each key must have repainted the preview, or the figures would leave the painting out.
    const int typed = keystrokes * rounds;
    std::printf("preview paints per key: none %.2f", double(withoutPaints.paints) / typed);
    for (const HomePicture &picture : pictures)
        std::printf(", %s %.2f", picture.label, double(picture.paints->paints) / typed);
    std::printf("\n");
    std::printf("%d keystrokes, no home picture:            %8.1f ms (median of %d)\n", keystrokes, withoutMs, rounds);
    for (const HomePicture &picture : pictures) {
        const double withMs = median(picture.times);
        std::printf("%d keystrokes, home picture %-16s: %8.1f ms, ratio to none %5.2f (goal: at most 2)\n",
                    keystrokes, picture.label, withMs, withMs / withoutMs);
    }
    std::printf("one full-size decode of the photograph:    %8.1f ms (x %d keys would be %.0f ms)\n",
                median(decodes), keystrokes, median(decodes) * keystrokes);
    setDialogResponder(nullptr);
    return 0;
}

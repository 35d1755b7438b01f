// Typing the application name with a large home picture chosen: every key refreshes the skin
// preview, which must not decode the picture again. Compares 50 keystrokes (each with the
// repaint it causes) in a window with a 6000 x 4000 JPEG home picture against the same
// keystrokes in a window without one; alternating rounds, medians. For scale it also times one
// full-size decode of the picture, which is what every key would cost if the preview read it
// again.
//
//   keystroke_bench [--rounds R] [--work DIR]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstdio>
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

    const QString picture = work + QStringLiteral("/home-6000x4000.jpg");
    {
        QElapsedTimer timer;
        timer.start();
        if (!makePhoto(6000, 4000).save(picture, "jpg", 90)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(picture));
            return 1;
        }
        std::printf("picture: 6000 x 4000 JPEG, %.1f MB, made in %.0f ms\n", QFileInfo(picture).size() / 1e6,
                    timer.nsecsElapsed() / 1e6);
    }

    setDialogResponder([](const DialogRequest &) { return QMessageBox::Ok; });
    ksTool withPicture;
    ksTool without;
    for (ksTool *window : {&withPicture, &without}) {
        window->show();
        QApplication::processEvents();
    }
    // As after choosing the picture: the preview has read it once.
    withPicture.findChild<QLineEdit *>(QStringLiteral("editUiImage"))->setText(picture);
    QTest::keyClick(withPicture.findChild<QLineEdit *>(QStringLiteral("editAppName")), 'x');
    QApplication::processEvents();

    std::vector<double> withTimes, withoutTimes;
    for (int round = 0; round < rounds; ++round) {
        withTimes.push_back(typeName(withPicture, round));
        withoutTimes.push_back(typeName(without, round));
    }
    const double withMs = median(withTimes);
    const double withoutMs = median(withoutTimes);

    std::vector<double> decodes;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer timer;
        timer.start();
        QImageReader reader(picture);
        reader.setAutoTransform(true);
        const QImage full = reader.read();
        decodes.push_back(timer.nsecsElapsed() / 1e6);
        if (full.isNull())
            return 1;
    }

    std::printf("%d keystrokes with the home picture:    %8.1f ms (median of %d)\n", keystrokes, withMs, rounds);
    std::printf("%d keystrokes without a home picture:   %8.1f ms (median of %d)\n", keystrokes, withoutMs, rounds);
    std::printf("ratio with / without:                   %8.2f (goal: at most 2)\n", withMs / withoutMs);
    std::printf("one full-size decode of the picture:    %8.1f ms (x %d keys would be %.0f ms)\n", median(decodes),
                keystrokes, median(decodes) * keystrokes);
    setDialogResponder(nullptr);
    return 0;
}

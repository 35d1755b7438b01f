// Slide adding benchmark: 15 camera-sized JPEGs (6000 × 4000, made here) added to a slide strip
// through addSlidePaths until every thumbnail is shown (the strip decodes them on worker threads
// and delivers them through the event loop, which the benchmark runs meanwhile), against
// decoding the same files at full size one after another and scaling them to the thumbnail
// (what a strip without scaled decoding would pay). The time until addSlidePaths returns, when
// the tiles are placed but still empty, is printed too. Alternating runs, medians, and the
// ratios; the goal is all thumbnails shown at least 5 times faster.
//
// Two kinds of picture, because the gain depends on them: a scaled decode skips most of the
// inverse transform and colour work but must still read every coded coefficient, so the more
// fine detail a JPEG holds (the bigger the file), the smaller the gain of scaling alone.
// "detailed" is fine texture all over, about 8 MB a file like a camera's photo; "smooth" is
// large soft areas, about 1 MB a file like a rendered banner or screenshot.
//
//   slides_bench [--runs R] [--work DIR]
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QThread>
#include <QLinearGradient>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "benchsupport.h"
#include "ui/slidestrip.h"

namespace {

constexpr int slideCount = 15;
const QSize photoSize(6000, 4000);

QStringList makePhotos(const QString &dir, bool detailed)
{
    QStringList paths;
    QImage image(photoSize, QImage::Format_RGB32);
    for (int i = 0; i < slideCount; ++i) {
        QPainter painter(&image);
        QLinearGradient fill(0, 0, photoSize.width(), photoSize.height());
        fill.setColorAt(0, QColor::fromHsv((i * 24) % 360, 160, 220));
        fill.setColorAt(1, QColor::fromHsv((i * 24 + 120) % 360, 200, 120));
        painter.fillRect(image.rect(), fill);
        if (detailed) {
            painter.setPen(QPen(QColor(255, 255, 255, 90), 1));
            for (int x = i % 7; x < photoSize.width(); x += 7)
                painter.drawLine(x, 0, x + photoSize.height() / 3, photoSize.height());
        } else {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            for (int k = 0; k < 12; ++k) {
                painter.setBrush(QColor::fromHsv((i * 24 + k * 30) % 360, 120, 240, 140));
                painter.drawEllipse(QPoint((k * 977 + i * 131) % 6000, (k * 613 + i * 71) % 4000), 700, 500);
            }
        }
        painter.end();
        const QString path = QDir(dir).filePath(
            QStringLiteral("%1-%2.jpg").arg(detailed ? "detailed" : "smooth").arg(i + 1, 2, 10, QChar('0')));
        if (!image.save(path, "JPEG", 88)) {
            std::printf("cannot write %s\n", qPrintable(path));
            return {};
        }
        paths << path;
    }
    return paths;
}

struct StripTimes {
    double placed = 0; // addSlidePaths returned: the tiles are there, empty
    double shown = 0;  // every thumbnail is on its tile
};

StripTimes addToStrip(const QStringList &paths)
{
    StripTimes times;
    QElapsedTimer timer;
    timer.start();
    auto strip = std::make_unique<SlideStrip>();
    const int refused = strip->addSlidePaths(paths);
    times.placed = timer.nsecsElapsed() / 1e6;
    while (strip->pendingThumbnails() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    times.shown = timer.nsecsElapsed() / 1e6;
    if (refused != 0 || strip->slidePaths().size() != paths.size())
        std::printf("the strip did not take every photo\n");
    int withPicture = 0;
    for (QLabel *label : strip->findChildren<QLabel *>()) {
        if (!label->pixmap(Qt::ReturnByValue).isNull())
            ++withPicture;
    }
    if (withPicture != paths.size())
        std::printf("only %d of %d tiles show a thumbnail\n", withPicture, int(paths.size()));
    return times;
}

double decodeFullSize(const QStringList &paths)
{
    QElapsedTimer timer;
    timer.start();
    qint64 pixels = 0;
    for (const QString &path : paths) {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QImage full = reader.read();
        pixels += qint64(full.width()) * full.height();
        const QImage thumbnail = full.scaled(88, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        pixels += thumbnail.width();
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    if (pixels < qint64(paths.size()) * photoSize.width() * photoSize.height())
        std::printf("a photo did not decode at full size\n");
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    useOffscreenPlatformByDefault();
    QApplication app(argc, argv);

    const BenchOptions options = parseBenchOptions(app.arguments(), QStringLiteral("--runs"), 3);
    const int runs = options.repeats;
    QTemporaryDir temporary;
    const QString work = benchWorkDir(options, temporary);

    std::printf("%d threads available\n", QThread::idealThreadCount());
    bool onGoal = true;
    for (const bool detailed : {true, false}) {
        const char *kind = detailed ? "detailed" : "smooth";
        std::printf("making %d %s JPEGs of %d x %d in %s ...\n", slideCount, kind, photoSize.width(),
                    photoSize.height(), qPrintable(work));
        std::fflush(stdout);
        const QStringList photos = makePhotos(work, detailed);
        if (photos.size() != slideCount)
            return 1;
        qint64 bytes = 0;
        for (const QString &path : photos)
            bytes += QFileInfo(path).size();
        std::printf("%.1f MB of JPEG\n", bytes / 1e6);

        // One untimed pass of each warms the file cache and the image plugins.
        addToStrip(photos);
        decodeFullSize(photos);

        std::vector<double> placed, shown, full;
        for (int run = 0; run < runs; ++run) {
            const StripTimes times = addToStrip(photos);
            placed.push_back(times.placed);
            shown.push_back(times.shown);
            full.push_back(decodeFullSize(photos));
            std::printf("run %d: tiles placed %.1f ms, all thumbnails shown %.0f ms, full-size decoding %.0f ms\n",
                        run + 1, placed.back(), shown.back(), full.back());
            std::fflush(stdout);
        }
        const double ratio = median(full) / median(shown);
        onGoal = onGoal && ratio >= 5;
        std::printf("%s, 15 slides, median of %d: all thumbnails shown %.0f ms, full-size decoding %.0f ms, %.1fx "
                    "faster (goal >= 5x); tiles placed after %.1f ms, %.0fx faster\n\n",
                    kind, runs, median(shown), median(full), ratio, median(placed), median(full) / median(placed));
        for (const QString &path : photos)
            QFile::remove(path);
    }
    std::printf(onGoal ? "goal met for both kinds\n" : "goal NOT met for every kind\n");
    return 0;
}

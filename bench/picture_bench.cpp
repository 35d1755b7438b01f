// Picture staging benchmark: 15 camera photos (6000 × 4000 JPEG, made here with grain so they are
// coded like photographs, about 10 MB each) as slides and one more as the home picture, staged for
// the install UI
//  - as the tool stages them (stageInstallUi: scaled to what the runtime can use), against
//  - the baseline that copies every picture unchanged (the staging before pictures were fitted),
// in one run: the staged pictures' bytes, the staging time (alternating runs, medians; also the
// pictures fitted one after another, against the staging's side-by-side work) and, with
// the bundled compiler, stage 2 (the outer installer compiled from each staged folder): its time
// and the installer's size. The goal is staged pictures at least 5 times smaller.
//
// "No visible loss at the runtime's size" is measured: every staged picture and its original,
// each scaled to cover and centre-cropped to the runtime's largest picture rectangle at 100 %
// (820 × 460) and at 200 % (1640 × 920), compared by PSNR; printed is the lowest (goal >= 40 dB).
//
//   picture_bench [--runs R] [--no-installer] [--work DIR]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "benchsupport.h"
#include "pipeline/discovery.h"
#include "pipeline/outerscript.h"
#include "pipeline/stagedpicture.h"
#include "pipeline/staging.h"
#include "pipeline/uistage.h"
#include "platform/host.h"
#include "resources/resources.h"

namespace {

constexpr int slideCount = 15;
const QSize photoSize(6000, 4000);
const QSize shownSize(820, 460);

// A camera photo: soft colour fields and shapes under sensor-like grain, saved at quality 92.
bool makePhoto(const QString &path, int index)
{
    QImage image(photoSize, QImage::Format_RGB32);
    quint32 state = 2463534242u + quint32(index) * 7919u;
    const int w = photoSize.width(), h = photoSize.height();
    for (int y = 0; y < h; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const int grain = int(state % 25) - 12;
            // Large smooth waves of colour, a different scene for every index.
            const double u = double(x) / w, v = double(y) / h;
            const double wave = std::sin(6.0 * u + index) * std::cos(4.0 * v - index);
            const int r = qBound(0, int(120 + 90 * wave + 40 * u) + grain, 255);
            const int g = qBound(0, int(110 + 70 * std::sin(9.0 * v + index)) + grain, 255);
            const int b = qBound(0, int(130 - 80 * wave + 30 * v) + grain, 255);
            line[x] = qRgb(r, g, b);
        }
    }
    return image.save(path, "JPEG", 92);
}

// Everything staging needs besides the pictures: a small runtime tree and a payload.
StagingInput baseInput(const QString &work)
{
    QDir().mkpath(work + QStringLiteral("/runtime"));
    QFile runtime(work + QStringLiteral("/runtime/Orvane.exe"));
    if (runtime.open(QIODevice::WriteOnly))
        runtime.write(QByteArray(200000, 'M'));
    QFile payload(work + QStringLiteral("/payload_Setup.exe"));
    if (payload.open(QIODevice::WriteOnly))
        payload.write(QByteArray(1000000, 'P'));

    StagingInput input;
    input.runtimeDir = findRuntimeDist();
    if (input.runtimeDir.isEmpty())
        input.runtimeDir = work + QStringLiteral("/runtime");
    input.payloadExe = work + QStringLiteral("/payload_Setup.exe");
    input.appName = QStringLiteral("图片 Bench");
    input.version = QStringLiteral("1.0");
    input.defaultDir = QStringLiteral("{autopf}\\Picture Bench");
    input.mainExe = QStringLiteral("app.exe");
    input.skin = QStringLiteral("snow");
    input.layout = QStringLiteral("classic");
    return input;
}

// The baseline: the same stage with every picture copied unchanged under its own suffix.
bool stageCopying(const StagingInput &input, QString &error)
{
    StagingInput withoutPictures = input;
    withoutPictures.homePicture.clear();
    withoutPictures.slides.clear();
    QStringList notes;
    if (!stageInstallUi(withoutPictures, notes, error))
        return false;
    const QString stage = input.stageDir + QLatin1Char('/');
    QJsonObject json = QJsonDocument::fromJson([&] {
                           QFile file(stage + QStringLiteral("setup.json"));
                           return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                       }())
                           .object();
    const QString home = stagedHomePictureStem() + QLatin1Char('.') + stagedPictureSuffix(input.homePicture);
    if (!copyFileData(input.homePicture, stage + home))
        return false;
    QJsonArray slides;
    for (int i = 0; i < input.slides.size(); ++i) {
        const QString name = stagedSlideStem(i) + QLatin1Char('.') + stagedPictureSuffix(input.slides.at(i));
        if (!copyFileData(input.slides.at(i), stage + name))
            return false;
        slides.append(name);
    }
    json.insert(QStringLiteral("installImage"), home);
    json.insert(QStringLiteral("installImages"), slides);
    return writeWholeFile(stage + QStringLiteral("setup.json"), QJsonDocument(json).toJson());
}

// The pictures of a staged folder, by setup.json: the home picture and the slides.
QStringList stagedPictures(const QString &stage)
{
    QFile file(stage + QStringLiteral("/setup.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    QStringList names{json.value(QStringLiteral("installImage")).toString()};
    for (const QJsonValue &slide : json.value(QStringLiteral("installImages")).toArray())
        names << slide.toString();
    return names;
}

qint64 bytesOf(const QString &dir, const QStringList &names)
{
    qint64 total = 0;
    for (const QString &name : names)
        total += QFileInfo(dir + QLatin1Char('/') + name).size();
    return total;
}

// What the runtime paints: the picture scaled to cover box and centre-cropped to it.
QImage covering(const QImage &image, const QSize &box)
{
    const QImage scaled = image.scaled(box, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return scaled.copy((scaled.width() - box.width()) / 2, (scaled.height() - box.height()) / 2, box.width(),
                       box.height())
        .convertToFormat(QImage::Format_RGB32);
}

double psnr(const QImage &a, const QImage &b)
{
    double squared = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb *p = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const QRgb *q = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int dr = qRed(p[x]) - qRed(q[x]), dg = qGreen(p[x]) - qGreen(q[x]), db = qBlue(p[x]) - qBlue(q[x]);
            squared += dr * dr + dg * dg + db * db;
        }
    }
    const double mean = squared / (3.0 * a.width() * a.height());
    return mean == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mean);
}

QImage readUpright(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read();
}

// One stage 2 compile of a staged folder, as the build runs it; the installer's size, or -1.
qint64 compileInstaller(const QString &iscc, const QString &stage, const QString &dir, const QString &name,
                        double &ms)
{
    OuterScriptInput outer;
    outer.appName = QStringLiteral("Picture Bench");
    outer.version = QStringLiteral("1.0");
    outer.compileDir = dir;
    outer.outputBaseName = name;
    outer.stagingDir = stage;
    const QString script = dir + QLatin1Char('/') + name + QStringLiteral(".iss");
    QString error;
    if (!writeUtf8WithBom(script, buildOuterScript(outer).toUtf8(), error)) {
        std::printf("%s\n", qPrintable(error));
        return -1;
    }
    const QString installer = dir + QLatin1Char('/') + name + QStringLiteral(".exe");
    QFile::remove(installer);
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(dir);
    QElapsedTimer timer;
    timer.start();
    startCompiler(process, iscc, {script});
    const bool finished = process.waitForStarted(5000) && process.waitForFinished(-1);
    ms = timer.nsecsElapsed() / 1e6;
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::printf("compiling %s failed:\n%s\n", qPrintable(script), process.readAll().constData());
        return -1;
    }
    return QFileInfo(installer).size();
}

} // namespace

int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    registerKestrumResources();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const BenchOptions options = parseBenchOptions(args, QStringLiteral("--runs"), 3);
    const bool installers = !args.contains(QStringLiteral("--no-installer"));
    QTemporaryDir temporary;
    const QString work = QDir(benchWorkDir(options, temporary)).absolutePath();

    QElapsedTimer clock;
    clock.start();
    const QString photos = work + QStringLiteral("/photos");
    QDir().mkpath(photos);
    StagingInput input = baseInput(work);
    for (int i = 0; i <= slideCount; ++i) {
        const QString path = photos + QStringLiteral("/IMG_%1.JPG").arg(4001 + i);
        if (!makePhoto(path, i)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        if (i == 0)
            input.homePicture = path;
        else
            input.slides << path;
    }
    qint64 originals = QFileInfo(input.homePicture).size();
    for (const QString &slide : input.slides)
        originals += QFileInfo(slide).size();
    std::printf("pictures: a home picture and %d slides, %d × %d JPEG, %.1f MB together (made in %.1f s)\n",
                slideCount, photoSize.width(), photoSize.height(), originals / 1048576.0, clock.nsecsElapsed() / 1e9);

    // Alternating runs of three variants; the stage of each one's last run is kept for the
    // comparisons. The third stages the same pictures one after another with stagePicture, so the
    // figure shows what staging them side by side gains.
    StagingInput fitted = input, copied = input;
    fitted.stageDir = work + QStringLiteral("/stage-fitted");
    copied.stageDir = work + QStringLiteral("/stage-copied");
    const QString oneByOne = work + QStringLiteral("/stage-one-by-one");
    std::vector<double> fittedMs, copiedMs, oneByOneMs;
    for (int run = 0; run < options.repeats; ++run) {
        for (int k = 0; k < 3; ++k) {
            const int variant = (run + k) % 3;
            QString error;
            QStringList notes;
            QDir(oneByOne).removeRecursively();
            QDir().mkpath(oneByOne);
            QProcess::execute(QStringLiteral("sync"), {});
            clock.restart();
            bool ok = true;
            if (variant == 0) {
                ok = stageInstallUi(fitted, notes, error);
            } else if (variant == 1) {
                ok = stageCopying(copied, error);
            } else {
                ok = stagePicture(input.homePicture, oneByOne, stagedHomePictureStem()).outcome ==
                     StagedPicture::Staged;
                for (int i = 0; ok && i < input.slides.size(); ++i)
                    ok = stagePicture(input.slides.at(i), oneByOne, stagedSlideStem(i)).outcome ==
                         StagedPicture::Staged;
            }
            (variant == 0 ? fittedMs : variant == 1 ? copiedMs : oneByOneMs).push_back(clock.nsecsElapsed() / 1e6);
            if (!ok) {
                std::fprintf(stderr, "staging failed: %s\n", qPrintable(error));
                return 1;
            }
        }
    }
    const QStringList fittedNames = stagedPictures(fitted.stageDir), copiedNames = stagedPictures(copied.stageDir);
    const qint64 fittedBytes = bytesOf(fitted.stageDir, fittedNames);
    const qint64 copiedBytes = bytesOf(copied.stageDir, copiedNames);
    std::printf("staging, median of %d: fitted %.0f ms, copied unchanged %.0f ms; the pictures fitted one by one "
                "%.0f ms (%.1fx the time of fitting them side by side)\n",
                options.repeats, median(fittedMs), median(copiedMs), median(oneByOneMs),
                median(oneByOneMs) / median(fittedMs));
    std::printf("staged pictures: fitted %.2f MB in %d files (%s ...), copied unchanged %.2f MB\n",
                fittedBytes / 1048576.0, int(fittedNames.size()), qPrintable(fittedNames.value(1)),
                copiedBytes / 1048576.0);
    std::printf("staged pictures, copied / fitted: %.1fx smaller (goal >= 5)\n", double(copiedBytes) / fittedBytes);

    // No visible loss where the runtime shows them.
    double worst1x = 99, worst2x = 99;
    QSize stagedSize;
    for (int i = 0; i < fittedNames.size() && i < copiedNames.size(); ++i) {
        const QImage original = readUpright(copied.stageDir + QLatin1Char('/') + copiedNames.at(i));
        const QImage staged = readUpright(fitted.stageDir + QLatin1Char('/') + fittedNames.at(i));
        if (original.isNull() || staged.isNull()) {
            std::fprintf(stderr, "cannot read staged picture %d\n", i);
            return 1;
        }
        stagedSize = staged.size();
        worst1x = std::min(worst1x, psnr(covering(original, shownSize), covering(staged, shownSize)));
        worst2x = std::min(worst2x, psnr(covering(original, shownSize * 2), covering(staged, shownSize * 2)));
    }
    std::printf("staged picture size %d × %d; PSNR against the original where the runtime paints it, lowest of "
                "%d: %.1f dB at 820 × 460, %.1f dB at 1640 × 920 (goal >= 40)\n",
                stagedSize.width(), stagedSize.height(), int(fittedNames.size()), worst1x, worst2x);

    if (installers) {
        const QString iscc = findIscc();
        if (iscc.isEmpty()) {
            std::printf("no bundled compiler beside this program; installers skipped\n");
        } else {
            const QString dir = work + QStringLiteral("/installers");
            QDir().mkpath(dir);
            QString error;
            if (!prepareCompilerOnce(iscc, &error))
                std::printf("%s\n", qPrintable(error));
            double fittedCompile = 0, copiedCompile = 0;
            qint64 fittedInstaller = -1, copiedInstaller = -1;
            if (!writeMessagesFile(dir))
                std::printf("cannot write the messages file; installers skipped\n");
            else
                fittedInstaller = compileInstaller(iscc, fitted.stageDir, dir, QStringLiteral("Fitted"), fittedCompile);
            if (fittedInstaller > 0)
                copiedInstaller = compileInstaller(iscc, copied.stageDir, dir, QStringLiteral("Copied"), copiedCompile);
            if (fittedInstaller > 0 && copiedInstaller > 0) {
                std::printf("stage 2: fitted %.1f s, installer %.2f MB; copied unchanged %.1f s, installer %.2f MB\n",
                            fittedCompile / 1000, fittedInstaller / 1048576.0, copiedCompile / 1000,
                            copiedInstaller / 1048576.0);
                const double fittedBuild = median(fittedMs) + fittedCompile;
                const double copiedBuild = median(copiedMs) + copiedCompile;
                std::printf("staging and stage 2 together: fitted %.1f s, copied unchanged %.1f s (%.2fx); installer "
                            "%.1fx smaller\n",
                            fittedBuild / 1000, copiedBuild / 1000, copiedBuild / fittedBuild,
                            double(copiedInstaller) / fittedInstaller);
            }
        }
    }
    if (options.work.isEmpty())
        return 0;
    QDir(work).removeRecursively();
    return 0;
}

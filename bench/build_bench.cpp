// Build benchmark on a generated application folder (about 200 MB in 5,000 files by default):
//  1. copyDirRecursive against `cp -r` on the same tree (warm cache, alternating runs, medians);
//  2. one whole build through the window with the bundled compiler: the whole time from the
//     click to the result, the two compiler runs, and our own share (the rest: workspace,
//     scripts, staging, copies).
//
//   build_bench [--files N] [--megabytes M] [--copy-runs R] [--no-build] [--work DIR]
//
// The compiler runs through wine where the host is not Windows; the build needs the bundled
// compiler and the runtime beside this program (bin/innosetup, bin/orvane/dist).
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "pipeline/staging.h"
#include "resources/resources.h"
#include "ui/dialogs.h"
#include "ui/kstool.h"

namespace {

struct Options {
    int files = 5000;
    int megabytes = 200;
    int copyRuns = 5;
    bool build = true;
    QString work;
};

// Deterministic content that compresses like a real program folder: half of every file is
// random bytes (code, packed resources), half repeats text.
QByteArray fileContent(quint64 seed, qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint64 state = seed * 0x9E3779B97F4A7C15ull + 1;
    static const QByteArray text = QByteArrayLiteral("Kestrum benchmark resource line; 应用程序数据 0123456789\n");
    for (qint64 at = 0; at < size; at += 4096) {
        const qint64 block = std::min<qint64>(4096, size - at);
        const bool random = ((at / 4096) % 2) == 0;
        for (qint64 i = 0; i < block; ++i) {
            if (random) {
                state ^= state << 13;
                state ^= state >> 7;
                state ^= state << 17;
                bytes[int(at + i)] = char(state);
            } else {
                bytes[int(at + i)] = text.at(int((at + i) % text.size()));
            }
        }
    }
    return bytes;
}

bool generateTree(const QString &dir, int files, int megabytes)
{
    QDir(dir).removeRecursively();
    const qint64 total = qint64(megabytes) * 1024 * 1024;
    const qint64 average = total / files;
    for (int i = 0; i < files; ++i) {
        const QString sub = dir + QStringLiteral("/modules/m%1/part%2").arg(i % 50).arg(i % 7);
        if (!QDir().mkpath(sub))
            return false;
        // Sizes vary between a quarter and 1.75 times the average, summing to the total.
        const qint64 size = average / 4 + (average * 3 / 2) * ((i * 7919) % 1000) / 999;
        QFile file(sub + QStringLiteral("/file%1.bin").arg(i));
        if (!file.open(QIODevice::WriteOnly) || file.write(fileContent(quint64(i), size)) != size)
            return false;
    }
    QFile exe(dir + QStringLiteral("/app.exe"));
    return exe.open(QIODevice::WriteOnly) && exe.write("MZ") == 2;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void benchCopy(const QString &tree, const QString &work, int runs)
{
    std::vector<double> ours, cp;
    const QString target = work + QStringLiteral("/copy-target");
    for (int run = 0; run < runs; ++run) {
        QDir(target).removeRecursively();
        QProcess::execute(QStringLiteral("sync"), {});
        QElapsedTimer timer;
        timer.start();
        QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), tree, target});
        cp.push_back(timer.nsecsElapsed() / 1e6);

        QDir(target).removeRecursively();
        QProcess::execute(QStringLiteral("sync"), {});
        QString error;
        timer.restart();
        if (!copyDirRecursive(tree, target, error)) {
            std::printf("copyDirRecursive failed: %s\n", qPrintable(error));
            return;
        }
        ours.push_back(timer.nsecsElapsed() / 1e6);
    }
    QDir(target).removeRecursively();
    const double ratio = median(ours) / median(cp);
    std::printf("copy of the tree, median of %d: copyDirRecursive %.0f ms, cp -r %.0f ms, ratio %.2f (goal <= 1.20)\n",
                runs, median(ours), median(cp), ratio);
}

void benchBuild(const QString &tree, const QString &work)
{
    QString lastTitle;
    setDialogResponder([&](const DialogRequest &request) {
        lastTitle = request.title;
        if (request.kind != DialogRequest::Question)
            std::printf("[%s] %s\n", qPrintable(request.title), qPrintable(request.text));
        return QMessageBox::No;
    });

    ksTool window;
    auto edit = [&](const char *name) { return window.findChild<QLineEdit *>(QLatin1String(name)); };
    if (edit("editIscc")->text().isEmpty()) {
        std::printf("no bundled compiler beside this program; build skipped\n");
        return;
    }
    edit("editSourceDir")->setText(tree);
    window.findChild<QComboBox *>(QStringLiteral("comboMainExe"))->addItem(QStringLiteral("app.exe"));
    edit("editAppName")->setText(QStringLiteral("Bench App"));
    edit("editOutputDir")->setText(work + QStringLiteral("/output"));
    edit("editOutputName")->setText(QStringLiteral("Bench_Setup"));

    // Compiler time is from the start request until the process has ended; stateChanged comes
    // before finished, so the window's own finish work is not counted as the compiler's.
    auto *process = window.findChild<QProcess *>();
    QElapsedTimer compilerClock;
    std::vector<double> compilerRuns;
    QObject::connect(process, &QProcess::stateChanged, [&](QProcess::ProcessState state) {
        if (state == QProcess::Starting)
            compilerClock.start();
        else if (state == QProcess::NotRunning && compilerClock.isValid())
            compilerRuns.push_back(compilerClock.nsecsElapsed() / 1e6);
    });

    QElapsedTimer total;
    total.start();
    QMetaObject::invokeMethod(window.findChild<QPushButton *>(QStringLiteral("btnBuild")), "click");
    while (lastTitle.isEmpty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    const double whole = total.nsecsElapsed() / 1e6;
    setDialogResponder(nullptr);

    if (lastTitle != QStringLiteral("生成成功")) {
        std::printf("build failed:\n%s\n",
                    qPrintable(window.findChild<QPlainTextEdit *>(QStringLiteral("logView"))->toPlainText()));
        return;
    }
    double compiler = 0;
    for (double run : compilerRuns)
        compiler += run;
    const double ours = whole - compiler;
    std::printf("whole build %.1f s; compiler runs %.1f s (stage 1 %.1f s, stage 2 %.1f s); our own share %.2f s = "
                "%.2f %% (goal < 5 %%)\n",
                whole / 1000, compiler / 1000, compilerRuns.size() > 0 ? compilerRuns[0] / 1000 : 0,
                compilerRuns.size() > 1 ? compilerRuns[1] / 1000 : 0, ours / 1000, 100 * ours / whole);
    std::printf("installer: %.1f MB\n",
                QFileInfo(work + QStringLiteral("/output/Bench_Setup.exe")).size() / 1024.0 / 1024.0);
}

} // namespace

int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // figures appear as they are measured
    qputenv("QT_QPA_PLATFORM", "offscreen");
    registerKestrumResources();
    QApplication app(argc, argv);

    Options options;
    options.work = QDir::currentPath() + QStringLiteral("/bench-work");
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString next = i + 1 < args.size() ? args.at(i + 1) : QString();
        if (args.at(i) == QLatin1String("--files"))
            options.files = next.toInt(), ++i;
        else if (args.at(i) == QLatin1String("--megabytes"))
            options.megabytes = next.toInt(), ++i;
        else if (args.at(i) == QLatin1String("--copy-runs"))
            options.copyRuns = next.toInt(), ++i;
        else if (args.at(i) == QLatin1String("--work"))
            options.work = next, ++i;
        else if (args.at(i) == QLatin1String("--no-build"))
            options.build = false;
    }
    if (options.files <= 0 || options.megabytes <= 0 || options.copyRuns <= 0) {
        std::fprintf(stderr, "usage: build_bench [--files N] [--megabytes M] [--copy-runs R] [--no-build] [--work DIR]\n");
        return 2;
    }

    const QString tree = options.work + QStringLiteral("/app");
    QElapsedTimer generation;
    generation.start();
    if (!QDir().mkpath(options.work) || !generateTree(tree, options.files, options.megabytes)) {
        std::fprintf(stderr, "cannot generate the application folder in %s\n", qPrintable(options.work));
        return 1;
    }
    std::printf("application folder: %d files, %d MB (generated in %.1f s) in %s\n", options.files, options.megabytes,
                generation.nsecsElapsed() / 1e9, qPrintable(tree));

    benchCopy(tree, options.work, options.copyRuns);
    if (options.build)
        benchBuild(tree, options.work);
    std::fflush(stdout);
    QDir(options.work).removeRecursively();
    return 0;
}

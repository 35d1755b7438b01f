// Command-line build against the window's build of the same form, on a generated application
// folder (about 200 MB in 5,000 files by default). The form is one scheme: the window opens it
// and builds with a click (timed from the click to the result box); the program builds it with
// --build in a process of its own (timed from the start of the process to its end, as a CI job
// sees it). Alternating runs, medians, the ratio command line / window (goal <= 1.05: the command
// line adds nothing to the compile).
//
//   commandline_bench [--runs R] [--files N] [--megabytes M] [--work DIR]
//
// The compiler runs through wine where the host is not Windows; the bundled compiler and the
// runtime must be beside this program and the tool (bin/innosetup, bin/orvane/dist).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>

#include <cstdio>
#include <vector>

#include "benchsupport.h"
#include "pipeline/discovery.h"
#include "resources/resources.h"
#include "ui/dialogs.h"
#include "ui/kstool.h"
#include "ui/scheme.h"

namespace {

struct Options {
    int runs = 3;
    int files = 5000;
    int megabytes = 200;
    QString work;
};

// The window's build of the scheme: milliseconds from the click to the result box; negative when
// it did not succeed.
double windowBuild(const QString &scheme)
{
    QString lastTitle;
    setDialogResponder([&](const DialogRequest &request) {
        lastTitle = request.title;
        if (request.kind != DialogRequest::Question)
            std::printf("[%s] %s\n", qPrintable(request.title), qPrintable(request.text));
        return QMessageBox::No;
    });
    setFileChooserResponder([&](const FileChooserRequest &) { return scheme; });

    ksTool window;
    for (QPushButton *button : window.findChildren<QPushButton *>())
        if (button->text() == QStringLiteral("打开方案"))
            button->click();
    QElapsedTimer clock;
    clock.start();
    window.findChild<QPushButton *>(QStringLiteral("btnBuild"))->click();
    while (lastTitle.isEmpty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    const double ms = clock.nsecsElapsed() / 1e6;
    setDialogResponder(nullptr);
    setFileChooserResponder(nullptr);
    return lastTitle == QStringLiteral("生成成功") ? ms : -1;
}

// The program's build of the scheme: milliseconds from the start of the process to its end;
// negative when it did not succeed.
double commandLineBuild(const QString &scheme, const QString &outputDir)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral(KESTRUM_EXE_PATH), {QStringLiteral("--build"), scheme, QStringLiteral("--output-dir"), outputDir});
    const bool finished = process.waitForFinished(-1);
    const double ms = clock.nsecsElapsed() / 1e6;
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::printf("command line failed (%d):\n%s\n", process.exitCode(), process.readAll().right(2000).constData());
        return -1;
    }
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    registerKestrumResources();
    QApplication app(argc, argv);

    Options options;
    options.work = QDir::currentPath() + QStringLiteral("/bench-work-cli");
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString next = i + 1 < args.size() ? args.at(i + 1) : QString();
        if (args.at(i) == QLatin1String("--runs"))
            options.runs = next.toInt(), ++i;
        else if (args.at(i) == QLatin1String("--files"))
            options.files = next.toInt(), ++i;
        else if (args.at(i) == QLatin1String("--megabytes"))
            options.megabytes = next.toInt(), ++i;
        else if (args.at(i) == QLatin1String("--work"))
            options.work = next, ++i;
    }
    if (options.runs <= 0 || options.files <= 0 || options.megabytes <= 0) {
        std::fprintf(stderr, "usage: commandline_bench [--runs R] [--files N] [--megabytes M] [--work DIR]\n");
        return 2;
    }

    // The program started for the command line inherits the bench's own temporary directory.
    useOwnTemporaryDir(options.work);

    const QString tree = options.work + QStringLiteral("/app");
    if (!generateAppTree(tree, options.files, options.megabytes)) {
        std::fprintf(stderr, "cannot generate the application folder in %s\n", qPrintable(options.work));
        return 1;
    }
    std::printf("application folder: %d files, %d MB in %s\n", options.files, options.megabytes, qPrintable(tree));

    const QString iscc = findIscc();
    if (iscc.isEmpty()) {
        std::printf("no bundled compiler beside this program\n");
        return 1;
    }
    QString error;
    if (!prepareCompilerOnce(iscc, &error)) {
        std::printf("%s\n", qPrintable(error));
        return 1;
    }

    PackagingScheme scheme;
    scheme.sourceDir = tree;
    scheme.mainExe = QStringLiteral("app.exe");
    scheme.appName = QStringLiteral("Bench App");
    scheme.defaultDir = QStringLiteral("{autopf}\\Bench App");
    scheme.outputDir = options.work + QStringLiteral("/window-output");
    scheme.outputName = QStringLiteral("Bench_Setup");
    const QString schemePath = options.work + QStringLiteral("/bench scheme.json");
    if (!writeSchemeFile(schemePath, schemeToJson(scheme))) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(schemePath));
        return 1;
    }

    // Alternating, so a slow spell of the machine falls on both.
    std::vector<double> window, commandLine;
    for (int run = 0; run < options.runs; ++run) {
        const double windowMs = windowBuild(schemePath);
        const double commandLineMs = commandLineBuild(schemePath, options.work + QStringLiteral("/cli-output"));
        if (windowMs < 0 || commandLineMs < 0) {
            QDir(options.work).removeRecursively();
            return 1;
        }
        window.push_back(windowMs);
        commandLine.push_back(commandLineMs);
        std::printf("run %d: window %.1f s, command line %.1f s\n", run + 1, windowMs / 1000, commandLineMs / 1000);
    }
    const qint64 windowSize = QFileInfo(scheme.outputDir + QStringLiteral("/Bench_Setup.exe")).size();
    const qint64 commandLineSize = QFileInfo(options.work + QStringLiteral("/cli-output/Bench_Setup.exe")).size();
    std::printf("build of %d MB, median of %d: window %.1f s, command line %.1f s, ratio %.3f (goal <= 1.05); "
                "installers %.1f MB and %.1f MB\n",
                options.megabytes, options.runs, median(window) / 1000, median(commandLine) / 1000,
                median(commandLine) / median(window), windowSize / 1048576.0, commandLineSize / 1048576.0);
    QDir(options.work).removeRecursively();
    return 0;
}

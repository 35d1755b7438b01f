// Build benchmark on a generated application folder (about 200 MB in 5,000 files by default):
//  1. copyDirRecursive against `cp -r` on the same tree (warm cache, alternating runs, medians);
//  2. one whole build through the window with the bundled compiler: the whole time from the
//     click to the result, the two compiler runs, and our own share (the rest: workspace,
//     scripts, staging, copies);
//  3. stage 1 again on the same folder: the payload script as the tool writes it (compression
//     in the compiler's own helper process, LZMAUseSeparateProcess=yes) against the same script
//     without that line, the compiler compressing in its own 32-bit process; alternating runs,
//     medians, which helper ran, and whether the two installers are the same byte for byte;
//  4. stage 2 again on the staged folder that build left (stage 1's real payload inside): the
//     outer script as the tool writes it (the payload stored, the rest compressed in the helper)
//     against the baseline that recompresses the whole folder with one tree line in the
//     compiler's own process, and against storing everything; alternating runs, medians,
//     installer sizes;
//  5. the whole build as the tool runs it against the build as first specified (both stages
//     without the helper, stage 2 recompressing the payload), from the medians above.
//
//   build_bench [--files N] [--megabytes M] [--copy-runs R] [--stage1-runs R] [--stage2-runs R] [--no-build]
//               [--work DIR]
//
// The compiler runs through wine where the host is not Windows; the build needs the bundled
// compiler and the runtime beside this program (bin/innosetup, bin/orvane/dist).
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <cstdio>
#include <vector>

#include "benchsupport.h"
#include "pipeline/discovery.h"
#include "pipeline/innoscript.h"
#include "pipeline/outerscript.h"
#include "pipeline/payloadscript.h"
#include "pipeline/staging.h"
#include "platform/host.h"
#include "resources/resources.h"
#include "ui/dialogs.h"
#include "ui/kstool.h"

namespace {

struct Options {
    int files = 5000;
    int megabytes = 200;
    int copyRuns = 5;
    int stage1Runs = 3;
    int stage2Runs = 3;
    bool build = true;
    QString work;
};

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

const QString separateProcessLine = QStringLiteral("LZMAUseSeparateProcess=yes");

// The script without the line that moves compression into the compiler's helper process; empty
// when the script has no such line.
QString withoutSeparateProcess(const QString &script)
{
    QStringList lines = script.split(QLatin1Char('\n'));
    if (lines.removeAll(separateProcessLine) != 1)
        return QString();
    return lines.join(QLatin1Char('\n'));
}

// What the build leaves for the stage comparisons.
struct BuildFigures {
    bool succeeded = false;
    double wholeMs = 0;
    double stage1Ms = 0;
    double stage2Ms = 0;
    QString iscc;
    QString stage; // the staged folder, moved out of the workspace before the window deletes it
};

// Where the staged folder is kept: beside the workspace, so moving it there is a rename.
QString keptStagePath()
{
    return privateTempRoot() + QStringLiteral("/Kestrum_bench_stage");
}

BuildFigures benchBuild(const QString &tree, const QString &work)
{
    BuildFigures figures;
    QString lastTitle;
    setDialogResponder([&](const DialogRequest &request) {
        lastTitle = request.title;
        if (request.kind != DialogRequest::Question)
            std::printf("[%s] %s\n", qPrintable(request.title), qPrintable(request.text));
        return QMessageBox::No;
    });

    ksTool window;
    auto edit = [&](const char *name) { return window.findChild<QLineEdit *>(QLatin1String(name)); };
    figures.iscc = edit("editIscc")->text();
    if (figures.iscc.isEmpty()) {
        std::printf("no bundled compiler beside this program; build skipped\n");
        return figures;
    }
    // The compiler's one-time preparation (its own wine prefix, off Windows) is not part of a build
    // as people repeat it, so it is done before the clock starts.
    QString error;
    if (!prepareCompilerOnce(figures.iscc, &error)) {
        std::printf("%s\n", qPrintable(error));
        return figures;
    }
    edit("editSourceDir")->setText(tree);
    window.findChild<QComboBox *>(QStringLiteral("comboMainExe"))->addItem(QStringLiteral("app.exe"));
    edit("editAppName")->setText(QStringLiteral("Bench App"));
    edit("editOutputDir")->setText(work + QStringLiteral("/output"));
    edit("editOutputName")->setText(QStringLiteral("Bench_Setup"));

    // Compiler time is from the start request until the process has ended. The build reports 15 %
    // and 60 % just before it starts the compiler for stage 1 and stage 2; stateChanged comes
    // before finished, so the build's own finish work is not counted as the compiler's. The
    // compiler's process comes with the build, so it is found once the click has started that.
    // When stage 2 has ended, the staged folder is renamed out of the workspace, which the build
    // deletes on success.
    QElapsedTimer compilerClock;
    std::vector<double> compilerRuns;
    const QString keptStage = keptStagePath();
    QDir(keptStage).removeRecursively();
    bool stageKept = false;
    QObject::connect(window.findChild<QProgressBar *>(), &QProgressBar::valueChanged, [&](int percent) {
        if (percent == 15 || percent == 60)
            compilerClock.start();
    });

    QElapsedTimer total;
    total.start();
    window.findChild<QPushButton *>(QStringLiteral("btnBuild"))->click();
    if (auto *process = window.findChild<QProcess *>()) {
        QObject::connect(process, &QProcess::stateChanged, [&](QProcess::ProcessState state) {
            if (state == QProcess::NotRunning && compilerClock.isValid()) {
                compilerRuns.push_back(compilerClock.nsecsElapsed() / 1e6);
                compilerClock.invalidate();
                if (compilerRuns.size() == 2)
                    stageKept = QDir().rename(buildWorkspace() + QStringLiteral("/ui_stage"), keptStage);
            }
        });
    }
    while (lastTitle.isEmpty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    const double whole = total.nsecsElapsed() / 1e6;
    setDialogResponder(nullptr);

    if (lastTitle != QStringLiteral("生成成功")) {
        std::printf("build failed:\n%s\n",
                    qPrintable(window.findChild<QPlainTextEdit *>(QStringLiteral("logView"))->toPlainText()));
        return figures;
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

    figures.succeeded = compilerRuns.size() == 2;
    figures.wholeMs = whole;
    figures.stage1Ms = compilerRuns.size() > 0 ? compilerRuns[0] : 0;
    figures.stage2Ms = compilerRuns.size() > 1 ? compilerRuns[1] : 0;
    if (stageKept)
        figures.stage = keptStage;
    else
        std::printf("the staged folder could not be kept in %s\n", qPrintable(keptStage));
    return figures;
}

// One way of writing stage 2's [Files] section, compiled into its own installer.
struct Stage2Variant {
    const char *label;
    QStringList entries; // written over the tool's own [Files] entries; empty keeps them
    QString script;
    QString installer;
    std::vector<double> runs;
    qint64 size = 0;
};

// The outer script with its [Files] entries (the lines after "[Files]" up to the next empty line)
// replaced by `entries`; empty when the section is not found.
QString withFileEntries(const QString &script, const QStringList &entries)
{
    QStringList lines = script.split(QLatin1Char('\n'));
    const int header = lines.indexOf(QStringLiteral("[Files]"));
    const int end = lines.indexOf(QString(), header + 1);
    if (header < 0 || end < 0)
        return QString();
    lines.erase(lines.begin() + header + 1, lines.begin() + end);
    for (int i = 0; i < entries.size(); ++i)
        lines.insert(header + 1 + i, entries.at(i));
    return lines.join(QLatin1Char('\n'));
}

qint64 sizeOfTree(const QString &dir, int &files)
{
    qint64 total = 0;
    files = 0;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
        ++files;
    }
    return total;
}

// The compression helpers the compiler of this process group runs now: processes of the group
// (the compiler leads its own, see createHostProcess; wine starts the helper inside it) with
// islzma64.exe or islzma32.exe mapped, so the list says which of the two ran (under wine, whether
// natively as a 64-bit program). Empty where /proc is missing.
QStringList runningCompressionHelpers(qint64 group)
{
    QStringList seen;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid pgrp ...": the name may hold spaces, so count from its end.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 3 || fields.at(2).toLongLong() != group)
            continue;
        QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
        const QByteArray mapped = maps.open(QIODevice::ReadOnly) ? maps.readAll().toLower() : QByteArray();
        for (const char *helper : {"islzma64.exe", "islzma32.exe"})
            if (mapped.contains(helper) && !seen.contains(QLatin1String(helper)))
                seen << QLatin1String(helper);
    }
    return seen;
}

// One compiler run as the window starts it, timed from the start request to the process's end;
// the compression helpers seen running meanwhile are added to helpers.
bool compileScript(const QString &iscc, const QString &scriptPath, double &ms, QStringList *helpers = nullptr)
{
    std::unique_ptr<QProcess> owned(createHostProcess(nullptr));
    QProcess &process = *owned;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(QFileInfo(scriptPath).absolutePath());
    QElapsedTimer timer;
    timer.start();
    startCompiler(process, iscc, {scriptPath});
    bool finished = process.waitForStarted(5000);
    const qint64 group = process.processId();
    while (finished && process.state() != QProcess::NotRunning) {
        if (process.waitForFinished(250))
            break;
        if (helpers)
            for (const QString &helper : runningCompressionHelpers(group))
                if (!helpers->contains(helper))
                    *helpers << helper;
    }
    ms = timer.nsecsElapsed() / 1e6;
    if (finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    std::printf("compiling %s failed:\n%s\n", qPrintable(scriptPath), process.readAll().constData());
    return false;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Stage1Figures {
    bool succeeded = false;
    double withHelperMs = 0;    // the script as the tool writes it
    double withoutHelperMs = 0; // without LZMAUseSeparateProcess
};

// Stage 1 with and without the compiler's helper process, on the same folder and the same
// script apart from that one line.
Stage1Figures benchStage1(const QString &iscc, const QString &tree, const QString &work, int runs)
{
    Stage1Figures figures;
    const QString dir = work + QStringLiteral("/stage1");
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    if (!writeMessagesFile(dir)) {
        std::printf("cannot write the messages file; stage 1 comparison skipped\n");
        return figures;
    }

    // Both variants compile the same script file into the same directory, each run's installer
    // then moved aside, so nothing but the one line differs between them.
    const QString out = dir + QStringLiteral("/out");
    const QString scriptPath = dir + QStringLiteral("/setup_silent.iss");
    QDir().mkpath(out);
    PayloadScriptInput input;
    input.appName = QStringLiteral("Bench App");
    input.mainExe = QStringLiteral("app.exe");
    input.sourceDir = tree;
    input.compileDir = out;
    input.outputBaseName = QStringLiteral("payload_Setup");
    input.appId = appIdFor(input.appName);
    QString script, error;
    if (!buildPayloadScript(input, script, error)) {
        std::printf("cannot make the payload script: %s\n", qPrintable(error));
        return figures;
    }

    struct Variant {
        const char *label;
        QString script;
        QString installer;
        std::vector<double> runs;
        QStringList helpers;
    };
    std::vector<Variant> variants(2);
    variants[0].label = "as the tool writes it (LZMAUseSeparateProcess=yes)";
    variants[0].script = script;
    variants[1].label = "without LZMAUseSeparateProcess";
    variants[1].script = withoutSeparateProcess(script);
    if (variants[1].script.isEmpty()) {
        std::printf("the payload script has no LZMAUseSeparateProcess line; stage 1 comparison skipped\n");
        return figures;
    }
    for (size_t i = 0; i < variants.size(); ++i)
        variants[i].installer = dir + QStringLiteral("/payload_%1.exe").arg(i);

    bool identical = true;
    for (int run = 0; run < runs; ++run) {
        for (size_t k = 0; k < variants.size(); ++k) {
            Variant &variant = variants[(run + k) % variants.size()];
            QFile::remove(variant.installer);
            if (!writeUtf8WithBom(scriptPath, variant.script.toUtf8(), error)) {
                std::printf("cannot write %s: %s\n", qPrintable(scriptPath), qPrintable(error));
                return figures;
            }
            double ms = 0;
            if (!compileScript(iscc, scriptPath, ms, &variant.helpers))
                return figures;
            variant.runs.push_back(ms);
            if (!QFile::rename(out + QStringLiteral("/payload_Setup.exe"), variant.installer)) {
                std::printf("no payload_Setup.exe after compiling %s\n", variant.label);
                return figures;
            }
        }
        const QByteArray a = fileBytes(variants[0].installer), b = fileBytes(variants[1].installer);
        identical = identical && !a.isEmpty() && a == b;
    }

    for (const Variant &variant : variants)
        std::printf("stage 1, %s: median of %d %.1f s, installer %.2f MB; helper seen running: %s\n", variant.label,
                    runs, median(variant.runs) / 1000, QFileInfo(variant.installer).size() / 1048576.0,
                    variant.helpers.isEmpty() ? "none" : qPrintable(variant.helpers.join(QStringLiteral(", "))));
    std::printf("the two payload installers are the same byte for byte in every run: %s\n", identical ? "yes" : "NO");
    figures.withHelperMs = median(variants[0].runs);
    figures.withoutHelperMs = median(variants[1].runs);
    std::printf("stage 1 time, tool / without the helper: %.2f (goal <= 0.45)\n",
                figures.withHelperMs / figures.withoutHelperMs);
    figures.succeeded = identical;
    return figures;
}

void benchStage2(const BuildFigures &build, const Stage1Figures &stage1, const QString &work, int runs)
{
    const QString stage = build.stage;
    const QString dir = work + QStringLiteral("/stage2");
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    QString error;
    if (!writeMessagesFile(dir)) {
        std::printf("cannot write the messages file; stage 2 comparison skipped\n");
        return;
    }

    int files = 0;
    const qint64 payload = QFileInfo(stage + QStringLiteral("/payload_Setup.exe")).size();
    const qint64 rest = sizeOfTree(stage, files) - payload;
    std::printf("staged folder: payload_Setup.exe %.1f MB, the rest %.2f MB in %d files\n", payload / 1048576.0,
                rest / 1048576.0, files - 1);

    // The tool's own entries; the baseline, one tree line that recompresses the whole folder
    // (the payload included); and the same line storing everything.
    const QString treeLine =
        QStringLiteral("Source: \"%1\\*\"; DestDir: \"{app}\"; Flags: ignoreversion recursesubdirs createallsubdirs")
            .arg(escapeInno(compilerPath(stage)));
    std::vector<Stage2Variant> variants(3);
    variants[0].label = "as the tool writes it (payload stored, the rest compressed in the helper)";
    variants[1].label = "baseline (one tree line, everything recompressed, no helper)";
    variants[1].entries = QStringList{treeLine};
    variants[2].label = "everything stored";
    variants[2].entries = QStringList{treeLine + QStringLiteral(" nocompression")};
    for (size_t i = 0; i < variants.size(); ++i) {
        Stage2Variant &variant = variants[i];
        OuterScriptInput input;
        input.appName = QStringLiteral("Bench App");
        input.compileDir = dir;
        input.outputBaseName = QStringLiteral("Bench_Stage2_%1").arg(i);
        input.stagingDir = stage;
        QString script = buildOuterScript(input);
        if (!variant.entries.isEmpty())
            script = withFileEntries(script, variant.entries);
        if (i == 1) // the baseline is the script as first specified
            script = withoutSeparateProcess(script);
        variant.script = dir + QStringLiteral("/stage2_%1.iss").arg(i);
        variant.installer = dir + QLatin1Char('/') + input.outputBaseName + QStringLiteral(".exe");
        if (script.isEmpty() || !writeUtf8WithBom(variant.script, script.toUtf8(), error)) {
            std::printf("cannot write the stage 2 script %s; comparison skipped\n", qPrintable(variant.script));
            return;
        }
    }

    // Each round starts with the next variant, so none is always the first after a build's or
    // another variant's writes.
    for (int run = 0; run < runs; ++run) {
        for (size_t k = 0; k < variants.size(); ++k) {
            Stage2Variant &variant = variants[(run + k) % variants.size()];
            QFile::remove(variant.installer);
            double ms = 0;
            if (!compileScript(build.iscc, variant.script, ms))
                return;
            variant.runs.push_back(ms);
            variant.size = QFileInfo(variant.installer).size();
        }
    }

    for (const Stage2Variant &variant : variants)
        std::printf("stage 2, %s: median of %d %.1f s, installer %.2f MB (%lld bytes)\n", variant.label, runs,
                    median(variant.runs) / 1000, variant.size / 1048576.0, static_cast<long long>(variant.size));
    const Stage2Variant &tool = variants[0], &baseline = variants[1], &stored = variants[2];
    QFile payloadFile(stage + QStringLiteral("/payload_Setup.exe")), toolInstaller(tool.installer);
    const bool verbatim = payloadFile.open(QIODevice::ReadOnly) && toolInstaller.open(QIODevice::ReadOnly) &&
                          toolInstaller.readAll().contains(payloadFile.readAll());
    std::printf("payload_Setup.exe found byte for byte in the tool's installer: %s\n", verbatim ? "yes" : "no");
    std::printf("stage 2 time, tool / baseline: %.2f (goal <= 0.30)\n", median(tool.runs) / median(baseline.runs));
    std::printf("installer size, tool / baseline: %.4f (goal <= 1.01)\n", double(tool.size) / double(baseline.size));
    std::printf("everything stored / tool: time %.2f, size %.4f\n", median(stored.runs) / median(tool.runs),
                double(stored.size) / double(tool.size));

    // Our own share of the build (everything but the two compiler runs) with either pair of
    // stages: the tool's (stage 1 in the helper, stage 2 storing the payload) and the build as
    // first specified (stage 1 without the helper, stage 2 recompressing everything without it).
    const double ours = build.wholeMs - build.stage1Ms - build.stage2Ms;
    const double before = ours + stage1.withoutHelperMs + median(baseline.runs);
    const double after = ours + stage1.withHelperMs + median(tool.runs);
    std::printf("whole build as first specified %.1f s, as the tool builds %.1f s: %.2fx faster (goal >= 2.50)\n",
                before / 1000, after / 1000, before / after);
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
        else if (args.at(i) == QLatin1String("--stage1-runs"))
            options.stage1Runs = next.toInt(), ++i;
        else if (args.at(i) == QLatin1String("--stage2-runs"))
            options.stage2Runs = next.toInt(), ++i;
        else if (args.at(i) == QLatin1String("--work"))
            options.work = next, ++i;
        else if (args.at(i) == QLatin1String("--no-build"))
            options.build = false;
    }
    if (options.files <= 0 || options.megabytes <= 0 || options.copyRuns <= 0 || options.stage1Runs <= 0 ||
        options.stage2Runs <= 0) {
        std::fprintf(stderr, "usage: build_bench [--files N] [--megabytes M] [--copy-runs R] [--stage1-runs R] "
                             "[--stage2-runs R] [--no-build] [--work DIR]\n");
        return 2;
    }

    // A temporary directory of the bench's own, so its workspace is not the one another build by
    // the same user (the tool, a test) is using at the same time.
    useOwnTemporaryDir(options.work);

    const QString tree = options.work + QStringLiteral("/app");
    QElapsedTimer generation;
    generation.start();
    if (!QDir().mkpath(options.work) || !generateAppTree(tree, options.files, options.megabytes)) {
        std::fprintf(stderr, "cannot generate the application folder in %s\n", qPrintable(options.work));
        return 1;
    }
    std::printf("application folder: %d files, %d MB (generated in %.1f s) in %s\n", options.files, options.megabytes,
                generation.nsecsElapsed() / 1e9, qPrintable(tree));

    benchCopy(tree, options.work, options.copyRuns);
    if (options.build) {
        const BuildFigures build = benchBuild(tree, options.work);
        if (build.succeeded) {
            const Stage1Figures stage1 = benchStage1(build.iscc, tree, options.work, options.stage1Runs);
            if (stage1.withHelperMs > 0 && !build.stage.isEmpty())
                benchStage2(build, stage1, options.work, options.stage2Runs);
        }
        QDir(keptStagePath()).removeRecursively();
    }
    std::fflush(stdout);
    QDir(options.work).removeRecursively();
    return 0;
}

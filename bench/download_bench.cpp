// Download benchmark: a 500 MB update archive served over HTTPS by the local update server,
// fetched through the window's real download path (startInAppUpdate and its streaming slot, into
// the download directory) against curl fetching the same URL into a file. Alternating runs,
// medians; the goal is at least 0.8 × curl's throughput, with the window's peak memory growing
// by less than 64 MB during a download (the archive is streamed to disk, never held whole).
// The server's CPU share during each transfer is printed too: near 100 % for both means the
// server, not the client, sets the pace.
//
//   download_bench [--runs R] [--work DIR]
//
// The archive is made once in the work directory (sparse, with deterministic marks) and kept.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

#include "benchsupport.h"
#include "buildconstants.h"
#include "platform/host.h"
#include "support/updateserver.h"
#include "support/updatetesting.h"
#include "ui/dialogs.h"
#include "ui/kstool.h"
#include "update/download.h"

namespace {

constexpr qint64 archiveSize = 500LL * 1024 * 1024;
const QString archiveRoute = QStringLiteral("/bench/archive.zip");

// A file with holes and a mark every 16 MB, so that its bytes are the same in every run.
bool makeArchive(const QString &path)
{
    if (QFileInfo(path).size() == archiveSize)
        return true;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !file.resize(archiveSize))
        return false;
    for (qint64 at = 0; at < archiveSize; at += 16 * 1024 * 1024) {
        const QByteArray mark = QByteArray("Kestrum download benchmark ") + QByteArray::number(at);
        if (!file.seek(at) || file.write(mark) != mark.size())
            return false;
    }
    return true;
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
qint64 statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Lets the peak follow from here on (Linux: "5" resets VmHWM to the current size); false where
// that is not allowed, and the peak then also holds what came before.
bool resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// CPU seconds a process has used so far (user and system).
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / ticks;
}

struct Transfer {
    double seconds = 0;
    double serverCpu = 0; // the server's CPU seconds over the transfer's seconds
    qint64 peakGrowthKb = -1;
    bool ok = false;
};

double megabytesPerSecond(double seconds)
{
    return seconds > 0 ? double(archiveSize) / (1024.0 * 1024.0) / seconds : 0;
}

Transfer downloadThroughWindow(ksTool &window, const LocalUpdateServer &server)
{
    Transfer result;
    const QString target = QDir(updateDownloadDir(privateTempRoot())).filePath(QStringLiteral("archive.zip"));
    QFile::remove(target);

    const qint64 rssBefore = statusKb("VmRSS");
    const bool peakReset = resetPeakMemory();
    const double cpuBefore = cpuSeconds(server.processId());
    QElapsedTimer timer;
    timer.start();
    window.startInAppUpdate(server.url(archiveRoute), QStringLiteral("archive.zip"), QStringLiteral("v-bench"));
    QNetworkReply *reply = window.findChild<QNetworkReply *>();
    bool finished = reply == nullptr;
    if (reply)
        QObject::connect(reply, &QNetworkReply::finished, [&finished] { finished = true; });
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    result.seconds = timer.nsecsElapsed() / 1e9;
    result.serverCpu = (cpuSeconds(server.processId()) - cpuBefore) / result.seconds;
    const qint64 peak = statusKb("VmHWM");
    result.peakGrowthKb = peakReset ? peak - rssBefore : -1;
    result.ok = QFileInfo(target).size() == archiveSize;
    QFile::remove(target);
    // Whatever the window shows after the download (the dialog, a box) goes before the next run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}

Transfer downloadWithCurl(const LocalUpdateServer &server, const QString &target)
{
    Transfer result;
    QFile::remove(target);
    QProcess curl;
    const double cpuBefore = cpuSeconds(server.processId());
    QElapsedTimer timer;
    timer.start();
    curl.start(QStringLiteral("curl"), {"-s", "--noproxy", "*", "--cacert", server.caPath(), "-o", target,
                                        server.url(archiveRoute)});
    result.ok = curl.waitForFinished(600000) && curl.exitStatus() == QProcess::NormalExit && curl.exitCode() == 0;
    result.seconds = timer.nsecsElapsed() / 1e9;
    result.serverCpu = (cpuSeconds(server.processId()) - cpuBefore) / result.seconds;
    result.ok = result.ok && QFileInfo(target).size() == archiveSize;
    QFile::remove(target);
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    useOffscreenPlatformByDefault();
    QApplication app(argc, argv);
    const BenchOptions options = parseBenchOptions(app.arguments(), QStringLiteral("--runs"), 5);
    QTemporaryDir temporary;
    const QString work = benchWorkDir(options, temporary);

    // The window's download directory lies in the work directory, beside curl's file.
    QDir().mkpath(QDir(work).filePath(QStringLiteral("tmp")));
    qputenv("TMPDIR", QFile::encodeName(QDir(work).filePath(QStringLiteral("tmp"))));
    const QString archive = QDir(work).filePath(QStringLiteral("archive-500MB.bin"));
    if (!makeArchive(archive)) {
        std::printf("cannot make %s\n", qPrintable(archive));
        return 1;
    }

    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    LocalUpdateServer server(QDir(work).filePath(QStringLiteral("server")));
    QString error;
    if (!server.start(&error)) {
        std::printf("the update server did not start: %s\n", qPrintable(error));
        return 1;
    }
    trustAlso(server.caCertificates());
    LocalUpdateServer::Route route;
    route.bodyFile = archive;
    LocalUpdateServer::Route upToDate;
    upToDate.body = QJsonDocument(QJsonObject{{"latest", QJsonObject{{QString::fromLatin1(archTag),
                                                                       QJsonObject{{"version", versionNumber}}}}}})
                        .toJson();
    if (!server.setRoute(archiveRoute, route) || !server.setRoute(QStringLiteral("/api/version.php"), upToDate)) {
        std::printf("cannot write the server's routes\n");
        return 1;
    }

    // Boxes (after the download the window goes on to unpack, which a non-zip archive fails)
    // are answered, not shown.
    setDialogResponder([](const DialogRequest &) { return QMessageBox::Ok; });
    ksTool window;
    UpdateSettings settings;
    settings.host = server.host();
    window.setUpdateSettings(settings);
    window.show();
    // The start-up check runs first and finds nothing; the downloads come after it.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1500 || !noUpdateRequestAlive(&window))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    const QString curlTarget = QDir(work).filePath(QStringLiteral("curl-archive.bin"));
    std::vector<double> windowSeconds, curlSeconds;
    qint64 worstGrowthKb = -1;
    std::printf("download of %lld MB over HTTPS from 127.0.0.1, %d runs each, alternating\n",
                archiveSize / (1024 * 1024), options.repeats);
    for (int run = 0; run < options.repeats; ++run) {
        // Each transfer starts with nothing of the earlier ones still waiting to be written: a
        // backlog of gigabytes stalls writes, and the transfer that meets it would pay for the
        // other's data.
        ::sync();
        const Transfer mine = downloadThroughWindow(window, server);
        ::sync();
        const Transfer theirs = downloadWithCurl(server, curlTarget);
        if (!mine.ok || !theirs.ok) {
            std::printf("run %d: a download did not complete (window %s, curl %s)\n", run + 1,
                        mine.ok ? "ok" : "failed", theirs.ok ? "ok" : "failed");
            return 1;
        }
        windowSeconds.push_back(mine.seconds);
        curlSeconds.push_back(theirs.seconds);
        worstGrowthKb = std::max(worstGrowthKb, mine.peakGrowthKb);
        std::printf("run %d: Kestrum %.2f s (%.0f MB/s, server CPU %.0f %%, peak memory +%.1f MB); "
                    "curl %.2f s (%.0f MB/s, server CPU %.0f %%)\n",
                    run + 1, mine.seconds, megabytesPerSecond(mine.seconds), mine.serverCpu * 100,
                    mine.peakGrowthKb / 1024.0, theirs.seconds, megabytesPerSecond(theirs.seconds),
                    theirs.serverCpu * 100);
        std::fflush(stdout);
    }

    const double mine = megabytesPerSecond(median(windowSeconds));
    const double theirs = megabytesPerSecond(median(curlSeconds));
    std::printf("median throughput: Kestrum %.0f MB/s, curl %.0f MB/s\n", mine, theirs);
    std::printf("ratio Kestrum / curl: %.2f (goal >= 0.80): %s\n", mine / theirs,
                mine / theirs >= 0.8 ? "met" : "missed");
    if (worstGrowthKb < 0) {
        std::printf("peak memory growth: not measurable here (no /proc/self/clear_refs)\n");
    } else {
        std::printf("peak memory growth during a download: %.1f MB (goal < 64 MB): %s\n", worstGrowthKb / 1024.0,
                    worstGrowthKb < 64 * 1024 ? "met" : "missed");
    }
    return 0;
}

// Unpacking benchmark: an update archive shaped like a portable build (2 000 files in nested
// folders, about 80 MB, deflated) unpacked by extractUpdateArchive, which reads the archive twice
// (every entry is judged before anything is written), against a single libarchive pass that
// writes as it reads with only libarchive's own secure options (what unpacking costs without the
// judging pass). Alternating runs into fresh folders, medians, and the ratio; the time of judging
// alone is measured on the same archive with a hostile last entry (refused after every entry has
// been read). The goal: judging first costs at most a quarter more than the single pass.
//
//   unpack_bench [--runs R] [--work DIR]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>
#include <cstdio>
#include <memory>
#include <vector>

#include "benchsupport.h"
#include "update/unpack.h"

namespace {

constexpr int fileCount = 2000;

// Half text-like (compresses well), half noise (does not), as programs and their data are.
QByteArray contentsOf(int index)
{
    const int size = 1000 + int(QRandomGenerator::global()->bounded(80000));
    QByteArray bytes(size, Qt::Uninitialized);
    if (index % 2) {
        for (int i = 0; i < size; ++i)
            bytes[i] = char('a' + (i * 7 + index) % 26);
    } else {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    }
    return bytes;
}

// hostileLast adds an entry that leaves the folder, so unpacking stops after judging everything.
bool makeArchive(const QString &path, bool hostileLast)
{
    std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(), archive_write_free);
    archive_write_set_format_zip(writer.get());
    if (archive_write_open_filename(writer.get(), QFile::encodeName(path).constData()) != ARCHIVE_OK)
        return false;
    for (int i = 0; i < fileCount + (hostileLast ? 1 : 0); ++i) {
        const QByteArray name = i == fileCount
                                    ? QByteArray("../outside.dat")
                                    : QStringLiteral("Kestrum/dir%1/sub%2/file%3.dat").arg(i % 40).arg(i % 7).arg(i).toUtf8();
        const QByteArray data = contentsOf(i);
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), archive_entry_free);
        archive_entry_set_pathname(entry.get(), name.constData());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        archive_entry_set_size(entry.get(), data.size());
        if (archive_write_header(writer.get(), entry.get()) < ARCHIVE_WARN ||
            archive_write_data(writer.get(), data.constData(), size_t(data.size())) != data.size())
            return false;
    }
    return archive_write_close(writer.get()) == ARCHIVE_OK;
}

// One pass that writes as it reads, into dest (entered as the working directory).
bool singlePass(const QString &zip, const QString &dest)
{
    const QString previous = QDir::currentPath();
    if (!QDir::setCurrent(dest))
        return false;
    std::unique_ptr<archive, decltype(&archive_read_free)> reader(archive_read_new(), archive_read_free);
    std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_disk_new(), archive_write_free);
    archive_read_support_format_zip(reader.get());
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                     ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS | ARCHIVE_EXTRACT_TIME |
                                                     ARCHIVE_EXTRACT_UNLINK);
    bool ok = archive_read_open_filename(reader.get(), QFile::encodeName(zip).constData(), 64 * 1024) == ARCHIVE_OK;
    archive_entry *entry = nullptr;
    while (ok && archive_read_next_header(reader.get(), &entry) == ARCHIVE_OK) {
        ok = archive_write_header(writer.get(), entry) >= ARCHIVE_WARN;
        const void *block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        while (ok && archive_read_data_block(reader.get(), &block, &size, &offset) == ARCHIVE_OK)
            ok = archive_write_data_block(writer.get(), block, size, offset) >= ARCHIVE_WARN;
        ok = ok && archive_write_finish_entry(writer.get()) >= ARCHIVE_WARN;
    }
    ok = ok && archive_write_close(writer.get()) == ARCHIVE_OK;
    QDir::setCurrent(previous);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const BenchOptions options = parseBenchOptions(app.arguments(), QStringLiteral("--runs"), 5);
    QTemporaryDir temporary;
    const QString work = benchWorkDir(options, temporary);
    const QString zip = work + QStringLiteral("/update.zip");
    const QString hostileZip = work + QStringLiteral("/hostile.zip");
    if (!makeArchive(zip, false) || !makeArchive(hostileZip, true)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(zip));
        return 1;
    }
    std::printf("archive: %d files, %.1f MB\n", fileCount, QFileInfo(zip).size() / 1e6);

    std::vector<double> judged;
    std::vector<double> single;
    std::vector<double> judgingOnly;
    for (int run = 0; run < options.repeats; ++run) {
        QElapsedTimer refusal;
        refusal.start();
        QString refused;
        if (extractUpdateArchive(hostileZip, work, refused)) {
            std::fprintf(stderr, "the hostile archive was unpacked\n");
            return 1;
        }
        judgingOnly.push_back(refusal.nsecsElapsed() / 1e6);
        for (const bool judging : {true, false}) {
            const QString dest = work + QStringLiteral("/run%1-%2").arg(run).arg(judging);
            QDir().mkpath(dest);
            QElapsedTimer timer;
            timer.start();
            QString error;
            const bool ok = judging ? extractUpdateArchive(zip, dest, error) : singlePass(zip, dest);
            const double ms = timer.nsecsElapsed() / 1e6;
            if (!ok) {
                std::fprintf(stderr, "unpacking failed: %s\n", qPrintable(error));
                return 1;
            }
            (judging ? judged : single).push_back(ms);
            QDir(dest).removeRecursively();
        }
    }
    const double judgedMs = median(judged);
    const double singleMs = median(single);
    std::printf("judge, then unpack (extractUpdateArchive): %8.1f ms (median of %d)\n", judgedMs, options.repeats);
    std::printf("single pass, libarchive's checks only:    %8.1f ms (median of %d)\n", singleMs, options.repeats);
    std::printf("judging alone (an archive refused at its last entry): %.1f ms\n", median(judgingOnly));
    std::printf("ratio: %.3f (goal: at most 1.25)\n", singleMs > 0 ? judgedMs / singleMs : 0.0);
    return 0;
}

// Unpacking where there is no PowerShell: libarchive, in two passes over the archive. The first
// reads every entry's name and link and judges them all; only an archive that passes is read
// again and written.
#include "update/unpack.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>
#include <clocale>
#include <fcntl.h>
#include <locale.h>
#include <memory>
#include <unistd.h>

#include "update/archiveentries.h"

namespace {

using ArchiveReader = std::unique_ptr<archive, decltype(&archive_read_free)>;
using ArchiveWriter = std::unique_ptr<archive, decltype(&archive_write_free)>;

// libarchive hands names over in the thread's locale: a UTF-8 one passes UTF-8 names and the
// raw bytes of unflagged ones through unchanged, and decodeEntryName decides from there.
class Utf8Names {
public:
    Utf8Names()
    {
        utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
        if (utf8)
            previous = uselocale(utf8);
    }
    ~Utf8Names()
    {
        if (!utf8)
            return;
        uselocale(previous);
        freelocale(utf8);
    }
    Utf8Names(const Utf8Names &) = delete;
    Utf8Names &operator=(const Utf8Names &) = delete;

private:
    locale_t utf8 = locale_t(nullptr);
    locale_t previous = locale_t(nullptr);
};

ArchiveReader openZip(const QString &zipPath, QString &error)
{
    ArchiveReader reader(archive_read_new(), archive_read_free);
    archive_read_support_format_zip(reader.get());
    if (archive_read_open_filename(reader.get(), QFile::encodeName(zipPath).constData(), 64 * 1024) != ARCHIVE_OK) {
        error = QString::fromLocal8Bit(archive_error_string(reader.get()));
        return ArchiveReader(nullptr, archive_read_free);
    }
    return reader;
}

QString readError(archive *reader)
{
    const char *message = archive_error_string(reader);
    return message ? QString::fromLocal8Bit(message) : QStringLiteral("更新包已损坏。");
}

// libarchive converts names the archive flags as UTF-8 itself; in a UTF-8 locale they arrive as
// valid UTF-8, which decodeEntryName reads as UTF-8 without being told.
const bool flaggedByLibarchive = false;

// libarchive's secure options refuse absolute paths, so entries are written by their relative
// paths from inside the destination. Nothing else of the tool works with relative paths while
// this runs (the window does it on its own thread and waits for it).
class InsideDirectory {
public:
    explicit InsideDirectory(const QString &dir)
    {
        previous = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        entered = previous >= 0 && ::chdir(QFile::encodeName(dir).constData()) == 0;
    }
    ~InsideDirectory()
    {
        if (entered && ::fchdir(previous) != 0)
            qWarning("could not return to the working directory");
        if (previous >= 0)
            ::close(previous);
    }
    InsideDirectory(const InsideDirectory &) = delete;
    InsideDirectory &operator=(const InsideDirectory &) = delete;
    bool entered = false;

private:
    int previous = -1;
};

ArchiveEntry entryOf(archive_entry *entry)
{
    ArchiveEntry judged;
    judged.name = decodeEntryName(QByteArray(archive_entry_pathname(entry)), flaggedByLibarchive);
    if (const char *hardlink = archive_entry_hardlink(entry)) {
        judged.kind = ArchiveEntry::Hardlink;
        judged.linkTarget = decodeEntryName(QByteArray(hardlink), false);
    } else if (archive_entry_filetype(entry) == AE_IFLNK) {
        judged.kind = ArchiveEntry::Symlink;
        const char *target = archive_entry_symlink(entry);
        judged.linkTargetKnown = target != nullptr;
        judged.linkTarget = decodeEntryName(QByteArray(target), false);
    } else if (archive_entry_filetype(entry) == AE_IFDIR) {
        judged.kind = ArchiveEntry::Directory;
    }
    return judged;
}

bool listEntries(const QString &zipPath, QList<ArchiveEntry> &entries, QString &error)
{
    ArchiveReader reader = openZip(zipPath, error);
    if (!reader)
        return false;
    archive_entry *entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            return true;
        if (status < ARCHIVE_WARN || !archive_entry_pathname(entry)) {
            error = readError(reader.get());
            return false;
        }
        entries << entryOf(entry);
    }
}

bool copyData(archive *reader, archive *writer, QString &error)
{
    const void *block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
        const int status = archive_read_data_block(reader, &block, &size, &offset);
        if (status == ARCHIVE_EOF)
            return true;
        if (status < ARCHIVE_WARN) {
            error = readError(reader);
            return false;
        }
        if (archive_write_data_block(writer, block, size, offset) < ARCHIVE_WARN) {
            error = readError(writer);
            return false;
        }
    }
}

bool writeEntries(const QString &zipPath, const QString &destDir, QString &error)
{
    ArchiveReader reader = openZip(zipPath, error);
    if (!reader)
        return false;
    ArchiveWriter writer(archive_write_disk_new(), archive_write_free);
    // The checks already made, once more by libarchive itself as it writes. Existing files are
    // replaced, as Expand-Archive -Force does.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                     ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS | ARCHIVE_EXTRACT_TIME |
                                                     ARCHIVE_EXTRACT_UNLINK);
    const InsideDirectory inside(destDir);
    if (!inside.entered) {
        error = QStringLiteral("无法进入解压目录：%1").arg(QDir::toNativeSeparators(destDir));
        return false;
    }

    archive_entry *entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status < ARCHIVE_WARN) {
            error = readError(reader.get());
            return false;
        }
        const ArchiveEntry judged = entryOf(entry);
        QString relative;
        if (!relativeEntryPath(judged.name, relative)) {
            error = entryOutsideMessage(judged.name);
            return false;
        }
        if (relative.isEmpty())
            continue;
        archive_entry_set_pathname(entry, QFile::encodeName(relative).constData());
        if (judged.kind == ArchiveEntry::Hardlink) {
            QString target;
            relativeEntryPath(judged.linkTarget, target);
            archive_entry_set_hardlink(entry, QFile::encodeName(target).constData());
        } else if (judged.kind == ArchiveEntry::Symlink) {
            archive_entry_set_symlink(entry, QFile::encodeName(judged.linkTarget).constData());
        }
        if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN) {
            error = readError(writer.get());
            return false;
        }
        if (archive_entry_size(entry) > 0 && !copyData(reader.get(), writer.get(), error))
            return false;
        if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN) {
            error = readError(writer.get());
            return false;
        }
    }
    if (archive_write_close(writer.get()) < ARCHIVE_WARN) {
        error = readError(writer.get());
        return false;
    }
    return true;
}

} // namespace

bool extractUpdateArchive(const QString &zipPath, const QString &destDir, QString &error)
{
    const Utf8Names names;
    if (!QFileInfo::exists(zipPath)) {
        error = QStringLiteral("找不到更新包：%1").arg(QDir::toNativeSeparators(zipPath));
        return false;
    }
    QList<ArchiveEntry> entries;
    if (!listEntries(zipPath, entries, error))
        return false;
    QString offending;
    if (!entriesStayInside(entries, offending)) {
        error = entryOutsideMessage(offending);
        return false;
    }
    return writeEntries(zipPath, destDir, error);
}

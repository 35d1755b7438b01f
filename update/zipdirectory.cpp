// The central directory of a zip archive, read by hand: names, flags and link bits are all that
// is needed to judge an archive before it is unpacked.
#include "update/zipdirectory.h"

#include <QFile>
#include <QtEndian>

namespace {

// Zip records are little-endian, so each of these numbers is stored with its low bytes first:
// 0x06054b50 lies in the file as 50 4B 05 06, beginning with "PK".
const quint32 endOfDirectorySignature = 0x06054b50;
const quint32 zip64LocatorSignature = 0x07064b50;
const quint32 zip64EndSignature = 0x06064b50;
const quint32 directoryHeaderSignature = 0x02014b50;
const quint32 localHeaderSignature = 0x04034b50;

// Works at any alignment and on any byte order. The length is not checked here, so the caller must
// know that the bytes are there; the same holds for u32() and u64().
quint16 u16(const char *p)
{
    return qFromLittleEndian<quint16>(reinterpret_cast<const uchar *>(p));
}
quint32 u32(const char *p)
{
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar *>(p));
}
quint64 u64(const char *p)
{
    return qFromLittleEndian<quint64>(reinterpret_cast<const uchar *>(p));
}

QString notAZip()
{
    return QStringLiteral("更新包不是有效的 zip 文件。");
}

// Where the central directory starts and how many entries it has, from the end records.
bool locateDirectory(QFile &file, quint64 &offset, quint64 &count, QString &error)
{
    const qint64 size = file.size();
    // The end record is 22 bytes followed by a comment of at most 65535, so it must begin within
    // the last 65557 bytes. A smaller file is read whole.
    const qint64 tailSize = qMin<qint64>(size, 22 + 0xFFFF);
    if (!file.seek(size - tailSize)) {
        error = notAZip();
        return false;
    }
    const QByteArray tail = file.read(tailSize);
    int at = -1;
    // Searching backwards finds the record nearest the end of the file. Starting 22 bytes before
    // the end keeps the reads below inside the tail; with a tail of 10 bytes, i starts at -12, the
    // loop never runs and at stays -1.
    for (int i = tail.size() - 22; i >= 0; --i) {
        if (u32(tail.constData() + i) == endOfDirectorySignature) {
            at = i;
            break;
        }
    }
    if (at < 0) {
        error = notAZip();
        return false;
    }
    const char *end = tail.constData() + at;
    count = u16(end + 10);
    offset = u32(end + 16);
    // A field of all ones says that the real value is in the ZIP64 record. One such field is
    // enough to need it, and both values are then taken from there.
    if (count != 0xFFFF && offset != 0xFFFFFFFF)
        return true;

    // ZIP64: the locator sits right before the classic record and points at the real one.
    const qint64 locatorAt = size - tailSize + at - 20;
    // The position is counted from the start of the file: 1000 bytes without a comment give at 978
    // and a locator at 958. A negative result means there is no room for one.
    if (locatorAt < 0 || !file.seek(locatorAt)) {
        error = notAZip();
        return false;
    }
    const QByteArray locator = file.read(20);
    // The size is tested first so that the reads stay inside the buffer. The last condition also
    // moves the file to the ZIP64 record, whose position is held at byte 8 of the locator, ready
    // for the next read.
    if (locator.size() != 20 || u32(locator.constData()) != zip64LocatorSignature ||
        !file.seek(qint64(u64(locator.constData() + 8)))) {
        error = notAZip();
        return false;
    }
    const QByteArray record = file.read(56);
    if (record.size() != 56 || u32(record.constData()) != zip64EndSignature) {
        error = notAZip();
        return false;
    }
    count = u64(record.constData() + 32);
    offset = u64(record.constData() + 48);
    return true;
}

// Applies the extra fields that matter here: ZIP64 sizes and offset, and the Unicode Path.
void readExtraFields(const QByteArray &extra, ZipDirectoryEntry &entry, bool sizeMax, bool compressedMax,
                     bool offsetMax)
{
    // Each field is a two-byte id, a two-byte length and that many bytes of data. A field that
    // claims more than is left ends the loop, and what earlier fields set is kept.
    int at = 0;
    while (at + 4 <= extra.size()) {
        const quint16 id = u16(extra.constData() + at);
        const int length = u16(extra.constData() + at + 2);
        const QByteArray body = extra.mid(at + 4, length);
        at += 4 + length;
        if (body.size() != length)
            return;
        if (id == 0x0001) {
            // The field holds just the values whose 32-bit slots were all ones, in the order size,
            // compressed size, offset, so the calls below must keep that order. If only the last
            // two were, the compressed size is at byte 0 and the offset at byte 8. A value missing
            // from a short field stays as it was.
            int field = 0;
            const auto next = [&](quint64 &value) {
                if (field + 8 <= body.size())
                    value = u64(body.constData() + field);
                field += 8;
            };
            if (sizeMax)
                next(entry.size);
            if (compressedMax)
                next(entry.compressedSize);
            if (offsetMax)
                next(entry.localHeaderOffset);
        } else if (id == 0x7075 && body.size() >= 5 && body.at(0) == 1) {
            // Readers that know this field use it when its checksum matches the stored name;
            // judging it whether or not it matches is the safe side.
            entry.unicodePath = QString::fromUtf8(body.mid(5));
        }
    }
}

} // namespace

bool readZipDirectory(const QString &path, QList<ZipDirectoryEntry> &entries, QString &error)
{
    // A failure part way through leaves the entries read so far in the list, so callers must go by
    // the return value.
    entries.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("无法打开更新包：%1").arg(path);
        return false;
    }
    quint64 offset = 0;
    quint64 count = 0;
    if (!locateDirectory(file, offset, count, error))
        return false;
    if (!file.seek(qint64(offset))) {
        error = notAZip();
        return false;
    }
    // Every pass has to end exactly at the next header, which is why name, extra fields and
    // comment are all read or skipped. A count larger than the number of headers fails the
    // signature test.
    for (quint64 i = 0; i < count; ++i) {
        const QByteArray header = file.read(46);
        if (header.size() != 46 || u32(header.constData()) != directoryHeaderSignature) {
            error = notAZip();
            return false;
        }
        const char *h = header.constData();
        ZipDirectoryEntry entry;
        // The high byte of "version made by" names the system that wrote the entry, and so how its
        // external attributes are to be read.
        const quint8 madeBy = quint8(h[5]);
        entry.utf8Flag = (u16(h + 8) & 0x0800) != 0;
        entry.method = u16(h + 10);
        entry.crc = u32(h + 16);
        entry.compressedSize = u32(h + 20);
        entry.size = u32(h + 24);
        const int nameLength = u16(h + 28);
        const int extraLength = u16(h + 30);
        const int commentLength = u16(h + 32);
        const quint32 external = u32(h + 38);
        entry.localHeaderOffset = u32(h + 42);
        entry.rawName = file.read(nameLength);
        const QByteArray extra = file.read(extraLength);
        if (entry.rawName.size() != nameLength || extra.size() != extraLength ||
            !file.seek(file.pos() + commentLength)) {
            error = notAZip();
            return false;
        }
        // The three comparisons are evaluated before the call, so they see the 32-bit values even
        // though the call overwrites them in entry.
        readExtraFields(extra, entry, entry.size == 0xFFFFFFFF, entry.compressedSize == 0xFFFFFFFF,
                        entry.localHeaderOffset == 0xFFFFFFFF);
        // Unix (3) and macOS (19) keep the file type in the high half of the external attributes.
        const quint32 unixMode = external >> 16;
        // The mask keeps the file type bits, and 0120000 is the type of a symbolic link.
        // Attributes of 0xA1FF0000 give mode 0120777, a link; a regular file such as 0100644 does
        // not match.
        entry.symlink = (madeBy == 3 || madeBy == 19) && (unixMode & 0170000) == 0120000;
        entry.directory = entry.rawName.endsWith('/') || entry.rawName.endsWith('\\');
        entries << entry;
    }
    return true;
}

namespace {

// The text of a link stored without compression; empty and false otherwise.
bool readStoredLinkText(QFile &file, const ZipDirectoryEntry &entry, QByteArray &text)
{
    // Compressed data would need inflating, and the 4096 limit bounds how much is read into memory
    // for one link.
    if (entry.method != 0 || entry.compressedSize > 4096 || !file.seek(qint64(entry.localHeaderOffset)))
        return false;
    const QByteArray local = file.read(30);
    if (local.size() != 30 || u32(local.constData()) != localHeaderSignature)
        return false;
    // The lengths come from the local header, since its extra field may differ in size from the
    // one in the directory. An offset of 100, a name of 4 and an extra field of 28 put the data at
    // 162.
    const qint64 dataAt =
        qint64(entry.localHeaderOffset) + 30 + u16(local.constData() + 26) + u16(local.constData() + 28);
    if (!file.seek(dataAt))
        return false;
    text = file.read(qint64(entry.compressedSize));
    // A file that ends early gives false, though text may then hold part of the link.
    return text.size() == qint64(entry.compressedSize);
}

} // namespace

QList<ArchiveEntry> zipEntriesToJudge(const QString &path, const QList<ZipDirectoryEntry> &entries)
{
    QFile file(path);
    // A failed open does not stop the judging: names still come from entries, and links are marked
    // as having an unknown target.
    const bool readable = file.open(QIODevice::ReadOnly);
    QList<ArchiveEntry> judged;
    for (const ZipDirectoryEntry &entry : entries) {
        QStringList names{decodeEntryName(entry.rawName, entry.utf8Flag),
                          alternateEntryName(entry.rawName, entry.utf8Flag)};
        if (!entry.unicodePath.isEmpty())
            names << entry.unicodePath;
        // Readings that agree are judged once.
        names.removeDuplicates();

        ArchiveEntry judgedEntry;
        // The link test comes first because an entry can be both a link and named with a trailing
        // slash.
        judgedEntry.kind = entry.symlink     ? ArchiveEntry::Symlink
                           : entry.directory ? ArchiveEntry::Directory
                                             : ArchiveEntry::File;
        QStringList targets;
        if (entry.symlink) {
            QByteArray text;
            judgedEntry.linkTargetKnown = readable && readStoredLinkText(file, entry, text);
            targets << decodeEntryName(text, entry.utf8Flag) << alternateEntryName(text, entry.utf8Flag);
            targets.removeDuplicates();
        } else {
            // One empty target lets the inner loop below run once; with an empty list, files and
            // directories would drop out of the result.
            targets << QString();
        }
        // Pairs every name with every target, so a link with two readings of each gives four
        // entries.
        for (const QString &name : names) {
            for (const QString &target : targets) {
                judgedEntry.name = name;
                judgedEntry.linkTarget = target;
                judged << judgedEntry;
            }
        }
    }
    return judged;
}

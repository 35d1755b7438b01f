/*
 * Builds small ZIP archives byte by byte, so that tests can contain names and links an ordinary
 * zip tool might refuse to write. One pass over the entries fills two buffers, the local headers
 * with their data and the central directory, which are then joined and closed by the end record.
 * The same writer serves the table of archives whose entries point outside the target folder.
 */
#include "support/zipfixture.h"

#include <QFile>
#include <QtEndian>
#include <QtTest>

namespace {

quint32 crc32Of(const QByteArray &bytes)
{
    // Bitwise CRC-32 as ZIP uses it. Empty input gives 0, the complement of the untouched start
    // value.
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        // 0u - (crc & 1u) is all ones when the low bit is set and 0 otherwise, so the polynomial
        // is applied only for a set bit.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put16(QByteArray &out, quint16 value)
{
    // ZIP stores numbers low byte first: 0x0800 becomes the bytes 00 08.
    out.append(char(value & 0xFF)).append(char(value >> 8));
}

void put32(QByteArray &out, quint32 value)
{
    put16(out, quint16(value & 0xFFFF));
    put16(out, quint16(value >> 16));
}

} // namespace

void writeZipFixture(const QString &path, const QList<ZipFixtureEntry> &entries)
{
    QByteArray archive;
    QByteArray directory;
    for (const ZipFixtureEntry &entry : entries) {
        // Taken before the local header is appended, since the directory must point at the
        // header's first byte.
        const quint32 offset = quint32(archive.size());
        const quint32 crc = crc32Of(entry.data);
        // qCompress writes a 4-byte size, a 2-byte zlib header, raw deflate and a 4-byte checksum.
        const QByteArray packed = entry.deflated ? qCompress(entry.data).mid(6).chopped(4) : entry.data;
        const quint16 method = entry.deflated ? 8 : 0;
        const quint16 flags = entry.utf8Flag ? 0x0800 : 0;
        // Links carry their type in the Unix mode, which only counts from a Unix host (3).
        const quint16 madeBy = entry.kind == ZipFixtureEntry::Symlink ? quint16(3 << 8 | 20) : quint16(20);
        const quint32 mode = entry.kind == ZipFixtureEntry::Symlink     ? 0120777u
                             : entry.kind == ZipFixtureEntry::Directory ? 040755u
                                                                        : 0100644u;
        // The Unix mode fills the upper 16 bits and the DOS attributes the low ones. A directory
        // gives 0x41ED0010, a link 0xA1FF0000.
        const quint32 external = (mode << 16) | (entry.kind == ZipFixtureEntry::Directory ? 0x10u : 0u);

        put32(archive, 0x04034b50);
        put16(archive, 20);
        put16(archive, flags);
        put16(archive, method);
        put16(archive, 0);
        put16(archive, 0x21); // 1980-01-01
        put32(archive, crc);
        put32(archive, quint32(packed.size()));
        put32(archive, quint32(entry.data.size()));
        put16(archive, quint16(entry.name.size()));
        put16(archive, 0);
        archive.append(entry.name).append(packed);

        // The directory record repeats the flags, method, CRC, sizes and name of the local header,
        // so a change to one needs the same change in the other. Host, external attributes and
        // offset exist only here.
        put32(directory, 0x02014b50);
        put16(directory, madeBy);
        put16(directory, 20);
        put16(directory, flags);
        put16(directory, method);
        put16(directory, 0);
        put16(directory, 0x21);
        put32(directory, crc);
        put32(directory, quint32(packed.size()));
        put32(directory, quint32(entry.data.size()));
        put16(directory, quint16(entry.name.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, external);
        put32(directory, offset);
        directory.append(entry.name);
    }
    // Must be read before the directory is appended, while the archive's size is still the
    // directory's start.
    const quint32 directoryOffset = quint32(archive.size());
    archive.append(directory);
    put32(archive, 0x06054b50);
    put16(archive, 0);
    put16(archive, 0);
    put16(archive, quint16(entries.size()));
    put16(archive, quint16(entries.size()));
    put32(archive, quint32(directory.size()));
    put32(archive, directoryOffset);
    put16(archive, 0);

    QFile file(path);
    // A failed check here returns from this function only; the calling test runs on, though
    // already marked as failed.
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(archive), qint64(archive.size()));
}

QList<ZipFixtureEntry> hostileArchive(const QByteArray &name, const QByteArray &data, ZipFixtureEntry::Kind kind)
{
    // A harmless entry comes first, so the bad one is met after a good one.
    return {{"ok/first.txt", "1", ZipFixtureEntry::File, true}, {name, data, kind, true}};
}

void addHostileArchiveRows()
{
    const auto L = ZipFixtureEntry::Symlink;
    // The calling test must already have declared its two columns: the archive's entries and the
    // offending entry's name. In the link rows the data is the link's target, while the name
    // column holds the link itself, such as "up".
    QTest::newRow("../x") << hostileArchive("../x", "x") << "../x";
    QTest::newRow("a/../../x") << hostileArchive("a/../../x", "x") << "a/../../x";
    QTest::newRow("/abs") << hostileArchive("/abs", "x") << "/abs";
    QTest::newRow("C:/x") << hostileArchive("C:/x", "x") << "C:/x";
    QTest::newRow("C:x") << hostileArchive("C:x", "x") << "C:x";
    QTest::newRow("symlink to ../..") << hostileArchive("up", "../..", L) << "up";
    QTest::newRow("symlink to /etc") << hostileArchive("etc", "/etc", L) << "etc";
}

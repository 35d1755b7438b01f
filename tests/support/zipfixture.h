#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>

// Zip archives made at test time by a small writer of our own, for tests
// that must hand an exact name to the code under test, whatever a real zip tool would do with it,
// and for the Windows build, which has no libarchive.
struct ZipFixtureEntry {
    enum Kind { File, Directory, Symlink };
    QByteArray name; // stored as is
    QByteArray data; // a file's contents, or a link's text
    Kind kind = File;
    bool utf8Flag = true;
    bool deflated = false; // compressed (deflate), else stored
};

Q_DECLARE_METATYPE(ZipFixtureEntry)

// Writes the archive; a failure fails the running test.
void writeZipFixture(const QString &path, const QList<ZipFixtureEntry> &entries);

// A harmless entry, which a one-pass unpacker would already have written, then the hostile one.
QList<ZipFixtureEntry> hostileArchive(const QByteArray &name, const QByteArray &data,
                                      ZipFixtureEntry::Kind kind = ZipFixtureEntry::File);

// The hostile archives every host refuses with the same offending name, as rows of a data table
// with the columns "entries" (QList<ZipFixtureEntry>) and "offending" (QString): names that climb
// out, absolute paths, drive letters and links pointing out.
void addHostileArchiveRows();

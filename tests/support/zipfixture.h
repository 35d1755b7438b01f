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

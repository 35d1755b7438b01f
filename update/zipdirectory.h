#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "update/archiveentries.h"

// A reader of a zip archive's central directory: what the archive will create, read without
// unpacking anything, so an archive can be judged before a tool that writes as it reads (such as
// PowerShell's Expand-Archive) touches the disk.

struct ZipDirectoryEntry {
    QByteArray rawName;
    bool utf8Flag = false;  // general purpose flag bit 11
    QString unicodePath;    // the Info-ZIP Unicode Path extra field, when present
    bool symlink = false;   // a Unix symbolic link (its data is the link text)
    bool directory = false; // the name ends with "/" (or "\")
    quint16 method = 0;
    quint32 crc = 0;
    quint64 compressedSize = 0;
    quint64 size = 0;
    quint64 localHeaderOffset = 0;
};

// The central directory of the zip file at path (ZIP64 included). False with a reason when the
// file cannot be read or is not a zip archive.
bool readZipDirectory(const QString &path, QList<ZipDirectoryEntry> &entries, QString &error);

// The entries as the safety rule sees them. Each name is judged in every reading a tool might
// give it (UTF-8 and the legacy Chinese encoding), so an entry appears once per reading. A link's
// text is read when it is stored uncompressed; a compressed one stays unknown, and is refused.
QList<ArchiveEntry> zipEntriesToJudge(const QString &path, const QList<ZipDirectoryEntry> &entries);

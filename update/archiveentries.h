#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Whether an update archive may be unpacked at all: every entry must land inside the unpack
// directory. Both hosts ask this before a single byte is written, so a hostile archive is
// refused whole instead of half unpacked.

struct ArchiveEntry {
    enum Kind { File, Directory, Symlink, Hardlink };
    // The name as stored, already decoded; "/" and "\" both count as separators.
    QString name;
    Kind kind = File;
    // A symbolic link's text, or the archive name a hard link refers to.
    QString linkTarget;
    // False when the link's text could not be read (it then cannot be judged and is refused).
    bool linkTargetKnown = true;
};

// The relative path a stored name stands for, with "/" separators and without "." segments; an
// empty result is the unpack directory itself. False for names that leave it or name another
// place: a ".." segment, a leading "/" or "\" (also "\\server\share"), a drive ("C:\x", "C:x").
bool relativeEntryPath(const QString &name, QString &path);

// True when every entry stays inside; otherwise false with the first offending entry's name. A
// symbolic link must be relative and resolve inside from its own folder, and may not climb back
// out of another link of the archive; a hard link must name an entry path that is safe itself.
// No entry may pass through a symbolic link of the archive (what it reaches there is not ours to
// judge).
bool entriesStayInside(const QList<ArchiveEntry> &entries, QString &offending);

// "更新包里有文件会被解压到更新目录之外（%1），已拒绝整个更新包。"
QString entryOutsideMessage(const QString &name);

// A stored name's text: UTF-8 when the archive says so or when the bytes are valid UTF-8 (tools
// on other systems write it without saying so); otherwise the legacy Chinese encoding that zip
// tools on Chinese Windows write (GBK, read as its superset GB18030).
QString decodeEntryName(const QByteArray &bytes, bool flaggedUtf8);
// The other reading of the same bytes, for a check that must hold whichever way a reader decodes
// them; equal to decodeEntryName's when there is only one.
QString alternateEntryName(const QByteArray &bytes, bool flaggedUtf8);

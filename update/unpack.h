#pragma once

#include <QString>

// Unpacks an update archive (a zip) into destDir, overwriting what is there. Before anything is
// written every entry is checked (archiveentries.h): an archive with one entry that would land
// outside destDir is refused whole. On Windows PowerShell's Expand-Archive unpacks; elsewhere
// libarchive does. False with the reason for the user on failure.
bool extractUpdateArchive(const QString &zipPath, const QString &destDir, QString &error);

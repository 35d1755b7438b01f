#pragma once

#include <QString>

// The plain rules of an update download: where the archive lands, what the progress dialog says.

// A byte count for people: "--" for a negative count, then GB with 2 decimals, MB with 1, KB
// with none (rounded), else whole bytes. A full stop as decimal separator, no digit grouping.
QString formatByteSize(qint64 bytes);

// The directory every update archive is downloaded into: "Kestrum_update" under tempRoot (the
// host's private temporary root).
QString updateDownloadDir(const QString &tempRoot);

// The tag from the server as part of a file name (the fallback archive name, the unpack folder):
// it may only name, never lead anywhere, so separators, ":" (drives and streams on Windows) and
// control characters become "_"; so do "[", "]", "*" and "?", which PowerShell reads as wildcards
// in the unpack destination.
QString tagAsFileName(const QString &tag);

// The archive's file name: the last component of the server's fileName, so that the archive
// always lands directly in the download directory whatever the server sends (any "/", "\" or
// drive colon counts as a separator); when that leaves no usable name (empty, "." or ".."),
// "Velora安装包制作助手-Win-<archTag>-<tagAsFileName(remoteTag)>.zip".
QString updateArchiveFileName(const QString &fileName, const QString &archTag, const QString &remoteTag);

// How far a download is: (received × 100) ÷ total, truncated, in 64-bit arithmetic; -1 when the
// server sent no size (total ≤ 0), which the dialog shows as a busy bar.
int downloadPercent(qint64 received, qint64 total);

// The dialog's line while bytes arrive: both amounts when the total is known, else the received
// amount alone.
QString downloadProgressText(qint64 received, qint64 total);

// Whether the archive at path is of the kind the in-app update unpacks: its suffix (after the
// last dot of the file name) is "zip" in any letter case.
bool isZipArchiveName(const QString &path);

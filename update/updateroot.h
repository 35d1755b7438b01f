#pragma once

#include <QString>
#include <QStringList>

// Where the new build sits inside an unpacked update archive.

// The program names a new build may carry, in the order they are looked for: this build's own
// name first, then "Kestrum-32.exe", "Kestrum-64.exe", "Kestrum.exe".
QStringList updateExecutableNames();

// The folder below extractDir that holds the new build: extractDir itself when one of names lies
// directly in it; else the shallowest folder holding one of them anywhere below (the first met by
// the walk among equally deep ones); else, without any such program, the single top folder when
// there are no loose files beside it, or extractDir when it holds anything. Empty when extractDir
// is empty.
QString findUpdateRoot(const QString &extractDir, const QStringList &names);

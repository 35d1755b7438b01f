#pragma once

#include <QString>
#include <QStringList>

// The updater mode of the executable: a copy of the program, started by the window's hand-over
// with "--apply-update", waits for the old program to end, copies the new build over the
// installation and starts it.

// True when any argument is exactly "--apply-update" (letter case counts).
bool isUpdaterInvocation(const QStringList &arguments);

// Runs the updater with the program's whole argument list (program path first) and returns the
// process exit code: 0 done (some files may have failed, the new program started), 1 invalid
// arguments, 2 nothing to copy, 3 no program found after copying, 4 the program did not start.
int runApplyUpdate(const QStringList &arguments);

// The argument after the first one equal to name (exact comparison); empty when name is absent
// or last.
QString argumentValue(const QStringList &arguments, const QString &name);

// Appends the relative paths ("dir/file") of every file below sourceDir/prefix, hidden and system
// files included, in the file system's order; directories are descended into, not listed.
void collectUpdateFiles(const QString &sourceDir, const QString &prefix, QStringList &files);

// The program names looked for in the installation after copying, first found is started: the
// "--exe" name (programName), then the names the tool has had; each name once, first place kept.
QStringList updateProgramCandidates(const QString &programName);

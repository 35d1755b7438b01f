#pragma once

#include <QString>
#include <QStringList>

// The updater mode of the executable: a copy of the program, started by the window's hand-over
// with "--apply-update", waits for the old program to end, copies the new build over the
// installation, starts it and deletes the download folder ("--cleanup", when it is the tool's own).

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

// Whether the updater may delete path after a successful update ("--cleanup"): only when it is
// the download folder the tool makes, updateDownloadDir(tempRoot) (the same after clean-up, letter
// case ignored where the host ignores it), and a real folder, not a link or junction to one.
bool isToolDownloadFolder(const QString &path, const QString &tempRoot);

// The program names looked for in the installation after copying, first found is started: the
// "--exe" name (programName), then the names the tool has had; each name once, first place kept.
QStringList updateProgramCandidates(const QString &programName);

#pragma once

#include <QString>
#include <QStringList>

class QTemporaryDir;

#include <vector>

// What the benchmarks share: their medians and their command-line options.

// The middle value (the upper one of an even count); 0 for none.
double median(std::vector<double> values);

struct BenchOptions {
    int repeats = 1;
    QString work; // empty: the benchmark makes a temporary directory
};

// "--<repeatFlag> N" (at least 1) and "--work DIR" from a program's arguments.
BenchOptions parseBenchOptions(const QStringList &arguments, const QString &repeatFlag, int defaultRepeats);

// Where a benchmark works: options.work (made when missing), else the temporary directory.
QString benchWorkDir(const BenchOptions &options, const QTemporaryDir &temporary);

// Widgets on the offscreen platform, unless the environment asks for another.
void useOffscreenPlatformByDefault();

// The compiled-in messages file written beside the scripts, as the window writes it into its
// workspace (the caller has registered the resources). False when it cannot be written.
bool writeMessagesFile(const QString &dir);

// A generated application folder: files of deterministic content that compresses like a real
// program folder (half random bytes, half repeated text) below modules/, about megabytes in all,
// and app.exe at the top. False when something cannot be written.
bool generateAppTree(const QString &dir, int files, int megabytes);

// Makes the compiler's one-time environment (its own wine prefix, off Windows) when it is not
// made yet: not part of a build as people repeat it, so benchmarks do it before their clocks
// start. False with the reason when that fails.
bool prepareCompilerOnce(const QString &iscc, QString *error);

// Points TMPDIR at a directory of the benchmark's own below work (mode 0700), so its build
// workspace is not the one another build by the same user (the tool, a test) is using.
void useOwnTemporaryDir(const QString &work);

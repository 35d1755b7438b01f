#pragma once

#include <QString>
#include <QStringList>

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

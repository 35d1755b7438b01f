#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

// A test program that stands in for the updater the hand-over starts: run with "--apply-update",
// it writes what it was started with (its arguments after the program, its working directory and
// the variables the hand-over sets) as JSON to the file named by updaterRecordVariable, and ends.
extern const char updaterRecordVariable[];

// The stand-in's whole run; main returns its result.
int recordUpdaterStart(int argc, char **argv);

// Waits (up to a minute) for the stand-in's record at path and reads it; a record that does not
// come fails the running test.
void readUpdaterRecord(const QString &path, QJsonObject &record);

// The strings of a JSON array.
QStringList jsonStrings(const QJsonValue &value);

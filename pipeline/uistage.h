#pragma once

#include <QString>
#include <QStringList>

// A build's stage 2 input: the install UI's staging directory, which the outer installer packs
// whole.

// What staging reads from the build: the snapshot taken when the build started and the choosers
// as they are when stage 1 ends.
struct StagingInput {
    QString runtimeDir;   // findRuntimeDist(); empty when the runtime is missing
    QString stageDir;     // the workspace's "ui_stage", deleted and re-made
    QString payloadExe;   // stage 1's payload_Setup.exe
    QString appName;
    QString version;
    QString publisher;
    QString defaultDir;
    QString license;
    QString homePicture;
    QString mainExe;
    QString skin;         // already defaulted ("snow")
    QString layout;       // already defaulted ("classic")
    QStringList slides;   // in strip order
};

// Assembles the staging directory and writes setup.json last. Pictures go through stagePicture:
// one that is missing or cannot be read is left out (the page shows without it), one that was
// converted or scaled is staged under the name of what it became; either adds a line to notes,
// which the build shows in its log. Everything staged so far stays on failure.
bool stageInstallUi(const StagingInput &input, QStringList &notes, QString &error);

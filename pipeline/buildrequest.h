#pragma once

#include <QString>
#include <QStringList>

#include "pipeline/fileassoc.h"

// The form as it is when a build starts, trimmed; the build works with these values to its end.
struct BuildRequest {
    QString appName;
    QString version;
    QString publisher;
    QString defaultDir;
    QString icon;
    QString license;
    QString homePicture;
    QString outputName; // the installer's name without ".exe"
    QString outputDir;
    QString sourceDir;
    QString mainExe;    // as chosen, relative to sourceDir
    FileAssocList assocs;
};

// What stage 2 reads when stage 1 has ended: the choosers and the slide strip may change while
// the payload compiles, and the installer shows them as they are then.
struct StageTwoInputs {
    QString mainExe;
    QString skin;   // empty: "snow"
    QString layout; // empty: "classic"
    QStringList slides;
};

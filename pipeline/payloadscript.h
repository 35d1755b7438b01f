#pragma once

#include <QString>

#include "pipeline/fileassoc.h"

// Input of the payload (inner, silent) installer script. Empty version, publisher, output base
// name, default directory and application id get their defaults in the generator.
struct PayloadScriptInput {
    QString appName;
    QString version;
    QString publisher;
    QString mainExe;    // relative to the application folder, normally a bare file name
    QString sourceDir;  // the application folder, installed whole
    QString compileDir; // where the compiler puts the payload
    QString outputBaseName;
    QString defaultDir;
    QString setupIcon;
    QString appId;
    FileAssocList assocs;
};

// The complete text of setup_silent.iss: line-feed line ends, no byte order mark (the writer
// adds it). Paths are written in the compiler's form (platform/host.h).
//
// Refuses (false, error set, script untouched) an application folder that is empty or not a
// full path: the script installs "<folder>\*" recursively, and "\*" is the root of a drive.
bool buildPayloadScript(const PayloadScriptInput &input, QString &script, QString &error);

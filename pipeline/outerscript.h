#pragma once

#include <QString>

// Input of the outer shell installer script: it unpacks the staged install UI into a temporary
// directory and runs Orvane.exe there.
struct OuterScriptInput {
    QString appName;
    QString version;
    QString publisher;
    QString compileDir;     // where the compiler puts the finished installer
    QString outputBaseName; // installer file name without ".exe"
    QString setupIcon;
    QString stagingDir;     // the directory packed whole; payload_Setup.exe at its top is stored as it is
};

// The complete text of setup_outer.iss: line-feed line ends, no byte order mark.
QString buildOuterScript(const OuterScriptInput &input);

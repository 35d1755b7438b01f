#pragma once

#include <QList>
#include <QString>
#include <QStringList>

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

// What the payload installs, in the rules the script generator writes and the verification of a
// finished installer checks against.

// Name patterns ("?" one character) of the files at the top of the application folder that the
// payload leaves out: an earlier installation's uninstaller, which would replace the one the
// payload writes.
QStringList payloadExcludedTopLevelPatterns();

// Whether the payload leaves out the file at this path below the application folder ("/" or "\"
// separators). Only names at the folder's top match the patterns; compared without regard to case.
bool payloadLeavesOut(const QString &relativePath);

// One association the payload registers.
struct PayloadAssoc {
    QString ext;        // normalised, ".mydoc"
    QString progId;
    QString iconSource; // the .ico file's absolute path on this host
    QString iconTarget; // where it is installed, relative to the application folder, "\" separators
    bool packedSeparately = false; // from outside the folder: installed as iconTarget by a [Files] line of its own
};

// The associations the payload registers, in the form's order: those with a usable extension and
// an existing icon file. An icon inside the application folder is installed with it; one from
// elsewhere becomes "assoc_<n>.ico" beside the program, n counting the accepted associations from 1.
// An empty appId stands for appIdFor(appName).
QList<PayloadAssoc> payloadAssociations(const QString &appName, const QString &appId, const QString &sourceDir,
                                        const FileAssocList &assocs);

// The name of the payload's uninstall key below "...\CurrentVersion\Uninstall". The script
// writes "AppId={{<id>}}": "{{" stands for one brace and the closing pair stays as it is, so the id
// the installer keeps, and names its key after, is "{<id>}}".
QString payloadUninstallKeyName(const QString &appId);

// The version and publisher the payload records when the form leaves them empty.
QString payloadVersion(const QString &version);
QString payloadPublisher(const QString &publisher);

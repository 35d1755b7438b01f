#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "pipeline/buildrequest.h"

// What a finished installer must put on a Windows machine, derived from the build's request by
// the same rules the payload's script is written by (pipeline/payloadscript.h).

struct ExpectedFile {
    QString relativePath; // below the application folder, "/" separators
    qint64 size = 0;
};

struct ExpectedAssoc {
    QString ext;        // ".mydoc"
    QString progId;
    QString iconTarget; // the installed icon, relative to the application folder, "\" separators
    qint64 iconSize = 0;
};

struct InstallExpectation {
    QString appName;
    QString appId;
    QString version;
    QString publisher;
    QString mainExe;              // relative to the application folder, "/" separators
    QList<ExpectedFile> files;    // every packed file, sorted by path
    QList<ExpectedAssoc> assocs;
    QString listingError;         // set when the source folder could not be listed
};

// The expectation for a build of this request: the application folder listed the way the payload
// packs it (hidden and dot files included, the top-level uninstaller files left out) and the
// associations the payload accepts.
InstallExpectation expectationFor(const BuildRequest &request);

// The Start-menu shortcuts the payload creates, relative to the common Programs folder ("\"
// separators, ".lnk" included): the program and its uninstaller, in a group named after the
// application.
QStringList expectedShortcuts(const InstallExpectation &expectation);

// The payload's uninstall key below HKEY_LOCAL_MACHINE (64-bit view).
QString expectedUninstallKey(const InstallExpectation &expectation);

#pragma once

#include <QString>
#include <QStringList>

// What choosing a tool folder fills in: the folder's name as the application name, the install
// directory and installer name derived from that name, and the folder's executables.

// The last component of a folder path (either separator); empty for a drive or file-system root.
QString folderNameOf(const QString &folder);

// "{autopf}\<name>" and "<name>_Setup". A field still follows the application name while it is
// empty or has this shape: the install directory begins with "{autopf}\", the installer name
// ends with "_Setup" (both case-sensitive). A user who replaced it keeps the replacement.
QString derivedInstallDir(const QString &appName);
QString derivedOutputName(const QString &appName);
bool installDirFollowsName(const QString &text);
bool outputNameFollowsName(const QString &text);

// Names of uninstallers that a folder copied out of an installation brings along; they are
// never the main program.
bool looksLikeUninstaller(const QString &fileName);

// The executables that can be the main program, relative to the folder with "/" between a
// sub-folder and the file: those directly in the folder first, then those one level down,
// each group sorted by name without regard to case. Hidden files and folders are left out, and
// so are uninstallers. Unreadable folders contribute nothing.
QStringList listMainExecutables(const QString &folder);

// The entry to choose by default: the first whose file name without its last suffix equals the
// application name (ignoring case), else the first; -1 for an empty list.
int defaultMainExecutable(const QStringList &entries, const QString &appName);

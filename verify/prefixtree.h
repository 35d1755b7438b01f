#pragma once

#include <QHash>
#include <QString>

// A wine prefix's files as the verification sees them: it links drive Z: to the file system's
// root and the user's folders to the home directory, so nothing here follows a link.

// Every path below root (files, folders, links; hidden ones included; links not followed),
// relative, "/" separators, mapped to whether it is a folder.
QHash<QString, bool> listTree(const QString &root);

// Removes a directory with everything below it without following any link inside it; only the
// links go. True when nothing of it is left.
bool removeTreeWithoutFollowingLinks(const QString &directory);

#pragma once

#include <QString>

#include <functional>

// Who owns a file extension on this computer, as the window asks it: the host's registry
// lookup (extensionOwner), unless a test has put its own answer in place.
using ExtensionOwnerLookup = std::function<QString(const QString &dottedExt)>;

// Replaces the lookup; an empty function restores the host's.
void setExtensionOwnerLookup(ExtensionOwnerLookup lookup);

QString lookUpExtensionOwner(const QString &dottedExt);

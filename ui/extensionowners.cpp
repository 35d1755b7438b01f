/*
 * Answers who owns an extension through a replaceable lookup, consulted anew at each call, with
 * the host's extensionOwner as the fallback.
 */
#include "ui/extensionowners.h"

#include "platform/host.h"

namespace {

ExtensionOwnerLookup &installedLookup()
{
    static ExtensionOwnerLookup lookup;
    return lookup;
}

} // namespace

void setExtensionOwnerLookup(ExtensionOwnerLookup lookup)
{
    installedLookup() = std::move(lookup);
}

QString lookUpExtensionOwner(const QString &dottedExt)
{
    return installedLookup() ? installedLookup()(dottedExt) : extensionOwner(dottedExt);
}

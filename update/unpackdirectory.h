#pragma once

#include <QString>

// The folder an update archive is unpacked into: downloadDir/"extract_<tag>". The tag comes from
// the update server's reply, and this folder is deleted before every unpacking, so the tag may
// only name a folder, never a path: it goes in as tagAsFileName() (download.h) makes it.
QString unpackDirectory(const QString &downloadDir, const QString &tag);

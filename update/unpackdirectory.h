#pragma once

#include <QString>

// The folder an update archive is unpacked into: downloadDir/"extract_<tag>". The tag comes from
// the update server's reply, and this folder is deleted before every unpacking, so the tag may
// only name a folder, never a path: separators (and ":", which names drives and streams on
// Windows) and control characters become "_".
QString unpackDirectory(const QString &downloadDir, const QString &tag);

/*
 * Builds the unpack folder's path as text; creating or emptying it is the caller's job.
 */
#include "update/unpackdirectory.h"

#include <QDir>

#include "update/download.h"

QString unpackDirectory(const QString &downloadDir, const QString &tag)
{
    return QDir(downloadDir).filePath(QStringLiteral("extract_") + tagAsFileName(tag));
}

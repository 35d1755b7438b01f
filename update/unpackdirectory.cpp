#include "update/unpackdirectory.h"

#include <QDir>

QString unpackDirectory(const QString &downloadDir, const QString &tag)
{
    QString name = QStringLiteral("extract_") + tag;
    for (QChar &c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20)
            c = QLatin1Char('_');
    }
    return QDir(downloadDir).filePath(name);
}

#include "update/download.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

QString formatByteSize(qint64 bytes)
{
    constexpr qint64 kb = 1024;
    constexpr qint64 mb = kb * 1024;
    constexpr qint64 gb = mb * 1024;
    if (bytes < 0)
        return QStringLiteral("--");
    // QString::number formats without the locale: a full stop and no grouping, as wanted.
    if (bytes >= gb)
        return QStringLiteral("%1 GB").arg(QString::number(double(bytes) / gb, 'f', 2));
    if (bytes >= mb)
        return QStringLiteral("%1 MB").arg(QString::number(double(bytes) / mb, 'f', 1));
    if (bytes >= kb)
        return QStringLiteral("%1 KB").arg(QString::number(double(bytes) / kb, 'f', 0));
    return QStringLiteral("%1 B").arg(bytes);
}

QString updateDownloadDir(const QString &tempRoot)
{
    return QDir(tempRoot).filePath(QStringLiteral("Kestrum_update"));
}

QString tagAsFileName(const QString &tag)
{
    static const QString replaced = QStringLiteral("/\\:[]*?");
    QString name = tag;
    for (QChar &c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || replaced.contains(c))
            c = QLatin1Char('_');
    }
    return name;
}

QString updateArchiveFileName(const QString &fileName, const QString &archTag, const QString &remoteTag)
{
    // The name comes from the server: only its last component may decide where the file goes. A
    // drive colon counts as a separator too, since "C:name" would leave the directory on Windows.
    static const QRegularExpression separators(QStringLiteral("[/\\\\:]"));
    const QString last = fileName.split(separators).constLast();
    if (!last.isEmpty() && last != QLatin1String(".") && last != QLatin1String(".."))
        return last;
    return QStringLiteral("Velora安装包制作助手-Win-%1-%2.zip").arg(archTag, tagAsFileName(remoteTag));
}

int downloadPercent(qint64 received, qint64 total)
{
    if (total <= 0)
        return -1;
    return int((received * 100) / total);
}

QString downloadProgressText(qint64 received, qint64 total)
{
    if (total <= 0)
        return QStringLiteral("正在下载更新包… %1").arg(formatByteSize(received));
    return QStringLiteral("正在下载更新包… %1 / %2").arg(formatByteSize(received), formatByteSize(total));
}

bool isZipArchiveName(const QString &path)
{
    return QFileInfo(path).suffix().toLower() == QLatin1String("zip");
}

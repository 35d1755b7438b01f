#include "pipeline/innoscript.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QRegularExpression>

#include "platform/host.h"

QString escapeInno(const QString &value)
{
    return QString(value).replace(QLatin1Char('"'), QLatin1String("\"\""));
}

QString appIdFor(const QString &name)
{
    // Surrounding spaces are not part of the name; ignoring them keeps the id (and with it the
    // uninstall entry that later versions of the same application replace) stable.
    const QString hex =
        QString::fromLatin1(QCryptographicHash::hash(name.trimmed().toUtf8(), QCryptographicHash::Md5).toHex());
    return QStringLiteral("%1-%2-%3-%4-%5")
        .arg(hex.mid(0, 8), hex.mid(8, 4), hex.mid(12, 4), hex.mid(16, 4), hex.mid(20, 12));
}

QString normalizeAssocExt(const QString &text)
{
    QString ext = text.trimmed().toLower();
    int dots = 0;
    while (dots < ext.size() && ext.at(dots) == QLatin1Char('.'))
        ++dots;
    ext.remove(0, dots);

    // The extension becomes part of registry key names and of the ProgID, so only characters that
    // are safe in both survive.
    static const QRegularExpression unsafe(QStringLiteral("[^a-z0-9_\\-]"));
    ext.remove(unsafe);
    if (ext.isEmpty())
        return QString();
    return QLatin1Char('.') + ext;
}

QString progIdFor(const QString &appName, const QString &ext, const QString &appId)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._\\-]"));
    const QString name = appName.trimmed();
    QString base = name;
    base.replace(unsafe, QStringLiteral("_"));
    if (base.isEmpty())
        base = QStringLiteral("App");
    // A name that lost characters no longer tells applications apart: every Chinese name of the
    // same length becomes the same row of "_", and two applications sharing a ProgID take over
    // each other's file type and delete it when either is uninstalled. The start of the
    // application id (derived from the whole name, and the same for every version) keeps them
    // apart; names that keep every character keep their plain ProgID.
    if (base != name && !name.isEmpty()) {
        const QString id = appId.isEmpty() ? appIdFor(name) : appId;
        base += QLatin1Char('_') + id.left(8);
    }

    QString suffix = ext;
    if (suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    return base + QLatin1Char('.') + suffix;
}

QString setupIconLine(const QString &iconPath)
{
    if (iconPath.isEmpty())
        return QString();
    const QFileInfo info(iconPath);
    if (!info.exists())
        return QString();
    // Absolute, so the compiler finds the same file whose existence was just checked instead of
    // resolving a relative path against the script's folder.
    return QStringLiteral("SetupIconFile=") + compilerPath(info.absoluteFilePath());
}

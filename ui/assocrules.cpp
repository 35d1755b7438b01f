#include "ui/assocrules.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include "pipeline/scriptsafety.h"

namespace {

QString withoutLeadingDots(const QString &lowered)
{
    int dots = 0;
    while (dots < lowered.size() && lowered.at(dots) == QLatin1Char('.'))
        ++dots;
    return lowered.mid(dots);
}

bool isIcoFile(const QString &path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("ico"), Qt::CaseInsensitive) == 0;
}

// The installer's registry entries carry only these characters; anything else would be dropped
// from the key name, registering a different extension from the one typed (or none at all).
bool registrableExt(const QString &bare)
{
    static const QRegularExpression allowed(QStringLiteral("^[a-z0-9_\\-]+$"));
    return allowed.match(bare).hasMatch();
}

} // namespace

QString assocExtKey(const QString &typed)
{
    const QString bare = withoutLeadingDots(typed.trimmed().toLower());
    return registrableExt(bare) ? QLatin1Char('.') + bare : QString();
}

AssocRowMarks assocRowMarks(const QString &extText, const QString &iconText)
{
    const QString ext = extText.trimmed();
    const QString icon = iconText.trimmed();
    // The same tests the build applies to the icon, the path's script safety included, so a row
    // that looks fine is never refused by the build.
    const bool iconUsable = icon.isEmpty() || (QFileInfo::exists(icon) && isIcoFile(icon) && isScriptSafeText(icon));
    const bool extUsable = ext.isEmpty() || !assocExtKey(ext).isEmpty();

    AssocRowMarks marks;
    marks.extBad = !extUsable || (ext.isEmpty() && !icon.isEmpty());
    marks.iconBad = !iconUsable || (icon.isEmpty() && !ext.isEmpty());
    marks.iconShown = iconUsable && !icon.isEmpty();
    return marks;
}

FileAssocList collectAssocRows(const QList<AssocRowText> &rows, QString *error)
{
    FileAssocList result;
    QSet<QString> seen;
    auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        return FileAssocList();
    };

    for (const AssocRowText &row : rows) {
        const QString ext = row.ext.trimmed();
        const QString icon = row.icon.trimmed();
        const int n = row.number;
        if (ext.isEmpty() && icon.isEmpty())
            continue;
        if (ext.isEmpty())
            return fail(QStringLiteral("关联第 %1 行：请填写文件后缀。").arg(n));
        if (icon.isEmpty())
            return fail(QStringLiteral("关联第 %1 行：请选择对应的 .ico 图标。").arg(n));
        if (!QFileInfo::exists(icon))
            return fail(QStringLiteral("关联第 %1 行：图标文件不存在。").arg(n));
        if (!isIcoFile(icon))
            return fail(QStringLiteral("关联第 %1 行：请使用 .ico 图标文件。").arg(n));
        // The icon's path is written into the payload script.
        if (!isScriptSafeText(icon))
            return fail(QStringLiteral("关联第 %1 行：图标路径含有不允许的字符（换行等控制字符或“{#”）。").arg(n));
        const QString bare = withoutLeadingDots(ext.toLower());
        if (bare.isEmpty())
            return fail(QStringLiteral("关联第 %1 行：后缀无效。").arg(n));
        if (!registrableExt(bare))
            return fail(QStringLiteral("关联第 %1 行：后缀只能包含英文字母、数字、“_”和“-”。").arg(n));
        const QString key = QLatin1Char('.') + bare;
        if (seen.contains(key))
            return fail(QStringLiteral("关联第 %1 行：后缀 %2 重复。").arg(n).arg(key));
        seen.insert(key);
        result << FileAssocEntry{key, QDir::toNativeSeparators(icon)};
    }
    return result;
}

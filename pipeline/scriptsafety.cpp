/*
 * Tests form text without altering it: script values and names go through separate scans, and both
 * refuse control characters.
 */
#include "pipeline/scriptsafety.h"

namespace {

bool breaksScriptStructure(QChar c)
{
    switch (c.category()) {
    case QChar::Other_Control:       // C0 and C1 controls, among them CR, LF and TAB
    case QChar::Separator_Line:      // U+2028
    case QChar::Separator_Paragraph: // U+2029
        return true;
    default:
        return false;
    }
}

} // namespace

bool isScriptSafeText(const QString &text)
{
    // Matches the pair anywhere: "a{#b" fails, while a lone "{" or "#" passes.
    if (text.contains(QLatin1String("{#")))
        return false;
    for (const QChar c : text)
        if (breaksScriptStructure(c))
            return false;
    return true;
}

QString firstUnsafeField(const QList<ScriptField> &fields)
{
    for (const ScriptField &field : fields)
        if (!isScriptSafeText(field.value))
            return field.label;
    // Labels must not be empty, or a failing field would look like this result.
    return QString();
}

namespace {

bool containsAnyOf(const QString &text, const QString &characters)
{
    // Empty text never enters the loop, so both name checks accept an empty name.
    for (const QChar c : text)
        if (characters.contains(c) || c.category() == QChar::Other_Control)
            return true;
    return false;
}

} // namespace

bool isWindowsFileName(const QString &name)
{
    return !containsAnyOf(name, QStringLiteral("\\/:*?\"<>|"));
}

bool appNameFitsScripts(const QString &name)
{
    return !containsAnyOf(name, QStringLiteral("\\/:*?\"<>|{}"));
}

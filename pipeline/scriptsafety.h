#pragma once

#include <QList>
#include <QString>

// Text the form hands to the script generators must not change a script's structure: no line
// break or other control character, and no "{#" (the preprocessor's inline expansion, which runs
// code at compile time).
bool isScriptSafeText(const QString &text);

struct ScriptField {
    QString label; // as the form shows it, e.g. "应用名称"
    QString value;
};

// The label of the first field whose value is not script-safe, or an empty string.
QString firstUnsafeField(const QList<ScriptField> &fields);

// A name Windows can give a file: none of \ / : * ? " < > | and no control character.
bool isWindowsFileName(const QString &name);

// An application name becomes folder and shortcut names and is written into the scripts, where
// "{" and "}" start constants: a Windows file name without braces.
bool appNameFitsScripts(const QString &name);

#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QApplication;

// Tells whether the window system has a font that matches the given one exactly.
using FontMatcher = std::function<bool(const QFont &)>;

// The interface font: "Microsoft YaHei UI" 9 pt, else "Microsoft YaHei" 9 pt, else none (Qt's
// default stays). Taking the matcher as a parameter lets the rule run against a stand-in font set.
std::optional<QFont> chooseApplicationFont(const FontMatcher &exactMatch);

// The real window system's answer.
bool systemHasExactFont(const QFont &font);

// Name, organisation and version: what decides where per-user data lives. The command line,
// which has no window, takes only these.
void applyApplicationNames();

// Name, organisation, version, window icon and interface font. The names decide where per-user
// data lives, so they must stay the same from run to run.
void applyApplicationIdentity(QApplication &app, const FontMatcher &exactMatch = systemHasExactFont);

// Qt's own texts (the standard buttons of message boxes, the file dialogs) in Simplified Chinese
// like the rest of the interface, whatever the system's language: qtbase_zh_CN.qm from the first
// of dirs that has it, installed on app for its lifetime. False when none has it; Qt's English
// texts stay.
bool installQtChineseTranslation(QApplication &app, const QStringList &dirs);

// Where that translation is looked for: "translations" beside the program (the deployed Windows
// folder), then Qt's own translations directory (Debian's qttranslations5-l10n).
QStringList qtTranslationDirs();

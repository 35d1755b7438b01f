#pragma once

#include <QFont>
#include <QString>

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

// Name, organisation, version, window icon and interface font. The names decide where per-user
// data lives, so they must stay the same from run to run.
void applyApplicationIdentity(QApplication &app, const FontMatcher &exactMatch = systemHasExactFont);

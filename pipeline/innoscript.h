#pragma once

#include <QString>

// Small helpers shared by the two script generators.

// The value with every double quote doubled, for values the script puts between double quotes.
QString escapeInno(const QString &value);

// A GUID-shaped id derived from the MD5 of the trimmed name's UTF-8 bytes, e.g. "abc" gives
// "90015098-3cd2-4fb0-d696-3f7d28e17f72". The same name always gives the same id.
QString appIdFor(const QString &name);

// ".mydoc" for ".MyDoc", " ..mydoc ", "mydoc"; empty when nothing of [a-z0-9_-] is left.
QString normalizeAssocExt(const QString &text);

// The registry ProgID of an association: the trimmed app name with every character outside
// [A-Za-z0-9._-] replaced by "_" ("App" when empty), ".", the extension without its dot. When
// the name lost characters that way, "_" and the first 8 digits of the application id follow the
// name (appId empty: appIdFor(appName)), so "星河笔记" and "月光相册" do not share one ProgID.
QString progIdFor(const QString &appName, const QString &ext, const QString &appId = QString());

// The setup-icon line both scripts carry when the icon file exists, else an empty string.
QString setupIconLine(const QString &iconPath);

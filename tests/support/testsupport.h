#pragma once

#include <QByteArray>
#include <QString>

class QComboBox;
class QObject;
class QWidget;

// The visible text of a label, button, line edit (its text) or group box (its title).
QString widgetText(const QWidget *widget);

// Finds a widget below root by reference: "objectName", "label:text", "button:text" (widgets
// added in code often carry no object name) or "parent:objectName" (the row widget that holds
// the named one). Null when nothing matches.
QWidget *resolveWidget(const QObject *root, const QString &ref);

// The combo box below root whose first item has the given text (the skin and layout choosers
// carry no object names).
QComboBox *comboWithFirstItem(const QObject *root, const QString &text);

// Writes bytes to path, creating the missing directories; a failure fails the running test.
void writeTestFile(const QString &path, const QByteArray &bytes);

// A file's bytes, or "<unreadable>" when it cannot be opened.
QByteArray readTestFile(const QString &path);

#pragma once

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

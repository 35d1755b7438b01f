#pragma once

#include <QString>

class QObject;
class QWidget;

// Looks a child up by object name and fails the running test when it is missing.
QWidget *requireWidget(const QObject *root, const QString &objectName);

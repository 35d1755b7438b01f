#include "support/testsupport.h"

#include <QWidget>
#include <QtTest>

QWidget *requireWidget(const QObject *root, const QString &objectName)
{
    auto *widget = root->findChild<QWidget *>(objectName);
    if (!widget)
        qWarning("no widget named %s", qPrintable(objectName));
    return widget;
}

#include "update/applyupdate.h"

// SKELETON: the updater mode follows.
bool isUpdaterInvocation(const QStringList &arguments)
{
    return arguments.contains(QStringLiteral("--apply-update"), Qt::CaseSensitive);
}
int runApplyUpdate(const QStringList &) { return 1; }
QString argumentValue(const QStringList &, const QString &) { return QString(); }
void collectUpdateFiles(const QString &, const QString &, QStringList &) {}

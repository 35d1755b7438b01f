// After the download: unpacking, finding the new build and handing over to the updater.
#include "ui/kstool.h"

// SKELETON: unpacking and the hand-over follow.
void ksTool::installDownloadedUpdate() {}
bool ksTool::extractUpdateZip(const QString &, const QString &, QString &) { return false; }
QString ksTool::findUpdateRoot(const QString &) const { return QString(); }
bool ksTool::launchUpdater(const QString &, QString &) { return false; }

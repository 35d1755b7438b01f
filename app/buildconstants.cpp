/*
 * Puts "v" before versionNumber, the form applyApplicationNames gives Qt.
 */
#include "buildconstants.h"

QString versionText()
{
    return QStringLiteral("v%1").arg(versionNumber);
}

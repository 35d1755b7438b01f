/*
 * Forces the kestrum resource data to be linked in and registered.
 */
#include "resources/resources.h"

#include <QtGlobal>

void registerKestrumResources()
{
    Q_INIT_RESOURCE(kestrum);
}

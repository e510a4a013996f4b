#include "station/scan.h"

#include "ship/core/ship.h"
#include "space/world/objmgr.h"

void scanInitStrings() {}
void scanShutdown() {}

const char* scanGetTargetName(const ShipRecord* /*ship*/, const void* target, int kind) {
    if (!target) return "";
    if (kind == kScanShip) return static_cast<const ShipRecord*>(target)->name;
    return objmgrGetName(static_cast<const SpaceObject*>(target));
}

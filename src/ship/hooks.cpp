#include "ship/hooks.h"

#include "ship/bridge/display.h"
#include "ship/bridge/target.h"
#include "ship/control/control.h"
#include "ship/control/viewdir.h"
#include "ship/core/ship.h"
#include "space/hooks.h"

namespace {

float shipSpeed(const ShipRecord* ship) { return ship->speed; }

const void* targetedSpaceObject(const ShipRecord* ship) {
    const TargetRecord* target = shipGetCurrentTarget(ship);
    return target && target->type == kTargetObject ? target->pointer : nullptr;
}

}  // namespace

void shipInstallHooks() {
    static constexpr WorldShipHooks kWorld = {shipGetPlayer,
                                              shipGetObject3D,
                                              shipGetFlags,
                                              shipSpeed,
                                              targetedSpaceObject,
                                              shipAddBlip,
                                              shipBlockShieldsAll,
                                              shipDeleteCallback,
                                              shipRemoveDeleteCallback,
                                              shipResetViewDirection};
    worldSetShipHooks(&kWorld);
}

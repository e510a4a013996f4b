#include "ship/control/alert.h"

#include "ship/core/ship.h"

void shipSetAlert(ShipRecord* ship, u32 level) {
    if (!ship) return;
    ship->flags &= ~kShipAlertMask;
    if (level == kShipRedAlert || level == kShipYellowAlert || level == kShipGreenAlert)
        ship->flags |= level;
}

void shipCombatRegister(ShipRecord* /*firer*/) {}

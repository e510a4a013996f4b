#include "ship/control/probe.h"

#include "ship/core/ship.h"

void shipLaunchProbe(ShipRecord* ship) {
    if (ship) ship->flags &= ~kShipLaunchProbe;
}

// Alerts (red, yellow, green), the view direction of the player's camera
// and the combat-music driver.
// STAND-IN until the module is built: shipSetAlert only sets the alert bit
// (0x20000 red, 0x40000 yellow, 0x80000 green; any other level clears
// them), shipCombatRegister does nothing. Listed under "Stand-ins" in
// docs/ARCHITECTURE.md.
#pragma once

#include "host/types.h"

struct ShipRecord;

void shipSetAlert(ShipRecord* ship, u32 level);
// After every accepted fire request: the firer and its target join the
// combat table when one of them is the player's ship.
void shipCombatRegister(ShipRecord* firer);

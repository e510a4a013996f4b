// Disabling and re-enabling a whole ship; the tractor beam's release.
// STAND-IN until the module is built: the functions only record their calls
// (for tests). Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

#include <vector>

struct ShipRecord;

void shipDisable(ShipRecord* ship);
void shipEnable(ShipRecord* ship);
void shipReleaseTractor(ShipRecord* ship);

struct ShipDisableCall {
    const char* function;
    const ShipRecord* ship;
};
const std::vector<ShipDisableCall>& shipDisableCalls();
void shipDisableReset();

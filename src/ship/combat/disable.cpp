#include "ship/combat/disable.h"

namespace {
std::vector<ShipDisableCall> g_calls;
}

void shipDisable(ShipRecord* ship) { g_calls.push_back({"shipDisable", ship}); }
void shipEnable(ShipRecord* ship) { g_calls.push_back({"shipEnable", ship}); }
void shipReleaseTractor(ShipRecord* ship) { g_calls.push_back({"shipReleaseTractor", ship}); }
const std::vector<ShipDisableCall>& shipDisableCalls() { return g_calls; }
void shipDisableReset() { g_calls.clear(); }

#include "ship/combat/death.h"

namespace {
std::vector<ShipDeathCall> g_calls;
}

void shipKill(ShipRecord* ship) { g_calls.push_back({"shipKill", ship}); }
void shipBlowOffResource(ShipResource* resource) {
    g_calls.push_back({"shipBlowOffResource", resource});
}
const std::vector<ShipDeathCall>& shipDeathCalls() { return g_calls; }
void shipDeathReset() { g_calls.clear(); }

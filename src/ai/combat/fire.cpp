#include "ai/combat/fire.h"

namespace {
std::vector<FireCall> g_calls;
}

void FireAtCurrentTarget(ShipRecord* ship, int target, int mode) {
    g_calls.push_back({ship, target, mode});
}
const std::vector<FireCall>& fireStandInCalls() { return g_calls; }
void fireStandInReset() { g_calls.clear(); }

int shipWeaponLockPoint(ShipRecord* /*ship*/, int /*weapon*/, Point3D* /*point*/) { return 0; }

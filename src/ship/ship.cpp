#include "ship/ship.h"

#include "ship/core/resource.h"
#include "space/effects/tractor.h"
#include "space/effects/warp.h"
#include "space/weapons/shot.h"
#include "space/weapons/zeltor.h"

namespace {
std::vector<ShipStandInCall> g_calls;

ShipResource* mountOf(ShipResource* weapon, int n) {
    if (!weapon || n < 0) return nullptr;
    if (weapon->subCount == 0) return weapon;
    return n < weapon->subCount ? weapon->subResources[n] : nullptr;
}
}  // namespace

void shipUpdateAll() {
    warpUpdateEffects();
    tractorUpdateAll();
}
void shipDrawAll() { tractorDrawAll(); }
void shipPreDraw() {}
void shipDrawOverlays() {}
void shipDrawBridgeDisplay() {}
void shipCheckWeaponHits(ShipRecord* ship) {
    zeltorCheckHits(ship);
    shotCheckHits(ship);
}
void shipCollideShips(ShipRecord* /*a*/, ShipRecord* /*b*/) {}
void shipCollideObject(ShipRecord* /*ship*/, SpaceObject* /*object*/) {}
void shipPauseSounds(int /*pause*/) {}
void shipAddBlip(const Point3D* /*position*/, int /*highlight*/, int /*colour1*/, int /*colour2*/,
                 int /*colour3*/, float /*radius1*/, float /*radius2*/, float /*radius3*/) {}

void shipSetCameraMode(ShipRecord* ship, int mode) {
    g_calls.push_back({"shipSetCameraMode", ship, mode});
}
void shipEnterBridge(ShipRecord* ship) { g_calls.push_back({"shipEnterBridge", ship, 0}); }
void shipEnterBridgeScreen(ShipRecord* ship, const char* /*screenName*/) {
    g_calls.push_back({"shipEnterBridgeScreen", ship, 0});
}
void shipMakePlayer(ShipRecord* ship) {
    g_calls.push_back({"shipMakePlayer", ship, 0});
    shipSetPlayerPointer(ship);
}
const std::vector<ShipStandInCall>& shipStandInCalls() { return g_calls; }
void shipStandInReset() { g_calls.clear(); }

ShipResource* shipGetPrimaryMount(const ShipRecord* ship, int n) {
    return ship ? mountOf(ship->primaryWeapon, n) : nullptr;
}
ShipResource* shipGetSecondaryMount(const ShipRecord* ship, int n) {
    return ship ? mountOf(ship->secondaryWeapon, n) : nullptr;
}

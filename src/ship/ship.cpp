#include "ship/ship.h"

#include "game/toolkit/screen.h"
#include "game/toolkit/window.h"
#include "ship/bridge/screen.h"
#include "ship/core/resource.h"
#include "space/effects/tractor.h"
#include "space/effects/warp.h"

namespace {
std::vector<ShipStandInCall> g_calls;
ShipRecord* g_externalCamera = nullptr;
int g_showScreenCalls = 0;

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
void shipCheckWeaponHits(ShipRecord* /*ship*/) {}
void shipCollideShips(ShipRecord* /*a*/, ShipRecord* /*b*/) {}
void shipCollideObject(ShipRecord* /*ship*/, SpaceObject* /*object*/) {}
void shipPauseSounds(int /*pause*/) {}
void shipAddBlip(const Point3D* /*position*/, int /*highlight*/, int /*colour1*/, int /*colour2*/,
                 int /*colour3*/, float /*radius1*/, float /*radius2*/, float /*radius3*/) {}

void shipSetCameraMode(ShipRecord* ship, int mode) {
    g_calls.push_back({"shipSetCameraMode", ship, mode});
}
void shipEnterBridge(ShipRecord* ship) { g_calls.push_back({"shipEnterBridge", ship, 0}); }
void shipEnterBridgeScreen(ShipRecord* ship, const u8* palette) {
    g_calls.push_back({"shipEnterBridgeScreen", ship, 0});
    if (!ship || !ship->screens) return;
    if (ship->screens->window == -1) ship->screens->window = windowGetCurrent();
    if (ship->screens->window != -1) setupStationScreen(ship, palette);
}
void shipMakePlayer(ShipRecord* ship) {
    g_calls.push_back({"shipMakePlayer", ship, 0});
    shipSetPlayerPointer(ship);
}
const std::vector<ShipStandInCall>& shipStandInCalls() { return g_calls; }
void shipStandInReset() {
    g_calls.clear();
    g_externalCamera = nullptr;
    g_showScreenCalls = 0;
}

ShipRecord* shipCreate(const char* name, float x, float y, float z) {
    ShipRecord* ship = shipAlloc();
    shipCopyName(ship->name, name);
    shipCopyName(ship->defName, name);
    (void)x, (void)y, (void)z;
    return ship;
}

void shipSetExternalCamera(ShipRecord* ship) { g_externalCamera = ship; }
ShipRecord* shipGetExternalCamera() {
    // A camera that has left the list is forgotten.
    for (ShipRecord* s = shipGetNext(nullptr); s; s = shipGetNext(s))
        if (s == g_externalCamera) return s;
    return nullptr;
}

void shipShowScreen(BridgeScreen* /*screen*/) { ++g_showScreenCalls; }
int shipShowScreenCalls() { return g_showScreenCalls; }

ShipResource* shipGetPrimaryMount(const ShipRecord* ship, int n) {
    return ship ? mountOf(ship->primaryWeapon, n) : nullptr;
}
ShipResource* shipGetSecondaryMount(const ShipRecord* ship, int n) {
    return ship ? mountOf(ship->secondaryWeapon, n) : nullptr;
}

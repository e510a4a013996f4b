#include "ship/ship.h"

#include "game/toolkit/screen.h"
#include "game/toolkit/window.h"
#include "ship/bridge/screen.h"

namespace {
ShipRecord* g_externalCamera = nullptr;
int g_showScreenCalls = 0;
}  // namespace

void shipUpdateAll() {}
void shipDrawAll() {}
void shipPreDraw() {}
void shipDrawOverlays() {}
void shipDrawBridgeDisplay() {}
void shipCheckWeaponHits(ShipRecord* /*ship*/) {}
void shipCollideShips(ShipRecord* /*a*/, ShipRecord* /*b*/) {}
void shipCollideObject(ShipRecord* /*ship*/, SpaceObject* /*object*/) {}
void shipPauseSounds(int /*pause*/) {}
void shipAddBlip(const Point3D* /*position*/, int /*highlight*/, int /*colour1*/, int /*colour2*/,
                 int /*colour3*/, float /*radius1*/, float /*radius2*/, float /*radius3*/) {}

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

void shipEnterBridgeScreen(ShipRecord* ship, const u8* palette) {
    if (!ship || !ship->screens) return;
    if (ship->screens->window == -1) ship->screens->window = windowGetCurrent();
    if (ship->screens->window != -1) setupStationScreen(ship, palette);
}

void shipStandInReset() {
    g_externalCamera = nullptr;
    g_showScreenCalls = 0;
}

#include "ship/ship.h"

#include "game/toolkit/screen.h"
#include "game/toolkit/window.h"
#include "ship/bridge/screen.h"
#include "space/effects/tractor.h"

namespace {
int g_showScreenCalls = 0;
}

void shipDrawAll() { tractorDrawAll(); }
void shipPreDraw() {}
void shipDrawOverlays() {}
void shipDrawBridgeDisplay() {}
void shipAddBlip(const Point3D* /*position*/, int /*highlight*/, int /*colour1*/, int /*colour2*/,
                 int /*colour3*/, float /*radius1*/, float /*radius2*/, float /*radius3*/) {}

void shipEnterBridgeScreen(ShipRecord* ship, const u8* palette) {
    if (!ship || !ship->screens) return;
    if (ship->screens->window == -1) ship->screens->window = windowGetCurrent();
    if (ship->screens->window != -1) setupStationScreen(ship, palette);
}
void shipShowScreen(BridgeScreen* /*screen*/) { ++g_showScreenCalls; }
int shipShowScreenCalls() { return g_showScreenCalls; }
void shipStandInReset() { g_showScreenCalls = 0; }

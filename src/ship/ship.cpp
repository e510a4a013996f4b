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
void shipCollideShips(ShipRecord* /*a*/, ShipRecord* /*b*/) {}
void shipCollideObject(ShipRecord* /*ship*/, SpaceObject* /*object*/) {}
void shipAddBlip(const Point3D* /*position*/, int /*highlight*/, int /*colour1*/, int /*colour2*/,
                 int /*colour3*/, float /*radius1*/, float /*radius2*/, float /*radius3*/) {}

namespace {
int g_combatMusicDelay = 0;
int g_combatMusicState = 0;
}  // namespace

void shipSetCombatMusicDelay(int milliseconds) { g_combatMusicDelay = milliseconds; }
int shipGetCombatMusicDelay() { return g_combatMusicDelay; }
int shipGetCombatMusicState() { return g_combatMusicState; }
void shipStandInSetCombatMusicState(int state) { g_combatMusicState = state; }

void shipEnterBridgeScreen(ShipRecord* ship, const u8* palette) {
    if (!ship || !ship->screens) return;
    if (ship->screens->window == -1) ship->screens->window = windowGetCurrent();
    if (ship->screens->window != -1) setupStationScreen(ship, palette);
}
void shipShowScreen(BridgeScreen* /*screen*/) { ++g_showScreenCalls; }
int shipShowScreenCalls() { return g_showScreenCalls; }
namespace {
ShipViewRect g_viewRect;

int scaleUp(int value, int screen, u32 design) {
    return static_cast<int>((static_cast<u32>(screen) * static_cast<u32>(value) + design - 1) / design);
}
}  // namespace

void shipSetViewRect(ShipRecord* ship, int x, int y, int width, int height) {
    const int w = windowGetScreenWidth(), h = windowGetScreenHeight();
    g_viewRect = {ship, scaleUp(x, w, 640), scaleUp(y, h, 480), scaleUp(width, w, 640),
                  scaleUp(height, h, 480)};
}
const ShipViewRect& shipStandInViewRect() { return g_viewRect; }

void shipStandInReset() {
    g_viewRect = ShipViewRect{};
    g_showScreenCalls = 0;
    g_combatMusicDelay = 0;
    g_combatMusicState = 0;
}

#include "ship/ship.h"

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

namespace {
int g_combatMusicDelay = 0;
int g_combatMusicState = 0;
}  // namespace

void shipSetCombatMusicDelay(int milliseconds) { g_combatMusicDelay = milliseconds; }
int shipGetCombatMusicDelay() { return g_combatMusicDelay; }
int shipGetCombatMusicState() { return g_combatMusicState; }
void shipStandInSetCombatMusicState(int state) { g_combatMusicState = state; }
void shipCombatMusicStandInReset() {
    g_combatMusicDelay = 0;
    g_combatMusicState = 0;
}

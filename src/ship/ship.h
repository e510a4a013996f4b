// The ship model's per-step update, drawing and collisions, as the game
// main and the frame tick call them. The ship record and list are
// ship/core/ship.h, the start-up ship/core/catalog.h.
// STAND-IN until those modules are built: every function here does nothing
// and reports success. Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

#include "engine3d/math3d.h"
#include "host/types.h"
#include "ship/control/control.h"
#include "ship/control/glitch.h"
#include "ship/core/catalog.h"
#include "ship/core/ship.h"

struct SpaceObject;

void shipUpdateAll();
void shipDrawAll();
void shipPreDraw();
void shipDrawOverlays();
void shipDrawBridgeDisplay();
void shipCheckWeaponHits(ShipRecord* ship);
void shipCollideShips(ShipRecord* a, ShipRecord* b);
void shipCollideObject(ShipRecord* ship, SpaceObject* object);
void shipPauseSounds(int pause);
// A radar blip at a camera-space position.
void shipAddBlip(const Point3D* position, int highlight, int colour1, int colour2, int colour3,
                 float radius1, float radius2, float radius3);

// The combat music (stand-ins: the delay is stored, the state is what a
// test sets).
void shipSetCombatMusicDelay(int milliseconds);
int shipGetCombatMusicDelay();
int shipGetCombatMusicState();
void shipStandInSetCombatMusicState(int state);
void shipCombatMusicStandInReset();

// The ship model as the game main and the frame tick call it: the update
// (ship/core/update.h), the module's start-up (ship/core/catalog.h),
// creation (ship/core/create.h), death (ship/combat/death.h), and the
// drawing and collision entries below.
// STAND-IN until those are built: the drawing and collision entries below
// do nothing (but the ship drawing draws the tractor beams); the bridge
// screen entries are as described with them. Listed under "Stand-ins" in
// docs/ARCHITECTURE.md.
#pragma once

#include "engine3d/math3d.h"
#include "host/types.h"
#include "ship/combat/death.h"
#include "ship/control/control.h"
#include "ship/control/glitch.h"
#include "ship/core/catalog.h"
#include "ship/core/create.h"
#include "ship/core/ship.h"
#include "ship/core/update.h"

struct SpaceObject;

void shipDrawAll();
void shipPreDraw();
void shipDrawOverlays();
void shipDrawBridgeDisplay();
void shipCollideShips(ShipRecord* a, ShipRecord* b);
void shipCollideObject(ShipRecord* ship, SpaceObject* object);
// A radar blip at a camera-space position.
void shipAddBlip(const Point3D* position, int highlight, int colour1, int colour2, int colour3,
                 float radius1, float radius2, float radius3);

// The combat music (stand-ins: the delay is stored, the state is what a
// test sets).
void shipSetCombatMusicDelay(int milliseconds);
int shipGetCombatMusicDelay();
int shipGetCombatMusicState();
void shipStandInSetCombatMusicState(int state);

// Entering a bridge screen (the ship and a 768-byte palette or null) and
// showing what a screen shows (its animations and gauges). Stand-ins:
// shipEnterBridgeScreen takes the current window for a level without one
// and sets the station screen up; shipShowScreen counts its calls
// (shipShowScreenCalls).
void shipEnterBridgeScreen(ShipRecord* ship, const u8* palette);
void shipShowScreen(BridgeScreen* screen);
int shipShowScreenCalls();
// The view rectangle of the ship's current bridge screen, given in 640 x
// 480 units and scaled to the screen, rounding up: (screen width x value +
// 639) / 640 for x and width, (screen height x value + 479) / 480 for y
// and height. The stand-in keeps the scaled rectangle for tests.
void shipSetViewRect(ShipRecord* ship, int x, int y, int width, int height);
struct ShipViewRect {
    const ShipRecord* ship = nullptr;
    int x = 0, y = 0, width = 0, height = 0;
};
const ShipViewRect& shipStandInViewRect();
// Puts the stand-ins back (tests).
void shipStandInReset();

// The ship model as the game main and the frame tick call it: the update
// (ship/core/update.h), the module's start-up (ship/core/catalog.h),
// creation (ship/core/create.h), death (ship/combat/death.h), collisions
// (ship/combat/collide.h), and the drawing entries below.
// STAND-IN until those are built: the drawing entries below
// do nothing (but the ship drawing draws the tractor beams); the bridge
// screen entries are as described with them. Listed under "Stand-ins" in
// docs/ARCHITECTURE.md.
#pragma once

#include "engine3d/math3d.h"
#include "host/types.h"
#include "ship/combat/collide.h"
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
// A radar blip at a camera-space position.
void shipAddBlip(const Point3D* position, int highlight, int colour1, int colour2, int colour3,
                 float radius1, float radius2, float radius3);

// Entering a bridge screen (the ship and a 768-byte palette or null) and
// showing what a screen shows (its animations and gauges). Stand-ins:
// shipEnterBridgeScreen takes the current window for a level without one
// and sets the station screen up; shipShowScreen counts its calls
// (shipShowScreenCalls).
void shipEnterBridgeScreen(ShipRecord* ship, const u8* palette);
void shipShowScreen(BridgeScreen* screen);
int shipShowScreenCalls();
void shipStandInReset();

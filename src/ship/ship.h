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
struct BridgeScreen;

// Creation and the external camera. Stand-ins: shipCreate appends a bare
// record (no model) named after the definition; shipSetExternalCamera
// only remembers the ship (shipGetExternalCamera).
ShipRecord* shipCreate(const char* name, float x, float y, float z);
void shipSetExternalCamera(ShipRecord* ship);
ShipRecord* shipGetExternalCamera();
// The bridge screens' display side. Stand-ins: shipShowScreen counts its
// calls (shipShowScreenCalls); shipEnterBridgeScreen takes the current
// window for a level without one and sets the station screen up.
void shipShowScreen(BridgeScreen* screen);
int shipShowScreenCalls();
void shipEnterBridgeScreen(ShipRecord* ship, const u8* palette);
void shipStandInReset();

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

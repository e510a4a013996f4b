// The ship model's per-step update, drawing and collisions, as the game
// main and the frame tick call them. The ship record and list are
// ship/core/ship.h, the start-up ship/core/catalog.h.
// STAND-IN until those modules are built: every function here does nothing
// and reports success, but for the calls into the built space modules (the
// warp flashes and tractor beams per step, the tractor beams per frame,
// the beam and torpedo hit tests). Listed under "Stand-ins" in
// docs/ARCHITECTURE.md.
#pragma once

#include "engine3d/math3d.h"
#include "host/types.h"
#include "ship/control/control.h"
#include "ship/control/glitch.h"
#include "ship/core/catalog.h"
#include "ship/core/ship.h"

#include <vector>

struct SpaceObject;
struct ShipResource;
struct BridgeScreen;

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

// Camera modes, the bridge and the player's ship (Parts of the bridge and
// the external camera). The stand-ins record their calls; shipMakePlayer
// also makes the ship the player's; shipEnterBridgeScreen (the ship and a
// 768-byte palette or null) also takes the current window for a level
// without one and sets the station screen up.
void shipSetCameraMode(ShipRecord* ship, int mode);
void shipEnterBridge(ShipRecord* ship);
void shipEnterBridgeScreen(ShipRecord* ship, const u8* palette);
void shipMakePlayer(ShipRecord* ship);
// Creation and the external camera. Stand-ins: shipCreate appends a bare
// record (no model) named after the definition; shipSetExternalCamera
// only remembers the ship (shipGetExternalCamera).
ShipRecord* shipCreate(const char* name, float x, float y, float z);
void shipSetExternalCamera(ShipRecord* ship);
ShipRecord* shipGetExternalCamera();
// What the current screen shows (its animations and gauges). Stand-in:
// counts its calls (shipShowScreenCalls).
void shipShowScreen(BridgeScreen* screen);
int shipShowScreenCalls();
struct ShipStandInCall {
    const char* function;
    ShipRecord* ship;
    int value;
};
const std::vector<ShipStandInCall>& shipStandInCalls();
void shipStandInReset();

// The resource of weapon mount n: the weapon resource's sub-resource of the
// same index, or the weapon resource itself when it has no sub-resources;
// null without the weapon or outside its sub-resources.
ShipResource* shipGetPrimaryMount(const ShipRecord* ship, int n);
ShipResource* shipGetSecondaryMount(const ShipRecord* ship, int n);

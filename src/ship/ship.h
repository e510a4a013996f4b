// The ship model: the ship list, per-step update and drawing, collisions,
// and the fields of a ship that the frame tick reads.
// Stand-in until the module is built: every function does nothing and
// reports success. Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

#include "host/types.h"
#include "space/space.h"

struct ShipRecord;
struct SpaceObject;
struct Object3D;

// Flag bits of ships left out of weapon hits and collisions.
constexpr u32 kShipHidden = 0x400000;
constexpr u32 kShipDeleted = 0x2000000;
constexpr u32 kShipOutOfPlay = 0x4000000;

void shipInitData();
void shipExitData();
void shipInit();
ShipRecord* shipGetPlayer();
ShipRecord* shipGetNext(ShipRecord* ship);
void shipUpdateAll();
void shipDrawAll();
void shipPreDraw();
void shipDrawOverlays();
void shipDrawBridgeDisplay();
void shipCheckWeaponHits(ShipRecord* ship);
void shipCollideShips(ShipRecord* a, ShipRecord* b);
void shipCollideObject(ShipRecord* ship, SpaceObject* object);
void shipSetAngularVelocity(ShipRecord* ship, int axis, float rate);
int shipShieldsBlocked();
int shipDrawInterference(ShipRecord* ship, u8* buffer, int width, int height, int pitch,
                         void* state, int bands, float strength, int flags);
void shipPauseSounds(int pause);
u32 shipGetFlags(const ShipRecord* ship);
const GalaxyLocation* shipGetLocation(const ShipRecord* ship);
float shipGetMaxAngularVelocity(const ShipRecord* ship, int axis);
Object3D* shipGetObject3D(const ShipRecord* ship);
void* shipGetInterference(const ShipRecord* ship);

// The ship model: the ship list, per-step update and drawing, collisions,
// and the fields of a ship that the frame tick reads.
// Stand-in until the module is built: every function does nothing and
// reports success. Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

#include "host/types.h"
#include "engine3d/math3d.h"
#include "space/world/location.h"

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

// A ship's current target: type 1 ship or 2 space object, range band 1-9,
// squared distance, the ship or space object.
struct TargetRecord {
    u32 type;
    u32 rangeBand;
    float distanceSquared;
    void* pointer;
};
TargetRecord* shipGetCurrentTarget(const ShipRecord* ship);
// A radar blip at a camera-space position.
void shipAddBlip(const Point3D* position, int highlight, int colour1, int colour2, int colour3,
                 float radius1, float radius2, float radius3);
// Shields off on every ship (1) or back on (0).
void shipBlockShieldsAll(int on);
// The ship's current speed.
float shipGetSpeed(const ShipRecord* ship);
// The ship-delete callback table.
void shipDeleteCallback(void (*fn)(ShipRecord* ship));
void shipRemoveDeleteCallback(void (*fn)(ShipRecord* ship));

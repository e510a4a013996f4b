// Torpedo shots.
// STAND-IN until the module is built: the firing, hit and blast entries
// only record their calls in the shared weapon log (for tests); the rest
// does nothing and reports success. Listed under "Stand-ins" in
// docs/ARCHITECTURE.md.
#pragma once

#include <vector>

#include "engine3d/math3d.h"
#include "space/world/location.h"

struct ShipRecord;

// The torpedo shots' start (their ship-delete callback) and release.
void shotInit();
void shotExit();
void shotUpdateAll();
void shotQueueFlares();
// Loads the sprite of a torpedo kind; 1 when the kind is known (the
// stand-in knows every kind).
int shotLoadSprite(const char* kind);

// Secondary mount n fires along its own aim / along a world direction, when
// its tube is ready.
void shotFireForwardIfReady(ShipRecord* ship, int mount);
void shotFireIfReady(ShipRecord* ship, int mount, const Point3D* direction);
// Tests the live shots against one ship.
void shotCheckHits(ShipRecord* ship);
// The area blast on every ship (torpedo bursts, ship explosions).
void shotBlastDamage(const Point3D* position, const i32 quadrant[3], const i32 sector[3],
                     const i32 system[3], int damage, int penetration, float radius,
                     float efficiency, ShipRecord* owner, ShipRecord* excluded, int kind,
                     int disabling);
// The same on one ship (ship collisions).
void shotBlastDamageShip(ShipRecord* ship, const Point3D* position, int damage, int penetration,
                         float radius, float efficiency, ShipRecord* owner, int kind,
                         int disabling);

// The stand-in's log of the weapon entries, shared with the beam stand-in,
// in call order.
struct WeaponStandInCall {
    const char* function;
    ShipRecord* ship;
    int mount;
    Point3D vector;  // the direction, or the blast's position
    int damage;
    float radius;
    int penetration;
    int kind;
    int disabling;
};
std::vector<WeaponStandInCall>& weaponStandInCalls();

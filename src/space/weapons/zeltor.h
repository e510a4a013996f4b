// Beam shots.
// STAND-IN until the module is built: the firing and hit entries record
// their calls in the weapon log of space/weapons/shot.h (for tests); the
// rest does nothing and reports success. Listed under "Stand-ins" in
// docs/ARCHITECTURE.md.
#pragma once

#include "engine3d/math3d.h"

struct ShipRecord;
struct Object3D;

// The beam shots' start (the beam template) and release.
void initZeltor();
void zeltorExit();
void zeltorUpdateAll();
void zeltorDrawAll();

// Primary mount n fires along its own aim / along a world direction at a
// speed, when its bank is ready.
void zeltorFireForwardIfReady(ShipRecord* ship, int mount);
void zeltorFireIfReady(ShipRecord* ship, int mount, const Point3D* direction, float speed);
// Tests every live bolt against one ship.
void zeltorCheckHits(ShipRecord* ship);
// A ray hit on a ship turned into shield or hull damage: 1 hull hit, 2
// shield hit, -1 miss, -2 passed a down shield facing without meeting the
// hull. The stand-in records the call and answers what a test set (-1).
int zeltorApplyHit(ShipRecord* ship, Object3D* object, ShipRecord* attacker, const Point3D* origin,
                   const Point3D* direction, float maxDistance, int power, float efficiency,
                   int penetration, int weaponKind, int disabling, float* outDistance);
void zeltorStandInSetHitResult(int result);
// Clears the weapon log and the hit answer (tests).
void weaponStandInReset();

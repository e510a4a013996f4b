// The AI's fire routine for a ship's current target.
// STAND-IN until the AI combat module is built: records its calls (for
// tests); the lock test never locks. Listed under "Stand-ins" in docs/STANDINS.md.
#pragma once

#include <vector>

struct ShipRecord;

void FireAtCurrentTarget(ShipRecord* ship, int target, int mode);
// Non-zero with the lock point when weapon 0 (beam) or 1 (torpedo) can lock
// on the current target. Stand-in: no lock.
struct Point3D;
int shipWeaponLockPoint(ShipRecord* ship, int weapon, Point3D* point);

struct FireCall {
    ShipRecord* ship;
    int target;
    int mode;
};
const std::vector<FireCall>& fireStandInCalls();
void fireStandInReset();

/*
 * Logs weapon calls in one shared list and computes no hits or damage. The firing, hit-check and
 * blast entries append a record led by the function's name, and weaponStandInCalls hands out the
 * list itself, which is how the beam code adds to it.
 */
#include "space/weapons/shot.h"

void shotInit() {}
void shotExit() {}
void shotUpdateAll() {}
void shotQueueFlares() {}
int shotLoadSprite(const char* /*kind*/) { return 1; }

std::vector<WeaponStandInCall>& weaponStandInCalls() {
    // Built on the first call, so it exists even when used during static initialisation.
    static std::vector<WeaponStandInCall> calls;
    return calls;
}

void shotFireForwardIfReady(ShipRecord* ship, int mount) {
    weaponStandInCalls().push_back({"shotFireForwardIfReady", ship, mount, {}, 0, 0.0f, 0, 0, 0});
}
void shotFireIfReady(ShipRecord* ship, int mount, const Point3D* direction) {
    weaponStandInCalls().push_back({"shotFireIfReady", ship, mount, *direction, 0, 0.0f, 0, 0, 0});
}
void shotCheckHits(ShipRecord* ship) {
    // Mount -1 marks an entry that concerns no single mount.
    weaponStandInCalls().push_back({"shotCheckHits", ship, -1, {}, 0, 0.0f, 0, 0, 0});
}
void shotBlastDamage(const Point3D* position, const i32* /*quadrant*/, const i32* /*sector*/,
                     const i32* /*system*/, int damage, int penetration, float radius,
                     float /*efficiency*/, ShipRecord* owner, ShipRecord* /*excluded*/, int kind,
                     int disabling) {
    // The ship field holds the blast's owner here, not a target; position must not be null.
    weaponStandInCalls().push_back(
        {"shotBlastDamage", owner, -1, *position, damage, radius, penetration, kind, disabling});
}
void shotBlastDamageShip(ShipRecord* ship, const Point3D* position, int damage, int penetration,
                         float radius, float /*efficiency*/, ShipRecord* /*owner*/, int kind,
                         int disabling) {
    weaponStandInCalls().push_back(
        {"shotBlastDamageShip", ship, -1, *position, damage, radius, penetration, kind, disabling});
}

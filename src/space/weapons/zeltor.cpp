/*
 * Logs beam calls in the list shared with the torpedo shots and answers hit queries with a preset
 * result. What zeltorStandInSetHitResult stores is returned by zeltorApplyHit until
 * weaponStandInReset restores -1 and empties the shared list, torpedo entries included.
 */
#include "space/weapons/zeltor.h"

#include "space/weapons/shot.h"

namespace {
int g_hitResult = -1;
}

void initZeltor() {}
void zeltorExit() {}
void zeltorUpdateAll() {}
void zeltorDrawAll() {}

void zeltorFireForwardIfReady(ShipRecord* ship, int mount) {
    weaponStandInCalls().push_back({"zeltorFireForwardIfReady", ship, mount, {}, 0, 0.0f, 0, 0, 0});
}
void zeltorFireIfReady(ShipRecord* ship, int mount, const Point3D* direction, float speed) {
    // The speed is logged in the radius field, since the record has no field for it.
    weaponStandInCalls().push_back({"zeltorFireIfReady", ship, mount, *direction, 0, speed, 0, 0, 0});
}
void zeltorCheckHits(ShipRecord* ship) {
    weaponStandInCalls().push_back({"zeltorCheckHits", ship, -1, {}, 0, 0.0f, 0, 0, 0});
}
int zeltorApplyHit(ShipRecord* ship, Object3D* /*object*/, ShipRecord* /*attacker*/,
                   const Point3D* origin, const Point3D* /*direction*/, float maxDistance, int power,
                   float /*efficiency*/, int penetration, int weaponKind, int disabling,
                   float* outDistance) {
    weaponStandInCalls().push_back({"zeltorApplyHit", ship, -1, *origin, power, maxDistance,
                                    penetration, weaponKind, disabling});
    // A caller's distance becomes 0 whatever the result; null skips it.
    if (outDistance) *outDistance = 0.0f;
    return g_hitResult;
}
void zeltorStandInSetHitResult(int result) { g_hitResult = result; }
void weaponStandInReset() {
    weaponStandInCalls().clear();
    g_hitResult = -1;
}

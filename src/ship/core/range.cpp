/*
 * Measures how far a ship is from a target and sorts the result into range bands, staying in
 * squared units throughout so that no square root is needed.
 */
#include "ship/core/range.h"

#include "engine3d/object.h"
#include "ship/core/ship.h"
#include "space/world/objmgr.h"

namespace {

// Squared distances above which each band begins, from band 9 down.
constexpr float kBandLimits[] = {1e10f, 2.5e9f, 4e8f, 2.25e8f, 1e8f, 6.4e7f, 3.6e7f, 2.5e7f};

const Object3D* targetObject(const void* target, int kind) {
    switch (kind) {
        case kScanShip:
            return static_cast<const ShipRecord*>(target)->object;
        case kScanPlanet:
        case kScanMoon:
        case kScanSun:
        case kScanAsteroid:
            return objmgrGetObject3D(static_cast<const SpaceObject*>(target));
        default:
            return nullptr;
    }
}

}  // namespace

float scanObjectDistance(const ShipRecord* ship, const void* target, int kind) {
    if (!ship || !target || !ship->object) return 0.0f;
    const Object3D* other = targetObject(target, kind);
    if (!other) return 0.0f;
    const Point3D& a = ship->object->position;
    const Point3D& b = other->position;
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    const float radii = ship->object->radius + other->radius;
    // Centres 500 apart with radii 30 and 20 give 250000 - 2500 = 247500, not the 202500 of a
    // squared surface distance.
    const float gap = dx * dx + dy * dy + dz * dz - radii * radii;
    return gap < 0.0f ? 0.0f : gap;
}

int scanRangeBand(float distanceSquared) {
    int band = 9;
    for (const float limit : kBandLimits) {
        // The first limit exceeded decides: 5e7 stops at 3.6e7 with band 3, while exactly 3.6e7
        // falls through to band 2.
        if (distanceSquared > limit) return band;
        --band;
    }
    return 1;
}

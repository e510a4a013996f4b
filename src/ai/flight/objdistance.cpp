/*
 * Subtracts the two object positions as double vectors and returns the length; neither the ships
 * nor their objects are tested for null.
 */
#include "ai/flight/objdistance.h"

#include "aimath/vector3d.h"
#include "engine3d/object.h"
#include "ship/core/ship.h"

double AIObjectDistance(const ShipRecord* a, const ShipRecord* b) {
    const Point3D& p = a->object->position;
    const Point3D& q = b->object->position;
    // Widened before the subtraction.
    return (Vector3d(p.x, p.y, p.z) - Vector3d(q.x, q.y, q.z)).Length();
}

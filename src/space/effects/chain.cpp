/*
 * Both public functions share one walk up the parent links and differ only in a flag that drops
 * the pivot and position steps for directions.
 */
#include "space/effects/chain.h"

#include "engine3d/object.h"

namespace {

Point3D throughObject(const Point3D& p, const Object3D* object, bool direction) {
    Point3D q = p;
    // With an identity matrix, pivot x 1 and position x 5, a point at x 3 becomes 2, then 7.
    if (!direction) {
        q.x -= object->pivot.x;
        q.y -= object->pivot.y;
        q.z -= object->pivot.z;
    }
    Point3D out;
    vecMulMatrix(&q, &object->orientation, &out);
    if (!direction) vecAdd(&out, &object->position);
    return out;
}

Point3D carry(Point3D p, const Object3D* attached, const Object3D* root, bool direction) {
    if (!attached) return p;
    const Object3D* object = attached;
    for (; object && object != root; object = object->parent)
        p = throughObject(p, object, direction);
    // The loop stops short of root, so root counts once even when it is `attached` itself or not
    // among its parents.
    if (root) p = throughObject(p, root, direction);
    return p;
}

}  // namespace

Point3D chainToWorld(Point3D p, const Object3D* attached, const Object3D* root) {
    return carry(p, attached, root, false);
}

Point3D chainDirectionToWorld(Point3D v, const Object3D* attached, const Object3D* root) {
    return carry(v, attached, root, true);
}

/*
 * Moves, turns and aims 3D objects, casts rays through an object tree and breaks a tree into
 * separate root objects. A ray test carries the ray into an object's own frame, tries the box and
 * then, where wanted, the polygons; the local ray goes on to the children and the unchanged one to
 * the siblings. Motion steps take their length from a time source kept in one shared record.
 * Splitting counts the wanted objects, lists them, rewrites their placements from the parents down
 * and cuts the links last.
 */
#include "engine3d/motion.h"

#include <cstring>

#include "engine3d/lib3d.h"

namespace {

// Below this size a direction component, or its dot product with a normal, counts as parallel to
// the plane, which keeps the divisions by it away from zero.
constexpr float kParallel = 1.0f / 65536.0f;
// Stands for a miss when rayTree compares distances, so real hits have to be nearer than this.
constexpr float kMissDistance = 1e8f;

struct MotionState {
    ObjectTimeSource time = nullptr;
    u32 ticksPerSecond = 1000;
};

MotionState g_motion;

// RotZ(az) x RotY(ay) x RotX(ax), zero angles left out.
void rotationFromAngles(float ax, float ay, float az, Matrix3* out) {
    // The identity is the result when all three angles are zero. Each later product puts the new
    // rotation on the left, so X acts on a point first and Z last.
    matIdentity(out);
    Matrix3 r;
    if (ax != 0.0f) matRotX(out, ax);
    if (ay != 0.0f) {
        matRotY(&r, ay);
        matMultiplySafe(out, &r, out);
    }
    if (az != 0.0f) {
        matRotZ(&r, az);
        matMultiplySafe(out, &r, out);
    }
}

// The ray carried into an object's own frame.
void localRay(const Object3D* o, const Point3D* origin, const Point3D* direction, Point3D* lo,
              Point3D* ld) {
    // This undoes the object's placement: subtract the position, turn back with the transposed
    // orientation, add the pivot. With no turn, position (10,0,0) and pivot (1,0,0), the origin
    // (12,0,0) becomes (3,0,0). The direction is only turned and is not normalized, so a distance
    // t means the same point in every frame of the tree.
    Point3D d{origin->x - o->position.x, origin->y - o->position.y, origin->z - o->position.z};
    vecMulMatrixTransposed(&d, &o->orientation, lo);
    vecAdd(lo, &o->pivot);
    vecMulMatrixTransposed(direction, &o->orientation, ld);
}

// Cuts the ray with the two planes of each axis and keeps the smallest t whose point lies within
// the box on the other two axes. The ray must already be in the object's frame. From inside the
// box the result is the way out, since crossings behind the origin are dropped. With a box from -1
// to 1, origin (-5,0,0) and direction (1,0,0), the x planes give t = 4 and t = 6, and 4 is
// returned.
float rayBoxLocal(const Object3D* o, const Point3D* lo, const Point3D* ld) {
    float best = -1.0f;
    for (int axis = 0; axis < 3; ++axis) {
        float dc = vecComponent(ld, axis);
        if (dc > -kParallel && dc < kParallel) continue;
        const float planes[2] = {vecComponent(&o->boxMin, axis), vecComponent(&o->boxMax, axis)};
        for (float plane : planes) {
            float t = (plane - vecComponent(lo, axis)) / dc;
            if (t < 0.0f) continue;
            bool inside = true;
            for (int other = 0; other < 3 && inside; ++other) {
                if (other == axis) continue;
                float c = vecComponent(lo, other) + vecComponent(ld, other) * t;
                inside =
                    c >= vecComponent(&o->boxMin, other) && c <= vecComponent(&o->boxMax, other);
            }
            if (inside && (best < 0.0f || t < best)) best = t;
        }
    }
    return best;
}

// Numbers the quadrants around (pu, pv) in turning order: 0 is high u and high v, 1 low u and high
// v, 2 both low, 3 high u and low v. Equality counts as low, so a point is in exactly one
// quadrant.
int quadrant(float u, float v, float pu, float pv) {
    if (u > pu) return v > pv ? 0 : 3;
    return v > pv ? 1 : 2;
}

// Whether a point on the polygon's plane lies inside it: the winding of
// the edges around the point, counted in quadrants.
bool pointInPolygon(const Object3D* o, const Polygon3D& p, const Point3D& hit) {
    // The axis with the largest normal component is dropped and the other two serve as u and v.
    // Dropping a smaller one could flatten the polygon to a line when its plane is seen edge on.
    float nx = p.normal.x < 0 ? -p.normal.x : p.normal.x;
    float ny = p.normal.y < 0 ? -p.normal.y : p.normal.y;
    float nz = p.normal.z < 0 ? -p.normal.z : p.normal.z;
    int ua, va;
    if (nx >= ny && nx >= nz)
        ua = 1, va = 2;
    else if (ny >= nz)
        ua = 0, va = 2;
    else
        ua = 0, va = 1;
    float pu = vecComponent(&hit, ua), pv = vecComponent(&hit, va);
    int n = p.vertexCount;
    if (n == 0) return false;
    int sum = 0;
    for (int j = 0; j < n; ++j) {
        const Point3D& a = o->points[p.indices[j]];
        const Point3D& b = o->points[p.indices[(j + 1) % n]];
        float u1 = vecComponent(&a, ua), v1 = vecComponent(&a, va);
        float u2 = vecComponent(&b, ua), v2 = vecComponent(&b, va);
        // Neighbouring quadrants differ by one step, but the step between 3 and 0 shows up as 3 or
        // -3 and is turned into the single step it is. A square around the point visits 0, 1, 2,
        // 3, and the differences 1, 1, 1 and -3 add up to 4.
        int delta = quadrant(u2, v2, pu, pv) - quadrant(u1, v1, pu, pv);
        switch (delta) {
            case 3:
                sum -= 1;
                break;
            case -3:
                sum += 1;
                break;
            case 2:
            case -2: {
                // The edge joins opposite quadrants and may pass the point on either side, so its
                // u where it crosses the height pv decides the sign. The ends lie on different
                // sides of pv, hence v2 - v1 is never zero here.
                float cu = u1 + (pv - v1) * (u2 - u1) / (v2 - v1);
                sum += cu > pu ? -delta : delta;
                break;
            }
            default:
                sum += delta;
                break;
        }
    }
    // A full turn in either direction means inside, so the order of the vertices does not matter;
    // a point outside sums to 0.
    return sum == 4 || sum == -4;
}

float rayPolygons(const Object3D* o, const Point3D* lo, const Point3D* ld, int* polygon) {
    float best = -1.0f;
    for (int i = 0; i < o->polygonCount; ++i) {
        const Polygon3D& p = o->polygons[i];
        float nd = vecDot(&p.normal, ld);
        if (nd > -kParallel && nd < kParallel) continue;
        // Solves normal . (lo + t x ld) + planeDistance = 0. It needs the planeDistance that
        // objectComputeNormals stores, and polygons facing away from the ray are hit as well.
        float t = -(vecDot(&p.normal, lo) + p.planeDistance) / nd;
        if (t < 0.0f) continue;
        // A farther polygon is dropped before the costly inside test; at equal distance the lower
        // index stays.
        if (best >= 0.0f && !(t < best)) continue;
        Point3D hit{lo->x + ld->x * t, lo->y + ld->y * t, lo->z + ld->z * t};
        if (pointInPolygon(o, p, hit)) {
            best = t;
            *polygon = i;
        }
    }
    return best;
}

// The result of a ray walk. A negative t is a miss, and lo and ld hold the ray in the frame of the
// object that was hit.
struct RayHit {
    float t = -1.0f;
    int polygon = -1;
    Object3D* object = nullptr;
    Point3D lo{}, ld{};
    bool hit() const { return t >= 0.0f; }
};

RayHit rayTree(Object3D* o, const Point3D* origin, const Point3D* direction, bool boxesOnly) {
    Point3D lo, ld;
    localRay(o, origin, direction, &lo, &ld);
    float box = rayBoxLocal(o, &lo, &ld);
    // A missed box rules out only this object's own polygons, since a child may reach outside it.
    // The siblings share the parent's frame and get the original ray; the children get the local
    // one. The child wins a tie here.
    if (box < 0.0f) {
        RayHit s, c;
        if (o->nextSibling) s = rayTree(o->nextSibling, origin, direction, boxesOnly);
        if (o->firstChild) c = rayTree(o->firstChild, &lo, &ld, boxesOnly);
        if (c.hit() && (!s.hit() || c.t <= s.t)) return c;
        return s;
    }
    // The object stays null in this mode, so objectIntersectRay returns a distance but reports no
    // object or polygon.
    if (boxesOnly) {
        RayHit h;
        h.t = box;
        return h;
    }
    RayHit own;
    own.t = rayPolygons(o, &lo, &ld, &own.polygon);
    if (own.hit()) {
        own.object = o;
        own.lo = lo;
        own.ld = ld;
    }
    RayHit s, c;
    if (o->nextSibling) s = rayTree(o->nextSibling, origin, direction, false);
    if (o->firstChild) c = rayTree(o->firstChild, &lo, &ld, false);
    float ts = s.hit() ? s.t : kMissDistance;
    float tc = c.hit() ? c.t : kMissDistance;
    if (!own.hit()) {
        if (!s.hit() && !c.hit()) return RayHit{};
        return tc <= ts ? c : s;
    }
    // Equal distances: the sibling before the own polygons and the child,
    // the child before the own polygons.
    if (s.hit() && ts <= tc && ts <= own.t) return s;
    if (c.hit() && tc <= own.t) return c;
    return own;
}

}  // namespace

void objectSetPosition(Object3D* object, float x, float y, float z) {
    // The callback runs before the position changes, so it can still read the old place and
    // receives the shift. Moving from (1,2,3) to (4,2,3) passes (3,0,0).
    if (object->moveCallback) {
        Point3D d{x - object->position.x, y - object->position.y, z - object->position.z};
        object->moveCallback(object, &d);
    }
    vecSet(&object->position, x, y, z);
}

void objectSetPositionV(Object3D* object, const Point3D* p) {
    objectSetPosition(object, p->x, p->y, p->z);
}

void objectSetRotation(Object3D* object, float ax, float ay, float az) {
    rotationFromAngles(ax, ay, az, &object->orientation);
}

void objectSetVelocity(Object3D* object, float x, float y, float z) {
    vecSet(&object->worldVelocity, x, y, z);
}

void objectSetVelocityV(Object3D* object, const Point3D* v) { object->worldVelocity = *v; }

void objectSetSpinImpulse(Object3D* object, float x, float y, float z) {
    vecSet(&object->spinImpulse, x, y, z);
}

void objectStopSpin(Object3D* object) {
    vecZero(&object->spin);
    vecZero(&object->spinImpulse);
}

void objectSetPivot(Object3D* object, float x, float y, float z) {
    vecSet(&object->pivot, x, y, z);
}
void objectSetPivotV(Object3D* object, const Point3D* p) { object->pivot = *p; }

void objectSetTimeSource(ObjectTimeSource routine, u32 ticksPerSecond) {
    g_motion.time = routine;
    g_motion.ticksPerSecond = ticksPerSecond;
}

void objectUpdateMotion(Object3D* object) {
    // The counter runs from 0 to 100 and wraps. A fresh object starts at 101, so its first step
    // sets it to 0.
    if (++object->renormCounter > 100) object->renormCounter = 0;
    if (object->firstChild) objectUpdateMotion(object->firstChild);
    if (object->nextSibling) objectUpdateMotion(object->nextSibling);

    // An impulse is added to the spin once and then cleared, while the spin itself lasts until
    // objectStopSpin. Spin angles are radians per step and are not scaled by the step time.
    vecAdd(&object->spin, &object->spinImpulse);
    vecZero(&object->spinImpulse);
    if (object->spin.x == 0.0f && object->spin.y == 0.0f && object->spin.z == 0.0f) {
        matIdentity(&object->spinStep);
    } else {
        rotationFromAngles(object->spin.x, object->spin.y, object->spin.z, &object->spinStep);
        // The step goes to the right of the orientation, so the object turns about its own axes
        // and not those of its parent.
        matMultiplySafe(&object->spinStep, &object->orientation, &object->orientation);
    }

    // Without a time source, or with zero ticks per second, a step counts as one second; 20 ticks
    // at 1000 per second give 0.02. The routine is called once for each object visited, so it
    // should return the same value throughout a walk.
    float dt = 1.0f;
    if (g_motion.time && g_motion.ticksPerSecond)
        dt = static_cast<float>(static_cast<u64>(g_motion.time())) /
             static_cast<float>(g_motion.ticksPerSecond);
    Point3D v;
    // The local velocity is turned by the orientation just updated, while the world velocity is
    // added as it stands. The position is changed directly, without calling moveCallback.
    vecMulMatrix(&object->localVelocity, &object->orientation, &v);
    vecScale(&v, &v, dt);
    vecAdd(&object->position, &v);
    vecScale(&object->worldVelocity, &v, dt);
    vecAdd(&object->position, &v);
    vecScale(&object->acceleration, &v, dt * dt);
    vecAdd(&object->localVelocity, &v);
}

void objectAimAt(Object3D* object, const Point3D* target, int aimAxis, int turnAxis1, int turnAxis2,
                 int rollAxis) {
    Point3D from = object->position;
    if (turnAxis1 != -1)
        pointMatrix(&object->orientation, &from, target, turnAxis1, aimAxis, &object->orientation);
    if (turnAxis2 != -1)
        pointMatrix(&object->orientation, &from, target, turnAxis2, aimAxis, &object->orientation);
    if (rollAxis >= 0 && rollAxis <= 2) {
        // The roll aims rollAxis at a point 10 units along the same axis of the parent frame.
        // Turning about aimAxis leaves the direction already aimed as it is.
        Point3D t = from;
        vecComponent(&t, rollAxis) += 10.0f;
        pointMatrix(&object->orientation, &from, &t, aimAxis, rollAxis, &object->orientation);
    }
}

void objectAimAtObject(Object3D* object, const Object3D* target, int aimAxis, int turnAxis1,
                       int turnAxis2, int rollAxis) {
    // The target's position is used as stored, so both objects must have the same parent frame.
    objectAimAt(object, &target->position, aimAxis, turnAxis1, turnAxis2, rollAxis);
}

float objectIntersectRay(Point3D* origin, Point3D* direction, Object3D* object, int* outPolygon,
                         Object3D** outObject, int mode) {
    *outPolygon = -1;
    *outObject = nullptr;
    // The return flag is masked out first, so kRayBoxesOnly is recognised with or without it:
    // 0x102 becomes 2.
    bool boxesOnly = (mode & ~kRayReturnLocal) == kRayBoxesOnly;
    RayHit h = rayTree(object, origin, direction, boxesOnly);
    if (!h.hit()) return -1.0f;
    if (h.object) {
        *outPolygon = h.polygon;
        *outObject = h.object;
        // The caller's ray is overwritten only after a polygon hit; origin + t x direction then
        // gives the hit point in the hit object's frame.
        if (mode & kRayReturnLocal) {
            *origin = h.lo;
            *direction = h.ld;
        }
    }
    return h.t;
}

float objectRayBox(const Object3D* object, const Point3D* origin, const Point3D* direction) {
    return rayBoxLocal(object, origin, direction);
}

int objectRayHitsSphere(const Point3D* origin, const Point3D* direction, float length,
                        const Point3D* centre, float radius) {
    // b is how far along the ray the centre lies, and the test below compares the radius with the
    // centre's distance from the line. The span b - radius to b + radius is then held against the
    // segment. With the centre 10 ahead and radius 2 the span is 8 to 12, so length 9 hits and
    // length 7 does not. The span is that of a ray through the centre, hence longer than the true
    // chord elsewhere.
    Point3D d{centre->x - origin->x, centre->y - origin->y, centre->z - origin->z};
    float b = vecDot(direction, &d);
    if (radius * radius + b * b - vecDot(&d, &d) < 0.0f) return 0;
    float t1 = b - radius, t2 = b + radius;
    if (t1 > 0.0f && t2 < length) return 1;
    if (t1 < 0.0f && t2 > 0.0f) return 1;
    if (t1 < length && t2 > length) return 1;
    return 0;
}

namespace {

// Must visit the same objects as listTree, because the blocks there are sized from this count. The
// top object is level 1, so depth 1 counts it alone and depth 2 adds its children.
int countTree(const Object3D* o, int level, int depth) {
    int n = 1;
    if (level >= depth) return n;
    for (const Object3D* c = o->firstChild; c; c = c->nextSibling)
        n += countTree(c, level + 1, depth);
    return n;
}

void listTree(Object3D* o, int level, int depth, Object3D** list, int* levels, int* n) {
    list[*n] = o;
    levels[*n] = level;
    ++*n;
    if (level >= depth) return;
    for (Object3D* c = o->firstChild; c; c = c->nextSibling)
        listTree(c, level + 1, depth, list, levels, n);
}

}  // namespace

void objectSplitTree(Object3D* object, Object3D*** outList, int* outCount, int depth) {
    objectDetach(object);
    if (depth < 1) depth = 1;
    int count = countTree(object, 1, depth);
    auto** list = static_cast<Object3D**>(LIB3D_MALLOC(sizeof(Object3D*) * count));
    auto* levels = static_cast<int*>(LIB3D_MALLOC(sizeof(int) * count));
    int n = 0;
    listTree(object, 1, depth, list, levels, &n);

    // Placement, parents first (pre-order): a child of O goes to
    // O.orientation x (child.position - O.pivot) + O.position with its
    // orientation O.orientation x child.orientation, O already placed.
    // O's pivot is turned by O's own new orientation, not by the matrix
    // handed down to O from its parent: only so does every piece keep the
    // world placement it had in the tree (a point p of a frame lies at
    // orientation x (p - pivot) + position in the frame above). Turning the
    // pivot by the parent's matrix would shift the pieces of a turned,
    // pivoted part away from where they were drawn.
    for (int i = 1; i < n; ++i) {
        Object3D* c = list[i];
        const Object3D* o = c->parent;
        Point3D local{c->position.x - o->pivot.x, c->position.y - o->pivot.y,
                      c->position.z - o->pivot.z};
        // The offset was saved in local first, since this call overwrites the position it came
        // from.
        vecMulMatrix(&local, &o->orientation, &c->position);
        vecAdd(&c->position, &o->position);
        matMultiplySafe(&c->orientation, &o->orientation, &c->orientation);
    }
    // Links are cut only now because the placement loop reads the parents. Objects at the deepest
    // level keep their children, which stay attached below them as a subtree.
    for (int i = 0; i < n; ++i) {
        Object3D* o = list[i];
        o->parent = nullptr;
        if (i > 0) o->nextSibling = nullptr;
        if (levels[i] < depth) o->firstChild = nullptr;
    }
    LIB3D_FREE(levels);
    *outList = list;
    *outCount = n;
}

void objectNoSplit(Object3D*, Object3D*** outList, int* outCount) {
    *outList = nullptr;
    *outCount = 0;
}

void motionReset() { g_motion = MotionState{}; }

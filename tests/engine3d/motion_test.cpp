#include <cmath>
#include <vector>

#include "engine3d_fixture.h"

namespace {

using e3dtest::build;
using e3dtest::cube;
using e3dtest::Engine3dTest;

constexpr float kHalfPi = 1.5707963f;

using MotionTest = Engine3dTest;

u32 g_stepMs;
u32 stepTime() { return g_stepMs; }

TEST_F(MotionTest, MotionStepsAsATable) {
    struct Case {
        const char* name;
        u32 stepMs;  // 0: no time source (one second a step)
        Point3D worldVelocity, localVelocity, acceleration;
        float turnY;
        int steps;
        Point3D position, localVelocityAfter;
    };
    const Case cases[] = {
        {"velocities, no clock", 0, {1, 2, 3}, {0, 0, 0}, {0, 0, 0}, 0, 2, {2, 4, 6}, {0, 0, 0}},
        {"half-second steps", 500, {2, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0, 3, {3, 0, 0}, {0, 0, 0}},
        {"local velocity turned",
         0,
         {0, 0, 0},
         {0, 0, 10},
         {0, 0, 0},
         kHalfPi,
         1,
         {10, 0, 0},
         {0, 0, 10}},
        {"both velocities", 100, {0, 1, 0}, {0, 0, 10}, {0, 0, 0}, 0, 10, {0, 1, 10}, {0, 0, 10}},
        {"acceleration after the move",
         500,
         {0, 0, 0},
         {0, 0, 0},
         {0, 0, 4},
         0,
         2,
         {0, 0, 0.5f},
         {0, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_stepMs = c.stepMs;
        objectSetTimeSource(c.stepMs ? stepTime : nullptr, 1000);
        Object3D* o = objectCreate();
        objectSetVelocityV(o, &c.worldVelocity);
        o->localVelocity = c.localVelocity;
        o->acceleration = c.acceleration;
        objectSetRotation(o, 0, c.turnY, 0);
        for (int i = 0; i < c.steps; ++i) objectUpdateMotion(o);
        EXPECT_VEC_NEAR(o->position, c.position.x, c.position.y, c.position.z, 1e-5f);
        EXPECT_VEC_NEAR(o->localVelocity, c.localVelocityAfter.x, c.localVelocityAfter.y,
                        c.localVelocityAfter.z, 1e-5f);
        objectFree(o);
    }
}

TEST_F(MotionTest, SpinTurnsTheOrientationEachStep) {
    Object3D* o = objectCreate();
    EXPECT_EQ(o->renormCounter, 101u);
    objectSetSpinImpulse(o, 0, 0, 0.1f);
    objectUpdateMotion(o);
    EXPECT_EQ(o->renormCounter, 0u);  // a new object resets on its first step
    EXPECT_VEC_NEAR(o->spinImpulse, 0, 0, 0, 0);
    objectUpdateMotion(o);
    Matrix3 expected;
    matRotZ(&expected, 0.2f);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(o->orientation.m[i], expected.m[i], 1e-5f);
    matRotZ(&expected, 0.1f);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(o->spinStep.m[i], expected.m[i], 1e-6f);
    objectStopSpin(o);
    Matrix3 before = o->orientation;
    objectUpdateMotion(o);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(o->orientation.m[i], before.m[i]);
    EXPECT_EQ(o->spinStep.m[0], 1.0f);
    EXPECT_EQ(o->spinStep.m[1], 0.0f);
    objectFree(o);
}

TEST_F(MotionTest, ATreeAndItsSiblingsMoveInOneCall) {
    Object3D* root = objectCreate();
    Object3D* a = objectCreate();
    Object3D* b = objectCreate();
    objectAttach(root, a);
    objectAttach(root, b);
    objectSetVelocity(a, 1, 0, 0);
    objectSetVelocity(b, 0, 1, 0);
    objectUpdateMotion(root);
    EXPECT_VEC_NEAR(a->position, 1, 0, 0, 0);
    EXPECT_VEC_NEAR(b->position, 0, 1, 0, 0);
    objectFree(root);
}

Object3D* g_moved;
Point3D g_displacement;
void onMove(Object3D* o, const Point3D* d) {
    g_moved = o;
    g_displacement = *d;
}

TEST_F(MotionTest, PlacementAndTheMoveCallback) {
    Object3D* o = objectCreate();
    objectSetPosition(o, 1, 2, 3);
    o->moveCallback = onMove;
    g_moved = nullptr;
    Point3D p{4, 4, 4};
    objectSetPositionV(o, &p);
    EXPECT_EQ(g_moved, o);
    EXPECT_VEC_NEAR(g_displacement, 3, 2, 1, 0);
    g_moved = nullptr;
    objectSetVelocity(o, 1, 0, 0);
    objectUpdateMotion(o);  // motion moves without the callback
    EXPECT_EQ(g_moved, nullptr);

    objectSetRotation(o, 0, 0, 0);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(o->orientation.m[i], (i % 4 == 0) ? 1.0f : 0.0f);
    objectSetRotation(o, 0.3f, -0.4f, 1.1f);
    Matrix3 x, y, z, zy, zyx;
    matRotX(&x, 0.3f);
    matRotY(&y, -0.4f);
    matRotZ(&z, 1.1f);
    matMultiply(&y, &z, &zy);
    matMultiply(&x, &zy, &zyx);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(o->orientation.m[i], zyx.m[i], 1e-6f);
    objectSetPivot(o, 1, 2, 3);
    EXPECT_VEC_NEAR(o->pivot, 1, 2, 3, 0);
    objectFree(o);
}

Point3D axisColumn(const Matrix3& m, int c) { return {m.m[c], m.m[3 + c], m.m[6 + c]}; }

TEST_F(MotionTest, AimingTurnsTheAimAxisOntoTheTargetAndRollsItLevel) {
    Object3D* o = objectCreate();
    objectSetPosition(o, 1, 1, 1);
    Object3D* target = objectCreate();
    objectSetPosition(target, 4, 5, 13);
    objectAimAtObject(o, target, 2, 1, 0, -1);
    EXPECT_VEC_NEAR(axisColumn(o->orientation, 2), 3 / 13.0f, 4 / 13.0f, 12 / 13.0f, 1e-5f);
    // Roll a tilted aim back level: X stays horizontal, Y points upward.
    objectSetRotation(o, 0, 0, 0.7f);
    objectAimAtObject(o, target, 2, 1, 0, 1);
    Point3D aim = axisColumn(o->orientation, 2);
    EXPECT_VEC_NEAR(aim, 3 / 13.0f, 4 / 13.0f, 12 / 13.0f, 1e-5f);
    EXPECT_NEAR(axisColumn(o->orientation, 0).y, 0.0f, 1e-5f);
    EXPECT_GT(axisColumn(o->orientation, 1).y, 0.0f);
    objectFree(o);
    objectFree(target);
}

TEST_F(MotionTest, RaysAgainstOneCube) {
    struct Case {
        const char* name;
        Point3D origin, direction;
        int mode;
        float distance;
        int polygon;  // -1: none
    };
    // The cube spans x 9..11, y and z -1..1 (position 10 with the pivot at 0).
    const Case cases[] = {
        {"along x", {0, 0, 0}, {1, 0, 0}, 0, 9, 4},
        {"twice as long a direction", {0, 0, 0}, {2, 0, 0}, 0, 4.5f, 4},
        {"passes above", {0, 5, 0}, {1, 0, 0}, 0, -1, -1},
        {"from inside", {10, 0, 0}, {1, 0, 0}, 0, 1, 5},
        {"parallel to the x faces", {0, 0, 0}, {0, 1, 0}, 0, -1, -1},
        {"parallel to the top face", {0, 0.5f, 0.5f}, {1, 0, 0}, 0, 9, 4},
        {"pointing away", {0, 0, 0}, {-1, 0, 0}, 0, -1, -1},
        {"boxes only", {0, 0, 0}, {1, 0, 0}, kRayBoxesOnly, 9, -1},
        {"boxes only from inside", {10, 0.5f, 0}, {0, -1, 0}, kRayBoxesOnly, 1.5f, -1},
        {"down onto the top", {10.5f, 5, 0.5f}, {0, -1, 0}, 0, 4, 3},
    };
    Object3D* c = cube();
    objectSetPosition(c, 10, 0, 0);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Point3D origin = k.origin, direction = k.direction;
        int polygon = 7;
        Object3D* hit = c;
        float t = objectIntersectRay(&origin, &direction, c, &polygon, &hit, k.mode);
        EXPECT_NEAR(t, k.distance, 1e-5f);
        EXPECT_EQ(polygon, k.polygon);
        EXPECT_EQ(hit, k.polygon >= 0 ? c : nullptr);
    }
    objectFree(c);
}

// A pivot given as a point moves the object as the three numbers do.
TEST_F(MotionTest, APivotGivenAsAPointShiftsTheObject) {
    Object3D* c = cube();
    objectSetPosition(c, 10, 0, 0);
    const Point3D pivot{-1, 0, 0};
    objectSetPivotV(c, &pivot);
    EXPECT_VEC_NEAR(c->pivot, -1, 0, 0, 0);
    Point3D origin{0, 0, 0}, direction{1, 0, 0};
    int polygon = -1;
    Object3D* hit = nullptr;
    // The cube now spans x 10..12.
    EXPECT_NEAR(objectIntersectRay(&origin, &direction, c, &polygon, &hit, 0), 10.0f, 1e-5f);
    objectFree(c);
}

// The box test works in the object's own frame: the nearest crossing of a
// face within the box's range on the other axes (edges included), in
// units of the direction's length; -1 when there is none.
TEST_F(MotionTest, RaysAgainstTheBoxInItsOwnFrame) {
    struct Case {
        const char* name;
        Point3D origin, direction;
        float distance;
    };
    // The cube's box is -1..1 on every axis.
    const Case cases[] = {
        {"along x", {-5, 0, 0}, {1, 0, 0}, 4},
        {"twice as long a direction", {-5, 0, 0}, {2, 0, 0}, 2},
        {"from inside", {0, 0, 0}, {1, 0, 0}, 1},
        {"along the top edge", {-5, 1, 0}, {1, 0, 0}, 4},
        {"beside the box", {-5, 2, 0}, {1, 0, 0}, -1},
        {"pointing away", {-5, 0, 0}, {-1, 0, 0}, -1},
        {"a tiny component counts as parallel", {-5, 0, 0}, {1, 1e-6f, 0}, 4},
        {"onto a corner", {-3, -3, 0}, {1, 1, 0}, 2},
    };
    Object3D* c = cube();
    objectSetPosition(c, 10, 0, 0);  // the position plays no part
    for (const Case& k : cases)
        EXPECT_NEAR(objectRayBox(c, &k.origin, &k.direction), k.distance, 1e-5f) << k.name;
    objectFree(c);
}

TEST_F(MotionTest, RaysThroughATree) {
    Object3D* root = objectCreate();  // no points: its box is never hit
    objectSetPosition(root, 10, 0, 0);
    Object3D* far = cube();
    objectSetPosition(far, 10, 0, 0);
    Object3D* nearer = cube();
    objectSetPosition(nearer, 4, 0, 0);
    objectSetPivot(nearer, -1, 0, 0);  // the pivot moves the cube back by one
    objectAttach(root, far);
    objectAttach(root, nearer);

    Point3D origin{0, 0, 0}, direction{1, 0, 0};
    int polygon;
    Object3D* hit;
    float t = objectIntersectRay(&origin, &direction, root, &polygon, &hit, kRayReturnLocal);
    EXPECT_NEAR(t, 14.0f, 1e-5f);  // the nearer cube spans x 14..16
    EXPECT_EQ(hit, nearer);
    EXPECT_EQ(polygon, 4);
    // The ray handed back in the hit cube's own frame.
    EXPECT_VEC_NEAR(origin, -15, 0, 0, 1e-5f);
    EXPECT_VEC_NEAR(direction, 1, 0, 0, 1e-6f);

    // A turned parent carries its children with it.
    objectSetRotation(root, 0, kHalfPi, 0);  // the children now lie along -z
    origin = {10, 0, 0};
    direction = {0, 0, -1};
    t = objectIntersectRay(&origin, &direction, root, &polygon, &hit, 0);
    EXPECT_NEAR(t, 4.0f, 1e-4f);
    EXPECT_EQ(hit, nearer);
    objectFree(root);
}

TEST_F(MotionTest, EqualDistancesFollowTheTreeOrder) {
    Point3D origin{-10, 0, 0}, direction{1, 0, 0};
    int polygon;
    Object3D* hit;
    // Own polygons hit: the later sibling's equal hit is taken.
    Object3D* root = objectCreate();
    Object3D* a = cube();
    Object3D* b = cube();
    objectAttach(root, a);
    objectAttach(root, b);  // b first, a its sibling
    EXPECT_NEAR(objectIntersectRay(&origin, &direction, root, &polygon, &hit, 0), 9.0f, 1e-6f);
    EXPECT_EQ(hit, a);
    objectFree(root);

    // Own polygons missed (a box of points only): the child before the sibling.
    root = objectCreate();
    Object3D* sibling = cube();
    Object3D* shell = build({{-1, -1, -1}, {1, 1, 1}}, {});
    Object3D* child = cube();
    objectAttach(shell, child);
    objectAttach(root, sibling);
    objectAttach(root, shell);  // shell first, sibling after it
    EXPECT_NEAR(objectIntersectRay(&origin, &direction, root, &polygon, &hit, 0), 9.0f, 1e-6f);
    EXPECT_EQ(hit, child);
    objectFree(root);
}

TEST_F(MotionTest, SegmentsAgainstSpheres) {
    struct Case {
        Point3D centre;
        float radius, length;
        int hit;
    };
    const Case cases[] = {
        {{50, 0, 0}, 10, 100, 1},   // whole sphere inside the segment
        {{50, 0, 0}, 10, 45, 1},    // the segment ends inside
        {{50, 20, 0}, 10, 100, 0},  // off to the side
        {{5, 0, 0}, 10, 100, 1},    // the start is inside
        {{-50, 0, 0}, 10, 100, 0},  // behind
        {{150, 0, 0}, 10, 100, 0},  // beyond the end
        {{50, 9, 0}, 10, 100, 1},   // a glancing pass
    };
    Point3D origin{0, 0, 0}, direction{1, 0, 0};
    for (const Case& c : cases)
        EXPECT_EQ(objectRayHitsSphere(&origin, &direction, c.length, &c.centre, c.radius), c.hit)
            << c.centre.x << "," << c.centre.y << " r " << c.radius << " l " << c.length;
}

// The world position of an object's point through its whole chain.
Point3D worldPoint(const Object3D* o, int index) {
    Point3D p = o->points[index];
    for (; o; o = o->parent) {
        Point3D local{p.x - o->pivot.x, p.y - o->pivot.y, p.z - o->pivot.z};
        vecMulMatrix(&local, &o->orientation, &p);
        vecAdd(&p, &o->position);
    }
    return p;
}

TEST_F(MotionTest, SplittingATreeKeepsEveryPieceInPlace) {
    for (int depth : {1, 2, 3}) {
        SCOPED_TRACE(depth);
        Object3D* holder = objectCreate();
        Object3D* r = build({{1, 2, 3}}, {});
        objectSetPosition(r, 100, 0, 0);
        objectSetRotation(r, 0, kHalfPi, 0);
        objectSetPivot(r, 1, 0, 0);
        Object3D* c = build({{0, 1, 0}}, {});
        objectSetPosition(c, 0, 5, 0);
        objectSetRotation(c, 0, 0, 0.5f);
        objectSetPivot(c, 0, 1, 2);
        Object3D* d = build({{3, 0, 0}}, {});
        objectSetPosition(d, -2, 0, 0);
        Object3D* g = build({{0, 0, 1}}, {});
        objectSetPosition(g, 2, 0, 0);
        objectSetRotation(g, 0.3f, 0, 0);
        objectAttach(holder, r);
        objectAttach(r, d);
        objectAttach(r, c);  // c first, then d
        objectAttach(c, g);
        // r is placed in the world: detach it from the holder first for the
        // reference positions.
        objectDetach(r);
        std::vector<Object3D*> all = {r, c, d, g};
        std::vector<Point3D> before;
        for (Object3D* o : all) before.push_back(worldPoint(o, 0));
        objectAttach(holder, r);

        Object3D** list = nullptr;
        int count = 0;
        objectSplitTree(r, &list, &count, depth);
        EXPECT_EQ(holder->firstChild, nullptr);  // detached
        const int expectedCount[] = {0, 1, 3, 4};
        ASSERT_EQ(count, expectedCount[depth]);
        EXPECT_EQ(list[0], r);
        if (depth >= 2) {
            EXPECT_EQ(list[1], c);
            EXPECT_EQ(list[depth == 2 ? 2 : 3], d);  // pre-order: c, its child, then d
        }
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(list[i]->parent, nullptr);
            if (i > 0) {
                EXPECT_EQ(list[i]->nextSibling, nullptr);
            }
        }
        for (size_t i = 0; i < all.size(); ++i) {
            Point3D now = worldPoint(all[i], 0);
            SCOPED_TRACE(i);
            EXPECT_VEC_NEAR(now, before[i].x, before[i].y, before[i].z, 1e-4f);
        }
        // The last listed level keeps its children; the others lose them.
        if (depth == 1) {
            EXPECT_EQ(r->firstChild, c);
        }
        if (depth == 2) {
            EXPECT_EQ(r->firstChild, nullptr);
            EXPECT_EQ(c->firstChild, g);
            EXPECT_EQ(g->parent, c);
        }
        if (depth == 3) {
            EXPECT_EQ(c->firstChild, nullptr);
        }
        for (int i = 0; i < count; ++i) objectFree(list[i]);  // with any children kept
        LIB3D_FREE(list);
        objectFree(holder);
    }
    EXPECT_EQ(e3dtest::liveBlocks(), 0);

    Object3D** list = reinterpret_cast<Object3D**>(1);
    int count = 5;
    objectNoSplit(nullptr, &list, &count);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(count, 0);
}

}  // namespace

// Flying behind a ship or an object: the goal at and between the speed
// thresholds, a goal beyond the target moved to the side (the object's form
// falling back on the object itself), the nose near the goal (the blend
// held within its two ends), a ship exactly at its goal, the X form's goal
// however far, and fleeing a sphere at its edge and from its centre.
#include "ai/manoeuvres/behind.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ai/ai_test_support.h"
#include "ai/flight/flight_loop.h"
#include "aimath/rotation.h"
#include "space/world/objmgr.h"

namespace {

using aitest::AITest;

constexpr double kBehindA = 300.0, kBehindB = 400.0,
                 kBehindD = 500.0;  // behind, side, their length
constexpr double kBehindLow = 50.0, kBehindHigh = 150.0;

using aitest::placeObject;
using aitest::turnObject;
using aitest::unitOf;

// Nose along +x, along -z.
const Matrix3d kBehindNoseX(Vector3d(0, HALF_PI, 0));
const Matrix3d kBehindNoseBack(-1, 0, 0, 0, 1, 0, 0, 0, -1);

class BehindTest : public AITest {
protected:
    void SetUp() override {
        AITest::SetUp();
        aitest::setFrameTime(dev, 50);
        // The target first in the ship list: the tracker sees it as it
        // stands, not one step on.
        other = aitest::flyer(ships, "Target", {0, 0, 1000});
        ship = aitest::flyer(ships, "Own", {});
        rock = objmgrAddExternal(objectCreate(), kObjAsteroid);
    }
    // The target (ship and object alike) at T moving at `speed` along its
    // nose.
    void target(const Vector3d& at, const Matrix3d& nose, double speed) {
        for (Object3D* o : {other->object, objmgrGetObject3D(rock)}) {
            placeObject(o, at);
            turnObject(o, nose);
            o->localVelocity = {0, 0, static_cast<float>(speed)};
        }
    }
    template <class Process>
    void run(const Vector3d& own, Vector3d& point, Vector3d& nose, RRSVar* otherVar) {
        placeObject(ship->object, own);
        aitest::nextFrame();
        Process p(ShipVar(ship), otherVar, DoubleVar(kBehindA), DoubleVar(kBehindB),
                  DoubleVar(kBehindLow), DoubleVar(kBehindHigh), PointVar({}), PointVar({}));
        EXPECT_EQ(p.Run(), kRunning);
        point = p.Output()->GetVector3(0);
        nose = p.Output()->GetVector3(1);
    }

    aitest::AgentShips ships;
    ShipRecord* ship = nullptr;
    ShipRecord* other = nullptr;
    SpaceObject* rock = nullptr;
};

TEST_F(BehindTest, TheGoalAcrossTheSpeedThresholds) {
    const Vector3d t(0, 0, 1000);
    const Vector3d c(-0.6, 0, -0.8);  // a back along the motion (+x), b towards the ship
    const Vector3d half = RotateTowardsByFraction({0, 0, -1}, c, 0.5);
    struct Case {
        const char* name;
        double speed;  // along +x
        Vector3d goal;
    };
    const Case cases[] = {
        {"at rest: the near side", 0.0, t - Vector3d(0, 0, kBehindD)},
        {"exactly the low threshold: the near side", kBehindLow, t - Vector3d(0, 0, kBehindD)},
        {"half way: half the swing", 0.5 * (kBehindLow + kBehindHigh), t + half * kBehindD},
        {"exactly the high threshold: behind", kBehindHigh, t + c * kBehindD},
        {"beyond it: behind", 2 * kBehindHigh, t + c * kBehindD},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        target(t, kBehindNoseX, k.speed);
        for (bool object : {false, true}) {
            Vector3d point, nose;
            if (object)
                run<RFlyToPointBehindObject>({}, point, nose, ObjectVar(rock));
            else
                run<RFlyToPointBehind>({}, point, nose, ShipVar(other));
            // One step of at most top speed straight at the goal.
            EXPECT_NEAR((unitOf(point) - unitOf(k.goal)).Length(), 0.0, 1e-9) << object;
            EXPECT_GT(point.Length(), 0.0);
            EXPECT_LE(point.Length(), 100.0 * 0.05 + 1e-9);
        }
    }
}

TEST_F(BehindTest, AGoalBeyondTheTargetMovesToTheSide) {
    // Coming head-on (nose -z) fast, with no side offset: the point behind
    // it lies straight beyond it on the line of sight.
    const Vector3d t(0, 0, 1000);
    target(t, kBehindNoseBack, 2 * kBehindHigh);
    placeObject(ship->object, {});
    aitest::nextFrame();
    RFlyToPointBehind toShip(ShipVar(ship), ShipVar(other), DoubleVar(kBehindD), DoubleVar(0),
                             DoubleVar(kBehindLow), DoubleVar(kBehindHigh), PointVar({}),
                             PointVar({}));
    toShip.Run();
    // The ship's form: beside the target, D from it, square to the line.
    const Vector3d aimed = toShip.Output()->GetVector3(0);
    Vector3d fromTarget;
    // The goal itself: the step ahead points at it; find it on the circle
    // about T of radius D square to z through the aimed direction.
    const Vector3d along = unitOf(aimed);
    const double k = t.z / along.z;  // where the ray reaches z = 1000
    fromTarget = along * k - t;
    EXPECT_NEAR(fromTarget.z, 0.0, 1e-6);
    EXPECT_NEAR(fromTarget.Length(), kBehindD, 1e-6);
    // The object's form: the object's own position.
    RFlyToPointBehindObject toObject(ShipVar(ship), ObjectVar(rock), DoubleVar(kBehindD),
                                     DoubleVar(0), DoubleVar(kBehindLow), DoubleVar(kBehindHigh),
                                     PointVar({}), PointVar({}));
    toObject.Run();
    EXPECT_NEAR((unitOf(toObject.Output()->GetVector3(0)) - Vector3d(0, 0, 1)).Length(), 0.0,
                1e-12);
}

TEST_F(BehindTest, TheNoseNearTheGoal) {
    const Vector3d t(0, 0, 1000);
    const Vector3d behind = t + Vector3d(-0.6, 0, -0.8) * kBehindD;  // the goal at high speed
    struct Case {
        const char* name;
        double speed;
        Vector3d own;
        bool facesTargetShip;    // the ship's form: nose on the target (u)
        bool facesTargetObject;  // the object's form
    };
    const Case cases[] = {
        // At rest the goal is T - uD on the line: 40 short of it is within
        // 0.1 D.
        {"within 0.1 D", 0.0, {0, 0, 460}, true, true},
        // 75 short of the goal along z, off the line to the target: between
        // 0.1 D and 0.2 D, the step far below 0.1 D: the blend's fraction
        // held at 0, so u.
        {"between, a short step", kBehindHigh, behind - Vector3d(0, 0, 75), true, true},
        // Far off: the ship's form faces the way to the goal, the object's
        // (testing the step) still the object.
        {"far off", kBehindHigh, {0, 3000, 0}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        target(t, kBehindNoseX, c.speed);
        for (bool object : {false, true}) {
            Vector3d point, nose;
            if (object)
                run<RFlyToPointBehindObject>(c.own, point, nose, ObjectVar(rock));
            else
                run<RFlyToPointBehind>(c.own, point, nose, ShipVar(other));
            const Vector3d u = unitOf(t - c.own);
            const Vector3d toGoal = unitOf(point - c.own);
            const bool faces = object ? c.facesTargetObject : c.facesTargetShip;
            EXPECT_NEAR((nose - (faces ? u : toGoal)).Length(), 0.0, 1e-9) << object;
        }
    }
}

TEST_F(BehindTest, AShipExactlyAtItsGoalThrowsNothing) {
    target({0, 0, 1000}, kBehindNoseX, 0.0);
    for (bool object : {false, true}) {
        Vector3d point(1, 1, 1), nose;
        // At rest: the goal is T - u D = (0, 0, 500).
        if (object)
            EXPECT_NO_THROW(
                run<RFlyToPointBehindObject>({0, 0, 500}, point, nose, ObjectVar(rock)));
        else
            EXPECT_NO_THROW(run<RFlyToPointBehind>({0, 0, 500}, point, nose, ShipVar(other)));
        EXPECT_EQ(point, Vector3d(0, 0, 500));
        EXPECT_EQ(nose, Vector3d(0, 0, 1));
    }
    // The own ship on the target itself.
    Vector3d point, nose;
    EXPECT_NO_THROW(run<RFlyToPointBehind>({0, 0, 1000}, point, nose, ShipVar(other)));
}

TEST_F(BehindTest, TheXFormGoesToTheGoalItself) {
    struct Case {
        const char* name;
        Matrix3d nose;
        Vector3d own;
        bool onAxis;  // the ship on the target's axis: any side
    };
    const Case cases[] = {
        {"near", kBehindNoseX, {}, false},
        {"a million away", kBehindNoseX, {0, 0, -1e6}, false},
        {"on the target's axis", Matrix3d().SetIdentity(), {}, true},
    };
    const Vector3d t(0, 0, 1000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        target(t, c.nose, 0.0);
        placeObject(ship->object, c.own);
        aitest::nextFrame();
        RFlyToPointBehindX x(ShipVar(ship), ShipVar(other), DoubleVar(kBehindA),
                             DoubleVar(kBehindB), PointVar({}), PointVar({}));
        EXPECT_EQ(x.Run(), kRunning);
        const Vector3d goal = x.Output()->GetVector3(0);
        const Vector3d forward = c.nose.Column(2);
        EXPECT_NEAR((x.Output()->GetVector3(1) - forward).Length(), 0.0, 1e-6);
        // a behind the nose, b to the side (towards the ship off the axis).
        EXPECT_NEAR((goal - t).Length(), kBehindD, 1e-3);
        EXPECT_NEAR((goal - t).Dot(-forward), kBehindA, 1e-3);
        if (!c.onAxis) {
            const Vector3d side = (goal - t) + forward * kBehindA;
            EXPECT_NEAR((side - Vector3d(0, 0, -kBehindB)).Length(), 0.0, 1e-3);
        }
    }
}

TEST_F(BehindTest, FleeingASphere) {
    Object3D* body = objmgrGetObject3D(rock);
    body->radius = 100.0f;
    struct Case {
        const char* name;
        Vector3d bodyVelocity;  // world (the body unturned)
        Vector3d own;
        bool stays;     // the goal point is the own position
        Vector3d away;  // the goal direction
    };
    const Case cases[] = {
        {"exactly R out: stays", {}, {150, 0, 0}, true, {1, 0, 0}},
        {"outside: stays", {}, {0, 400, 0}, true, {0, 1, 0}},
        {"inside: out along the line", {}, {0, 0, -100}, false, {0, 0, -1}},
        {"at the centre: along x", {}, {}, false, {1, 0, 0}},
        // At 100 a second the body is at (5, 0, 0) after the step.
        {"in front of the moving body: back along z", {100, 0, 0}, {5, 0, -10}, false, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        placeObject(body, {});
        body->localVelocity = {static_cast<float>(c.bodyVelocity.x),
                               static_cast<float>(c.bodyVelocity.y),
                               static_cast<float>(c.bodyVelocity.z)};
        placeObject(ship->object, c.own);
        RFleeObject flee(ShipVar(ship), ObjectVar(rock), DoubleVar(50.0), PointVar({}),
                         PointVar({}));
        EXPECT_EQ(flee.Run(), kRunning);
        const Vector3d point = flee.Output()->GetVector3(0);
        EXPECT_NEAR((flee.Output()->GetVector3(1) - c.away).Length(), 0.0, 1e-9);
        if (c.stays) {
            EXPECT_EQ(point, c.own);
        } else {
            const double step = (point - c.own).Dot(c.away);
            EXPECT_GT(step, 0.0);
            EXPECT_LE(step, 100.0 * 0.05);
            EXPECT_NEAR((point - c.own - c.away * step).Length(), 0.0, 1e-9);
        }
    }
}

}  // namespace

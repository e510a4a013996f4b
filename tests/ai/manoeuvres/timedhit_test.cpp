// The timed hit (the closing speed against the time left, inside the
// radius, the time used up, far and short, a moving and a turned object,
// the time kept across a reset), the flight along a direction (the cap at
// top speed, the direction's length, a zero direction, no speed given) and
// the spin with its tilt towards the target (both tilt axes, a rolled
// ship, a turn below 0.01 rad), on steps of 0.05 s.
#include "ai/manoeuvres/timedhit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ai/agent_ships.h"
#include "ai/ai_test_support.h"
#include "ai/flight/shipagent.h"
#include "ai/plans/shipai.h"
#include "space/world/objmgr.h"

namespace timedhittest {

using aitest::AITest;

class TimedHitTest : public AITest {
protected:
    void SetUp() override {
        AITest::SetUp();
        aitest::setFrameTime(dev, 50);
        ship = ships.make("Rammer");
        ship->maxVelocity = 100.0f;
    }
    // A body of the radius at the point, its 3D object unturned.
    static SpaceObject* body(float radius, Point3D at) {
        Object3D* o = objectCreate();
        matIdentity(&o->orientation);
        o->position = at;
        o->radius = radius;
        SpaceObject* object = objmgrAddExternal(o, kObjAsteroid);
        objmgrSetName(object, "Rock");
        return object;
    }
    static Vector3d goalPoint(RProcess& p) { return p.Output()->GetVector3(0); }
    static Vector3d goalDirection(RProcess& p) { return p.Output()->GetVector3(1); }

    aitest::AgentShips ships;
    ShipRecord* ship = nullptr;
};

void expectNear(const Vector3d& got, const Vector3d& expected, const char* what) {
    EXPECT_NEAR((got - expected).Length(), 0.0, 1e-6)
        << what << ": (" << got.x << ", " << got.y << ", " << got.z << ")";
}

TEST_F(TimedHitTest, TheTimedHitAsATable) {
    struct Case {
        const char* name;
        Point3D at;        // the object's centre (the ship at the origin)
        float radius;      // the object's
        bool turned;       // its forward axis along world x
        Point3D velocity;  // in its own axes
        double time;       // seconds given
        Vector3d goal;     // after one step of 0.05
        Vector3d direction;
    };
    const Case cases[] = {
        // 1000 to the surface in 20 s left: 50, and 10 more as the body
        // moves away along the line.
        {"on time, the body moving away",
         {0, 0, 1500},
         500,
         false,
         {0, 0, 10},
         20.05,
         {0, 0, 3},
         {0, 0, 1}},
        // The same motion in the body's own axes, turned onto world x.
        {"a turned body's velocity",
         {1500, 0, 0},
         500,
         true,
         {0, 0, 10},
         20.05,
         {3, 0, 0},
         {1, 0, 0}},
        // Inside the radius only the body's own speed along the line.
        {"inside the radius", {0, 0, 300}, 500, false, {0, 0, 30}, 10.0, {0, 0, 1.5}, {0, 0, 1}},
        {"inside the radius, the body closing",
         {0, 0, 300},
         500,
         false,
         {0, 0, -20},
         10.0,
         {0, 0, -1},
         {0, 0, 1}},
        // Less time than one step: top speed straight at the centre.
        {"time used up", {0, 3000, 0}, 500, false, {}, 0.03, {0, 5, 0}, {0, 1, 0}},
        {"no time given", {0, 3000, 0}, 500, false, {}, 0.0, {0, 5, 0}, {0, 1, 0}},
        // 99500 in 9.95 s is far above top speed.
        {"far and short", {0, 0, 100000}, 500, false, {}, 10.0, {0, 0, 5}, {0, 0, 1}},
        // On the centre the line has no direction: the ship's own nose.
        {"at the centre", {0, 0, 0}, 500, false, {}, 10.0, {0, 0, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpaceObject* rock = body(c.radius, c.at);
        rock->object->localVelocity = c.velocity;
        if (c.turned) {
            const float m[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
            for (int i = 0; i < 9; ++i) rock->object->orientation.m[i] = m[i];
        }
        HitObjectAtSpecifiedTime hit(ShipVar(ship), ObjectVar(rock), DoubleVar(c.time),
                                     PointVar({9, 9, 9}), PointVar({9, 9, 9}));
        EXPECT_EQ(hit.Run(), kRunning);
        expectNear(goalPoint(hit), c.goal, "goal point");
        expectNear(goalDirection(hit), c.direction, "goal direction");
        objmgrDelete(rock);
    }
}

TEST_F(TimedHitTest, TheTimeUsedIsKeptAcrossAReset) {
    SpaceObject* rock = body(500, {0, 0, 1500});
    HitObjectAtSpecifiedTime hit(ShipVar(ship), ObjectVar(rock), DoubleVar(0.12), PointVar({}),
                                 PointVar({}));
    hit.Run();
    // 0.07 s left for 1000 units: capped at top speed anyway; the clock is
    // what matters.
    EXPECT_DOUBLE_EQ(hit.elapsedTime, 0.05);
    hit.Reset();
    hit.Run();
    hit.Run();
    EXPECT_NEAR(hit.elapsedTime, 0.15, 1e-12);
    // Without a body (or a ship) nothing is written and no time passes.
    HitObjectAtSpecifiedTime none(ShipVar(ship), ObjectVar(nullptr), DoubleVar(1.0),
                                  PointVar({7, 7, 7}), PointVar({}));
    EXPECT_EQ(none.Run(), kRunning);
    EXPECT_EQ(goalPoint(none), Vector3d(7, 7, 7));
    EXPECT_EQ(none.elapsedTime, 0.0);
}

TEST_F(TimedHitTest, FlyingInADirectionAsATable) {
    struct Case {
        const char* name;
        Vector3d direction;
        bool withSpeed;
        double speed;
        Vector3d goal;  // the ship at (10, 20, 30), one step of 0.05
    };
    const Case cases[] = {
        {"below top speed", {0, 0, 1}, true, 50, {10, 20, 32.5}},
        {"above top speed: top speed", {0, 0, 1}, true, 500, {10, 20, 35}},
        // Not normalised: a direction of length 2 doubles the step.
        {"the direction's length scales the step", {0, 2, 0}, true, 50, {10, 25, 30}},
        {"a zero direction stays put", {}, true, 50, {10, 20, 30}},
        {"no speed given: 0", {1, 0, 0}, false, 0, {10, 20, 30}},
    };
    ship->object->position = {10, 20, 30};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RProcess fly("RFlyInDirection", &RFlyInDirection::Routine,
                     c.withSpeed
                         ? RRSVarList(ShipVar(ship), PointVar(c.direction), DoubleVar(c.speed))
                         : RRSVarList(ShipVar(ship), PointVar(c.direction)),
                     RRSVarList(PointVar({9, 9, 9}), PointVar({9, 9, 9})), nullptr);
        EXPECT_EQ(fly.Run(), kRunning);
        expectNear(goalPoint(fly), c.goal, "goal point");
        EXPECT_EQ(goalDirection(fly), c.direction);
    }
}

TEST_F(TimedHitTest, TheSpinAndItsTiltAsATable) {
    struct Case {
        const char* name;
        Point3D target;
        bool rolled;      // the ship rolled a quarter turn: its first axis up
        float turnAccel;  // the first two turn accelerations (and rate limits)
        double rate0, rate2;
    };
    const Case cases[] = {
        {"the target in the spin plane: only the spin", {0, 0, 1000}, false, 1.0f, 0, 0},
        // 45 degrees above the nose: one step turns 0.05 rad at 1 rad/s,
        // about the ship's -x.
        {"above: pitch", {0, 1000, 1000}, false, 1.0f, -1.0, 0},
        // 45 degrees above the right wing: about the nose.
        {"above the wing: roll", {1000, 1000, 0}, false, 1.0f, 0, 1.0},
        // Rolled, the same target lies in the plane of the first and third
        // axes.
        {"a rolled ship has it in its plane", {0, 1000, 1000}, true, 1.0f, 0, 0},
        // 0.005 rad off the plane: the reachable turn is below 0.01.
        {"tilt below 0.01 rad", {0, 5.0000417f, 1000}, false, 1.0f, 0, 0},
        // Far off, but so slow a turn (0.005 rad in a step) is not made.
        {"a slow ship below 0.01 rad", {0, 1000, 1000}, false, 0.1f, 0, 0},
        // On the spin axis no direction in the plane is nearer: no tilt.
        {"straight above: only the spin", {0, 1000, 0}, false, 1.0f, 0, 0},
    };
    ShipRecord* target = ships.make("Target");
    RShipIA* agent = GetShipAI(ship);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        matIdentity(&ship->object->orientation);
        if (c.rolled) {
            const float m[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
            for (int i = 0; i < 9; ++i) ship->object->orientation.m[i] = m[i];
        }
        ship->maxAngularAcceleration[0] = ship->maxAngularAcceleration[1] = c.turnAccel;
        ship->maxAngularAcceleration[2] = 50.0f;
        ship->velocity[0] = ship->velocity[1] = ship->velocity[2] = 7.0f;
        target->object->position = c.target;
        agent->RemoveTracker(target);
        RSpinAt spin(AgentVar(agent), ShipVar(target));
        EXPECT_EQ(spin.Run(), kRunning);
        EXPECT_EQ(ship->velocity[0], 0.0f);
        EXPECT_EQ(ship->velocity[1], 0.0f);
        EXPECT_EQ(ship->velocity[2], 0.0f);
        EXPECT_NEAR(ship->angularVelocity[0], c.rate0, 1e-5);
        EXPECT_FLOAT_EQ(ship->angularVelocity[1], static_cast<float>(std::numbers::pi / 6.0));
        EXPECT_NEAR(ship->angularVelocity[2], c.rate2, 1e-5);
    }
}

}  // namespace timedhittest

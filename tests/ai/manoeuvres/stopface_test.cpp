// Stopping and facing: the facing rule's three ramps as a table, the stop
// that holds its place or backs away, the coast on the fake clock (also
// across the wrap) and its decay, the push along a normal, and the
// processes refusing what they cannot use.
#include "ai/manoeuvres/stopface.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ai/agent_ships.h"
#include "ai/ai_test_support.h"
#include "ai/flight/controller.h"
#include "ai/flight/shipagent.h"
#include "ai/plans/shipai.h"
#include "aimath/profile.h"

// Named: the test sources are compiled in unity groups.
namespace stopfacetest {

using aitest::AITest;

double angleBetween(const Vector3d& a, const Vector3d& b) { return SafeAcos(a.Dot(b)); }

class StopFaceTest : public AITest {
protected:
    void SetUp() override {
        AITest::SetUp();
        aitest::setFrameTime(dev, 50);
        ship = ships.make("Halt");
        other = ships.make("Watched", 0, 0, 500);
        ship->radius = other->radius = 20.0f;
        ship->maxVelocity = 100.0f;
        for (int i = 0; i < 3; ++i) {
            ship->maxAcceleration[i] = 20.0f;
            ship->maxAngularVelocity[i] = 1.0f;
            ship->maxAngularAcceleration[i] = 2.0f;
        }
    }
    RStopAndFace stopAndFace(double distance) {
        return RStopAndFace(AgentVar(GetShipAI(ship)), ShipVar(other), DoubleVar(distance),
                            PointVar({}), PointVar({0, 0, 1}));
    }

    aitest::AgentShips ships;
    ShipRecord* ship = nullptr;
    ShipRecord* other = nullptr;
};

TEST_F(StopFaceTest, TheFacingRampsAsATable) {
    struct Case {
        const char* name;
        Vector3d other;     // its position; the own ship at the origin
        Vector3d velocity;  // own, world axes
        Vector3d otherVelocity;
        double weight;  // the share of the turn towards the avoiding direction
    };
    // Radii 20 + 20: the clearance ramp runs from 40 to 100.
    const Case cases[] = {
        {"below speed 1: faces exactly", {0, 0, 45}, {0, 0, 0.99}, {}, 0.0},
        {"speed 5.5 halves the lean", {0, 0, 45}, {0, 0, 5.5}, {}, 0.5},
        {"contact in 1.2 s", {0, 0, 100}, {0, 0, 50}, {}, 1.0},
        {"clearance 2.5 radii", {140, 0, 100}, {0, 0, 50}, {}, 0.0},
        {"clearance 70, closest at 2 s", {110, 0, 100}, {0, 0, 50}, {}, 0.5 / 3.0},
        {"contact 2.25 s ahead", {0, 0, 152.5}, {0, 0, 50}, {}, 0.0},
        {"contact 1.875 s ahead", {0, 0, 133.75}, {0, 0, 50}, {}, 0.5},
        {"moving apart while close", {0, 0, 60}, {0, 0, -50}, {}, 1.0},
        {"equal velocities apart: no threat", {0, 0, 100}, {0, 30, 0}, {0, 30, 0}, 0.0},
        {"equal velocities touching", {0, 0, 30}, {0, 30, 0}, {0, 30, 0}, 1.0},
    };
    const Vector3d f(1, 0, 0);
    const double dt = 0.05;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vector3d d = c.other;
        d.Normalize();
        const Vector3d dir = FaceDirectionAvoidingShip({}, c.velocity, 20.0, c.other,
                                                       c.otherVelocity, 20.0, ship, dt, f, d);
        EXPECT_NEAR(dir.Length(), 1.0, 1e-9);
        if (c.weight == 0.0) {
            EXPECT_EQ(dir, d);
            continue;
        }
        // The avoiding direction: square to the other's path on the own
        // side (straight back from a ship at rest), as far as one step
        // turns the nose.
        Vector3d vt = c.otherVelocity;
        vt.Normalize();
        Vector3d turned;
        LimitGoalDirection(f, -PerpendicularUnitInPlaneValue(vt, d), dt, 1.0, 2.0, turned);
        EXPECT_NEAR(angleBetween(d, dir), c.weight * angleBetween(d, turned), 1e-9);
    }
}

TEST_F(StopFaceTest, StopAndFaceHoldsItsPlaceOrBacksAway) {
    ship->object->localVelocity = {0.0f, 0.0f, 0.5f};  // slower than 1
    other->object->position = {300, 0, 400};
    // Farther than the distance: the goal is the ship's own place.
    RStopAndFace far = stopAndFace(400.0);
    EXPECT_EQ(far.Run(), kRunning);
    EXPECT_EQ(far.Output()->GetVector3(0), Vector3d());
    EXPECT_NEAR((far.Output()->GetVector3(1) - Vector3d(0.6, 0, 0.8)).Length(), 0.0, 1e-12);

    // 100 nearer than the distance: a step back on the braking profile.
    RStopAndFace near = stopAndFace(600.0);
    EXPECT_EQ(near.Run(), kRunning);
    double x = 0.0;
    PositionDtFromNowForStepDown(x, -100.0, 0.05, 0.0, 100.0, 10.0);
    const Vector3d expected = Vector3d(-0.6, 0, -0.8) * (x + 100.0);
    EXPECT_GT(x + 100.0, 0.0);
    EXPECT_NEAR((near.Output()->GetVector3(0) - expected).Length(), 0.0, 1e-9);
    // Without a distance it never backs away.
    RStopAndFace none(AgentVar(GetShipAI(ship)), ShipVar(other), nullptr, PointVar({}),
                      PointVar({}));
    none.Run();
    EXPECT_EQ(none.Output()->GetVector3(0), Vector3d());
}

TEST_F(StopFaceTest, WhatTheProcessesCannotUseFailsThem) {
    struct Case {
        const char* name;
        RProcess* process;
    };
    RShipIA* agent = GetShipAI(ship);
    const Case cases[] = {
        {"stop without an agent",
         new RStopAndFace(nullptr, ShipVar(other), DoubleVar(0), PointVar({}), PointVar({}))},
        {"stop without a ship to face", new RStopAndFace(AgentVar(agent), ShipVar(nullptr),
                                                         DoubleVar(0), PointVar({}), PointVar({}))},
        {"stop with one output", new RProcess(RStopAndFace::kName, RStopAndFace::Routine,
                                              RRSVarList(AgentVar(agent), ShipVar(other)),
                                              RRSVarList(PointVar({})), nullptr)},
        {"coast without a ship",
         new CoastThenStop(ShipVar(nullptr), DoubleVar(1), PointVar({}), PointVar({}))},
        {"coast as a plain process", new RProcess(CoastThenStop::kName, CoastThenStop::Routine,
                                                  RRSVarList(ShipVar(ship), DoubleVar(1)),
                                                  RRSVarList(PointVar({}), PointVar({})), nullptr)},
    };
    for (const Case& c : cases) {
        testsupport::debugLog().clear();
        EXPECT_EQ(c.process->Run(), kFailed) << c.name;
        EXPECT_FALSE(testsupport::debugLog().empty()) << c.name;
        delete c.process;
    }
}

TEST_F(StopFaceTest, CoastTimeZeroStopsOnTheNextTickChangeAndLogsOnce) {
    struct Case {
        const char* name;
        double coast;  // seconds
        u32 start;
        u32 stopsAfter;  // ms: the first later step at or after this stops
    };
    const Case cases[] = {
        {"coast 0", 0.0, 1000, 1},
        {"coast 2.5", 2.5, 1000, 2501},
        {"coast 2.5 across the wrap", 2.5, 0xFFFFF000u, 2501},
    };
    ship->object->localVelocity = {0.0f, 0.0f, 40.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::debugLog().clear();
        CoastThenStop coast(ShipVar(ship), DoubleVar(c.coast), PointVar({}), PointVar({}));
        dev->clock.set(c.start);
        EXPECT_EQ(coast.Run(), kRunning);
        EXPECT_EQ(coast.coasting, 1);
        // The tick has not moved (or not far enough): still coasting.
        dev->clock.set(c.start + c.stopsAfter - 1);
        coast.Run();
        EXPECT_EQ(coast.coasting, 1);
        EXPECT_NEAR(coast.Output()->GetVector3(0).z, 40.0 * 0.05, 1e-12);
        dev->clock.set(c.start + c.stopsAfter);
        coast.Run();
        EXPECT_EQ(coast.coasting, 0);
        coast.Run();
        EXPECT_EQ(testsupport::debugLog(), "Halt stopped coasting and will now slow to a stop.");
        // Slowing: the drift of one step shortened by e^(-dt/15).
        EXPECT_NEAR(coast.Output()->GetVector3(0).z, 40.0 * 0.05 * std::exp(-0.05 / 15.0), 1e-12);
        EXPECT_EQ(coast.Output()->GetVector3(1), Vector3d(0, 0, 1));
        // A reset begins a new coast.
        coast.Reset();
        coast.Run();
        EXPECT_EQ(coast.coasting, 1);
    }
    EXPECT_DOUBLE_EQ(CoastDecayFactor(15.0), std::exp(-1.0));
    EXPECT_DOUBLE_EQ(CoastDecayFactor(0.0), 1.0);
}

TEST_F(StopFaceTest, PushOutAlongNormal) {
    struct Case {
        const char* name;
        Vector3d b;
        Vector3d expected;
    };
    // a at the origin, n along z, k s = 0.5 x 11 = 5.5 exactly.
    const Case cases[] = {
        {"behind: pushed to 5.5", {3, 0, -2}, {3, 0, 5.5}},
        {"short of it: pushed to 5.5", {0, 1, 5}, {0, 1, 5.5}},
        {"at equality: unchanged", {1, 2, 5.5}, {1, 2, 5.5}},
        {"beyond: unchanged", {0, 0, 9}, {0, 0, 9}},
    };
    for (const Case& c : cases) {
        Vector3d b = c.b;
        PushOutAlongNormal({}, b, {0, 0, 1}, 0.5, 11.0);
        EXPECT_EQ(b, c.expected) << c.name;
    }
}

}  // namespace stopfacetest

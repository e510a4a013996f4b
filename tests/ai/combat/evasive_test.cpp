// The evasive goal-setters: the dive flown to its dive distance in a closed
// loop, its first-step and cloaked endings; the veer flown through its arc
// to a right-angled exit and its success distance with and without a
// cloak, its refusals.
#include "ai/combat/evasive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ai/agent_ships.h"
#include "ai/ai_test_support.h"
#include "ai/combat/goal_loop.h"
#include "ai/flight/limits.h"
#include "ai/math/rotation.h"
#include "ship/core/resource.h"

// Named: the test sources are compiled in unity groups.
namespace evasivetest {

using aitest::AITest;
using aitest::positionOf;

constexpr double kDt = 0.05;
// The largest distance between two successive goal points of a goal-setter
// flying at 100: the ship's own step and one step of lead more, and a
// little for the turn.
constexpr double kLargestJump = 2.0 * 100.0 * kDt + 1.0;

// Orientations of nine floats: the nose (column 2) along +x; along -z.
constexpr float kNoseAlongX[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
constexpr float kNoseAlongMinusZ[9] = {-1, 0, 0, 0, 1, 0, 0, 0, -1};

void turn(ShipRecord* ship, const float m[9]) {
    for (int i = 0; i < 9; ++i) ship->object->orientation.m[i] = m[i];
}

class EvasiveTest : public AITest {
protected:
    void SetUp() override {
        AITest::SetUp();
        aitest::setFrameTime(dev, 50);
        // The target first: a ship updated before the one it tracks would
        // see it one step on.
        target = ships.make("Mark", 0, 0, 5000);
        target->radius = 20.0f;
        ship = aitest::makeFlyer(ships, "Evader", {});
    }
    void giveCloak(ShipRecord* s) {
        ShipResource* cloak = resourceCreate("Cloak", 0, 1.0f, 0, 0, nullptr, nullptr);
        shipAddResource(s, cloak);
        s->cloak = cloak;
    }
    // The ship fully cloaked: seen again after 76 fade steps (3.8 s).
    void cloakFully() {
        giveCloak(ship);
        ship->flags &= ~kShipVisible;
        ship->object->opacity = 0.0f;
    }
    REvasiveDive dive(double distance, double speed, RRSVar* point = PointVar({}),
                      RRSVar* direction = PointVar({})) {
        return REvasiveDive(ShipVar(ship), ShipVar(target), DoubleVar(distance), DoubleVar(speed),
                            point, direction);
    }
    static double goalStep(RProcess& p, const ShipRecord* s) {
        return (p.Output()->GetVector3(0) - positionOf(s)).Length();
    }

    aitest::AgentShips ships;
    ShipRecord* ship = nullptr;
    ShipRecord* target = nullptr;
};

TEST_F(EvasiveTest, TheDiveEndsAtItsDistanceInAClosedLoop) {
    // The target crosses the line of approach at 20.
    aitest::GoalLoop loop(ship, target, {20, 0, 0}, kDt);
    REvasiveDive run = dive(1500.0, 30.0, loop.point, loop.direction);
    const int steps = loop.run(run, 4000);
    ASSERT_LE(steps, 4000);
    EXPECT_EQ(run.Status(), kSucceeded);
    const double left = (positionOf(target) - positionOf(ship)).Length();
    EXPECT_NEAR(left, 1500.0, 30.0);
    // It arrives slowed to about the arrival speed.
    EXPECT_LT(ship->object->localVelocity.z, 45.0f);
    EXPECT_LE(loop.largestJump, kLargestJump);
}

TEST_F(EvasiveTest, TheDiveEndsAtOnceOrRunsAsATable) {
    struct Case {
        const char* name;
        double start;  // the target's distance
        bool cloaked;
        double closing;  // the target's speed towards the ship
        i16 first;       // the first step's status
        double step;     // how far ahead the first goal lies
    };
    // Dive distance 1500, arrival speed 30; cloaked, the ship is seen again
    // in 3.8 s, so it needs (5000 - 1500) / 4.2 = 833.3 more than the
    // target closes.
    const Case cases[] = {
        {"within 1000 beyond: done on the first step", 2499.0, false, 0.0, kSucceeded, 5.0},
        {"1000 beyond: runs", 2500.0, false, 0.0, kRunning, 5.0},
        {"uncloaked: the top speed", 5000.0, false, 0.0, kRunning, 5.0},
        {"nearer than the distance", 1000.0, false, 0.0, kSucceeded, 0.0},
        {"cloaked, a target closing in: done", 5000.0, true, 900.0, kSucceeded, 0.0},
        {"cloaked, the cruise cut to 33.3", 5000.0, true, 800.0, kRunning, 1.0 / 0.6},
        {"cloaked, a slow target: the top speed", 5000.0, true, 100.0, kRunning, 5.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        target->object->position = {0, 0, static_cast<float>(c.start)};
        target->object->localVelocity = {0, 0, static_cast<float>(-c.closing)};
        aitest::nextFrame();  // the tracker looks again
        if (c.cloaked) cloakFully();
        REvasiveDive first = dive(1500.0, 30.0);
        EXPECT_EQ(first.Run(), c.first);
        if (c.step > 0.0) {
            EXPECT_NEAR(goalStep(first, ship), c.step, 1e-4);
        }
        EXPECT_EQ(first.Output()->GetVector3(1), Vector3d(0, 0, 1));
        if (c.cloaked) {
            ship->flags |= kShipVisible;
            ship->object->opacity = 1.0f;
        }
    }
}

TEST_F(EvasiveTest, TheVeerExitsAtRightAnglesAndEndsAtItsDistance) {
    struct Case {
        const char* name;
        bool cloak;
        double end;
    };
    const Case cases[] = {{"without a cloak", false, 4000.0}, {"with a cloak", true, 6000.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShipRecord* veering = aitest::makeFlyer(ships, c.name, {});
        veering->object->localVelocity = {0, 0, 100};
        if (c.cloak) giveCloak(veering);
        // The dive's end: 1000 before the target, whose tail points to -x.
        ShipRecord* mark = ships.make("Tail", 0, 0, 1000);
        turn(mark, kNoseAlongX);
        aitest::GoalLoop loop(veering, mark, {}, kDt);
        RRSVar* side = PointVar({});
        REvasiveVeer veer(ShipVar(veering), ShipVar(mark), DoubleVar(1500.0),
                          DoubleVar(std::numbers::pi / 2), DoubleVar(100.0), DoubleVar(1000.0),
                          loop.point, loop.direction, side);
        testsupport::debugLog().clear();
        const int steps = loop.run(veer, 4000);
        ASSERT_LE(steps, 4000);
        EXPECT_EQ(veer.Status(), kSucceeded);
        EXPECT_EQ(veer.exiting, 1);
        // Square to the first line of approach, towards the tail side.
        EXPECT_NEAR((side->point - Vector3d(-1, 0, 0)).Length(), 0.0, 1e-12);
        EXPECT_NEAR((loop.direction->point - Vector3d(-1, 0, 0)).Length(), 0.0, 1e-9);
        const double dist = (positionOf(mark) - loop.goals.back()).Length();
        EXPECT_GT(dist, c.end);
        EXPECT_LT(dist, c.end + 20.0);
        EXPECT_TRUE(logged("REvasiveVeer succeeded at dist"));
        EXPECT_LE(loop.largestJump, kLargestJump);
    }
}

TEST_F(EvasiveTest, TheVeerRefusesAnAngleWithoutAnExitOrARadiusOfZero) {
    struct Case {
        const char* name;
        double radius, angle;
    };
    const Case cases[] = {
        {"angle 0", 1500.0, 0.0},
        {"angle pi", 1500.0, std::numbers::pi},
        {"radius 0", 0.0, std::numbers::pi / 2},
    };
    for (const Case& c : cases) {
        testsupport::debugLog().clear();
        REvasiveVeer veer(ShipVar(ship), ShipVar(target), DoubleVar(c.radius), DoubleVar(c.angle),
                          DoubleVar(100.0), DoubleVar(1000.0), PointVar({}), PointVar({}),
                          PointVar({}));
        EXPECT_EQ(veer.Run(), kFailed) << c.name;
        EXPECT_TRUE(logged("REvasiveVeer: no veer")) << c.name;
    }
}

TEST_F(EvasiveTest, WithoutTheirShipsTheProcessesFail) {
    RProcess* processes[] = {
        new REvasiveDive(ShipVar(ship), ShipVar(nullptr), DoubleVar(1), DoubleVar(1), PointVar({}),
                         PointVar({})),
        new REvasiveVeer(ShipVar(nullptr), ShipVar(target), DoubleVar(1500), DoubleVar(1.5),
                         DoubleVar(1), DoubleVar(1), PointVar({}), PointVar({}), PointVar({})),
    };
    for (RProcess* p : processes) {
        testsupport::debugLog().clear();
        EXPECT_EQ(p->Run(), kFailed) << p->Name();
        EXPECT_TRUE(logged("no ship or no target")) << p->Name();
        delete p;
    }
}

}  // namespace evasivetest

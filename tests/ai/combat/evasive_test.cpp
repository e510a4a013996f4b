// The evasive goal-setters: the dive flown to its dive distance in a closed
// loop, its first-step and cloaked endings; the veer flown through its arc
// to a right-angled exit and its success distance with and without a
// cloak, its refusals; the escape's offsets re-rolled on their count, its
// draws in order, its turn away and its straight flight; the pass to one
// side with its fallback side and its end inside the radius.
#include "ai/combat/evasive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ai/agent_ships.h"
#include "ai/ai_test_support.h"
#include "ai/combat/goal_loop.h"
#include "ai/flight/limits.h"
#include "aimath/airandom.h"
#include "aimath/rotation.h"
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

// Orientations of nine floats: the nose (column 2) along +x, -z, -x.
constexpr float kNoseAlongX[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
constexpr float kNoseAlongMinusZ[9] = {-1, 0, 0, 0, 1, 0, 0, 0, -1};
constexpr float kNoseAlongMinusX[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};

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

TEST_F(EvasiveTest, EscapeOffsetsAreRolledOnTheirCount) {
    struct Case {
        const char* name;
        int held;  // nMin = nMax
        int rolledEvery;
    };
    const Case cases[] = {{"held 5: every sixth step", 5, 6}, {"held 0: every step", 0, 1}};
    target->object->position = {0, 0, -1000};
    turn(target, kNoseAlongX);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        REvasiveEscape escape(ShipVar(ship), ShipVar(target), IntVar(c.held), IntVar(c.held),
                              DoubleVar(1e9), PointVar({}), PointVar({}));
        Vector3d last(9, 9, 9);
        for (int step = 1; step <= 13; ++step) {
            EXPECT_EQ(escape.Run(), kRunning);
            const bool rolled = (step - 1) % c.rolledEvery == 0;
            EXPECT_EQ(escape.counter == 0, rolled) << "step " << step;
            EXPECT_EQ(escape.offset == last, !rolled) << "step " << step;
            last = escape.offset;
        }
    }
}

TEST_F(EvasiveTest, EscapeDrawsInItsWrittenOrder) {
    target->object->position = {0, 0, -1000};
    turn(target, kNoseAlongX);
    AIRandom(-7);
    const double r1 = AIRandom(0), r2 = AIRandom(0), r3 = AIRandom(0), r4 = AIRandom(0);
    AIRandom(-7);
    REvasiveEscape escape(ShipVar(ship), ShipVar(target), IntVar(2), IntVar(12), DoubleVar(1e9),
                          PointVar({}), PointVar({}));
    escape.Run();
    // Away from the target is +z; across towards its tail -x; n = u x p.
    const Vector3d p(-1, 0, 0), n(0, -1, 0);
    const double slope = std::tan(std::numbers::pi / 4.0);
    EXPECT_EQ(escape.limit, 2 + static_cast<int>(r1 * 10.0));
    const Vector3d expected = p * (r2 * slope) + n * ((2.0 * r3 - 1.0) * slope);
    EXPECT_NEAR((escape.offset - expected).Length(), 0.0, 1e-15);
    EXPECT_EQ(AIRandom(0), r4);  // three draws, no more
    // The goal: away, bent by the offset, one top-speed step ahead.
    Vector3d g = Vector3d(0, 0, 1) + expected;
    g.Normalize();
    EXPECT_NEAR((escape.Output()->GetVector3(1) - g).Length(), 0.0, 1e-12);
    EXPECT_NEAR((escape.Output()->GetVector3(0) - g * 5.0).Length(), 0.0, 1e-9);
}

TEST_F(EvasiveTest, EscapeWithoutAnOffsetFleesStraightAway) {
    target->object->position = {300, 0, -400};
    REvasiveEscape escape(ShipVar(ship), ShipVar(target), IntVar(1000), IntVar(1000),
                          DoubleVar(1e9), PointVar({}), PointVar({}));
    escape.Run();
    escape.offset = Vector3d();
    escape.Run();
    EXPECT_NEAR((escape.Output()->GetVector3(1) - Vector3d(-0.6, 0, 0.8)).Length(), 0.0, 1e-12);
}

TEST_F(EvasiveTest, EscapeFacingTheTargetTurnsAwayAndStillSucceedsBeyondItsDistance) {
    // The nose straight at the target 1000 ahead; the escape distance 500.
    target->object->position = {0, 0, 1000};
    REvasiveEscape escape(ShipVar(ship), ShipVar(target), IntVar(0), IntVar(0), DoubleVar(500),
                          PointVar({}), PointVar({}));
    EXPECT_EQ(escape.Run(), kSucceeded);
    Vector3d point, direction;
    TurnAwayStep(ship, target, kDt, point, direction);
    EXPECT_EQ(escape.Output()->GetVector3(0), point);
    EXPECT_EQ(escape.Output()->GetVector3(1), direction);
    // At rest nothing carries the ship across the line: the largest pitch,
    // (2 + 2) dt^2 / 2, is taken.
    EXPECT_NEAR(SafeAcos(direction.z), 4.0 * kDt * kDt / 2.0, 1e-9);
    // And the forward speed chosen no longer closes on the target.
    EXPECT_LE((point - Vector3d()).Dot(Vector3d(0, 0, 1)), 1e-12);
}

TEST_F(EvasiveTest, TurnAwayWithoutAngularAccelerationKeepsTheAttitude) {
    target->object->position = {0, 0, 1000};
    for (float& a : ship->maxAngularAcceleration) a = 0.0f;
    Vector3d point, direction;
    TurnAwayStep(ship, target, kDt, point, direction);
    EXPECT_EQ(direction, Vector3d(0, 0, 1));
}

TEST_F(EvasiveTest, DiveToSideChoosesItsSide) {
    struct Case {
        const char* name;
        const float* orientation;  // the target's
        Vector3d side;
    };
    // The target 1000 ahead on +z. Nose along +x: the side is -x. Nose
    // straight at the ship: the fallback perpendicular of +z (+x), negated.
    const Case cases[] = {
        {"nose across", kNoseAlongX, {-1, 0, 0}},
        {"head-on: the fallback", kNoseAlongMinusZ, {-1, 0, 0}},
    };
    target->object->position = {0, 0, 1000};
    for (const Case& c : cases) {
        turn(target, c.orientation);
        RDiveToSide pass(ShipVar(ship), ShipVar(target), DoubleVar(100.0), PointVar({}),
                         PointVar({}));
        EXPECT_EQ(pass.Run(), kRunning) << c.name;
        EXPECT_NEAR((pass.side - c.side).Length(), 0.0, 1e-12) << c.name;
        // Aimed at the tangent point of the circle of 100 on that side.
        const Vector3d g = pass.Output()->GetVector3(1);
        EXPECT_NEAR(g.Dot(c.side), 100.0 / 1000.0, 1e-12) << c.name;
    }
    EXPECT_EQ(-Vector3d::AnyPerpendicular({0, 0, 1}), Vector3d(-1, 0, 0));
}

TEST_F(EvasiveTest, DiveToSideInsideItsRadiusFliesAlongTheSide) {
    target->object->position = {0, 0, 50};
    turn(target, kNoseAlongX);
    RDiveToSide pass(ShipVar(ship), ShipVar(target), DoubleVar(100.0), PointVar({}), PointVar({}));
    EXPECT_EQ(pass.Run(), kRunning);
    EXPECT_EQ(pass.Output()->GetVector3(1), Vector3d(-1, 0, 0));
    // Less than one step (5) away: done.
    target->object->position = {0, 0, 4.9f};
    aitest::nextFrame();
    EXPECT_EQ(pass.Run(), kSucceeded);
}

TEST_F(EvasiveTest, DiveToSidePassesAMovingTargetInAClosedLoop) {
    turn(target, kNoseAlongX);
    aitest::GoalLoop loop(ship, target, {0, 0, -20}, kDt);
    RDiveToSide pass(ShipVar(ship), ShipVar(target), DoubleVar(300.0), loop.point, loop.direction);
    const int steps = loop.run(pass, 4000);
    ASSERT_LE(steps, 4000);
    // It ends beside the target, about the pass radius away on -x.
    const Vector3d offset = positionOf(ship) - positionOf(target);
    EXPECT_LT(offset.x, -200.0);
    EXPECT_NEAR(offset.Length(), 300.0, 30.0);
    EXPECT_LE(loop.largestJump, kLargestJump);
}

TEST_F(EvasiveTest, AResetKeepsTheVeersFrameTheEscapesOffsetAndTheSide) {
    turn(target, kNoseAlongX);
    REvasiveVeer veer(ShipVar(ship), ShipVar(target), DoubleVar(1500.0),
                      DoubleVar(std::numbers::pi / 2), DoubleVar(100.0), DoubleVar(1000.0),
                      PointVar({}), PointVar({}), PointVar({}));
    REvasiveEscape escape(ShipVar(ship), ShipVar(target), IntVar(3), IntVar(3), DoubleVar(1e9),
                          PointVar({}), PointVar({}));
    RDiveToSide pass(ShipVar(ship), ShipVar(target), DoubleVar(100.0), PointVar({}), PointVar({}));
    veer.Run();
    escape.Run();
    pass.Run();
    const Vector3d u0 = veer.u0, offset = escape.offset;
    // The target moves aside and turns its nose to -x: a fresh start would
    // choose all three anew (the side then towards +x).
    target->object->position = {1000, 0, 5000};
    turn(target, kNoseAlongMinusX);
    aitest::nextFrame();
    for (RProcess* p : {static_cast<RProcess*>(&veer), static_cast<RProcess*>(&escape),
                        static_cast<RProcess*>(&pass)}) {
        p->Reset();
        p->Run();
    }
    EXPECT_EQ(veer.firstStep, 0);
    EXPECT_EQ(veer.u0, u0);
    EXPECT_EQ(escape.offset, offset);
    EXPECT_EQ(escape.counter, 1);
    // The side is only kept square to the new line of sight.
    EXPECT_LT(pass.side.x, 0.0);
}

TEST_F(EvasiveTest, WithoutTheirShipsTheProcessesFail) {
    RProcess* processes[] = {
        new REvasiveDive(ShipVar(ship), ShipVar(nullptr), DoubleVar(1), DoubleVar(1), PointVar({}),
                         PointVar({})),
        new REvasiveVeer(ShipVar(nullptr), ShipVar(target), DoubleVar(1500), DoubleVar(1.5),
                         DoubleVar(1), DoubleVar(1), PointVar({}), PointVar({}), PointVar({})),
        new REvasiveEscape(ShipVar(ship), ShipVar(nullptr), IntVar(1), IntVar(1), DoubleVar(1),
                           PointVar({}), PointVar({})),
        new RDiveToSide(ShipVar(nullptr), ShipVar(target), DoubleVar(1), PointVar({}),
                        PointVar({})),
    };
    for (RProcess* p : processes) {
        testsupport::debugLog().clear();
        EXPECT_EQ(p->Run(), kFailed) << p->Name();
        EXPECT_TRUE(logged("no ship or no target")) << p->Name();
        delete p;
    }
}

}  // namespace evasivetest

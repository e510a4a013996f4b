// The warp stages: the ray test on its worked cases, what blocks a ship's
// way and what never does, the cone search, the goal speed, each stage's
// completion called exactly once (ended, abandoned, torn down with the
// ship), the run-up's speed ramp on the tick count, and the arrival: the
// point moved clear, the obstacle on the way, the braking curve and the
// routes around and out of a planet's sphere.
#include "ai/manoeuvres/warpstages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "ai/agent_ships.h"
#include "ai/ai_test_support.h"
#include "ai/flight/controller.h"
#include "ai/flight/shipagent.h"
#include "ai/kernel/plan.h"
#include "ai/plans/shipai.h"
#include "aimath/profile.h"
#include "aimath/rotation.h"
#include "engine3d/object.h"
#include "ship/core/ship.h"
#include "space/world/galaxy.h"
#include "space/world/objmgr.h"

namespace {

using aitest::AITest;

// What the completion functions saw, in order, and what the turn's returns.
std::vector<ShipRecord*> g_calls;
int g_turnResult = 1;

int turnDone(ShipRecord* ship) {
    g_calls.push_back(ship);
    return g_turnResult;
}
void stageDone(ShipRecord* ship) { g_calls.push_back(ship); }

// The process the agent's plan runs (the tests' own builder).
std::function<RProcess*(RIA*)> g_build;
RProcess* buildStage(RIA* agent, RPlan*) { return g_build(agent); }

class WarpStagesTest : public AITest {
protected:
    void SetUp() override {
        AITest::SetUp();
        aitest::setFrameTime(dev, 50);
        g_calls.clear();
        g_turnResult = 1;
    }
    void TearDown() override {
        g_build = nullptr;
        AITest::TearDown();
    }

    ShipRecord* ship(const char* name, const Vector3d& at = {}, float radius = 100.0f) {
        ShipRecord* s = ships.make(name, static_cast<float>(at.x), static_cast<float>(at.y),
                                   static_cast<float>(at.z));
        s->radius = radius;
        return s;
    }
    static SpaceObject* body(int type, const Vector3d& at, float radius) {
        Object3D* object = objectCreate();
        matIdentity(&object->orientation);
        object->position = {static_cast<float>(at.x), static_cast<float>(at.y),
                            static_cast<float>(at.z)};
        object->radius = radius;
        SpaceObject* b = objmgrAddExternal(object, type);
        // Where the ships are: the present location.
        spaceGetLocation(b->location.quadrant, b->location.sector, b->location.system);
        return b;
    }
    static RShipIA* agentOf(ShipRecord* s) { return GetShipAI(s); }

    static RTurnToClearDirection* turn(ShipRecord* s, double minSpeed, double turnTime,
                                       WarpTurnDone done = turnDone) {
        return new RTurnToClearDirection(AgentVar(agentOf(s)), DoubleVar(minSpeed),
                                         DoubleVar(turnTime), WarpTurnDoneVar(done), PointVar({}),
                                         PointVar({0, 0, 1}));
    }
    static RWarpOut* warpOut(ShipRecord* s, WarpStageDone done = stageDone) {
        return new RWarpOut(AgentVar(agentOf(s)), DoubleVar(4000.0), DoubleVar(500000.0),
                            DoubleVar(3.0), WarpStageDoneVar(done), PointVar({}),
                            PointVar({0, 0, 1}));
    }
    static RWarpIn2* warpIn(ShipRecord* s, const Vector3d& arrival,
                            WarpStageDone done = stageDone) {
        return new RWarpIn2(AgentVar(agentOf(s)), DoubleVar(20000.0), DoubleVar(600000.0),
                            PointVar(arrival), WarpStageDoneVar(done), PointVar({}),
                            PointVar({0, 0, 1}));
    }
    static Vector3d goalPoint(RProcess* p) { return p->Output()->GetVector3(0); }
    static Vector3d goalDirection(RProcess* p) { return p->Output()->GetVector3(1); }

    aitest::AgentShips ships;
};

TEST(RayBlockedBySphereTest, TheWorkedCases) {
    struct Case {
        const char* name;
        Vector3d centre;
        double radius;
        bool blocked;
    };
    const Vector3d o(0, 0, 0), f(0, 0, 1);
    const Case cases[] = {
        // A sun of radius 5000 seen by a ship of radius 100: 2.5 x 5000 +
        // 100 = 12600, grown by at most 1000 to 13600.
        {"sun offset 13000 blocks", {13000, 0, 100000}, 12600, true},
        {"sun offset 13599 blocks", {0, 13599, 100000}, 12600, true},
        {"sun offset 13601 is clear", {13601, 0, 100000}, 12600, false},
        // A small sphere doubles: 100 grows to 200, strictly inside.
        {"small sphere offset 199", {199, 0, 50}, 100, true},
        {"small sphere offset 200", {200, 0, 50}, 100, false},
        {"far down the ray still blocks", {0, 0, 1e9}, 100, true},
        {"behind never blocks", {0, 0, -10}, 100000, false},
        {"level with the origin never blocks", {10, 0, 0}, 100000, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RayBlockedBySphere(o, f, c.centre, c.radius), c.blocked) << c.name;
}

TEST_F(WarpStagesTest, WhatBlocksTheWayAndWhatNeverDoes) {
    struct Case {
        const char* name;
        std::function<void(ShipRecord* own, ShipRecord* other)> setUp;
        bool clear;
    };
    const Case cases[] = {
        {"a ship ahead blocks", [](ShipRecord*, ShipRecord*) {}, false},
        {"a ship behind never blocks",
         [](ShipRecord*, ShipRecord* o) { o->object->position.z = -5000.0f; }, true},
        {"a hidden ship", [](ShipRecord*, ShipRecord* o) { o->flags |= kShipHidden; }, true},
        {"a cloaked ship", [](ShipRecord*, ShipRecord* o) { o->flags |= kShipCloaked; }, true},
        {"a ship out of play", [](ShipRecord*, ShipRecord* o) { o->flags |= kShipOutOfPlay; },
         true},
        {"the ship in the own tractor beam",
         [](ShipRecord* own, ShipRecord* o) { own->tractorTarget = o; }, true},
        {"another location", [](ShipRecord*, ShipRecord* o) { o->location.system[1] = 3; }, true},
        {"a ship just beside the grown sphere",
         [](ShipRecord*, ShipRecord* o) { o->object->position.x = 401.0f; }, true},
    };
    for (const Case& c : cases) {
        ShipRecord* own = ship("Own");
        ShipRecord* other = ship("Other", {0, 0, 5000}, 100.0f);
        c.setUp(own, other);
        EXPECT_EQ(IsDirectionClear(own, {0, 0, 0}, {0, 0, 1}), c.clear) << c.name;
        own->tractorTarget = nullptr;
        other->flags |= kShipOutOfPlay;  // out of the way of the next case
        own->flags |= kShipOutOfPlay;    // out of the way of the next case
    }
    // The camera is never in the way, whatever its case.
    ShipRecord* own = ship("Own");
    ship("External Camera", {0, 0, 5000});
    EXPECT_TRUE(IsDirectionClear(own, {0, 0, 0}, {0, 0, 1}));
}

TEST_F(WarpStagesTest, BodiesBlockByTwoAndAHalfRadiiAtTheShipsLocation) {
    struct Case {
        const char* name;
        int type;
        double offset;
        bool clear;
    };
    const Case cases[] = {
        {"the sun example: 13000 off blocks", kObjSun, 13000, false},
        {"13700 off is clear", kObjSun, 13700, true},
        {"a planet", kObjPlanet, 13000, false},
        {"an asteroid", kObjAsteroid, 13000, false},
        {"a moon", kObjMoon, 13000, false},
        {"a background object never blocks", 0, 0, true},
    };
    ShipRecord* own = ship("Own");
    for (const Case& c : cases) {
        SpaceObject* b = body(c.type, {c.offset, 0, 100000}, 5000.0f);
        EXPECT_EQ(IsDirectionClear(own, {0, 0, 0}, {0, 0, 1}), c.clear) << c.name;
        b->location.system[1] = 7;  // elsewhere, it never blocks
        EXPECT_TRUE(IsDirectionClear(own, {0, 0, 0}, {0, 0, 1})) << c.name;
        objmgrDelete(b);
    }
}

TEST_F(WarpStagesTest, TheSearchTakesTheNearestClearCone) {
    ShipRecord* own = ship("Own");
    Vector3d f(0, 0, 1);
    EXPECT_EQ(FindClearDirection(own, {}, f), 1);  // nothing in the way: unchanged
    EXPECT_NEAR((f - Vector3d(0, 0, 1)).Length(), 0.0, 1e-12);

    // The sun dead ahead covers asin(13600 / 100000) = 0.136 rad: the first
    // cone, pi/16 away, is already clear.
    SpaceObject* sun = body(kObjSun, {0, 0, 100000}, 5000.0f);
    EXPECT_EQ(FindClearDirection(own, {}, f), 1);
    EXPECT_NEAR(std::acos(f.z), std::numbers::pi / 16.0, 1e-9);
    EXPECT_TRUE(IsDirectionClear(own, {}, f));
    objmgrDelete(sun);

    // Inside two suns, one just ahead and one just behind: every direction
    // is blocked.
    body(kObjSun, {0, 0, 10}, 5000.0f);
    body(kObjSun, {0, 0, -10}, 5000.0f);
    f = Vector3d(0, 0, 1);
    EXPECT_EQ(FindClearDirection(own, {}, f), 0);
    EXPECT_NEAR(f.Length(), 1.0, 1e-9);
}

TEST_F(WarpStagesTest, TheGoalSpeedIsNeverBelowTheMinimum) {
    struct Case {
        const char* name;
        float forwardSpeed;
        double expected;  // goal distance ahead at dt 0.05
    };
    const Case cases[] = {
        {"at rest", 0.0f, 10.0},
        {"reversing", -50.0f, 10.0},
        {"slower than the minimum", 150.0f, 10.0},
        {"faster", 500.0f, 25.0},
    };
    for (const Case& c : cases) {
        ShipRecord* s = ship(c.name, {10, 20, 30});
        s->object->localVelocity.z = c.forwardSpeed;
        RTurnToClearDirection* p = turn(s, 200.0, 1.0);
        EXPECT_EQ(p->Run(), kRunning) << c.name;
        EXPECT_NEAR((goalPoint(p) - Vector3d(10, 20, 30 + c.expected)).Length(), 0.0, 1e-9)
            << c.name;
        EXPECT_NEAR((goalDirection(p) - Vector3d(0, 0, 1)).Length(), 0.0, 1e-12) << c.name;
        delete p;
    }
}

TEST_F(WarpStagesTest, TheTurnWaitsForItsTimeAndAClearWay) {
    ShipRecord* s = ship("Own");
    RTurnToClearDirection* p = turn(s, 200.0, 1.0);
    EXPECT_EQ(p->Run(), kRunning);
    dev->clock.advance(1000);  // exactly the turn time: not yet up
    EXPECT_EQ(p->Run(), kRunning);
    EXPECT_TRUE(g_calls.empty());
    dev->clock.advance(1);
    EXPECT_EQ(p->Run(), kSucceeded);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0], s);
    delete p;
    EXPECT_EQ(g_calls.size(), 1u);  // not again from the destructor

    // A sun ahead: the turn steers away, past the time, until ten turn
    // times have passed; a disabled ship ends as soon as the time is up.
    body(kObjSun, {0, 0, 100000}, 5000.0f);
    g_calls.clear();
    p = turn(s, 200.0, 1.0);
    EXPECT_EQ(p->Run(), kRunning);
    EXPECT_NEAR(std::acos(goalDirection(p).z), std::numbers::pi / 16.0, 1e-9);
    dev->clock.advance(5000);
    EXPECT_EQ(p->Run(), kRunning);
    dev->clock.advance(5001);
    EXPECT_EQ(p->Run(), kSucceeded);
    EXPECT_EQ(g_calls.size(), 1u);
    delete p;

    g_calls.clear();
    p = turn(s, 200.0, 1.0);
    s->flags |= kShipDisabled;
    EXPECT_EQ(p->Run(), kRunning);
    dev->clock.advance(1001);
    EXPECT_EQ(p->Run(), kSucceeded);
    EXPECT_EQ(g_calls.size(), 1u);
    delete p;
}

TEST_F(WarpStagesTest, ANegativeTurnTimeCountsAsNone) {
    ShipRecord* s = ship("Own");
    body(kObjSun, {0, 0, 100000}, 5000.0f);  // blocked, yet the time is over at once
    RTurnToClearDirection* p = turn(s, 200.0, -0.5);
    EXPECT_EQ(p->Run(), kRunning);
    EXPECT_EQ(p->Run(), kRunning);  // the tick count has not moved
    dev->clock.advance(1);
    EXPECT_EQ(p->Run(), kSucceeded);
    EXPECT_EQ(g_calls.size(), 1u);
    delete p;
}

// How each stage ends, and how often its completion ran.
TEST_F(WarpStagesTest, TheCompletionRunsExactlyOnce) {
    enum class Stage { Turn, Out, In };
    enum class End { Routine, Failure, DeletedAfterStep, DeletedUnstepped, ShipFreed };
    struct Case {
        const char* name;
        Stage stage;
        End end;
        size_t calls;
        bool aiOff;
    };
    const Case cases[] = {
        {"turn: success", Stage::Turn, End::Routine, 1, false},
        {"turn: failure switches the AI off", Stage::Turn, End::Failure, 1, true},
        {"turn: abandoned after a step", Stage::Turn, End::DeletedAfterStep, 1, true},
        {"turn: abandoned before its first step", Stage::Turn, End::DeletedUnstepped, 1, true},
        {"turn: torn down with its ship", Stage::Turn, End::ShipFreed, 0, false},
        {"warp out: time up", Stage::Out, End::Routine, 1, true},
        {"warp out: abandoned after a step", Stage::Out, End::DeletedAfterStep, 1, true},
        {"warp out: abandoned before its first step", Stage::Out, End::DeletedUnstepped, 0, false},
        {"warp out: torn down with its ship", Stage::Out, End::ShipFreed, 0, false},
        {"warp in: held five steps", Stage::In, End::Routine, 1, true},
        {"warp in: dropped while holding", Stage::In, End::DeletedAfterStep, 1, true},
        {"warp in: dropped unstepped", Stage::In, End::DeletedUnstepped, 1, true},
        {"warp in: torn down with its ship", Stage::In, End::ShipFreed, 0, false},
    };
    for (const Case& c : cases) {
        g_calls.clear();
        g_turnResult = c.end == End::Failure ? 0 : 1;
        ShipRecord* s = ship(c.name);
        agentOf(s);
        s->aiFlags = kShipAITicked | kShipAISteers;
        // Warp in: the ship is at its arrival point, arrives on its second
        // step and holds from the third.
        auto make = [&]() -> RProcess* {
            if (c.stage == Stage::Out) return warpOut(s);
            if (c.stage == Stage::In) return warpIn(s, {});
            return turn(s, 200.0, 1.0);
        };
        if (c.end == End::ShipFreed) {
            // The stage runs in the agent's plan; the ship then goes.
            g_build = [&](RIA*) { return make(); };
            agentOf(s)->SetPlan(new RPlan("Stage", agentOf(s), nullptr, 0, buildStage));
            EXPECT_EQ(TickShipAI(s), 1) << c.name;
            s->aiFlags = kShipAITicked | kShipAISteers;
            ReleaseShipAI(s);
            EXPECT_EQ(s->ai, nullptr) << c.name;
            EXPECT_EQ(g_calls.size(), c.calls) << c.name;
            s->flags |= kShipOutOfPlay;  // out of the way of the next case
            continue;
        }
        RProcess* p = make();
        if (c.end != End::DeletedUnstepped) p->Run();
        if (c.stage == Stage::In && c.end == End::DeletedAfterStep) {
            for (int i = 0; i < 5; ++i) p->Run();  // arrived and four steps held
        }
        if (c.end == End::Routine || c.end == End::Failure) {
            if (c.stage == Stage::In) {
                for (int i = 0; i < 5; ++i) p->Run();
                EXPECT_TRUE(g_calls.empty()) << c.name << ": four steps held";
            } else {
                dev->clock.advance(c.stage == Stage::Out ? 3001 : 1001);
            }
            p->Run();
            p->Run();  // a further step (the AI would no longer tick it) calls nothing more
        }
        const bool byRoutine = c.end == End::Routine || c.end == End::Failure;
        EXPECT_EQ(g_calls.size(), byRoutine ? c.calls : 0u) << c.name;
        delete p;
        EXPECT_EQ(g_calls.size(), c.calls) << c.name;
        if (c.calls) {
            EXPECT_EQ(g_calls.back(), s) << c.name;
        }
        EXPECT_EQ(s->aiFlags == 0, c.aiOff) << c.name;
        ReleaseShipAI(s);
        s->flags |= kShipOutOfPlay;  // out of the way of the next case
    }
    EXPECT_TRUE(
        logged("Callback for RTurnToClearDirection called for turn: abandoned after a step\n"));
    EXPECT_TRUE(logged("Callback for RWarpIn2 called for warp in: dropped while holding\n"));
    EXPECT_TRUE(logged("Callback for RWarpIn2 called for warp in: dropped unstepped\n"));
    EXPECT_FALSE(logged("Callback for RWarpIn2 called for warp in: held five steps\n"));
}

TEST_F(WarpStagesTest, TheRunUpRampsFromTheForwardSpeed) {
    struct Case {
        const char* name;
        float startSpeed;
        double elapsed;   // seconds on the ramp before the measured step
        double expected;  // the goal distance ahead of that step
    };
    // Rate 4000, dt 0.05: v dt + 4000 dt^2 / 2 = v dt + 5.
    const Case cases[] = {
        {"from rest, first step", 0.0f, 0.0, 5.0},
        {"from rest, after 1 s", 0.0f, 1.0, 4000 * 1.0 * 0.05 + 5.0},
        {"from rest, after 3 s: about 12000 per second", 0.0f, 3.0, 12000 * 0.05 + 5.0},
        {"from 300, first step", 300.0f, 0.0, 300 * 0.05 + 5.0},
        {"from 300, after 1 s", 300.0f, 1.0, (300 + 4000) * 0.05 + 5.0},
    };
    for (const Case& c : cases) {
        ShipRecord* s = ship(c.name, {0, 0, 0});
        s->object->localVelocity.z = c.startSpeed;
        RShipIA* agent = agentOf(s);
        ShipRecord* target = ship("Target", {0, 5000, 0});
        agent->StoreTarget(target);
        RWarpOut* p = warpOut(s);
        p->Run();
        EXPECT_EQ(agent->Target().Pointer(), nullptr) << c.name;  // cleared at the first step
        EXPECT_TRUE(agent->mode & kAIModeWarpDrive) << c.name;
        if (c.elapsed > 0.0) {
            // Where the ramp has brought the ship after that time.
            const double x = c.startSpeed * c.elapsed + 2000.0 * c.elapsed * c.elapsed;
            s->object->position.z = static_cast<float>(x);
            p->Run();
        }
        const double ahead = goalPoint(p).z - s->object->position.z;
        EXPECT_NEAR(ahead, c.expected, 1e-3 * c.expected + 0.05) << c.name;
        EXPECT_NEAR((goalDirection(p) - Vector3d(0, 0, 1)).Length(), 0.0, 1e-12) << c.name;
        delete p;
        ReleaseShipAI(s);
        target->flags |= kShipOutOfPlay;  // out of the way of the next case
        s->flags |= kShipOutOfPlay;       // out of the way of the next case
    }
}

TEST_F(WarpStagesTest, APauseLongerThanTheRunUpEndsItOnTheNextStep) {
    ShipRecord* s = ship("Own");
    s->aiFlags = kShipAITicked | kShipAISteers;
    RWarpOut* p = warpOut(s);
    EXPECT_EQ(p->Run(), kRunning);
    EXPECT_EQ(p->Run(), kRunning);
    EXPECT_TRUE(g_calls.empty());
    dev->clock.advance(3500);  // no steps meanwhile
    EXPECT_EQ(p->Run(), kRunning);
    EXPECT_EQ(s->aiFlags, 0u);
    EXPECT_EQ(g_calls.size(), 1u);
    delete p;
    EXPECT_EQ(g_calls.size(), 1u);
}

// Where the braking profile of the arrival puts a ship a path's length
// away one step later: the distance covered (dt 0.05).
double braked(double length) {
    double s1 = 0.0;
    PositionDtFromNowForStepDown(s1, -length, 0.05, 0.0, 600000.0, 20000.0);
    return s1 + length;
}

TEST_F(WarpStagesTest, TheArrivalPointMovesClearOfWhatCoversIt) {
    struct Case {
        const char* name;
        bool planet;       // a planet of radius 1000 at the origin, else a ship of radius 50
        Vector3d arrival;  // as ordered
        Vector3d moved;    // where the ship is sent
    };
    // Own radius 100: the planet's sphere is 2.5 x 1000 + 200 = 2700, the
    // ship's 2 x (50 + 100) = 300; each point ends 10 units outside.
    const Case cases[] = {
        {"inside a planet's grown sphere", true, {0, 1000, 0}, {0, 2710, 0}},
        {"in its box corner but outside the sphere", true, {2000, 2000, 0}, {2000, 2000, 0}},
        {"at the planet's centre: towards the ship", true, {0, 0, 0}, {0, 0, -2710}},
        {"inside another ship's sphere", false, {0, 100, 0}, {0, 310, 0}},
        {"at the other ship's centre", false, {0, 0, 0}, {0, 0, -310}},
    };
    for (const Case& c : cases) {
        // The ship 400000 behind the moved point, clear of the sphere's way.
        const Vector3d from = c.moved - Vector3d(0, 0, 400000);
        ShipRecord* own = ship(c.name, from);
        SpaceObject* planet = c.planet ? body(kObjPlanet, {}, 1000.0f) : nullptr;
        ShipRecord* other = c.planet ? nullptr : ship("Other", {}, 50.0f);
        RWarpIn2* p = warpIn(own, c.arrival);
        p->Run();
        Vector3d u = c.moved - from;
        const double length = u.Normalize();
        EXPECT_NEAR((goalDirection(p) - u).Length(), 0.0, 1e-9) << c.name;
        EXPECT_NEAR((goalPoint(p) - (from + u * braked(length))).Length(), 0.0, 1e-6) << c.name;
        delete p;
        ReleaseShipAI(own);
        own->flags |= kShipOutOfPlay;  // out of the way of the next case
        if (other) other->flags |= kShipOutOfPlay;
        if (planet) objmgrDelete(planet);
    }
}

TEST_F(WarpStagesTest, FromFourHundredThousandShortTheFirstStepIsOnTheBrakingCurve) {
    ShipRecord* s = ship("Arriving", {0, 0, -400000});
    RWarpIn2* p = warpIn(s, {});
    p->Run();
    // Braking from 600000 would take 9e6 units: the profile starts at
    // sqrt(2 x 20000 x 400000) = 126491 and brakes through the step.
    const double speed = std::sqrt(2.0 * 20000.0 * 400000.0);
    EXPECT_NEAR(speed, 126491.1, 0.1);
    EXPECT_NEAR(goalPoint(p).z - -400000.0, speed * 0.05 - 20000.0 * 0.05 * 0.05 / 2.0, 0.01);
    EXPECT_TRUE(agentOf(s)->mode & kAIModeWarpDrive);
    // Not facing the point: a short step is cut to a tenth, a long one is not.
    delete p;
    const Matrix3d side(Vector3d(0, HALF_PI, 0));
    for (int i = 0; i < 9; ++i) s->object->orientation.m[i] = float(side.rows[i / 3][i % 3]);
    p = warpIn(s, {});
    p->Run();
    EXPECT_NEAR(goalPoint(p).z - -400000.0, braked(400000.0), 0.01);
    delete p;
    s->object->position.z = -1000.0f;
    p = warpIn(s, {});
    p->Run();
    EXPECT_NEAR(goalPoint(p).z - -1000.0, 0.1 * braked(1000.0), 1e-6);
    delete p;
}

TEST_F(WarpStagesTest, ThePathObstacleAsATable) {
    struct Case {
        const char* name;
        std::vector<Vector3d> bodies;  // planets of radius 1000 (grown 2700)
        Vector3d avoidAt;              // the avoid ship's position
        double avoidDistance;          // 0: no avoid ship
        int found;
        Vector3d centre;
        double radius;
    };
    const Case cases[] = {
        {"nothing on the way", {}, {}, 0, 0, {}, 0},
        {"a planet ahead", {{0, 2000, 50000}}, {}, 0, 1, {0, 2000, 50000}, 2700},
        {"the nearer of two", {{0, 0, 80000}, {0, 0, 50000}}, {}, 0, 1, {0, 0, 50000}, 2700},
        {"beside the way", {{0, 2701, 50000}}, {}, 0, 0, {}, 0},
        {"behind", {{0, 0, -50000}}, {}, 0, 0, {}, 0},
        {"beyond the range", {{0, 0, 100001}}, {}, 0, 0, {}, 0},
        {"the avoid ship alone", {}, {0, 0, 30000}, 5000, 1, {0, 0, 30000}, 5000},
        {"an avoid distance of 0 is ignored", {}, {0, 0, 30000}, 0, 0, {}, 0},
        // Overlapping: (2700 + 1000 + 3000) / 2 = 3350 from the planet's
        // far side: the centre moves 650 towards the ship.
        {"overlapping spheres merge", {{0, 0, 50000}}, {0, 0, 53000}, 1000, 1, {0, 0, 50650}, 3350},
        {"one inside the other: the larger",
         {{0, 0, 50000}},
         {0, 0, 50500},
         1000,
         1,
         {0, 0, 50000},
         2700},
        {"apart: the smaller", {{0, 0, 50000}}, {0, 0, 60000}, 1000, 1, {0, 0, 60000}, 1000},
    };
    ShipRecord* own = ship("Own", {}, 100.0f);
    ShipRecord* avoid = ship("Avoided", {}, 50.0f);
    Matrix3d frame;
    frame.SetIdentity();
    for (const Case& c : cases) {
        std::vector<SpaceObject*> made;
        for (const Vector3d& at : c.bodies) made.push_back(body(kObjPlanet, at, 1000.0f));
        avoid->object->position = {float(c.avoidAt.x), float(c.avoidAt.y), float(c.avoidAt.z)};
        agentOf(own)->SetAvoidShip(c.avoidAt.z != 0 ? avoid : nullptr);
        agentOf(own)->avoidDistance = c.avoidDistance;
        Vector3d centre(1, 1, 1);
        double radius = -1;
        EXPECT_EQ(FindPathObstacle(agentOf(own), frame, 100000.0, centre, radius), c.found)
            << c.name;
        EXPECT_NEAR((centre - c.centre).Length(), 0.0, 1e-6) << c.name;
        EXPECT_NEAR(radius, c.radius, 1e-6) << c.name;
        for (SpaceObject* b : made) objmgrDelete(b);
    }
}

// The ship placed on each goal the arrival writes, facing its direction,
// until the AI goes off: the positions it passed.
TEST_F(WarpStagesTest, RoutesAroundAndOutOfAPlanetsSphere) {
    struct Case {
        const char* name;
        Vector3d from;
        Vector3d planet;  // radius 4000, grown to 10200 for own radius 100
        bool keepsOut;    // never inside the grown sphere
        bool halfCircle;  // leaves along the circle of half its radius
    };
    const Vector3d arrival(1000, 0, 100000);
    const Case cases[] = {
        {"no planet: straight", {0, 0, 0}, {0, 0, -900000}, true, false},
        {"around the planet", {0, 0, 0}, {0, 0, 50000}, true, false},
        {"out of the sphere first", {0, 0, 0}, {0, 0, 3000}, false, true},
        // No direction from the centre: any will do, and nothing divides by 0.
        {"from the planet's centre", {0, 0, 3000}, {0, 0, 3000}, false, false},
    };
    for (const Case& c : cases) {
        SpaceObject* planet = body(kObjPlanet, c.planet, 4000.0f);
        ShipRecord* s = ship(c.name, c.from);
        RWarpIn2* p = warpIn(s, arrival);
        s->aiFlags = kShipAITicked | kShipAISteers;
        double closest = 1e12;
        int steps = 0, arrivedAt = -1;
        for (; steps < 2000 && s->aiFlags; ++steps) {
            p->Run();
            if (arrivedAt < 0 && p->arrived) arrivedAt = steps;
            if (steps == 0 && c.halfCircle) {
                // First along the circle of half the radius through the ship
                // and the planet's centre: the circumradius of the three.
                const Vector3d a = c.from - c.planet, b = goalPoint(p) - c.planet;
                const double area = Vector3d::Cross(a, b).Length() / 2.0;
                EXPECT_NEAR(a.Length() * b.Length() * (b - a).Length() / (4.0 * area), 5100.0, 1.0)
                    << c.name;
                EXPECT_GT(b.Length(), a.Length()) << c.name << ": outwards";
            }
            ASSERT_TRUE(std::isfinite(goalPoint(p).Length() + goalDirection(p).Length())) << c.name;
            PlaceShipTowardsGoal(s, nullptr, goalPoint(p), goalDirection(p));
            const Point3D& at = s->object->position;
            closest = std::min(closest, (Vector3d(at.x, at.y, at.z) - c.planet).Length());
        }
        EXPECT_EQ(s->aiFlags, 0u) << c.name;
        ASSERT_EQ(g_calls.size(), 1u) << c.name;
        EXPECT_EQ(steps - 1 - arrivedAt, 5) << c.name << ": the fifth step after the arrival";
        const Point3D& at = s->object->position;
        EXPECT_LT((Vector3d(at.x, at.y, at.z) - arrival).Length(), 1.0) << c.name;
        if (c.keepsOut) {
            EXPECT_GT(closest, 10200.0 - 1.0) << c.name;
        }
        delete p;
        g_calls.clear();
        ReleaseShipAI(s);
        s->flags |= kShipOutOfPlay;  // out of the way of the next case
        objmgrDelete(planet);
    }
}

}  // namespace

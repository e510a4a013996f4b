// The warp stages: the ray test on its worked cases, what blocks a ship's
// way and what never does, the cone search, the goal speed, the turn's and
// the run-up's completion called exactly once (ended, abandoned, torn down
// with the ship), and the run-up's speed ramp on the tick count.
#include "ai/flight/warpstages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "ai/agent_ships.h"
#include "ai/ai_test_support.h"
#include "ai/flight/shipagent.h"
#include "ai/planner/plan.h"
#include "ai/planner/shipai.h"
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
    enum class End { Routine, Failure, DeletedAfterStep, DeletedUnstepped, ShipFreed };
    struct Case {
        const char* name;
        bool warpOut;
        End end;
        size_t calls;
        bool aiOff;
    };
    const Case cases[] = {
        {"turn: success", false, End::Routine, 1, false},
        {"turn: failure switches the AI off", false, End::Failure, 1, true},
        {"turn: abandoned after a step", false, End::DeletedAfterStep, 1, true},
        {"turn: abandoned before its first step", false, End::DeletedUnstepped, 1, true},
        {"turn: torn down with its ship", false, End::ShipFreed, 0, false},
        {"warp out: time up", true, End::Routine, 1, true},
        {"warp out: abandoned after a step", true, End::DeletedAfterStep, 1, true},
        {"warp out: abandoned before its first step", true, End::DeletedUnstepped, 0, false},
        {"warp out: torn down with its ship", true, End::ShipFreed, 0, false},
    };
    for (const Case& c : cases) {
        g_calls.clear();
        g_turnResult = c.end == End::Failure ? 0 : 1;
        ShipRecord* s = ship(c.name);
        agentOf(s);
        s->aiFlags = kShipAITicked | kShipAISteers;
        if (c.end == End::ShipFreed) {
            // The stage runs in the agent's plan; the ship then goes.
            g_build = [&](RIA*) -> RProcess* {
                return c.warpOut ? static_cast<RProcess*>(warpOut(s)) : turn(s, 200.0, 1.0);
            };
            agentOf(s)->SetPlan(new RPlan("Stage", agentOf(s), nullptr, 0, buildStage));
            EXPECT_EQ(TickShipAI(s), 1) << c.name;
            s->aiFlags = kShipAITicked | kShipAISteers;
            ReleaseShipAI(s);
            EXPECT_EQ(s->ai, nullptr) << c.name;
            EXPECT_EQ(g_calls.size(), c.calls) << c.name;
            s->flags |= kShipOutOfPlay;  // out of the way of the next case
            continue;
        }
        RProcess* p = c.warpOut ? static_cast<RProcess*>(warpOut(s)) : turn(s, 200.0, 1.0);
        if (c.end != End::DeletedUnstepped) p->Run();
        if (c.end == End::Routine || c.end == End::Failure) {
            dev->clock.advance(c.warpOut ? 3001 : 1001);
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

}  // namespace

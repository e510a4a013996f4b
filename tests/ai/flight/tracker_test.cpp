// The target tracker: the glimpses of a cloaked ship with the delays drawn
// in their order, one update per frame, what reveals a cloaked ship at
// once, dead reckoning while unseen, and the delays' ends of the ramps.
#include "ai/flight/tracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ai/agent_ships.h"
#include "ai/ai_test_support.h"
#include "aimath/airandom.h"
#include "ship/effects/shield.h"

namespace {

using aitest::AITest;
using aitest::nextFrame;

class TrackerTest : public AITest {
protected:
    void SetUp() override {
        AITest::SetUp();
        aitest::setFrameTime(dev, 100);  // steps of 0.1 s
    }
    // A tracker with the agents' values.
    static RTargetTracker track(ShipRecord* observer, ShipRecord* tracked);
    // The next `n` draws of the AI generator from its start, without
    // disturbing it (it starts afresh afterwards).
    static std::vector<double> firstDraws(int n) {
        aiRandomReset();
        std::vector<double> draws;
        for (int i = 0; i < n; ++i) draws.push_back(AIRandom(0));
        aiRandomReset();
        return draws;
    }
    aitest::AgentShips ships;
};

// Delay of the agents' ramps at distance d with the draw r.
int expectedDelay(double nearMin, double farMin, double nearMax, double farMax, double d,
                  double r) {
    const double f = std::clamp((d - 500.0) / 4500.0, 0.0, 1.0);
    const double lo = nearMin + f * (farMin - nearMin);
    const double hi = nearMax + f * (farMax - nearMax);
    return static_cast<int>(lo + r * (hi - lo));
}

TEST_F(TrackerTest, ACloakedShipIsSeenInGlimpsesDrawnInOrder) {
    const std::vector<double> draws = firstDraws(3);
    const int lost = expectedDelay(10, 5, 15, 15, 300.0, draws[0]);
    const int regain = expectedDelay(150, 200, 300, 400, 300.0, draws[1]);
    ASSERT_GE(lost, 10);
    ASSERT_LE(lost, 14);
    ASSERT_GE(regain, 150);
    ASSERT_LE(regain, 299);

    ShipRecord* observer = ships.make("Hunter");
    ShipRecord* cloaker = ships.make("Ghost", 0, 0, 300);
    RTargetTracker tracker(observer, cloaker, 10, 15, 150, 300, 500.0, 5, 15, 200, 400, 5000.0);
    cloaker->flags = (cloaker->flags & ~kShipVisible) | kShipCloaked;
    for (int i = 1; i <= lost; ++i) {
        nextFrame();
        ASSERT_EQ(tracker.TicksUnseen(), 0) << "update " << i;
    }
    EXPECT_EQ(tracker.LostDelay(), lost);
    // The update that loses it reports the lost delay plus one.
    nextFrame();
    EXPECT_EQ(tracker.TicksUnseen(), lost + 1);
    // The first unseen update draws the regain delay and counts 1.
    nextFrame();
    EXPECT_EQ(tracker.TicksUnseen(), 1);
    EXPECT_EQ(tracker.RegainDelay(), regain);
    for (int count = 2; count <= regain; ++count) {
        nextFrame();
        ASSERT_EQ(tracker.TicksUnseen(), count);
    }
    nextFrame();
    EXPECT_EQ(tracker.TicksUnseen(), 0);  // seen again
    EXPECT_TRUE(tracker.Visible());
    // Two draws were taken: the next one is the third of the sequence.
    EXPECT_EQ(AIRandom(0), draws[2]);
}

TEST_F(TrackerTest, DelaysTakeTheEndValuesOutsideTheRamps) {
    struct Case {
        const char* name;
        float distance;
    };
    const Case cases[] = {
        {"closer than near: the near values", 100.0f},
        {"at near", 500.0f},
        {"half way: both limits move", 2750.0f},
        {"beyond far: the far values", 9000.0f},
    };
    for (const Case& c : cases) {
        const std::vector<double> draws = firstDraws(2);
        ShipRecord* observer = ships.make("Hunter");
        ShipRecord* cloaker = ships.make("Ghost", c.distance, 0, 0);
        cloaker->flags |= kShipCloaked;
        // Made while cloaked: unseen at once, so the first update draws the
        // regain delay.
        RTargetTracker unseen = track(observer, cloaker);
        nextFrame();
        EXPECT_EQ(unseen.TicksUnseen(), 1) << c.name;
        EXPECT_EQ(unseen.RegainDelay(), expectedDelay(150, 200, 300, 400, c.distance, draws[0]))
            << c.name;
        // Made while seen: the first cloaked update draws the lost delay.
        cloaker->flags &= ~kShipCloaked;
        RTargetTracker seen = track(observer, cloaker);
        cloaker->flags |= kShipCloaked;
        nextFrame();
        EXPECT_EQ(seen.TicksUnseen(), 0) << c.name;
        EXPECT_EQ(seen.LostDelay(), expectedDelay(10, 5, 15, 15, c.distance, draws[1])) << c.name;
    }
}

RTargetTracker TrackerTest::track(ShipRecord* observer, ShipRecord* tracked) {
    return RTargetTracker(observer, tracked, 10, 15, 150, 300, 500.0, 5, 15, 200, 400, 5000.0);
}

TEST_F(TrackerTest, TwoGettersInOneFrameExtrapolateOnce) {
    // The cloaked ship moves first in the list, so nothing is extrapolated
    // when the tracker is made.
    ShipRecord* cloaker = ships.make("Ghost", 0, 0, 1000);
    ShipRecord* observer = ships.make("Hunter");
    cloaker->object->localVelocity = {0, 0, 10};
    cloaker->flags |= kShipCloaked;
    RTargetTracker tracker = track(observer, cloaker);
    EXPECT_EQ(tracker.GetPosition(), Vector3d(0, 0, 1000));  // the same frame: no update
    nextFrame();
    EXPECT_EQ(tracker.GetPosition(), Vector3d(0, 0, 1001));
    EXPECT_EQ(tracker.GetPosition(), Vector3d(0, 0, 1001));
    EXPECT_EQ(tracker.GetVelocity(), Vector3d(0, 0, 10));
    EXPECT_EQ(tracker.TicksUnseen(), 1);
    nextFrame();
    EXPECT_EQ(tracker.GetVelocity(), Vector3d(0, 0, 10));
    EXPECT_EQ(tracker.GetPosition(), Vector3d(0, 0, 1002));
}

TEST_F(TrackerTest, UnseenShipsMoveStraightAlongTheirLastHeading) {
    // Turned a quarter about y: its nose (z) points along world x.
    ShipRecord* cloaker = ships.make("Ghost", 100, 0, 0);
    ShipRecord* observer = ships.make("Hunter");
    cloaker->object->orientation = Matrix3{{0, 0, 1, 0, 1, 0, -1, 0, 0}};
    cloaker->object->localVelocity = {0, 5, 20};
    cloaker->flags |= kShipCloaked;
    RTargetTracker tracker = track(observer, cloaker);
    for (int n = 1; n <= 40; ++n) {
        nextFrame();
        // 0.1 s a frame: 2 along world x and 0.5 up.
        const Vector3d p = tracker.GetPosition();
        ASSERT_NEAR(p.x, 100.0 + 2.0 * n, 1e-9) << n;
        ASSERT_NEAR(p.y, 0.5 * n, 1e-9) << n;
        ASSERT_NEAR(p.z, 0.0, 1e-9) << n;
    }
    EXPECT_EQ(tracker.GetOrientation().Column(2), Vector3d(1, 0, 0));
}

TEST_F(TrackerTest, WhatRevealsACloakedShipAtOnce) {
    struct Case {
        const char* name;
        const char* observer;
        bool rippling;
        int unseen;
    };
    const Case cases[] = {
        {"hidden from an ordinary ship", "Hunter", false, 1},
        // A hit ripple on its shield clears the delays.
        {"its shield is hit", "Hunter", true, 0},
        // The camera pseudo-ship, whatever the case of its name.
        {"the camera watches", "EXTERNAL Camera", false, 0},
    };
    for (const Case& c : cases) {
        ShipRecord* observer = ships.make(c.observer);
        ShipRecord* cloaker = ships.make("Ghost", 0, 0, 300);
        cloaker->flags |= kShipCloaked;
        RTargetTracker tracker = track(observer, cloaker);
        for (int i = 0; i < 5; ++i) {
            nextFrame();
            tracker.Update();
        }
        ShieldRecord shield{};
        ShieldRipple ripple{};
        shield.ripples = &ripple;
        if (c.rippling) cloaker->shield = &shield;
        aiRandomReset();
        const double next = AIRandom(0);
        aiRandomReset();
        nextFrame();
        EXPECT_EQ(tracker.TicksUnseen(), c.unseen == 0 ? 0 : 6) << c.name;
        if (c.unseen == 0) {
            EXPECT_EQ(tracker.LostDelay(), 0) << c.name;
            EXPECT_EQ(tracker.RegainDelay(), 0) << c.name;
            EXPECT_EQ(tracker.TickCounter(), 0) << c.name;
            // No delay was drawn.
            EXPECT_EQ(AIRandom(0), next) << c.name;
        }
        cloaker->shield = nullptr;
    }
}

}  // namespace

// The ramming run's dive and dodge (by distance, by time, across the wrap
// of the millisecond tick), the tractor fight's choice of facing and its
// period, the stop test and the AI switched off, and the three queries of
// the face-and-shoot mandate.
#include "ai/manoeuvres/smallprocs.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ai/agent_ships.h"
#include "ai/ai_test_support.h"
#include "ai/flight/shipagent.h"
#include "ai/plans/shipai.h"
#include "aimath/airandom.h"
#include "host/clock.h"
#include "ship/core/resource.h"

namespace {

using aitest::AITest;

class SmallProcsTest : public AITest {
protected:
    void SetUp() override {
        AITest::SetUp();
        aitest::setFrameTime(dev, 50);
        ship = ships.make("Ram");
        target = ships.make("Prey", 0, 0, 500);
        ship->radius = target->radius = 20.0f;
    }
    Vector3d goalDirection(RProcess& p) { return p.Output()->GetVector3(1); }

    aitest::AgentShips ships;
    ShipRecord* ship = nullptr;
    ShipRecord* target = nullptr;
};

TEST_F(SmallProcsTest, DiveToHitDodgesWhenTheTargetIsBehindAtClose) {
    RDiveToHit dive(ShipVar(ship), ShipVar(target), PointVar({}), PointVar({0, 0, 1}));
    dive.Run();
    EXPECT_EQ(dive.dodging, 0);
    EXPECT_EQ(goalDirection(dive), Vector3d(0, 0, 1));
    // Behind at 500: the dodge begins, this tick still towards the target.
    target->object->position = {0, 0, -500};
    aitest::nextFrame();
    dive.Run();
    EXPECT_EQ(dive.dodging, 1);
    EXPECT_EQ(goalDirection(dive), Vector3d(0, 0, -1));
    aitest::nextFrame();
    dive.Run();
    EXPECT_EQ(goalDirection(dive), Vector3d(0, 0, 1));  // away
}

TEST_F(SmallProcsTest, ADodgeEndsByDistanceAndByTimeAlsoAcrossTheWrap) {
    const float radii = 40.0f;
    struct Case {
        const char* name;
        u32 start;       // the clock when the dodge begins
        float distance;  // then
        u32 after;       // ms later
        bool ends;
    };
    const Case cases[] = {
        {"within 3000 + radii, early", 1000, 3000 + radii, 2400, false},
        {"beyond 5000 + radii", 1000, 5001 + radii, 10, true},
        {"after 5.5 s", 1000, 1000, 5501, true},
        {"before 2.5 s", 1000, 1000, 2499, false},
        {"across the wrap, early", 0xFFFFF000u, 1000, 2400, false},
        {"across the wrap, late", 0xFFFFF000u, 1000, 5501, true},
    };
    for (int seed = 1; seed <= 5; ++seed) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " seed " << seed);
            AIRandom(-seed);
            RDiveToHit dive(ShipVar(ship), ShipVar(target), PointVar({}), PointVar({}));
            dev->clock.set(c.start);
            dive.BeginDodge();
            const u32 length = dive.dodgeDeadline - dive.dodgeBegin;
            EXPECT_GE(length, 2500u);
            EXPECT_LE(length, 5500u);
            dev->clock.set(c.start + c.after);
            target->object->position = {0, 0, c.distance};
            aitest::nextFrame();
            dive.Run();
            EXPECT_EQ(dive.dodging == 0, c.ends);
        }
    }
}

TEST_F(SmallProcsTest, TractorFightChoosesItsFacingAndPeriod) {
    ship->maxAngularVelocity[0] = ship->maxAngularVelocity[1] = 1.0f;
    ship->maxAngularAcceleration[0] = ship->maxAngularAcceleration[1] = 1.0f;
    RTractorFight1 fight(ShipVar(ship), ShipVar(target), PointVar({}), PointVar({}));
    // No ready weapons and no damage values: broadside.
    EXPECT_EQ(fight.Run(), kRunning);
    EXPECT_EQ(fight.facing, 3);
    // A turn of at most 2 seconds: 12 calls, the next choice 13 calls on.
    EXPECT_EQ(fight.period, 12);
    for (int i = 0; i < 12; ++i) {
        fight.Run();
        EXPECT_EQ(fight.counter, i + 1);
    }
    fight.Run();
    EXPECT_EQ(fight.counter, 0);
    // A turn that never ends is a long wait, not an overflow.
    ship->maxAngularVelocity[0] = ship->maxAngularVelocity[1] = 0.0f;
    ship->maxAngularAcceleration[0] = ship->maxAngularAcceleration[1] = 0.0f;
    fight.counter = fight.period;
    target->object->position = {0, 0, -500};
    fight.Run();
    EXPECT_GE(fight.period, 12);
    EXPECT_LE(fight.period, kTractorFightMaxPeriod);
}

TEST_F(SmallProcsTest, TractorFightWithoutAnyoneToFightSucceeds) {
    RTractorFight1 fight(ShipVar(ship), ShipVar(nullptr), PointVar({}), PointVar({}));
    EXPECT_EQ(fight.Run(), kSucceeded);
    ship->tractorTarget = target;
    RTractorFight1 held(ShipVar(ship), ShipVar(nullptr), PointVar({}), PointVar({}));
    EXPECT_EQ(held.Run(), kRunning);
}

TEST_F(SmallProcsTest, SucceedWhenStoppedNeverOnItsFirstRun) {
    for (Point3D& p : ship->historyPosition) p = {1, 2, 3};
    for (Matrix3& m : ship->historyOrientation) m = ship->object->orientation;
    SucceedWhenStopped stopped(ShipVar(ship));
    EXPECT_EQ(stopped.Run(), kRunning);
    EXPECT_EQ(stopped.Run(), kSucceeded);
    ship->historyPosition[2].x += 0.01f;
    stopped.Reset();
    EXPECT_EQ(stopped.Run(), kRunning);
    EXPECT_EQ(stopped.Run(), kRunning);  // it moved
}

TEST_F(SmallProcsTest, TurnShipAIOffClearsTheFlagsWord) {
    ship->aiFlags = kShipAITicked | kShipAISteers;
    ship->object->localVelocity = {1, 2, 3};
    TurnShipAIOff off(ShipVar(ship));
    EXPECT_EQ(off.Run(), kSucceeded);
    EXPECT_EQ(ship->aiFlags, 0u);
    EXPECT_EQ(ship->object->localVelocity.z, 3.0f);
    TurnShipAIOff none(ShipVar(nullptr));
    EXPECT_EQ(none.Run(), kSucceeded);
}

TEST_F(SmallProcsTest, ShipNearDeathAtItsThresholds) {
    struct Case {
        const char* name;
        float resource;  // health of a death-condition resource
        float sub;       // of a death-condition sub-resource
        float system;    // share of a death-condition system's damage points
        int expected;
    };
    const Case cases[] = {
        {"all sound", 1.0f, 1.0f, 0.0f, 0},
        // The floats nearest to 0.1 and 0.15 lie above them; the next
        // floats down count.
        {"a resource at 0.1f", 0.1f, 1.0f, 0.0f, 0},
        {"a resource just below 0.1f", std::nextafter(0.1f, 0.0f), 1.0f, 0.0f, 1},
        {"a resource at 0.2", 0.2f, 1.0f, 0.0f, 0},
        {"a sub-resource at 0.15f", 1.0f, 0.15f, 0.0f, 0},
        {"a sub-resource just below 0.15f", 1.0f, std::nextafter(0.15f, 0.0f), 0.0f, 1},
        {"a sub-resource at 0.05", 1.0f, 0.05f, 0.0f, 1},
        {"a sub-resource at 0.2", 1.0f, 0.2f, 0.0f, 0},
        {"a resource at 0.05", 0.05f, 1.0f, 0.0f, 1},
        {"a system at 90 %", 1.0f, 1.0f, 0.9f, 1},
        {"a system at 89 %", 1.0f, 1.0f, 0.89f, 0},
    };
    ShipResource* r = resourceCreate("Hull", 0, 1.0f, 0, 0, nullptr, nullptr);
    r->flags |= kResDeathCondition;
    ShipResource* sub = resourceCreate("Hull Body", 0, 1.0f, 0, 0, nullptr, nullptr);
    sub->flags |= kResDeathCondition;
    resourceAddSubResource(r, sub);
    shipAddResource(ship, r);
    ShipSystem system{};
    system.flags = kSysDeathCondition;
    system.capacity = 100;
    ShipSystem* systems[] = {&system};
    ship->systems = systems;
    ship->systemCount = 1;
    for (const Case& c : cases) {
        r->health = c.resource;
        sub->health = c.sub;
        system.damage = static_cast<i32>(std::lround(c.system * 100));
        EXPECT_EQ(ShipNearDeath(ship), c.expected) << c.name;
    }
    ship->systems = nullptr;
    ship->systemCount = 0;
}

TEST_F(SmallProcsTest, HeadOnClosingAndDistance) {
    EXPECT_DOUBLE_EQ(ShipDistance(ship, target), 500.0);
    struct Case {
        const char* name;
        double degrees;  // the target's nose off the line to the ship
        double speed;    // along its nose
        int expected;
    };
    const Case cases[] = {
        {"nose on, closing", 0.0, 100.0, 1},  {"nose on, standing", 0.0, 0.0, 0},
        {"59 degrees", 59.0, 100.0, 1},       {"exactly 60 degrees", 60.0, 100.0, 0},
        {"nose on, opening", 0.0, -100.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShipRecord* t = ships.make(c.name, 0, 0, 500);
        // Turned about y so that its nose points at -z rotated by the angle.
        const double a = (180.0 - c.degrees) * M_PI / 180.0;
        t->object->orientation =
            Matrix3{{static_cast<float>(std::cos(a)), 0, static_cast<float>(std::sin(a)), 0, 1, 0,
                     static_cast<float>(-std::sin(a)), 0, static_cast<float>(std::cos(a))}};
        // The velocity the tracker reads from the pose history.
        const Vector3d forward = Matrix3d(t->object->orientation.m).Column(2);
        for (int i = 0; i < 3; ++i) {
            const Vector3d p = Vector3d(0, 0, 500) - forward * (c.speed * 0.05 * (2 - i));
            t->historyPosition[i] = {static_cast<float>(p.x), static_cast<float>(p.y),
                                     static_cast<float>(p.z)};
            t->historyOrientation[i] = t->object->orientation;
        }
        t->historyDelta[0] = t->historyDelta[1] = 50;
        EXPECT_EQ(TargetClosingHeadOn(ship, t), c.expected);
    }
}

}  // namespace

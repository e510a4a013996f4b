// Slowing to a stop (nothing written for a ship that did not move, the ship
// stopped in a closed loop), stopping dead, turning to a ship or an object
// (the same position faces the other's way), the strict range test, the
// ring of RCantGetAwayFrom below and at the capped top speed, sight, and the
// tractor action with its refusals.
#include "ai/manoeuvres/stopping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ai/ai_test_support.h"
#include "ai/flight/flight_loop.h"
#include "ai/flight/timestep.h"
#include "ship/bridge/target.h"
#include "ship/core/resource.h"
#include "space/world/objmgr.h"

namespace {

using aitest::AITest;
using aitest::debugLog;
using aitest::positionOf;

class StoppingTest : public AITest {
protected:
    void SetUp() override {
        AITest::SetUp();
        aitest::setFrameTime(dev, 50);
        ship = aitest::flyer(ships, "Own", {});
        other = aitest::flyer(ships, "Other", {0, 0, 500});
    }
    static void turn(ShipRecord* s, const Matrix3d& m) {
        for (int i = 0; i < 9; ++i)
            s->object->orientation.m[i] = static_cast<float>(m.rows[i / 3][i % 3]);
    }

    aitest::AgentShips ships;
    ShipRecord* ship = nullptr;
    ShipRecord* other = nullptr;
};

TEST_F(StoppingTest, SlowToStopAsATable) {
    struct Case {
        const char* name;
        bool moved;    // the newest recorded position differs from the one before
        bool turned;   // the newest recorded orientation does
        float speed;   // forward, own frame
        double decel;  // k
        bool writes;   // anything written
        double goalZ;  // the goal point's z when written
    };
    // dt 0.05: a deceleration of 20 takes 1 off the speed this step.
    const Case cases[] = {
        {"did not move: the goal before stands", false, false, 100.0f, 20.0, false, 0.0},
        {"moved: 99 for one step", true, false, 100.0f, 20.0, true, 99.0 * 0.05},
        {"turned only, at rest: stays", false, true, 0.0f, 20.0, true, 0.0},
        {"less left than one step's braking: stays", true, false, 0.5f, 20.0, true, 0.0},
        {"exactly one step's braking: at rest", true, false, 1.0f, 20.0, true, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 3; ++i) {
            ship->historyPosition[i] = {0, 0, 0};
            ship->historyOrientation[i] = ship->object->orientation;
        }
        if (c.moved) ship->historyPosition[2].z = 1.0f;
        if (c.turned) ship->historyOrientation[2].m[0] = 0.5f;
        ship->object->localVelocity = {0, 0, c.speed};
        const Vector3d unwritten(7, 7, 7);
        RSlowToStop slow(ShipVar(ship), DoubleVar(c.decel), PointVar(unwritten),
                         PointVar(unwritten));
        EXPECT_EQ(slow.Run(), kRunning);
        const Vector3d point = slow.Output()->GetVector3(0);
        const Vector3d direction = slow.Output()->GetVector3(1);
        if (!c.writes) {
            EXPECT_EQ(point, unwritten);
            EXPECT_EQ(direction, unwritten);
            continue;
        }
        EXPECT_NEAR((point - Vector3d(0, 0, c.goalZ)).Length(), 0.0, 1e-9);
        EXPECT_EQ(direction, Vector3d(0, 0, 1));
    }
}

TEST_F(StoppingTest, SlowToStopStopsTheShipInAClosedLoop) {
    ship->object->localVelocity = {0, 0, 100};
    ship->velocity[2] = 100.0f;
    aitest::GoalPair goal;
    aitest::flyBeside(
        ship, new RSlowToStop(ShipVar(ship), DoubleVar(20.0), goal.point, goal.direction), goal);
    double lastSpeed = 100.0;
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(aitest::stepShip(ship));
        aitest::nextFrame();
        const double speed = Widen(ship->object->localVelocity).Length();
        EXPECT_LE(speed, lastSpeed + 1e-6) << "step " << i;
        lastSpeed = speed;
    }
    EXPECT_LT(lastSpeed, 0.01);
    // From 100 at up to 20 per second per second: at least 250 units on.
    EXPECT_GT(ship->object->position.z, 240.0f);
}

TEST_F(StoppingTest, StopAndTurnGoals) {
    turn(ship, Matrix3d(Vector3d(0, HALF_PI, 0)));  // nose along +x
    ship->object->position = {10, 20, 30};
    RStopX stop(ShipVar(ship), PointVar({}), PointVar({}));
    EXPECT_EQ(stop.Run(), kRunning);
    EXPECT_EQ(stop.Output()->GetVector3(0), Vector3d(10, 20, 30));
    EXPECT_NEAR((stop.Output()->GetVector3(1) - Vector3d(1, 0, 0)).Length(), 0.0, 1e-6);

    struct Case {
        const char* name;
        Point3D otherAt;
        Vector3d direction;
    };
    // The other's nose along -y.
    turn(other, Matrix3d(Vector3d(HALF_PI, 0, 0)));
    const Case cases[] = {
        {"ahead on z", {10, 20, 530}, {0, 0, 1}},
        {"below", {10, -80, 30}, {0, -1, 0}},
        {"the same position: the other's way", {10, 20, 30}, {0, -1, 0}},
    };
    SpaceObject* rock = objmgrAddExternal(objectCreate(), kObjAsteroid);
    Object3D* body = objmgrGetObject3D(rock);
    turn(ship, Matrix3d().SetIdentity());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        other->object->position = c.otherAt;
        body->orientation = other->object->orientation;
        body->position = c.otherAt;
        RTurnToShip toShip(ShipVar(ship), ShipVar(other), PointVar({}), PointVar({}));
        RTurnToObject toObject(ShipVar(ship), ObjectVar(rock), PointVar({}), PointVar({}));
        for (RProcess* p : {static_cast<RProcess*>(&toShip), static_cast<RProcess*>(&toObject)}) {
            EXPECT_EQ(p->Run(), kRunning);
            EXPECT_EQ(p->Output()->GetVector3(0), Vector3d(10, 20, 30));
            EXPECT_NEAR((p->Output()->GetVector3(1) - c.direction).Length(), 0.0, 1e-6)
                << p->Name();
        }
    }
}

TEST_F(StoppingTest, WithinRangeIsStrict) {
    struct Case {
        const char* name;
        double range;
        i16 expected;
    };
    const Case cases[] = {
        {"exactly the distance", 500.0, kRunning},
        {"just beyond", 500.001, kSucceeded},
        {"short of it", 499.0, kRunning},
        {"no range given", 0.0, kRunning},
    };
    for (const Case& c : cases) {
        RWithinRange within(ShipVar(ship), ShipVar(other), DoubleVar(c.range));
        EXPECT_EQ(within.Run(), c.expected) << c.name;
    }
    RWithinRange noOther(ShipVar(ship), ShipVar(nullptr), DoubleVar(1e9));
    EXPECT_EQ(noOther.Run(), kRunning);
}

TEST_F(StoppingTest, CantGetAwayNeverFailsBelowTopSpeed) {
    // Flying away (nose to -z, the other ship at +z) at one less than the
    // top speed, the distance never changing: it never fails.
    turn(ship, Matrix3d(Vector3d(0, 2 * HALF_PI, 0)));
    ship->object->localVelocity = {0, 0, 99};
    RCantGetAwayFrom test(ShipVar(ship), ShipVar(other));
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(test.Run(), kRunning) << "step " << i;
        aitest::nextFrame();
    }
    EXPECT_EQ(test.nextSlot, 0);  // 40 samples: the ring came round four times
    EXPECT_EQ(test.capacity, 10);
}

// The ship flies straight away from the other ship under the motion model
// until the model caps it at its top speed; the other ship keeps the same
// distance behind (it gets away when the other stays put).
TEST_F(StoppingTest, CantGetAwayFailsAtTheCappedTopSpeedFlyingAway) {
    struct Case {
        const char* name;
        bool pursued;  // the other ship keeps 500 behind
        bool away;     // the nose away from the other ship
        bool fails;
    };
    const Case cases[] = {
        {"pursued, flying away", true, true, true},
        {"left behind", false, true, false},
        {"pursued, nose towards it", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShipRecord* runner = aitest::flyer(ships, "Runner", {});
        ShipRecord* chaser = aitest::flyer(ships, "Chaser", {0, 0, c.away ? -500.0 : 500.0});
        const float behind = c.away ? -500.0f : 500.0f;
        RRSVar* ahead = PointVar({0, 0, 1e7});
        RRSVar* nose = PointVar({0, 0, 1});
        RCantGetAwayFrom test(ShipVar(runner), ShipVar(chaser));
        RUpdateShipCoords update(ShipVar(runner), IntVar(0), ahead, nose, IntVar(0));
        int steps = 0;
        bool failed = false;
        for (; steps < 400; ++steps) {
            failed = test.Run() == kFailed;
            if (failed) break;
            update.Run();
            UpdateShipAIMotion(runner);
            if (c.pursued) chaser->object->position.z = runner->object->position.z + behind;
            aitest::nextFrame();
        }
        EXPECT_EQ(failed, c.fails) << "after " << steps << " steps";
        if (c.pursued && c.away) {
            EXPECT_EQ(runner->object->localVelocity.z, 100.0f);
        }
    }
}

TEST_F(StoppingTest, CanSeeAShipAtItsLocationUncloaked) {
    RCanSee see(ShipVar(ship), ShipVar(other));
    EXPECT_EQ(see.Run(), kSucceeded);
    other->flags |= kShipCloaked;
    RCanSee cloaked(ShipVar(ship), ShipVar(other));
    EXPECT_EQ(cloaked.Run(), kRunning);
    RCanSee nobody(ShipVar(ship), ShipVar(nullptr));
    EXPECT_EQ(nobody.Run(), kRunning);
}

class TractorShipTest : public StoppingTest {
protected:
    // A holder's beam putting 50 power in, switched on.
    void giveBeam(ShipRecord* holder) {
        beam = ShipResource{};
        copyTextField(beam.name, "Tractor Beam");
        beam.flags = kResEnabled | kResOn;
        beam.health = 1.0f;
        beam.currentLevel = beam.level = 50;
        beam.ship = holder;
        holder->tractorBeam = &beam;
    }
    ShipResource beam{};
};

TEST_F(TractorShipTest, RefusalsAsATable) {
    struct Case {
        const char* name;
        Vector3d at;        // the other ship; the own ship at the origin facing +z
        float radiusRatio;  // the other's radius over the own
        float speed;        // the other's forward speed (its path refreshed)
        bool beam;
        const char* line;  // the refusal line
    };
    const double off = 50.0 * HALF_PI / 90.0;
    const Case cases[] = {
        {"out of the beam",
         {1000 * std::sin(off), 0, 1000 * std::cos(off)},
         1,
         0,
         true,
         "Other TOO FAR for Own to tractor.\n"},
        {"far too big", {0, 0, 1000}, 4.1f, 0, true, "Other TOO MASSIVE for Own to tractor.\n"},
        {"its path leaves the beam",
         {0, 0, 2480},
         1,
         100,
         true,
         "Other TOO FAST for Own to tractor.\n"},
        {"no beam at all", {0, 0, 1000}, 1, 0, false, "UNRECOGNISED tractor result message\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shipSetCurrentTarget(ship, nullptr, 0);
        ship->tractorBeam = nullptr;
        if (c.beam) giveBeam(ship);
        ship->radius = 40.0f;
        other->radius = 40.0f * c.radiusRatio;
        other->object->position = {static_cast<float>(c.at.x), static_cast<float>(c.at.y),
                                   static_cast<float>(c.at.z)};
        other->velocity[2] = other->object->localVelocity.z = c.speed;
        UpdateShipPredictedPath(other);
        debugLog().clear();
        RTractorShip tractor(ShipVar(ship), ShipVar(other), DoubleVar(0));
        EXPECT_EQ(tractor.Run(), kSucceeded);
        EXPECT_EQ(debugLog().rfind("shipSetTractor called by AI.\n", 0), 0u) << debugLog();
        EXPECT_NE(debugLog().find(c.line), std::string::npos) << debugLog();
        EXPECT_EQ(shipGetCurrentTarget(ship), nullptr) << "a refusal leaves the target alone";
    }
}

TEST_F(TractorShipTest, ToggleEngagesOrReleasesTheBeam) {
    giveBeam(ship);
    ship->radius = other->radius = 40.0f;
    // Nothing held: the beam is engaged on the other ship, held at the
    // toggle's offset.
    RTractorShip engage(ShipVar(ship), ShipVar(other), DoubleVar(0));
    EXPECT_EQ(engage.Run(), kSucceeded);
    const TargetRecord* target = shipGetCurrentTarget(ship);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->pointer, other);
    EXPECT_EQ(ship->tractorHold[1], -70.0f);
    EXPECT_EQ(ship->tractorHold[2], 160.0f);
    // A beam already held is released.
    ship->tractorTarget = other;
    other->tractoredBy = ship;
    RTractorShip release(ShipVar(ship), ShipVar(other), DoubleVar(0));
    EXPECT_EQ(release.Run(), kSucceeded);
    EXPECT_EQ(ship->tractorTarget, nullptr);
    EXPECT_EQ(other->tractoredBy, nullptr);
}

}  // namespace

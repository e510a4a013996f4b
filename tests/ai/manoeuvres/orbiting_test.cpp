// Orbit and buzz: the orbit step on the circle, from outside and from
// inside (never across the centre), the plane carried in the shared
// variable (a zero reference first), an orbit that settles at its radius in
// a closed loop, the buzz-point schedule, the buzz-ship interval across the
// wrap of the millisecond tick, and a radius of 0 or less failing cleanly.
#include "ai/manoeuvres/orbiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ai/ai_test_support.h"
#include "ai/flight/flight_loop.h"
#include "aimath/airandom.h"
#include "host/clock.h"
#include "space/world/objmgr.h"

namespace {

using aitest::AITest;

constexpr double kOrbitTop = 100.0, kOrbitRate = 10.0, kOrbitDt = 0.05;

struct OrbitResult {
    Vector3d goal, direction;
};

OrbitResult orbitStep(const Vector3d& p, const Vector3d& reference, double r, double v) {
    OrbitResult out;
    Vector3d second;
    EXPECT_EQ(ComputeOrbitStep(p, reference, kOrbitTop, kOrbitRate, r, v, kOrbitDt, {}, {},
                               out.goal, out.direction, second),
              1);
    EXPECT_EQ(second, out.direction);
    return out;
}

TEST(OrbitStepTest, OnTheCircleItAdvancesByTheProfilesStep) {
    // Exactly on the circle the tangent point is the ship itself: the
    // profile starts at the orbit speed, 50 for 0.05 s, 2.5 along the arc.
    const OrbitResult o = orbitStep({1000, 0, 0}, {0, 1, 0}, 1000.0, 50.0);
    const double angle = 2.5 / 1000.0;
    EXPECT_NEAR((o.goal - Vector3d(std::cos(angle), std::sin(angle), 0) * 1000.0).Length(), 0.0,
                1e-9);
    EXPECT_NEAR((o.direction - Vector3d(-std::sin(angle), std::cos(angle), 0)).Length(), 0.0,
                1e-12);
}

TEST(OrbitStepTest, FromOutsideForTheTangentPoint) {
    const Vector3d p(3000, 0, 0);
    const OrbitResult o = orbitStep(p, {0, 1, 0}, 1000.0, 50.0);
    // The tangent point on the reference's side.
    const double theta = std::acos(1.0 / 3.0);
    const Vector3d q = Vector3d(std::cos(theta), std::sin(theta), 0) * 1000.0;
    Vector3d toTangent = q - p;
    toTangent.Normalize();
    EXPECT_NEAR((o.direction - toTangent).Length(), 0.0, 1e-12);
    const Vector3d moved = o.goal - p;
    EXPECT_NEAR((moved - toTangent * moved.Length()).Length(), 0.0, 1e-9);
    EXPECT_NEAR(moved.Length(), kOrbitTop * kOrbitDt, 1e-9);  // still at top speed
}

TEST(OrbitStepTest, FromInsideTheGoalNeverCrossesTheCentre) {
    struct Case {
        const char* name;
        double rho;  // the ship's distance from the centre, radius 1000
        double v;
    };
    const Case cases[] = {
        {"half way out", 500.0, 50.0},
        {"almost on the centre", 1.0, 50.0},
        {"almost on the circle: onto it within the step", 999.99, 50.0},
        {"fast", 10.0, 5000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vector3d p(c.rho, 0, 0);
        for (int i = 0; i < 2000 && p.Length() < 1000.0 - 1e-6; ++i) {
            const OrbitResult o = orbitStep(p, {0, 1, 0}, 1000.0, c.v);
            // Along the small circle the distance from the centre only
            // grows, up to the radius.
            ASSERT_GE(o.goal.Length(), p.Length() - 1e-9) << "step " << i;
            ASSERT_LE(o.goal.Length(), 1000.0 + 1e-6);
            EXPECT_GE(o.goal.y, 0.0);  // turning to the reference's side
            p = o.goal;
        }
        EXPECT_NEAR(p.Length(), 1000.0, 1e-6);
    }
}

class OrbitTest : public AITest {
protected:
    void SetUp() override {
        AITest::SetUp();
        aitest::setFrameTime(dev, 50);
        centre = aitest::flyer(ships, "Centre", {});
        ship = aitest::flyer(ships, "Orbiter", {3000, 0, 0});
        rock = objmgrAddExternal(objectCreate(), kObjAsteroid);
    }

    aitest::AgentShips ships;
    ShipRecord* centre = nullptr;
    ShipRecord* ship = nullptr;
    SpaceObject* rock = nullptr;
};

TEST_F(OrbitTest, AZeroReferenceGivesTheFallbackPlaneThenTheWrittenOne) {
    // The plans share one point variable as input 4 and output 2.
    RRSVar* shared = PointVar({});
    RFlyToOrbit orbit(ShipVar(ship), ShipVar(centre), DoubleVar(1000), DoubleVar(50), shared,
                      PointVar({}), PointVar({}), shared);
    EXPECT_EQ(orbit.Run(), kRunning);
    const Vector3d first = orbit.Output()->GetVector3(1);
    EXPECT_EQ(shared->point, first);
    // With no reference the plane is the fallback's: the first goal
    // direction is the one ComputeOrbitStep takes from a zero reference.
    const OrbitResult fallback = orbitStep({3000, 0, 0}, {}, 1000.0, 50.0);
    EXPECT_NEAR((first - fallback.direction).Length(), 0.0, 1e-12);

    // The next step keeps that plane: its normal is square to the new goal.
    const Vector3d normal = Vector3d::Cross(Vector3d(1, 0, 0), first);
    ship->object->position = {2990, 0, 0};
    aitest::nextFrame();
    EXPECT_EQ(orbit.Run(), kRunning);
    EXPECT_NEAR(orbit.Output()->GetVector3(0).Dot(normal), 0.0, 1e-9);
    EXPECT_NEAR(orbit.Output()->GetVector3(1).Dot(normal), 0.0, 1e-12);

    // A reference of another tag reads as zero: the fallback again.
    RFlyToOrbit other(ShipVar(ship), ShipVar(centre), DoubleVar(1000), DoubleVar(50), IntVar(9),
                      PointVar({}), PointVar({}), PointVar({}));
    ship->object->position = {3000, 0, 0};
    aitest::nextFrame();
    other.Run();
    EXPECT_NEAR((other.Output()->GetVector3(1) - fallback.direction).Length(), 0.0, 1e-12);
}

TEST_F(OrbitTest, AnOrbitSettlesAtItsRadius) {
    struct Case {
        const char* name;
        bool object;  // about a space object, else about the centre ship
        Vector3d start;
    };
    const Case cases[] = {
        {"about a ship from outside", false, {3000, 0, 0}},
        {"about an object from inside", true, {100, 0, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShipRecord* orbiter = aitest::flyer(ships, "Loop", c.start);
        RRSVar* shared = PointVar({0, 1, 0});
        aitest::GoalPair goal;
        RRSVar* radius = DoubleVar(1000);
        RRSVar* speed = DoubleVar(50);
        RProcess* leaf = c.object
                             ? static_cast<RProcess*>(new RFlyToOrbitObject(
                                   ShipVar(orbiter), ObjectVar(rock), radius, speed, shared,
                                   goal.point, goal.direction, shared))
                             : new RFlyToOrbit(ShipVar(orbiter), ShipVar(centre), radius, speed,
                                               shared, goal.point, goal.direction, shared);
        aitest::flyBeside(orbiter, leaf, goal);
        // 200 s to settle, then a further 130 s, more than a revolution.
        for (int i = 0; i < 4000; ++i) {
            ASSERT_TRUE(aitest::stepShip(orbiter));
            aitest::nextFrame();
        }
        double nearest = 1e9, farthest = 0.0, turned = 0.0;
        Vector3d last = aitest::positionOf(orbiter);
        for (int i = 0; i < 2600; ++i) {
            ASSERT_TRUE(aitest::stepShip(orbiter));
            aitest::nextFrame();
            const Vector3d now = aitest::positionOf(orbiter);
            nearest = std::min(nearest, now.Length());
            farthest = std::max(farthest, now.Length());
            turned += SafeAcos(now.Dot(last) / (now.Length() * last.Length()));
            last = now;
        }
        EXPECT_GT(nearest, 980.0);
        EXPECT_LT(farthest, 1020.0);
        EXPECT_GT(turned, TWO_PI);
        GetShipAI(orbiter)->Reactor()->Clear();
    }
}

TEST_F(OrbitTest, BuzzAroundPointDrawsEveryNPlusOneSteps) {
    AIRandom(-7);
    RBuzzAroundPoint buzz(ShipVar(ship), PointVar({}), DoubleVar(1000), PointVar({}), PointVar({}));
    int draws = 0, lastDraw = -1;
    u32 length = 0;
    for (int step = 0; step < 400; ++step) {
        const Vector3d before = buzz.GetAxis();
        EXPECT_EQ(buzz.Run(), kRunning);
        if (buzz.intervalBegin == 0) {
            // A draw: the first on the first step, then N + 1 steps after
            // the one before, N between 40 and 79.
            if (lastDraw < 0)
                EXPECT_EQ(step, 0);
            else
                EXPECT_EQ(static_cast<u32>(step - lastDraw), length + 1) << "step " << step;
            length = buzz.intervalEnd;
            EXPECT_GE(length, 40u);
            EXPECT_LE(length, 79u);
            // (the first step sets both axes afresh before it draws)
            if (step > 0) {
                EXPECT_EQ(buzz.GetPreviousAxis(), before);
            }
            EXPECT_NEAR(buzz.GetAxis().Length(), 1.0, 1e-12);
            lastDraw = step;
            ++draws;
        } else {
            EXPECT_EQ(buzz.intervalBegin, static_cast<u32>(step - lastDraw));
        }
        aitest::nextFrame();
    }
    EXPECT_GE(draws, 5);
}

TEST_F(OrbitTest, BuzzAroundShipDrawsEverySecondAcrossTheTickWrap) {
    // From 1.5 s before the wrap, 10 ms steps for 3.5 s: draws at the
    // start and about every 1000 to 1001 ms, however the tick wraps.
    const u32 start = 0u - 1500u;
    dev->clock.set(start);
    RBuzzAroundShip buzz(ShipVar(ship), ShipVar(centre), DoubleVar(1000), PointVar({}),
                         PointVar({}));
    int draws = 0;
    u32 lastBegin = 1;
    for (u32 ms = 0; ms < 3500; ms += 10) {
        dev->clock.set(start + ms);
        EXPECT_EQ(buzz.Run(), kRunning);
        if (buzz.intervalBegin != lastBegin) {
            EXPECT_EQ(buzz.intervalBegin, start + ms);
            const u32 length = buzz.intervalEnd - buzz.intervalBegin;
            EXPECT_GE(length, 1000u);
            EXPECT_LE(length, 1001u);
            lastBegin = buzz.intervalBegin;
            ++draws;
        }
        aitest::nextFrame();
    }
    EXPECT_EQ(draws, 4);  // at 0, about 1000, 2000 and 3000 ms
}

TEST_F(OrbitTest, ARadiusOfZeroOrLessFailsCleanly) {
    for (double r : {0.0, -5.0, std::nan("")}) {
        SCOPED_TRACE(r);
        aitest::debugLog().clear();
        RRSVar* shared = PointVar({});
        RFlyToOrbit a(ShipVar(ship), ShipVar(centre), DoubleVar(r), DoubleVar(50), shared,
                      PointVar({}), PointVar({}), shared);
        RFlyToOrbitObject b(ShipVar(ship), ObjectVar(rock), DoubleVar(r), DoubleVar(50), shared,
                            PointVar({}), PointVar({}), shared);
        RBuzzAroundShip c(ShipVar(ship), ShipVar(centre), DoubleVar(r), PointVar({}), PointVar({}));
        RBuzzAroundPoint d(ShipVar(ship), PointVar({}), DoubleVar(r), PointVar({}), PointVar({}));
        for (RProcess* p : {static_cast<RProcess*>(&a), static_cast<RProcess*>(&b),
                            static_cast<RProcess*>(&c), static_cast<RProcess*>(&d)}) {
            EXPECT_EQ(p->Run(), kFailed) << p->Name();
            EXPECT_TRUE(logged(std::string(p->Name()) + ": orbit radius")) << p->Name();
        }
        Vector3d goal(7, 7, 7), one, two;
        EXPECT_EQ(ComputeOrbitStep({}, {}, kOrbitTop, kOrbitRate, r, 50, kOrbitDt, {}, {}, goal,
                                   one, two),
                  0);
        EXPECT_EQ(goal, Vector3d(7, 7, 7));
    }
}

}  // namespace

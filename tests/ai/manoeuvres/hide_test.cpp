// Hiding behind a body: the seven situations, the hold speed and its
// ramps, the small circle and the hiding circle meeting without a jump, the
// heading near the goal, the attack object set and cleared without making
// an agent, and a closed loop in which a ship gets the planet between
// itself and an attacker closing in.
#include "ai/manoeuvres/hide.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ai/flight/coords.h"
#include "ai/flight/motion.h"
#include "ai/manoeuvres/travel_ships.h"
#include "aimath/geometry.h"
#include "engine3d/object.h"
#include "space/world/objmgr.h"

namespace {

using aitest::near;

// A body of radius 1000 at the origin; own ship radius 20, top speed 100,
// forward acceleration 20: keep-away radius 1740, hiding radius 1240, the
// hiding point (0, 0, 1240) for an other ship on the -z axis.
class HideTest : public aitest::TravelTest {
protected:
    void SetUp() override {
        TravelTest::SetUp();
        ship = flyer("Hider", {});
    }
    HideInput input(const Vector3d& p, const Vector3d& e) const {
        HideInput in;
        in.p = p;
        in.forward = {0, 0, 1};
        in.e = e;
        in.o = {};
        in.ro = 1000;
        in.rs = 20;
        in.a = 20;
        in.vtop = 100;
        in.dt = 0.05;
        in.ship = ship;
        return in;
    }

    ShipRecord* ship = nullptr;
};

TEST_F(HideTest, TheSevenSituations) {
    // With the other ship at (0, 0, -5000) the common tangent leans by
    // beta = asin(-0.1): q1 = (-0.1, 0, 0.995), q2 = (0.995, 0, 0.1).
    const double b = std::asin(-0.1);
    const Vector3d E(0, 0, -5000);
    const Vector3d q1(std::sin(b), 0, std::cos(b)), q2(std::cos(b), 0, -std::sin(b));
    struct Case {
        const char* name;
        Vector3d p, e;
        int situation;
    };
    const Case cases[] = {
        {"beyond the hiding plane", {300, 0, 2000}, E, 1},
        {"near the body's back", {300, 0, 700}, E, 2},
        {"inside the hiding circle", {1100, 0, 0}, E, 3},
        {"no common tangent (the other ship close to the body)", {3000, 0, 0}, {0, 0, -400}, 4},
        {"the keep-away circle not in the way", {3000, 0, 0}, E, 4},
        {"in the small circle over the tangent point", E + q2 * 870 - q1 * 300, E, 5},
        {"inside the keep-away circle", E - q1 * 1000, E, 6},
        {"behind the keep-away circle", E - q1 * 3000, E, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HideStep step = HideBehindObjectStep(input(c.p, c.e));
        EXPECT_EQ(step.situation, c.situation);
        EXPECT_DOUBLE_EQ(step.rkeep, 1740.0);
        EXPECT_DOUBLE_EQ(step.rhide, 1240.0);
        // Every path moves the goal at most one top-speed step.
        EXPECT_LE((step.goalPoint - c.p).Length(), 100 * 0.05 + 1e-9);
    }
}

TEST_F(HideTest, TheHoldSpeedAndItsRamps) {
    // Favourable: both within 1.5 rhide of the body, the other ship flying
    // straight at own ship across the line to the body, own ship moving
    // across its line to the body: F is the other ship's whole speed.
    const Vector3d toward = Vector3d(1, 0, 1) * std::sqrt(0.5);
    struct Case {
        const char* name;
        Vector3d p, e, ve, v;
        double hold;
    };
    const Case cases[] = {
        {"all factors 1", {1500, 0, 0}, {0, 0, -1500}, toward * 50, {0, 0, 1}, 50},
        // Both at 2790 = 2.25 rhide: each ramp at 0.5.
        {"both halfway down their ramps",
         {2790, 0, 0},
         {0, 0, -2790},
         toward * 50,
         {0, 0, 1},
         12.5},
        {"the other ship beyond 3 rhide", {1500, 0, 0}, {0, 0, -3721}, toward * 50, {0, 0, 1}, 0},
        {"own ship beyond 3 rhide", {3721, 0, 0}, {0, 0, -1500}, toward * 50, {0, 0, 1}, 0},
        {"the other ship moving away", {1500, 0, 0}, {0, 0, -1500}, toward * -50, {0, 0, 1}, 0},
        {"the other ship at rest", {1500, 0, 0}, {0, 0, -1500}, {}, {0, 0, 1}, 0},
        {"own motion turning the wrong way",
         {1500, 0, 0},
         {0, 0, -1500},
         toward * 50,
         {0, 0, -1},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HideInput in = input(c.p, c.e);
        in.ve = c.ve;
        in.v = c.v;
        EXPECT_NEAR(HideBehindObjectStep(in).holdSpeed, c.hold, 1e-9);
    }
}

TEST_F(HideTest, TheSmallCircleMeetsTheHidingCircleWithoutAJump) {
    // From inside the hiding circle the goal, as a function of the time
    // step, runs along the small circle and on along the hiding circle:
    // where the position crosses 0 both formulas give the same point.
    const Vector3d e(0, 0, -5000), p(1100, 0, 0);
    Vector3d last = p;
    double longest = 0.0;
    bool reachedHidingCircle = false;
    for (double dt = 0.0; dt <= 15.0; dt += 0.001) {
        HideInput in = input(p, e);
        in.dt = dt;
        const HideStep step = HideBehindObjectStep(in);
        ASSERT_EQ(step.situation, 3);
        longest = std::max(longest, (step.goalPoint - last).Length());
        if (std::fabs(step.goalPoint.Length() - 1240.0) < 1e-6 && step.goalPoint.z > 0)
            reachedHidingCircle = true;
        last = step.goalPoint;
    }
    EXPECT_TRUE(reachedHidingCircle);
    // Never faster than the top speed: 0.1 per millisecond of step.
    EXPECT_LE(longest, 0.1 + 1e-6);
}

TEST_F(HideTest, TheHeadingTurnsOnlyAsTheGoalDrawsAway) {
    // Behind the body on the axis, nose sideways: the path leads straight
    // back to H = (0, 0, 1240) along -z.
    struct Case {
        const char* name;
        double behind;  // distance behind H
    };
    const Case cases[] = {{"close: the nose holds", 40}, {"halfway", 150}, {"far: the path", 400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HideInput in = input({0, 0, 1240 + c.behind}, {0, 0, -5000});
        in.forward = {1, 0, 0};
        const HideStep step = HideBehindObjectStep(in);
        ASSERT_EQ(step.situation, 1);
        EXPECT_TRUE(near(step.pathDirection, Vector3d(0, 0, -1)));
        const double t = std::max(0.005 * (step.goalPoint - step.hidingPoint).Length(),
                                  0.2 * (step.goalPoint - in.p).Length());
        const double turned = std::acos(std::clamp(step.goalDirection.x, -1.0, 1.0));
        if (t < 0.5) {
            EXPECT_LT(c.behind, 100.0);
            EXPECT_NEAR(turned, 0.0, 1e-9);
        } else if (t >= 1.0) {
            EXPECT_GT(c.behind, 200.0);
            EXPECT_NEAR(turned, HALF_PI, 1e-9);
        } else {
            EXPECT_NEAR(turned, HALF_PI * 2.0 * (t - 0.5), 1e-9);
            EXPECT_GT(turned, 0.1);
        }
    }
}

class HideProcessTest : public HideTest {
protected:
    void SetUp() override {
        HideTest::SetUp();
        Object3D* body = objectCreate();
        body->radius = 1000.0f;
        planet = objmgrAddExternal(body, kObjPlanet);
        attacker = flyer("Attacker", {0, 0, -8000});
        place(ship, {3000, 0, -2000});
    }
    RHideFromShipBehindObject* make(RRSVar* point, RRSVar* direction) {
        return new RHideFromShipBehindObject(ShipVar(ship), ShipVar(attacker), ObjectVar(planet),
                                             point, direction);
    }
    static int agentCount() {
        int n = 0;
        for (RShipIA* a = RShipIA::Newest(); a; a = a->Older()) ++n;
        return n;
    }

    SpaceObject* planet = nullptr;
    ShipRecord* attacker = nullptr;
};

TEST_F(HideProcessTest, TheAttackObjectIsSetOnTheFirstStepAndClearedAtTheEnd) {
    RShipIA* agent = agentOf(ship);
    agent->Reactor()->AddProcesses(make(PointVar({}), PointVar({})));
    agent->Reactor()->Step();
    EXPECT_EQ(agent->AttackObject(), planet);
    agent->SetAttackObject(nullptr);
    agent->Reactor()->Step();
    EXPECT_EQ(agent->AttackObject(), nullptr) << "only on the first step";
    agent->SetAttackObject(planet);
    agent->Reactor()->Clear();
    EXPECT_EQ(agent->AttackObject(), nullptr);
}

TEST_F(HideProcessTest, ReleasingTheAgentMakesNoNewAgent) {
    // Released through the AI.
    agentOf(ship)->Reactor()->AddProcesses(make(PointVar({}), PointVar({})));
    agentOf(ship)->Reactor()->Step();
    const int before = agentCount();
    ReleaseShipAI(ship);
    EXPECT_EQ(ship->ai, nullptr);
    EXPECT_EQ(agentCount(), before - 1);

    // An agent already unhooked from its ship when it goes.
    RShipIA* agent = GetShipAI(ship);
    agent->Reactor()->AddProcesses(make(PointVar({}), PointVar({})));
    agent->Reactor()->Step();
    ship->ai = nullptr;
    delete agent;
    EXPECT_EQ(ship->ai, nullptr) << "a fresh agent was made";
    EXPECT_EQ(agentCount(), before - 1);
}

TEST_F(HideProcessTest, AClosedLoopGetsThePlanetBetweenTheShips) {
    RShipIA* agent = agentOf(ship);
    RRSVar* point = PointVar({});
    RRSVar* direction = PointVar({0, 0, 1});
    auto* update = new RUpdateShipCoords(ShipVar(ship), IntVar(0), point, direction, IntVar(3));
    agent->Reactor()->AddProcesses(new RDisabling(make(point, direction), update));
    const Vector3d centre;
    auto hidden = [&] {
        const Vector3d e = positionOf(attacker), p = positionOf(ship);
        Vector3d u = p - e;
        const double length = u.Normalize();
        return DistanceToSegmentWithDirection(e, p, u, length, centre) < 1000.0;
    };
    EXPECT_FALSE(hidden());
    int hiddenSteps = 0;
    const int steps = 3000;  // 150 s
    for (int i = 0; i < steps; ++i) {
        agent->Reactor()->Step();
        UpdateShipAIMotion(ship);
        // The attacker closes in at a constant 20 per second.
        place(attacker, positionOf(attacker) + Vector3d(0, 0, 20 * 0.05));
        aitest::nextFrame();
        if (i >= steps - 200) hiddenSteps += hidden() ? 1 : 0;
    }
    EXPECT_EQ(hiddenSteps, 200) << "at (" << positionOf(ship).x << ", " << positionOf(ship).y
                                << ", " << positionOf(ship).z << ")";
    EXPECT_LT((positionOf(ship) - Vector3d(0, 0, 1240)).Length(), 100.0);
}

}  // namespace

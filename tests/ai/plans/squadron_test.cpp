// Squadrons (the tick that drops empty ones, the leader handed over) and
// the approach that keeps clear of enemies: the corridor and its edges,
// the two nearest obstacles, the cone edge, the legs through the passing
// point, and a closed loop past two parked enemies.
#include "ai/plans/squadron.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ai/agent_ships.h"
#include "ai/ai_test_support.h"
#include "ai/flight/coords.h"
#include "ai/flight/flight_loop.h"
#include "ai/flight/motion.h"
#include "ai/flight/shipagent.h"
#include "ai/plans/shipai.h"
#include "aimath/geometry.h"

namespace {

using aitest::AITest;

// A squadron that counts its ticks.
class CountingSquadron : public RSquadron {
public:
    CountingSquadron(const char* name, std::vector<std::string>* log)
        : RSquadron(name), log_(log) {}
    ~CountingSquadron() override { log_->push_back(std::string("deleted ") + Name()); }
    std::vector<std::string>* log_;
};

class SquadronTest : public aitest::FlyerTest {
protected:
    // An enemy of the ship, parked at the point.
    ShipRecord* enemy(ShipRecord* of, const char* name, const Vector3d& at) {
        ShipRecord* e = ships.make(name, static_cast<float>(at.x), static_cast<float>(at.y),
                                   static_cast<float>(at.z));
        agentOf(of)->AddEnemyToKill(e);
        return e;
    }
    // One step of the process; the position and heading it writes.
    void step(ShipRecord* ship, const Vector3d& t, double c, Vector3d& position,
              Vector3d& heading) {
        RStopSquadron process(AgentVar(agentOf(ship)), PointVar(t), DoubleVar(c), PointVar({}),
                              PointVar({}));
        EXPECT_EQ(process.Run(), kRunning);
        position = process.Output()->GetVector3(0);
        heading = process.Output()->GetVector3(1);
    }

    std::vector<std::string> log;
};

// ---- squadrons --------------------------------------------------------------

TEST_F(SquadronTest, AnEmptyListTicksNothing) {
    TickSquadrons();
    EXPECT_EQ(FirstSquadron(), nullptr);
}

TEST_F(SquadronTest, TheLeaderIsHandedOverAndAnEmptySquadronGoesAtTheNextTick) {
    ShipRecord* a = ships.make("A");
    ShipRecord* b = ships.make("B");
    auto* first = new CountingSquadron("first", &log);
    auto* second = new CountingSquadron("second", &log);
    AddSquadron(first);
    AddSquadron(second);
    first->AddMember(a);
    first->AddMember(b);
    second->AddMember(a);  // only the first squadron that holds it loses it
    EXPECT_EQ(first->Leader(), a);
    EXPECT_EQ(FindShipSquadron(a), first);

    RemoveShipFromSquadrons(a);
    EXPECT_EQ(first->Leader(), b);
    EXPECT_FALSE(first->HasMember(a));
    EXPECT_TRUE(second->HasMember(a));
    EXPECT_EQ(FindShipSquadron(a), second);

    RemoveShipFromSquadrons(b);
    EXPECT_EQ(first->Leader(), nullptr);
    EXPECT_TRUE(log.empty());  // kept until the next tick
    TickSquadrons();
    EXPECT_EQ(log, std::vector<std::string>{"deleted first"});
    EXPECT_EQ(FirstSquadron(), second);
    EXPECT_EQ(second->Next(), nullptr);
}

TEST_F(SquadronTest, TheTickRunsEachSquadronsReactorInOrder) {
    auto* first = new CountingSquadron("first", &log);
    auto* second = new CountingSquadron("second", &log);
    AddSquadron(first);
    AddSquadron(second);
    first->AddMember(ships.make("A"));
    second->AddMember(ships.make("B"));
    first->Reactor()->AddProcesses(aitest::counting("one", 5));
    second->Reactor()->AddProcesses(aitest::counting("two", 5));
    TickSquadrons();
    EXPECT_EQ(aitest::runLog(), (std::vector<std::string>{"one", "two"}));
}

// ---- the corridor -------------------------------------------------------------

TEST_F(SquadronTest, TheCorridorCountsItsEdgesAndNothingOutside) {
    struct Case {
        const char* name;
        Vector3d offset;  // from the ship, the way along +z, 1000 long, c = 100
        bool counts;
    };
    const Case cases[] = {
        {"at the ship (qz = 0)", {0, 0, 0}, true},
        {"at the destination (qz = dist)", {0, 0, 1000}, true},
        {"exactly 2c off the line", {200, 0, 500}, true},
        {"exactly 2c off, slanted", {120, -160, 500}, true},
        {"behind the ship", {0, 0, -1}, false},
        {"past the destination", {0, 0, 1001}, false},
        {"just beyond 2c", {200, 1, 500}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::resetAllModules();
        aitest::setFrameTime(dev, 50);
        // The ship is away from the origin: the corridor takes the enemy's
        // offset from the ship, not its world position.
        const Vector3d at(1000, -500, 250);
        ShipRecord* ship = flyer("Runner", at);
        enemy(ship, "Enemy", at + c.offset);
        ships.make("Bystander", static_cast<float>(at.x), static_cast<float>(at.y),
                   static_cast<float>(at.z + 500));  // no enemy: never counts
        Vector3d found[2];
        EXPECT_EQ(FindWayObstacles(agentOf(ship), at + Vector3d(0, 0, 1000), 100.0, found),
                  c.counts ? 1 : 0);
    }
}

TEST_F(SquadronTest, OfThreeEnemiesTheTwoNearestStayAndTiesStayDistinct) {
    ShipRecord* ship = flyer("Runner", {});
    const Vector3d t(0, 0, 1000);
    enemy(ship, "Far", {0, 0, 900});
    enemy(ship, "Near", {0, 0, 200});
    enemy(ship, "Mid", {0, 0, 500});
    Vector3d found[2];
    ASSERT_EQ(FindWayObstacles(agentOf(ship), t, 100.0, found), 2);
    EXPECT_EQ(found[0], Vector3d(0, 0, 200));
    EXPECT_EQ(found[1], Vector3d(0, 0, 500));

    // Two tied for the farthest, then a nearer one: it takes the place of
    // one of them only.
    testsupport::resetAllModules();
    aitest::setFrameTime(dev, 50);
    ship = flyer("Runner", {});
    enemy(ship, "Left", {-50, 0, 600});
    enemy(ship, "Right", {50, 0, 600});
    enemy(ship, "Nearer", {0, 0, 300});
    ASSERT_EQ(FindWayObstacles(agentOf(ship), t, 100.0, found), 2);
    EXPECT_EQ(found[0], Vector3d(0, 0, 300));
    EXPECT_EQ(found[1].z, 600.0);
    EXPECT_EQ(std::abs(found[1].x), 50.0);
}

// ---- the geometry -------------------------------------------------------------

TEST_F(SquadronTest, TheConeHalfAngle) {
    struct Case {
        const char* name;
        Vector3d o;
        double alpha;
    };
    const Vector3d p(10, 20, 30);
    const Case cases[] = {
        {"at twice the clearance", p + Vector3d(0, 0, 200), std::asin(0.5)},
        {"at the clearance: pi/4", p + Vector3d(0, 100, 0), M_PI / 4},
        {"inside: atan2(c, L)", p + Vector3d(50, 0, 0), std::atan2(100.0, 50.0)},
        {"on the ship: pi/2", p, M_PI / 2},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ObstacleCone(p, c.o, 100.0).alpha, c.alpha, 1e-12) << c.name;
}

TEST_F(SquadronTest, PassingPointLiesAtTheClearanceOnTheLinesSide) {
    const Vector3d a(0, 0, 1);
    // The obstacle to the right (+x) of the line: pass on its left.
    EXPECT_EQ(PassingPoint(a, Vector3d(0.6, 0, 0.8), {60, 0, 80}, 100.0), Vector3d(-40, 0, 80));
    // Straight ahead: any side, at the clearance across the line.
    const Vector3d w = PassingPoint(a, a, {0, 0, 500}, 100.0);
    EXPECT_NEAR(w.z, 500.0, 1e-9);
    EXPECT_NEAR(std::hypot(w.x, w.y), 100.0, 1e-9);
}

TEST_F(SquadronTest, PastThePassingPointTheHeadingRunsFromItToTheGoal) {
    Vector3d position, heading;
    const Vector3d w(0, 0, 0), t(0, 0, 1000);
    // 100 before W on the first leg: 5 on along it (100 at dt 0.05).
    DetourLegStep({-100, 0, 0}, w, t, 0.05, 100.0, 10.0, position, heading);
    EXPECT_EQ(heading, Vector3d(1, 0, 0));
    EXPECT_NEAR((position - Vector3d(-95, 0, 0)).Length(), 0.0, 1e-9);
    // 1 before W: the step carries it past, onto the second leg.
    DetourLegStep({-1, 0, 0}, w, t, 0.05, 100.0, 10.0, position, heading);
    EXPECT_EQ(heading, Vector3d(0, 0, 1));
    EXPECT_NEAR((position - Vector3d(0, 0, 4)).Length(), 0.0, 1e-9);
}

// An obstacle whose cone edge passes exactly through the destination's
// direction from the origin (D . u == cos alpha in doubles), 200 from the
// ship, c = 100; found by walking the last bits of its x.
bool coneEdgeObstacle(Vector3d& o) {
    const Vector3d d(0, 0, 1);
    double up = 100.0, down = 100.0;
    for (int i = 0; i < 20000; ++i) {
        for (double x : {up, down}) {
            o = Vector3d(x, 0, std::sqrt(40000.0 - x * x));
            const ObstacleConeValue k = ObstacleCone({}, o, 100.0);
            if (d.Dot(k.u) == std::cos(k.alpha)) return true;
        }
        up = std::nextafter(up, 200.0);
        down = std::nextafter(down, 0.0);
    }
    return false;
}

TEST_F(SquadronTest, TheConeEdgeDetoursWithOneObstacleNotWithTwo) {
    Vector3d o[2];
    ASSERT_TRUE(coneEdgeObstacle(o[0]));
    const Vector3d p, d(0, 0, 1);
    Vector3d w;
    EXPECT_TRUE(ApproachPassingPoint(p, d, o, 1, 100.0, w)) << "one obstacle: detours";
    EXPECT_NEAR((w - (o[0] - Vector3d(100, 0, 0))).Length(), 0.0, 1e-9);
    // A second obstacle farther on, well off the way: the edge no longer
    // blocks, and the way is free.
    o[1] = Vector3d(-190, 0, 950);
    EXPECT_FALSE(ApproachPassingPoint(p, d, o, 2, 100.0, w)) << "two: straight";
    // Just inside the edge it blocks with two as well.
    o[0].x = std::nextafter(o[0].x, 0.0);
    o[0].x = std::nextafter(o[0].x, 0.0);
    EXPECT_TRUE(ApproachPassingPoint(p, d, o, 2, 100.0, w));
}

TEST_F(SquadronTest, NoEnemyFliesStraightAndStopsAtThePoint) {
    ShipRecord* ship = flyer("Runner", {});
    Vector3d position, heading;
    step(ship, {0, 0, 1000}, 100.0, position, heading);
    EXPECT_EQ(heading, Vector3d(0, 0, 1));
    EXPECT_NEAR((position - Vector3d(0, 0, 5)).Length(), 0.0, 1e-9);  // top speed 100
    // Within the braking distance the step shrinks: 10 short at a = 10.
    ship->object->position = {0.0f, 0.0f, 990.0f};
    step(ship, {0, 0, 1000}, 100.0, position, heading);
    EXPECT_LT(position.z - 990.0, 5.0);
    EXPECT_LE(position.z, 1000.0);
}

// ---- closed loop ----------------------------------------------------------------

// The approach passes each obstacle's clearance point; the straight legs
// through it and the steering's lag cut a little inside the clearance.
TEST_F(SquadronTest, TheShipGoesAroundTwoParkedEnemiesAndStopsAtThePoint) {
    struct Case {
        const char* name;
        Vector3d first, second;
    };
    const Case cases[] = {
        {"one on the way, one behind it (nested cones)", {0, 0, 1000}, {30, 0, 2000}},
        {"side by side (crossing cones)", {60, 0, 1000}, {-60, 0, 1100}},
        {"staggered", {40, 0, 1000}, {-80, 0, 1800}},
    };
    const Vector3d t(0, 0, 3000);
    const double clearance = 150.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::resetAllModules();
        aitest::setFrameTime(dev, 50);
        ShipRecord* ship = flyer("Runner", {});
        enemy(ship, "First", c.first);
        enemy(ship, "Second", c.second);
        RRSVar* point = PointVar({});
        RRSVar* direction = PointVar({0, 0, 1});
        RShipIA* agent = agentOf(ship);
        agent->Reactor()->AddProcesses(new RConcurrent(
            new RStopSquadron(AgentVar(agent), PointVar(t), DoubleVar(clearance), point, direction),
            new RUpdateShipCoords(ShipVar(ship), IntVar(0), point, direction,
                                  IntVar(kCoordsLimitTurn))));
        double nearest[2] = {1e9, 1e9};
        for (int i = 0; i < 1200; ++i) {
            agent->Reactor()->Step();
            UpdateShipAIMotion(ship);
            aitest::nextFrame();
            const Vector3d at = Widen(ship->object->position);
            nearest[0] = std::min(nearest[0], (at - c.first).Length());
            nearest[1] = std::min(nearest[1], (at - c.second).Length());
        }
        EXPECT_LT((Widen(ship->object->position) - t).Length(), 0.01);
        EXPECT_LT(Widen(ship->object->localVelocity).Length(), 0.01);
        EXPECT_GE(nearest[0], 0.85 * clearance);
        EXPECT_GE(nearest[1], 0.85 * clearance);
    }
}

}  // namespace

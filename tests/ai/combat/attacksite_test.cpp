// The attack-site flights and station keeping: the site reached in a
// closed loop heading at the target, a ship on the circle (its tangent
// point its own place) and inside it (the joining circle at the site
// circle's speed), the uncloak wish, the time estimate, the crawl after
// the site; station keeping held in a closed loop, its end at difficulty 0
// only and the push of its goal ahead; the refusals.
#include "ai/combat/attacksite.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ai/agent_ships.h"
#include "ai/ai_test_support.h"
#include "ai/combat/goal_loop.h"
#include "ai/flight/limits.h"
#include "ai/flight/shipagent.h"
#include "ai/flight/tracker.h"
#include "ai/kernel/agent.h"
#include "ship/core/resource.h"

// Named: the test sources are compiled in unity groups.
namespace attacksitetest {

using aitest::AITest;
using aitest::positionOf;

constexpr double kDt = 0.05;
constexpr double kLargestJump = 2.0 * 100.0 * kDt + 1.0;

// The site: 1000 from the target along its +z, on a circle of 500. The
// target at the origin, unturned: the circle's centre lies at (500, 0,
// 1000) for a ship on +x, and the ship travels it from (500, 0, 500)
// through (1000, 0, 1000) and (500, 0, 1500) to the site (0, 0, 1000).
constexpr double kSiteDistance = 1000.0, kRadius = 500.0;

class AttackSiteTest : public AITest {
protected:
    void SetUp() override {
        AITest::SetUp();
        aitest::setFrameTime(dev, 50);
        ship = aitest::makeFlyer(ships, "Raider", {2000, 0, -2000});
        target = ships.make("Base");
        target->radius = 20.0f;
    }
    void place(const Vector3d& at) {
        ship->object->position = {static_cast<float>(at.x), static_cast<float>(at.y),
                                  static_cast<float>(at.z)};
    }
    RFlyToAttackSite* fly(RRSVar* point = PointVar({}), RRSVar* direction = PointVar({}),
                          RRSVar* site = PointVar({0, 0, 1})) {
        return new RFlyToAttackSite(ShipVar(ship), ShipVar(target), DoubleVar(kSiteDistance),
                                    DoubleVar(kRadius), site, point, direction, DoubleVar(0.0));
    }
    RStickToAttackSite* stick(RRSVar* point = PointVar({}), RRSVar* direction = PointVar({})) {
        return new RStickToAttackSite(ShipVar(ship), ShipVar(target), DoubleVar(kSiteDistance),
                                      DoubleVar(kRadius), PointVar({0, 0, 1}), point, direction);
    }
    RStickToTargetShip* station(double distance, RRSVar* point = PointVar({}),
                                RRSVar* direction = PointVar({})) {
        return new RStickToTargetShip(ShipVar(ship), ShipVar(target), DoubleVar(distance),
                                      IntVar(0), IntVar(0), IntVar(0), point, direction);
    }
    void giveCloak() {
        shipAddResource(ship, resourceCreate("Cloak", 0, 1.0f, 0, 0, nullptr, nullptr));
    }
    bool uncloakWanted() { return GetShipAI(ship)->mode & kAIModeUncloakWanted; }

    aitest::AgentShips ships;
    ShipRecord* ship = nullptr;
    ShipRecord* target = nullptr;
};

TEST_F(AttackSiteTest, TheFlightReachesTheSiteHeadingAtTheTarget) {
    // The target flies on along +x at 10; the site moves with it.
    aitest::GoalLoop loop(ship, target, {10, 0, 0}, kDt);
    RFlyToAttackSite* run = fly(loop.point, loop.direction);
    const int steps = loop.run(*run, 4000);
    ASSERT_LE(steps, 4000);
    EXPECT_EQ(run->Status(), kSucceeded);
    const Vector3d site = positionOf(target) + Vector3d(0, 0, kSiteDistance);
    EXPECT_LT((positionOf(ship) - site).Length(), 60.0);
    // The nose towards the target.
    const Vector3d nose = Matrix3d(ship->object->orientation.m).Column(2);
    EXPECT_GT(nose.Dot(Vector3d(0, 0, -1)), 0.9);
    EXPECT_LE(loop.largestJump, kLargestJump);
    delete run;
}

TEST_F(AttackSiteTest, AShipOnTheCircleJoinsItWhereItIs) {
    // rho = R: the tangent point is the ship's own place (th = 0), and the
    // goal lies one step (100 x dt) further on along the circle.
    place({500, 0, 500});
    RFlyToAttackSite* run = fly();
    EXPECT_EQ(run->Run(), kRunning);
    const Vector3d centre(500, 0, 1000);
    const Vector3d expected =
        centre + RotateAboutAxis({0, 0, -1}, {0, -1, 0}, 5.0 / kRadius) * kRadius;
    EXPECT_NEAR((run->Output()->GetVector3(0) - expected).Length(), 0.0, 1e-9);
    // Heading along the circle: +x here.
    EXPECT_NEAR((run->Output()->GetVector3(1) - Vector3d(1, 0, 0)).Length(), 0.0, 0.011);
    delete run;
}

TEST_F(AttackSiteTest, InsideTheCircleTheJoiningCircleIsFlownAtTheSiteCirclesSpeed) {
    // Turn rates of 0.05: the circle of 500 allows 49.98, that of 250 only
    // half of it.
    ship->maxAngularVelocity[0] = ship->maxAngularVelocity[1] = 0.05f;
    const double vR = AIMaxSpeedForRadius(ship, kRadius);
    ASSERT_LT(vR, 0.6 * AIShipTopSpeed(ship));
    ASSERT_GT(vR, 1.9 * AIMaxSpeedForRadius(ship, kRadius / 2.0));
    place({500, 0, 800});
    RFlyToAttackSite* run = fly();
    EXPECT_EQ(run->Run(), kRunning);
    const Vector3d step = run->Output()->GetVector3(0) - Vector3d(500, 0, 800);
    EXPECT_NEAR(step.Length(), vR * kDt, 1e-4);  // the chord of so short an arc
    EXPECT_NEAR(run->Output()->GetVector3(1).Dot(step) / step.Length(), 1.0, 1e-4);
    delete run;
}

TEST_F(AttackSiteTest, TheTimeToTheSiteWaitsForTwoFallingSamples) {
    struct Case {
        const char* name;
        Vector3d second;  // the ship's place at the second step
        bool estimate;
    };
    const Case cases[] = {
        {"closing", {1990, 0, -1990}, true},
        {"standing", {2000, 0, -2000}, false},
        {"opening", {2010, 0, -2010}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        place({2000, 0, -2000});
        RFlyToAttackSite* run = fly();
        run->Run();
        EXPECT_EQ(run->Output()->GetDouble(2), 1e30);
        place(c.second);
        aitest::nextFrame();
        run->Run();
        const double time = run->Output()->GetDouble(2);
        if (c.estimate) {
            EXPECT_GT(time, 0.0);
            EXPECT_LT(time, 1e6);
        } else {
            EXPECT_EQ(time, 1e30);
        }
        delete run;
    }
}

TEST_F(AttackSiteTest, TheUncloakWishAsATable) {
    struct Case {
        const char* name;
        Vector3d at;
        bool cloak;
        bool wanted;
    };
    const Case cases[] = {
        {"far: no wish", {500, 0, -5000}, true, false},
        {"path of 3155 left", {500, 0, -500}, true, true},
        {"inside the circle", {500, 0, 800}, true, true},
        {"near without a cloak", {500, 0, -500}, false, false},
        {"inside without a cloak", {500, 0, 800}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShipRecord* flyer = aitest::makeFlyer(ships, c.name, c.at);
        if (c.cloak)
            shipAddResource(flyer, resourceCreate("Cloak", 0, 1.0f, 0, 0, nullptr, nullptr));
        RStickToAttackSite run(ShipVar(flyer), ShipVar(target), DoubleVar(kSiteDistance),
                               DoubleVar(kRadius), PointVar({0, 0, 1}), PointVar({}), PointVar({}));
        EXPECT_EQ(run.Run(), kRunning);
        EXPECT_EQ((GetShipAI(flyer)->mode & kAIModeUncloakWanted) != 0, c.wanted);
    }
}

TEST_F(AttackSiteTest, StickingToTheSiteCrawlsOnTowardsTheTarget) {
    aitest::GoalLoop loop(ship, target, {}, kDt);
    RStickToAttackSite* run = stick(loop.point, loop.direction);
    const int steps = loop.run(*run, 6000);
    ASSERT_LE(steps, 6000);
    EXPECT_EQ(run->Status(), kSucceeded);
    // It ends at the site, crawling on towards the target.
    EXPECT_GT(loop.direction->point.Dot(Vector3d(0, 0, -1)), 0.999);
    EXPECT_LT((positionOf(ship) - Vector3d(0, 0, kSiteDistance)).Length(), 30.0);
    EXPECT_LT(ship->object->localVelocity.z, 10.0f);
    EXPECT_LE(loop.largestJump, kLargestJump);
    delete run;
}

TEST_F(AttackSiteTest, StationKeepingEndsOnlyAtDifficultyZero) {
    struct Case {
        const char* name;
        int difficulty;
        double distance;  // to the target
        i16 expected;
    };
    // Station distance 1000: difficulty 0 ends nearer than 650.
    const Case cases[] = {
        {"difficulty 0 at 600", 0, 600.0, kSucceeded},
        {"difficulty 0 at 650", 0, 650.0, kRunning},
        {"difficulty 1 at 600", 1, 600.0, kRunning},
        {"difficulty 2 at 100", 2, 100.0, kRunning},
    };
    place({});
    for (const Case& c : cases) {
        SetAIDifficulty(c.difficulty);
        target->object->position = {0, 0, static_cast<float>(c.distance)};
        aitest::nextFrame();
        RStickToTargetShip* run = station(1000.0);
        EXPECT_EQ(run->Run(), c.expected) << c.name;
        delete run;
    }
}

TEST_F(AttackSiteTest, StationKeepingPushesItsGoalAheadOfAMovingTarget) {
    struct Case {
        const char* name;
        double speed;  // the target's, across the line
        double lead;   // the least share of its step the goal lies ahead
    };
    const Case cases[] = {
        {"at 50", 50.0, 0.8},
        {"at 200", 200.0, 0.55},
        {"at 400", 400.0, 0.3},
    };
    place({});
    target->object->position = {0, 0, 1000};
    for (const Case& c : cases) {
        target->object->localVelocity = {static_cast<float>(c.speed), 0, 0};
        aitest::nextFrame();
        RStickToTargetShip* run = station(1000.0);
        run->Run();
        // At rest the ship faces the target as its tracker sees it; the goal
        // lies the least lead ahead along that direction.
        Vector3d toTarget = GetShipAI(ship)->GetTracker(target)->GetPosition();
        toTarget.Normalize();
        const Vector3d dir = run->Output()->GetVector3(1);
        EXPECT_NEAR((dir - toTarget).Length(), 0.0, 1e-12) << c.name;
        EXPECT_NEAR(run->Output()->GetVector3(0).Dot(dir), c.lead * c.speed * kDt, 1e-9) << c.name;
        delete run;
    }
}

TEST_F(AttackSiteTest, StationKeepingHoldsItsDistanceBehindAMovingTarget) {
    // The target flies on away from the ship at 60. (Across the line of
    // sight the goal's least lead, along the facing direction, would carry
    // the ship in towards it.)
    SetAIDifficulty(1);
    place({0, 0, -1500});
    aitest::GoalLoop loop(ship, target, {0, 0, 60}, kDt);
    RStickToTargetShip* run = station(800.0, loop.point, loop.direction);
    EXPECT_EQ(loop.run(*run, 2400), 2401);
    EXPECT_NEAR((positionOf(target) - positionOf(ship)).Length(), 800.0, 25.0);
    EXPECT_LE(loop.largestJump, kLargestJump);
    delete run;
}

TEST_F(AttackSiteTest, ShortOutputsAndDegenerateSitesFailTheProcess) {
    struct Case {
        const char* name;
        RProcess* process;
        const char* line;
    };
    const Case cases[] = {
        {"two outputs for three",
         new RProcess(RFlyToAttackSite::kName, RFlyToAttackSite::Routine,
                      RRSVarList(ShipVar(ship), ShipVar(target), DoubleVar(1000), DoubleVar(500),
                                 PointVar({0, 0, 1})),
                      RRSVarList(PointVar({}), PointVar({})), nullptr),
         "not a process of its class"},
        {"a fly process with two outputs", nullptr, "fewer than 3 outputs"},
        {"a site direction that is no point", fly(PointVar({}), PointVar({}), IntVar(1)),
         "no attack site"},
        {"a zero site direction", fly(PointVar({}), PointVar({}), PointVar({})), "no attack site"},
        {"a radius of 0",
         new RStickToAttackSite(ShipVar(ship), ShipVar(target), DoubleVar(1000), DoubleVar(0),
                                PointVar({0, 0, 1}), PointVar({}), PointVar({})),
         "no attack site"},
        {"no target",
         new RStickToTargetShip(ShipVar(ship), ShipVar(nullptr), DoubleVar(1), IntVar(0), IntVar(0),
                                IntVar(0), PointVar({}), PointVar({})),
         "no ship or no target"},
    };
    for (const Case& c : cases) {
        RProcess* p = c.process;
        if (!p) {
            // The class itself, its output list cut to two.
            auto* two = new RFlyToAttackSite(ShipVar(ship), ShipVar(target), DoubleVar(1000),
                                             DoubleVar(500), PointVar({0, 0, 1}), PointVar({}),
                                             PointVar({}), DoubleVar(0));
            *two->Output() = RRSVarList(PointVar({}), PointVar({}));
            p = two;
        }
        testsupport::debugLog().clear();
        EXPECT_EQ(p->Run(), kFailed) << c.name;
        EXPECT_TRUE(logged(c.line)) << c.name << ": " << testsupport::debugLog();
        delete p;
    }
}

}  // namespace attacksitetest

// The flyby approach: on the axis it succeeds at once; on the cone's edge
// the turn is the inside path's circle; from outside the turn ends on the
// axis heading at the target, in steps and in a closed loop; the time
// estimate (1e30 first and for a growing turn length); an output list too
// short for the estimate fails cleanly.
#include "ai/manoeuvres/flyby.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ai/ai_test_support.h"
#include "ai/flight/flight_loop.h"
#include "aimath/rotation.h"

namespace {

using aitest::AITest;

const double kFlybyC0 = std::cos(kFlybyConeAngle), kFlybyS0 = std::sin(kFlybyConeAngle);

void placeFlyer(ShipRecord* ship, const Vector3d& at) { aitest::placeObject(ship->object, at); }

class FlybyTest : public AITest {
protected:
    void SetUp() override {
        AITest::SetUp();
        aitest::setFrameTime(dev, 50);
        // The target first in the ship list: seen where it stands.
        target = aitest::flyer(ships, "Target", {});
        ship = aitest::flyer(ships, "Runner", {0, 0, 1000});
    }
    // Approach along +z: the ship should end on the +z axis flying -z.
    RPrepareFlybyApproachC* flyby(const Vector3d& h = {0, 0, 1}) {
        process = std::make_unique<RPrepareFlybyApproachC>(
            ShipVar(ship), ShipVar(target), PointVar(h), PointVar({}), PointVar({}), DoubleVar(0));
        return process.get();
    }
    Vector3d goal() const { return process->Output()->GetVector3(0); }
    Vector3d direction() const { return process->Output()->GetVector3(1); }
    double timeLeft() const { return process->Output()->GetDouble(2); }

    aitest::AgentShips ships;
    ShipRecord* target = nullptr;
    ShipRecord* ship = nullptr;
    std::unique_ptr<RPrepareFlybyApproachC> process;
};

TEST_F(FlybyTest, OnTheAxisItSucceedsAtOnce) {
    // The approach direction's length does not matter.
    RPrepareFlybyApproachC* p = flyby({0, 0, 7});
    EXPECT_EQ(p->Run(), kSucceeded);
    // One step nearer the target along the axis, heading at it.
    EXPECT_NEAR((goal() - Vector3d(0, 0, 1000 - 100 * 0.05)).Length(), 0.0, 1e-9);
    EXPECT_EQ(direction(), Vector3d(0, 0, -1));
    EXPECT_EQ(timeLeft(), 1e30);  // one sample: no estimate yet
}

TEST_F(FlybyTest, OnTheConeEdgeTheTurnIsTheInsidePathsCircle) {
    // The circle through the ship centred on the cone's edge and touching
    // the axis: at the edge l = d / (1 + s0), radius l s0, the turn a
    // quarter turn and the cone's angle. A ship a hair inside the cone and
    // one on its edge plan the same turn.
    const double d = 2000.0;
    const Vector3d edge(kFlybyS0, 0, kFlybyC0);
    const double l = d / (1.0 + kFlybyS0);
    const Vector3d centre = edge * l;
    for (double inside : {0.0, 1e-7}) {
        SCOPED_TRACE(inside);
        const Vector3d at = RotateAboutAxis(edge, {0, 1, 0}, -inside) * d;
        placeFlyer(ship, at);
        aitest::nextFrame();
        RPrepareFlybyApproachC* p = flyby();
        EXPECT_EQ(p->Run(), kRunning);
        EXPECT_NEAR((goal() - centre).Length(), l * kFlybyS0, 1e-3);
        EXPECT_NEAR((goal() - at).Length(), 100 * 0.05, 1e-3);
        // On towards the axis, heading square to the radius.
        EXPECT_LT(goal().x, at.x);
        EXPECT_NEAR(direction().Dot(goal() - centre), 0.0, 1e-6);
        EXPECT_LT(direction().x, 0.0);
    }
}

TEST_F(FlybyTest, FromOutsideTheTurnEndsOnTheAxisHeadingAtTheTarget) {
    // Put on each goal in turn from abeam of the target: the arc about it,
    // the turn, then the straight run.
    placeFlyer(ship, {3000, 0, 0});
    aitest::nextFrame();
    RPrepareFlybyApproachC* p = flyby();
    const double R = 3000.0 * kFlybyS0 / (1.0 + kFlybyS0);
    int steps = 0;
    i16 status = kRunning;
    for (; steps < 5000 && status == kRunning; ++steps) {
        status = p->Run();
        placeFlyer(ship, goal());
        aitest::nextFrame();
    }
    ASSERT_EQ(status, kSucceeded) << "after " << steps << " steps";
    EXPECT_NEAR(goal().x, 0.0, 0.05);
    EXPECT_NEAR(goal().y, 0.0, 0.05);
    EXPECT_NEAR(goal().z, (3000.0 - R) * kFlybyC0, 6.0);  // within a step of the turn's end
    EXPECT_NEAR((direction() - Vector3d(0, 0, -1)).Length(), 0.0, 1e-6);
}

TEST_F(FlybyTest, AClosedLoopEndsOnTheAxisHeadingAtTheTarget) {
    placeFlyer(ship, {0, 3000, 500});
    aitest::GoalPair goal;
    RRSVar* time = DoubleVar(0);
    aitest::flyBeside(
        ship,
        new RPrepareFlybyApproachC(ShipVar(ship), ShipVar(target), PointVar({0, 0, 1}), goal.point,
                                   goal.direction, time),
        goal);
    int steps = 0;
    while (steps < 6000 && aitest::stepShip(ship)) {
        ++steps;
        aitest::nextFrame();
    }
    ASSERT_LT(steps, 6000) << "never reached the straight run";
    const Vector3d at = aitest::positionOf(ship);
    EXPECT_LT(std::hypot(at.x, at.y), 50.0) << "off the axis";
    EXPECT_GT(at.z, 0.0);
    EXPECT_GT(aitest::noseOf(ship).Dot({0, 0, -1}), std::cos(0.1)) << "not heading at it";
}

TEST_F(FlybyTest, TheTimeEstimate) {
    struct Case {
        const char* name;
        double first, second;  // the ship's distance from the target abeam
        bool estimate;
    };
    const Case cases[] = {
        {"closing on the turn's end", 3000.0, 2990.0, true},
        {"the turn's length growing", 3000.0, 3100.0, false},
        {"standing still", 3000.0, 3000.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        placeFlyer(ship, {c.first, 0, 0});
        aitest::nextFrame();
        RPrepareFlybyApproachC* p = flyby();
        p->Run();
        EXPECT_EQ(timeLeft(), 1e30);
        placeFlyer(ship, {c.second, 0, 0});
        aitest::nextFrame();
        p->Run();
        if (c.estimate) {
            EXPECT_LT(timeLeft(), 1e6);
            EXPECT_GT(timeLeft(), 0.0);
        } else {
            EXPECT_EQ(timeLeft(), 1e30);
        }
    }
}

TEST_F(FlybyTest, AShortOutputListFailsCleanly) {
    // A list of two outputs, as a plan could build: nowhere to put the
    // estimate.
    RProcess short2(RPrepareFlybyApproachC::kName, &RPrepareFlybyApproachC::Routine,
                    RRSVarList(ShipVar(ship), ShipVar(target), PointVar({0, 0, 1})),
                    RRSVarList(PointVar({7, 7, 7}), PointVar({7, 7, 7})), nullptr);
    EXPECT_EQ(short2.Run(), kFailed);
    EXPECT_TRUE(logged("RPrepareFlybyApproachC: needs three outputs, has 2"));
    EXPECT_EQ(short2.Output()->GetVector3(0), Vector3d(7, 7, 7));
    RProcess none(RPrepareFlybyApproachC::kName, &RPrepareFlybyApproachC::Routine,
                  RRSVarList(ShipVar(ship), ShipVar(target), PointVar({0, 0, 1})), std::nullopt,
                  nullptr);
    EXPECT_EQ(none.Run(), kFailed);
}

}  // namespace

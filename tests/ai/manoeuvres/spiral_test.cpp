// The spiral flight: the curve's shape and the squared distance's
// derivative, a circular cone keeping its angle from the axis step after
// step, a top speed of 0, pitch lengths and inputs that give no spiral
// ending the step at once, and a closed loop whose distance from the tip
// grows every step.
#include "ai/manoeuvres/spiral.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "ai/ai_test_support.h"
#include "ai/flight/flight_loop.h"

namespace {

using aitest::AITest;

using aitest::unitOf;

TEST(SpiralShapeTest, PointsLieAtTheirParameterFromTheTip) {
    const SpiralShape shape{std::sin(0.4), std::sin(0.7), TWO_PI / 300.0};
    const Vector3d p0 = shape.At(120.0);
    for (double t : {0.0, 1.0, 75.0, 150.0, 299.0, 1234.5}) {
        SCOPED_TRACE(t);
        EXPECT_NEAR(shape.At(t).Length(), t, 1e-9 * (1.0 + t));
        // The derivative against a central difference.
        double derivative = 0.0, ignored = 0.0;
        shape.DistanceSquared(p0, t, derivative);
        const double h = 1e-5;
        const double numeric = (shape.DistanceSquared(p0, t + h, ignored) -
                                shape.DistanceSquared(p0, t - h, ignored)) /
                               (2 * h);
        EXPECT_NEAR(derivative, numeric, 1e-4 * (1.0 + std::fabs(numeric)));
    }
    // Half-angles of 90 degrees: the radicand rounds to 0 or below, taken as 0.
    const SpiralShape flat{1.0, 1.0, TWO_PI / 100.0};
    EXPECT_EQ(flat.At(10.0).z, 0.0);
}

class SpiralTest : public AITest {
protected:
    void SetUp() override {
        AITest::SetUp();
        aitest::setFrameTime(dev, 50);
        tip = aitest::flyer(ships, "Tip", {0, 0, 0});
        ship = aitest::flyer(ships, "Spiraller", {0, 0, -500});
    }
    RFlySpiralFrom* spiral(double alpha, double beta, double pitch,
                           Vector3d reference = {1, 0, 0}) {
        process = std::make_unique<RFlySpiralFrom>(ShipVar(ship), ShipVar(tip), PointVar(reference),
                                                   DoubleVar(alpha), DoubleVar(beta),
                                                   DoubleVar(pitch), PointVar({}), PointVar({}));
        return process.get();
    }
    Vector3d goal() const { return process->Output()->GetVector3(0); }
    Vector3d direction() const { return process->Output()->GetVector3(1); }

    aitest::AgentShips ships;
    ShipRecord* tip = nullptr;
    ShipRecord* ship = nullptr;
    std::unique_ptr<RFlySpiralFrom> process;
};

TEST_F(SpiralTest, ACircularConeKeepsItsAngle) {
    // The ship put on each goal in turn: the spiral keeps its axis, and
    // with alpha = beta every goal lies alpha off it, each further out.
    const double alpha = 0.35;
    RFlySpiralFrom* p = spiral(alpha, alpha, 400.0);
    std::vector<Vector3d> directions;
    double last = 500.0;
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(p->Run(), kRunning);
        const Vector3d g = goal();
        EXPECT_GT(g.Length(), last) << "step " << i;
        EXPECT_NEAR((g - aitest::positionOf(ship)).Length(), 100.0 * 0.05, 1e-6);
        last = g.Length();
        directions.push_back(unitOf(g));
        ship->object->position = {static_cast<float>(g.x), static_cast<float>(g.y),
                                  static_cast<float>(g.z)};
        aitest::nextFrame();
    }
    const Vector3d& g1 = directions[0];
    const Vector3d& g2 = directions[20];
    const Vector3d& g3 = directions[40];
    Vector3d axis = unitOf(Vector3d::Cross(g2 - g1, g3 - g1));
    if (axis.Dot(g1) < 0.0) axis = -axis;
    for (const Vector3d& g : directions) EXPECT_NEAR(g.Dot(axis), std::cos(alpha), 1e-5);
}

TEST_F(SpiralTest, NoStepLeavesTheShipWhereItIs) {
    struct Case {
        const char* name;
        float top;
        double alpha, beta, pitch;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"top speed 0", 0.0f, 0.3, 0.5, 400.0},
        {"pitch 0", 100.0f, 0.3, 0.5, 0.0},
        {"pitch below 0", 100.0f, 0.3, 0.5, -400.0},
        {"pitch not a number", 100.0f, 0.3, 0.5, nan},
        {"alpha not a number", 100.0f, nan, 0.5, 400.0},
        // On the axis line itself the distance grows by L/8 a pass only.
        {"a pitch too short to bracket within the passes", 100.0f, 0.0, 0.0, 1e-9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ship->maxVelocity = c.top;
        RFlySpiralFrom* p = spiral(c.alpha, c.beta, c.pitch);
        EXPECT_EQ(p->Run(), kRunning);
        EXPECT_EQ(goal(), Vector3d(0, 0, -500));
        EXPECT_EQ(direction(), Vector3d());
        EXPECT_EQ(p->spiralReference, Vector3d());
    }
}

TEST_F(SpiralTest, TheDistanceGrowsEveryStepInAClosedLoop) {
    // Nose away from the tip, at rest.
    const Matrix3d back(Vector3d(0, 2 * HALF_PI, 0));
    for (int i = 0; i < 9; ++i)
        ship->object->orientation.m[i] = static_cast<float>(back.rows[i / 3][i % 3]);
    aitest::GoalPair goal;
    aitest::flyBeside(
        ship,
        new RFlySpiralFrom(ShipVar(ship), ShipVar(tip), PointVar({1, 0, 0}), DoubleVar(0.5),
                           DoubleVar(0.3), DoubleVar(5000.0), goal.point, goal.direction),
        goal);
    double last = 500.0;
    for (int i = 0; i < 1200; ++i) {
        ASSERT_TRUE(aitest::stepShip(ship));
        aitest::nextFrame();
        const double distance = aitest::positionOf(ship).Length();
        ASSERT_GT(distance, last) << "step " << i;
        last = distance;
    }
    EXPECT_GT(last, 500.0 + 0.5 * 100.0 * 60.0 * 0.5);  // most of the minute at speed
}

}  // namespace

// The flight controller: pitch and yaw rates within their limits, the
// commanded velocity within the acceleration band and the top speed (or
// unlimited), the one-step limit of the goal direction, the roll towards a
// reference's up axis, and a ship put on its goal at once.
#include "ai/flight/controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ai/agent_ships.h"
#include "ai/ai_test_support.h"
#include "ai/expect_vector.h"
#include "aimath/rotation.h"

namespace {

using aitest::AITest;

constexpr double kPi = 3.141592653589793;

using aitest::expectNear;

Matrix3d identity() { return Matrix3d().SetIdentity(); }

// The controller's inputs with generous turn limits unless a case says
// otherwise.
struct Flight {
    Vector3d position, velocity, angular;
    Matrix3d orientation = identity();
    double topSpeed = 100.0;
    Vector3d accMax{10, 10, 20}, accMin{-10, -10, -10};
    Vector3d rateMax{1, 1, 1}, rateAcc{100, 100, 100};
    double dt = 0.1;
    Vector3d goalPoint, goalDirection{0, 0, 1};
    int allow = 1;

    Vector3d velocityOut, ratesOut;
    Matrix3d attitude;
    void run() {
        ComputeFlightCommands(position, velocity, angular, orientation, topSpeed, accMax, accMin,
                              rateMax, rateAcc, dt, goalPoint, goalDirection, allow, velocityOut,
                              ratesOut, attitude);
    }
};

TEST(FlightControllerTest, RatesTurnTheNoseWithinTheirLimitsAsATable) {
    struct Case {
        const char* name;
        Vector3d goalDirection, angular;
        Vector3d expected;
    };
    const Case cases[] = {
        // Straight behind: a turn about the up axis at the full yaw rate.
        {"behind", {0, 0, -1}, {}, {0, 1, 0}},
        // The zero direction means straight ahead: no turn.
        {"zero direction", {0, 0, 0}, {}, {0, 0, 0}},
        // A small turn within reach: the rate that turns onto it in a step.
        {"0.05 rad to the right", {std::sin(0.05), 0, std::cos(0.05)}, {}, {0, 0.5, 0}},
        // Pitch down towards -y: about +x.
        {"0.05 rad down", {0, -std::sin(0.05), std::cos(0.05)}, {}, {0.5, 0, 0}},
        // A yaw the other way at full rate, bounded by the rate acceleration
        // (100 x 0.1 = 10 is no bound; the maximum 1 is).
        {"behind while yawing -1", {0, 0, -1}, {0, -1, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        Flight f;
        f.goalDirection = c.goalDirection;
        f.angular = c.angular;
        f.run();
        expectNear(f.ratesOut, c.expected, 1e-9, c.name);
        // The desired attitude is the orientation after the step's turn.
        const Matrix3d turned = RotationFromAxisAngle(c.expected * f.dt);
        for (int i = 0; i < 3; ++i) expectNear(f.attitude[i], turned[i], 1e-12, c.name);
    }
}

TEST(FlightControllerTest, ARateAccelerationBoundsTheTurn) {
    Flight f;
    f.goalDirection = {0, 0, -1};
    f.rateAcc = {2, 2, 2};
    f.angular = {0, 0.5, 0};
    f.run();
    // 0.5 + 2 x 0.1.
    expectNear(f.ratesOut, {0, 0.7, 0}, 1e-12, "accelerating yaw");
}

TEST(FlightControllerTest, TheVelocityStaysInItsBandOrIsUnlimitedAsATable) {
    struct Case {
        const char* name;
        Vector3d goalPoint, velocity;
        int allow;
        Vector3d expected;
    };
    const Case cases[] = {
        // Without the allow flag: 50 ahead in 0.1 s, whatever the top speed.
        {"unlimited", {0, 0, 50}, {}, 0, {0, 0, 500}},
        // With it: the forward acceleration 20 x 0.1 above the present speed.
        {"accelerating", {0, 0, 50}, {0, 0, 30}, 1, {0, 0, 32}},
        // Within reach: exactly the velocity that gets there.
        {"within reach", {1, -2, 3.1}, {10, -20, 30}, 1, {10, -20, 31}},
        // Sideways at most 10 x 0.1 either way.
        {"sideways", {-50, 50, 0}, {}, 1, {-1, 1, 0}},
        // The top speed limits each component, not the length.
        {"top speed per component", {50, 50, 50}, {99.5, 99.5, 99.5}, 1, {100, 100, 100}},
        // Above the top speed the band lies above it: the top speed is asked
        // for and the motion model brakes at its full rate.
        {"too fast", {0, 0, 50}, {0, 0, 300}, 1, {0, 0, 100}},
        // Braking at the minimum acceleration.
        {"braking", {0, 0, 0}, {0, 0, 50}, 1, {0, 0, 49}},
    };
    for (const Case& c : cases) {
        Flight f;
        f.goalPoint = c.goalPoint;
        f.velocity = c.velocity;
        f.allow = c.allow;
        f.run();
        expectNear(f.velocityOut, c.expected, 1e-9, c.name);
    }
}

TEST(FlightControllerTest, TheVelocityIsTakenInTheAxesAfterTheTurn) {
    Flight f;
    f.allow = 0;
    f.goalDirection = {std::sin(0.05), 0, std::cos(0.05)};
    f.goalPoint = {0, 0, 10};
    f.run();
    // The ship will have turned 0.05 rad to the right: the point ahead lies
    // a little to its left.
    expectNear(f.velocityOut, Vector3d(-std::sin(0.05), 0, std::cos(0.05)) * 100.0, 1e-9,
               "turned axes");
}

TEST(FlightControllerTest, LimitGoalDirectionTurnsOneStepTowardsTheGoal) {
    Vector3d out;
    // A quarter turn away at rate 1: 0.1 rad in 0.1 s.
    LimitGoalDirection({0, 0, 1}, {1, 0, 0}, 0.1, 1.0, 100.0, out);
    expectNear(out, {std::sin(0.1), 0, std::cos(0.1)}, 1e-9, "quarter turn");
    // Within reach and braking hard: onto the goal.
    const Vector3d near(std::sin(0.01), 0, std::cos(0.01));
    LimitGoalDirection({0, 0, 1}, near, 0.1, 1.0, 100.0, out);
    expectNear(out, near, 1e-9, "within reach");
    // Already on the goal: unchanged.
    LimitGoalDirection({0, 0, 1}, {0, 0, 1}, 0.1, 1.0, 100.0, out);
    expectNear(out, {0, 0, 1}, 1e-12, "on the goal");
}

class RollTest : public AITest {
protected:
    void SetUp() override {
        AITest::SetUp();
        aitest::setFrameTime(dev, 100);
        ship = ships.make("Roller");
        ship->maxAngularVelocity[2] = 1.0f;
        ship->maxAngularAcceleration[2] = 100.0f;
    }
    aitest::AgentShips ships;
    ShipRecord* ship = nullptr;
};

TEST_F(RollTest, TheRollRateAsATable) {
    const Matrix3d m = identity();
    // A reference object rolled 0.5 rad about the forward axis.
    ShipRecord* other = ships.make("Reference");
    const Matrix3d rolled = RotationFromAxisAngle({0, 0, 0.5});
    for (int i = 0; i < 9; ++i)
        other->object->orientation.m[i] = static_cast<float>(rolled.rows[i / 3][i % 3]);
    struct Case {
        const char* name;
        const Object3D* reference;
        float wz, rateAcc;
        double expected;
    };
    const Case cases[] = {
        // Facing the goal (cosine 1 >= 0.9999) without a reference: the
        // desired attitude's own up axis, so no roll at all.
        {"aligned, no reference", nullptr, 0.0f, 100.0f, 0.0},
        // With the reference: gain 0.1 of its 0.5 rad, reached in the step.
        {"aligned, reference", other->object, 0.0f, 100.0f, 0.05},
        // The band around the present roll rate: 0.9 - 1 x 0.1 at least.
        {"aligned, still rolling", nullptr, 0.9f, 1.0f, 0.8},
        // A roll rate beyond the maximum comes down by at most the
        // acceleration: the band's top is min(1, -5 + 0.1).
        {"aligned, rolling beyond the limit", other->object, -5.0f, 1.0f, -4.9},
    };
    for (const Case& c : cases) {
        ship->rotationState[2] = c.wz;
        ship->maxAngularAcceleration[2] = c.rateAcc;
        EXPECT_NEAR(ComputeRollRate(ship, m, m, c.reference), c.expected, 1e-6) << c.name;
    }
}

TEST_F(RollTest, ATurnBanksTowardsItsSwing) {
    // A yaw to the right (about +y) by 0.2 rad: the nose swings to +x, so
    // the up axis leans to +x: a negative roll about z.
    ship->maxAngularVelocity[2] = 10.0f;
    const Matrix3d m = identity();
    const Matrix3d attitude = RotationFromAxisAngle({0, 0.2, 0});
    const double r = ComputeRollRate(ship, m, attitude, nullptr);
    EXPECT_LT(r, 0.0);
    // bank = min(0.25 x 0.2 / 0.1, 0.2 pi) = 0.5; the roll reaches it in the
    // step at these limits (the error is measured in the desired axes).
    const Vector3d c(0, 1, 0);
    const Vector3d swing = -PerpendicularUnitInPlaneValue(attitude.Column(2), m.Column(2));
    const Vector3d up = RotateTowardsByAngle(c, swing, 0.5);
    const double phi = std::atan2(up.Dot(attitude.Column(0)), up.Dot(attitude.Column(1)));
    EXPECT_NEAR(r, -phi, 1e-9);
    EXPECT_GT(swing.x, 0.0);
}

TEST_F(RollTest, PlaceShipTowardsGoalWithAndWithoutAReference) {
    ship->velocity[2] = 5.0f;
    ship->rotationState[1] = 0.3f;
    ship->angularVelocity[0] = 0.2f;
    // Without a reference: one turn about the up axis onto +x, no roll.
    PlaceShipTowardsGoal(ship, nullptr, {10, 20, 30}, {1, 0, 0});
    const Object3D* o = ship->object;
    EXPECT_FLOAT_EQ(o->position.x, 10.0f);
    EXPECT_FLOAT_EQ(o->position.y, 20.0f);
    EXPECT_FLOAT_EQ(o->position.z, 30.0f);
    Matrix3d placed(o->orientation.m);
    expectNear(placed.Column(2), {1, 0, 0}, 1e-6, "forward");
    expectNear(placed.Column(1), {0, 1, 0}, 1e-6, "up left as the turn left it");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ship->velocity[i], 0.0f);
        EXPECT_EQ(ship->rotationState[i], 0.0f);
        EXPECT_EQ(ship->angularVelocity[i], 0.0f);
    }

    // With a reference rolled 90 degrees about z (its up axis along -x):
    // facing +z, the ship's up axis goes onto -x.
    ShipRecord* reference = ships.make("Leader");
    const Matrix3d r = RotationFromAxisAngle({0, 0, kPi / 2});
    for (int i = 0; i < 9; ++i)
        reference->object->orientation.m[i] = static_cast<float>(r.rows[i / 3][i % 3]);
    PlaceShipTowardsGoal(ship, reference, {0, 0, 0}, {0, 0, 1});
    placed = Matrix3d(o->orientation.m);
    expectNear(placed.Column(2), {0, 0, 1}, 1e-6, "forward with reference");
    expectNear(placed.Column(1), {-1, 0, 0}, 1e-6, "up on the reference's");

    // A reference whose up axis lies along the goal direction gives no roll.
    PlaceShipTowardsGoal(ship, reference, {0, 0, 0}, {-1, 0, 0});
    placed = Matrix3d(o->orientation.m);
    expectNear(placed.Column(2), {-1, 0, 0}, 1e-6, "forward along the reference's up");
}

}  // namespace

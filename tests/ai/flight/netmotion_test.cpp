// The network motion record: the blend towards the record (a blend start
// of 1 takes it whole, 3 gives the weights 1/3, 1/2, then 1), dead
// reckoning between packets with the turn rate held to the ship's limit,
// the record made by the first packet, the ship handed back to its own
// commands when the record goes, and packets with values that are not
// finite refused.
#include "ai/flight/netmotion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "ai/agent_ships.h"
#include "ai/ai_test_support.h"
#include "ai/flight/motion.h"
#include "ai/flight/shipagent.h"
#include "ai/plans/shipai.h"
#include "aimath/rotation.h"

namespace {

using aitest::AITest;
using aitest::debugLog;

constexpr float kZero[3] = {0, 0, 0};

Vector3d remotePosition(const ShipRecord* ship) {
    const Point3D& p = ship->object->position;
    return Vector3d(p.x, p.y, p.z);
}

// The angle of the ship's turn about y from its starting pose.
double remoteYaw(const ShipRecord* ship) {
    const Matrix3d m(ship->object->orientation.m);
    return std::atan2(m.Column(2).x, m.Column(2).z);
}

class NetMotionTest : public AITest {
protected:
    void SetUp() override {
        AITest::SetUp();
        aitest::setFrameTime(dev, 100);  // an AI step of 0.1 s
    }
    // A ship at rest at the origin, unturned, with no commands, turning at
    // most 1 rad/s on each axis; nobody steers it.
    ShipRecord* remote(const char* name = "Remote") {
        ShipRecord* ship = ships.make(name);
        GetShipAI(ship);
        ship->maxVelocity = 1000.0f;
        for (int i = 0; i < 3; ++i) {
            ship->maxAcceleration[i] = 20.0f;
            ship->maxAngularVelocity[i] = 1.0f;
            ship->maxAngularAcceleration[i] = 10.0f;
        }
        return ship;
    }
    static NetMotionRecord* recordOf(const ShipRecord* ship) {
        return ship->ai ? static_cast<RShipIA*>(ship->ai)->netMotion.get() : nullptr;
    }
    static void receive(ShipRecord* ship, const float position[3], const float velocity[3],
                        const float rotation[3], const float angular[3]) {
        ReceiveShipNetMotion(ship, position, velocity, kZero, rotation, angular, kZero);
    }

    aitest::AgentShips ships;
};

TEST_F(NetMotionTest, ABlendStartOfOneTakesTheRecordWhole) {
    ShipRecord* ship = remote();
    EXPECT_EQ(GetNetMotionStamp(), 1);
    const float position[3] = {100, 0, 0}, velocity[3] = {0, 0, 20}, rotation[3] = {0, 0.5f, 0};
    receive(ship, position, velocity, rotation, kZero);
    UpdateShipAIMotion(ship);
    // The record flew on one step: 2 units along its turned forward axis.
    EXPECT_NEAR(
        (remotePosition(ship) - Vector3d(100 + 2 * std::sin(0.5), 0, 2 * std::cos(0.5))).Length(),
        0.0, 1e-4);
    EXPECT_FLOAT_EQ(ship->object->localVelocity.z, 20.0f);
    EXPECT_NEAR(remoteYaw(ship), 0.5, 1e-6);
    UpdateShipAIMotion(ship);
    EXPECT_NEAR(remotePosition(ship).z, 4 * std::cos(0.5), 1e-4);
}

TEST_F(NetMotionTest, ABlendStartOfThreeWeighsTheRecordAThirdAHalfThenWhole) {
    SetNetMotionStamp(3);
    ShipRecord* ship = remote();
    const float position[3] = {30, 0, 0}, rotation[3] = {0, 0.9f, 0};
    receive(ship, position, kZero, rotation, kZero);
    EXPECT_EQ(recordOf(ship)->blendCount, 3);
    const double expected[] = {10, 20, 30, 30};  // the ship's own step stays put
    for (int step = 0; step < 4; ++step) {
        UpdateShipAIMotion(ship);
        EXPECT_NEAR(ship->object->position.x, expected[step], 1e-4) << "step " << step;
        EXPECT_NEAR(remoteYaw(ship), 0.03 * expected[step], 1e-6) << "step " << step;
    }
    EXPECT_EQ(recordOf(ship)->blendCount, 1);
    // A new packet begins the blend again.
    const float further[3] = {60, 0, 0};
    receive(ship, further, kZero, rotation, kZero);
    UpdateShipAIMotion(ship);
    EXPECT_NEAR(ship->object->position.x, 40, 1e-4);
}

TEST_F(NetMotionTest, BetweenPacketsTheRecordFliesStraightAndTurnsNoFasterThanTheShipCan) {
    ShipRecord* ship = remote();
    const float velocity[3] = {0, 0, 50};
    receive(ship, kZero, velocity, kZero, kZero);
    for (int step = 1; step <= 5; ++step) {
        UpdateShipAIMotion(ship);
        EXPECT_NEAR((remotePosition(ship) - Vector3d(0, 0, 5.0 * step)).Length(), 0.0, 1e-4)
            << "step " << step;
    }
    // A received turn of 3 rad/s is held to the ship's 1 rad/s.
    ShipRecord* turner = remote("Turner");
    const float turn[3] = {0, 3, 0};
    receive(turner, kZero, velocity, kZero, turn);
    for (int step = 1; step <= 5; ++step) {
        UpdateShipAIMotion(turner);
        EXPECT_FLOAT_EQ(turner->rotationState[1], 1.0f);
        EXPECT_NEAR(remoteYaw(turner), 0.1 * step, 1e-5) << "step " << step;
    }
    EXPECT_EQ(recordOf(turner)->angularVelocity, Vector3d(0, 1, 0));
}

TEST_F(NetMotionTest, TheRecordsTurnRateIsNeverAdvancedByItsAcceleration) {
    ShipRecord* ship = remote();
    ship->object->localVelocity = {0, 0, 10};
    ship->object->acceleration = {0, 0, 10};
    ship->rotationState[1] = 0.2f;
    ResetShipNetMotion(ship);
    for (int step = 1; step <= 3; ++step) UpdateShipAIMotion(ship);
    const NetMotionRecord* record = recordOf(ship);
    ASSERT_NE(record, nullptr);
    EXPECT_NEAR(record->angularVelocity.y, 0.2, 1e-6);
    EXPECT_EQ(record->angularVelocity.x, 0.0);
    EXPECT_NEAR(record->velocity.z, 13.0, 1e-5) << "the velocity is";
}

TEST_F(NetMotionTest, TheFirstPacketMakesTheRecordAndOverwritesItWithThePacket) {
    SetNetMotionStamp(4);
    ShipRecord* ship = remote();
    ship->object->position = {7, 8, 9};
    EXPECT_EQ(recordOf(ship), nullptr);
    const float p[3] = {1, 2, 3}, v[3] = {4, 5, 6}, a[3] = {0.5f, 0, 0}, r[3] = {0, 0, 0.25f},
                w[3] = {0.1f, 0, 0}, e[3] = {9, 9, 9};
    ReceiveShipNetMotion(ship, p, v, a, r, w, e);
    const NetMotionRecord* record = recordOf(ship);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->position, Vector3d(1, 2, 3));
    EXPECT_EQ(record->velocity, Vector3d(4, 5, 6));
    EXPECT_EQ(record->acceleration, Vector3d(0.5, 0, 0));
    EXPECT_NEAR(AxisAngleFromRotation(record->orientation).z, 0.25, 1e-7);
    EXPECT_NEAR(record->angularVelocity.x, 0.1, 1e-7);
    EXPECT_EQ(record->extra, Vector3d(9, 9, 9));
    EXPECT_EQ(record->blendCount, 4);
    // A reset takes the ship's own state again.
    ResetShipNetMotion(ship);
    EXPECT_EQ(recordOf(ship)->position, Vector3d(7, 8, 9));
    EXPECT_EQ(recordOf(ship)->extra, Vector3d());
}

TEST_F(NetMotionTest, FreeingTheRecordHandsTheShipBackToItsOwnCommands) {
    ShipRecord* ship = remote();
    ship->velocity[2] = 100.0f;  // a command nobody gives effect to
    ResetShipNetMotion(ship);
    EXPECT_EQ(ShipMotionIsControlled(ship), 1);
    FreeShipNetMotion(ship);
    EXPECT_EQ(recordOf(ship), nullptr);
    EXPECT_EQ(ShipMotionIsControlled(ship), 0);
    UpdateShipAIMotion(ship);
    EXPECT_EQ(ship->object->localVelocity.z, 0.0f) << "coasts at rest";
    ship->aiFlags = kShipAITicked | kShipAISteers;
    EXPECT_EQ(ShipMotionIsControlled(ship), 1);
    UpdateShipAIMotion(ship);
    EXPECT_FLOAT_EQ(ship->object->localVelocity.z, 2.0f) << "20 x 0.1 towards the command";
}

TEST_F(NetMotionTest, APacketWithAValueThatIsNotFiniteChangesNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        int vector;  // which of the six
        int component;
        float value;
    };
    const Case cases[] = {
        {"position NaN", 0, 0, nan},         {"velocity infinite", 1, 2, inf},
        {"acceleration -inf", 2, 1, -inf},   {"rotation NaN", 3, 2, nan},
        {"angular velocity NaN", 4, 0, nan}, {"extra infinite", 5, 1, inf},
    };
    SetNetMotionStamp(3);
    for (const Case& c : cases) {
        ShipRecord* ship = remote(c.name);
        float values[6][3] = {{1, 2, 3}, {0, 0, 10}, {0, 0, 0}, {0, 0.1f, 0}, {0, 0, 0}, {0, 0, 0}};
        values[c.vector][c.component] = c.value;
        // Without a record: none is made.
        debugLog().clear();
        ReceiveShipNetMotion(ship, values[0], values[1], values[2], values[3], values[4],
                             values[5]);
        EXPECT_EQ(recordOf(ship), nullptr) << c.name;
        EXPECT_TRUE(logged("ReceiveShipNetMotion: refused a value that is not finite for " +
                           std::string(c.name)))
            << c.name;
        // With one: it stays as it was and goes on dead-reckoning.
        const float good[3] = {5, 0, 0};
        receive(ship, good, kZero, kZero, kZero);
        UpdateShipAIMotion(ship);
        ReceiveShipNetMotion(ship, values[0], values[1], values[2], values[3], values[4],
                             values[5]);
        const NetMotionRecord* record = recordOf(ship);
        ASSERT_NE(record, nullptr) << c.name;
        EXPECT_EQ(record->position, Vector3d(5, 0, 0)) << c.name;
        EXPECT_EQ(record->blendCount, 2) << c.name << ": the blend goes on";
        UpdateShipAIMotion(ship);
        EXPECT_TRUE(std::isfinite(ship->object->position.x)) << c.name;
        EXPECT_NEAR(ship->object->position.x, 5.0 * (1.0 / 3.0 + (2.0 / 3.0) / 2.0), 1e-5)
            << c.name;
    }
}

}  // namespace

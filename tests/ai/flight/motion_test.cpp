// The AI motion model: velocities towards the commands within the
// accelerations (reverse thrust at half), the impulse system's speed, the
// warp manoeuvre, coasting; turn rates with the let-down beyond their
// limit; the collision impulse and push; immovable and disabled ships; the
// write-back; and the agent's predicted path against the model's own
// steps.
#include "ai/flight/motion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ai/agent_ships.h"
#include "ai/ai_test_support.h"
#include "ai/flight/shipagent.h"
#include "ai/plans/shipai.h"
#include "aimath/rotation.h"
#include "ship/core/resource.h"

namespace {

using aitest::AITest;

constexpr double kLetDown = 0.05 * 2.0 * HALF_PI;

Vector3d moverPosition(const ShipRecord* ship) {
    const Point3D& p = ship->object->position;
    return Vector3d(p.x, p.y, p.z);
}

Vector3d moverVelocity(const ShipRecord* ship) {
    const Point3D& v = ship->object->localVelocity;
    return Vector3d(v.x, v.y, v.z);
}

void setFloats(float out[3], const Vector3d& v) {
    out[0] = static_cast<float>(v.x);
    out[1] = static_cast<float>(v.y);
    out[2] = static_cast<float>(v.z);
}

std::string vectorText(const Vector3d& v) {
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) +
           ")";
}

void expectWithin(const Vector3d& a, const Vector3d& b, double tolerance, const std::string& what) {
    EXPECT_NEAR((a - b).Length(), 0.0, tolerance)
        << what << ": " << vectorText(a) << " against " << vectorText(b);
}

class MotionTest : public AITest {
protected:
    // A ship at the origin, unturned, at rest, driven by its agent (AI
    // flags 3), with a top speed of 1000 and no Impulse resource (so the
    // impulse system grants any speed up to 1000).
    ShipRecord* mover(const char* name = "Mover") {
        ShipRecord* ship = ships.make(name);
        GetShipAI(ship);
        ship->aiFlags = kShipAITicked | kShipAISteers;
        ship->maxVelocity = 1000.0f;
        for (int i = 0; i < 3; ++i) {
            ship->maxAcceleration[i] = 20.0f;
            ship->maxAngularVelocity[i] = 1.0f;
            ship->maxAngularAcceleration[i] = 10.0f;
        }
        return ship;
    }
    static RShipIA* agentOf(ShipRecord* ship) { return static_cast<RShipIA*>(ship->ai); }

    aitest::AgentShips ships;
};

TEST_F(MotionTest, TheVelocityHeadsForTheCommandWithinTheLimitsAsATable) {
    struct Case {
        const char* name;
        u32 frameMs;
        Vector3d command, velocity;
        bool controlled;
        u32 mode;
        float topSpeed;
        Vector3d expected;
    };
    const Case cases[] = {
        // 20 x 0.5 = 10 a step forward.
        {"forward 100 from rest", 500, {0, 0, 100}, {}, true, 0, 1000, {0, 0, 10}},
        // Braking and reversing along the forward axis have half the thrust.
        {"backward from rest", 500, {0, 0, -100}, {}, true, 0, 1000, {0, 0, -5}},
        // The other axes have full thrust both ways.
        {"sideways and down", 500, {-100, 100, 0}, {}, true, 0, 1000, {-10, 10, 0}},
        {"within reach: the command", 500, {3, -2, 15}, {0, 0, 10}, true, 0, 1000, {3, -2, 15}},
        // A ship nobody steers coasts.
        {"not controlled: coasts", 500, {0, 0, 100}, {0, 0, 30}, false, 0, 1000, {0, 0, 30}},
        // The impulse system grants no more than the top speed.
        {"the impulse system's speed", 500, {0, 0, 100}, {0, 0, 10}, true, 0, 12, {0, 0, 12}},
        // Warp: the forward command only, unlimited.
        {"warp", 500, {7, 8, 5000}, {1, 2, 3}, true, kAIModeWarpDrive, 12, {0, 0, 5000}},
    };
    for (const Case& c : cases) {
        ShipRecord* ship = mover(c.name);
        aitest::setFrameTime(dev, c.frameMs);
        if (!c.controlled) ship->aiFlags = kShipAITicked;
        agentOf(ship)->mode = c.mode;
        ship->maxVelocity = c.topSpeed;
        setFloats(ship->velocity, c.command);
        ship->object->localVelocity = {static_cast<float>(c.velocity.x),
                                       static_cast<float>(c.velocity.y),
                                       static_cast<float>(c.velocity.z)};
        UpdateShipAIMotion(ship);
        expectWithin(moverVelocity(ship), c.expected, 1e-4, c.name);
        // The move of the step and the acceleration it took.
        const double dt = c.frameMs * 0.001;
        expectWithin(moverPosition(ship), c.expected * dt, 1e-3,
                     std::string(c.name) + ": position");
        const Point3D& a = ship->object->acceleration;
        expectWithin(Vector3d(a.x, a.y, a.z), (c.expected - c.velocity) / dt, 1e-2,
                     std::string(c.name) + ": acceleration");
        EXPECT_FLOAT_EQ(ship->speed, static_cast<float>(c.expected.Length())) << c.name;
        EXPECT_EQ(agentOf(ship)->mode & kAIModeWarpDrive, 0u) << c.name << ": warp for one step";
    }
}

TEST_F(MotionTest, TurnRatesFollowTheCommandAndComeDownFromBeyondTheirLimitAsATable) {
    struct Case {
        const char* name;
        double rate, command, maxRate, maxTurnAcceleration;
        double expected;
    };
    const Case cases[] = {
        // Beyond the limit the rate comes down by the let-down (0.05 pi)...
        {"2.0 under a command of 3", 2.0, 3.0, 1.0, 10.0, 2.0 - kLetDown},
        {"-2.0 under a command of -3", -2.0, -3.0, 1.0, 10.0, -2.0 + kLetDown},
        // ... or at once to the command when the acceleration allows.
        {"2.0 under a command of 1", 2.0, 1.0, 1.0, 10.0, 1.0},
        // The acceleration bounds the way down: 2.0 - 1 x 0.1.
        {"2.0 with acceleration 1, command 0", 2.0, 0.0, 1.0, 1.0, 1.9},
        // Within the limit: towards the command by at most amax dt.
        {"0 towards 0.8", 0.0, 0.8, 1.0, 5.0, 0.5},
        {"0 towards 3: the limit", 0.0, 3.0, 1.0, 100.0, 1.0},
        {"at the command", 0.3, 0.3, 1.0, 10.0, 0.3},
    };
    for (const Case& c : cases) {
        ShipRecord* ship = mover(c.name);
        aitest::setFrameTime(dev, 100);
        for (int axis = 0; axis < 3; ++axis) {
            ship->rotationState[axis] = static_cast<float>(c.rate);
            ship->angularVelocity[axis] = static_cast<float>(c.command);
            ship->maxAngularVelocity[axis] = static_cast<float>(c.maxRate);
            ship->maxAngularAcceleration[axis] = static_cast<float>(c.maxTurnAcceleration);
        }
        UpdateShipAIMotion(ship);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(ship->rotationState[axis], c.expected, 1e-5) << c.name << " axis " << axis;
    }
}

TEST_F(MotionTest, TheTurnAppliesPitchAndYawBeforeRollAndTheMoveFollowsTheFirstTwo) {
    ShipRecord* ship = mover();
    aitest::setFrameTime(dev, 500);
    const float rates[3] = {0.0f, 1.0f, 2.0f};
    for (int i = 0; i < 3; ++i) {
        ship->maxAngularVelocity[i] = 5.0f;
        ship->rotationState[i] = ship->angularVelocity[i] = rates[i];
    }
    ship->velocity[2] = 10.0f;
    ship->object->localVelocity = {0, 0, 10};
    UpdateShipAIMotion(ship);
    const Matrix3d yawed = RotationFromAxisAngle(Vector3d(0, 0.5, 0));
    const Matrix3d expected = yawed * RotationFromAxisAngle(Vector3d(0, 0, 1.0));
    const Matrix3d turned(ship->object->orientation.m);
    for (int k = 0; k < 3; ++k)
        expectWithin(turned.Column(k), expected.Column(k), 1e-6, "axis " + std::to_string(k));
    // 5 units along the forward axis after the yaw: the roll plays no part.
    expectWithin(moverPosition(ship), yawed * Vector3d(0, 0, 5), 1e-5, "the move");
}

TEST_F(MotionTest, TheCollisionPushDrainsAlongTheVelocityAsATable) {
    struct Case {
        const char* name;
        double push, velocity;  // the velocity is also the command
        double pushAfter, commandAfter, velocityAfter;
    };
    const Case cases[] = {
        // 2% of 10 is below 0.2: 0.2 a step.
        {"10 with 12", 10, 12, 9.8, 11.8, 11.8},
        {"-10 with -12", -10, -12, -9.8, -11.8, -11.8},
        // 2% of 50 is 1.
        {"50 with 60", 50, 60, 49, 59, 59},
        // At most the push itself.
        {"0.1 with 5", 0.1, 5, 0, 4.9, 4.9},
        // Against the push: both end, the command stays.
        {"10 with -3", 10, -3, 0, -3, 0},
        // Too slow to carry the push (below the step or 0.25).
        {"50 with 0.9", 50, 0.9, 0, 0.9, 0},
        {"10 with 0.2", 10, 0.2, 0, 0.2, 0},
    };
    for (const Case& c : cases) {
        ShipRecord* ship = mover(c.name);
        aitest::setFrameTime(dev, 100);
        ship->motionB[2] = static_cast<float>(c.push);
        ship->velocity[2] = static_cast<float>(c.velocity);
        ship->object->localVelocity.z = static_cast<float>(c.velocity);
        UpdateShipAIMotion(ship);
        EXPECT_NEAR(ship->motionB[2], c.pushAfter, 1e-5) << c.name;
        EXPECT_NEAR(ship->velocity[2], c.commandAfter, 1e-5) << c.name;
        EXPECT_NEAR(ship->object->localVelocity.z, c.velocityAfter, 1e-5) << c.name;
        EXPECT_EQ(ship->motionB[0], 0.0f) << c.name << ": the other axes have no push";
    }
}

TEST_F(MotionTest, TheCollisionImpulseIsAddedOnce) {
    ShipRecord* ship = mover();
    aitest::setFrameTime(dev, 500);
    ship->motionA[2] = 5.0f;
    UpdateShipAIMotion(ship);
    // Added to the velocity, the target and the command, then cleared.
    EXPECT_FLOAT_EQ(ship->object->localVelocity.z, 5.0f);
    EXPECT_FLOAT_EQ(ship->velocity[2], 5.0f);
    EXPECT_EQ(ship->motionA[2], 0.0f);
    EXPECT_FLOAT_EQ(ship->object->acceleration.z, 0.0f) << "measured from the velocity with it";
    UpdateShipAIMotion(ship);
    EXPECT_FLOAT_EQ(ship->object->localVelocity.z, 5.0f) << "not added again";
}

TEST_F(MotionTest, AnImmovableShipTurnsButDoesNotMove) {
    ShipRecord* ship = mover();
    aitest::setFrameTime(dev, 500);
    agentOf(ship)->mode = kAIModeImmovable;
    ship->velocity[2] = 50.0f;
    ship->object->localVelocity = {0, 0, 50};
    ship->rotationState[1] = ship->angularVelocity[1] = 0.5f;
    ship->motionA[2] = 7.0f;
    UpdateShipAIMotion(ship);
    expectWithin(moverPosition(ship), Vector3d(), 0.0, "position");
    expectWithin(moverVelocity(ship), Vector3d(), 0.0, "velocity");
    EXPECT_EQ(ship->object->acceleration.z, 0.0f);
    EXPECT_FLOAT_EQ(ship->rotationState[1], 0.5f);
    const Matrix3d turned(ship->object->orientation.m);
    expectWithin(turned.Column(2), Vector3d(std::sin(0.25), 0, std::cos(0.25)), 1e-6, "forward");
    EXPECT_EQ(ship->motionA[2], 7.0f) << "the impulse waits";
}

TEST_F(MotionTest, ADisabledShipKeepsItsWorldDriftWhileItTurnsAndSlowsDown) {
    ShipRecord* ship = mover();
    aitest::setFrameTime(dev, 500);
    ship->flags |= kShipDisabled;
    ship->object->localVelocity = {0, 0, 100};
    ship->velocity[0] = 40.0f;  // commands play no part
    ship->rotationState[1] = 0.4f;
    ship->angularVelocity[1] = -1.0f;
    for (int step = 1; step <= 4; ++step) {
        UpdateShipAIMotion(ship);
        EXPECT_FLOAT_EQ(ship->rotationState[1], 0.4f) << "keeps turning as it turned";
        const Matrix3d m(ship->object->orientation.m);
        const Vector3d world = m * moverVelocity(ship);
        const double speed = 100.0 * std::exp(-0.02 * 0.5 * step);
        expectWithin(world, Vector3d(0, 0, speed), 1e-3,
                     "world drift, step " + std::to_string(step));
        EXPECT_NEAR(m.Column(2).Dot(Vector3d(0, 0, 1)), std::cos(0.2 * step), 1e-5);
    }
}

TEST_F(MotionTest, ATopSpeedOfZeroAsksTheImpulseForNoPower) {
    ShipRecord* ship = mover();
    aitest::setFrameTime(dev, 500);
    ShipResource impulse{};
    impulse.flags = kResEnabled | kResOn;
    impulse.health = 1.0f;
    impulse.level = impulse.currentLevel = 77;
    ship->impulse = &impulse;
    ship->maxVelocity = 0.0f;
    UpdateShipAIMotion(ship);
    EXPECT_EQ(impulse.level, 0);
    EXPECT_EQ(impulse.currentLevel, 0);
    expectWithin(moverVelocity(ship), Vector3d(), 0.0, "at rest");
    ship->impulse = nullptr;
}

TEST_F(MotionTest, TheWriteBackMovesTheChildrenAndRefreshesThePath) {
    ShipRecord* ship = mover();
    aitest::setFrameTime(dev, 500);
    Object3D* child = objectCreate();
    child->localVelocity = {1, 0, 0};
    ship->object->firstChild = child;
    ship->velocity[2] = 100.0f;
    UpdateShipAIMotion(ship);
    EXPECT_NE(child->position.x, 0.0f) << "the first child moved on";
    const Vector3d *positions, *forwards;
    const double* lengths;
    int count = 0;
    GetShipAISamplePoints(ship, positions, forwards, lengths, count);
    ASSERT_EQ(count, kPathSampleCount);
    // At 10 units a second, still accelerating by 20: the first sample one
    // step on at 20.
    EXPECT_NEAR(positions[0].z, 5.0 + 20.0 * 0.5, 1e-4);
    ship->object->firstChild = nullptr;
    objectFree(child);
}

TEST_F(MotionTest, ThePredictedPathIsWhereTheModelTakesAShipUnderConstantCommands) {
    ShipRecord* ship = mover();
    aitest::setFrameTime(dev, 50);
    const Vector3d command(3, -2, 40), rates(0.1, -0.2, 0.3);
    setFloats(ship->velocity, command);
    setFloats(ship->angularVelocity, rates);
    // Already at its commands: no acceleration is left.
    ship->object->localVelocity = {3, -2, 40};
    setFloats(ship->rotationState, rates);
    ship->object->position = {100, 200, 300};
    UpdateShipAIMotion(ship);
    const Vector3d *positions, *forwards;
    const double* lengths;
    int count = 0;
    GetShipAISamplePoints(ship, positions, forwards, lengths, count);
    ASSERT_EQ(count, kPathSampleCount);
    const std::vector<Vector3d> path(positions, positions + count);
    const std::vector<Vector3d> axes(forwards, forwards + count);
    for (int i = 0; i < count; ++i) {
        UpdateShipAIMotion(ship);
        expectWithin(moverPosition(ship), path[static_cast<size_t>(i)], 1e-3,
                     "sample " + std::to_string(i));
        const Matrix3d m(ship->object->orientation.m);
        expectWithin(m.Column(2), axes[static_cast<size_t>(i)], 1e-5,
                     "forward " + std::to_string(i));
    }
}

TEST_F(MotionTest, ControlComesFromThePlayerTheAIFlagsOrANetworkRecord) {
    struct Case {
        const char* name;
        bool player;
        u32 aiFlags;
        bool record;
        int controlled;
    };
    const Case cases[] = {
        {"nothing", false, 0, false, 0},
        {"ticked only", false, kShipAITicked, false, 0},
        {"AI flag 0x2", false, kShipAISteers, false, 1},
        {"the player's ship", true, 0, false, 1},
        {"a network record", false, 0, true, 1},
    };
    for (const Case& c : cases) {
        ShipRecord* ship = ships.make(c.name);
        RShipIA* agent = GetShipAI(ship);
        ship->aiFlags = c.aiFlags;
        shipSetPlayerPointer(c.player ? ship : nullptr);
        if (c.record) ResetShipNetMotion(ship);
        EXPECT_EQ(ShipMotionIsControlled(ship), c.controlled) << c.name;
        EXPECT_EQ(ship->ai, agent) << c.name;
    }
    shipSetPlayerPointer(nullptr);
    // A ship without an agent gets one (with its AI flags cleared).
    ShipRecord* fresh = ships.make("Fresh");
    fresh->aiFlags = kShipAISteers;
    EXPECT_EQ(ShipMotionIsControlled(fresh), 0);
    EXPECT_NE(fresh->ai, nullptr);
}

}  // namespace

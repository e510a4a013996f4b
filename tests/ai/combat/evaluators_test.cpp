// The target evaluators: the six aspect features from the tracked pose of
// the target and the log of the true distance, as a table of placements;
// no target, a coincident ship; a cloaked target that the tracker has lost
// measured where the tracker last put it, without advancing the tracker.
#include "ai/combat/evaluators.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ai/agent_ships.h"
#include "ai/ai_test_support.h"
#include "ai/flight/shipagent.h"
#include "ai/flight/tracker.h"
#include "ai/plans/shipai.h"

namespace {

using aitest::AITest;

class EvaluatorsTest : public AITest {
protected:
    void SetUp() override {
        AITest::SetUp();
        aitest::setFrameTime(dev, 100);
    }
    static std::vector<double> all(RShipIA* agent) {
        std::vector<double> values;
        for (TargetEvaluator f : kTargetEvaluators) values.push_back(f(agent));
        return values;
    }
    aitest::AgentShips ships;
};

TEST_F(EvaluatorsTest, AspectsAndDistanceByPlacementAsATable) {
    const double h = std::sqrt(0.5);
    struct Case {
        const char* name;
        Point3D own;   // the agent's ship; the target is at the origin
        Matrix3 turn;  // the target's orientation
        double expected[7];
    };
    const Matrix3 unturned{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    // A quarter turn about y: the target's nose along world x, its right
    // axis along world -z.
    const Matrix3 quarter{{0, 0, 1, 0, 1, 0, -1, 0, 0}};
    const Case cases[] = {
        // Straight ahead of the target: feature 10 alone.
        {"dead ahead", {0, 0, 500}, unturned, {1, 0, 0, 0, 0, 0, std::log(500.0)}},
        {"behind", {0, 0, -500}, unturned, {0, 1, 0, 0, 0, 0, std::log(500.0)}},
        {"above", {0, 20, 0}, unturned, {0, 0, 1, 0, 0, 0, std::log(20.0)}},
        {"below", {0, -20, 0}, unturned, {0, 0, 0, 1, 0, 0, std::log(20.0)}},
        {"right", {7, 0, 0}, unturned, {0, 0, 0, 0, 1, 0, std::log(7.0)}},
        // Closer than one unit: a negative logarithm.
        {"left, near", {-0.5f, 0, 0}, unturned, {0, 0, 0, 0, 0, 1, std::log(0.5)}},
        // Ahead and to the right at 45 degrees: two features share it.
        {"ahead right",
         {100, 0, 100},
         unturned,
         {h, 0, 0, 0, h, 0, std::log(100 * std::sqrt(2.0))}},
        // The turned target has world x ahead and world z on its left.
        {"turned, ahead", {0, 0, 300}, quarter, {0, 0, 0, 0, 0, 1, std::log(300.0)}},
        {"turned, nose", {300, 0, 0}, quarter, {1, 0, 0, 0, 0, 0, std::log(300.0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShipRecord* target = ships.make("Target");
        target->object->orientation = c.turn;
        ShipRecord* own = ships.make("Own", c.own.x, c.own.y, c.own.z);
        RShipIA* agent = GetShipAI(own);
        agent->StoreTarget(target);
        const std::vector<double> values = all(agent);
        for (int k = 0; k < kTargetEvaluatorCount; ++k)
            EXPECT_NEAR(values[k], c.expected[k], 1e-6) << "feature " << 10 + k;
        // The two sides of one axis are never both positive.
        for (int k = 0; k < 6; k += 2) EXPECT_EQ(values[k] * values[k + 1], 0.0);
        ReleaseShipAI(own);
    }
}

TEST_F(EvaluatorsTest, NoTargetGivesZeroAndACoincidentShipGivesZeroAndTheLogOfZero) {
    ShipRecord* target = ships.make("Target", 10, 20, 30);
    ShipRecord* own = ships.make("Own", 10, 20, 30);
    RShipIA* agent = GetShipAI(own);
    EXPECT_EQ(all(agent), std::vector<double>(7, 0.0));
    EXPECT_EQ(all(nullptr), std::vector<double>(7, 0.0));
    agent->StoreTarget(target);
    EXPECT_EQ(all(agent), (std::vector<double>{0, 0, 0, 0, 0, 0, -1e30}));
}

TEST_F(EvaluatorsTest, ALostCloakedTargetIsMeasuredWhereTheTrackerLeftIt) {
    // Made first, so the tracker extrapolates nothing when it is made; 10
    // units a second, 1 a frame, along z.
    ShipRecord* target = ships.make("Ghost", 0, 0, 1000);
    target->object->localVelocity = {0, 0, 10};
    target->flags |= kShipCloaked;
    ShipRecord* own = ships.make("Hunter", 1003, 0, 0);
    RShipIA* agent = GetShipAI(own);
    agent->StoreTarget(target);
    RTargetTracker* tracker = agent->GetTracker(target);
    for (int frame = 0; frame < 3; ++frame) {
        aitest::nextFrame();
        tracker->Update();
    }
    ASSERT_EQ(tracker->PositionAsItStands(), Vector3d(0, 0, 1003));
    ASSERT_GT(tracker->TicksUnseen(), 0);
    // A frame later, not brought up to it: still at 1003, so the ship lies
    // at 45 degrees between the target's right and its tail.
    aitest::nextFrame();
    target->object->position = {0, 0, -2000};  // where it really is
    const std::vector<double> values = all(agent);
    EXPECT_NEAR(values[1], std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(values[4], std::sqrt(0.5), 1e-12);
    EXPECT_EQ(values[0] + values[2] + values[3] + values[5], 0.0);
    EXPECT_DOUBLE_EQ(values[6], std::log(std::hypot(1003.0, 2000.0)));
    EXPECT_EQ(tracker->PositionAsItStands(), Vector3d(0, 0, 1003));
}

}  // namespace

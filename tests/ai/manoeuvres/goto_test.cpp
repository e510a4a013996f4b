// The go-to behaviour: the step from the stop-at-the-point profile, the
// heading held within 10 units (also when the run began that close, and
// through later corrections), and the AI switched off only once the ship
// stands still on the point.
#include "ai/manoeuvres/goto.h"

#include <gtest/gtest.h>

#include <memory>

#include "ai/manoeuvres/travel_ships.h"

namespace {

using aitest::near;

class GoToTest : public aitest::TravelTest {
protected:
    void SetUp() override {
        TravelTest::SetUp();
        ship = flyer("Courier", {});
    }
    // A process to `to`, over fresh goal variables.
    RGoTo* make(const Vector3d& to) {
        process = std::make_unique<RGoTo>(ShipVar(ship), PointVar(to), PointVar({}), PointVar({}));
        return process.get();
    }
    Vector3d goalPoint() { return process->Output()->GetVector3(0); }
    Vector3d goalDirection() { return process->Output()->GetVector3(1); }

    ShipRecord* ship = nullptr;
    std::unique_ptr<RGoTo> process;
};

TEST_F(GoToTest, FarAwayTheGoalIsOneTopSpeedStepAlongTheLine) {
    // Top speed 100 at 0.05 s: 5 units, long before the braking begins.
    RGoTo* go = make({3000, 0, 4000});
    EXPECT_EQ(go->Run(), kRunning);
    EXPECT_TRUE(near(goalPoint(), Vector3d(3, 0, 4), 1e-9));
    EXPECT_TRUE(near(goalDirection(), Vector3d(0.6, 0, 0.8)));
    EXPECT_TRUE(near(go->storedHeading, Vector3d(0.6, 0, 0.8)));
    // A reset keeps the stored heading.
    go->Reset();
    EXPECT_TRUE(near(go->storedHeading, Vector3d(0.6, 0, 0.8)));
    EXPECT_EQ(ship->aiFlags, kShipAITicked | kShipAISteers);
}

TEST_F(GoToTest, CloseToTheGoalTheProfileBrakes) {
    // 1 unit ahead braking at 10: at most sqrt(2 * 10 * 1) ~ 4.5 per
    // second, so less than the top-speed step of 5 and never past the point.
    make({0, 0, 1});
    process->Run();
    EXPECT_GT(goalPoint().z, 0.0);
    EXPECT_LT(goalPoint().z, 1.0);
}

TEST_F(GoToTest, StartingWithinTenUnitsKeepsTheForwardAxis) {
    face(ship, {1, 0, 0});
    RGoTo* go = make({0, 0, 5});
    for (int i = 0; i < 3; ++i) {
        go->Run();
        EXPECT_TRUE(near(goalDirection(), Vector3d(1, 0, 0), 1e-6)) << i;
        EXPECT_GT(goalPoint().z, 0.0);
        EXPECT_NEAR(goalPoint().x, 0.0, 1e-9);
        // Even when the ship itself turns meanwhile.
        face(ship, {0, 1, 0});
        aitest::nextFrame();
    }
}

TEST_F(GoToTest, SidewaysCorrectionsWithinTenUnitsLeaveTheHeadingAlone) {
    RGoTo* go = make({0, 0, 100});
    go->Run();
    EXPECT_TRUE(near(goalDirection(), Vector3d(0, 0, 1)));
    // Drifted off to the side close to the point: the line turns, the
    // heading does not; the goal point still follows the line.
    place(ship, {6, 0, 92});
    go->Run();
    EXPECT_TRUE(near(goalDirection(), Vector3d(0, 0, 1)));
    const Vector3d step = goalPoint() - Vector3d(6, 0, 92);
    EXPECT_LT(step.x, 0.0);
    EXPECT_NEAR(step.x / step.z, -6.0 / 8.0, 1e-6);
    // Just outside the lock the heading follows the line again.
    place(ship, {0, 16, 88});
    go->Run();
    EXPECT_TRUE(near(goalDirection(), Vector3d(0, -0.8, 0.6), 1e-6));
}

TEST_F(GoToTest, TheAIGoesOffOnlyAtRestOnThePoint) {
    struct Case {
        const char* name;
        Vector3d destination;
        Point3D localVelocity;
        bool off;
    };
    const Case cases[] = {
        // Exactly on the point and standing still: switched off.
        {"on the point at rest", {0, 0, 0}, {0, 0, 0}, true},
        // Negative zeros count as zero.
        {"negative zero velocity", {0, 0, 0}, {-0.0f, 0, -0.0f}, true},
        // Still drifting at the point: stays on, even with a step of 0.
        {"drifting", {0, 0, 0}, {0, 0.001f, 0}, false},
        // At rest but 0.5 away: the step is well above 0.01.
        {"at rest, not there", {0, 0.5, 0}, {0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ship->aiFlags = kShipAITicked | kShipAISteers;
        ship->object->localVelocity = c.localVelocity;
        face(ship, {0, 0, 1});
        make(c.destination);
        EXPECT_EQ(process->Run(), kRunning);
        EXPECT_EQ(ship->aiFlags == 0, c.off);
        if (c.destination == Vector3d()) {
            EXPECT_TRUE(near(goalPoint(), Vector3d()));
            EXPECT_TRUE(near(goalDirection(), Vector3d(0, 0, 1), 1e-6));
        }
    }
}

}  // namespace

#include "ai/flight/timestep.h"

#include <gtest/gtest.h>

#include <string>

#include "game/shell/gameloop.h"
#include "krx/core/debug.h"
#include "support/reset_all.h"

namespace {

std::string g_debug;

int capture(const char* text) {
    g_debug += text;
    return 0;
}

class AITimeStepTest : public testsupport::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        g_debug.clear();
        debug_set_output(capture);
    }
    // One tick of the frame loop at the given clock time.
    void tickAt(u32 ms) {
        dev->clock.set(ms);
        frameProcess();
    }
};

TEST_F(AITimeStepTest, FollowsTheFrameTime) {
    tickAt(5000);  // the first tick simulates 10 ms
    tickAt(5037);
    ASSERT_EQ(gameGetFrameDelta(), 37u);
    EXPECT_DOUBLE_EQ(GetAITimeStep(), 0.037);
    EXPECT_EQ(g_debug, "");
}

TEST_F(AITimeStepTest, AFrameOfNoTimeRepeatsTheLastGoodStep) {
    tickAt(5000);
    tickAt(5020);
    EXPECT_DOUBLE_EQ(GetAITimeStep(), 0.02);
    // A paused tick at the same time measures no time at all.
    gamePause(1);
    tickAt(5020);
    ASSERT_EQ(gameGetFrameDelta(), 0u);
    EXPECT_DOUBLE_EQ(GetAITimeStep(), 0.02);
    EXPECT_EQ(g_debug, "WARNING: dt <= 0!\n");
    gamePause(0);
}

TEST_F(AITimeStepTest, BeforeAnyFrameTheStepIsOneSecond) {
    ASSERT_EQ(gameGetFrameDelta(), 0u);
    EXPECT_EQ(GetAITimeStep(), 1.0);
    EXPECT_EQ(g_debug, "WARNING: dt <= 0!\n");
}

}  // namespace

#include "ai/flight/timestep.h"

#include <gtest/gtest.h>

#include <string>

#include "krx/core/debug.h"
#include "shell/frameclock.h"
#include "support/debug_capture.h"
#include "support/reset_all.h"

namespace {

using testsupport::debugLog;

class AITimeStepTest : public testsupport::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        testsupport::captureDebugOutput();
    }
    // A tick of the frame loop at the given clock time: the frame clock
    // starts it, and a simulated (or paused) tick ends it.
    void tickAt(u32 ms) {
        dev->clock.set(ms);
        frameClockStart();
    }
};

TEST_F(AITimeStepTest, FollowsTheFrameTime) {
    tickAt(5000);  // the first tick simulates 10 ms
    frameClockEndStep();
    tickAt(5037);
    ASSERT_EQ(gameGetFrameDelta(), 37u);
    EXPECT_DOUBLE_EQ(GetAITimeStep(), 0.037);
    EXPECT_EQ(debugLog(), "");
}

TEST_F(AITimeStepTest, AFrameOfNoTimeRepeatsTheLastGoodStep) {
    tickAt(5000);
    frameClockEndStep();
    tickAt(5020);
    EXPECT_DOUBLE_EQ(GetAITimeStep(), 0.02);
    frameClockEndStep();
    // A second tick at the same time (as when paused) measures no time.
    tickAt(5020);
    ASSERT_EQ(gameGetFrameDelta(), 0u);
    EXPECT_DOUBLE_EQ(GetAITimeStep(), 0.02);
    EXPECT_EQ(debugLog(), "WARNING: dt <= 0!\n");
}

TEST_F(AITimeStepTest, BeforeAnyFrameTheStepIsOneSecond) {
    ASSERT_EQ(gameGetFrameDelta(), 0u);
    EXPECT_EQ(GetAITimeStep(), 1.0);
    EXPECT_EQ(debugLog(), "WARNING: dt <= 0!\n");
}

}  // namespace

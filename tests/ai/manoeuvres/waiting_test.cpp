// The timer leaf on the fake clock: its limit in whole milliseconds, the
// step on which it ends, the wrap of the tick, a reset that begins again.
#include "ai/manoeuvres/waiting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ai/ai_test_support.h"
#include "ai/flight/leaf.h"

// Named: the test sources are compiled in unity groups.
namespace waitingtest {

using aitest::AITest;

class WaitingTest : public AITest {};

TEST_F(WaitingTest, TheLimitInWholeMilliseconds) {
    struct Case {
        const char* name;
        double seconds;
        u32 expected;
    };
    const Case cases[] = {
        {"none", 0.0, 0},
        {"2.5 s", 2.5, 2500},
        {"truncated, not rounded", 0.0019999, 1},
        {"a negative time waits none", -3.0, 0},
        {"not a number waits none", std::nan(""), 0},
        {"beyond the tick's range: its longest", 1e12, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) EXPECT_EQ(WaitMilliseconds(c.seconds), c.expected) << c.name;
}

TEST_F(WaitingTest, EndsOnTheStepWhenTheTimeHasPassedAlsoAcrossTheWrap) {
    struct Case {
        const char* name;
        double seconds;
        u32 start;  // the clock at the first step
        u32 later;  // ms after it at the second step
        i16 first;  // status of the first step
        i16 second;
    };
    const Case cases[] = {
        {"N = 0 succeeds on its first step", 0.0, 5000, 0, kSucceeded, kSucceeded},
        {"2.5 s: 2499 ms still runs", 2.5, 5000, 2499, kRunning, kRunning},
        {"2.5 s: 2500 ms ends", 2.5, 5000, 2500, kRunning, kSucceeded},
        {"across the wrap: 2499 ms", 2.5, 0xFFFFFC00u, 2499, kRunning, kRunning},
        {"across the wrap: 2500 ms", 2.5, 0xFFFFFC00u, 2500, kRunning, kSucceeded},
        {"no input waits none", -1.0, 5000, 0, kSucceeded, kSucceeded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RWaitNSeconds wait(c.seconds >= 0.0 ? DoubleVar(c.seconds) : nullptr);
        dev->clock.set(c.start);
        EXPECT_EQ(wait.Run(), c.first);
        if (c.first != kRunning) continue;
        dev->clock.set(c.start + c.later);
        EXPECT_EQ(wait.Run(), c.second);
    }
}

TEST_F(WaitingTest, AResetBeginsANewWait) {
    RWaitNSeconds wait(DoubleVar(1.0));
    dev->clock.set(1000);
    EXPECT_EQ(wait.Run(), kRunning);
    dev->clock.set(1900);
    EXPECT_EQ(wait.Run(), kRunning);
    wait.Reset();
    // The new wait counts from the step after the reset.
    dev->clock.set(2500);
    EXPECT_EQ(wait.Run(), kRunning);
    dev->clock.set(3499);
    EXPECT_EQ(wait.Run(), kRunning);
    dev->clock.set(3500);
    EXPECT_EQ(wait.Run(), kSucceeded);
}

}  // namespace waitingtest

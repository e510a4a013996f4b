/*
 * Checks the headless clock's 32-bit wrap, its sleep and automatic steps, and that time stands
 * still once the headless devices are uninstalled.
 */
#include <gtest/gtest.h>

#include "host/clock.h"
#include "host/headless/headless.h"

namespace {

TEST(FakeClock, WrapsLikeA32BitCounter) {
    auto& dev = host::headless::install();
    dev.clock.set(0xFFFFFFF0u);
    u32 start = host::ticks();
    dev.clock.advance(0x20);
    EXPECT_EQ(host::ticks(), 0x10u);
    // Elapsed time computed in unsigned arithmetic survives the wrap.
    EXPECT_EQ(host::ticks() - start, 0x20u);
}

TEST(FakeClock, SleepAndAutoAdvance) {
    auto& dev = host::headless::install();
    dev.clock.set(100);
    host::clock().sleep(50);
    EXPECT_EQ(host::ticks(), 150u);
    dev.clock.setAutoAdvance(5);
    // A read returns the time first and then steps: 150, then 155.
    EXPECT_EQ(host::ticks(), 150u);
    EXPECT_EQ(host::ticks(), 155u);
    // A busy wait on the clock finishes.
    u32 start = host::ticks();
    int reads = 0;
    while (host::ticks() - start < 100) ++reads;
    // Start is 160; the reads 165 to 255 count, and 260 ends the loop.
    EXPECT_EQ(reads, 19);
}

TEST(FakeClock, UninstallFallsBackToAStoppedClock) {
    host::headless::install().clock.set(777);
    host::headless::uninstall();
    EXPECT_EQ(host::ticks(), host::ticks());
}

}  // namespace

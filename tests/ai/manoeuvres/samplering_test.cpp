// The sample ring's time to zero and its five places.
#include "ai/manoeuvres/samplering.h"

#include <gtest/gtest.h>

namespace {

TEST(SampleRingTest, TimeToZeroAndTheFivePlaces) {
    SampleRing ring;
    double t = 0.0;
    EXPECT_EQ(ring.TimeToZero(t), 0);
    EXPECT_EQ(t, 1e30);
    ring.Add(100, 0.1);
    EXPECT_EQ(ring.TimeToZero(t), 0);  // one sample
    EXPECT_EQ(t, 1e30);
    ring.Add(90, 0.1);
    ring.Add(80, 0.1);
    EXPECT_EQ(ring.TimeToZero(t), 1);
    EXPECT_NEAR(t, 0.8, 1e-12);  // 20 / 0.2 = 100 a second
    // A rising value has no time to zero.
    SampleRing rising;
    rising.Add(10, 0.1);
    rising.Add(20, 0.1);
    EXPECT_EQ(rising.TimeToZero(t), 0);
    EXPECT_EQ(t, 1e30);
    // No weight after the oldest.
    SampleRing weightless;
    weightless.Add(10, 0.1);
    weightless.Add(5, 0.0);
    EXPECT_EQ(weightless.TimeToZero(t), 0);
    // The sixth sample drops the first.
    SampleRing full;
    for (int i = 1; i <= 6; ++i) full.Add(100.0 - i, 1.0);
    EXPECT_EQ(full.Count(), 5);
    EXPECT_EQ(full.Oldest(), 98.0);
    EXPECT_EQ(full.TimeToZero(t), 1);
    EXPECT_NEAR(t, 94.0, 1e-12);  // falls 1 a second from 98 to 94
}

}  // namespace

/*
 * Pins the random sequence and its range, and the scaling of vectors to unit length. The generator
 * keeps its state between calls: 0 draws the next number, and a negative argument restarts the
 * sequence. The expected values therefore depend on the order of the draws and on the fixture's
 * fresh start.
 */
#include "aimath/airandom.h"

#include <gtest/gtest.h>

#include "support/reset_all.h"

namespace {

using AIRandomTest = testsupport::ModuleTest;

TEST_F(AIRandomTest, EveryRunStartsTheSameSequence) {
    const double first[] = {0.2853808990946861, 0.2533581892659171, 0.09346853100919404,
                            0.6084968907396475, 0.90342026007861};
    for (double expected : first) EXPECT_DOUBLE_EQ(AIRandom(0), expected);
    // The start-up's seed is 0 in practice: the same sequence again.
    aiRandomReset();
    EXPECT_DOUBLE_EQ(AIRandom(0), first[0]);
}

TEST_F(AIRandomTest, ANegativeSeedStartsAfreshFromItsMagnitude) {
    for (int i = 0; i < 10; ++i) AIRandom(0);
    const double fromFive[] = {0.005088107861806251, 0.531311694142173, 0.1202025931408724};
    EXPECT_DOUBLE_EQ(AIRandom(-5), fromFive[0]);
    EXPECT_DOUBLE_EQ(AIRandom(0), fromFive[1]);
    EXPECT_DOUBLE_EQ(AIRandom(0), fromFive[2]);
    // The seed of the largest magnitude is taken without overflow.
    const double extreme = AIRandom(INT32_MIN);
    // INT32_MIN has no positive counterpart in 32 bits, so a plain negation would overflow.
    EXPECT_GT(extreme, 0.0);
    EXPECT_LT(extreme, 1.0);
}

TEST_F(AIRandomTest, DrawsStayInsideTheOpenInterval) {
    double lo = 1.0, hi = 0.0, sum = 0.0;
    const int n = 100000;
    for (int i = 0; i < n; ++i) {
        const double r = AIRandom(0);
        lo = std::min(lo, r);
        hi = std::max(hi, r);
        sum += r;
    }
    EXPECT_GT(lo, 0.0);
    EXPECT_LE(hi, 0.9999999999999999);
    // The mean of 100000 even draws strays by about 0.001, so 0.01 leaves ample room.
    EXPECT_NEAR(sum / n, 0.5, 0.01);
}

TEST_F(AIRandomTest, NormalizeVectorNScalesToUnitLength) {
    double v[] = {3.0, 4.0};
    EXPECT_DOUBLE_EQ(NormalizeVectorN(v, 2), 5.0);
    EXPECT_DOUBLE_EQ(v[0], 0.6);
    EXPECT_DOUBLE_EQ(v[1], 0.8);
    double zero[] = {0.0, -0.0};
    EXPECT_EQ(NormalizeVectorN(zero, 2), 0.0);
    EXPECT_EQ(zero[0], 0.0);
    EXPECT_EQ(NormalizeVectorN(v, 0), 0.0);
    EXPECT_EQ(NormalizeVectorN(v, -3), 0.0);
}

}  // namespace

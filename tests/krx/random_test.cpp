/*
 * Checks two separate random number generators: their known sequences, that drawing from one
 * leaves the other alone, that a seed repeats its sequence, and that randomNext() stays within 0
 * to 32767.
 */
#include <gtest/gtest.h>

#include <vector>

#include "krx/core/random.h"
#include "support/reset_all.h"

namespace {

std::vector<int> draw(int (*next)(), int n) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i) v.push_back(next());
    return v;
}

class Random : public testsupport::ModuleTest {};

TEST_F(Random, KnownSequences) {
    randomSeed(0);
    EXPECT_EQ(draw(randomNext, 5), (std::vector<int>{0, 21468, 9988, 22117, 3498}));
    // The C runtime's generator from its default seed.
    EXPECT_EQ(draw(crtRand, 3), (std::vector<int>{41, 18467, 6334}));
}

TEST_F(Random, GeneratorsAreIndependentAndRepeatable) {
    randomSeed(12345);
    auto first = draw(randomNext, 50);
    randomSeed(12345);
    crtRand();  // a draw from the other generator changes nothing here
    EXPECT_EQ(draw(randomNext, 50), first);
    // Seed 1 gives 41, the same first number as the unseeded generator in the test above.
    crtSeed(1);
    EXPECT_EQ(crtRand(), 41);
}

TEST_F(Random, StaysInRange) {
    randomSeed(0xFFFFFFFFu);
    for (int i = 0; i < 100000; ++i) {
        int r = randomNext();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
    }
}

}  // namespace

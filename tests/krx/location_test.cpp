#include <gtest/gtest.h>

#include "krx/core/location.h"
#include "support/reset_all.h"

namespace {

constexpr GalaxyLocation kHere = {{0, 0, 0}, {1, 2, 3}, {4, 5, 6}};

// kHere with one of its nine words (quadrant x, y, z, sector x, y, z, system
// x, y, z) replaced.
GalaxyLocation withWord(int word, i32 value) {
    GalaxyLocation l = kHere;
    i32* triples[] = {l.quadrant, l.sector, l.system};
    triples[word / 3][word % 3] = value;
    return l;
}

class GalaxyLocationTest : public testsupport::ModuleTest {};

TEST_F(GalaxyLocationTest, ComparesByEachRule) {
    struct Case {
        const char* what;
        GalaxyLocation a, b;
        bool same;                 // sameGalaxyLocation
        bool sameSectorAndSystem;  // sameSectorAndSystem
    };
    const Case cases[] = {
        // The same nine words are the same place by both rules.
        {"identical", kHere, kHere, true, true},
        // The quadrant counts word for word only.
        {"quadrant differs", kHere, withWord(1, 9), false, true},
        // Bits above the low four count word for word only.
        {"sector x plus 16", kHere, withWord(3, 1 + 16), false, true},
        {"system z plus 32", kHere, withWord(8, 6 + 32), false, true},
        // -1 has 15 in its low four bits.
        {"system x -1 against 15", withWord(6, 15), withWord(6, -1), false, true},
        // A difference in the low four bits counts by both rules.
        {"sector y differs", kHere, withWord(4, 7), false, false},
        {"system y differs", kHere, withWord(7, 0), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sameGalaxyLocation(c.a, c.b), c.same);
        EXPECT_EQ(sameGalaxyLocation(c.b, c.a), c.same);
        EXPECT_EQ(sameSectorAndSystem(c.a, c.b), c.sameSectorAndSystem);
        EXPECT_EQ(sameSectorAndSystem(c.b, c.a), c.sameSectorAndSystem);
    }
}

TEST_F(GalaxyLocationTest, AnyOfTheNineWordsMakesADifference) {
    for (int word = 0; word < 9; ++word) {
        SCOPED_TRACE(word);
        const GalaxyLocation other = withWord(word, 11);
        EXPECT_FALSE(sameGalaxyLocation(kHere, other));
        // Only the quadrant's three words are passed over by the other rule.
        EXPECT_EQ(sameSectorAndSystem(kHere, other), word < 3);
    }
}

TEST_F(GalaxyLocationTest, KeptFormHasQuadrantZeroAndFourBitIndices) {
    const i32 sector[3] = {17, -1, 15};
    const i32 system[3] = {0, 31, 0x7FFFFFFF};
    const GalaxyLocation kept = galaxyLocationKept(sector, system);
    const GalaxyLocation expected = {{0, 0, 0}, {1, 15, 15}, {0, 15, 15}};
    EXPECT_TRUE(sameGalaxyLocation(kept, expected));

    const i32 quadrant[3] = {7, 8, 9};
    const GalaxyLocation given = galaxyLocationOf(quadrant, sector, system);
    const GalaxyLocation raw = {{7, 8, 9}, {17, -1, 15}, {0, 31, 0x7FFFFFFF}};
    EXPECT_TRUE(sameGalaxyLocation(given, raw));
    EXPECT_TRUE(sameSectorAndSystem(given, kept));
}

}  // namespace

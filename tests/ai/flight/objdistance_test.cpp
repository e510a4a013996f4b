/*
 * Checks that the distance between two ships is taken from their objects' positions.
 */
#include "ai/flight/objdistance.h"

#include <gtest/gtest.h>

#include "engine3d/object.h"
#include "ship/core/ship.h"

namespace {

TEST(AIObjectDistanceTest, BetweenThePositionsOfTheShipsObjects) {
    Object3D objectA{}, objectB{};
    objectA.position = {1.5f, -2.0f, 100.0f};
    objectB.position = {4.5f, 2.0f, 100.0f};
    ShipRecord a{}, b{};
    a.object = &objectA;
    b.object = &objectB;
    // Offsets of 3, 4 and 0 give sqrt(9 + 16) = 5, exact in binary.
    EXPECT_EQ(AIObjectDistance(&a, &b), 5.0);
    EXPECT_EQ(AIObjectDistance(&b, &a), 5.0);
}

}  // namespace

// Ships for the tests of the travel behaviours (go to, flee, follow, cruise,
// hide): a ship of the list with an agent, its AI on, radius 20, top speed
// 100, accelerations 20, turn rates 1 and turn accelerations 2, unturned or
// turned so that its nose points along a direction; the frame clock at
// 50 ms steps.
#pragma once

#include <cmath>

#include "ai/agent_ships.h"
#include "ai/ai_test_support.h"
#include "ai/flight/flight_loop.h"
#include "ai/flight/shipagent.h"
#include "ai/plans/shipai.h"
#include "aimath/rotation.h"

namespace aitest {

class TravelTest : public aitest::FlyerTest {
protected:
    // Turns the ship so that its forward axis points along d.
    static void face(ShipRecord* ship, const Vector3d& d) {
        Matrix3d m(ship->object->orientation.m);
        RotateToFace(m, d);
        for (int i = 0; i < 9; ++i)
            ship->object->orientation.m[i] = static_cast<float>(m.rows[i / 3][i % 3]);
    }
    static void place(ShipRecord* ship, const Vector3d& at) {
        ship->object->position = {static_cast<float>(at.x), static_cast<float>(at.y),
                                  static_cast<float>(at.z)};
    }
    static Vector3d positionOf(const ShipRecord* ship) { return Widen(ship->object->position); }
    static Vector3d forwardOf(const ShipRecord* ship) {
        return Matrix3d(ship->object->orientation.m).Column(2);
    }
};

// Vectors equal within eps, with both printed on failure.
inline testing::AssertionResult near(const Vector3d& a, const Vector3d& b, double eps = 1e-9) {
    if ((a - b).Length() <= eps) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs ("
                                       << b.x << ", " << b.y << ", " << b.z << ")";
}

}  // namespace aitest

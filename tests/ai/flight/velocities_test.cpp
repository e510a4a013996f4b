// Motion from the pose history: steady motion and turning give their exact
// rates, a history without steps falls back to the 3D object's velocity,
// and the update order of the ship list with ships in tractor beams.
#include "ai/flight/velocities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "ai/ai_test_support.h"
#include "ai/shipinfo/built_ship.h"
#include "aimath/rotation.h"

namespace {

using aitest::AITest;
using combattest::BuiltShip;

class VelocitiesTest : public AITest {};

Matrix3 turnAboutY(double angle) {
    const Matrix3d m = RotationFromAxisAngle(Vector3d(0, angle, 0));
    Matrix3 out;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out.m[i * 3 + j] = static_cast<float>(m[i][j]);
    return out;
}

// The history of three poses, oldest first, and the two step lengths.
void setHistory(BuiltShip& built, const Point3D (&positions)[3], const Matrix3 (&turns)[3],
                i32 older, i32 newer) {
    for (int i = 0; i < 3; ++i) {
        built.ship.historyPosition[i] = positions[i];
        built.ship.historyOrientation[i] = turns[i];
    }
    built.ship.historyDelta[0] = older;
    built.ship.historyDelta[1] = newer;
    built.object.position = positions[2];
    built.object.orientation = turns[2];
}

TEST_F(VelocitiesTest, SteadyMotionAsATable) {
    Matrix3 still;
    matIdentity(&still);
    struct Case {
        const char* name;
        Point3D positions[3];
        i32 older, newer;
        Vector3d velocity, acceleration;
    };
    const Case cases[] = {
        // 2 units a step of 0.5 s along x: 4 a second, no acceleration.
        {"constant velocity", {{0, 0, 0}, {2, 0, 0}, {4, 0, 0}}, 500, 500, {4, 0, 0}, {0, 0, 0}},
        // 1, then 2 units in 0.5 s: 2, then 4 a second; (4 - 2) / 0.5.
        {"constant acceleration",
         {{0, 0, 0}, {0, 1, 0}, {0, 3, 0}},
         500,
         500,
         {0, 4, 0},
         {0, 4, 0}},
        // Steps of different lengths: 3 units in 0.25 s after 3 in 0.75 s.
        {"uneven steps", {{0, 0, 0}, {0, 0, 3}, {0, 0, 6}}, 750, 250, {0, 0, 12}, {0, 0, 32}},
        // One recorded step: no acceleration.
        {"one step", {{5, 5, 5}, {0, 0, 0}, {0, 0, 1}}, 0, 250, {0, 0, 4}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        BuiltShip built;
        setHistory(built, c.positions, {still, still, still}, c.older, c.newer);
        Vector3d velocity, acceleration, spin;
        ComputeObjectVelocities(&built.ship, velocity, acceleration, spin);
        EXPECT_EQ(velocity, c.velocity) << c.name;
        EXPECT_EQ(acceleration, c.acceleration) << c.name;
        EXPECT_EQ(spin, Vector3d()) << c.name;
    }
}

TEST_F(VelocitiesTest, TurningWhileFlyingAheadGivesItsRates) {
    // A quarter of a radian per 0.5 s step about y while flying 10 units a
    // step along its own nose: 20 a second forward in its own frame, no
    // acceleration, 0.5 rad/s about y.
    const double step = 0.25;
    const Matrix3 turns[3] = {turnAboutY(0), turnAboutY(step), turnAboutY(2 * step)};
    Point3D positions[3] = {{0, 0, 0}, {}, {}};
    for (int i = 1; i < 3; ++i) {
        // Each step moves 10 along the nose of the pose it ends in.
        const Point3D& p = positions[i - 1];
        const float* m = turns[i].m;
        positions[i] = {p.x + 10 * m[2], p.y + 10 * m[5], p.z + 10 * m[8]};
    }
    BuiltShip built;
    setHistory(built, positions, turns, 500, 500);
    Vector3d velocity, acceleration, spin;
    ComputeObjectVelocities(&built.ship, velocity, acceleration, spin);
    EXPECT_NEAR((velocity - Vector3d(0, 0, 20)).Length(), 0.0, 1e-5);
    EXPECT_NEAR(acceleration.Length(), 0.0, 1e-4);
    EXPECT_NEAR((spin - Vector3d(0, 0.5, 0)).Length(), 0.0, 1e-6);
}

TEST_F(VelocitiesTest, NoRecordedStepGivesTheObjectsOwnVelocity) {
    BuiltShip built;
    built.object.localVelocity = {1, 2, 3};
    built.ship.historyDelta[0] = 500;
    built.ship.historyDelta[1] = 0;
    built.ship.historyPosition[0] = {100, 0, 0};
    Vector3d velocity, acceleration(9, 9, 9), spin(9, 9, 9);
    ComputeObjectVelocities(&built.ship, velocity, acceleration, spin);
    EXPECT_EQ(velocity, Vector3d(1, 2, 3));
    EXPECT_EQ(acceleration, Vector3d());
    EXPECT_EQ(spin, Vector3d());
}

TEST_F(VelocitiesTest, UpdateOrderWithTractorBeams) {
    // The list: first, holder (holding held), stranger-free ships, held,
    // last. The held ship updates at its holder's place.
    ShipRecord* first = shipAlloc();
    ShipRecord* holder = shipAlloc();
    ShipRecord* middle = shipAlloc();
    ShipRecord* held = shipAlloc();
    ShipRecord* last = shipAlloc();
    holder->tractorTarget = held;
    held->tractoredBy = holder;
    ShipRecord outside{};  // not in the list
    struct Case {
        const char* name;
        const ShipRecord* a;
        const ShipRecord* b;
        int before;
    };
    const Case cases[] = {
        {"list order", first, last, 1},
        {"reverse order", last, first, 0},
        // The held ship takes its holder's place, before the middle ship.
        {"held before middle", held, middle, 1},
        {"middle after held", middle, held, 0},
        {"first before held", first, held, 1},
        // The holder itself is never found.
        {"holder before last", holder, last, 0},
        {"first before holder", first, holder, 0},
        // A ship outside the list.
        {"stranger first", &outside, last, 0},
        {"stranger second", first, &outside, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ShipUpdatedBefore(c.a, c.b), c.before) << c.name;
}

// The update order kept over the list and its links answers as the walk of
// the list does, while links are made, broken and copied by direct writes
// between the questions (a ship holding itself, chains, a holder and its
// held ship out of step) and ships move to the head of the list or join it.
TEST_F(VelocitiesTest, TheKeptUpdateOrderAnswersAsTheWalkOfTheList) {
    std::mt19937 random(20261216);
    std::vector<ShipRecord*> ships;
    for (int i = 0; i < 10; ++i) ships.push_back(shipAlloc());
    ShipRecord outside{};  // not in the list
    const auto anyShip = [&] {
        return ships[std::uniform_int_distribution<size_t>(0, ships.size() - 1)(random)];
    };
    // The walk of the list itself.
    const auto walk = [](const ShipRecord* a, const ShipRecord* b) {
        bool metA = false, metB = false;
        for (const ShipRecord* ship = shipGetNext(nullptr); ship; ship = ship->next) {
            const ShipRecord* key = ship;
            if (ship->tractoredBy && ship->tractoredBy != ship) key = nullptr;
            if (ship->tractorTarget) key = ship->tractorTarget;
            if (!key) continue;
            if (key == a) {
                if (metB) return 0;
                metA = true;
            }
            if (key == b) {
                if (metA) return 1;
                metB = true;
            }
        }
        return 0;
    };
    std::uniform_int_distribution<int> changeOf(0, 6);
    for (int round = 0; round < 300; ++round) {
        ShipRecord* ship = anyShip();
        switch (changeOf(random)) {
            case 0: {  // a link made, the held ship told or not
                ShipRecord* held = anyShip();
                ship->tractorTarget = held;
                if (random() % 2) held->tractoredBy = ship;
                break;
            }
            case 1:
                ship->tractorTarget = nullptr;
                break;
            case 2:
                ship->tractoredBy = random() % 2 ? ship : nullptr;
                break;
            case 3:
                ship->tractoredBy = anyShip()->tractorTarget;
                break;
            case 4:
                shipMoveToHead(ship);
                break;
            case 5:
                if (ships.size() < 16) ships.push_back(shipAlloc());
                break;
            default:
                break;  // asked again unchanged
        }
        std::vector<const ShipRecord*> asked(ships.begin(), ships.end());
        asked.push_back(&outside);
        asked.push_back(nullptr);
        for (const ShipRecord* a : asked)
            for (const ShipRecord* b : asked)
                ASSERT_EQ(ShipUpdatedBefore(a, b), walk(a, b)) << "round " << round;
    }
}

}  // namespace

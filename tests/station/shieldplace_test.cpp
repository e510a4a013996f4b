// A ship's shield object stays on the ship: a ship moved by a script (as
// the placing operations move it, through shipSetPosition) takes its
// shield along at its next update, and a torpedo fired at it meets the
// shield there instead of passing through where the shield was left.
#include <gtest/gtest.h>

#include "engine3d/object.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/core/update.h"
#include "ship/effects/shield.h"
#include "ship/weapons/shot.h"
#include "ship/weapons_fixture.h"
#include "station/scan.h"

namespace {

using weapontest::WeaponsTest;

constexpr Point3D kForward{0, 0, 1};

class ShieldPlaceTest : public WeaponsTest {
protected:
    static bool shotsInFlight() { return shotGetNext(nullptr) || shotFirstPending(); }
    static void expectAt(const Object3D* o, Point3D p, const char* what) {
        EXPECT_FLOAT_EQ(o->position.x, p.x) << what;
        EXPECT_FLOAT_EQ(o->position.y, p.y) << what;
        EXPECT_FLOAT_EQ(o->position.z, p.z) << what;
    }
};

TEST_F(ShieldPlaceTest, AShipMovedByAScriptTakesItsShieldAlong) {
    ShipRecord* launcher = armedShip("Launcher", {0, 300, 0}, false);
    ShipRecord* target = armedShip("Target", {0, 0, 600});
    ASSERT_NE(target->shield, nullptr);
    const Object3D* shield = target->shield->object;
    // Into the launcher's line of fire, turned a quarter about y.
    shipSetPosition(target, 0, 300, 600);
    target->object->orientation = Matrix3{{0, 0, 1, 0, 1, 0, -1, 0, 0}};
    expectAt(shield, {0, 0, 600}, "left behind until the update");
    shipUpdateAll();
    expectAt(shield, {0, 300, 600}, "on the ship");
    for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(shield->orientation.m[i], target->object->orientation.m[i]) << i;

    shotFireIfReady(launcher, 0, &kForward);
    for (int i = 0; i < 80 && shotsInFlight(); ++i) step();
    EXPECT_FALSE(shotsInFlight());
    EXPECT_GT(shieldRippleCount(target->shield), 0) << "the torpedo met the shield";
    EXPECT_LT(health(target, "ShieldStarboard"), 1.0f) << "the facing towards the launcher";
    EXPECT_FLOAT_EQ(health(target, "ShieldAft"), 1.0f);
}

TEST_F(ShieldPlaceTest, TheSettersPlaceOnlyAShieldThatExists) {
    ShipRecord* ship = armedShip("Ship", {0, 0, 0});
    shieldSetPosition(ship->shield, Point3D{1, 2, 3});
    expectAt(ship->shield->object, {1, 2, 3}, "moved");
    const Matrix3 turned{{0, 1, 0, -1, 0, 0, 0, 0, 1}};
    shieldSetOrientation(ship->shield, turned);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(ship->shield->object->orientation.m[i], turned.m[i]);
    // Nothing for no record, or a record without its object.
    shieldSetPosition(nullptr, Point3D{1, 2, 3});
    shieldSetOrientation(nullptr, turned);
    ShieldRecord bare{};
    shieldSetPosition(&bare, Point3D{1, 2, 3});
    shieldSetOrientation(&bare, turned);
}

}  // namespace

// Collision response: the elastic exchange as a table, the immovable ship
// and a ship against a planet.
#include "ship/weapons/collision.h"
#include "krx/core/textfield.h"

#include <cmath>
#include <vector>

#include "engine3d/motion.h"
#include "engine3d/object.h"
#include "ship/core/ship.h"
#include "space/space_fixture.h"
#include "space/world/objmgr.h"
#include "upper_fake.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

Matrix3d identity() { return Matrix3d().SetIdentity(); }

// Energy of the motion relative to `centre`, which is the velocity of the common centre of mass
// and not a position. A collision that keeps momentum can't change the rest of the energy, so the
// share lost is measured on this part.
double energy(const Vector3d& a, const Vector3d& b, const Vector3d& centre, double ma, double mb) {
    const Vector3d ua = a - centre, ub = b - centre;
    return 0.5 * (ma * ua.LengthSquared() + mb * ub.LengthSquared());
}

void expectNear(const Vector3d& got, const Vector3d& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-9) << what;
    EXPECT_NEAR(got.y, want.y, 1e-9) << what;
    EXPECT_NEAR(got.z, want.z, 1e-9) << what;
}

TEST(Collision, TheElasticResponseAsATable) {
    struct Case {
        const char* what;
        Vector3d pa, va, pb, vb;
        double ma, mb;
        // The call returns changes, so the loop adds them to the old velocities before comparing
        // with these.
        Vector3d wantA, wantB;  // new world velocities
    };
    // Whether the bodies approach is judged along the line of centres. Coincident centres have no
    // such line, so nothing happens although the velocities are opposed. In the last case the line
    // is y: the velocities along it, 0 and -6, change places, and the shared 4 along x is left
    // alone.
    const Case cases[] = {
        {"moving apart: nothing",
         {0, 0, 0},
         {-1, 0, 0},
         {10, 0, 0},
         {1, 0, 0},
         1,
         1,
         {-1, 0, 0},
         {1, 0, 0}},
        {"overlapping, apart: nothing",
         {0, 0, 0},
         {-1, 0, 0},
         {1, 0, 0},
         {0, 0, 0},
         1,
         1,
         {-1, 0, 0},
         {0, 0, 0}},
        {"at rest to each other: nothing",
         {0, 0, 0},
         {3, 0, 0},
         {10, 0, 0},
         {3, 0, 0},
         1,
         1,
         {3, 0, 0},
         {3, 0, 0}},
        {"coincident centres: nothing",
         {4, 4, 4},
         {5, 0, 0},
         {4, 4, 4},
         {-5, 0, 0},
         1,
         1,
         {5, 0, 0},
         {-5, 0, 0}},
        {"head-on, equal masses: reversed at full speed",
         {0, 0, 0},
         {5, 0, 0},
         {10, 0, 0},
         {-5, 0, 0},
         8,
         8,
         {-5, 0, 0},
         {5, 0, 0}},
        {"head-on onto one at rest",
         {0, 0, 0},
         {4, 0, 0},
         {0, 10, 0},
         {4, -6, 0},
         1,
         1,
         {4, -6, 0},
         {4, 0, 0}},
    };
    for (const Case& c : cases) {
        Vector3d da, db;
        // With both orientations the identity, a change in the body's own frame equals the change
        // in the world.
        collisionElastic(c.pa, c.va, identity(), 1.0, c.ma, c.pb, c.vb, identity(), 1.0, c.mb, &da,
                         &db);
        expectNear(c.va + da, c.wantA, c.what);
        expectNear(c.vb + db, c.wantB, c.what);
    }
}

TEST(Collision, AGlancingContactKeepsTheTangentialMotionAndLosesAtMostHalfTheEnergy) {
    struct Case {
        double degrees;  // of the approach from the line of centres
    };
    // The share of energy kept is 1 - angle / 180: about 0.944 at 10 degrees, 0.75 at 45 and 0.556
    // at 80. At 89.9 it is just above 0.5, the limit that a purely sideways pass approaches.
    for (const Case c : {Case{10}, Case{45}, Case{80}, Case{89.9}}) {
        const double a = c.degrees * kPi / 180.0;
        const Vector3d va(10 * std::cos(a), 0, 10 * std::sin(a)), vb(0, 0, 0);
        // The centres are 20 apart and the radii are 10 each, so the spheres just touch, and x is
        // the normal direction.
        const Vector3d pa(0, 0, 0), pb(20, 0, 0);
        Vector3d da, db;
        collisionElastic(pa, va, identity(), 10, 1000, pb, vb, identity(), 10, 1000, &da, &db);
        // The plain mean is the velocity of the centre of mass just because the masses are equal;
        // others would need weighting. For the same reason the sum of the velocities can stand for
        // the momentum below.
        const Vector3d centre = (va + vb) * 0.5;
        const Vector3d na = va + da, nb = vb + db;
        const Vector3d before = va - centre, after = na - centre;
        EXPECT_LT(after.x * before.x, 0.0) << c.degrees << ": the normal part reverses";
        EXPECT_GT(after.z * before.z, 0.0) << c.degrees << ": the tangential part keeps its way";
        expectNear(na + nb, va + vb, "momentum");
        const double kept = energy(na, nb, centre, 1000, 1000) / energy(va, vb, centre, 1000, 1000);
        EXPECT_NEAR(kept, 1.0 - a / kPi, 1e-9) << c.degrees;
        EXPECT_GE(kept, 0.5) << c.degrees;
    }
}

TEST(Collision, ChangesComeBackInEachBodysOwnFrame) {
    // B is turned a quarter about y: its own x is the world's -z.
    const Matrix3d turned(0, 0, 1, 0, 1, 0, -1, 0, 0);
    Vector3d da, db;
    collisionElastic({0, 0, 0}, {5, 0, 0}, identity(), 1, 1, {10, 0, 0}, {-5, 0, 0}, turned, 1, 1,
                     &da, &db);
    expectNear(turned * db, {10, 0, 0}, "B's change turned into the world");
}

// Fixture for the response on whole ships. The fake upper layers answer whether a ship is
// immovable and note who was asked.
class CollisionShips : public spacetest::SpaceTest {
protected:
    void SetUp() override {
        SpaceTest::SetUp();
        shiptest::installUpperLayersFake();
    }
    // The ship module's release frees the ship's object.
    ShipRecord* ship(const char* name, Point3D at, Point3D velocity, float radius) {
        // The ship is put together by hand without a class, so a test controls name, position,
        // velocity and radius, and everything else stays as shipAlloc leaves it.
        ShipRecord* s = shipAlloc();
        copyTextField(s->name, name);
        s->object = objectCreate();
        objectSetPositionV(s->object, &at);
        s->object->localVelocity = velocity;
        s->radius = radius;
        return s;
    }
};

TEST_F(CollisionShips, AnImmovableShipStaysAndTheOtherIsReversedExactly) {
    ShipRecord* wall = ship("Wall", {0, 0, 0}, {0, 0, 3}, 50);
    ShipRecord* ram = ship("Ram", {0, 0, 90}, {1, 2, -7}, 50);
    shiptest::upperLayers().immovable.insert(wall);
    // Starts at -1 so that the 0 expected for the wall must have been written by the call.
    double ia = -1, ib = -1;
    collisionResponse(wall, ram, &ia, &ib);
    EXPECT_EQ(ia, 0.0);
    // The change is minus twice the ram's own velocity (1, 2, -7) on all three axes, not just
    // along the line of centres, and the wall's own speed of 3 doesn't enter into it. The impact
    // is the length of that change, sqrt(216).
    EXPECT_FLOAT_EQ(ram->motionB[0], -2.0f);
    EXPECT_FLOAT_EQ(ram->motionB[1], -4.0f);
    EXPECT_FLOAT_EQ(ram->motionB[2], 14.0f);
    EXPECT_NEAR(ib, std::sqrt(4.0 + 16.0 + 196.0), 1e-6);
    EXPECT_EQ(wall->motionB[2], 0.0f);
    EXPECT_EQ(shiptest::upperLayers().immovableAsked, (std::vector<const ShipRecord*>{wall, ram}))
        << "the AI is asked about both ships";
    // The collision velocity adds up; the last change is replaced.
    collisionResponse(ram, wall, &ib, &ia);
    // The arguments are swapped this time, which must make no difference. The same 14 comes out
    // again, so the first call left the ram's localVelocity as it was.
    EXPECT_FLOAT_EQ(ram->motionB[2], 28.0f);
    EXPECT_FLOAT_EQ(ram->motionA[2], 14.0f);
    // Movable again, it takes part again.
    shiptest::upperLayers().immovable.erase(wall);
    collisionResponse(wall, ram, &ia, &ib);
    // The pair still closes at 3 + 7 = 10, so the elastic exchange now gives the former wall a
    // share.
    EXPECT_GT(ia, 0.0);
}

TEST_F(CollisionShips, TheAIIsAskedAboutBothShipsAndTheirImpacts) {
    ShipRecord* a = ship("A", {0, 0, 0}, {0, 0, 5}, 10);
    ShipRecord* b = ship("B", {0, 0, 15}, {0, 0, -5}, 10);
    double ia = 0, ib = 0;
    collisionResponse(a, b, &ia, &ib);
    EXPECT_EQ(shiptest::upperLayers().immovableAsked, (std::vector<const ShipRecord*>{a, b}));
    // Two ships of equal radius meet head-on and each goes from 5 to 5 the other way, a change of
    // 10.
    EXPECT_NEAR(ia, 10.0, 1e-5);
    EXPECT_NEAR(ib, 10.0, 1e-5);
    EXPECT_FLOAT_EQ(a->motionA[2], -10.0f);
}

TEST_F(CollisionShips, APlanetMovesTheShipButIsNeverMoved) {
    ShipRecord* s = ship("Ship", {0, 0, 0}, {0, 0, 20}, 10);
    Object3D* body = objectCreate();
    objectSetPosition(body, 0, 0, 5000);
    // The surfaces are still 990 apart: the response takes the contact as given and doesn't test
    // the distance.
    body->radius = 4000;
    body->localVelocity = Point3D{0, 0, -1};
    SpaceObject* planet = objmgrAddExternal(body, kObjPlanet);
    double impact = 0;
    collisionResponseObject(s, planet, &impact);
    // The planet's mass is so much larger that the ship bounces back off
    // the planet's own motion: 20 + 1 closing speed, reversed.
    EXPECT_NEAR(s->motionA[2], -42.0, 1e-3);
    EXPECT_NEAR(impact, 42.0, 1e-3);
    EXPECT_EQ(body->localVelocity.z, -1.0f);
    EXPECT_EQ(body->position.z, 5000.0f);
}

}  // namespace

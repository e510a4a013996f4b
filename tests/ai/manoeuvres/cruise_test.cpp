// The nearby-body search (types, the radius itself, ties in registry
// order), the process that looks once (and fails cleanly without an output
// to write), and cruising straight ahead.
#include "ai/manoeuvres/cruise.h"

#include <gtest/gtest.h>

#include <vector>

#include "ai/manoeuvres/travel_ships.h"
#include "engine3d/object.h"
#include "space/world/objmgr.h"

namespace {

using aitest::near;

class CruiseTest : public aitest::TravelTest {
protected:
    void SetUp() override {
        TravelTest::SetUp();
        ship = flyer("Scout", {1000, 0, 0});
    }
    // A body of the type at the point, linked at the head of the registry.
    static SpaceObject* body(int type, const Vector3d& at) {
        Object3D* object = objectCreate();
        object->position = {static_cast<float>(at.x), static_cast<float>(at.y),
                            static_cast<float>(at.z)};
        return objmgrAddExternal(object, type);
    }

    ShipRecord* ship = nullptr;
};

TEST_F(CruiseTest, TheClosestBodyAsATable) {
    struct Body {
        int type;
        Vector3d at;  // from the ship
    };
    struct Case {
        const char* name;
        std::vector<Body> bodies;  // in the order made (the registry's is reversed)
        double radius;
        int found;  // index into bodies, -1 for none
        double distance;
    };
    const Case cases[] = {
        {"a moon nearer than a planet wins",
         {{kObjPlanet, {0, 0, 3000}}, {kObjMoon, {0, 2000, 0}}},
         20000,
         1,
         2000},
        {"a sun qualifies", {{kObjSun, {0, 0, -5000}}}, 20000, 0, 5000},
        {"an asteroid never, however near",
         {{kObjAsteroid, {0, 0, 10}}, {kObjPlanet, {0, 0, 9000}}},
         20000,
         1,
         9000},
        {"other kinds never", {{kObjBackground, {0, 0, 10}}, {kObjBelt, {10, 0, 0}}}, 20000, -1, 0},
        {"exactly at the radius as the first candidate",
         {{kObjPlanet, {0, 0, 20000}}},
         20000,
         0,
         20000},
        {"beyond the radius", {{kObjPlanet, {0, 0, 20001}}}, 20000, -1, 0},
        // The later made is the earlier in the registry: it wins the tie.
        {"a tie goes to registry order",
         {{kObjPlanet, {0, 0, 4000}}, {kObjMoon, {4000, 0, 0}}},
         20000,
         1,
         4000},
        {"radius 0 and nothing on the ship", {{kObjPlanet, {0, 0, 1}}}, 0, -1, 0},
        {"radius 0 and a body exactly on the ship", {{kObjPlanet, {}}}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        objmgrDeleteAll();
        std::vector<SpaceObject*> made;
        for (const Body& b : c.bodies) made.push_back(body(b.type, Vector3d(1000, 0, 0) + b.at));
        double distance = -1.0;
        SpaceObject* found = FindClosestNearbyPlanet(ship, c.radius, distance);
        EXPECT_EQ(found, c.found < 0 ? nullptr : made[c.found]);
        EXPECT_DOUBLE_EQ(distance, c.distance);

        // The process hands on the same body and ends at once.
        RRSVar* out = ShipVar(ship);  // a pointer variable the search overwrites
        RFindClosestNearbyPlanet search(ShipVar(ship), DoubleVar(c.radius), out);
        EXPECT_EQ(search.Run(), c.found < 0 ? kFailed : kSucceeded);
        EXPECT_EQ(search.Output()->GetPointer(0), found);
    }
}

TEST_F(CruiseTest, ThePlanLibrarysFormFindsTheSameBody) {
    SpaceObject* moon = body(kObjMoon, {1000, 0, 9000});
    SpaceObject* planet = nullptr;
    double distance = 0.0;
    FindClosestPlanet(ship, planet, 10000.0, distance);
    EXPECT_EQ(planet, moon);
    EXPECT_DOUBLE_EQ(distance, 9000.0);
    FindClosestPlanet(ship, planet, 8999.0, distance);
    EXPECT_EQ(planet, nullptr);
    EXPECT_EQ(distance, 0.0);
}

TEST_F(CruiseTest, WithoutAnOutputTheSearchFailsInsteadOfThrowing) {
    body(kObjPlanet, {1000, 0, 100});
    RProcess search("RFindClosestNearbyPlanet", &RFindClosestNearbyPlanet::Routine,
                    RRSVarList(ShipVar(ship), DoubleVar(20000.0)), std::nullopt, nullptr);
    EXPECT_EQ(search.Run(), kFailed);
    EXPECT_TRUE(logged("RFindClosestNearbyPlanet: no output\n"));
    // A missing radius is 0.0.
    RFindClosestNearbyPlanet noRadius(ShipVar(ship), nullptr, PointVar({}));
    EXPECT_EQ(noRadius.Run(), kFailed);
}

TEST_F(CruiseTest, CruisingIsOneTopSpeedStepAlongTheNose) {
    face(ship, {0, 1, 0});
    RCruise cruise(ShipVar(ship), PointVar({}), PointVar({}));
    EXPECT_EQ(cruise.Run(), kRunning);
    EXPECT_TRUE(near(cruise.Output()->GetVector3(0), Vector3d(1000, 5, 0), 1e-6));
    EXPECT_TRUE(near(cruise.Output()->GetVector3(1), Vector3d(0, 1, 0), 1e-6));
    EXPECT_TRUE(logged("RCruise RUNNING\n"));
    // Top speed 0 holds the position, the nose still the direction.
    ship->maxVelocity = 0.0f;
    cruise.Run();
    EXPECT_TRUE(near(cruise.Output()->GetVector3(0), Vector3d(1000, 0, 0), 1e-6));
    EXPECT_TRUE(near(cruise.Output()->GetVector3(1), Vector3d(0, 1, 0), 1e-6));
}

}  // namespace

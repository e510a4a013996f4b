// A fixture for the beam and torpedo tests: the "Zelt" beam template from
// the object-directory writer, a torpedo sprite from the PCX writer, and
// armed ships read from a definition of the .shp writer (Hull, Shields with
// six facings, Zeltors and Photons with one mount each) given by hand what
// ship creation would give them: a hull box in a scene, the beam mount and
// torpedo tube on it, a shield mesh with its facing map, one damage area.
#pragma once

#include <string>
#include <vector>

#include "engine3d/math3d.h"
#include "space_fixture.h"

struct ShipRecord;
struct Object3D;
struct LwScene;
struct ShieldRecord;

namespace weapontest {

constexpr float kHullHalf = 20.0f;  // the hull box runs -20..20 on every axis
constexpr float kShieldRadius = 60.0f;

struct DamageSeen {
    std::string ship;
    int amount;
    int weaponKind;
    std::string attacker;
};

class WeaponsTest : public spacetest::SpaceTest {
public:
    // The damage callbacks seen since the test started.
    static std::vector<DamageSeen>& damages();

protected:
    void SetUp() override;
    void TearDown() override;

    // An armed ship at a point, facing +z, in the current star system.
    ShipRecord* armedShip(const char* name, Point3D at, bool shielded = true);
    // One simulation step of the weapons and the collision pass.
    void step();
    ShieldRecord* shieldOf(const ShipRecord* ship) const;
    Object3D* hullOf(const ShipRecord* ship) const;
    // The health of a resource of the ship found by name.
    static float health(const ShipRecord* ship, const char* resource);

    struct Armed {
        ShipRecord* ship;
        Object3D* hull;
        LwScene* scene;
    };
    std::vector<Armed> armed;
};

}  // namespace weapontest

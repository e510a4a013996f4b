// A fixture for the beam and torpedo tests: the "Zelt" beam template from
// the object-directory writer, a torpedo sprite from the PCX writer, and
// ships of the class "wpn" made by ship creation from a class description
// of the ship writers: a hull box 40 on a side with its beam mount and
// torpedo tube on its front face, a shield of radius 60 whose six facings
// are resources, Zeltors and Photons with one mount each, and one damage
// area over the hull that damages the Hull resource.
#pragma once

#include <string>
#include <vector>

#include "engine3d/math3d.h"
#include "space/space_fixture.h"

struct ShipRecord;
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

    // A ship of the class at a point, facing +z, in the current star
    // system; without `shielded` its Shields are off.
    ShipRecord* armedShip(const char* name, Point3D at, bool shielded = true);
    // One simulation step of the weapons and the collision pass.
    void step();
    ShieldRecord* shieldOf(const ShipRecord* ship) const;
    // The health of a resource of the ship found by name.
    static float health(const ShipRecord* ship, const char* resource);
};

}  // namespace weapontest

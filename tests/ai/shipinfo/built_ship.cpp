/*
 * Builds a ship record whose object, mounts and weapon resources live in the same BuiltShip.
 * Mounts go into vectors, and the record's pointer and count are refreshed after each addition.
 * Sub-resources and parts go into deques, where growth at the end leaves earlier addresses valid.
 * Mounts and weapons can be added in either order, since only their indexes pair them.
 */
#include "built_ship.h"
#include "krx/core/textfield.h"

#include <cstdio>

namespace combattest {

namespace {

Matrix3 identity() {
    Matrix3 m;
    matIdentity(&m);
    return m;
}

}  // namespace

BuiltShip::BuiltShip() {
    copyTextField(ship.name, "Built");
    object.orientation = identity();
    ship.object = &object;
}

int BuiltShip::addBank(Point3D start, Point3D direction, float arc, Object3D* part) {
    banks_.push_back(WeaponMount{});
    WeaponMount& m = banks_.back();
    m.start = start;
    m.direction = direction;
    m.arc = arc;
    m.part = part;
    // push_back may move the whole array, so the pointer is taken again each time; a mount's
    // address kept from before the call may no longer hold.
    ship.beamMounts = banks_.data();
    ship.beamCount = static_cast<i16>(banks_.size());
    return ship.beamCount - 1;
}

int BuiltShip::addTube(Point3D start, Point3D direction, float arc, Object3D* part) {
    tubes_.push_back(WeaponMount{});
    WeaponMount& m = tubes_.back();
    m.start = start;
    m.direction = direction;
    m.arc = arc;
    m.part = part;
    ship.tubes = tubes_.data();
    ship.tubeCount = static_cast<i16>(tubes_.size());
    return ship.tubeCount - 1;
}

ShipResource* BuiltShip::arm(ShipResource& weapon, std::vector<ShipResource*>& list, int subs,
                             const char* name) {
    copyTextField(weapon.name, name);
    weapon.flags = kResEnabled | kResOn;
    weapon.health = 1.0f;
    for (int i = 0; i < subs; ++i) {
        subs_.push_back(ShipResource{});
        ShipResource& sub = subs_.back();
        std::snprintf(sub.name, sizeof sub.name, "%s %d", name, i + 1);
        sub.flags = kResEnabled | kResOn;
        sub.health = 1.0f;
        sub.parent = &weapon;
        list.push_back(&sub);
    }
    // Taken after the loop, because the list may move while it grows. A second call for the same
    // weapon appends: 2 subs, then 1, give a subCount of 3.
    weapon.subResources = list.empty() ? nullptr : list.data();
    weapon.subCount = static_cast<i32>(list.size());
    return &weapon;
}

ShipResource* BuiltShip::armBeams(int subs) {
    ship.primaryWeapon = arm(primary_, primarySubs_, subs, "Zeltors");
    return ship.primaryWeapon;
}

ShipResource* BuiltShip::armTubes(int subs) {
    ship.secondaryWeapon = arm(secondary_, secondarySubs_, subs, "Photons");
    return ship.secondaryWeapon;
}

ShipResource* BuiltShip::bank(int i) {
    // Without sub-resources every index yields the weapon itself; otherwise an index outside the
    // list makes at() throw.
    return primarySubs_.empty() ? &primary_ : primarySubs_.at(static_cast<size_t>(i));
}

ShipResource* BuiltShip::tube(int i) {
    return secondarySubs_.empty() ? &secondary_ : secondarySubs_.at(static_cast<size_t>(i));
}

Object3D* BuiltShip::addPart(Point3D position, const Matrix3& orientation, Object3D* parent) {
    parts_.push_back(Object3D{});
    Object3D& part = parts_.back();
    part.position = position;
    part.orientation = orientation;
    part.parent = parent;
    return &part;
}

}  // namespace combattest

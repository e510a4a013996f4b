// Ships built field by field for the tests of the AI's ship queries: a
// ship record with its own 3D object (at the origin, unturned), beam banks
// and photon tubes added one by one, and weapon resources with their
// sub-resources, all owned by the test (nothing goes through the ship
// list or the allocator).
#pragma once

#include <deque>
#include <vector>

#include "engine3d/math3d.h"
#include "engine3d/object.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"

namespace combattest {

// A rotation about y: x goes to -z, z to x.
inline Matrix3 quarterTurnAboutY() { return Matrix3{{0, 0, 1, 0, 1, 0, -1, 0, 0}}; }

class BuiltShip {
public:
    BuiltShip();
    BuiltShip(const BuiltShip&) = delete;
    BuiltShip& operator=(const BuiltShip&) = delete;

    // A mount at `start` pointing along `direction` in `part`'s frame (the
    // ship's frame without a part); its index.
    int addBank(Point3D start, Point3D direction, float arc = kBeamArc, Object3D* part = nullptr);
    int addTube(Point3D start, Point3D direction, float arc = kTorpedoArc,
                Object3D* part = nullptr);
    // Binds the primary (secondary) weapon resource, switched on, with
    // `subs` sub-resources that are on too; the sub-resource i backs mount i.
    ShipResource* armBeams(int subs = 0);
    ShipResource* armTubes(int subs = 0);
    // The resource backing bank (tube) i: the sub-resource, or the weapon.
    ShipResource* bank(int i);
    ShipResource* tube(int i);
    // A part whose frame is at `position`, turned by `orientation`, under
    // `parent`.
    Object3D* addPart(Point3D position, const Matrix3& orientation, Object3D* parent);

    ShipRecord ship{};
    Object3D object{};

private:
    ShipResource* arm(ShipResource& weapon, std::vector<ShipResource*>& list, int subs,
                      const char* name);

    std::vector<WeaponMount> banks_, tubes_;
    ShipResource primary_{}, secondary_{};
    std::deque<ShipResource> subs_;
    std::vector<ShipResource*> primarySubs_, secondarySubs_;
    std::deque<Object3D> parts_;
};

}  // namespace combattest

// Ships for the tests of the ship agents and their trackers: records of the
// ship list (shipAlloc), each with a bare 3D object of its own at a point,
// unturned, and a name; and the frame clock stepped by hand.
#pragma once

#include <initializer_list>

#include "engine3d/math3d.h"
#include "engine3d/object.h"
#include "host/headless/headless.h"
#include "krx/core/alloc.h"
#include "krx/core/textfield.h"
#include "shell/frameclock.h"
#include "ship/core/ship.h"

namespace aitest {

class AgentShips {
public:
    // A ship at (x, y, z) named so, appended to the ship list; the ship owns
    // its object, and the list's reset frees both.
    ShipRecord* make(const char* name, float x = 0.0f, float y = 0.0f, float z = 0.0f) {
        Object3D* object = objectCreate();
        matIdentity(&object->orientation);
        object->position = {x, y, z};
        ShipRecord* ship = shipAlloc();
        copyTextField(ship->name, name);
        ship->object = object;
        return ship;
    }
    // Beam banks and photon tubes at the ship's origin pointing along the
    // directions (in the ship's frame), in the ship allocator's blocks as
    // the ship's own.
    static void arm(ShipRecord* ship, std::initializer_list<Point3D> banks,
                    std::initializer_list<Point3D> tubes) {
        ship->beamMounts = mounts(banks);
        ship->beamCount = static_cast<i16>(banks.size());
        ship->tubes = mounts(tubes);
        ship->tubeCount = static_cast<i16>(tubes.size());
    }

private:
    static WeaponMount* mounts(std::initializer_list<Point3D> directions) {
        if (directions.size() == 0) return nullptr;
        auto* list =
            static_cast<WeaponMount*>(TRACKED_MALLOC(sizeof(WeaponMount) * directions.size()));
        WeaponMount* mount = list;
        for (const Point3D& d : directions) {
            *mount = WeaponMount{};
            mount->direction = d;
            mount->arc = kBeamArc;
            ++mount;
        }
        return list;
    }
};

// Frames of `ms` milliseconds each on the fake clock: the AI time step is
// ms / 1000 from then on; nextFrame counts one frame more.
inline void setFrameTime(host::headless::Devices* dev, u32 ms) {
    dev->clock.set(100000);
    frameClockStart();
    frameClockEndStep();
    dev->clock.set(100000 + ms);
    frameClockStart();
}
inline void nextFrame() { frameClockCountFrame(); }

}  // namespace aitest

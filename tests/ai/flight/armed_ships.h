// Ships of the ship list armed for the aiming and fire tests: the agent
// tests' ships (a bare 3D object at a point, unturned) with beam banks and
// photon tubes at points of the ship's frame (on a model part at its
// origin), their weapon resources and
// Sensors bound and on (capacity 0: efficiency 1, never refusing), a
// steady motion written into the pose history, and parts to aim at: a
// resource whose damage area is a bare part with one polygon per given
// centre. The fire requests a ship received are read back from its mounts,
// a beam's speed from what the request sent to the network.
#pragma once

#include <deque>
#include <vector>

#include "ai/agent_ships.h"
#include "ai/shipinfo/attackpoint.h"
#include "ai/shipinfo/mounts.h"
#include "ai/shipinfo/subtarget.h"
#include "aimath/vector3d.h"
#include "engine3d/object.h"
#include "krx/core/alloc.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/core/update.h"
#include "ship/hooks.h"

namespace combattest {

struct Mount {
    Point3D start;
    Point3D direction;
    float arc;
};

// A fire request read back from a mount.
struct Request {
    bool atPoint = false;  // fire along a direction (kMountFireAtPoint)
    bool along = false;    // fire along the mount's own aim (kMountFireAlongAim)
    Vector3d direction;    // from the mount's start to the request's point
    i32 flightMs = 0;
    float speed = 0.0f;
};

// The beam speed of the last fire request at a point, by ship and bank, as
// the request handed it to the network.
struct SentBeam {
    const ShipRecord* ship;
    int bank;
    float speed;
};
inline std::vector<SentBeam>& sentBeams() {
    static std::vector<SentBeam> sent;
    return sent;
}
inline void recordBeamFireAt(ShipRecord* ship, int bank, const Point3D* /*point*/, float speed) {
    for (SentBeam& s : sentBeams()) {
        if (s.ship == ship && s.bank == bank) {
            s.speed = speed;
            return;
        }
    }
    sentBeams().push_back({ship, bank, speed});
}
inline float sentBeamSpeed(const ShipRecord* ship, int bank) {
    for (const SentBeam& s : sentBeams())
        if (s.ship == ship && s.bank == bank) return s.speed;
    return 0.0f;
}

class ArmedShips : public aitest::AgentShips {
public:
    ArmedShips() { sentBeams().clear(); }
    ArmedShips(const ArmedShips&) = delete;
    ArmedShips& operator=(const ArmedShips&) = delete;

    // A ship with the mounts and its weapons and Sensors on.
    ShipRecord* armed(const char* name, Point3D at, const std::vector<Mount>& banks,
                      const std::vector<Mount>& tubes) {
        ShipRecord* ship = make(name, at.x, at.y, at.z);
        ShipNetHooks net = shipNetHooks();
        net.zeltorFireAt = recordBeamFireAt;
        shipSetNetHooks(&net);
        ship->beamMounts = mounts(banks, mountPart());
        ship->beamCount = static_cast<i16>(banks.size());
        ship->tubes = mounts(tubes, mountPart());
        ship->tubeCount = static_cast<i16>(tubes.size());
        ship->primaryWeapon = weapon(ship, "Zeltors", static_cast<int>(banks.size()));
        ship->secondaryWeapon = weapon(ship, "Photons", static_cast<int>(tubes.size()));
        ship->sensors = resource(ship, "Sensors");
        ship->primaryVelocity = 400.0f;
        ship->secondaryVelocity = 200.0f;
        ship->secondaryAcceleration = 60.0f;
        ship->secondaryLifetime = 20000;
        ship->torpedoes = 10;
        ship->radius = 20.0f;
        ship->object->radius = 20.0f;
        return ship;
    }

    // The mount's resource: its own sub-resource of the weapon.
    static ShipResource* bankResource(ShipRecord* ship, int i) {
        return ship->primaryWeapon->subResources[i];
    }
    static ShipResource* tubeResource(ShipRecord* ship, int i) {
        return ship->secondaryWeapon->subResources[i];
    }
    static void recharging(ShipResource* r, float msLeft) {
        r->flags |= kResRecharging;
        r->rechargeRemaining = msLeft;
    }

    // A steady velocity (world units per second, the ship unturned) in the
    // 3D object and in the pose history of two steps of `ms` milliseconds.
    static void moving(ShipRecord* ship, const Vector3d& v, u32 ms) {
        const double s = static_cast<double>(ms) / 1000.0;
        const Point3D p = ship->object->position;
        const Vector3d now(p.x, p.y, p.z);
        const Vector3d middle = now - v * s;
        const Vector3d oldest = middle - v * s;
        ship->historyPosition[2] = p;
        ship->historyPosition[1] = point(middle);
        ship->historyPosition[0] = point(oldest);
        for (Matrix3& m : ship->historyOrientation) m = ship->object->orientation;
        ship->historyDelta[0] = ship->historyDelta[1] = static_cast<i32>(ms);
        ship->object->localVelocity = point(v);
    }

    // A resource named so, whose one damage area is a part of the ship
    // (under no other) with a polygon centred at each point (the ship's
    // frame); its index in the ship's resources.
    int target(ShipRecord* ship, const char* name, const std::vector<Point3D>& centres) {
        ShipResource* r = resource(ship, name);
        parts_.emplace_back();
        Object3D& part = parts_.back();
        matIdentity(&part.orientation);
        polygons_.emplace_back(centres.size());
        std::vector<Polygon3D>& list = polygons_.back();
        for (size_t i = 0; i < centres.size(); ++i) {
            list[i] = Polygon3D{};
            list[i].centre = centres[i];
            list[i].vertexCount = 3;
        }
        part.polygons = list.data();
        part.polygonCount = static_cast<u16>(list.size());
        r->areas = static_cast<PartArea*>(TRACKED_MALLOC(sizeof(PartArea)));
        r->areas[0] = PartArea{&part, Point3D{}, nullptr, static_cast<i32>(centres.size())};
        r->areas[0].polygons =
            static_cast<i32*>(TRACKED_MALLOC(sizeof(i32) * (centres.empty() ? 1 : centres.size())));
        for (size_t i = 0; i < centres.size(); ++i) r->areas[0].polygons[i] = static_cast<i32>(i);
        r->areaCount = 1;
        return ship->resourceCount - 1;
    }

    // The request on bank (tube) i, its direction taken from the ship
    // model's own start of the mount.
    static Request request(const ShipRecord* ship, int i, MountFamily family) {
        const bool tube = family == MountFamily::Tubes;
        const WeaponMount& m = tube ? ship->tubes[i] : ship->beamMounts[i];
        Request r;
        r.atPoint = (m.flags & kMountFireAtPoint) != 0;
        r.along = (m.flags & kMountFireAlongAim) != 0;
        if (r.atPoint) {
            const Point3D start = shipMountWorldStart(ship, &m);
            r.direction =
                Vector3d(m.aimPoint.x - start.x, m.aimPoint.y - start.y, m.aimPoint.z - start.z);
            r.direction.Normalize();
            r.flightMs = m.flightTime;
            if (!tube) r.speed = sentBeamSpeed(ship, i);
        }
        return r;
    }
    // The number of mounts of the family with any request.
    static int requests(const ShipRecord* ship, MountFamily family) {
        const bool tube = family == MountFamily::Tubes;
        int n = 0;
        const int count = tube ? ship->tubeCount : ship->beamCount;
        for (int i = 0; i < count; ++i) {
            const WeaponMount& m = tube ? ship->tubes[i] : ship->beamMounts[i];
            if (m.flags & (kMountFireAtPoint | kMountFireAlongAim)) ++n;
        }
        return n;
    }
    // Forgets every request (as the ship's update does).
    static void clearRequests(ShipRecord* ship) {
        for (int i = 0; i < ship->beamCount; ++i)
            ship->beamMounts[i].flags &= ~(kMountFireAtPoint | kMountFireAlongAim);
        for (int i = 0; i < ship->tubeCount; ++i)
            ship->tubes[i].flags &= ~(kMountFireAtPoint | kMountFireAlongAim);
        ship->flags &= ~(kShipFirePrimary | kShipFireSecondary);
    }

    // An attack point of the ship aiming at its centre from 2000 units
    // behind it, as the ship's attack learning; with an entry on the
    // resource `entryPart` (its area 0, polygon 0, of kind `entryKind`)
    // when that is 0 or more. freeAttackPoints frees them all.
    AttackRecord* attackPoint(ShipRecord* ship, int entryPart = -1, int entryKind = 0) {
        auto* record = new AttackRecord();
        record->offset = Vector3d(0, 0, -2000);
        if (entryPart >= 0) {
            auto* s = new Subtarget();
            s->kind = kSubtargetResource;
            s->partIndex = entryPart;
            s->areaIndex = 0;
            s->polygon = 0;
            s->targetId = entryKind;
            record->AddSubtarget(s);
        }
        ship->attackLearning = record;
        attackPoints_.push_back(record);
        return record;
    }
    void freeAttackPoints() {
        for (AttackRecord* r : attackPoints_) FreeAttackRecords(r);
        attackPoints_.clear();
    }

    static Point3D point(const Vector3d& v) { return Narrow(v); }

    // A resource of the ship, on, of capacity 0: its efficiency is its
    // health (1 unless set).
    static ShipResource* resource(ShipRecord* ship, const char* name, float health = 1.0f) {
        ShipResource* r = resourceCreate(name, 0, health, 0, 0, nullptr, nullptr);
        r->flags |= kResEnabled | kResOn;
        shipAddResource(ship, r);
        return r;
    }

private:
    // The model part the mounts hang from (as a model's null objects do),
    // unturned at the ship's origin: the ship model then carries a mount
    // through the ship's pose as the AI does.
    Object3D* mountPart() {
        if (!mountPart_) {
            parts_.emplace_back();
            mountPart_ = &parts_.back();
            matIdentity(&mountPart_->orientation);
        }
        return mountPart_;
    }
    static WeaponMount* mounts(const std::vector<Mount>& list, Object3D* part) {
        if (list.empty()) return nullptr;
        auto* array = static_cast<WeaponMount*>(TRACKED_MALLOC(sizeof(WeaponMount) * list.size()));
        for (size_t i = 0; i < list.size(); ++i) {
            array[i] = WeaponMount{};
            array[i].start = list[i].start;
            array[i].direction = list[i].direction;
            array[i].arc = list[i].arc;
            array[i].part = part;
        }
        return array;
    }
    static ShipResource* weapon(ShipRecord* ship, const char* name, int mounts) {
        if (mounts == 0) return nullptr;
        ShipResource* w = resource(ship, name);
        for (int i = 0; i < mounts; ++i) {
            ShipResource* sub = resourceCreate(name, 0, 1.0f, 0, 0, nullptr, nullptr);
            sub->flags |= kResEnabled | kResOn;
            resourceAddSubResource(w, sub);
        }
        return w;
    }

    std::deque<Object3D> parts_;
    Object3D* mountPart_ = nullptr;
    std::deque<std::vector<Polygon3D>> polygons_;
    std::vector<AttackRecord*> attackPoints_;
};

}  // namespace combattest

/*
 * Turns a fire command into shot requests, aimed where possible and straight along a mount
 * otherwise. FireAtCurrentTarget carries one flag per weapon family through a chain of gates,
 * where a gate may drop a family, fire it another way or end the call. A ship target that passes
 * them all goes to the mount choice and then to aimAtShip, while a space object is aimed at by its
 * body's position. The converged path skips that choice and aims along the ship's own forward
 * line.
 */
#include "ai/combat/fire.h"

#include <cmath>

#include "ai/combat/aim.h"
#include "ai/combat/mountchoice.h"
#include "ai/flight/shipagent.h"
#include "ai/flight/timestep.h"
#include "ai/shipinfo/attackpoint.h"
#include "ai/shipinfo/mounts.h"
#include "ai/shipinfo/readiness.h"
#include "ai/shipinfo/subtarget.h"
#include "aimath/geometry.h"
#include "aimath/rotation.h"
#include "engine3d/object.h"
#include "ship/bridge/target.h"
#include "ship/combat/disable.h"
#include "ship/core/range.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/core/update.h"
#include "space/world/objmgr.h"

namespace {

// The farthest range bands at which each family is aimed.
constexpr int kBeamBandLimit = 3;
constexpr int kTorpedoBandLimit = 2;

// Whether a resource's use check refuses it now (none refuses nothing).
bool refuses(ShipResource* resource) {
    // A non-zero answer means refusal, and a resource without the callback refuses nothing.
    return resource && resource->use && resource->use(resource);
}

// Each call tests its own family bit, so a mask that names one family fires only that one.
void straightFire(ShipRecord* ship, int mask) {
    FirePrimaryAtTarget(ship, mask);
    FireSecondaryAtTarget(ship, mask);
}

// Converged fire of one family.
void fireConverged(ShipRecord* ship, MountFamily family) {
    const bool photon = family == MountFamily::Tubes;
    float lead[3];
    double range = 0.0;
    int steps = 0;
    // Only the lead's range and step count are used below; the lead point itself does not steer
    // the shot.
    if (!ComputeLeadPoint(ship, family, lead, range, steps)) return;
    int mount = -1;
    const int ready =
        photon ? SoonestForwardPhotonTube(ship, mount) : SoonestForwardZeltorBank(ship, mount);
    if (!ready) return;
    Vector3d start, direction;
    const int posed = photon ? PhotonTubeWorldPose(ship, mount, start, direction)
                             : ZeltorBankWorldPose(ship, mount, start, direction);
    if (!posed || !ship->object) return;
    const Vector3d centre = Widen(ship->object->position);
    const Vector3d forward = Matrix3d(ship->object->orientation.m).Column(2);
    double along = 0.0, across = 0.0;
    // Along is the mount's offset measured on the forward line, across its distance from that
    // line. The range is the hypotenuse from the mount, and extra is the leg that remains on the
    // line: with range 500, across 300 and along 20, extra is 400 and the meeting point lies 420
    // ahead of the centre.
    AlongAndAcrossDistance(start, centre, forward, along, across);
    // The point of the forward line at the lead's range from the mount, or
    // the mount's own projection on it when the range does not reach it.
    const double extra = across < range ? std::sqrt(range * range - across * across) : 0.0;
    const Vector3d meet = centre + forward * (along + extra);
    Vector3d aim = meet - start;
    aim.Normalize();
    const WeaponMount& m = photon ? ship->tubes[mount] : ship->beamMounts[mount];
    const double arc = static_cast<double>(m.arc);
    // Aim was normalized because the dot product is read as a cosine, and a value below the arc's
    // cosine means an angle wider than the arc. With an arc of 0.5 radians (cosine about 0.878),
    // an aim 0.8 radians off gives about 0.697 and is replaced by the mount direction turned 0.5
    // radians towards it.
    if (aim.Dot(direction) < std::cos(arc)) aim = RotateTowardsByAngle(direction, aim, arc);
    if (photon) {
        // A torpedo request ends with a flight time, here the lead's steps times the AI step,
        // while a beam request ends with a speed.
        requestTorpedoAlong(ship, mount, start, aim,
                            wholeMilliseconds(static_cast<double>(steps) * GetAITimeStep()));
    } else {
        requestBeamAlong(ship, mount, start, aim, static_cast<double>(ship->primaryVelocity));
    }
}

// Aimed fire at a ship, one family: the chosen entry's point through the
// lead, else the nearest attack point's aim point through the mount the
// entry points choose; straight fire when neither fires.
void aimAtShip(ShipRecord* ship, ShipRecord* target, const AttackRecord* record,
               const Subtarget* entry, int index, MountFamily family, int mask) {
    const bool photon = family == MountFamily::Tubes;
    int fired = 0;
    Vector3d point;
    if (entry && SubtargetAimPoint(*entry, target, point)) {
        fired = AimAndFireAtShip(ship, index, target, point, family, LineOfFire::Unchecked);
    } else if (record) {
        // A target without attack points has no aim point here: straight fire.
        const Vector3d local = record->LocalAimPoint(target);
        fired = photon
                    ? ShootPhotonAtShipPoint(ship, -1, target, local, LineOfFire::Unchecked, mask)
                    : ShootZeltorAtShipPoint(ship, -1, target, local, LineOfFire::Unchecked, mask);
    }
    // When the entry has an aim point but its shot fails, the nearest record is not tried; the
    // family goes on to straight fire.
    if (fired) return;
    if (photon)
        FireSecondaryAtTarget(ship, mask);
    else
        FirePrimaryAtTarget(ship, mask);
}

}  // namespace

void FirePrimaryAtTarget(ShipRecord* ship, int mask) {
    if (!ship || !(mask & kFirePrimary)) return;
    // Without a facing bit in the mask no bank passes, so nothing fires.
    for (int i = 0; i < ship->beamCount; ++i) {
        const bool facing = ((mask & kFireForward) && IsForwardZeltorBank(ship, i)) ||
                            ((mask & kFireAft) && IsAftZeltorBank(ship, i));
        if (!facing) continue;
        ShipResource* resource = shipGetPrimaryMount(ship, i);
        if (!resource || refuses(resource)) continue;
        shipFirePrimaryForward(ship, i);
        return;
    }
}

void FireSecondaryAtTarget(ShipRecord* ship, int mask) {
    if (!ship || !(mask & kFireSecondary)) return;
    for (int i = 0; i < ship->tubeCount; ++i) {
        const bool facing = ((mask & kFireForward) && IsForwardPhotonTube(ship, i)) ||
                            ((mask & kFireAft) && IsAftPhotonTube(ship, i));
        // A tube that returns 0, for want of a resource, its consent or a pose, passes the turn to
        // the next one.
        if (facing && FireTubeAlongMount(ship, i)) return;
    }
}

int FireTubeAlongMount(ShipRecord* ship, int tube) {
    ShipResource* resource = ship ? shipGetSecondaryMount(ship, tube) : nullptr;
    if (!resource || refuses(resource)) return 0;
    Vector3d start, direction;
    if (!PhotonTubeWorldPose(ship, tube, start, direction)) return 0;
    requestTorpedoAlong(ship, tube, start, direction, ship->secondaryLifetime);
    return 1;
}

void FirePrimaryConverged(ShipRecord* ship) {
    if (ship) fireConverged(ship, MountFamily::Banks);
}

void FireSecondaryConverged(ShipRecord* ship) {
    if (ship) fireConverged(ship, MountFamily::Tubes);
}

void FireAtCurrentTarget(ShipRecord* ship, ShipRecord* fallback, int mask) {
    if (!ship) return;
    const TargetRecord* record = shipGetCurrentTarget(ship);
    bool beam = (mask & kFirePrimary) != 0;
    bool photon = (mask & kFireSecondary) != 0;
    if (photon && refuses(ship->secondaryWeapon)) photon = false;
    if (beam && refuses(ship->primaryWeapon)) beam = false;
    if (photon && (ship->secondaryFlags & kWeaponTargeting)) {
        photon = false;
        FireSecondaryConverged(ship);
    }
    if (beam && (ship->primaryFlags & kWeaponTargeting)) {
        FirePrimaryConverged(ship);
        beam = false;
    }
    // A family that is on but not ready stays on.
    if (!((photon && PhotonRechargeLeft(ship) == 0) || (beam && ZeltorRechargeLeft(ship) == 0)))
        return;
    // A ship without an agent gets no aimed shot from here on, whatever its target.
    if (!GetShipAI(ship)) {
        straightFire(ship, mask);
        return;
    }

    if (record && record->type == kTargetObject) {
        auto* object = static_cast<SpaceObject*>(record->pointer);
        const Object3D* body = object ? objmgrGetObject3D(object) : nullptr;
        if (!body) {
            straightFire(ship, mask);
            return;
        }
        const Vector3d at = Widen(body->position);
        Vector3d direction;
        // The readiness gate above passes when either family is ready, so a charged beam can bring
        // an uncharged torpedo family this far; it is tested again here.
        if (photon && PhotonRechargeLeft(ship) == 0) {
            int index = -1;
            FindPhotonTubeForPoint(ship, index, at, direction, mask);
            if (index < 0 ||
                !AimAndFireAtObject(ship, index, object, MountFamily::Tubes, LineOfFire::Checked))
                FireSecondaryAtTarget(ship, mask);
        }
        if (beam) {
            int index = -1;
            FindZeltorBankForPoint(ship, index, at, direction, mask);
            if (index < 0 ||
                !AimAndFireAtObject(ship, index, object, MountFamily::Banks, LineOfFire::Checked))
                FirePrimaryAtTarget(ship, mask);
        }
        return;
    }

    // The fallback counts only when there is no target record at all. A record that is neither an
    // object nor a ship leaves target null and so gives straight fire.
    ShipRecord* target = nullptr;
    if (!record)
        target = fallback;
    else if (record->type == kTargetShip)
        target = static_cast<ShipRecord*>(record->pointer);
    if (!target || (target->flags & kShipCloaked)) {
        straightFire(ship, mask);
        return;
    }
    const int band = shipRangeBand(ship, target, kScanShip);
    // A family fired here is switched off so that it is not fired again below. With both on at
    // band 3, the beam stays for aiming and the torpedo goes straight; at band 4 both go straight
    // and the function returns.
    if (beam && band > kBeamBandLimit) {
        FirePrimaryAtTarget(ship, mask);
        beam = false;
    }
    if (photon && band > kTorpedoBandLimit) {
        photon = false;
        FireSecondaryAtTarget(ship, mask);
    }
    if (!beam && !photon) return;

    const Subtarget* photonEntry = nullptr;
    const Subtarget* beamEntry = nullptr;
    int photonIndex = -1, beamIndex = -1;
    // Passing no sub-target makes the callee take the ship's current one.
    ChooseFireMounts(ship, target, nullptr, mask, photonEntry, beamEntry, photonIndex, beamIndex);
    const AttackRecord* nearest = NearestAttackRecord(ship, target);
    if (photon)
        aimAtShip(ship, target, nearest, photonEntry, photonIndex, MountFamily::Tubes, mask);
    if (beam) aimAtShip(ship, target, nearest, beamEntry, beamIndex, MountFamily::Banks, mask);
}

int shipWeaponLockPoint(ShipRecord* ship, int weapon, Point3D* point) {
    float at[3];
    // Any non-zero weapon number selects the tubes. The caller's point is written only on success.
    const MountFamily family = weapon != 0 ? MountFamily::Tubes : MountFamily::Banks;
    if (!point || !LeadPoint(ship, family, at)) return 0;
    *point = Point3D{at[0], at[1], at[2]};
    return 1;
}

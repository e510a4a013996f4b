/*
 * Works out where a ship's weapon mounts sit, which way they face and which of them can fire at a
 * world point. The bank and tube functions test the ship for null, wrap its data in a Family and
 * pass that to one shared helper, so both kinds follow the same rules. Poses are computed on each
 * call by walking up the parent chain of the mount's part; only a MountAim or AimMissBound held by
 * the caller keeps one. Readiness comes from the readiness functions, which in turn use the
 * forward tests defined here.
 */
#include "ai/shipinfo/mounts.h"

#include <cmath>

#include "ai/shipinfo/readiness.h"
#include "engine3d/object.h"
#include "ship/core/ship.h"

namespace {

// One family of mounts: the array, its count and the weapon resource that
// must be bound before a mount is chosen.
struct Family {
    const WeaponMount* mounts;
    int count;
    const ShipResource* weapon;
    int (*ready)(const ShipRecord*, int, int&);
};

// The ship must not be null; the callers test it. A ship without a mount array or weapon still
// yields a Family, and mountAt and forPoint deal with the gaps.
Family beams(const ShipRecord* ship) {
    return {ship->beamMounts, ship->beamCount, ship->primaryWeapon, ZeltorBankReady};
}

Family tubes(const ShipRecord* ship) {
    return {ship->tubes, ship->tubeCount, ship->secondaryWeapon, PhotonTubeReady};
}

// The bounds check that the helpers below rely on before they index the array: a null array, or an
// index such as -1 or count, gives null.
const WeaponMount* mountAt(const Family& family, int index) {
    if (!family.mounts || index < 0 || index >= family.count) return nullptr;
    return &family.mounts[index];
}

const Object3D* shipObject(const ShipRecord* ship) { return ship ? ship->object : nullptr; }

// p carried from `o`'s frame into its parent's.
Vector3d placeIn(const Vector3d& p, const Object3D* o) {
    // The pivot comes off before the turn because the object rotates about it. With no rotation,
    // pivot (0,0,1) and position (5,0,0), the point (0,0,3) becomes (5,0,2).
    return Matrix3d(o->orientation.m) * (p - Widen(o->pivot)) + Widen(o->position);
}

// The direction turned by every orientation up the chain except the ship's
// own, which ends the chain when the model is attached to it.
Vector3d turnInShip(const Vector3d& direction, const Object3D* object, const ShipRecord* ship) {
    const Object3D* own = shipObject(ship);
    Vector3d d = direction;
    // Only rotations apply to a direction; pivots and positions would distort it. The walk runs
    // from the part outwards, so the innermost orientation turns it first, and since rotations do
    // not commute that order must stay.
    for (const Object3D* o = object; o && o != own; o = o->parent)
        d = Matrix3d(o->orientation.m) * d;
    return d;
}

int forward(const ShipRecord* ship, const Family& family, int index) {
    const WeaponMount* mount = mountAt(family, index);
    if (!mount) return 0;
    Vector3d d;
    MountDirectionInShip(Widen(mount->direction), mount->part, ship, d);
    return d.z >= 0.0 ? 1 : 0;
}

int aft(const ShipRecord* ship, const Family& family, int index) {
    // forward gives 0 for a bad index as well as for an aft mount. Without this test a missing
    // mount would count as aft.
    if (!mountAt(family, index)) return 0;
    return forward(ship, family, index) ? 0 : 1;
}

// With both facing bits set every valid mount passes; with neither set none does.
int matches(const ShipRecord* ship, const Family& family, int index, int mask) {
    return ((mask & kFireForward) && forward(ship, family, index)) ||
                   ((mask & kFireAft) && aft(ship, family, index))
               ? 1
               : 0;
}

int worldPose(const ShipRecord* ship, const Family& family, int index, Vector3d& position,
              Vector3d& direction) {
    const WeaponMount* mount = mountAt(family, index);
    if (!mount) return 0;
    ObjectPointToWorld(Widen(mount->start), mount->part, ship, position);
    MountDirectionToWorld(Widen(mount->direction), mount->part, ship, direction);
    return 1;
}

int forPoint(const ShipRecord* ship, const Family& family, int& index, const Vector3d& point,
             Vector3d& direction, int mask) {
    index = -1;
    if (!family.weapon) return index;
    // Not read until a first mount has been accepted, because index < 0 is tested before the
    // distance.
    double best = 0.0;
    for (int i = 0; i < family.count; ++i) {
        int msLeft = 0;
        // A mount that passes matches has a valid index, so the result of worldPose and the array
        // access below need no further check. The pose is computed only for mounts that could
        // fire.
        if (!matches(ship, family, i, mask) || !family.ready(ship, i, msLeft)) continue;
        Vector3d position, aim;
        worldPose(ship, family, i, position, aim);
        Vector3d to = point - position;
        // Taken before Normalize, which would turn the length into 1.
        const double distance = to.Length();
        to.Normalize();
        if (!WithinArc(aim, to, family.mounts[i].arc)) continue;
        // Strictly nearer: among equal distances the lower index stays.
        if (index < 0 || distance < best) {
            index = i;
            best = distance;
            direction = to;
        }
    }
    return index;
}

int aimOf(const ShipRecord* ship, const Family& family, int index, MountAim& aim) {
    // Success here proves the index valid, which the array access on the next line depends on.
    if (!worldPose(ship, family, index, aim.position, aim.direction)) return 0;
    aim.arcCosine = std::cos(static_cast<double>(family.mounts[index].arc));
    return 1;
}

int bearsOnPoint(const ShipRecord* ship, const Family& family, const Vector3d& point, int index,
                 double& cosine) {
    MountAim aim;
    return aimOf(ship, family, index, aim) ? AimBearsOnPoint(aim, point, cosine) : 0;
}

// A ready mount ends the search at once, even if an earlier one was kept as a candidate. Otherwise
// the shortest wait wins: with 400, 250 and 250 ms left, index goes to 0, then to 1, and stays
// there because 250 is not greater than 250.
int soonestForward(const ShipRecord* ship, const Family& family, int& index) {
    index = -1;
    int best = -1;
    for (int i = 0; i < family.count; ++i) {
        if (!forward(ship, family, i)) continue;
        int msLeft = 0;
        if (family.ready(ship, i, msLeft)) {
            index = i;
            return 1;
        }
        // A time of -1 marks a mount that is off, destroyed or missing. It must be skipped, or it
        // would beat every real waiting time.
        if (msLeft >= 0 && (best < 0 || best > msLeft)) {
            best = msLeft;
            index = i;
        }
    }
    return 0;
}

}  // namespace

void ObjectPointToWorld(const Vector3d& point, const Object3D* object, const ShipRecord* ship,
                        Vector3d& world) {
    const Object3D* own = shipObject(ship);
    Vector3d p = point;
    // The chain stops at the ship's own object, which is applied once below.
    for (const Object3D* o = object; o && o != own; o = o->parent) p = placeIn(p, o);
    // A null object skips the loop, so its point is taken as lying in the ship's own frame.
    if (own) p = placeIn(p, own);
    world = p;
}

void MountDirectionInShip(const Vector3d& direction, const Object3D* object, const ShipRecord* ship,
                          Vector3d& result) {
    result = turnInShip(direction, object, ship);
    result.Normalize();
}

void MountDirectionToWorld(const Vector3d& direction, const Object3D* object,
                           const ShipRecord* ship, Vector3d& result) {
    result = turnInShip(direction, object, ship);
    if (const Object3D* own = shipObject(ship)) result = Matrix3d(own->orientation.m) * result;
    result.Normalize();
}

int WithinArc(const Vector3d& u, const Vector3d& v, double limit) {
    // The limit itself is included here, while AimBearsOnPoint excludes it. A point right on the
    // arc's edge can therefore be accepted by the mount search and still not bear.
    return SafeAcos(u.Dot(v)) <= limit ? 1 : 0;
}

int IsForwardZeltorBank(const ShipRecord* ship, int bank) {
    return ship ? forward(ship, beams(ship), bank) : 0;
}

int IsForwardPhotonTube(const ShipRecord* ship, int tube) {
    return ship ? forward(ship, tubes(ship), tube) : 0;
}

int IsAftZeltorBank(const ShipRecord* ship, int bank) {
    return ship ? aft(ship, beams(ship), bank) : 0;
}

int IsAftPhotonTube(const ShipRecord* ship, int tube) {
    return ship ? aft(ship, tubes(ship), tube) : 0;
}

int ZeltorBankMatches(const ShipRecord* ship, int bank, int mask) {
    return ship ? matches(ship, beams(ship), bank, mask) : 0;
}

int PhotonTubeMatches(const ShipRecord* ship, int tube, int mask) {
    return ship ? matches(ship, tubes(ship), tube, mask) : 0;
}

int ZeltorBankWorldPose(const ShipRecord* ship, int bank, Vector3d& position, Vector3d& direction) {
    return ship ? worldPose(ship, beams(ship), bank, position, direction) : 0;
}

int PhotonTubeWorldPose(const ShipRecord* ship, int tube, Vector3d& position, Vector3d& direction) {
    return ship ? worldPose(ship, tubes(ship), tube, position, direction) : 0;
}

int PhotonTubeWorldPoint(const ShipRecord* ship, int tube, Point3D* out) {
    Vector3d position, direction;
    if (!out || !PhotonTubeWorldPose(ship, tube, position, direction)) return 0;
    *out = Point3D{static_cast<float>(position.x), static_cast<float>(position.y),
                   static_cast<float>(position.z)};
    return 1;
}

int FindZeltorBankForPoint(const ShipRecord* ship, int& index, const Vector3d& point,
                           Vector3d& direction, int mask) {
    // Cleared before the ship test so that a null ship also leaves index at -1.
    index = -1;
    return ship ? forPoint(ship, beams(ship), index, point, direction, mask) : -1;
}

int FindPhotonTubeForPoint(const ShipRecord* ship, int& index, const Vector3d& point,
                           Vector3d& direction, int mask) {
    index = -1;
    return ship ? forPoint(ship, tubes(ship), index, point, direction, mask) : -1;
}

int BankBearsOnPoint(const ShipRecord* ship, const Vector3d& point, int bank, double& cosine) {
    return ship ? bearsOnPoint(ship, beams(ship), point, bank, cosine) : 0;
}

int TubeBearsOnPoint(const ShipRecord* ship, const Vector3d& point, int tube, double& cosine) {
    return ship ? bearsOnPoint(ship, tubes(ship), point, tube, cosine) : 0;
}

int BankAim(const ShipRecord* ship, int bank, MountAim& aim) {
    return ship ? aimOf(ship, beams(ship), bank, aim) : 0;
}

int TubeAim(const ShipRecord* ship, int tube, MountAim& aim) {
    return ship ? aimOf(ship, tubes(ship), tube, aim) : 0;
}

// Compares cosines, which saves an arc cosine per point. Cosine falls as the angle grows from 0 to
// pi, so a larger cosine means a smaller angle: for an arc of pi/3 the limit is 0.5, and a point
// at cosine 0.6 bears.
int AimBearsOnPoint(const MountAim& aim, const Vector3d& point, double& cosine) {
    Vector3d to = point - aim.position;
    to.Normalize();
    cosine = to.Dot(aim.direction);
    return cosine > aim.arcCosine ? 1 : 0;
}

// Prepares the squared limit that AimSurelyMisses compares against. For direction (0,0,1) and
// arcCosine 0.5 the margin is 2e-9, reach is 0.499999998 and reachSquared is about 0.249999998.
AimMissBound MakeAimMissBound(const MountAim& aim) {
    AimMissBound bound{aim.position, aim.direction, -1.0};
    // The computed cosine stays within a few units in the last place of the
    // direction's size from the true one, as does the bound's own sum: a
    // billionth of it is far wider than both.
    const Vector3d& u = aim.direction;
    const double margin = 1e-9 * (1.0 + std::fabs(u.x) + std::fabs(u.y) + std::fabs(u.z));
    const double reach = aim.arcCosine - margin;
    // Squaring drops the sign, so only a positive reach may be squared. For any other value
    // reachSquared stays -1, and AimSurelyMisses then rules out no point.
    if (reach > 0.0 && std::isfinite(reach) && std::isfinite(margin))
        bound.reachSquared = reach * reach;
    return bound;
}

int SoonestForwardZeltorBank(const ShipRecord* ship, int& index) {
    index = -1;
    return ship ? soonestForward(ship, beams(ship), index) : 0;
}

int SoonestForwardPhotonTube(const ShipRecord* ship, int& index) {
    index = -1;
    return ship ? soonestForward(ship, tubes(ship), index) : 0;
}

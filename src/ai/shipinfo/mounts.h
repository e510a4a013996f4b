// Weapon mounts as the AI sees them: which beam banks and photon tubes face
// forward or aft, where a mount is in the world and where it points, which
// mount should fire at a world point, and which forward mount is ready
// first. Every question exists for beam banks (the primary weapon) and for
// photon tubes (the secondary weapon); the two differ only in the mount
// array, its count, the weapon resource and the readiness test.
//
// Mounts are named by their index in the ship's bank or tube array, -1 for
// none. Positions and directions are world coordinates unless a name says
// otherwise; angles are radians. A mount's part hangs in the ship's model,
// below or (while the model is attached) inside the ship's own 3D object;
// either way the ship's own transform is applied exactly once.
#pragma once

#include "aimath/vector3d.h"

struct Object3D;
struct Point3D;
struct ShipRecord;

// The two kinds of mount: beam banks and photon tubes.
enum class MountFamily { Banks, Tubes };

// A mask here is a fire mask (ship/core/ship.h); only its facing bits,
// kFireForward and kFireAft, count.

// A local point of `object` in world space: each object up its parent
// chain takes off its pivot, turns the point by its orientation and adds
// its position; the ship's own object does so last, unless the chain ended
// with it.
void ObjectPointToWorld(const Vector3d& point, const Object3D* object, const ShipRecord* ship,
                        Vector3d& world);
// A local direction of `object` turned by the orientations up its chain,
// without the ship's own: in the ship's frame (z forward), unit length (a
// zero vector stays zero).
void MountDirectionInShip(const Vector3d& direction, const Object3D* object, const ShipRecord* ship,
                          Vector3d& result);
// The same turned on by the ship's orientation: in world space, unit length.
void MountDirectionToWorld(const Vector3d& direction, const Object3D* object,
                           const ShipRecord* ship, Vector3d& result);
// 1 when the angle between the unit vectors u and v is at most `limit`.
int WithinArc(const Vector3d& u, const Vector3d& v, double limit);

// A mount faces forward when its direction in the ship's frame has z >= 0,
// else aft: one sideways (z = 0) is forward. A bad index is neither.
int IsForwardZeltorBank(const ShipRecord* ship, int bank);
int IsForwardPhotonTube(const ShipRecord* ship, int tube);
int IsAftZeltorBank(const ShipRecord* ship, int bank);
int IsAftPhotonTube(const ShipRecord* ship, int tube);
// 1 when the mount is forward and the mask has kFireForward, or aft and
// the mask has kFireAft.
int ZeltorBankMatches(const ShipRecord* ship, int bank, int mask);
int PhotonTubeMatches(const ShipRecord* ship, int tube, int mask);

// 1 with the mount's world position and unit world direction; 0 for an
// index outside the array, with the outputs untouched.
int ZeltorBankWorldPose(const ShipRecord* ship, int bank, Vector3d& position, Vector3d& direction);
int PhotonTubeWorldPose(const ShipRecord* ship, int tube, Vector3d& position, Vector3d& direction);
// The tube's world position narrowed to floats (a torpedo's launch point):
// 1, or 0 for a bad index with `out` untouched.
int PhotonTubeWorldPoint(const ShipRecord* ship, int tube, Point3D* out);

// The nearest mount that matches the mask, is ready now and holds the point
// within its arc (the lower index among equally near ones): its index,
// also stored in `index`, with the unit direction from it to the point in
// `direction`. -1 when none qualifies or the ship has no such weapon
// resource (direction then untouched).
int FindZeltorBankForPoint(const ShipRecord* ship, int& index, const Vector3d& point,
                           Vector3d& direction, int mask);
int FindPhotonTubeForPoint(const ShipRecord* ship, int& index, const Vector3d& point,
                           Vector3d& direction, int mask);

// 1 when the point lies strictly inside the mount's arc; `cosine` receives
// the cosine of the angle between the mount's direction and the point. A
// bad index gives 0 with `cosine` untouched.
int BankBearsOnPoint(const ShipRecord* ship, const Vector3d& point, int bank, double& cosine);
int TubeBearsOnPoint(const ShipRecord* ship, const Vector3d& point, int tube, double& cosine);

// A mount placed in the world once, to test many points against it while
// the ship stays where it is: BankAim / TubeAim fill it (0 for a bad index)
// and AimBearsOnPoint is then BankBearsOnPoint / TubeBearsOnPoint to the bit.
struct MountAim {
    Vector3d position, direction;
    double arcCosine = 0.0;
};
int BankAim(const ShipRecord* ship, int bank, MountAim& aim);
int TubeAim(const ShipRecord* ship, int tube, MountAim& aim);
int AimBearsOnPoint(const MountAim& aim, const Vector3d& point, double& cosine);

// A test that a point lies outside a mount's arc without the square root
// and divisions of AimBearsOnPoint: where AimSurelyMisses says so,
// AimBearsOnPoint answers 0 for that point. The bound keeps a margin wider
// than the rounding of either test, so a point near the arc's edge is left
// to AimBearsOnPoint, as is an arc of a right angle or more and anything
// not finite.
struct AimMissBound {
    Vector3d position, direction;
    // The square of the arc's cosine less the margin; negative when
    // nothing is left out.
    double reachSquared = -1.0;
};
AimMissBound MakeAimMissBound(const MountAim& aim);
inline bool AimSurelyMisses(const AimMissBound& bound, const Vector3d& point) {
    if (!(bound.reachSquared >= 0.0)) return false;
    const Vector3d to = point - bound.position;
    const double along = to.Dot(bound.direction);
    if (along <= 0.0) return true;
    return along * along < bound.reachSquared * to.Dot(to);
}

// 1 with the first forward mount that is ready now. Otherwise 0 with the
// forward mount whose recharge ends first (the lower index among equal
// times), or -1 when every forward mount is off, destroyed or missing.
int SoonestForwardZeltorBank(const ShipRecord* ship, int& index);
int SoonestForwardPhotonTube(const ShipRecord* ship, int& index);

// Beam shots: the `zeltor` bolts of a ship's primary weapon. A bolt is a
// coloured copy of the hidden template space object "Zelt" (a model 400
// units long along its third axis), lit at both ends, that flies along its
// direction at the ship's beam speed for the beam's lifetime, until it
// meets a ship's shield or hull: there it is cut at the hit and goes at the
// next step. A hit on a shield facing that is up ripples the shield, damages
// the facing and lets part of the damage bleed through to the hull; a hit
// on the hull explodes and damages the hit area. Records are recycled
// through a free list of at most 17.
#pragma once

#include <cmath>
#include <vector>

#include "engine3d/math3d.h"
#include "host/types.h"
#include "ship/combat/damage.h"

struct Object3D;
struct Light3D;
struct ShipRecord;
struct SpaceObject;
struct WeaponMount;

constexpr float kZeltorLength = 400.0f;
constexpr int kZeltorFreeMax = 17;

// Bolt flags.
constexpr u32 kZeltorFading = 0x1;
constexpr u32 kZeltorCut = 0x2;
constexpr u32 kZeltorDisabling = 0x4;

// zeltorApplyHit results.
constexpr int kHitHull = 1;
constexpr int kHitShield = 2;
constexpr int kHitMiss = -1;
constexpr int kHitPassedFacing = -2;

struct ZeltorBeam {
    Point3D start;        // rear end, world
    Point3D end;          // front end, world
    Point3D previousEnd;  // `end` before the last move; `start` at creation
    Light3D* endLight;
    Light3D* muzzleLight;     // at the firing point, freed after the first step
    ShipRecord* owner;        // cleared when that ship is deleted
    ShipRecord* ignoredShip;  // its down facing was passed: its hull is tested
    Point3D velocity;         // units per second
    Point3D direction;        // unit
    u8 colour;
    u8 colour2;
    i32 quadrant[3];
    i32 sector[3];
    i32 system[3];
    i32 age;       // ms
    i32 lifetime;  // ms
    u32 flags;
    u16 power;
    u16 initialPower;
    u16 penetration;
    float efficiency;
    float length;
    Object3D* object;  // this bolt's own copy of the ship's beam model, or null
    ZeltorBeam* next;
    ZeltorBeam* prev;
};

// Empties the lists, finds the template "Zelt" (without its definition:
// "initZeltor: couldn't find zeltor copy" and bolts fly as white lines),
// registers the ship-delete callback.
void initZeltor();
// Frees every bolt and record, deletes the template, logs the free list's
// peak.
void zeltorExit();

// Fires beam mount n without a readiness test. The remote entry (a peer's
// beam event) checks the mount index first.
void zeltorFire(ShipRecord* ship, int n, const Point3D* direction, float speed);
void zeltorFireRemote(ShipRecord* ship, int n, const Point3D* direction, float speed);
// Only when n is one of the ship's mounts, the mount has its model part and
// its resource is on and not recharging.
void zeltorFireIfReady(ShipRecord* ship, int n, const Point3D* direction, float speed);
// Along the mount's own direction at the beam speed: the index is checked,
// then zeltorFireIfReady; the IfReady form tests first.
void zeltorFireForward(ShipRecord* ship, int n);
void zeltorFireForwardIfReady(ShipRecord* ship, int n);

void zeltorUpdateAll();
void zeltorDrawAll();
void zeltorCheckHits(ShipRecord* ship);
// The bolts a hit test of the ship looks at, in list order: every other one
// surely misses it and does not ignore it. For tests.
void zeltorHitCandidates(const ShipRecord* ship, std::vector<ZeltorBeam*>& out);

// Whether the sphere lies, along some axis, beyond the reach of a ray of
// `length` from `origin`, so that objectRayHitsSphere cannot report a hit:
// a hit needs the projection on the ray within |length| + |radius| and the
// centre within |radius| of the ray's line, hence within |length| +
// 2 |radius| of the origin. A thousandth more covers every rounding of that
// test; NaNs are never out of reach. The beams' and torpedoes' hit tests
// pass most ships over with this before the full test.
inline bool raySurelyMissesSphere(const Point3D& origin, float length, const Point3D& centre,
                                  float radius) {
    const float reach = (std::fabs(length) + 2.0f * std::fabs(radius)) * 1.001f;
    return std::fabs(centre.x - origin.x) > reach || std::fabs(centre.y - origin.y) > reach ||
           std::fabs(centre.z - origin.z) > reach;
}
// A weapon's ray at a ship: from `origin` along `direction`, meeting only
// within `reach`. The hit's amount is the weapon's power, which the
// efficiency scales into the damage; the efficiency and the penetration
// decide the bleed through a shield facing. The hit's area is the polygon's
// own.
struct RayHit {
    Point3D origin;
    Point3D direction;
    float reach = 0.0f;
    float efficiency = 1.0f;
    int penetration = 0;
    Hit hit;
};
// A ray hit on a ship (shield object or hull): kHitHull, kHitShield,
// kHitMiss (no polygon, or not within the reach), kHitPassedFacing (a
// shield facing that is down let it through and the hull was missed).
// The distance of the hit goes to outDistance.
int zeltorApplyHit(ShipRecord* ship, Object3D* object, const RayHit& ray, float* outDistance);
// The next live bolt, or the first for null.
ZeltorBeam* zeltorGetNext(ZeltorBeam* beam);

// Notices for what is kept over the bolts between changes. The count of
// bolts fired grows by one with each bolt fired (it goes to the head of the
// list, before every other); the version changes whenever any bolt leaves
// the list, moves, is cut, or loses its owner, and whenever zeltorChanged is
// called. While the version stays, the bolts behind the ones fired since
// are the same records, in the same order, with the same start, velocity,
// direction, length and owner. Neither number ever goes back.
u64 zeltorFiredCount();
u64 zeltorVersion();
// To be called by whoever writes a bolt's start, velocity, direction, length
// or owner outside this module.
void zeltorChanged();

// The penetration of a hit on a shield facing: penetration + (b - s) / 10 +
// 2 with b and s the weapon's and the facing's efficiencies in hundredths
// (integer division toward zero). With n > 0 the bleed through the facing
// is n (n + 1) x damage x 0.0125, truncated (else 0); the caller caps it
// where its rule does.
int zeltorPenetration(int penetration, float weaponEfficiency, float shieldEfficiency);
int zeltorBleed(int damage, int n);
// Every point of the tree beyond `distance` along the third axis is cut
// back to it; the first two coordinates stay.
void zeltorCutObject(Object3D* object, float distance);
// A weapon mount's start point and direction in world space: through the
// parents of the mount's part, then the ship's object.
Point3D zeltorMountPoint(const ShipRecord* ship, const WeaponMount* mount);
Point3D zeltorMountDirection(const ShipRecord* ship, const WeaponMount* mount);

// Access for tests.
int zeltorFreeCount();
int zeltorFreePeak();
SpaceObject* zeltorTemplate();

void zeltorReset();

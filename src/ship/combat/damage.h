// Damage areas and damage intake. Each polygon of the ship's model parts
// carries the number of a damage area (from the ship's ".dmg" file); an
// area lists the resources and systems that a hit on it damages. The
// weapons, blasts, collisions, the network and scripts enter here.
#pragma once

#include "host/types.h"

struct ShipRecord;
struct ShipResource;
struct ShipSystem;
struct Object3D;

// Weapon types.
constexpr int kWeaponOther = 0;
constexpr int kWeaponTorpedo = 1;
constexpr int kWeaponBeam = 2;

struct DamageArea {
    ShipSystem** systems;  // null entries for names that matched nothing
    ShipResource** resources;
    u16 systemCount;
    u16 resourceCount;
};

// Reads "ships/<classDir>/<defName>.dmg" against the ship's model parts.
// The file is untrusted: counts, part indices, polygon counts and area
// numbers are checked against what was read and the model; a line that
// fails is skipped with a debug line.
void setupDamageAreas(ShipRecord* ship);
void shipFreeDamageAreas(ShipRecord* ship);

// One hit on a ship, as it goes from the hit test through the damage
// intake to the network: how much, on which damage area, dealt by which
// ship (or none) with which kind of weapon, whether it disables rather
// than destroys, and whether it is direct (a weapon's own hit, which runs
// the ship's damage callbacks) or a blast's share.
struct Hit {
    int amount = 0;
    int area = 0;
    ShipRecord* attacker = nullptr;
    int weaponKind = kWeaponOther;
    bool disabling = false;
    bool direct = true;
};

// The hit lands on the damage area of the polygon of `part` (area 0 when
// there is none); a weapon's hit is direct, a blast's share is not. The
// network may take the hit over (its owner applies it).
void shipWeaponHit(ShipRecord* ship, int polygon, Object3D* part, Hit hit);
void shipBlastHit(ShipRecord* ship, int polygon, Object3D* part, Hit hit);
// Applies the hit on this machine, without the network's hand-over: where
// shipWeaponHit and shipBlastHit end, and what the network applies for a
// hit it receives. A hidden ship takes nothing; a direct hit runs the
// damage callbacks; then the resources and systems of the hit's area take
// it. An area beyond the areas read counts as area 0: callbacks only.
void shipDamage(ShipRecord* ship, const Hit& hit);

void damResDefault(ShipResource* resource, int amount, bool disabling);
// damResDefault; true when it applied the ship's death condition.
bool damResApply(ShipResource* resource, int amount, bool disabling);
// A death condition met: the ship is killed, or disabled by a disabling
// hit or when its scripts asked for "disable only".
void shipApplyDeathCondition(ShipRecord* ship, bool disabling);
void damSysDefault(ShipRecord* ship, ShipSystem* system, int amount, bool disabling);
int resourceIsImmune(const ShipResource* resource, bool disabling);

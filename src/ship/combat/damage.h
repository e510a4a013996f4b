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

void shipWeaponHit(ShipRecord* ship, int polygon, int amount, Object3D* part, ShipRecord* attacker,
                   int weaponType, int disabling);
void shipBlastHit(ShipRecord* ship, int polygon, int amount, Object3D* part, ShipRecord* attacker,
                  int weaponType, int disabling);
// An area beyond the areas read counts as area 0: callbacks only.
void shipDamage(ShipRecord* ship, int amount, int area, ShipRecord* attacker, int weaponType,
                int disabling, int direct);
void shipTakeDamage(ShipRecord* ship, int amount, int area, ShipRecord* attacker, int weaponType,
                    int disabling, int direct);

void damResDefault(ShipResource* resource, int amount, int disabling);
// damResDefault; true when it applied the ship's death condition.
bool damResApply(ShipResource* resource, int amount, int disabling);
// A death condition met: the ship is killed, or disabled by a disabling
// hit or when its scripts asked for "disable only".
void shipApplyDeathCondition(ShipRecord* ship, int disabling);
void damSysDefault(ShipRecord* ship, ShipSystem* system, int amount, int disabling);
int resourceIsImmune(const ShipResource* resource, int disabling);

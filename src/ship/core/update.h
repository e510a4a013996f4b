// The per-step ship update: every ship's queued requests (weapon fire,
// probe launch, blow-off, explode now, crew dead) are carried out, its AI
// is ticked, its death and cloak fades advance, its model animates and
// its motion history moves on. Beside it: the fire requests that the AI
// and the keys put on a ship's mounts, the placement of a ship's model for
// the weapon hit tests, the sector crossing and the pause hook.
#pragma once

#include "engine3d/math3d.h"
#include "host/types.h"

struct ShipRecord;
struct ShipResource;
struct WeaponMount;

constexpr u32 kFireDoneDelay = 100;         // ms a weapon stays "firing"
constexpr float kSectorBound = 4194304.0f;  // 2^22: a sector spans +-2^22 units
constexpr float kSectorShift = 8388609.0f;  // 2^23 + 1
constexpr i32 kSmallExplosionStep = 250;    // ms between small explosions of a dying ship
constexpr float kCloakFadeStep = 0.0125f;   // opacity per update

// One step of every ship: held ships right after their holders, ships
// marked for deletion freed; then the warp flashes, the tractor beams and
// the crew message queue.
void shipUpdateAll();
// One ship's step (nothing for a ship marked for deletion).
void updateShip(ShipRecord* ship);

// A mount's resource: the weapon resource's sub-resource of the same
// index, or the weapon itself when it has none; null without a weapon or
// for an index beyond its sub-resources.
ShipResource* shipGetPrimaryMount(const ShipRecord* ship, int mount);
ShipResource* shipGetSecondaryMount(const ShipRecord* ship, int mount);

// Fire requests; nothing for a null ship, a mount index outside the mounts,
// a ship without the weapon resource or a mount whose use behaviour refuses.
void shipFirePrimaryForward(ShipRecord* ship, int mount);
// The beam's speed goes with the request to the network; the ship's own
// bolt flies at its primaryVelocity.
void shipFirePrimary(ShipRecord* ship, int mount, const Point3D* point, float speed);
void shipFireSecondary(ShipRecord* ship, int mount, const Point3D* point, i32 flightTime);
// The end of a firing: clears the ship's fire-done handle of that weapon
// and the firing bit of every sub-resource.
void shipWeaponFireDone(ShipResource* resource);

// The world point of a mount's start and its world direction (through its
// part's chain and the ship's object).
Point3D shipMountWorldStart(const ShipRecord* ship, const WeaponMount* mount);
Point3D shipMountWorldDirection(const ShipRecord* ship, const WeaponMount* mount);
// The direction of a request at a world point: from the mount's world
// start to the point; the mount's own world direction when they coincide.
Point3D shipMountAimDirection(const ShipRecord* ship, const WeaponMount* mount,
                              const Point3D& point);

// The collision pass: places the ship's model and runs the torpedo and beam
// hit tests for it (a ship with a model that is not hidden).
void shipCheckWeaponHits(ShipRecord* ship);
// The sector crossing: a ship about to pass +-2^22 on an axis moves by
// 2^23 + 1 into the next sector.
void shipWrapSector(ShipRecord* ship);
// The game's pause hook: pausing (1) and resuming (0) keep the elapsed part
// of every running recharge and repair step.
void shipPauseTimers(int paused);

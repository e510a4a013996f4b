// Fire control, shared by the player's fire keys (shipPlayerFire) and the
// computer's ships: the caller chooses the weapon family and the facing by
// a fire mask (ship/core/ship.h: kFirePrimary the beam banks,
// kFireSecondary the photon tubes, kFireForward and kFireAft the mounts'
// facings); this code chooses the mount and where it aims, from the ship's
// current target and sub-target, the attack points of the target's
// definition, the lead of ai/combat/aim.h and the readiness of the mounts.
// When no aimed shot is possible it fires a mount straight along its own
// direction, so a fire key always does something while a mount is ready
// and its resource accepts.
//
// Every shot is a fire request on a mount (ship/core/update.h), at most one
// per weapon family and call; the weapon leaves at the ship's next update.
// The module keeps no state.
#pragma once

struct Point3D;
struct ShipRecord;

// The fire command. The target is the ship's current target, or the
// fallback ship when it has none. A family in targeting mode
// (kWeaponTargeting in its flag word) fires converged instead. A cloaked target, one
// without attack points, or no target gives straight fire; beams are aimed
// up to range band 3, torpedoes up to band 2, straight beyond.
void FireAtCurrentTarget(ShipRecord* ship, ShipRecord* fallback, int mask);
// Straight fire of at most one mount of the family the mask names (its
// family bit and facing bits): the lowest-numbered bank (tube) whose
// resource accepts.
void FirePrimaryAtTarget(ShipRecord* ship, int mask);
void FireSecondaryAtTarget(ShipRecord* ship, int mask);
// A torpedo from the tube along its own direction with the ship's default
// flight time (its torpedo lifetime): 1 when requested, 0 when the tube or
// its resource is missing or refuses.
int FireTubeAlongMount(ShipRecord* ship, int tube);
// Targeting-mode fire from the soonest forward mount, when it is ready now:
// at the point of the ship's forward line that lies at the lead's range from
// the mount, or the edge of the mount's arc nearest to it. A torpedo flies
// for the lead's steps.
void FirePrimaryConverged(ShipRecord* ship);
void FireSecondaryConverged(ShipRecord* ship);

// The bridge display's lock test: the lead point of weapon 0 (beams) or 1
// (torpedoes) on the current target (LeadPoint), non-zero when there is
// one.
int shipWeaponLockPoint(ShipRecord* ship, int weapon, Point3D* point);

// Aiming: computer ships (and the player's fire command) do not fire
// straight at where a target is. The lead simulation steps the target's
// motion as the shooter's tracker sees it (or a space object's own motion)
// and the shot's flight, one AI time step at a time, and fires where the
// two meet; a torpedo's launch direction is refined between the two steps
// that bracket the meeting. The ship's sensors decide how much the aim is
// jittered. Also the lead point that the bridge display shows, and the
// entry points that pick a mount and fire at a sub-target, a ship point or
// a space object.
//
// Nothing here fires a weapon: a shot is a fire request on the mount
// (ship/core/update.h), carried out at the ship's next update. The ship
// model takes a request as a point to fire at; the chosen direction goes to
// it as the point kAimPointReach units along that direction from the mount
// (far enough that the mount's own motion before the request is carried
// out hardly turns the direction: 2 units of motion turn it 0.00002 rad).
//
// Times are seconds (AI time steps, GetAITimeStep) unless milliseconds are
// named; points and directions are world coordinates. The simulation runs
// at most 64 seconds of steps and allocates nothing.
#pragma once

#include "ai/shipinfo/mounts.h"
#include "aimath/vector3d.h"
#include "host/types.h"

struct ShipRecord;
struct SpaceObject;
struct Subtarget;

// How far along its direction a fire request's point lies from the mount.
constexpr double kAimPointReach = 100000.0;
// The simulated time after which a lead gives up.
constexpr double kLeadHorizon = 64.0;

// Whole milliseconds of `seconds`, truncated; 0 for no time, the 32-bit
// maximum beyond it.
i32 wholeMilliseconds(double seconds);

// Fire requests along a world direction from the mount's world position:
// a beam with its speed, a torpedo with its flight time.
void requestBeamAlong(ShipRecord* ship, int bank, const Vector3d& start, const Vector3d& direction,
                      double speed);
void requestTorpedoAlong(ShipRecord* ship, int tube, const Vector3d& start,
                         const Vector3d& direction, i32 flightMs);

// Whether a shot first asks that no other ship stand in its line of fire
// (ai/combat/lineoffire.h).
enum class LineOfFire { Unchecked, Checked };

// The lead against a ship and the fire request from mount `mount` of the
// family: 1 when a request was made. 0 while the shooter is not fully
// uncloaked, when the led direction leaves the mount's arc, or when another
// ship stands in the line of fire (asked only with LineOfFire::Checked). `aimPoint` is the world
// point to hit, taken as fixed in the target's frame; with no step of the
// simulation recorded (a horizon of no steps) the shot goes straight at it,
// and a zero aim vector fires along the mount. A torpedo's flight time is
// the meeting step's time in whole milliseconds.
int AimAndFireAtShip(ShipRecord* shooter, int mount, ShipRecord* target, const Vector3d& aimPoint,
                     MountFamily family, LineOfFire lineOfFire);
// The same against a space object's pivot, which moves with the object's
// own velocity on every step; the torpedo's time is one step shorter. 0
// for an object without a 3D object.
int AimAndFireAtObject(ShipRecord* shooter, int mount, SpaceObject* object, MountFamily family,
                       LineOfFire lineOfFire);

// The lead point of the ship's soonest forward bank (tube), without
// firing: with no target 7000 units ahead (reach 7000, no steps); for a
// space object its position (reach its distance, no steps); for a ship
// the meeting point with the tracked position, the reach of the last
// simulated step and the meeting step less one. 0 without a forward mount
// of that family, for a target of another kind, or without a 3D object.
int ComputeLeadPoint(ShipRecord* ship, MountFamily family, float point[3], double& reach,
                     int& steps);
int LeadPoint(ShipRecord* ship, MountFamily family, float point[3]);

// The unit direction d for which the aim point A lies on the torpedo's
// front between two steps: the launch point moving linearly from p0 to p1
// while the reach grows from r0 to r1. 0 with a zero direction when no
// such direction exists, or any would do (the aim point on a launch point
// that does not move, with no reach yet).
int RefinePhotonLead(const Vector3d& aim, const Vector3d& p1, const Vector3d& p0, double r1,
                     double r0, Vector3d& direction);
// The score of a candidate direction d: 1 / (1 + the aim point's distance
// from the line through p0 + r0 d and p1 + r1 d); 1 when those coincide.
double PhotonLeadBetweenSteps(const Vector3d& aim, const Vector3d& p1, const Vector3d& p0,
                              double r1, double r0, const Vector3d& d);

// The ship's aiming accuracy, 0..1: its Sensors' efficiency, halved while
// the shields are blocked; 0 with Sensors missing, disabled or off.
double AimAccuracy(const ShipRecord* ship);
// Each component moved by up to +-halfWidth (one AIRandom draw each, x,
// then y, then z), then normalised.
void JitterDirection(Vector3d& direction, double halfWidth);

// The entry points: a sub-target's aim point, a space object's position or
// a point in the target's own frame, the nearest ready mount for it (or the
// given one, which must match the mask, be ready and bear on the point),
// then the lead, the sub-target and object entries with LineOfFire::Checked.
// The mask is a fire mask (ship/core/ship.h), of which only the facings
// count. 1 when a request was made. The object entries print
// "Trying to shoot zeltor %d on %s" ("photon") with the mount and the
// shooter's name.
int ShootZeltorAtSubtarget(ShipRecord* shooter, ShipRecord* target, const Subtarget& subtarget,
                           int mask);
int ShootPhotonAtSubtarget(ShipRecord* shooter, ShipRecord* target, const Subtarget& subtarget,
                           int mask);
int ShootZeltorAtObject(ShipRecord* shooter, SpaceObject* object, int mask);
int ShootPhotonAtObject(ShipRecord* shooter, SpaceObject* object, int mask);
int ShootZeltorAtShipPoint(ShipRecord* shooter, int bank, ShipRecord* target,
                           const Vector3d& localPoint, LineOfFire lineOfFire, int mask);
int ShootPhotonAtShipPoint(ShipRecord* shooter, int tube, ShipRecord* target,
                           const Vector3d& localPoint, LineOfFire lineOfFire, int mask);

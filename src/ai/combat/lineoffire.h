// Whether a led shot would meet another ship on its way to the target. The
// test follows every other ship of the shooter's location along its
// predicted path (its agent's 32 samples, one AI step apart) against the
// simulated beam front or torpedo, step by step, for as long as the shot
// flies. A ship that would be hit blocks the shot, which is then not fired.
//
// The shot's steps are as the lead simulation's line-of-fire check has
// always taken them: a beam front moves its full speed on every step, a
// torpedo gains its acceleration and moves its velocity on every step,
// neither scaled by the time step.
#pragma once

#include "ai/shipinfo/mounts.h"
#include "aimath/vector3d.h"

struct ShipRecord;

// A torpedo leaves at this share of its top speed.
constexpr double kTorpedoLaunchShare = 0.25;

// 1 when some ship but the shooter and the target would be hit: ships
// cloaked, hidden or out of play, at another location, and the external
// camera are left out. `flightTime` (seconds) is the simulated time of the
// shot's meeting with its target, `start` the mount's world position and
// `direction` the unit shot direction; the mount index is not used.
int LineOfFireBlocked(ShipRecord* shooter, int mount, MountFamily family, const ShipRecord* target,
                      double dt, double flightTime, const Vector3d& start,
                      const Vector3d& direction);
// The tests against one ship: 1 when the beam (the torpedo) would pass
// within 1.1 (1.2) times the ship's radius of it. A ship behind the shot,
// one more than 1000 units away and more than 30 degrees off the line, one
// exactly at the start, or a flight shorter than 0.9 steps is never met.
int BeamWouldHitShip(const ShipRecord* shooter, ShipRecord* other, double dt, double flightTime,
                     const Vector3d& start, const Vector3d& direction);
int TorpedoWouldHitShip(const ShipRecord* shooter, ShipRecord* other, double dt, double flightTime,
                        const Vector3d& start, const Vector3d& direction);

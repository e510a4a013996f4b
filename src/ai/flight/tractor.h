// Tractor physics and feasibility. A ship (the holder) can hold another in
// its tractor beam; the ship model keeps the link (the held ship's
// `tractoredBy`, the holder's `tractorTarget` and the offset `tractorHold`
// in the holder's frame). Here: whether a hold can begin now and why not
// (CanTractor, asked by the ship model's tractor command), and where the
// beam lets a held ship go in each motion step (ApplyTractorHold, from the
// motion model), which also lets go of a ship that has left the beam or
// overpowers it.
//
// Both rest on three measures: where the holder will be this step
// (PredictTractorHolder), how well a point lies inside the beam
// (TractorReachFactor: ahead, within 3000 units, inside a 45-degree cone or
// near the axis line) and how the beam's strength weighs against the held
// ship's engines (TractorStrengthRatio; a radius cubed stands for mass).
#pragma once

#include "aimath/vector3d.h"

struct ShipRecord;

// CanTractor's refusal codes.
constexpr int kTractorTooMassive = 17;  // the size ratio, or too little power while slow
constexpr int kTractorTooFar = 18;      // not inside the beam now
constexpr int kTractorTooFast = 19;  // too little power while moving, or the path leaves the beam

// 1 when `holder` can take hold of `target` now (code 0); otherwise 0 with
// the refusal code in *code (may be null) and its debug line. A holder
// without a "Tractor Beam" resource gives 0 with code 0: callers test the
// result, not only the code.
int CanTractor(ShipRecord* target, ShipRecord* holder, int* code);
// The position the ship takes this motion step, given the position it
// would take on its own: unchanged for a ship no beam holds. A long step
// (over 0.5 s) or a holder warping keeps the ship where it was in the
// holder's frame; a ship out of the beam, or too strong for it, is let go
// (shipReleaseTractor) and keeps its own position.
Vector3d ApplyTractorHold(ShipRecord* ship, Vector3d proposed);
// The holder's orientation, position and world velocity this step (moved
// on one step when the held ship is updated before it in the frame), and
// the reach factor of the held ship's present position.
double PredictTractorHolder(const ShipRecord* held, const ShipRecord* holder, double dt,
                            Matrix3d& orientation, Vector3d& position, Vector3d& velocity);
// How well the point lies inside the beam of a holder of that pose and
// radius, 0 to 1.
double TractorReachFactor(const Vector3d& point, const Matrix3d& orientation,
                          const Vector3d& position, double radius);
// The beam's share of the pull, 0 to 1 (1 while the held ship's Impulse is
// missing or off; the beam wins at 0.5). Stores the Impulse power it
// counts with as that resource's power in use and setting.
double TractorStrengthRatio(ShipRecord* held, ShipRecord* holder);
// The Impulse power for a forward speed: 0 without an Impulse resource, of
// value 0 or for a top speed of 0; otherwise the share of 2000 that the
// speed's magnitude (at most the top speed) is of the top speed, over the
// Impulse's value, at most the power available.
int ImpulsePowerForSpeed(const ShipRecord* ship, double speed);

// A ship's motion as the AI estimates it from the ship's pose history (its
// last three positions and orientations and the lengths of the last two
// update steps), and whether one ship moves before another in the frame.
#pragma once

#include "aimath/vector3d.h"

struct ShipRecord;

// Velocity (units per second), acceleration and angular velocity (radians
// per second), all in the ship's own frame, from the history. Without a
// recorded step the velocity is the 3D object's own and the other two are
// zero; with one step only the acceleration and the angular velocity are
// zero. A ship without a 3D object gives three zero vectors.
void ComputeObjectVelocities(const ShipRecord* ship, Vector3d& velocity, Vector3d& acceleration,
                             Vector3d& angularVelocity);
// 1 when a is updated before b in the current frame, by the order of the
// ship list: a ship held in a tractor beam is updated at its holder's place
// (so the holder itself is never found); 0 when either is not found.
int ShipUpdatedBefore(const ShipRecord* a, const ShipRecord* b);

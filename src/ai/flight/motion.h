// The AI motion model: every ship, the player's included, moves through it
// once per simulated step (the ship update calls UpdateShipAIMotion). It
// works in doubles on the ship's state: the position, velocity and
// acceleration of its 3D object (the velocity and acceleration in the
// ship's own axes), its orientation and its angular velocity
// (`rotationState`). Behaviours never move a ship themselves: they write
// its commanded velocity (`velocity`) and commanded rotation rate
// (`angularVelocity`), and the model turns those into motion within the
// ship's limits (MaxAcceleration, MaxAngularVelocity,
// MaxAngularAcceleration and the impulse system's speed). The collision
// impulse (`motionA`) and push (`motionB`), the tractor beam's pull and the
// warp manoeuvre are folded in here. A ship with a network motion record is
// pulled towards that record instead (ai/flight/netmotion.h).
//
// A ship counts as controlled, and follows its commanded velocity, when it
// is the player's ship, when its AI flag 0x2 is set or when its agent has a
// network motion record; any other ship coasts on its velocity.
#pragma once

#include "aimath/vector3d.h"

struct ShipRecord;

// The ship's agent (made on first use) moves the ship one AI time step:
// the network motion record's step when it has one, else the model's.
// Nothing for a null ship or a ship without a 3D object.
void UpdateShipAIMotion(ShipRecord* ship);

// One step of the model from the ship's state into the five outputs. The
// step also spends what the ship holds for it: the collision impulse is
// added once and cleared, the push drains, the impulse system is asked for
// the new speed (which sets its power), and a tractor beam that holds the
// ship may let go. The ship needs a 3D object.
void ComputeAIMotionStep(ShipRecord* ship, Vector3d& position, Vector3d& velocity,
                         Vector3d& acceleration, Matrix3d& orientation, Vector3d& angularVelocity);
// Writes a step's state into the ship (floats): the 3D object's position,
// velocity, acceleration and orientation, the speed, the angular velocity;
// the spin matrix re-orthonormalised, the object's first child and next
// sibling moved on, the shield object placed on the ship, the predicted path
// refreshed, and the agent's warp bit (0x20000) cleared: the warp
// manoeuvre holds for one step at a time.
void SetShipStateFromAI(ShipRecord* ship, const Vector3d& position, const Vector3d& velocity,
                        const Vector3d& acceleration, const Matrix3d& orientation,
                        const Vector3d& angularVelocity);
// 1 when the ship follows its commands (above), else 0. Makes the ship's
// agent when it has none.
int ShipMotionIsControlled(ShipRecord* ship);
// One axis of the collision push's drain: a push (k) with the velocity (v)
// along it shrinks by 2% a step (at least 0.2, at most all of it), and the
// commanded velocity (c) and the velocity with it; a velocity against the
// push, or too slow to carry it (below the step or 0.25), ends the push
// and stops the axis.
void DrainCollisionPush(double& push, double& command, double& velocity);

// The flight controller: turns a goal (a world point to reach and a unit
// direction for the ship's nose) into the two commands the motion model
// consumes, a commanded velocity in the ship's own axes and commanded
// rotation rates about the ship's axes; or, for the exclusive modes, puts
// the ship on its goal at once.
//
// Orientations are Matrix3d whose columns are the ship's right, up and
// forward axes in world coordinates; "local" means in the ship's axes;
// dt is the AI time step in seconds.
#pragma once

#include "aimath/vector3d.h"

struct Object3D;
struct ShipRecord;

// One step of commands towards the goal. The pitch and yaw rates turn the
// nose onto the goal direction (the zero direction meaning straight ahead)
// within each axis's rate and rate-acceleration limits; the rate about z
// is 0 (roll is ComputeRollRate's). The desired attitude is the orientation
// after this step's turn, and the velocity that reaches the goal point in
// one step is taken in its axes: with `allow` each component is kept
// within the acceleration band around the present velocity, then within
// plus or minus the top speed (a ship above its top speed is thus asked
// for the top speed and slows at its full rate); without it the velocity
// is not limited at all.
void ComputeFlightCommands(const Vector3d& position, const Vector3d& velocity,
                           const Vector3d& angularVelocity, const Matrix3d& orientation,
                           double topSpeed, const Vector3d& accMax, const Vector3d& accMin,
                           const Vector3d& rateMax, const Vector3d& rateAcc, double dt,
                           const Vector3d& goalPoint, const Vector3d& goalDirection, int allow,
                           Vector3d& velocityOut, Vector3d& ratesOut, Matrix3d& attitudeOut);

// The direction the forward axis f reaches after one step of turning
// towards g at no more than rateMax, braking at rateAcc so as to stop on g.
void LimitGoalDirection(const Vector3d& f, const Vector3d& g, double dt, double rateMax,
                        double rateAcc, Vector3d& out);

// The commanded rate about the forward axis: the ship banks into a turn
// (by up to 0.2 pi) and, once it faces the desired attitude's forward axis,
// lines its up axis up with the reference object's (the desired attitude's
// own without one), within the ship's roll limits.
double ComputeRollRate(const ShipRecord* ship, const Matrix3d& orientation,
                       const Matrix3d& attitude, const Object3D* reference);

// Puts the ship's 3D object on the goal point, turned in one step to face
// the goal direction, its up axis on the reference ship's up axis when
// there is one; clears the commanded velocity, the angular velocity and
// the commanded rotation rate. Nothing without a ship or its 3D object.
void PlaceShipTowardsGoal(ShipRecord* ship, const ShipRecord* reference, Vector3d goalPoint,
                          Vector3d goalDirection);

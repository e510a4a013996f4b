// Collision response: the physics of two bodies that touch. Each is a
// sphere of its model radius with a mass of the cube of that radius,
// moving with its object's velocity. The centre of mass keeps moving; in
// its frame both velocities are reflected across the tangent plane of the
// contact, and the more glancing the approach, the more energy is lost
// (none head-on, half when grazing). The results are velocity changes in
// each body's own frame, which the ships add to their collision velocity;
// their sizes become the collision damage. Worked in doubles with the AI's
// vector types.
#pragma once

#include "aimath/vector3d.h"

struct ShipRecord;
struct SpaceObject;

// Positions and velocities in world space; the matrices carry each body's
// frame into the world. The changes come back in each body's own frame;
// both are zero for coincident centres and for bodies that do not close on
// each other.
void collisionElastic(const Vector3d& positionA, const Vector3d& velocityA, const Matrix3d& matrixA,
                      double radiusA, double massA, const Vector3d& positionB,
                      const Vector3d& velocityB, const Matrix3d& matrixB, double radiusB,
                      double massB, Vector3d* changeA, Vector3d* changeB);
// Two ships: a ship whose agent is immovable stays, the other bounces
// straight back; otherwise the elastic response. Each ship's last collision
// change becomes its change and is added to its collision velocity;
// impactA and impactB are the changes' sizes.
void collisionResponse(ShipRecord* a, ShipRecord* b, double* impactA, double* impactB);
// A ship against a planet, sun, asteroid or moon: only the ship moves.
void collisionResponseObject(ShipRecord* ship, SpaceObject* object, double* impact);

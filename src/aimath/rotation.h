// Rotations of the AI: rotation vectors (axis times angle) and their
// matrices, turning an orientation's axis onto a direction, turning one
// direction towards another, and the object-view camera's turn with roll.
//
// Orientations are Matrix3d whose columns are the object's axes in world
// coordinates (column 2 the facing axis); a turn in the object's own frame
// is applied by right multiplication. Angles are radians, right-handed.
#pragma once

#include "aimath/vector3d.h"

// The rotation of r (axis times angle); a zero vector gives the identity.
Matrix3d RotationFromAxisAngle(const Vector3d& r);
// The rotation vector of a rotation matrix, its angle in 0..pi. Near and at
// a half turn the axis comes from the symmetric part of m, its sign from
// the antisymmetric part while that is not zero (an exact half turn gives
// the axis whose largest component is positive). The identity gives zero.
Vector3d AxisAngleFromRotation(const Matrix3d& m);
// The same for an object's orientation of nine floats, narrowed to floats.
void AxisAngleFromFloatMatrix(const float m[9], float out[3]);

// The body-frame rotation R that turns column k of m onto d (m R has its
// column k along d). k outside 0..2 writes nothing; a zero d gives the
// identity; d opposite the axis gives the half turn reversing axis k
// (diag(1, -1, -1) for k = 1, diag(-1, 1, -1) for k = 0 and 2).
void RotationAligningAxisTo(const Matrix3d& m, Vector3d d, Matrix3d& out, int k);
// m turned so that its third (second) axis points along d.
void RotateToFace(Matrix3d& m, const Vector3d& d);
void RotateSecondAxisTo(Matrix3d& m, const Vector3d& d);

// Unit a turned towards unit b by the fraction f of the angle between them
// (a itself when they coincide).
Vector3d RotateTowardsByFraction(const Vector3d& a, const Vector3d& b, double f);
// Unit a turned towards unit b by phi radians, with no limit: a phi beyond
// the angle between them turns past b, and a equal to b turns towards any
// perpendicular of a.
Vector3d RotateTowardsByAngle(const Vector3d& a, const Vector3d& b, double phi);

// An orientation facing along d at once whose roll about d moves 1/n of the
// way from a's towards the reference b's (n at least 1).
Matrix3d OrientTowardsWithRoll(const Matrix3d& a, const Matrix3d& b, Vector3d d, int n);
// The same on float orientations, facing from position p to target t;
// out may be a.
void OrientFloatTowardsWithRoll(const float a[9], const float p[3], const float t[3],
                                const float b[9], int n, float out[9]);

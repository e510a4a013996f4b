// Orbits of space objects: the position on an elliptical orbit about a
// centre at a game date, the centre at a focus, the body fastest at the
// periapsis (Kepler's second law, approximately).
#pragma once

#include "aimath/vector3d.h"

// u: the direction from the centre to the apoapsis; v: a second direction
// in the orbit plane; a >= b the semi-axes; T the period and t the time in
// the same units. At t = 0 the body is at the apoapsis.
Vector3d OrbitPosition(const Vector3d& centre, const Vector3d& u, const Vector3d& v, double a,
                       double b, double angleOffset, double T, double t);
// The same with float vectors, where the numbers make an orbit: false, with
// the output left as it was, for a period that is not above 0, semi-axes
// a < b (a division by zero, no focus), any of them not a number, or a
// place that comes out not finite. Semi-axes of 0 put the body at the
// centre.
bool OrbitPositionAtTime(const float centre[3], const float u[3], const float v[3], double a,
                         double b, double angleOffset, double T, double t, float output[3]);

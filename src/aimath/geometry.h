// Geometric queries of steering, aiming and collision avoidance: distances
// to segments, the closest points of two segments, whether a moving sphere
// will touch another, the edges of two cones of directions, a direction
// from angles in an object's frame and the blend of two rotation vectors.
// Pure functions over Vector3d and Matrix3d; angles in radians.
#pragma once

#include "aimath/vector3d.h"

// The distance from x to the segment from p to q, u being the unit
// direction from p to q and length its length.
double DistanceToSegmentWithDirection(const Vector3d& p, const Vector3d& q, const Vector3d& u,
                                      double length, const Vector3d& x);
// The same distance; writes the segment's point closest to x.
double ClosestPointOnSegment(const Vector3d& p, const Vector3d& q, const Vector3d& u, double length,
                             const Vector3d& x, Vector3d& closest);
// The same distance with u and the length taken from p and q (a segment of
// length 0 gives |x - p|).
double DistanceToSegment(const Vector3d& p, const Vector3d& q, const Vector3d& x);
// Along: the signed distance of x along the line through p with unit
// direction u; across: its distance from that line.
void AlongAndAcrossDistance(const Vector3d& x, const Vector3d& p, const Vector3d& u, double& along,
                            double& across);
// The distance between the segments a0-a1 and b0-b1; writes the closest
// point of each. Nearly parallel segments (and lines whose closest points
// fall outside a segment) are measured from the four end points, the first
// of the ends a0, a1, b0, b1 winning ties.
double ClosestPointsOfSegments(const Vector3d& a0, const Vector3d& a1, const Vector3d& b0,
                               const Vector3d& b1, Vector3d& closestA, Vector3d& closestB);
// The sphere of radius radiusA at centreA moves by the displacement
// b - d; the other sphere has radius radiusB at centreE. Returns 1 when
// they touch now (clearance and fraction 0) or will touch along the line of
// motion (clearance 0, fraction the part of the displacement covered at
// first contact). Otherwise 0 with the clearance (the miss distance) and
// the fraction at closest approach; moving away or sideways gives the
// present gap and fraction 0; a zero displacement writes nothing. The
// fraction is not limited to 0..1.
int SphereApproach(const Vector3d& centreA, const Vector3d& b, double radiusA,
                   const Vector3d& centreE, const Vector3d& d, double radiusB, double& clearance,
                   double& fraction);
// The unit direction alpha away from m's facing axis (column 2), turned
// beta about it from m's first axis.
Vector3d DirectionFromOffAxisAngles(const Matrix3d& m, double alpha, double beta);
// t of rotation vector r1 and 1 - t of r2, r2 taken in whichever of its two
// senses lies nearer r1, the result brought back within an angle of pi.
Vector3d BlendRotationVectors(const Vector3d& r1, double t, const Vector3d& r2);
// The edges of two cones of directions (unit axes a and b, half-angles
// thetaA and thetaB). Returns 1 when the boundaries cross, with d1 and d2
// the two crossing directions on cone a's edge; otherwise 0 with two edge
// directions (each cone's edge nearest the other when apart, two opposite
// edges of the inner cone when one holds the other or the axes coincide).
int ConeBoundaryDirections(const Vector3d& a, double thetaA, const Vector3d& b, double thetaB,
                           Vector3d& d1, Vector3d& d2);

/*
 * Answers distance, contact and direction queries from their arguments alone and keeps nothing
 * between calls. The segment queries project onto a unit direction and clamp to the ends;
 * ClosestPointsOfSegments tries the two infinite lines first, then falls back on four
 * ClosestPointOnSegment calls. SphereApproach shrinks the moving sphere to a point and grows the
 * other by its radius. The direction and cone queries build their results with the rotation
 * helpers, and expect unit axes.
 */
#include "aimath/geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "aimath/rotation.h"

namespace {
constexpr double kNotParallel = 0.999999;  // |uA . uB| below this: the lines cross somewhere
constexpr double kSameAxis = 1e-10;        // radians between cone axes that coincide
}  // namespace

double DistanceToSegmentWithDirection(const Vector3d& p, const Vector3d& q, const Vector3d& u,
                                      double length, const Vector3d& x) {
    const Vector3d w = x - p;
    const double s = u.Dot(w);
    if (s <= 0.0) return w.Length();
    if (s >= length) return (x - q).Length();
    // Since u has unit length, |w x u| is the distance from the line itself; it counts only here,
    // where x projects between the two ends.
    return Vector3d::Cross(w, u).Length();
}

double ClosestPointOnSegment(const Vector3d& p, const Vector3d& q, const Vector3d& u, double length,
                             const Vector3d& x, Vector3d& closest) {
    const Vector3d w = x - p;
    const double s = u.Dot(w);
    if (s <= 0.0) {
        closest = p;
        return w.Length();
    }
    if (s >= length) {
        closest = q;
        return (x - q).Length();
    }
    closest = p + u * s;
    return (x - closest).Length();
}

double DistanceToSegment(const Vector3d& p, const Vector3d& q, const Vector3d& x) {
    Vector3d u = q - p;
    const double length = u.Normalize();
    return DistanceToSegmentWithDirection(p, q, u, length, x);
}

// Splits w = x - p by Pythagoras: w = (3, 4, 0) with u along the first axis gives along 3 and
// across sqrt(25 - 9) = 4. A u that is not of unit length spoils both results.
void AlongAndAcrossDistance(const Vector3d& x, const Vector3d& p, const Vector3d& u, double& along,
                            double& across) {
    const Vector3d w = x - p;
    along = u.Dot(w);
    // On the line the difference may round below 0.
    across = std::sqrt(std::max(0.0, w.LengthSquared() - along * along));
}

double ClosestPointsOfSegments(const Vector3d& a0, const Vector3d& a1, const Vector3d& b0,
                               const Vector3d& b1, Vector3d& closestA, Vector3d& closestB) {
    Vector3d uA = a1 - a0, uB = b1 - b0;
    const double lengthA = uA.Normalize();
    const double lengthB = uB.Normalize();
    // A segment of length 0 has no direction to project on, so it is treated as a point before uA
    // or uB is used.
    if (lengthA == 0.0) {
        closestA = a0;
        if (lengthB == 0.0) {
            closestB = b0;
            return (closestB - closestA).Length();
        }
        return ClosestPointOnSegment(b0, b1, uB, lengthB, a0, closestB);
    }
    if (lengthB == 0.0) {
        closestB = b0;
        return ClosestPointOnSegment(a0, a1, uA, lengthA, b0, closestA);
    }
    const double k = uA.Dot(uB);
    // k is the cosine between the lines. The squared length of r below is 1 - k * k, only about
    // 2e-6 at this limit, so the test keeps that divisor away from 0.
    if (std::fabs(k) < kNotParallel) {
        // The closest points of the two lines.
        const Vector3d w = b0 - a0;
        // q and r are the parts of w and uB square to uA, so |q + r * t| is the gap at t along b
        // and tB makes it least. For a from (0,0,0) to (10,0,0) and b from (5,-3,2) to (5,3,2): q
        // = (0,-3,2), r = (0,1,0), tB = 3, sA = 5 and the distance is 2.
        const Vector3d q = w - uA * w.Dot(uA);
        const Vector3d r = uB - uA * k;
        const double tB = -r.Dot(q) / r.LengthSquared();
        const double sA = w.Dot(uA) + k * tB;
        if (tB >= 0.0 && tB <= lengthB && sA >= 0.0 && sA <= lengthA) {
            closestA = a0 + uA * sA;
            closestB = b0 + uB * tB;
            return (closestA - closestB).Length();
        }
    }
    // Each end point against the other segment.
    Vector3d p1, p2, p3, p4;
    // When the lines' closest points miss a segment, the least distance involves an end of one of
    // them, so these four cases suffice.
    const double d1 = ClosestPointOnSegment(b0, b1, uB, lengthB, a0, p1);
    const double d2 = ClosestPointOnSegment(b0, b1, uB, lengthB, a1, p2);
    const double d3 = ClosestPointOnSegment(a0, a1, uA, lengthA, b0, p3);
    const double d4 = ClosestPointOnSegment(a0, a1, uA, lengthA, b1, p4);
    if (!(d2 < d1) && !(d3 < d1) && !(d4 < d1)) {
        closestA = a0;
        closestB = p1;
        return d1;
    }
    if (d2 <= d1 && d2 <= d3 && !(d4 < d2)) {
        closestA = a1;
        closestB = p2;
        return d2;
    }
    if (d3 <= d1 && d3 <= d2 && !(d4 < d3)) {
        closestA = p3;
        closestB = b0;
        return d3;
    }
    closestA = p4;
    closestB = b1;
    return d4;
}

int SphereApproach(const Vector3d& centreA, const Vector3d& b, double radiusA,
                   const Vector3d& centreE, const Vector3d& d, double radiusB, double& clearance,
                   double& fraction) {
    Vector3d u = b - d;
    const double moved = u.Normalize();
    const Vector3d w = centreE - centreA;
    const double distance = w.Length();
    const double reach = radiusA + radiusB;
    // Tested before w is divided by its length: concentric spheres touch.
    if (reach >= distance || distance == 0.0) {
        clearance = 0.0;
        fraction = 0.0;
        return 1;
    }
    // Neither output is set on this return, so a caller that may pass no displacement has to
    // initialise both.
    if (!(moved > 0.0)) return 0;
    const Vector3d toward = w / distance;
    // The angular radius of the combined sphere seen from centreA.
    const double alpha = SafeAsin(reach / distance);
    const double c = u.Dot(toward);
    if (c <= 0.0) {
        clearance = distance - reach;
        fraction = 0.0;
        return 0;
    }
    // The path meets the combined sphere when its heading is within alpha of the centre. The
    // contact is the nearer root: the distance along the path to the point abreast of the centre,
    // less half the chord. With distance 10, reach 2, c = 1 and moved 4 the fraction is (10 - 2) /
    // 4 = 2, two displacements away.
    if (SafeAcos(c) <= alpha) {
        // At tangency the root's argument may round below 0.
        const double inside = reach * reach - distance * distance * (1.0 - c * c);
        fraction = (c * distance - std::sqrt(std::max(0.0, inside))) / moved;
        clearance = 0.0;
        return 1;
    }
    // The heading is more than alpha off the centre here, so u and toward span a plane. The part
    // of w square to u is how far the path passes from the centre.
    const Vector3d p = PerpendicularUnitInPlaneValue(u, toward);
    clearance = p.Dot(w) - reach;
    fraction = u.Dot(w) / moved;
    return 0;
}

Vector3d DirectionFromOffAxisAngles(const Matrix3d& m, double alpha, double beta) {
    const Vector3d x = m.Column(0), z = m.Column(2);
    // Tilts z towards x by alpha, then swings the result round z; with alpha 0 the answer is z
    // whatever beta is.
    const Vector3d v = z * std::cos(alpha) + x * std::sin(alpha);
    return RotateAboutAxis(v, z, beta);
}

Vector3d BlendRotationVectors(const Vector3d& r1, double t, const Vector3d& r2) {
    // The same rotation as r2 turning the other way round its axis.
    Vector3d axis = r2;
    // A turn by angle and one by angle - TWO_PI about the same axis end in the same orientation.
    // With r1 at 170 degrees and r2 at -170 about one axis, r2 is taken as 190, so the blend goes
    // through 180 instead of back through 0.
    const double angle = axis.Normalize();
    const Vector3d other = axis * (angle - TWO_PI);
    const Vector3d nearer = (other - r1).LengthSquared() <= (r2 - r1).LengthSquared() ? other : r2;
    Vector3d v = r1 * t + nearer * (1.0 - t);
    // Continuing that example, t = 0.25 gives 185 degrees, which becomes -175.
    if (v.LengthSquared() > std::numbers::pi * std::numbers::pi) {
        const double length = v.Normalize();
        v *= length - TWO_PI;
    }
    return v;
}

int ConeBoundaryDirections(const Vector3d& a, double thetaA, const Vector3d& b, double thetaB,
                           Vector3d& d1, Vector3d& d2) {
    Vector3d d = b - a;
    const double chord = d.Normalize();
    const double phi = SafeAcos(a.Dot(b));
    if (thetaA + thetaB <= phi) {
        // Apart or touching: each cone's edge nearest the other.
        d1 = RotateTowardsByAngle(a, d, thetaA);
        d2 = RotateTowardsByAngle(b, -d, thetaB);
        return 0;
    }
    // Must come before the cases below: with the axes together d has no usable direction and
    // chord, a divisor further down, is near 0. Any perpendicular serves.
    if (phi < kSameAxis) {
        const double narrower = thetaB < thetaA ? thetaB : thetaA;
        const Vector3d p = Vector3d::AnyPerpendicular(a);
        d1 = RotateTowardsByAngle(a, p, narrower);
        d2 = RotateTowardsByAngle(b, -p, narrower);
        return 0;
    }
    if (thetaA + phi <= thetaB) {  // cone a inside cone b
        d1 = RotateTowardsByAngle(b, d, thetaB);
        d2 = RotateTowardsByAngle(b, -d, thetaB);
        return 0;
    }
    if (phi + thetaB <= thetaA) {  // cone b inside cone a
        d1 = RotateTowardsByAngle(a, d, thetaA);
        d2 = RotateTowardsByAngle(a, -d, thetaA);
        return 0;
    }
    // The boundaries cross. psi is the azimuth about a, from b's side, of
    // the crossing points, taken in the plane of the chord between the
    // axes; the directions lie thetaA from a at that azimuth.
    const double sa = std::sin(thetaA), sb = std::sin(thetaB);
    // A thetaA of 0 has already returned above, whether thetaB is within phi or beyond it, so it
    // does not reach the division by sa.
    const double psi =
        SafeAcos(((chord * chord - sb * sb + sa * sa) / (2.0 * chord * sa)) / std::cos(phi / 2.0));
    const Vector3d p = PerpendicularUnitInPlaneValue(a, d);
    // The two directions mirror each other across the plane of a and d, at azimuths psi and -psi.
    d1 = a * std::cos(thetaA) + RotateAboutAxis(p, a, psi) * std::sin(thetaA);
    d2 = a * std::cos(thetaA) + RotateAboutAxis(p, a, -psi) * std::sin(thetaA);
    return 1;
}

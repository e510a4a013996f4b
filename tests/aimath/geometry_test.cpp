/*
 * Checks the geometry helpers against cases whose answers can be worked out by hand: distances to
 * segments and lines, moving spheres, directions from angles, blended rotations and the edges of
 * two cones. The tests share no state. Tables carry a text per row that names the case in a
 * failure, and many rows sit where a formula would divide by zero or take the root of a negative
 * number.
 */
#include "aimath/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "aimath/near.h"
#include "aimath/rotation.h"

namespace {

using aimathtest::expectNear;
using aimathtest::kPi;

// One function works from the end points alone, while the other two take a direction and length
// computed beforehand. All three must give the same distance. For X = (13, 4, 0), 3 past Q and 4
// aside, that is 5.
TEST(GeometryTest, DistancesToASegment) {
    struct Case {
        Vector3d p, q, x, closest;
        double want;
        const char* what;
    };
    const Case cases[] = {
        {{0, 0, 0}, {10, 0, 0}, {0, 5, 0}, {0, 0, 0}, 5, "beside the start"},
        {{0, 0, 0}, {10, 0, 0}, {-3, 4, 0}, {0, 0, 0}, 5, "before the start: end point P"},
        {{0, 0, 0}, {10, 0, 0}, {13, 4, 0}, {10, 0, 0}, 5, "past the end: end point Q"},
        {{0, 0, 0}, {10, 0, 0}, {6, 0, -2}, {6, 0, 0}, 2, "beside the middle"},
        {{1, 1, 1}, {1, 1, 1}, {4, 5, 1}, {1, 1, 1}, 5, "a segment of no length"},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(DistanceToSegment(c.p, c.q, c.x), c.want, 1e-12) << c.what;
        Vector3d u = c.q - c.p;
        // Normalize scales u in place and returns its former length. For the segment with P = Q
        // that length is 0, so u is no unit vector and the functions must cope with it.
        const double length = u.Normalize();
        EXPECT_NEAR(DistanceToSegmentWithDirection(c.p, c.q, u, length, c.x), c.want, 1e-12)
            << c.what;
        Vector3d closest;
        EXPECT_NEAR(ClosestPointOnSegment(c.p, c.q, u, length, c.x, closest), c.want, 1e-12)
            << c.what;
        expectNear(closest, c.closest, 1e-12, c.what);
    }
}

TEST(GeometryTest, AlongAndAcrossALine) {
    double along = 0, across = 0;
    // The offset from the line's point is (3, 4, 0). Along the x axis that is 3, and across it
    // sqrt(25 - 9) = 4.
    AlongAndAcrossDistance(Vector3d(3, 4, 7), Vector3d(0, 0, 7), Vector3d(1, 0, 0), along, across);
    EXPECT_EQ(along, 3.0);
    EXPECT_EQ(across, 4.0);
    // Points on a slanted line, where |w|^2 - along^2 rounds below 0.
    const Vector3d u(-0.6423795875451945, 0.6104007527689248, 0.4634213919581139);
    // Negative, because the distance along the line is signed: a point behind the origin must come
    // back as minus its distance.
    const double s = -48.98619485211566;
    AlongAndAcrossDistance(u * s, Vector3d(), u, along, across);
    EXPECT_NEAR(along, s, 1e-12);
    EXPECT_EQ(across, 0.0) << "on the line: 0, not NaN";
}

TEST(GeometryTest, ClosestPointsOfTwoSegments) {
    struct Case {
        Vector3d a0, a1, b0, b1, a, b;
        double want;
        const char* what;
    };
    // Where the lines are parallel or meet outside a segment, the end points supply the
    // candidates. Parallel segments can have many pairs at the same distance, so the order in
    // which ties are settled decides the points expected here. In the sqrt(17) row, A1 = (1, 0, 0)
    // faces (5, 0, 1): 4 * 4 + 1 * 1 = 17.
    const Case cases[] = {
        {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0}, 0, "crossing"},
        {{-1, 0, 0}, {1, 0, 0}, {0, -1, 2}, {0, 1, 2}, {0, 0, 0}, {0, 0, 2}, 2, "skew"},
        {{0, 0, 0},
         {10, 0, 0},
         {2, 3, 0},
         {5, 3, 0},
         {2, 0, 0},
         {2, 3, 0},
         3,
         "parallel, side by side: B0's candidate comes before B1's equal one"},
        {{0, 0, 0},
         {10, 0, 0},
         {0, 3, 0},
         {10, 3, 0},
         {0, 0, 0},
         {0, 3, 0},
         3,
         "parallel, all four equal: A0 wins"},
        {{0, 0, 0},
         {10, 0, 0},
         {13, 0, 4},
         {20, 0, 4},
         {10, 0, 0},
         {13, 0, 4},
         5,
         "parallel, end to end: A1 against B0"},
        {{0, 0, 0},
         {1, 0, 0},
         {5, -1, 1},
         {5, 1, 1},
         {1, 0, 0},
         {5, 0, 1},
         std::sqrt(17.0),
         "the lines meet outside a segment"},
        {{1, 2, 3}, {1, 2, 3}, {4, 6, 3}, {4, 6, 3}, {1, 2, 3}, {4, 6, 3}, 5, "two points"},
        {{0, 4, 0},
         {0, 4, 0},
         {-5, 0, 0},
         {5, 0, 0},
         {0, 4, 0},
         {0, 0, 0},
         4,
         "a point and a segment"},
        {{-5, 0, 0},
         {5, 0, 0},
         {1, 0, 2},
         {1, 0, 2},
         {1, 0, 0},
         {1, 0, 2},
         2,
         "a segment and a point"},
    };
    for (const Case& c : cases) {
        Vector3d a, b;
        EXPECT_NEAR(ClosestPointsOfSegments(c.a0, c.a1, c.b0, c.b1, a, b), c.want, 1e-12) << c.what;
        expectNear(a, c.a, 1e-12, c.what);
        expectNear(b, c.b, 1e-12, c.what);
    }
}

TEST(GeometryTest, SpheresApproaching) {
    struct Case {
        // a and e are the centres; b and d are displacements, not end positions. Only the
        // difference b - d matters, as if the second sphere stood still.
        Vector3d a, b, e, d;
        double ra, rb;
        int want;
        double clearance, fraction;
        const char* what;
    };
    // A value no computed result has, so it shows when a call leaves its outputs alone.
    const double untouched = -7.0;
    // Overlap is decided before movement: overlapping spheres give 1 even at rest, while separate
    // ones without relative movement give 0. Head on, centres 5 apart with radii adding up to 2
    // touch after 3 of the 10 units, so the fraction is 0.3. A path passing 3 away misses by 3 - 2
    // = 1, half way along.
    const Case cases[] = {
        {{0, 0, 0}, {10, 0, 0}, {1, 0, 0}, {0, 0, 0}, 1, 1, 1, 0, 0, "overlapping"},
        {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, 1, 1, 1, 0, 0, "overlapping, not moving"},
        {{2, 2, 2}, {3, 0, 0}, {2, 2, 2}, {0, 0, 0}, 1, 1, 1, 0, 0, "concentric"},
        {{2, 2, 2}, {3, 0, 0}, {2, 2, 2}, {0, 0, 0}, 0, 0, 1, 0, 0, "concentric points"},
        {{0, 0, 0},
         {4, 4, 4},
         {5, 0, 0},
         {4, 4, 4},
         1,
         1,
         0,
         untouched,
         untouched,
         "no displacement: nothing written"},
        {{0, 0, 0}, {10, 0, 0}, {5, 0, 0}, {0, 0, 0}, 1, 1, 1, 0, 0.3, "head on"},
        {{0, 0, 0},
         {10, 0, 0},
         {5, 1, 0},
         {0, 0, 0},
         1,
         1,
         1,
         0,
         (5 - std::sqrt(3.0)) / 10,
         "slightly off the line"},
        {{0, 0, 0}, {-10, 0, 0}, {5, 0, 0}, {0, 0, 0}, 1, 1, 0, 3, 0, "moving away"},
        {{0, 0, 0}, {0, 10, 0}, {5, 0, 0}, {0, 0, 0}, 1, 1, 0, 3, 0, "moving sideways"},
        {{0, 0, 0}, {10, 0, 0}, {5, 3, 0}, {0, 0, 0}, 1, 1, 0, 1, 0.5, "a miss by 1"},
        {{0, 0, 0}, {20, 0, 0}, {5, 3, 0}, {10, 0, 0}, 1, 1, 0, 1, 0.5, "displacement B - D"},
    };
    for (const Case& c : cases) {
        double clearance = untouched, fraction = untouched;
        EXPECT_EQ(SphereApproach(c.a, c.b, c.ra, c.e, c.d, c.rb, clearance, fraction), c.want)
            << c.what;
        EXPECT_NEAR(clearance, c.clearance, 1e-12) << c.what;
        EXPECT_NEAR(fraction, c.fraction, 1e-12) << c.what;
    }
    // Grazing paths at many scales: the root's argument may round below 0,
    // which must still give a clearance and fraction, never NaN.
    for (double scale = 1e-3; scale < 1e6; scale *= 1.7) {
        double clearance = untouched, fraction = untouched;
        // The centres pass at 2 * scale, exactly the sum of the radii, so the clearance is 0 at
        // fraction 0.5. The return value is not compared, since rounding decides whether such a
        // touch is a hit.
        SphereApproach(Vector3d(), Vector3d(10 * scale, 0, 0), scale,
                       Vector3d(5 * scale, 2 * scale, 0), Vector3d(), scale, clearance, fraction);
        EXPECT_NEAR(clearance / scale, 0.0, 1e-6) << scale;
        EXPECT_NEAR(fraction, 0.5, 1e-6) << scale;
    }
}

TEST(GeometryTest, DirectionsFromAnglesAndBlendedRotations) {
    const Matrix3d identity(1, 0, 0, 0, 1, 0, 0, 0, 1);
    // The first angle leads away from the facing axis and the second turns about it, so with a
    // first angle of 0 the second has no effect.
    expectNear(DirectionFromOffAxisAngles(identity, 0, 1.0), Vector3d(0, 0, 1), 1e-15,
               "on the axis");
    expectNear(DirectionFromOffAxisAngles(identity, HALF_PI, 0), Vector3d(1, 0, 0), 1e-15,
               "towards the first axis");
    expectNear(DirectionFromOffAxisAngles(identity, HALF_PI, HALF_PI), Vector3d(0, 1, 0), 1e-15,
               "turned a quarter about the facing axis");
    const Matrix3d m = RotationFromAxisAngle(Vector3d(0.2, -0.4, 0.9));
    expectNear(DirectionFromOffAxisAngles(m, 0.3, 0.7),
               m * DirectionFromOffAxisAngles(identity, 0.3, 0.7), 1e-15, "in the object's frame");

    struct Case {
        Vector3d r1;
        double t;
        Vector3d r2, want;
        const char* what;
    };
    // t is the weight of r1: 0.5 * 0.2 + 0.5 * 0.6 = 0.4. A turn of -3 equals one of 2 pi - 3,
    // about 3.283, which is nearer to 2.9, so the mean is about 3.092 and not -0.05. With 3.1 the
    // mean is about 3.192, beyond pi, and becomes about -3.092.
    const Case cases[] = {
        {{0.5, -1, 2}, 1.0, {-3, 0, 0}, {0.5, -1, 2}, "t = 1 gives r1"},
        {{0.2, 0, 0}, 0.5, {0.6, 0, 0}, {0.4, 0, 0}, "half way"},
        {{0.2, 0, 0}, 0.0, {0, 0, 0}, {0, 0, 0}, "a zero r2"},
        {{2.9, 0, 0}, 0.5, {-3, 0, 0}, {(2.9 + TWO_PI - 3) / 2, 0, 0}, "the short way across pi"},
        {{3.1, 0, 0},
         0.5,
         {-3, 0, 0},
         {(3.1 + TWO_PI - 3) / 2 - TWO_PI, 0, 0},
         "brought back within pi"},
    };
    for (const Case& c : cases)
        expectNear(BlendRotationVectors(c.r1, c.t, c.r2), c.want, 1e-15, c.what);
    EXPECT_EQ(BlendRotationVectors(Vector3d(0.5, -1, 2), 1.0, Vector3d(3, 0, 0)),
              Vector3d(0.5, -1, 2));
}

TEST(GeometryTest, EdgesOfTwoCones) {
    const Vector3d z(0, 0, 1);
    // A unit vector in the x-z plane, turned from z towards x. The axes all lie in this plane, so
    // the expected edges can be written as single angles.
    const auto tilted = [](double angle) { return Vector3d(std::sin(angle), 0, std::cos(angle)); };
    struct Case {
        Vector3d a;
        double thetaA;
        Vector3d b;
        double thetaB;
        // 1 when the two boundaries cross, 0 when they do not.
        int want;
        Vector3d d1, d2;
        const char* what;
    };
    // In angles from z, the cones that lie apart cover -0.3 to 0.3 and 0.6 to 1.4, so the facing
    // edges are 0.3 and 0.6. When one cone holds the other, the outer one's edges are returned:
    // -0.3 to 0.7 contains -0.1 to 0.1. Equal axes are the exception, with the narrower cone's
    // edges.
    const Case cases[] = {
        {z, 0.3, z, 0.3, 0, tilted(0.3), tilted(-0.3), "equal cones: two opposite edges"},
        {z, 0.3, z, 0.2, 0, tilted(0.2), tilted(-0.2), "same axis: the narrower cone's edges"},
        {z, 0.3, tilted(1.0), 0.4, 0, tilted(0.3), tilted(0.6), "apart: the nearest edges"},
        {z, 0.1, tilted(0.2), 0.5, 0, tilted(0.7), tilted(-0.3), "a inside b: b's edges"},
        {z, 0.5, tilted(0.2), 0.1, 0, tilted(0.5), tilted(-0.5), "b inside a: a's edges"},
    };
    for (const Case& c : cases) {
        Vector3d d1, d2;
        EXPECT_EQ(ConeBoundaryDirections(c.a, c.thetaA, c.b, c.thetaB, d1, d2), c.want) << c.what;
        expectNear(d1, c.d1, 1e-12, c.what);
        expectNear(d2, c.d2, 1e-12, c.what);
    }
    // Crossing boundaries: two directions on a's edge, mirrored in the plane
    // of the axes, at the azimuth the chord between the axes gives
    // (0.8694815602467141 for half-angles 0.5 and axes 0.6 apart).
    Vector3d d1, d2;
    EXPECT_EQ(ConeBoundaryDirections(z, 0.5, tilted(0.6), 0.5, d1, d2), 1);
    const double psi = 0.8694815602467141;
    expectNear(
        d1, Vector3d(std::sin(0.5) * std::cos(psi), std::sin(0.5) * std::sin(psi), std::cos(0.5)),
        1e-12, "the first crossing");
    // Both axes have y = 0, so mirroring in their plane flips only y.
    expectNear(d2, Vector3d(d1.x, -d1.y, d1.z), 1e-12, "its mirror image");
}

}  // namespace

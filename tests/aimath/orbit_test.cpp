/*
 * Checks orbit positions against places that can be worked out by hand, then the interpolation and
 * perpendicular helpers. An orbit is given by a focus, two plane directions, semi-axes a and b, a
 * period T and a date t, with t = 0 at the apoapsis on the +u side. The double form returns the
 * place. The float form also reports whether there is an orbit, so its output array is filled
 * beforehand to show that a refusal leaves it alone.
 */
#include "aimath/orbit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "aimath/interpolate.h"
#include "aimath/near.h"

namespace {

using aimathtest::kPi;

// The centre is the focus, not the middle of the ellipse. With a = 10000 and b = 8000, c =
// sqrt(a^2 - b^2) = 6000, so the far end lies a + c = 16000 along +u and the near end a - c = 4000
// along -u, half a period later.
TEST(OrbitTest, PositionsOnTheEdgeCases) {
    const Vector3d centre(100, 200, 300);
    const Vector3d u(1, 0, 0), v(0, 1, 0);
    struct Case {
        const char* what;
        double a, b, T, t;
        Vector3d expected;
    };
    const Case cases[] = {
        {"circle, a quarter turn", 5000, 5000, 1000, 250, centre + Vector3d(0, 5000, 0)},
        {"circle, one period later", 5000, 5000, 1000, 1250, centre + Vector3d(0, 5000, 0)},
        {"ellipse at the apoapsis", 10000, 8000, 10000, 0, centre + Vector3d(16000, 0, 0)},
        {"ellipse at the periapsis", 10000, 8000, 10000, 5000, centre - Vector3d(4000, 0, 0)},
    };
    for (const Case& c : cases) {
        // The 0.0 between b and T stays 0 throughout these tests, so nothing here pins its effect.
        const Vector3d p = OrbitPosition(centre, u, v, c.a, c.b, 0.0, c.T, c.t);
        // The tolerance is relative to the largest distance in the table: 1e-6 x 16000 = 0.016
        // units.
        EXPECT_NEAR(p.x, c.expected.x, 1e-6 * 16000) << c.what;
        EXPECT_NEAR(p.y, c.expected.y, 1e-6 * 16000) << c.what;
        EXPECT_NEAR(p.z, c.expected.z, 1e-6 * 16000) << c.what;
    }
}

TEST(OrbitTest, ANegativeDateCountsFromTheLastApoapsisBeforeIt) {
    // The date is negative until a script sets it: the time since the last
    // apoapsis is still within one period, so t and t + T give one place.
    const Vector3d centre(100, 200, 300);
    const Vector3d u(1, 0, 0), v(0, 1, 0);
    struct Case {
        const char* what;
        double a, b, T, t;
    };
    const Case cases[] = {
        {"ellipse, just before 0", 10000, 8000, 10000, -1},
        {"ellipse, half a period before 0", 10000, 8000, 10000, -5000},
        {"ellipse, a start-up date", 10000, 8000, 8640000, -86394000},
        {"circle, a quarter before 0", 5000, 5000, 1000, -250},
    };
    for (const Case& c : cases) {
        const Vector3d p = OrbitPosition(centre, u, v, c.a, c.b, 0.0, c.T, c.t);
        // Adds the fewest whole periods that make the date 0 or more. For t = -86394000 and T =
        // 8640000 the quotient 9.9993 rounds up to 10, giving 6000.
        const double later = c.t + c.T * std::ceil(-c.t / c.T);
        const Vector3d q = OrbitPosition(centre, u, v, c.a, c.b, 0.0, c.T, later);
        // ASSERT stops the test here, so a NaN is reported once as such and not again by the
        // comparisons below.
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << c.what;
        EXPECT_NEAR(p.x, q.x, 1e-3) << c.what;
        EXPECT_NEAR(p.y, q.y, 1e-3) << c.what;
        EXPECT_NEAR(p.z, q.z, 1e-3) << c.what;
    }
    const Vector3d peri = OrbitPosition(centre, u, v, 10000, 8000, 0.0, 10000, -5000);
    EXPECT_NEAR(peri.x, centre.x - 4000, 1e-6 * 16000) << "half a period before 0 is the periapsis";
}

TEST(OrbitTest, TheEndOfTheMinorAxisComesAtT1) {
    // a = 10000, b = 8000, c = 6000: t1 = (0.25 + 6000 / (2 pi 10000)) x 10000.
    const double t1 = (0.25 + 6000.0 / (2.0 * kPi * 10000.0)) * 10000.0;
    EXPECT_NEAR(t1, 3454.9, 0.1);
    const Vector3d p = OrbitPosition(Vector3d(), Vector3d(1, 0, 0), Vector3d(0, 1, 0), 10000, 8000,
                                     0.0, 10000, t1);
    // theta = beta = atan2(8000, 6000): r = b^2 / (a - c cos beta) = 10000.
    EXPECT_NEAR(std::sqrt(p.Dot(p)), 10000.0, 1e-6);
    // The plane direction is made square to u.
    const Vector3d q =
        OrbitPosition(Vector3d(), Vector3d(1, 0, 0), Vector3d(1, 1, 0), 5000, 5000, 0.0, 1000, 250);
    // A quarter turn lands on the second plane direction. If (1, 1, 0) were only normalised, y
    // would be 5000 sqrt(0.5) = 3535.5.
    EXPECT_NEAR(q.y, 5000.0, 1e-6);
}

TEST(OrbitTest, NumbersThatMakeNoOrbitLeaveThePlaceAlone) {
    const float centre[3] = {100.0f, 200.0f, 300.0f};
    const float u[3] = {1.0f, 0.0f, 0.0f}, v[3] = {0.0f, 1.0f, 0.0f};
    // Ordered comparisons with NaN are false, so a check such as T <= 0 would let it through; the
    // NaN rows guard against that.
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        double a, b, T, t;
        bool placed;
        float x, y, z;  // the place when placed
    };
    // With a = 4000 and b = 5000, a^2 - b^2 is negative and c has no real value. Semi-axes of 0
    // are still an orbit, resting at the centre, but only with a valid period: the same axes with
    // T = 0 are refused.
    const Case cases[] = {
        {"a circle at its apoapsis", 5000, 5000, 1000, 0, true, 5100, 200, 300},
        {"semi-axes of 0: at the centre", 0, 0, 1000, 250, true, 100, 200, 300},
        {"a period of 0", 5000, 5000, 0, 250, false, 0, 0, 0},
        {"a negative period", 5000, 5000, -1000, 250, false, 0, 0, 0},
        {"a period that is not a number", 5000, 5000, nan, 250, false, 0, 0, 0},
        {"a < b: no focus", 4000, 5000, 1000, 250, false, 0, 0, 0},
        {"a not a number", nan, 5000, 1000, 250, false, 0, 0, 0},
        {"b not a number", 5000, nan, 1000, 250, false, 0, 0, 0},
        {"semi-axes of 0, no period", 0, 0, 0, 250, false, 0, 0, 0},
        {"a date that is not a number", 5000, 5000, 1000, nan, false, 0, 0, 0},
        {"an endless orbit", inf, 5000, 1000, 250, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Three different fill values, none of them a place in the table, so a refused call that
        // wrote even one component would show.
        float out[3] = {-1.0f, -2.0f, -3.0f};
        EXPECT_EQ(OrbitPositionAtTime(centre, u, v, c.a, c.b, 0.0, c.T, c.t, out), c.placed)
            << c.what;
        const float expected[3] = {c.placed ? c.x : -1.0f, c.placed ? c.y : -2.0f,
                                   c.placed ? c.z : -3.0f};
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], expected[k], 1e-3) << c.what << " " << k;
    }
}

// The arguments read as time, position and speed at one end, the same at the other, then the time
// wanted. The return value says whether out was written: equal end positions give 0 and keep the
// 42.
TEST(OrbitTest, InterpolationAndPerpendiculars) {
    double out = 42.0;
    EXPECT_EQ(InterpolateMonotonePosition(&out, 0, 5, 1, 1, 5, 1, 0.5), 0);
    EXPECT_EQ(out, 42.0) << "x1 = x2 leaves the output alone";
    EXPECT_EQ(InterpolateMonotonePosition(&out, 0, 0, 2, 1, 2, 2, 0.5), 1);
    EXPECT_DOUBLE_EQ(out, 1.0) << "constant speed fits";
    EXPECT_EQ(InterpolateMonotonePosition(&out, 0, 0, -2, 1, -2, -2, 0.5), 1);
    EXPECT_DOUBLE_EQ(out, -1.0) << "the falling case mirrors the rising one";
    const Vector3d p = PerpendicularUnitInPlaneValue(Vector3d(0, 0, 1), Vector3d(0, 0, 5));
    EXPECT_NEAR(p.Dot(Vector3d(0, 0, 1)), 0.0, 1e-12) << "parallel vectors give any perpendicular";
    EXPECT_NEAR(p.Length(), 1.0, 1e-12);
}

}  // namespace

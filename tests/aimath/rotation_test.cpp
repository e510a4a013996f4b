/*
 * Checks conversions between rotation matrices and rotation vectors, whose direction is the axis
 * and whose length is the angle in radians, and the functions that turn an orientation or a
 * direction towards another. Hand-written matrices cover the cases where the axis is hard to
 * recover, such as half turns and opposite directions. Repeatable pseudo-random axes cover the
 * general ones by going there and back or by looking at the resulting column. Exact comparison is
 * kept for results that should carry no rounding.
 */
#include "aimath/rotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "aimath/near.h"

namespace {

using aimathtest::expectNear;
using aimathtest::kPi;

// A fixed sequence of unit axes, the same on every run.
class Axes {
public:
    // Draws points in a cube and keeps those inside the unit ball, so directions do not crowd
    // towards the corners. The length tested is the one before normalising; very short vectors are
    // dropped because their direction is poorly defined.
    Vector3d next() {
        for (;;) {
            Vector3d v(uniform() * 2 - 1, uniform() * 2 - 1, uniform() * 2 - 1);
            const double length = v.Normalize();
            if (length > 0.1 && length <= 1.0) return v;
        }
    }
    // Keeps the top 53 bits of the state, as many as a double's significand holds, and scales them
    // by 2^-53 into [0, 1).
    double uniform() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state_ >> 11) * 0x1.0p-53;
    }

private:
    std::uint64_t state_ = 12345;
};

const Matrix3d kIdentity(1, 0, 0, 0, 1, 0, 0, 0, 1);

TEST(RotationTest, RotationVectorsAndTheirMatrices) {
    const Matrix3d quarter = RotationFromAxisAngle(Vector3d(0, 0, HALF_PI));
    expectNear(quarter * Vector3d(1, 0, 0), Vector3d(0, 1, 0), 1e-15, "right-handed about z");
    // A zero vector has no axis to normalise, so the identity must come out exactly, not as NaN.
    EXPECT_EQ(RotationFromAxisAngle(Vector3d()), kIdentity);
    EXPECT_EQ(Matrix3d(Vector3d(0.3, -0.2, 0.9)), RotationFromAxisAngle(Vector3d(0.3, -0.2, 0.9)));
    EXPECT_EQ(AxisAngleFromRotation(kIdentity), Vector3d());
}

TEST(RotationTest, RoundTripsUpToAndAtAHalfTurn) {
    Axes axes;
    // Angles at which the rotation vector must come back as it went in.
    const double angles[] = {1e-6,       0.5,        1.0,        2.0,         3.0,        3.1,
                             kPi - 1e-3, kPi - 1e-6, kPi - 1e-9, kPi - 3e-10, kPi - 1e-12};
    // Both ends of the list are delicate. At 1e-6 the cosine differs from 1 by only 5e-13, too
    // little to give the angle to 1e-12. Near pi the sine, and with it the antisymmetric part that
    // carries the axis, almost vanishes.
    for (double angle : angles) {
        for (int n = 0; n < 50; ++n) {
            const Vector3d r = axes.next() * angle;
            const Vector3d back = AxisAngleFromRotation(RotationFromAxisAngle(r));
            expectNear(back, r, 1e-12,
                       "angle " + std::to_string(angle) + " draw " + std::to_string(n));
        }
    }
    // Just past a half turn the same rotation is the shorter turn about -u.
    for (int n = 0; n < 50; ++n) {
        const Vector3d u = axes.next();
        // A turn of pi + 1e-9 about u equals one of 2 pi - (pi + 1e-9) = pi - 1e-9 about -u.
        const Vector3d back = AxisAngleFromRotation(RotationFromAxisAngle(u * (kPi + 1e-9)));
        expectNear(back, u * -(kPi - 1e-9), 1e-12, "past a half turn, draw " + std::to_string(n));
    }
}

TEST(RotationTest, ExactHalfTurnsKeepTheirAxis) {
    struct Case {
        Matrix3d m;
        Vector3d want;
        const char* what;
    };
    const double h = std::sqrt(0.5);
    // A half turn is 2 u u^T - I, which is symmetric, so the axis must come from the symmetric
    // part. For u = (h, h, 0) the off-diagonal entry is 2 h h = 1; for (h, -h, 0) it is -1, which
    // fixes the relative sign. Both senses of u give the same matrix, and the table expects the
    // first non-zero component to be positive.
    const Case cases[] = {
        {Matrix3d(1, 0, 0, 0, -1, 0, 0, 0, -1), {kPi, 0, 0}, "about x (no antisymmetric part)"},
        {Matrix3d(-1, 0, 0, 0, 1, 0, 0, 0, -1), {0, kPi, 0}, "about y: a ship turned round"},
        {Matrix3d(-1, 0, 0, 0, -1, 0, 0, 0, 1), {0, 0, kPi}, "about z"},
        {Matrix3d(0, 1, 0, 1, 0, 0, 0, 0, -1), {kPi * h, kPi * h, 0}, "about (1, 1, 0)"},
        {Matrix3d(0, -1, 0, -1, 0, 0, 0, 0, -1), {kPi * h, -kPi * h, 0}, "about (1, -1, 0)"},
    };
    for (const Case& c : cases) {
        const Vector3d r = AxisAngleFromRotation(c.m);
        expectNear(r, c.want, 1e-15, c.what);
        expectNear(RotationFromAxisAngle(r), c.m, 1e-15, c.what);
    }
    // Half turns built from a rotation vector carry a sine of about 1e-16:
    // either sense is the same rotation, and the matrix comes back.
    Axes axes;
    for (int n = 0; n < 50; ++n) {
        const Vector3d r = axes.next() * kPi;
        const Matrix3d m = RotationFromAxisAngle(r);
        const Vector3d back = AxisAngleFromRotation(m);
        EXPECT_NEAR(back.Length(), kPi, 1e-15) << n;
        // The absolute value accepts r or -r: parallel vectors of length pi have a dot product of
        // plus or minus pi^2.
        EXPECT_NEAR(std::fabs(back.Dot(r)), kPi * kPi, 1e-12) << n;
        expectNear(RotationFromAxisAngle(back), m, 1e-14, "draw " + std::to_string(n));
    }
    // The float form: an orientation turned exactly round does not read as
    // facing forward.
    const float turned[9] = {-1, 0, 0, 0, 1, 0, 0, 0, -1};
    // Filled with 9 so that the two zeros expected below must have been written.
    float wire[3] = {9, 9, 9};
    AxisAngleFromFloatMatrix(turned, wire);
    EXPECT_EQ(wire[0], 0.0f);
    EXPECT_EQ(wire[1], static_cast<float>(kPi));
    EXPECT_EQ(wire[2], 0.0f);
}

TEST(RotationTest, AligningAnAxis) {
    struct Case {
        Vector3d d;
        int k;
        Matrix3d want;
        const char* what;
    };
    // For an opposite direction the cross product is zero and names no axis, so the rows fix the
    // choice: columns 0 and 2 turn about y, column 1 about x. A zero direction gives the identity.
    const Case cases[] = {
        {{0, 0, -3}, 2, Matrix3d(-1, 0, 0, 0, 1, 0, 0, 0, -1), "opposite the facing axis"},
        {{-1, 0, 0}, 0, Matrix3d(-1, 0, 0, 0, 1, 0, 0, 0, -1), "opposite the first axis"},
        {{0, -2, 0}, 1, Matrix3d(1, 0, 0, 0, -1, 0, 0, 0, -1), "opposite the second axis"},
        {{0, 0, 4}, 2, kIdentity, "along it already"},
        {{0, 0, 0}, 2, kIdentity, "no direction"},
    };
    for (const Case& c : cases) {
        Matrix3d out;
        RotationAligningAxisTo(kIdentity, c.d, out, c.k);
        EXPECT_EQ(out, c.want) << c.what;
    }
    // Valid columns are 0 to 2; the nines show that an index on either side of that leaves the
    // output as it was.
    const Matrix3d untouched(9, 9, 9, 9, 9, 9, 9, 9, 9);
    for (int k : {-1, 3}) {
        Matrix3d out = untouched;
        RotationAligningAxisTo(kIdentity, Vector3d(1, 0, 0), out, k);
        EXPECT_EQ(out, untouched) << "k = " << k << " writes nothing";
    }
    // Any orientation: column k of m times the result lies along d.
    Axes axes;
    for (int n = 0; n < 30; ++n) {
        const Matrix3d m = RotationFromAxisAngle(axes.next() * (axes.uniform() * 3.0));
        const Vector3d d = axes.next() * 7.0;
        for (int k = 0; k < 3; ++k) {
            Matrix3d r;
            RotationAligningAxisTo(m, d, r, k);
            // The result multiplies m from the right, so it is a turn in m's own frame. d was
            // scaled to length 7 to show that its length does not matter; d / 7 is the unit
            // direction expected.
            expectNear((m * r).Column(k), d / 7.0, 1e-14, "draw " + std::to_string(n));
        }
        Matrix3d faced = m;
        // These two work in place on a full orientation, so each starts from a fresh copy of m;
        // they align columns 2 and 1.
        RotateToFace(faced, d);
        expectNear(faced.Column(2), d / 7.0, 1e-14, "RotateToFace");
        Matrix3d second = m;
        RotateSecondAxisTo(second, d);
        expectNear(second.Column(1), d / 7.0, 1e-14, "RotateSecondAxisTo");
    }
}

TEST(RotationTest, TurningTowards) {
    const Vector3d x(1, 0, 0), y(0, 1, 0);
    EXPECT_EQ(RotateTowardsByFraction(x, x, 0.5), x) << "coincident: unchanged";
    expectNear(RotateTowardsByFraction(x, y, 1.0), y, 1e-15, "f = 1 reaches b");
    expectNear(RotateTowardsByFraction(x, y, 0.5), Vector3d(std::sqrt(0.5), std::sqrt(0.5), 0),
               1e-15, "halfway");
    // 135 degrees from x towards y: the angle is not clamped at b, unlike a fraction of 1, which
    // ends there.
    expectNear(RotateTowardsByAngle(x, y, HALF_PI * 1.5),
               Vector3d(-std::sqrt(0.5), std::sqrt(0.5), 0), 1e-15,
               "an angle past b turns past it");
    // Equal vectors span no plane, so the turn uses AnyPerpendicular, and a quarter turn lands
    // right on it.
    expectNear(RotateTowardsByAngle(x, x, HALF_PI), Vector3d::AnyPerpendicular(x), 1e-15,
               "a = b turns towards any perpendicular");
}

TEST(RotationTest, OrientingWithRoll) {
    // b faces along z; a shares that axis, rolled 0.8 rad away from b.
    const Matrix3d b = RotationFromAxisAngle(Vector3d(0, 0, 0.3));
    const Matrix3d a = RotationFromAxisAngle(Vector3d(0, 0, 1.1));
    // The direction lies along the axis both already face, leaving only roll. One call removes 1/n
    // of it: from 1.1 towards 0.3, n = 2 gives 1.1 - 0.8 / 2 = 0.7.
    expectNear(OrientTowardsWithRoll(a, b, Vector3d(0, 0, 5), 1), b, 1e-15, "n = 1 gives b");
    expectNear(OrientTowardsWithRoll(a, b, Vector3d(0, 0, 5), 2),
               RotationFromAxisAngle(Vector3d(0, 0, 0.7)), 1e-15, "n = 2 rolls half way");
    // A new direction is faced at once.
    const Vector3d d(1, 2, -2);
    // n = 3 spreads only the roll; the facing column reaches d / 3, the unit direction, in a
    // single call.
    const Matrix3d turned = OrientTowardsWithRoll(a, b, d, 3);
    expectNear(turned.Column(2), d / 3.0, 1e-15, "faces d");
    // The float form may write over a.
    float fa[9], fb[9];
    // Copies row by row: element i is row i / 3, column i % 3.
    for (int i = 0; i < 9; ++i) {
        fa[i] = static_cast<float>(a[i / 3][i % 3]);
        fb[i] = static_cast<float>(b[i / 3][i % 3]);
    }
    const float from[3] = {10, 10, 10}, to[3] = {10, 10, 20};
    // fa is both input and output, so the function must finish reading it before writing. The
    // direction is to - from = (0, 0, 10), and with n = 1 the result should equal b to float
    // accuracy.
    OrientFloatTowardsWithRoll(fa, from, to, fb, 1, fa);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(fa[i], fb[i], 1e-6f) << i;
}

}  // namespace

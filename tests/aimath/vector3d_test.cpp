/*
 * Checks the vector and matrix types, and the free functions for rotation, angles and
 * perpendiculars, against values small enough to work out by hand. Each test builds its own
 * operands, so no state passes between tests. Results that come out exact in binary are compared
 * with EXPECT_EQ, while most that go through a square root or a sine get a tolerance. Where an
 * operation has both an out-parameter and a value form, both are run on the same input.
 */
#include "aimath/vector3d.h"

#include <gtest/gtest.h>

#include <cmath>

#include "aimath/near.h"

namespace {

using aimathtest::expectNear;

TEST(Vector3dTest, IndicesOutsideTheComponentsThrow) {
    Vector3d v(1, 2, 3);
    Matrix3d m;
    // -1 and 3 lie directly beside the valid range 0 to 2, so a bound that is off by one shows
    // here.
    for (int i : {-1, 3, 100}) {
        EXPECT_THROW(v[i], IndexRangeError) << i;
        EXPECT_THROW(m[i], IndexRangeError) << i;
        EXPECT_THROW(m.Column(i), IndexRangeError) << i;
        EXPECT_THROW(m.SetColumn(i, v), IndexRangeError) << i;
    }
    // Row 0 is valid, so the throw comes from indexing within the row.
    EXPECT_THROW(m[0][3], MathError);  // the base catches its subclasses
    EXPECT_EQ(v[2], 3.0);
}

TEST(Vector3dTest, ValuesAsTheTypesDefineThem) {
    EXPECT_EQ(Vector3d(), Vector3d(0, 0, 0));
    EXPECT_EQ(Vector3d().Fill(7), Vector3d(7, 7, 7));
    // These floats are exact in binary, so widening them to double loses nothing and exact
    // equality holds.
    const float f[3] = {1.5f, -2.0f, 0.25f};
    EXPECT_EQ(Vector3d(f), Vector3d(1.5, -2.0, 0.25));

    const Matrix3d zero;
    EXPECT_EQ(zero * Vector3d(4, 5, 6), Vector3d());
    Matrix3d m;
    m.SetIdentity();
    EXPECT_EQ(m * Vector3d(4, 5, 6), Vector3d(4, 5, 6));
    m.SetColumn(2, Vector3d(7, 8, 9));
    EXPECT_EQ(m.Column(2), Vector3d(7, 8, 9));
    // Indexing gives a row: the identity's (0, 1, 0) with its last entry replaced by the 8 from
    // column 2.
    EXPECT_EQ(m[1], Vector3d(0, 1, 8));
    const float o[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(Matrix3d(o), Matrix3d(1, 2, 3, 4, 5, 6, 7, 8, 9));
    // The nine values are read row by row: [2][0] is element 2 * 3 + 0 = 6, which holds 7.
    EXPECT_EQ(Matrix3d(o)[2][0], 7.0);
}

TEST(Vector3dTest, TheCollisionResponsesOperations) {
    EXPECT_EQ(Vector3d(2, 4, 6) / 2.0, Vector3d(1, 2, 3));
    EXPECT_THROW(Vector3d(1, 1, 1) / 0.0, DivideByZero);
    const Matrix3d m(1, 2, 3, 4, 5, 6, 7, 8, 9);
    EXPECT_EQ(m.TransposeTimes(Vector3d(1, 0, 0)), Vector3d(1, 2, 3));
    // The transposed product adds up rows weighted by the vector, here rows 1 and 2: 4 + 7, 5 + 8,
    // 6 + 9.
    EXPECT_EQ(m.TransposeTimes(Vector3d(0, 1, 1)), Vector3d(11, 13, 15));
    struct Case {
        Vector3d v, axis;
        double angle;
        Vector3d want;
    };
    const double quarter = 1.5707963267948966;
    const Case cases[] = {
        {{1, 0, 0}, {0, 0, 1}, quarter, {0, 1, 0}},       // right-handed about z
        {{1, 0, 0}, {0, 0, 5}, -quarter, {0, -1, 0}},     // the axis is normalised
        {{0, 2, 0}, {1, 0, 0}, 2 * quarter, {0, -2, 0}},  // length kept
        {{1, 2, 3}, {1, 2, 3}, 1.0, {1, 2, 3}},           // along the axis: unchanged
        {{1, 2, 3}, {0, 0, 0}, 1.0, {1, 2, 3}},           // no axis: unchanged
    };
    for (const Case& c : cases) {
        const Vector3d r = RotateAboutAxis(c.v, c.axis, c.angle);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(r[i], c.want[i], 1e-12);
    }
    // An argument that rounding has pushed past 1 counts as 1; plain acos would return NaN.
    EXPECT_EQ(SafeAcos(1.0000001), 0.0);
    EXPECT_DOUBLE_EQ(SafeAcos(-3.0), 3.141592653589793);
    EXPECT_DOUBLE_EQ(SafeAcos(0.0), quarter);
}

TEST(Vector3dTest, NormalizingAndDividing) {
    Vector3d zero;
    // Normalize returns the length from before the scaling; a zero vector gives 0 and stays as it
    // is.
    EXPECT_EQ(zero.Normalize(), 0.0);
    EXPECT_EQ(zero, Vector3d());
    Vector3d v(3, 0, 4);
    EXPECT_EQ(v.Normalize(), 5.0);
    expectNear(v, Vector3d(0.6, 0, 0.8), 1e-15, "(3, 0, 4) normalised");
    EXPECT_THROW(Vector3d(1, 2, 3) / -0.0, DivideByZero) << "-0.0 is a zero divisor too";
    EXPECT_EQ(SafeAsin(2.0), HALF_PI);
    EXPECT_EQ(SafeAsin(-1.5), -HALF_PI);
    EXPECT_EQ(SafeAcos(-1.5), TWO_PI / 2.0);
}

TEST(Vector3dTest, InPlaceOperations) {
    Vector3d v(1, 2, 3);
    EXPECT_EQ(v.Translate(Vector3d(1, 1, 1)), Vector3d(2, 3, 4));
    EXPECT_EQ(v -= Vector3d(2, 2, 2), Vector3d(0, 1, 2));
    EXPECT_EQ(v *= 3.0, Vector3d(0, 3, 6));
    EXPECT_TRUE(Vector3d().Fill(2).EqualsScalar(2.0));
    // v is (0, 3, 6) by now: one matching component is not enough.
    EXPECT_FALSE(v.EqualsScalar(3.0));
    // Each component within the magnitude of the limit's own component.
    Vector3d c(5, -5, 0.5);
    // The limit's sign is ignored: -2 allows -2 to 2, so 5 becomes 2, and 0.5 is already within 1.
    EXPECT_EQ(c.ClampComponents(Vector3d(-2, 3, 1)), Vector3d(2, -3, 0.5));
}

TEST(Vector3dTest, PerpendicularsOfAnyLength) {
    struct Case {
        Vector3d v;
        Vector3d want;  // the zero vector: only check square and unit
        const char* what;
    };
    const Case cases[] = {
        {{0, 0, 1}, {1, 0, 0}, "x and y tie: the lower index wins"},
        {{1, 1, 0}, {0, 0, 1}, "the smallest component is z"},
        {{0, 0, 5}, {1, 0, 0}, "a long v gives the same axis"},
        {{0, 0, 0}, {1, 0, 0}, "a zero v gives the first axis"},
        {{3, 2, 1}, {}, "unit v not needed: square to (3, 2, 1)"},
        {{-40, 25, 90}, {}, "long and slanted"},
        {{1e-3, 2e-3, -5e-4}, {}, "short and slanted"},
    };
    for (const Case& c : cases) {
        Vector3d out;
        Vector3d::AnyPerpendicular(c.v, out);
        EXPECT_EQ(out, Vector3d::AnyPerpendicular(c.v)) << c.what;
        EXPECT_NEAR(out.Length(), 1.0, 1e-15) << c.what;
        // Rounding error in the dot product grows with v, so the tolerance does too; for a zero v
        // both are exactly 0.
        EXPECT_NEAR(out.Dot(c.v), 0.0, 1e-13 * c.v.Length()) << c.what;
        if (!(c.want == Vector3d())) expectNear(out, c.want, 1e-15, c.what);
    }
}

TEST(Vector3dTest, PerpendicularInThePlane) {
    struct Case {
        Vector3d a, b, want;
        const char* what;
    };
    // The wanted vector is b less its part along a, made unit: for a = (0, 0, 2) and b = (1, 0,
    // 1), taking away (0, 0, 1) leaves (1, 0, 0).
    const Case cases[] = {
        {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, "unit a"},
        {{0, 0, 2}, {1, 0, 1}, {1, 0, 0}, "a of length 2: still square to a"},
        {{0, 0, 7}, {0, -3, 40}, {0, -1, 0}, "long a, b's side"},
        {{1, 2, 0}, {2, 4, 0}, Vector3d::AnyPerpendicular({1, 2, 0}), "b = 2a: any perpendicular"},
    };
    for (const Case& c : cases) {
        Vector3d out;
        PerpendicularUnitInPlane(c.a, c.b, out);
        expectNear(out, c.want, 1e-15, c.what);
        expectNear(PerpendicularUnitInPlaneValue(c.a, c.b), c.want, 1e-15, c.what);
    }
}

TEST(Vector3dTest, MatrixProducts) {
    const Matrix3d a(1, 2, 3, 4, 5, 6, 7, 8, 10);
    const Matrix3d b(0, 1, 0, -1, 0, 0, 0, 0, 2);
    EXPECT_EQ(a * b, Matrix3d(-2, 1, 6, -5, 4, 12, -8, 7, 20));
    EXPECT_EQ(a.TransposeTimes(b), Matrix3d(-4, 1, 14, -5, 2, 16, -6, 3, 20));
    const float f[3] = {1.0f, 0.0f, -1.0f};
    EXPECT_EQ(a * f, Vector3d(-2, -2, -3));
    // In place, also with itself as the argument.
    Matrix3d m = a;
    m.MultiplyBy(b);
    EXPECT_EQ(m, a * b);
    m = a;
    // The argument is also the destination, so an entry overwritten before its last read would
    // spoil later sums.
    m.MultiplyBy(m);
    EXPECT_EQ(m, a * a) << "a matrix multiplied by itself";
}

TEST(Vector3dTest, GramSchmidtOnTheColumns) {
    Matrix3d m(2, 0.3, 0.1, 0.1, 3, -0.2, -0.2, 0.4, 0.5);
    // Taken before the call, which overwrites the columns.
    const Vector3d first = m.Column(0) / m.Column(0).Length();
    m.Orthonormalize();
    expectNear(m.Column(0), first, 1e-15, "column 0 keeps its direction");
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(m.Column(i).Dot(m.Column(j)), i == j ? 1.0 : 0.0, 1e-15) << i << j;
    // For orthonormal columns this triple product is +1 or -1, so its sign alone tells a rotation
    // from a reflection.
    EXPECT_GT(Vector3d::Cross(m.Column(0), m.Column(1)).Dot(m.Column(2)), 0.0)
        << "still right-handed";
    float o[9] = {1.1f, 0.1f, 0.0f, 0.0f, 0.9f, 0.0f, 0.0f, 0.0f, 2.0f};
    OrthonormalizeFloatMatrix(o);
    // Column 1 is (0.1, 0.9, 0); without its part along x it is (0, 0.9, 0), which scales to (0,
    // 1, 0).
    const float want[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(o[i], want[i], 1e-6f) << i;
}

}  // namespace

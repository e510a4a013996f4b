/*
 * Checks the vector and matrix types by their results: the indices they reject, what constructors
 * and setters store, and how products, division, rotation and the arc cosine behave. Most results
 * are exact in binary and compared with ==; rotated vectors get a tolerance of 1e-12.
 */
#include "ai/math/vector3d.h"

#include <gtest/gtest.h>

namespace {

TEST(Vector3dTest, IndicesOutsideTheComponentsThrow) {
    Vector3d v(1, 2, 3);
    Matrix3d m;
    // The nearest bad index on either side of 0..2, and one far off.
    for (int i : {-1, 3, 100}) {
        EXPECT_THROW(v[i], IndexRangeError) << i;
        EXPECT_THROW(m[i], IndexRangeError) << i;
        EXPECT_THROW(m.Column(i), IndexRangeError) << i;
        EXPECT_THROW(m.SetColumn(i, v), IndexRangeError) << i;
    }
    EXPECT_THROW(m[0][3], MathError);  // the base catches its subclasses
    EXPECT_EQ(v[2], 3.0);
}

TEST(Vector3dTest, ValuesAsTheTypesDefineThem) {
    EXPECT_EQ(Vector3d(), Vector3d(0, 0, 0));
    EXPECT_EQ(Vector3d().Fill(7), Vector3d(7, 7, 7));
    const float f[3] = {1.5f, -2.0f, 0.25f};
    EXPECT_EQ(Vector3d(f), Vector3d(1.5, -2.0, 0.25));

    const Matrix3d zero;
    EXPECT_EQ(zero * Vector3d(4, 5, 6), Vector3d());
    Matrix3d m;
    m.SetIdentity();
    EXPECT_EQ(m * Vector3d(4, 5, 6), Vector3d(4, 5, 6));
    m.SetColumn(2, Vector3d(7, 8, 9));
    EXPECT_EQ(m.Column(2), Vector3d(7, 8, 9));
    // With column 2 replaced, the identity's rows are (1 0 7), (0 1 8), (0 0 9), so [] picks a
    // row.
    EXPECT_EQ(m[1], Vector3d(0, 1, 8));
    const float o[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(Matrix3d(o), Matrix3d(1, 2, 3, 4, 5, 6, 7, 8, 9));
    EXPECT_EQ(Matrix3d(o)[2][0], 7.0);
}

TEST(Vector3dTest, TheCollisionResponsesOperations) {
    EXPECT_EQ(Vector3d(2, 4, 6) / 2.0, Vector3d(1, 2, 3));
    EXPECT_THROW(Vector3d(1, 1, 1) / 0.0, DivideByZero);
    const Matrix3d m(1, 2, 3, 4, 5, 6, 7, 8, 9);
    EXPECT_EQ(m.TransposedTimes(Vector3d(1, 0, 0)), Vector3d(1, 2, 3));
    // Rows 1 and 2 added: (4+7, 5+8, 6+9). The plain product would give (5, 11, 17).
    EXPECT_EQ(m.TransposedTimes(Vector3d(0, 1, 1)), Vector3d(11, 13, 15));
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
        // The cosine of the rounded quarter turn is not exactly 0, so == would fail here.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(r[i], c.want[i], 1e-12);
    }
    // Arguments outside -1..1 act as the nearer bound; std::acos would give NaN.
    EXPECT_EQ(SafeAcos(1.0000001), 0.0);
    EXPECT_DOUBLE_EQ(SafeAcos(-3.0), 3.141592653589793);
    EXPECT_DOUBLE_EQ(SafeAcos(0.0), quarter);
}

}  // namespace

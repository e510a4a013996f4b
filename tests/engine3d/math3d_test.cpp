/*
 * Checks the 3D vector and matrix routines against small worked numbers, mostly as tables of cases
 * walked by a loop. Matrices are built from nine literals in row order and compared element by
 * element within a tolerance, while vectors go through a macro that compares x, y and z. The tests
 * build on one another in meaning: products and matrix-times-vector fix the row and column
 * conventions that the rotation and aiming tests then rely on. They share no mutable state, so
 * they can run in any order.
 */
#include "engine3d/math3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

constexpr float kTol = 1e-5f;
// As a float this is not exactly pi, so the cosine of kPi / 2 comes out near -4e-8 instead of 0.
// kTol absorbs that in the quarter-turn cases.
constexpr float kPi = 3.14159265f;

// The do/while wrapper makes the three checks a single statement that takes a trailing semicolon.
// The argument v is evaluated three times, so pass a plain variable or a call without side
// effects.
#define EXPECT_P(v, ex, ey, ez)         \
    do {                                \
        EXPECT_NEAR((v).x, (ex), kTol); \
        EXPECT_NEAR((v).y, (ey), kTol); \
        EXPECT_NEAR((v).z, (ez), kTol); \
    } while (0)

// Failures are reported at the line inside this helper, not at the caller, so the element index is
// printed to help place them. Element i is row i / 3, column i % 3.
void expectMatrix(const Matrix3& m, std::initializer_list<float> rows, float tol = kTol) {
    int i = 0;
    for (float v : rows) {
        EXPECT_NEAR(m.m[i], v, tol) << "element " << i;
        ++i;
    }
}

// Fills in row order, so the fourth number starts the second row. The count is not checked; pass
// exactly nine values.
Matrix3 rows(std::initializer_list<float> v) {
    Matrix3 m;
    int i = 0;
    for (float f : v) m.m[i++] = f;
    return m;
}

TEST(Math3d, LengthsAndNormalising) {
    struct Case {
        Point3D v;
        double length;
        i32 squaredInt;
    };
    // The integer square drops the fraction and does not round: 1.5 gives 2.25 and so 2, while
    // three halves give 0.75 and so 0.
    const Case cases[] = {
        {{3, 4, 0}, 5.0, 25},
        {{1.5f, 0, 0}, 1.5, 2},
        {{0, 0, 0}, 0.0, 0},
        {{-2, -3, 6}, 7.0, 49},
        {{0.5f, 0.5f, 0.5f}, std::sqrt(0.75), 0},
    };
    for (const Case& c : cases) {
        // The bound of 1e-9 needs a result in double precision: sqrt(0.75) rounded to a float is
        // already off by about 1.5e-8. The float returned by vecNormalize gets a looser bound for
        // that reason.
        EXPECT_NEAR(vecLength(&c.v), c.length, 1e-9);
        EXPECT_EQ(vecLengthSquaredInt(&c.v), c.squaredInt);
        Point3D n = c.v;
        float len = vecNormalize(&n);
        EXPECT_NEAR(len, c.length, 1e-5);
        if (c.length == 0.0) {
            EXPECT_P(n, 0, 0, 0);  // never divides by zero
        } else {
            EXPECT_NEAR(vecLength(&n), 1.0, 1e-6);
        }
    }
}

TEST(Math3d, VectorArithmetic) {
    Point3D a{1, 2, 3}, b{4, -5, 6}, out;
    vecAddTo(&a, &b, &out);
    EXPECT_P(out, 5, -3, 9);
    // From here a is changed in place and each result feeds the next step, so the order of these
    // calls matters.
    vecAdd(&a, &b);
    EXPECT_P(a, 5, -3, 9);
    vecNegate(&a);
    EXPECT_P(a, -5, 3, -9);
    vecScale(&a, &a, 2.0f);
    EXPECT_P(a, -10, 6, -18);
    vecSet(&a, 7, 8, 9);
    EXPECT_P(a, 7, 8, 9);
    vecZero(&a);
    EXPECT_P(a, 0, 0, 0);

    struct Cross {
        Point3D a, b, out;
    };
    // The unit axes fix the right-handed sign, X x Y = Z. The last pair is parallel and must give
    // zero.
    const Cross crosses[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}, {4, 5, 6}, {-3, 6, -3}},
        {{2, 0, 0}, {4, 0, 0}, {0, 0, 0}},
    };
    for (const Cross& c : crosses) {
        vecCross(&c.a, &c.b, &out);
        EXPECT_P(out, c.out.x, c.out.y, c.out.z);
    }
}

TEST(Math3d, MatrixTimesVectorAndItsTranspose) {
    // The matrix is not symmetric, so the two products differ. The first row gives 1 - 2 + 6 = 5,
    // the first column 1 - 4 + 14 = 11.
    const Matrix3 m = rows({1, 2, 3, 4, 5, 6, 7, 8, 10});
    Point3D v{1, -1, 2}, out;
    vecMulMatrix(&v, &m, &out);
    EXPECT_P(out, 5, 11, 19);
    vecMulMatrixTransposed(&v, &m, &out);
    EXPECT_P(out, 11, 13, 17);
    vecMulMatrix(&v, &m, &v);  // in place
    EXPECT_P(v, 5, 11, 19);
}

TEST(Math3d, MatrixProducts) {
    const Matrix3 a = rows({1, 2, 0, 0, 1, 0, 0, 0, 2});
    const Matrix3 b = rows({0, 1, 0, 1, 0, 0, 0, 0, 1});
    Matrix3 id, out;
    matIdentity(&id);
    matMultiply(&id, &a, &out);
    expectMatrix(out, {1, 2, 0, 0, 1, 0, 0, 0, 2});
    matMultiply(&a, &id, &out);
    expectMatrix(out, {1, 2, 0, 0, 1, 0, 0, 0, 2});
    // out = b x a
    matMultiply(&a, &b, &out);
    // b swaps the first two rows of a. The opposite order, a x b, would swap columns and start
    // with 2, 1, 0, so this pins the operand order.
    expectMatrix(out, {0, 1, 0, 1, 2, 0, 0, 0, 2});
    // The output overlaps the first operand here and the second one below; both must give the same
    // product as separate storage.
    Matrix3 alias = a;
    matMultiplySafe(&alias, &b, &alias);
    expectMatrix(alias, {0, 1, 0, 1, 2, 0, 0, 0, 2});
    alias = b;
    matMultiplySafe(&a, &alias, &alias);
    expectMatrix(alias, {0, 1, 0, 1, 2, 0, 0, 0, 2});
    matTranspose(&a, &out);
    expectMatrix(out, {1, 0, 0, 2, 1, 0, 0, 0, 2});
}

TEST(Math3d, AxisRotationsOfUnitVectors) {
    struct Case {
        char axis;
        float angle;
        Point3D in, out;  // matrix x in
    };
    const float h = kPi / 2;
    const Case cases[] = {
        {'x', h, {0, 1, 0}, {0, 0, 1}},     {'x', h, {0, 0, 1}, {0, -1, 0}},
        {'y', h, {0, 0, 1}, {1, 0, 0}},     {'y', h, {1, 0, 0}, {0, 0, -1}},
        {'z', h, {1, 0, 0}, {0, 1, 0}},     {'z', h, {0, 1, 0}, {-1, 0, 0}},
        {'z', kPi, {1, 2, 3}, {-1, -2, 3}}, {'x', 0, {1, 2, 3}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        Matrix3 m;
        if (c.axis == 'x') matRotX(&m, c.angle);
        if (c.axis == 'y') matRotY(&m, c.angle);
        if (c.axis == 'z') matRotZ(&m, c.angle);
        Point3D out;
        vecMulMatrix(&c.in, &m, &out);
        SCOPED_TRACE(testing::Message() << c.axis << " " << c.angle);
        EXPECT_P(out, c.out.x, c.out.y, c.out.z);

        // The vector rotations turn the other way: vecRotate(v, a) = matRot(-a) x v.
        Point3D v = c.in, back;
        if (c.axis == 'x') vecRotateX(&v, -c.angle);
        if (c.axis == 'y') vecRotateY(&v, -c.angle);
        if (c.axis == 'z') vecRotateZ(&v, -c.angle);
        EXPECT_P(v, c.out.x, c.out.y, c.out.z);
        (void)back;
    }
}

TEST(Math3d, AxisAngleMatchesTheAxisRotations) {
    const float angles[] = {0.3f, -1.2f, 2.5f};
    for (float a : angles) {
        Matrix3 fromAxis, direct;
        Point3D x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
        matAxisAngle(&fromAxis, &x, a);
        matRotX(&direct, a);
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(fromAxis.m[i], direct.m[i], kTol);
        matAxisAngle(&fromAxis, &y, a);
        matRotY(&direct, a);
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(fromAxis.m[i], direct.m[i], kTol);
        matAxisAngle(&fromAxis, &z, a);
        matRotZ(&direct, a);
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(fromAxis.m[i], direct.m[i], kTol);
    }
    // A rotation about the diagonal by 120 degrees cycles the axes.
    float k = 1.0f / std::sqrt(3.0f);
    Point3D diag{k, k, k}, v{1, 0, 0};
    vecRotateAxisAngle(&v, &diag, 2 * kPi / 3);
    EXPECT_P(v, 0, 1, 0);
    // Vector and axis are the same object here, so this also covers overlapping arguments.
    vecRotateAxisAngle(&diag, &diag, 1.0f);  // the axis stays put
    EXPECT_P(diag, k, k, k);
}

// Elements are stored by rows, so a column is read with a stride of 3. Column c is where the
// matrix sends unit axis c.
Point3D column(const Matrix3& m, int c) { return {m.m[c], m.m[3 + c], m.m[6 + c]}; }

TEST(Math3d, PointMatrixSwingsTheAimAxisTowardsTheTarget) {
    struct Case {
        int axis;
        Point3D target;
        Point3D aim;  // the Z axis of the result
    };
    const float r = std::sqrt(0.5f);
    const Case cases[] = {
        {1, {1, 0, 1}, {r, 0, r}},    // turn about Y
        {1, {-1, 0, 1}, {-r, 0, r}},  //
        {1, {0, 5, 0}, {0, 0, 1}},    // target along the turn axis: unchanged
        {0, {0, 1, 1}, {0, r, r}},    // turn about X
        {0, {0, -3, 3}, {0, -r, r}},
    };
    for (const Case& c : cases) {
        Matrix3 m, out;
        matIdentity(&m);
        Point3D from{0, 0, 0};
        // Axis 1 or 0 is the one turned about, and 2 selects the Z column as the one to aim. From
        // the identity, target (1, 0, 1) has length sqrt(2), so the aim becomes (r, 0, r).
        pointMatrix(&m, &from, &c.target, c.axis, 2, &out);
        SCOPED_TRACE(testing::Message() << "axis " << c.axis);
        EXPECT_P(column(out, 2), c.aim.x, c.aim.y, c.aim.z);
    }
    // From a turned start, about Y: the result is m x R, so the new aim
    // lies in m's own XZ plane.
    Matrix3 m, out;
    matRotX(&m, 0.5f);
    Point3D from{1, 2, 3}, to{1 + 10, 2, 3};
    pointMatrix(&m, &from, &to, 1, 2, &out);
    Point3D aim = column(out, 2);
    Point3D ownY = column(m, 1);
    // A turn about m's own Y leaves that column fixed, so a zero dot product shows the aim stayed
    // perpendicular to it.
    EXPECT_NEAR(aim.x * ownY.x + aim.y * ownY.y + aim.z * ownY.z, 0.0f, kTol);
}

TEST(Math3d, PointMatrixLeavesItsOutputAloneWhenItCannotTurn) {
    Matrix3 m, out;
    matRotY(&m, 0.7f);
    // No element of a rotation matrix can be 9, so any write to out would show up.
    const Matrix3 marker = rows({9, 9, 9, 9, 9, 9, 9, 9, 9});
    Point3D from{0, 0, 0}, to{1, 2, 3};
    out = marker;
    pointMatrix(&m, &from, &to, 1, 1, &out);  // which == axis
    expectMatrix(out, {9, 9, 9, 9, 9, 9, 9, 9, 9});

    // Capture has to start before the call that prints; fetching the text also ends the capture.
    testing::internal::CaptureStdout();
    pointMatrix(&m, &from, &to, 3, 2, &out);  // no such axis
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Wrong axis given to pointMatrix\n");
    expectMatrix(out, {9, 9, 9, 9, 9, 9, 9, 9, 9});

    // Target on the turn axis: out is a copy of m.
    Point3D up{0, 4, 0};
    Matrix3 id;
    matIdentity(&id);
    // out still holds the nines, so finding the identity proves that this case does write its
    // result.
    pointMatrix(&id, &from, &up, 1, 2, &out);
    expectMatrix(out, {1, 0, 0, 0, 1, 0, 0, 0, 1});
}

}  // namespace

/*
 * Checks that bad indices into vectors and matrices throw, and that values land where the
 * constructors and accessors promise. Matrices are built and indexed by rows, and a default one is
 * all zeros, not the identity.
 */
#include "ai/flight/vector3d.h"

#include <gtest/gtest.h>

namespace {

TEST(Vector3dTest, IndicesOutsideTheComponentsThrow) {
    Vector3d v(1, 2, 3);
    Matrix3d m;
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
    // Indexing gives a row: the identity's row 1 is (0, 1, 0), and the new column 2 puts 8 in its
    // last place.
    EXPECT_EQ(m[1], Vector3d(0, 1, 8));
    const float o[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(Matrix3d(o), Matrix3d(1, 2, 3, 4, 5, 6, 7, 8, 9));
    EXPECT_EQ(Matrix3d(o)[2][0], 7.0);
}

}  // namespace

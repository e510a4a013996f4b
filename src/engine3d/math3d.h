// Single-precision vector and matrix routines of the 3D library. Plain
// functions on plain arrays of floats; none allocates. A Matrix3 is stored
// row by row and carries a point of an object's frame into its parent's
// frame as matrix x point. Angles are radians.
#pragma once

#include <cmath>

#include "host/types.h"

struct Point3D {
    float x, y, z;
};

struct Matrix3 {
    float m[9];
};

constexpr float kTwoPi = 6.2831853f;

inline float& vecComponent(Point3D* v, int i) { return (&v->x)[i]; }
inline float vecComponent(const Point3D* v, int i) { return (&v->x)[i]; }
inline float vecDot(const Point3D* a, const Point3D* b) {
    return a->x * b->x + a->y * b->y + a->z * b->z;
}

double vecLength(const Point3D* v);
// |a - b|.
float vecDistance(const Point3D& a, const Point3D& b);
// |v| in single precision.
inline float vecLengthFloat(const Point3D& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
i32 vecLengthSquaredInt(const Point3D* v);
float vecNormalize(Point3D* v);
void vecAdd(Point3D* a, const Point3D* b);
void vecAddTo(const Point3D* a, const Point3D* b, Point3D* out);
void vecNegate(Point3D* v);
void vecScale(const Point3D* v, Point3D* out, float s);
void vecSet(Point3D* v, float x, float y, float z);
void vecZero(Point3D* v);
void vecCross(const Point3D* a, const Point3D* b, Point3D* out);
// out[i] = row i of m . v; out may be v.
void vecMulMatrix(const Point3D* v, const Matrix3* m, Point3D* out);
// out[i] = column i of m . v (the inverse of a rotation); out may be v.
void vecMulMatrixTransposed(const Point3D* v, const Matrix3* m, Point3D* out);

// out = b x a; out must be a third matrix.
void matMultiply(const Matrix3* a, const Matrix3* b, Matrix3* out);
// out = b x a; out may be a or b.
void matMultiplySafe(const Matrix3* a, const Matrix3* b, Matrix3* out);
void matIdentity(Matrix3* m);
void matTranspose(const Matrix3* m, Matrix3* out);
void matRotX(Matrix3* m, float angle);
void matRotY(Matrix3* m, float angle);
void matRotZ(Matrix3* m, float angle);
// The single-axis vector rotations turn the opposite way to the matrices:
// vecRotateX(v, a) equals matRotX(-a) x v.
void vecRotateX(Point3D* v, float angle);
void vecRotateY(Point3D* v, float angle);
void vecRotateZ(Point3D* v, float angle);
void matAxisAngle(Matrix3* out, const Point3D* axis, float angle);
void vecRotateAxisAngle(Point3D* v, const Point3D* axis, float angle);
// Turns m about its own axis `axis` (0, 1, 2) so that its axis `which`
// swings towards the target; out may be m. which == axis leaves out
// untouched; an axis outside 0..2 prints a message and leaves out untouched.
void pointMatrix(const Matrix3* m, const Point3D* from, const Point3D* to, int axis, int which,
                 Matrix3* out);

/*
 * Vector and 3x3 matrix arithmetic on plain structs, with no state between calls. Matrices are
 * stored row by row and multiply column vectors, so a matrix's columns are its own axes seen from
 * outside. The rotation builders fill whole matrices, which matMultiply chains and vecMulMatrix
 * applies; the transposed form undoes a pure rotation. Some functions allow the output to be one
 * of the inputs and some do not, so check this before reusing a variable.
 */
#include "engine3d/math3d.h"

#include <cmath>
#include <cstdio>

namespace {

// Sine and cosine in extended precision, stored as floats.
void sinCos(float angle, float* s, float* c) {
    long double a = angle;
    *s = static_cast<float>(sinl(a));
    *c = static_cast<float>(cosl(a));
}

void setRows(Matrix3* m, float a, float b, float c, float d, float e, float f, float g, float h,
             float i) {
    float* p = m->m;
    p[0] = a, p[1] = b, p[2] = c;
    p[3] = d, p[4] = e, p[5] = f;
    p[6] = g, p[7] = h, p[8] = i;
}

}  // namespace

double vecLength(const Point3D* v) {
    // Squares are summed in double, because a float component such as 1e30 would overflow when
    // squared in float.
    double x = v->x, y = v->y, z = v->z;
    return std::sqrt(x * x + y * y + z * z);
}

float vecDistance(const Point3D& a, const Point3D& b) {
    const Point3D d{a.x - b.x, a.y - b.y, a.z - b.z};
    return static_cast<float>(vecLength(&d));
}

i32 vecLengthSquaredInt(const Point3D* v) {
    double sq = double(v->x) * v->x + double(v->y) * v->y + double(v->z) * v->z;
    // Truncation toward zero, held within the range of the result.
    if (!(sq < 2147483647.0)) return sq >= 2147483647.0 ? 2147483647 : 0;
    return static_cast<i32>(sq);
}

// Returns the length before scaling. A zero vector is left as it is and returns 0, so callers can
// test the result instead of meeting a division by zero.
float vecNormalize(Point3D* v) {
    float len = static_cast<float>(vecLength(v));
    if (len == 0.0f) return len;
    v->x /= len;
    v->y /= len;
    v->z /= len;
    return len;
}

void vecAdd(Point3D* a, const Point3D* b) {
    a->x += b->x;
    a->y += b->y;
    a->z += b->z;
}

void vecAddTo(const Point3D* a, const Point3D* b, Point3D* out) {
    Point3D r{a->x + b->x, a->y + b->y, a->z + b->z};
    *out = r;
}

void vecNegate(Point3D* v) {
    v->x = -v->x;
    v->y = -v->y;
    v->z = -v->z;
}

void vecScale(const Point3D* v, Point3D* out, float s) {
    Point3D r{v->x * s, v->y * s, v->z * s};
    *out = r;
}

void vecSet(Point3D* v, float x, float y, float z) {
    v->x = x;
    v->y = y;
    v->z = z;
}

void vecZero(Point3D* v) { v->x = v->y = v->z = 0.0f; }

void vecCross(const Point3D* a, const Point3D* b, Point3D* out) {
    // The result is complete before it is stored, so out may be a or b.
    Point3D r{a->y * b->z - b->y * a->z, b->x * a->z - a->x * b->z, a->x * b->y - b->x * a->y};
    *out = r;
}

void vecMulMatrix(const Point3D* v, const Matrix3* m, Point3D* out) {
    const float* p = m->m;
    // Copying the components first allows out to be v itself, as vecRotateAxisAngle needs.
    float x = v->x, y = v->y, z = v->z;
    out->x = p[0] * x + p[1] * y + p[2] * z;
    out->y = p[3] * x + p[4] * y + p[5] * z;
    out->z = p[6] * x + p[7] * y + p[8] * z;
}

void vecMulMatrixTransposed(const Point3D* v, const Matrix3* m, Point3D* out) {
    const float* p = m->m;
    float x = v->x, y = v->y, z = v->z;
    out->x = p[0] * x + p[3] * y + p[6] * z;
    out->y = p[1] * x + p[4] * y + p[7] * z;
    out->z = p[2] * x + p[5] * y + p[8] * z;
}

// Computes b times a: applied to a vector, the result performs a first and then b. out is written
// while a and b are still being read, so it must be neither of them; matMultiplySafe lifts that
// limit by copying.
void matMultiply(const Matrix3* a, const Matrix3* b, Matrix3* out) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out->m[i * 3 + j] = b->m[i * 3] * a->m[j] + b->m[i * 3 + 1] * a->m[3 + j] +
                                b->m[i * 3 + 2] * a->m[6 + j];
}

void matMultiplySafe(const Matrix3* a, const Matrix3* b, Matrix3* out) {
    Matrix3 ca = *a, cb = *b;
    matMultiply(&ca, &cb, out);
}

void matIdentity(Matrix3* m) { setRows(m, 1, 0, 0, 0, 1, 0, 0, 0, 1); }

// out must be another matrix: in place, the first half written would overwrite the values still to
// be read.
void matTranspose(const Matrix3* m, Matrix3* out) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out->m[j * 3 + i] = m->m[i * 3 + j];
}

void matRotX(Matrix3* m, float angle) {
    float s, c;
    sinCos(angle, &s, &c);
    setRows(m, 1, 0, 0, 0, c, -s, 0, s, c);
}

void matRotY(Matrix3* m, float angle) {
    float s, c;
    sinCos(angle, &s, &c);
    setRows(m, c, 0, s, 0, 1, 0, -s, 0, c);
}

void matRotZ(Matrix3* m, float angle) {
    float s, c;
    sinCos(angle, &s, &c);
    setRows(m, c, -s, 0, s, c, 0, 0, 0, 1);
}

// The three vecRotate functions turn the opposite way from matRotX, matRotY and matRotZ. For a
// quarter turn about z, vecRotateZ takes (1, 0, 0) to (0, -1, 0), while matRotZ takes it to (0, 1,
// 0).
void vecRotateX(Point3D* v, float angle) {
    float s, c;
    sinCos(angle, &s, &c);
    float y = v->y, z = v->z;
    v->y = c * y + s * z;
    v->z = -s * y + c * z;
}

void vecRotateY(Point3D* v, float angle) {
    float s, c;
    sinCos(angle, &s, &c);
    float x = v->x, z = v->z;
    v->x = c * x - s * z;
    v->z = s * x + c * z;
}

void vecRotateZ(Point3D* v, float angle) {
    float s, c;
    sinCos(angle, &s, &c);
    float x = v->x, y = v->y;
    v->x = c * x + s * y;
    v->y = -s * x + c * y;
}

// The axis must have length 1, otherwise the result also scales and skews. It turns the same way
// as the matRot functions: axis (0, 0, 1) gives the matrix of matRotZ.
void matAxisAngle(Matrix3* out, const Point3D* axis, float angle) {
    float s, c;
    sinCos(angle, &s, &c);
    float t = 1.0f - c;
    float x = axis->x, y = axis->y, z = axis->z;
    setRows(out, t * x * x + c, t * x * y - s * z, t * x * z + s * y,  //
            t * x * y + s * z, t * y * y + c, t * y * z - s * x,       //
            t * x * z - s * y, t * y * z + s * x, t * z * z + c);
}

void vecRotateAxisAngle(Point3D* v, const Point3D* axis, float angle) {
    Matrix3 r;
    matAxisAngle(&r, axis, angle);
    vecMulMatrix(v, &r, v);
}

void pointMatrix(const Matrix3* m, const Point3D* from, const Point3D* to, int axis, int which,
                 Matrix3* out) {
    // Here and for a wrong axis number out is not written, so the caller must have given it a
    // value beforehand.
    if (which == axis) return;
    // The third axis, by axis and which.
    static const int kThird[3][3] = {{-1, 2, 1}, {2, -1, 0}, {1, 0, -1}};
    if (axis < 0 || axis > 2 || which < 0 || which > 2) {
        std::printf("Wrong axis given to pointMatrix\n");
        return;
    }
    int k = kThird[axis][which];
    Point3D d{to->x - from->x, to->y - from->y, to->z - from->z};
    Point3D l;
    // The transposed product expresses the offset in the matrix's own axes, which assumes a pure
    // rotation in m.
    vecMulMatrixTransposed(&d, m, &l);
    float lk = vecComponent(&l, k), lw = vecComponent(&l, which);
    // The target lies on the turning axis or at the starting point, so there is no angle to take
    // and the matrix is passed on unchanged.
    if (lk == 0.0f && lw == 0.0f) {
        *out = *m;
        return;
    }
    float angle = static_cast<float>(std::atan2(double(lk), double(lw)));
    Matrix3 r;
    switch (axis) {
        case 0:
            matRotX(&r, -angle);
            break;
        case 1:
            matRotY(&r, angle);
            break;
        default:
            matRotZ(&r, -angle);
            break;
    }
    // The copying product lets out be the same matrix as m.
    matMultiplySafe(&r, m, out);
}

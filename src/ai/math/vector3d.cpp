/*
 * Implements the larger vector and matrix operations and the perpendicular and rotation helpers
 * built on them. Matrix products reduce to row dot products or weighted sums of rows. Two of the
 * helpers test the old length that Normalize returns to detect a degenerate vector and take
 * another path.
 */
#include "ai/math/vector3d.h"

#include <cmath>

namespace {
constexpr double kParallel = 1e-12;  // below this length a and b count as parallel
}

Vector3d Vector3d::Cross(const Vector3d& a, const Vector3d& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double Vector3d::Length() const { return std::sqrt(Dot(*this)); }

double Vector3d::Normalize() {
    const double length = Length();
    // Dividing a zero vector by its length would fill it with NaN.
    if (length != 0.0) {
        x /= length;
        y /= length;
        z /= length;
    }
    return length;
}

Vector3d Vector3d::operator/(double s) const {
    if (s == 0.0) throw DivideByZero{};
    return {x / s, y / s, z / s};
}

Vector3d Vector3d::AnyPerpendicular(const Vector3d& v) {
    int k = 0;
    // The axis of the smallest component lies furthest from v, so for a unit v the difference
    // below cannot vanish: (1, 0, 0) picks y and gives (0, 1, 0).
    for (int i = 1; i < 3; ++i)
        if (std::fabs(v[i]) < std::fabs(v[k])) k = i;
    Vector3d e;
    e[k] = 1.0;
    e = e - v * v[k];
    e.Normalize();
    return e;
}

Matrix3d::Matrix3d(const float m[9])
    : rows{Vector3d(m[0], m[1], m[2]), Vector3d(m[3], m[4], m[5]), Vector3d(m[6], m[7], m[8])} {}

Matrix3d::Matrix3d(double m00, double m01, double m02, double m10, double m11, double m12,
                   double m20, double m21, double m22)
    : rows{Vector3d(m00, m01, m02), Vector3d(m10, m11, m12), Vector3d(m20, m21, m22)} {}

Matrix3d& Matrix3d::SetIdentity() {
    *this = Matrix3d(1, 0, 0, 0, 1, 0, 0, 0, 1);
    return *this;
}

Vector3d Matrix3d::Column(int k) const { return {rows[0][k], rows[1][k], rows[2][k]}; }

void Matrix3d::SetColumn(int k, const Vector3d& v) {
    if (k < 0 || k > 2) throw IndexRangeError{};
    for (int i = 0; i < 3; ++i) rows[i][k] = v[i];
}

Vector3d Matrix3d::operator*(const Vector3d& v) const {
    return {rows[0].Dot(v), rows[1].Dot(v), rows[2].Dot(v)};
}

Vector3d Matrix3d::TransposedTimes(const Vector3d& v) const {
    return rows[0] * v.x + rows[1] * v.y + rows[2] * v.z;
}

bool Matrix3d::operator==(const Matrix3d& o) const {
    return rows[0] == o.rows[0] && rows[1] == o.rows[1] && rows[2] == o.rows[2];
}

Vector3d PerpendicularUnitInPlaneValue(const Vector3d& a, const Vector3d& b) {
    // Needs a of unit length, since the projection is not divided by a's squared length.
    Vector3d p = b - a * a.Dot(b);
    // The negated comparison sends a NaN length to the fallback too.
    if (!(p.Normalize() >= kParallel)) p = Vector3d::AnyPerpendicular(a);
    return p;
}

Vector3d RotateAboutAxis(const Vector3d& v, const Vector3d& axis, double angle) {
    Vector3d k = axis;
    if (k.Normalize() == 0.0) return v;
    // Rodrigues: v cos + (k x v) sin + k (k . v)(1 - cos).
    const double c = std::cos(angle), s = std::sin(angle);
    // A quarter turn of (1, 0, 0) about (0, 0, 2) has k = (0, 0, 1) and gives (0, 1, 0), up to
    // rounding.
    return v * c + Vector3d::Cross(k, v) * s + k * (k.Dot(v) * (1.0 - c));
}

double SafeAcos(double x) { return std::acos(x < -1.0 ? -1.0 : x > 1.0 ? 1.0 : x); }

/*
 * Builds unit perpendiculars by subtracting projections, which removes the whole parallel part
 * only when the vector projected on has unit length.
 */
#include "ai/flight/vector3d.h"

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
    if (length != 0.0) {
        x /= length;
        y /= length;
        z /= length;
    }
    return length;
}

Vector3d Vector3d::AnyPerpendicular(const Vector3d& v) {
    // The axis of the smallest component leaves the longest remainder: a unit v has one of at most
    // 0.58, so e keeps a length of at least 0.81.
    int k = 0;
    for (int i = 1; i < 3; ++i)
        if (std::fabs(v[i]) < std::fabs(v[k])) k = i;
    Vector3d e;
    e[k] = 1.0;
    e = e - v * v[k];
    e.Normalize();
    return e;
}

Vector3d Matrix3d::operator*(const Vector3d& v) const {
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

Vector3d PerpendicularUnitInPlaneValue(const Vector3d& a, const Vector3d& b) {
    Vector3d p = b - a * a.Dot(b);
    // Written as a negated test so that a NaN length takes the fallback too.
    if (!(p.Normalize() >= kParallel)) p = Vector3d::AnyPerpendicular(a);
    return p;
}

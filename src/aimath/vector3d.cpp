#include "aimath/vector3d.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr double kParallel = 1e-12;  // below this length a and b count as parallel
}  // namespace

Vector3d& Vector3d::ClampComponents(const Vector3d& limit) {
    for (int i = 0; i < 3; ++i) {
        const double m = std::fabs(limit[i]);
        (*this)[i] = std::clamp((*this)[i], -m, m);
    }
    return *this;
}

Vector3d Vector3d::AnyPerpendicular(const Vector3d& v) {
    int k = 0;
    for (int i = 1; i < 3; ++i)
        if (std::fabs(v[i]) < std::fabs(v[k])) k = i;
    Vector3d e;
    e[k] = 1.0;
    // The axis less its projection on v: dividing by |v|^2 keeps the
    // result square to v whatever v's length.
    const double squared = v.LengthSquared();
    if (squared > 0.0) e -= v * (v[k] / squared);
    e.Normalize();
    return e;
}

void Vector3d::AnyPerpendicular(const Vector3d& v, Vector3d& out) { out = AnyPerpendicular(v); }

Matrix3d::Matrix3d(const Vector3d& rotation) {
    Vector3d u = rotation;
    const double theta = u.Normalize();
    const double s = std::sin(theta), c = std::cos(theta), t = 1.0 - c;
    rows[0] = {t * u.x * u.x + c, t * u.x * u.y - s * u.z, t * u.x * u.z + s * u.y};
    rows[1] = {t * u.x * u.y + s * u.z, t * u.y * u.y + c, t * u.y * u.z - s * u.x};
    rows[2] = {t * u.x * u.z - s * u.y, t * u.y * u.z + s * u.x, t * u.z * u.z + c};
}

Matrix3d& Matrix3d::SetIdentity() {
    *this = Matrix3d(1, 0, 0, 0, 1, 0, 0, 0, 1);
    return *this;
}

void Matrix3d::SetColumn(int k, const Vector3d& v) {
    if (k < 0 || k > 2) throw IndexRangeError{};
    for (int i = 0; i < 3; ++i) rows[i][k] = v[i];
}

Matrix3d Matrix3d::TransposeTimes(const Matrix3d& b) const {
    Matrix3d product;
    for (int j = 0; j < 3; ++j) product.SetColumn(j, TransposeTimes(b.Column(j)));
    return product;
}

bool Matrix3d::operator==(const Matrix3d& o) const {
    return rows[0] == o.rows[0] && rows[1] == o.rows[1] && rows[2] == o.rows[2];
}

void Matrix3d::Orthonormalize() {
    Vector3d a = Column(0), b = Column(1), c = Column(2);
    a.Normalize();
    b -= a * b.Dot(a);
    b.Normalize();
    // Both projections are taken from the original third column.
    c -= a * a.Dot(c) + b * b.Dot(c);
    c.Normalize();
    SetColumn(0, a);
    SetColumn(1, b);
    SetColumn(2, c);
}

void OrthonormalizeFloatMatrix(float m[9]) {
    Matrix3d wide(m);
    wide.Orthonormalize();
    for (int i = 0; i < 9; ++i) m[i] = static_cast<float>(wide.rows[i / 3][i % 3]);
}

void PerpendicularUnitInPlane(const Vector3d& a, const Vector3d& b, Vector3d& out) {
    // b less its projection on a, divided by |a|^2 so a need not be a unit.
    const double squared = a.LengthSquared();
    Vector3d p = squared > 0.0 ? b - a * (a.Dot(b) / squared) : b;
    if (!(p.Normalize() >= kParallel)) p = Vector3d::AnyPerpendicular(a);
    out = p;
}

Vector3d PerpendicularUnitInPlaneValue(const Vector3d& a, const Vector3d& b) {
    Vector3d p;
    PerpendicularUnitInPlane(a, b, p);
    return p;
}

Vector3d RotateAboutAxis(const Vector3d& v, const Vector3d& axis, double angle) {
    Vector3d k = axis;
    if (k.Normalize() == 0.0) return v;
    // Rodrigues: v cos + (k x v) sin + k (k . v)(1 - cos).
    const double c = std::cos(angle), s = std::sin(angle);
    return v * c + Vector3d::Cross(k, v) * s + k * (k.Dot(v) * (1.0 - c));
}

double SafeAcos(double x) { return x > 1.0 ? 0.0 : x < -1.0 ? std::numbers::pi : std::acos(x); }

double SafeAsin(double x) {
    return x > 1.0 ? std::numbers::pi * 0.5 : x < -1.0 ? std::numbers::pi * -0.5 : std::asin(x);
}

#include "aimath/rotation.h"

#include <cmath>

namespace {

// Within this of a half turn (cos theta below -0.99, about 0.14 rad) the
// antisymmetric part is too small to carry the axis accurately.
constexpr double kNearHalfTurnCosine = -0.99;

// The rotation vector of m near and at a half turn. The symmetric part of
// a rotation is c I + (1 - c) u u^T: the largest diagonal entry gives the
// best-conditioned component of u, the off-diagonal sums the others.
Vector3d nearHalfTurn(const Matrix3d& m, double c, const Vector3d& twiceSine) {
    int i = 0;
    for (int j = 1; j < 3; ++j)
        if (m[j][j] > m[i][i]) i = j;
    const double oneMinusCos = 1.0 - c;
    const double squared = (m[i][i] - c) / oneMinusCos;
    if (!(squared > 0.0)) return {};  // not a rotation
    Vector3d u;
    u[i] = std::sqrt(squared);
    for (int j = 0; j < 3; ++j)
        if (j != i) u[j] = (m[i][j] + m[j][i]) * 0.5 / (oneMinusCos * u[i]);
    u.Normalize();
    // The antisymmetric part is 2 sin(theta) u: its direction picks which of
    // u and -u the angle below pi turns about.
    if (u.Dot(twiceSine) < 0.0) u = -u;
    // The sine from the antisymmetric part keeps the angle exact right up
    // to pi, where the arc cosine of the trace has lost half its digits.
    return u * std::atan2(0.5 * twiceSine.Length(), c);
}

Matrix3d halfTurn(double x, double y, double z) { return Matrix3d(x, 0, 0, 0, y, 0, 0, 0, z); }

}  // namespace

Matrix3d RotationFromAxisAngle(const Vector3d& r) { return Matrix3d(r); }

Vector3d AxisAngleFromRotation(const Matrix3d& m) {
    const double c = (m[0][0] + m[1][1] + m[2][2] - 1.0) * 0.5;
    const Vector3d twiceSine(m[2][1] - m[1][2], m[0][2] - m[2][0], m[1][0] - m[0][1]);
    if (c < kNearHalfTurnCosine) return nearHalfTurn(m, c, twiceSine);
    const double theta = SafeAcos(c);
    const double k = 2.0 * std::sin(theta);
    if (k == 0.0) return {};
    return twiceSine * (theta / k);
}

void AxisAngleFromFloatMatrix(const float m[9], float out[3]) {
    const Vector3d r = AxisAngleFromRotation(Matrix3d(m));
    out[0] = static_cast<float>(r.x);
    out[1] = static_cast<float>(r.y);
    out[2] = static_cast<float>(r.z);
}

void RotationAligningAxisTo(const Matrix3d& m, Vector3d d, Matrix3d& out, int k) {
    if (k < 0 || k > 2) return;
    if (d.Normalize() == 0.0) {
        out.SetIdentity();
        return;
    }
    const Vector3d a = m.Column(k);
    Vector3d axis = Vector3d::Cross(a, d);
    const double s = axis.Normalize();
    if (s == 0.0) {
        if (a.Dot(d) <= 0.0)
            out = k == 1 ? halfTurn(1, -1, -1) : halfTurn(-1, 1, -1);
        else
            out.SetIdentity();
        return;
    }
    const double theta = std::atan2(s, a.Dot(d));
    // The world axis carried into the body frame.
    out = RotationFromAxisAngle(m.TransposeTimes(axis) * theta);
}

void RotateToFace(Matrix3d& m, const Vector3d& d) {
    Matrix3d r;
    RotationAligningAxisTo(m, d, r, 2);
    m.MultiplyBy(r);
}

void RotateSecondAxisTo(Matrix3d& m, const Vector3d& d) {
    Matrix3d r;
    RotationAligningAxisTo(m, d, r, 1);
    m.MultiplyBy(r);
}

Vector3d RotateTowardsByFraction(const Vector3d& a, const Vector3d& b, double f) {
    const double c = a.Dot(b);
    if (c >= 1.0) return a;
    const double phi = SafeAcos(c) * f;
    return a * std::cos(phi) + PerpendicularUnitInPlaneValue(a, b) * std::sin(phi);
}

Vector3d RotateTowardsByAngle(const Vector3d& a, const Vector3d& b, double phi) {
    return a * std::cos(phi) + PerpendicularUnitInPlaneValue(a, b) * std::sin(phi);
}

Matrix3d OrientTowardsWithRoll(const Matrix3d& a, const Matrix3d& b, Vector3d d, int n) {
    d.Normalize();
    Matrix3d toTarget, toReference;
    RotationAligningAxisTo(a, d, toTarget, 2);
    // a turned to share b's facing axis: the roll between them is then a
    // turn about that axis alone.
    RotationAligningAxisTo(a, b.Column(2), toReference, 2);
    const Matrix3d p = a * toReference;
    const Vector3d b0 = b.Column(0);
    const double phi = std::atan2(b0.Dot(p.Column(1)), b0.Dot(p.Column(0))) / n;
    return (a * toTarget) * RotationFromAxisAngle(Vector3d(0, 0, phi));
}

void OrientFloatTowardsWithRoll(const float a[9], const float p[3], const float t[3],
                                const float b[9], int n, float out[9]) {
    const Vector3d d = Vector3d(t) - Vector3d(p);
    const Matrix3d result = OrientTowardsWithRoll(Matrix3d(a), Matrix3d(b), d, n);
    for (int i = 0; i < 9; ++i) out[i] = static_cast<float>(result[i / 3][i % 3]);
}

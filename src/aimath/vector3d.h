// The AI's double-precision vector and matrix value types, their errors,
// and the perpendiculars the behaviours and the orbits use.
//
// Both types are plain values: passed and returned by value, never on the
// heap. Every component, row and column index is checked: an index outside
// 0..2 throws IndexRangeError.
#pragma once

#include <cmath>

#include "engine3d/math3d.h"

// The AI's mathematical errors: empty classes thrown by value.
struct MathError {};
struct IndexRangeError : MathError {};
struct DivideByZero : MathError {};

inline constexpr double HALF_PI = 1.5707963267948966;
inline constexpr double TWO_PI = 6.283185307179586;

struct Vector3d {
    double x = 0.0, y = 0.0, z = 0.0;

    Vector3d() = default;
    Vector3d(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
    explicit Vector3d(const float v[3]) : x(v[0]), y(v[1]), z(v[2]) {}

    // Component i (0 x, 1 y, 2 z); any other index throws IndexRangeError.
    double& operator[](int i) {
        if (i == 0) return x;
        if (i == 1) return y;
        if (i == 2) return z;
        throw IndexRangeError{};
    }
    double operator[](int i) const { return const_cast<Vector3d&>(*this)[i]; }
    // Sets all three components to n.
    Vector3d& Fill(int n) {
        x = y = z = static_cast<double>(n);
        return *this;
    }

    Vector3d operator+(const Vector3d& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vector3d operator-(const Vector3d& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vector3d operator-() const { return {-x, -y, -z}; }
    Vector3d operator*(double s) const { return {x * s, y * s, z * s}; }
    // Divided by s; s = +0 or -0 throws DivideByZero before anything changes.
    Vector3d operator/(double s) const {
        if (s == 0.0) throw DivideByZero{};  // true for -0.0 as well
        return {x / s, y / s, z / s};
    }
    // In place: this += v, this -= v, this *= s.
    Vector3d& Translate(const Vector3d& v) {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    Vector3d& operator-=(const Vector3d& v) {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    Vector3d& operator*=(double s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    // In place: each component limited to -|limit_i| .. +|limit_i|.
    Vector3d& ClampComponents(const Vector3d& limit);
    bool operator==(const Vector3d& o) const { return x == o.x && y == o.y && z == o.z; }
    // True when all three components equal s exactly.
    bool EqualsScalar(double s) const { return x == s && y == s && z == s; }
    // True when any component differs from s.
    bool AnyDiffers(double s) const { return !EqualsScalar(s); }
    double Dot(const Vector3d& o) const { return x * o.x + y * o.y + z * o.z; }
    static Vector3d Cross(const Vector3d& a, const Vector3d& b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    double Length() const { return std::sqrt(Dot(*this)); }
    double LengthSquared() const { return Dot(*this); }
    // Makes the vector a unit vector and returns its old length; a zero
    // vector stays zero and gives 0.
    double Normalize() {
        const double length = Length();
        if (length != 0.0) {
            x /= length;
            y /= length;
            z /= length;
        }
        return length;
    }
    // A unit vector perpendicular to v: the axis of v's smallest component
    // (ties to the lower index) less its projection on v. Any length of v
    // will do; a zero v gives (1, 0, 0).
    static Vector3d AnyPerpendicular(const Vector3d& v);
    static void AnyPerpendicular(const Vector3d& v, Vector3d& out);
};

// Three rows; element (i, j) is component j of row i. Default construction
// gives the zero matrix, not the identity.
struct Matrix3d {
    Vector3d rows[3];

    Matrix3d() = default;
    // An object's orientation of nine floats, element (i, j) = float 3i + j.
    explicit Matrix3d(const float m[9])
        : rows{Vector3d(m[0], m[1], m[2]), Vector3d(m[3], m[4], m[5]), Vector3d(m[6], m[7], m[8])} {
    }
    Matrix3d(double m00, double m01, double m02, double m10, double m11, double m12, double m20,
             double m21, double m22)
        : rows{Vector3d(m00, m01, m02), Vector3d(m10, m11, m12), Vector3d(m20, m21, m22)} {}
    // The rotation of a rotation vector (axis times angle in radians,
    // right-handed); a zero vector gives the identity.
    explicit Matrix3d(const Vector3d& rotation);

    // Row i; any other index throws IndexRangeError.
    Vector3d& operator[](int i) {
        if (i < 0 || i > 2) throw IndexRangeError{};
        return rows[i];
    }
    const Vector3d& operator[](int i) const { return const_cast<Matrix3d&>(*this)[i]; }
    Matrix3d& SetIdentity();
    // Column k as a new vector; writes column k. Other k throw IndexRangeError.
    Vector3d Column(int k) const { return {rows[0][k], rows[1][k], rows[2][k]}; }
    void SetColumn(int k, const Vector3d& v);

    Vector3d operator*(const Vector3d& v) const {
        return {rows[0].Dot(v), rows[1].Dot(v), rows[2].Dot(v)};
    }
    Vector3d operator*(const float v[3]) const { return *this * Vector3d(v); }
    Matrix3d operator*(const Matrix3d& b) const {
        Matrix3d product;
        for (int i = 0; i < 3; ++i) {
            const Vector3d& r = rows[i];
            product.rows[i] = {r.x * b.rows[0].x + r.y * b.rows[1].x + r.z * b.rows[2].x,
                               r.x * b.rows[0].y + r.y * b.rows[1].y + r.z * b.rows[2].y,
                               r.x * b.rows[0].z + r.y * b.rows[1].z + r.z * b.rows[2].z};
        }
        return product;
    }
    // In place: this = this b (b may be this matrix itself).
    Matrix3d& MultiplyBy(const Matrix3d& b) {
        // Through a copy: rows written early must not feed later ones when b
        // is this matrix.
        *this = *this * b;
        return *this;
    }
    // The transposed matrix times v: element i is column i . v (for an
    // orientation, a world vector carried into the object's own frame).
    Vector3d TransposeTimes(const Vector3d& v) const {
        return rows[0] * v.x + rows[1] * v.y + rows[2] * v.z;
    }
    // The transposed matrix times b.
    Matrix3d TransposeTimes(const Matrix3d& b) const;
    bool operator==(const Matrix3d& o) const;
    // Gram-Schmidt on the columns, in place: column 0 normalised, column 1
    // made square to it, column 2 square to both.
    void Orthonormalize();
};

// The same on an object's orientation of nine floats, in place.
void OrthonormalizeFloatMatrix(float m[9]);

// An object's single-precision point as a vector, and a vector back to one
// (each component rounded to float), in a Point3D or in three floats.
inline Vector3d Widen(const Point3D& p) { return Vector3d(p.x, p.y, p.z); }
// v made unit (as Normalize leaves it).
inline Vector3d Normalized(Vector3d v) {
    v.Normalize();
    return v;
}
inline Point3D Narrow(const Vector3d& v) {
    return Point3D{static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}
inline void NarrowInto(float out[3], const Vector3d& v) {
    out[0] = static_cast<float>(v.x);
    out[1] = static_cast<float>(v.y);
    out[2] = static_cast<float>(v.z);
}

// The unit vector in the plane of a and b perpendicular to a, on b's side;
// any perpendicular of a when b is parallel to a. a need not be a unit
// vector.
void PerpendicularUnitInPlane(const Vector3d& a, const Vector3d& b, Vector3d& out);
Vector3d PerpendicularUnitInPlaneValue(const Vector3d& a, const Vector3d& b);

// v turned right-handedly by `angle` radians about the axis (normalised
// here); a zero axis leaves v as it is.
Vector3d RotateAboutAxis(const Vector3d& v, const Vector3d& axis, double angle);
// The arc cosine and arc sine with their argument clamped to -1..1.
double SafeAcos(double x);
double SafeAsin(double x);

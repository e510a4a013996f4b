// The AI's double-precision vector and matrix value types, their errors,
// and the perpendiculars the behaviours and the orbits use.
//
// Both types are plain values: passed and returned by value, never on the
// heap. Every component, row and column index is checked: an index outside
// 0..2 throws IndexRangeError.
#pragma once

// The AI's mathematical errors: empty classes thrown by value.
struct MathError {};
struct IndexRangeError : MathError {};
struct DivideByZero : MathError {};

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
    // Divided by s; s = 0 throws DivideByZero.
    Vector3d operator/(double s) const;
    bool operator==(const Vector3d& o) const { return x == o.x && y == o.y && z == o.z; }
    double Dot(const Vector3d& o) const { return x * o.x + y * o.y + z * o.z; }
    static Vector3d Cross(const Vector3d& a, const Vector3d& b);
    double Length() const;
    double LengthSquared() const { return Dot(*this); }
    // Makes the vector a unit vector and returns its old length; a zero
    // vector stays zero.
    double Normalize();
    // A unit vector perpendicular to v (along the axis of v's smallest
    // component, ties to the lower index, less its projection on v).
    static Vector3d AnyPerpendicular(const Vector3d& v);
};

// Three rows; element (i, j) is component j of row i. Default construction
// gives the zero matrix, not the identity.
struct Matrix3d {
    Vector3d rows[3];

    Matrix3d() = default;
    // An object's orientation of nine floats, element (i, j) = float 3i + j.
    explicit Matrix3d(const float m[9]);
    Matrix3d(double m00, double m01, double m02, double m10, double m11, double m12, double m20,
             double m21, double m22);

    // Row i; any other index throws IndexRangeError.
    Vector3d& operator[](int i) {
        if (i < 0 || i > 2) throw IndexRangeError{};
        return rows[i];
    }
    const Vector3d& operator[](int i) const { return const_cast<Matrix3d&>(*this)[i]; }
    Matrix3d& SetIdentity();
    // Column k as a new vector; writes column k. Other k throw IndexRangeError.
    Vector3d Column(int k) const;
    void SetColumn(int k, const Vector3d& v);

    Vector3d operator*(const Vector3d& v) const;
    // The transposed matrix times v: element i is column i . v (for an
    // orientation, a world vector carried into the object's own frame).
    Vector3d TransposedTimes(const Vector3d& v) const;
    bool operator==(const Matrix3d& o) const;
};

// The unit vector in the plane of a and b perpendicular to a, on b's side;
// any perpendicular of a when b is parallel to a.
Vector3d PerpendicularUnitInPlaneValue(const Vector3d& a, const Vector3d& b);

// v turned right-handedly by `angle` radians about the axis (normalised
// here); a zero axis leaves v as it is.
Vector3d RotateAboutAxis(const Vector3d& v, const Vector3d& axis, double angle);
// The arc cosine with its argument clamped to -1..1.
double SafeAcos(double x);

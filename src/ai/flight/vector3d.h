// The AI's double-precision vector and matrix value types and the
// perpendiculars the behaviours and the orbits use.
#pragma once

struct Vector3d {
    double x = 0.0, y = 0.0, z = 0.0;

    Vector3d() = default;
    Vector3d(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

    Vector3d operator+(const Vector3d& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vector3d operator-(const Vector3d& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vector3d operator-() const { return {-x, -y, -z}; }
    Vector3d operator*(double s) const { return {x * s, y * s, z * s}; }
    double Dot(const Vector3d& o) const { return x * o.x + y * o.y + z * o.z; }
    static Vector3d Cross(const Vector3d& a, const Vector3d& b);
    double Length() const;
    // Makes the vector a unit vector and returns its old length; a zero
    // vector stays zero.
    double Normalize();
    // A unit vector perpendicular to v (along the axis of v's smallest
    // component, ties to the lower index, less its projection on v).
    static Vector3d AnyPerpendicular(const Vector3d& v);
    double& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
    double operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
};

struct Matrix3d {
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

    Vector3d operator*(const Vector3d& v) const;
};

// The unit vector in the plane of a and b perpendicular to a, on b's side;
// any perpendicular of a when b is parallel to a.
Vector3d PerpendicularUnitInPlaneValue(const Vector3d& a, const Vector3d& b);

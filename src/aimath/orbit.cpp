/*
 * Places a body on an ellipse or circle by turning the time into an angle about the focus, then
 * the angle into a radius. The elliptical path interpolates the angle between key points whose
 * times and speeds follow from equal areas in equal times. OrbitPositionAtTime checks the numbers
 * before and after calling OrbitPosition, which does not check them itself.
 */
#include "aimath/orbit.h"

#include <cmath>
#include <numbers>

#include "aimath/interpolate.h"

namespace {

struct KeyPoint {
    double time, angle, speed;
};

}  // namespace

Vector3d OrbitPosition(const Vector3d& centre, const Vector3d& u, const Vector3d& v, double a,
                       double b, double angleOffset, double T, double t) {
    const Vector3d U = u;
    const Vector3d V = PerpendicularUnitInPlaneValue(u, v);
    // The time since the last apoapsis: a date before 0 (the clock runs
    // negative until it is first set) counts from the apoapsis before it.
    double tau = std::fmod(t, T);
    if (tau < 0.0) tau += T;
    if (a == b) {
        const double theta = 2.0 * std::numbers::pi * tau / T + angleOffset;
        return centre + (U * std::cos(theta) + V * std::sin(theta)) * a;
    }
    const double c = std::sqrt(a * a - b * b);
    // h is twice the area swept per unit time, so h / (r * r) is the angular speed at radius r.
    const double h = 2.0 * std::numbers::pi * a * b / T;
    const double beta = std::atan2(b, c);
    // The area swept by the end of the minor axis is a quarter ellipse plus a triangle b * c / 2.
    // For a = 5, b = 4, c = 3 that takes about 0.345 of T.
    const double t1 = (0.25 + c / (2.0 * std::numbers::pi * a)) * T;
    const double t2 = T - t1;
    const KeyPoint keys[5] = {
        {0.0, 0.0, h / ((a + c) * (a + c))},
        {t1, beta, h / (a * a)},
        {T / 2.0, std::numbers::pi, h / ((a - c) * (a - c))},
        {t2, 2.0 * std::numbers::pi - beta, h / (a * a)},
        {T, 2.0 * std::numbers::pi, h / ((a + c) * (a + c))},
    };
    const int segment = tau < t1 ? 0 : tau < T / 2.0 ? 1 : tau < t2 ? 2 : 3;
    const KeyPoint& k0 = keys[segment];
    const KeyPoint& k1 = keys[segment + 1];
    double theta = 0.0;
    InterpolateMonotonePosition(&theta, k0.time, k0.angle, k0.speed, k1.time, k1.angle, k1.speed,
                                tau);
    theta += angleOffset;
    // With a = 5, b = 4 this runs from 16 / 2 = 8 at angle 0 to 16 / 8 = 2 at pi.
    const double r = b * b / (a - c * std::cos(theta));
    return centre + U * (r * std::cos(theta)) + V * (r * std::sin(theta));
}

bool OrbitPositionAtTime(const float centre[3], const float u[3], const float v[3], double a,
                         double b, double angleOffset, double T, double t, float output[3]) {
    if (!(T > 0.0 && a >= b)) return false;
    const Vector3d p = OrbitPosition({centre[0], centre[1], centre[2]}, {u[0], u[1], u[2]},
                                     {v[0], v[1], v[2]}, a, b, angleOffset, T, t);
    const float place[3] = {static_cast<float>(p.x), static_cast<float>(p.y),
                            static_cast<float>(p.z)};
    // Tested after narrowing, as a finite double can exceed float's range.
    if (!std::isfinite(place[0]) || !std::isfinite(place[1]) || !std::isfinite(place[2]))
        return false;
    for (int k = 0; k < 3; ++k) output[k] = place[k];
    return true;
}

/*
 * Fits a curve through two timed positions that also matches their speeds, handling a falling
 * motion as the mirror image of a rising one.
 */
#include "aimath/interpolate.h"

#include <cmath>

int InterpolatePositionPowerLaw(double* output, double t1, double x1, double s1, double t2,
                                double x2, double s2, double t) {
    const double h = t2 - t1;
    const double u = (t - t1) / h;
    const double dv = h * (s2 - s1);
    const double e = x2 - x1 - h * s1;
    // Constant acceleration fits both samples.
    if (x1 + h * (s1 + s2) / 2.0 == x2) {
        *output = x1 + h * s1 * u + dv * u * u / 2.0;
        return 1;
    }
    if (dv != 0.0 && e != 0.0) {
        // The exponent makes the slope at u = 1 equal h * s2: with h = 1, s1 = 1, s2 = 10 and a
        // rise of 4, e = 3, dv = 9, k = 3.
        const double k = dv / e;
        *output = u == 0.0 ? x1 : x1 + h * s1 * u + e * std::pow(u, k);
        return 1;
    }
    *output = h == 0.0 ? x1 : x1 + (t - t1) * (x2 - x1) / h;
    return 0;
}

int InterpolateMonotonePosition(double* output, double t1, double x1, double s1, double t2,
                                double x2, double s2, double t) {
    // Also keeps h, a divisor in the fit, above 0.
    if (!(t1 < t2)) return 0;
    if (x1 < x2 && s1 > 0.0 && s2 > 0.0)
        return InterpolatePositionPowerLaw(output, t1, x1, s1, t2, x2, s2, t);
    if (x1 > x2 && s1 < 0.0 && s2 < 0.0) {
        double negated = 0.0;
        const int result = InterpolatePositionPowerLaw(&negated, t1, -x1, -s1, t2, -x2, -s2, t);
        *output = -negated;
        return result;
    }
    return 0;
}

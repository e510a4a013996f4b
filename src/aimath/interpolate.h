// Interpolation of a monotone motion between two timed samples of position
// and speed, used by the orbits and the flight behaviours.
#pragma once

// The position at time t between (t1, x1, speed s1) and (t2, x2, speed s2):
// 1 for a curved fit, 0 for a straight line or no result (then *output is
// left alone unless a straight line was computed).
int InterpolateMonotonePosition(double* output, double t1, double x1, double s1, double t2,
                                double x2, double s2, double t);
// The rising case of InterpolateMonotonePosition.
int InterpolatePositionPowerLaw(double* output, double t1, double x1, double s1, double t2,
                                double x2, double s2, double t);

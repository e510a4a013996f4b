/*
 * Solves the constant-acceleration equations in closed form, choosing the case by whether the
 * speed ramps alone already use up the distance; the functions share no state.
 */
#include "aimath/travel.h"

#include <cmath>

namespace {
constexpr double kNever = 1e30;
}

double TimeToTravelDistance(double distance, double speed, double topSpeed, double rate) {
    if (distance < 0.0 || rate == 0.0) return distance / speed;
    const double accelTime = (topSpeed - speed) / rate;
    const double accelDistance = (speed + rate * accelTime / 2.0) * accelTime;
    if (accelDistance < distance) return accelTime + (distance - accelDistance) / topSpeed;
    // The distance ends during the ramp, so this is the positive root of speed t + rate t^2 / 2 =
    // distance: from rest at rate 2, distance 9 takes sqrt(36) / 2 = 3 s.
    return (std::sqrt(speed * speed + 2.0 * rate * distance) - speed) / rate;
}

double TimeToTravelRestToRest(double distance, double topSpeed, double rateUp, double rateDown) {
    if (topSpeed <= 0.0 || rateUp <= 0.0 || rateDown <= 0.0) return kNever;
    const double up = topSpeed * topSpeed / (2.0 * rateUp);
    const double down = topSpeed * topSpeed / (2.0 * rateDown);
    // Too short to reach the top speed: a triangle of the two ramps.
    if (up + down >= distance)
        return std::sqrt(2.0 * distance * rateUp * rateDown * (rateUp + rateDown)) /
               (rateUp * rateDown);
    return topSpeed / rateUp + (distance - up - down) / topSpeed + topSpeed / rateDown;
}

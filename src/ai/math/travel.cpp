/*
 * Splits the trip into a phase of constant acceleration and a cruise at top speed, each solved in
 * closed form.
 */
#include "ai/math/travel.h"

#include <cmath>

double TimeToTravelDistance(double distance, double speed, double topSpeed, double rate) {
    if (distance < 0.0 || rate == 0.0) return distance / speed;
    const double accelTime = (topSpeed - speed) / rate;
    const double accelDistance = (speed + rate * accelTime / 2.0) * accelTime;
    // From rest to 10 at rate 2 takes 5 s and 25 units, so 45 units take 7 s.
    if (accelDistance < distance) return accelTime + (distance - accelDistance) / topSpeed;
    return (std::sqrt(speed * speed + 2.0 * rate * distance) - speed) / rate;
}

/*
 * Times a run as an accelerating leg and then a cruise.
 */
#include "ai/flight/travel.h"

#include <cmath>

float TimeToTravelDistance(float distance, float speed, float topSpeed, float rate) {
    if (distance < 0.0f || rate == 0.0f) return distance / speed;
    const float accelTime = (topSpeed - speed) / rate;
    const float accelDistance = (speed + rate * accelTime / 2.0f) * accelTime;
    // From rest at rate 10 to 20, 2 s cover 20 units; 100 units take 6 s.
    if (accelDistance < distance) return accelTime + (distance - accelDistance) / topSpeed;
    return (std::sqrt(speed * speed + 2.0f * rate * distance) - speed) / rate;
}

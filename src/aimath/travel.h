// Travel times of AI flight along a line, pure functions of doubles:
// distances in world units, speeds in units per second, rates (the size of
// an acceleration or deceleration) in units per second squared.
#pragma once

// Seconds to cover `distance` from speed `speed`, accelerating at `rate` up
// to `topSpeed`. A negative distance or a rate of exactly 0: distance / speed.
double TimeToTravelDistance(double distance, double speed, double topSpeed, double rate);
// The least time to cover `distance` from rest to rest, accelerating at
// rateUp up to `topSpeed` and decelerating at rateDown; a top speed or a
// rate that is not positive gives 1e30.
double TimeToTravelRestToRest(double distance, double topSpeed, double rateUp, double rateDown);

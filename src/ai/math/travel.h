// Motion profiles of AI flight, pure functions of doubles. Built so far: the
// travel time that the ship model uses for a torpedo's lifetime.
#pragma once

// Seconds to cover `distance` from speed `speed`, accelerating at `rate` up
// to `topSpeed`. A negative distance or a rate of exactly 0: distance / speed.
double TimeToTravelDistance(double distance, double speed, double topSpeed, double rate);

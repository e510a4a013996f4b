// Motion profiles of AI flight. Built so far: the travel time that the ship
// model uses for a torpedo's lifetime.
#pragma once

// Seconds to cover `distance` from speed `speed`, accelerating at `rate` up
// to `topSpeed`. A negative distance or a rate of exactly 0: distance / speed.
float TimeToTravelDistance(float distance, float speed, float topSpeed, float rate);

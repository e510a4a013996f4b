// Running away from every enemy at once: the goal-setting half of the flee
// plan. Only the goal point and the goal direction are written; the
// coordinate update beside it steers the ship.
#pragma once

#include "ai/flight/leaf.h"

// Inputs: ship; outputs: goal point, goal direction. Each step sums the
// unit vectors from every ship in the agent's enemy list to this ship,
// each weighted by one over its distance; an enemy on the ship's own
// position and the external camera (in any letter case) do not count, and
// neither location, death nor cloak is asked. The goal direction is the
// sum made a unit vector (the zero vector when the pulls cancel); the goal
// point lies one top-speed step along it, scaled by the urgency: 1 with
// the nearest enemy closer than 25000, falling linearly to 0 at 30000.
// Without an enemy the ship holds its place and heading. Never ends.
class RFleeEnemies : public RLeafProcess<RFleeEnemies> {
public:
    static constexpr const char* kName = "RFleeEnemies";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RFleeEnemies(RRSVar* ship, RRSVar* goalPoint, RRSVar* goalDirection)
        : RLeafProcess(RRSVarList(ship), RRSVarList(goalPoint, goalDirection)) {}
};

// The urgency of the flight from an enemy at that distance: 1 below
// kFleeFullRange, 0 from kFleeZeroRange on, linear between.
constexpr double kFleeFullRange = 25000.0;
constexpr double kFleeZeroRange = 30000.0;
double FleeUrgency(double nearest);

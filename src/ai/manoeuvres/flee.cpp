/*
 * Sets the goals for a ship running from its agent's enemies: one pass over the ship list gathers
 * the summed pull and the nearest distance, which FleeUrgency turns into the length of the step.
 */
#include "ai/manoeuvres/flee.h"

#include "ai/flight/leaf.h"
#include "ai/flight/limits.h"
#include "ai/flight/shipagent.h"
#include "ai/flight/timestep.h"
#include "engine3d/object.h"
#include "host/files.h"
#include "ship/core/ship.h"

namespace {

constexpr double kFleeSlope = 0.0002;  // 1 / (zero range - full range)

}  // namespace

// A change to either range needs kFleeSlope changed with it, or the urgency jumps at the full
// range; at 27500 it is 2500 * 0.0002 = 0.5.
double FleeUrgency(double nearest) {
    if (nearest < kFleeFullRange) return 1.0;
    if (nearest < kFleeZeroRange) return (kFleeZeroRange - nearest) * kFleeSlope;
    return 0.0;
}

i16 RFleeEnemies::Routine(RRSVarList* input, RRSVarList* output, RProcess* /*self*/) {
    ShipRecord* ship = LeafShip(input, 0);
    if (!ship || !ship->object) return kRunning;
    const double dt = GetAITimeStep();
    const Vector3d position = AIShipPosition(ship);
    const double top = AIShipTopSpeed(ship);
    const RShipIA* agent = GetShipAI(ship);

    Vector3d away;
    double nearest = 0.0;
    bool found = false;
    for (ShipRecord* other = shipGetNext(nullptr); other; other = shipGetNext(other)) {
        if (other == ship || host::equalNoCase(other->name, kExternalCameraName)) continue;
        if (!agent->FindEnemy(other) || !other->object) continue;
        Vector3d d = position - AIShipPosition(other);
        const double distance = d.Normalize();
        if (!(distance > 0.0)) continue;
        // d is already a unit vector, so this division is the weighting: an enemy at 1000 pulls
        // ten times as hard as one at 10000.
        away.Translate(d / distance);
        if (!found || distance < nearest) nearest = distance;
        found = true;
    }

    Vector3d goalPoint = position;
    Vector3d goalDirection;
    if (!found) {
        goalDirection = Matrix3d(ship->object->orientation.m).Column(2);
    } else {
        away.Normalize();
        goalDirection = away;
        goalPoint = position + away * (dt * FleeUrgency(nearest) * top);
    }
    WriteGoalPair(output, goalPoint, goalDirection);
    return kRunning;
}

#include "ai/combat/evaluators.h"

#include <cmath>

#include "ai/flight/shipagent.h"
#include "ai/flight/tracker.h"
#include "aimath/vector3d.h"
#include "engine3d/object.h"
#include "ship/core/ship.h"

namespace {

constexpr double kLogOfZero = -1e30;

// The agent's ship and target when both have their 3D objects, else false.
bool shipAndTarget(RShipIA* agent, ShipRecord*& ship, ShipRecord*& target) {
    if (!agent) return false;
    ship = agent->Ship();
    target = agent->TargetShip();
    return ship && ship->object && target && target->object;
}

// max(0, sign x column `axis` of the tracked orientation . u).
double aspect(RShipIA* agent, int axis, double sign) {
    ShipRecord* ship = nullptr;
    ShipRecord* target = nullptr;
    if (!shipAndTarget(agent, ship, target)) return 0.0;
    const RTargetTracker* tracker = agent->GetTracker(target);
    if (!tracker) return 0.0;
    Vector3d u = Widen(ship->object->position) - tracker->PositionAsItStands();
    u.Normalize();  // a zero vector stays zero, and so does the value
    const double value = sign * tracker->OrientationAsItStands().Column(axis).Dot(u);
    // A NaN fails the comparison and becomes 0 with the negatives.
    return value > 0.0 ? value : 0.0;
}

}  // namespace

double TargetAxisZPlus(RShipIA* agent) { return aspect(agent, 2, 1.0); }
double TargetAxisZMinus(RShipIA* agent) { return aspect(agent, 2, -1.0); }
double TargetAxisYPlus(RShipIA* agent) { return aspect(agent, 1, 1.0); }
double TargetAxisYMinus(RShipIA* agent) { return aspect(agent, 1, -1.0); }
double TargetAxisXPlus(RShipIA* agent) { return aspect(agent, 0, 1.0); }
double TargetAxisXMinus(RShipIA* agent) { return aspect(agent, 0, -1.0); }

double TargetLogDistance(RShipIA* agent) {
    ShipRecord* ship = nullptr;
    ShipRecord* target = nullptr;
    if (!shipAndTarget(agent, ship, target)) return 0.0;
    const double d = (Widen(ship->object->position) - Widen(target->object->position)).Length();
    return d == 0.0 ? kLogOfZero : std::log(d);
}

const TargetEvaluator kTargetEvaluators[kTargetEvaluatorCount] = {
    TargetAxisZPlus, TargetAxisZMinus, TargetAxisYPlus,   TargetAxisYMinus,
    TargetAxisXPlus, TargetAxisXMinus, TargetLogDistance,
};

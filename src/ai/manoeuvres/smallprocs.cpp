/*
 * Picks, step by step, the direction a ship should fly in a few close-fight behaviours, tells when
 * a stopped ship can be switched off, and answers quick questions about distance, approach and
 * damage. The two fighting processes derive a unit direction from the tracker's view of the
 * opponent and hand writeGoal a point one top-speed step along it. What they carry between steps
 * sits in their own fields: a dodge clock in one, the chosen facing and a call counter in the
 * other. The closing pair keeps no state of its own.
 */
#include "ai/manoeuvres/smallprocs.h"

#include <cmath>

#include "ai/flight/leaf.h"
#include "ai/flight/limits.h"
#include "ai/flight/shipagent.h"
#include "ai/flight/timestep.h"
#include "ai/flight/tracker.h"
#include "aimath/airandom.h"
#include "aimath/travel.h"
#include "engine3d/object.h"
#include "host/clock.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"

namespace {

Vector3d forwardOf(const ShipRecord* ship) {
    return Matrix3d(ship->object->orientation.m).Column(2);
}

// The goal point one top-speed step along the direction, and the direction;
// each written only when the list holds it.
void writeGoal(RRSVarList* output, const Vector3d& position, const Vector3d& direction,
               double step) {
    WriteGoalPair(output, position + direction * step, direction);
}

}  // namespace

// A ship without a 3D object gives 0, which a caller cannot tell from two ships at the same spot.
double ShipDistance(const ShipRecord* a, const ShipRecord* b) {
    if (!AIShipHasObject(a) || !AIShipHasObject(b)) return 0.0;
    return (AIShipPosition(a) - AIShipPosition(b)).Length();
}

int TargetClosingHeadOn(ShipRecord* ship, ShipRecord* target) {
    if (!AIShipHasObject(ship) || !AIShipHasObject(target)) return 0;
    const Matrix3d orientation(ship->object->orientation.m);
    const Vector3d p = AIShipPosition(ship);
    const Vector3d vs = orientation * Vector3d(&ship->object->localVelocity.x);
    RTargetTracker* tracker = GetShipAI(ship)->GetTracker(target);
    const Vector3d t = tracker->GetPosition();
    const Matrix3d targetOrientation = tracker->GetOrientation();
    const Vector3d vt = targetOrientation * tracker->GetVelocity();
    Vector3d u = p - t;
    u.Normalize();
    // u runs from the target to the ship, so a positive dot means the gap shrinks: a target
    // chasing at 50 a ship that flees at 30 gives 20. The 0.5 is the cosine of 60 degrees.
    return ((vt - vs).Dot(u) > 0.0 && targetOrientation.Column(2).Dot(u) > 0.5) ? 1 : 0;
}

int ShipNearDeath(const ShipRecord* ship) {
    if (!ship) return 0;
    for (int i = 0; i < ship->resourceCount; ++i) {
        const ShipResource* r = ship->resources[i];
        if (!r) continue;
        // Compared as doubles: a health of 0.1f lies just above 0.1.
        if ((r->flags & kResDeathCondition) && static_cast<double>(r->health) <= 0.1) return 1;
        // Sub-resources count by their own flag, whatever the parent's flag says.
        for (int j = 0; j < r->subCount; ++j) {
            const ShipResource* s = r->subResources[j];
            if (s && (s->flags & kResDeathCondition) && static_cast<double>(s->health) <= 0.15)
                return 1;
        }
    }
    for (int i = 0; i < ship->systemCount; ++i) {
        const ShipSystem* s = ship->systems[i];
        // Damage counts up where health counts down: a capacity of 200 trips at 180.
        if (s && (s->flags & kSysDeathCondition) && s->damage >= 0.9 * s->capacity) return 1;
    }
    return 0;
}

void RDiveToHit::BeginDodge() {
    dodgeBegin = host::ticks();
    // A draw of 0.5 gives 0.5 * 3 + 2.5 = 4 seconds, so 4000 ticks.
    dodgeDeadline = dodgeBegin + static_cast<u32>((AIRandom(0) * 3.0 + 2.5) * 1000.0);
    dodging = 1;
}

i16 RDiveToHit::Routine(RRSVarList* input, RRSVarList* output, RProcess* self) {
    RDiveToHit* me = Fields(self);
    ShipRecord* ship = LeafShip(input, 0);
    ShipRecord* target = LeafShip(input, 1);
    if (!me || !AIShipHasObject(ship) || !AIShipHasObject(target)) return kRunning;
    const double dt = GetAITimeStep();
    const double top = AIShipTopSpeed(ship);
    const Vector3d p = AIShipPosition(ship);
    const Vector3d f = forwardOf(ship);
    Vector3d d = GetShipAI(ship)->GetTracker(target)->GetPosition() - p;
    const double dist = d.Normalize();

    Vector3d direction = d;
    if (me->dodging) {
        // Drawn afresh on each dodging step, so the distance that ends the dodge varies. With
        // radii 50 and 30, a draw of 0.5 gives 1000 + 80 + 3000 = 4080.
        const double breakaway = AIRandom(0) * 2000.0 + target->radius + ship->radius + 3000.0;
        // Durations on the wrapping millisecond tick: compared as unsigned
        // differences from the dodge's beginning.
        const u32 elapsed = host::ticks() - me->dodgeBegin;
        const u32 length = me->dodgeDeadline - me->dodgeBegin;
        if (breakaway < dist || elapsed > length) me->dodging = 0;
        // Also taken on the step that ends the dodge; the run at the target resumes on the next
        // one.
        direction = -d;
    } else {
        const bool pushed =
            ship->motionB[0] != 0.0f || ship->motionB[1] != 0.0f || ship->motionB[2] != 0.0f;
        // Starting a dodge leaves this step's direction towards the target; the turn away begins
        // with the next step. Below 100 both tests can fire, and the later call draws the length
        // again.
        if (dist < 1000.0 && (f.Dot(d) < 0.0 || pushed)) me->BeginDodge();
        if (dist < 100.0) me->BeginDodge();
    }
    writeGoal(output, p, direction, top * dt);
    return kRunning;
}

i16 RTractorFight1::Routine(RRSVarList* input, RRSVarList* output, RProcess* self) {
    RTractorFight1* me = Fields(self);
    ShipRecord* ship = LeafShip(input, 0);
    if (!me || !AIShipHasObject(ship)) return kRunning;
    ShipRecord* target = LeafShip(input, 1);
    if (!target) target = ship->tractorTarget;
    if (!target) return kSucceeded;
    if (!target->object) return kRunning;

    const double dt = GetAITimeStep();
    const double top = AIShipTopSpeed(ship);
    const Vector3d p = AIShipPosition(ship);
    const Vector3d f = forwardOf(ship);
    RTargetTracker* tracker = GetShipAI(ship)->GetTracker(target);
    const Vector3d t = tracker->GetPosition();
    const Vector3d tf = tracker->GetOrientation().Column(2);
    Vector3d u = p - t;
    u.Normalize();

    // Both fields start at 0, so the first call chooses at once. A period of 12 then lets 12 calls
    // pass and chooses on the 13th.
    const bool choose = me->counter >= me->period;
    if (choose) {
        me->counter = 0;
        const double a = ShipFirepower(ship, kFireForward);
        const double b = ShipFirepower(ship, kFireAft);
        const double c = 0.25 * (ship->primaryDamage + ship->secondaryDamage);
        // Broadside wins ties, then forward over aft: 10, 4 and 8 for a, b and c give 1, while all
        // zeros give 3.
        me->facing = (c >= a && c >= b) ? 3 : a >= b ? 1 : 2;
    } else {
        ++me->counter;
    }
    // The facing holds for the period, but the direction is worked out anew on each call, so it
    // follows the target. Broadside is square to the target's nose, not to the line between the
    // ships.
    const Vector3d g = me->facing == 1   ? -u
                       : me->facing == 2 ? u
                                         : PerpendicularUnitInPlaneValue(tf, u);
    if (choose) {
        const double theta = SafeAcos(g.Dot(f));
        // 0.35 of the sum is 70 % of the mean of the two turning limits.
        const double rate = 0.35 * (ship->maxAngularVelocity[0] + ship->maxAngularVelocity[1]);
        const double accel = ship->maxAngularAcceleration[0] + ship->maxAngularAcceleration[1];
        double turn = std::max(2.0, TimeToTravelRestToRest(theta, rate, accel, accel));
        // Keeps the cast below within i32 even for an infinite time. A turn of 3.7 seconds gives a
        // period of 13.
        if (!(turn < kTractorFightMaxPeriod - 10)) turn = kTractorFightMaxPeriod - 10;
        me->period = 10 + static_cast<i32>(turn);
    }
    writeGoal(output, p, g, top * dt);
    return kRunning;
}

i16 SucceedWhenStopped::Routine(RRSVarList* input, RRSVarList* /*output*/, RProcess* self) {
    if (IsFirstStep(self)) return kRunning;
    const ShipRecord* ship = LeafShip(input, 0);
    if (!ship) return kRunning;
    const Point3D& p1 = ship->historyPosition[2];
    const Point3D& p0 = ship->historyPosition[1];
    const Vector3d moved(p1.x - p0.x, p1.y - p0.y, p1.z - p0.z);
    const Vector3d f1 = Matrix3d(ship->historyOrientation[2].m).Column(2);
    const Vector3d f0 = Matrix3d(ship->historyOrientation[1].m).Column(2);
    // Only the nose axis is compared, so a roll about it still counts as stopped.
    return (moved.Length() < 0.00001 && (f1 - f0).Length() < 0.00001) ? kSucceeded : kRunning;
}

i16 TurnShipAIOff::Routine(RRSVarList* input, RRSVarList* /*output*/, RProcess* /*self*/) {
    if (ShipRecord* ship = LeafShip(input, 0)) ship->aiFlags = 0;
    // A null ship succeeds too, so it cannot hold up the plan.
    return kSucceeded;
}

#include "ai/combat/evasive.h"

#include <algorithm>
#include <cmath>

#include "ai/combat/cloaking.h"
#include "ai/combat/tracker.h"
#include "ai/flight/limits.h"
#include "ai/flight/shipagent.h"
#include "ai/flight/timestep.h"
#include "ai/math/profile.h"
#include "ai/math/rotation.h"
#include "ai/planner/shipai.h"
#include "engine3d/object.h"
#include "krx/core/debug.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"

namespace {

// The dive: a start this close beyond the dive distance ends it at once;
// while cloaked it arrives this long after the ship is seen again.
constexpr double kDiveNearStart = 1000.0;
constexpr double kDiveVisibleMargin = 0.4;
// The veer ends this far from the target, with and without a cloak.
constexpr double kVeerEndCloaked = 6000.0;
constexpr double kVeerEnd = 4000.0;
// A veer angle whose sine is smaller has no exit leg.
constexpr double kLeastVeerSine = 1e-9;

Vector3d widen(const Point3D& p) { return Vector3d(p.x, p.y, p.z); }

// The ship and the target of a process, each with its 3D object; told on
// the debug channel when either is missing.
bool readShips(const RRSVarList* input, const char* name, ShipRecord*& ship, ShipRecord*& target) {
    ship = LeafShip(input, 0);
    target = LeafShip(input, 1);
    if (ship && ship->object && target && target->object) return true;
    debug_printf("%s: no ship or no target\n", name);
    return false;
}

// A plain copy of a process has no fields to keep its state in.
i16 notItsClass(const char* name) {
    debug_printf("%s: not a process of its class\n", name);
    return kFailed;
}

// The goal pair, written to the outputs the list holds.
void writeGoal(RRSVarList* output, const Vector3d& point, const Vector3d& direction) {
    if (!output) return;
    if (output->Count() > 0) output->SetPoint(0, point);
    if (output->Count() > 1) output->SetPoint(1, direction);
}

bool hasCloak(const ShipRecord* ship) { return shipFindResource(ship, "Cloak") != nullptr; }

// The target as the ship's tracker sees it.
struct Seen {
    Vector3d position;
    Matrix3d orientation;
    Vector3d velocity;  // world axes
};

Seen seenTarget(ShipRecord* ship, ShipRecord* target) {
    RTargetTracker* tracker = GetShipAI(ship)->GetTracker(target);
    Seen seen;
    seen.position = tracker->GetPosition();
    seen.orientation = tracker->GetOrientation();
    seen.velocity = seen.orientation * tracker->GetVelocity();
    return seen;
}

}  // namespace

i16 REvasiveDive::Routine(RRSVarList* input, RRSVarList* output, RProcess* self) {
    ShipRecord *ship, *target;
    if (!readShips(input, kName, ship, target)) return kFailed;
    const double diveDistance = input->GetDouble(2);
    const double arrivalSpeed = input->GetDouble(3);
    const double dt = GetAITimeStep();
    const double top = AIShipTopSpeed(ship);
    const double brake = 0.5 * ship->maxAcceleration[2];
    const Seen seen = seenTarget(ship, target);
    const Vector3d p = widen(ship->object->position);

    Vector3d u = seen.position - p;
    const double dist = u.Normalize();
    bool done = IsFirstStep(self) && diveDistance + kDiveNearStart > dist;
    double cruise = top;
    const double hidden = TimeToVisible(ship);
    if (hidden > 0.0 && diveDistance < dist) {
        // The closing speed that reaches the dive distance just after the
        // ship is seen again, the target moving on as now.
        double closing =
            seen.velocity.Dot(u) + (dist - diveDistance) / (hidden + kDiveVisibleMargin);
        if (closing <= 0.0) {
            done = true;
            closing = 0.0;
        }
        cruise = std::min(top, closing);
    }
    const double x0 = diveDistance - dist;
    double x1 = x0;
    PositionDtFromNowForStepDown(x1, x0, dt, arrivalSpeed, cruise, brake);
    writeGoal(output, p + u * (x1 - x0), u);
    return (x1 >= 0.0 || diveDistance > dist || done) ? kSucceeded : kRunning;
}

i16 REvasiveVeer::Routine(RRSVarList* input, RRSVarList* output, RProcess* self) {
    REvasiveVeer* me = Fields(self);
    if (!me) return notItsClass(kName);
    ShipRecord *ship, *target;
    if (!readShips(input, kName, ship, target)) return kFailed;
    const double R = input->GetDouble(2);
    const double A = input->GetDouble(3);
    const double arcSpeed = input->GetDouble(4);
    const double entry = input->GetDouble(5);
    const double c = std::cos(A), s = std::sin(A);
    if (!(std::fabs(s) >= kLeastVeerSine) || !(R > 0.0)) {
        debug_printf("REvasiveVeer: no veer with angle %g and radius %g\n", A, R);
        return kFailed;
    }
    const double dt = GetAITimeStep();
    const double top = AIShipTopSpeed(ship);
    const double aMax = ship->maxAcceleration[2];
    const double aHalf = 0.5 * aMax;
    const Seen seen = seenTarget(ship, target);
    const Vector3d P = widen(ship->object->position);
    const Vector3d T = seen.position;

    Vector3d u = T - P;
    const double dist = u.Normalize();
    // The frame, fixed on the first step: the plane of the line of sight
    // and the target's tail, p towards the tail side.
    Vector3d b = me->p;
    if (me->firstStep) {
        me->firstStep = 0;
        me->u0 = u;
        b = -seen.orientation.Column(2);
    }
    const Vector3d u0 = me->u0;
    const Vector3d p = PerpendicularUnitInPlaneValue(u0, b);
    me->p = p;
    const Vector3d n = Vector3d::Cross(u0, p);

    const double along = (T - P).Dot(u0);
    const double y = (P - T).Dot(p);            // the sideways offset
    const Vector3d K = T - u0 * entry + p * R;  // the arc's centre
    const double rc = (K - P).Length();
    const Vector3d d = u0 * c + p * s;  // the exit direction
    const Vector3d w = u0 * s - p * c;  // from K to the arc's end
    const bool crossed = (P - K).Dot(w) >= R;
    auto arcPoint = [&](double t) { return K + (u0 * std::sin(t) - p * std::cos(t)) * R; };
    auto arcDirection = [&](double t) { return u0 * std::cos(t) + p * std::sin(t); };

    Vector3d goal, direction;
    if ((1.0 - c) * R <= y || me->exiting || crossed) {
        me->exiting = 1;
        const double x0 = (y - (1.0 - c) * R) / s;
        double x1 = x0 + dt * top;
        if (!crossed) PositionDtFromNowForStepUp(x1, x0, dt, arcSpeed, top, aMax);
        goal = P + d * (x1 - x0);
        direction = d;
    } else if ((y >= 0.0 && along >= entry) || rc <= R) {
        // On the arc: steered by the sideways offset alone.
        const double t0 = SafeAcos((R - y) / R);
        double x1 = R * t0;
        PositionDtFromNowForStepUpDown(x1, R * t0, dt, A * R, arcSpeed, top, aHalf, aMax);
        if (x1 < A * R) {
            const double t1 = x1 / R;
            goal =
                P + u0 * (R * std::sin(t1) - R * std::sin(t0)) + p * ((1.0 - std::cos(t1)) * R - y);
            direction = arcDirection(t1);
        } else {
            const double e = x1 - A * R;
            goal = P + u0 * (R * s + c * e - R * std::sin(t0)) + p * (e * s + (1.0 - c) * R - y);
            direction = d;
        }
    } else {
        // Off the circle: to the tangent point, then along the arc.
        Vector3d out = P - K;
        out.Normalize();
        const Vector3d q = RotateAboutAxis(out, n, SafeAcos(R / rc));
        const Vector3d tangent = K + q * R;
        Vector3d e = tangent - P;
        const double L = e.Normalize();
        const double phi = SafeAcos(-q.Dot(p));
        const double x0 = -((A - phi) * R + L);
        double x1 = x0;
        PositionDtFromNowForStepUp(x1, x0, dt, arcSpeed, top, aMax);
        if (x1 < -(A - phi) * R) {
            goal = P + e * (x1 - x0);
            direction = e;
        } else if (x1 < 0.0) {
            const double t = x1 / R + A;
            goal = arcPoint(t);
            direction = arcDirection(t);
        } else {
            goal = K + w * R + d * x1;
            direction = d;
        }
    }
    writeGoal(output, goal, direction);
    if (output && output->Count() > 2) output->SetPoint(2, p);

    if (dist > (hasCloak(ship) ? kVeerEndCloaked : kVeerEnd)) {
        debug_printf("REvasiveVeer succeeded at dist %8.1f\n", dist);
        return kSucceeded;
    }
    return kRunning;
}

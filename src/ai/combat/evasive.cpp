#include "ai/combat/evasive.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ai/combat/cloaking.h"
#include "ai/flight/leaf.h"
#include "ai/flight/limits.h"
#include "ai/flight/shipagent.h"
#include "ai/flight/timestep.h"
#include "ai/flight/tracker.h"
#include "ai/manoeuvres/behind.h"
#include "aimath/airandom.h"
#include "aimath/profile.h"
#include "aimath/rotation.h"
#include "engine3d/object.h"
#include "krx/core/debug.h"
#include "ship/control/cloak.h"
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
// The escape turns away while its nose lies within 0.4 pi (72 degrees) of
// the target.
constexpr double kEscapeFacingCosine = -0.30901699437494734;  // cos(0.6 pi)
// The turn-away tries the pitch in eighths of its limit and twelve
// forward speeds.
constexpr int kPitchSteps = 8;
constexpr int kSpeedSteps = 11;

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

}  // namespace

i16 REvasiveDive::Routine(RRSVarList* input, RRSVarList* output, RProcess* self) {
    ShipRecord *ship, *target;
    if (!readShips(input, kName, ship, target)) return kFailed;
    const double diveDistance = input->GetDouble(2);
    const double arrivalSpeed = input->GetDouble(3);
    const double dt = GetAITimeStep();
    const double top = AIShipTopSpeed(ship);
    const double brake = 0.5 * ship->maxAcceleration[2];
    const ManoeuvrePose seen = TrackedPose(ship, target);
    const Vector3d p = Widen(ship->object->position);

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
    WriteGoalPair(output, p + u * (x1 - x0), u);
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
    const ManoeuvrePose seen = TrackedPose(ship, target);
    const Vector3d P = Widen(ship->object->position);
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
    WriteGoalPair(output, goal, direction);
    if (output && output->Count() > 2) output->SetPoint(2, p);

    if (dist > (shipHasCloak(ship) ? kVeerEndCloaked : kVeerEnd)) {
        debug_printf("REvasiveVeer succeeded at dist %8.1f\n", dist);
        return kSucceeded;
    }
    return kRunning;
}

i16 REvasiveEscape::Routine(RRSVarList* input, RRSVarList* output, RProcess* self) {
    REvasiveEscape* me = Fields(self);
    if (!me) return notItsClass(kName);
    ShipRecord *ship, *target;
    if (!readShips(input, kName, ship, target)) return kFailed;
    const i32 nMin = input->GetInt(2);
    const i32 nMax = input->GetInt(3);
    const double escapeDistance = input->GetDouble(4);
    const double dt = GetAITimeStep();
    const ManoeuvrePose seen = TrackedPose(ship, target);
    const Vector3d P = Widen(ship->object->position);

    Vector3d u = P - seen.position;  // away from the target
    const double dist = u.Normalize();
    if (me->counter++ >= me->limit) {
        // A new offset; the draws in this order.
        const double span = static_cast<double>(nMax) - static_cast<double>(nMin);
        const double held = nMin + std::trunc(AIRandom(0) * span);
        me->limit = static_cast<i32>(std::clamp(held, -2147483648.0, 2147483647.0));
        me->counter = 0;
        const Vector3d p = PerpendicularUnitInPlaneValue(u, -seen.orientation.Column(2));
        const Vector3d n = Vector3d::Cross(u, p);
        const double slope = std::tan(std::numbers::pi / 4.0);
        const double across = AIRandom(0) * slope;
        const double upDown = (2.0 * AIRandom(0) - 1.0) * slope;
        me->offset = p * across + n * upDown;
    }

    const Vector3d F = Matrix3d(ship->object->orientation.m).Column(2);
    Vector3d goal, direction;
    if (F.Dot(u) > kEscapeFacingCosine) {
        direction = u + PerpendicularUnitInPlaneValue(u, me->offset) * me->offset.Length();
        direction.Normalize();
        goal = P + direction * (AIShipTopSpeed(ship) * dt);
    } else {
        TurnAwayStep(ship, target, dt, goal, direction);
    }
    WriteGoalPair(output, goal, direction);
    return dist > escapeDistance ? kSucceeded : kRunning;
}

void TurnAwayStep(ShipRecord* ship, ShipRecord* target, double dt, Vector3d& goalPoint,
                  Vector3d& goalDirection) {
    if (!ship || !ship->object || !target || !target->object) return;
    const ManoeuvrePose seen = TrackedPose(ship, target);
    const Object3D* object = ship->object;
    const Vector3d P = Widen(object->position);
    const Vector3d Vl = Widen(object->localVelocity);
    const Matrix3d Mo(object->orientation.m);
    // The attitude after one more step of the present spin.
    const Matrix3d Mp = Mo * RotationFromAxisAngle(Vector3d(ship->rotationState) * dt);

    Vector3d u = seen.position - P;  // towards the target
    u.Normalize();
    const Vector3d q = PerpendicularUnitInPlaneValue(u, Mp.Column(2));
    const Vector3d k = Vector3d::Cross(u, q);

    // The pitches one step of angular acceleration reaches; the first after
    // which the velocity would carry the ship back across the line to the
    // target ends the search, the one before it is taken. Without any reach
    // only the present attitude is tried.
    const double aMax =
        (ship->maxAngularAcceleration[0] + ship->maxAngularAcceleration[1]) * dt * dt / 2.0;
    const double step = aMax / kPitchSteps;
    double chosen = -aMax;
    if (step > 0.0) {
        for (double a = -aMax; a <= aMax + 0.1 * step; a += step) {
            if ((RotationFromAxisAngle(k * a) * Mp * Vl).Dot(q) < 0.0) break;
            chosen = a;
        }
    } else {
        chosen = 0.0;
    }
    const Matrix3d Mt = RotationFromAxisAngle(k * chosen) * Mp;

    // Sideways thrust towards q, then the fastest forward speed that no
    // longer closes on the target.
    const Vector3d acc(ship->maxAcceleration);
    const double x = q.Dot(Mt.Column(0)) > 0.0 ? Vl.x + acc.x * dt : Vl.x - acc.x * dt;
    const double y = q.Dot(Mt.Column(1)) > 0.0 ? Vl.y + acc.y * dt : Vl.y - acc.y * dt;
    const double zMax = Vl.z + acc.z * dt;
    const double zMin = Vl.z - 0.5 * acc.z * dt;
    const double zStep = (zMax - zMin) / kSpeedSteps;
    double z = Vl.z;
    if (zStep > 0.0 && zMax > zMin) {
        for (int i = 0; i <= kSpeedSteps; ++i) {
            z = zMax - i * zStep;
            if ((Mt * Vector3d(x, y, z) - seen.velocity).Dot(u) <= 0.0) break;
        }
    }
    goalDirection = Mt.Column(2);
    goalPoint = P + Mt * Vector3d(x, y, z) * dt;
}

i16 RDiveToSide::Routine(RRSVarList* input, RRSVarList* output, RProcess* self) {
    RDiveToSide* me = Fields(self);
    if (!me) return notItsClass(kName);
    ShipRecord *ship, *target;
    if (!readShips(input, kName, ship, target)) return kFailed;
    const double radius = input->GetDouble(2);
    const double dt = GetAITimeStep();
    const ManoeuvrePose seen = TrackedPose(ship, target);
    const Vector3d P = Widen(ship->object->position);
    const Vector3d T = seen.position;

    Vector3d u = T - P;
    const double dist = u.Normalize();
    // The side: first away from where the target's nose points across the
    // line of sight, then kept square to the line of sight.
    me->side = me->side.EqualsScalar(0.0)
                   ? -PerpendicularUnitInPlaneValue(u, seen.orientation.Column(2))
                   : PerpendicularUnitInPlaneValue(u, me->side);
    const Vector3d n = Vector3d::Cross(u, me->side);
    const double stepLength = AIShipTopSpeed(ship) * dt;

    Vector3d g = me->side;
    double L = dist;
    if (dist > radius) {
        // The point where a line from the ship touches the circle.
        const Vector3d w = RotateAboutAxis(me->side, n, SafeAsin(radius / dist));
        g = T + w * radius - P;
        L = g.Normalize();
    }
    WriteGoalPair(output, P + g * stepLength, g);
    return L < stepLength ? kSucceeded : kRunning;
}

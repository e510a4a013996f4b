/*
 * Works out, for one AI step, where a ship should be and which way it should face, leaving the
 * motion itself to whatever reads the two outputs. Both routines refuse to run without a ship's 3D
 * object or the two outputs, then widen the stored pose and rotate the ship-axis velocity into
 * world axes. RStopAndFace keeps nothing between steps: it takes its direction from the facing
 * rule first and then backs away along it. CoastThenStop carries a start tick and a flag in its
 * fields, which the first step sets before later steps read them.
 */
#include "ai/manoeuvres/stopface.h"

#include <cmath>
#include <limits>

#include "ai/flight/controller.h"
#include "ai/flight/limits.h"
#include "ai/flight/shipagent.h"
#include "ai/flight/timestep.h"
#include "ai/flight/tracker.h"
#include "aimath/geometry.h"
#include "aimath/profile.h"
#include "aimath/rotation.h"
#include "engine3d/object.h"
#include "host/clock.h"
#include "krx/core/debug.h"
#include "ship/core/ship.h"

namespace {

// The weight ramps of the facing rule.
constexpr double kSlowSpeed = 1.0, kFastSpeed = 10.0;
constexpr double kFarClearance = 2.5;                      // times the radii sum
constexpr double kSoonContact = 1.5, kLateContact = 2.25;  // seconds
// 1 / 15 s: the time constant of the slowing drift.
constexpr double kDecayRate = 1.0 / 15.0;

// Whether the list holds the goal point and the goal direction; told on
// the debug channel when it does not.
bool hasGoalPair(const RRSVarList* output, const char* name) {
    if (output && output->Count() >= 2) return true;
    debug_printf("%s: no goal point and direction to write\n", name);
    return false;
}

}  // namespace

Vector3d FaceDirectionAvoidingShip(const Vector3d& P, const Vector3d& Vw, double rA,
                                   const Vector3d& T, const Vector3d& Vt, double rB,
                                   const ShipRecord* ship, double dt, const Vector3d& f,
                                   const Vector3d& d) {
    const double r1 = GetYOnRamp(kSlowSpeed, 0.0, kFastSpeed, 1.0, Vw.Length());
    // The negated test also returns d when the ramp gives NaN; the two tests below work the same
    // way.
    if (!(r1 > 0.0)) return d;
    // SphereApproach writes nothing without relative motion and contact:
    // no threat then.
    double clearance = std::numeric_limits<double>::quiet_NaN();
    double fraction = clearance;
    SphereApproach(P, Vw, rA, T, Vt, rB, clearance, fraction);
    if (std::isnan(clearance) || std::isnan(fraction)) return d;
    const double reach = rA + rB;
    const double r2 = GetYOnRamp(reach, 1.0, kFarClearance * reach, 0.0, clearance);
    if (!(r2 > 0.0)) return d;
    const double r3 = GetYOnRamp(kSoonContact, 1.0, kLateContact, 0.0, fraction);
    if (!(r3 > 0.0)) return d;
    // The product is 1 only when all three ramps are: with radii 40 and 60 that takes a speed of
    // 10 or more, a clearance of at most 100 and contact within 1.5 s. From a clearance of 250 the
    // rule is off.
    const double weight = r2 * r1 * r3;

    Vector3d vt = Vt;
    vt.Normalize();
    Vector3d u = T - P;
    u.Normalize();
    // The part of the line to the other ship that is square to its path, negated, so it points
    // back to the side this ship is on.
    const Vector3d away = -PerpendicularUnitInPlaneValue(vt, u);
    Vector3d turned = away;
    // Without a ship there are no turn limits, and the full sideways direction is blended in.
    if (ship) {
        const double rate = 0.5 * (ship->maxAngularVelocity[0] + ship->maxAngularVelocity[1]);
        LimitGoalDirection(f, away, dt, rate, ship->maxAngularAcceleration[0], turned);
    }
    return RotateTowardsByFraction(d, turned, weight);
}

void PushOutAlongNormal(const Vector3d& a, Vector3d& b, const Vector3d& n, double s, double k) {
    const double offset = (b - a).Dot(n);
    // With k s = 150, a point at offset 120 moves out by 30 and one at 160 stays; the parts of b
    // square to n never change.
    const double wanted = k * s;
    if (wanted > offset) b.Translate(n * (wanted - offset));
}

// Exponential, so the steps multiply up to the same slowing whatever their length: about 0.993 for
// a step of 0.1 s, about 0.37 over 15 s.
double CoastDecayFactor(double dt) { return std::exp(-kDecayRate * dt); }

i16 RStopAndFace::Routine(RRSVarList* input, RRSVarList* output, RProcess* /*self*/) {
    RShipIA* agent = LeafAgent(input, 0);
    ShipRecord* ship = agent ? agent->Ship() : nullptr;
    ShipRecord* other = LeafShip(input, 1);
    if (!AIShipHasObject(ship) || !AIShipHasObject(other)) {
        debug_printf("RStopAndFace: no ship to stop or to face\n");
        return kFailed;
    }
    if (!hasGoalPair(output, kName)) return kFailed;
    const double keep = input->GetDouble(2);
    const double dt = GetAITimeStep();
    const double brake = 0.5 * ship->maxAcceleration[2];
    const double top = AIShipTopSpeed(ship);

    const Matrix3d m(ship->object->orientation.m);
    const Vector3d p = Widen(ship->object->position);
    const Vector3d vw = m * Widen(ship->object->localVelocity);
    RTargetTracker* tracker = agent->GetTracker(other);
    const Vector3d t = tracker->GetPosition();
    const Vector3d vt = tracker->GetOrientation() * tracker->GetVelocity();
    Vector3d d = t - p;
    const double distance = d.Normalize();

    const Vector3d dir = FaceDirectionAvoidingShip(p, vw, ship->radius, t, vt, other->radius, ship,
                                                   dt, m.Column(2), d);
    Vector3d goal = p;
    if (keep > distance) {
        // Back away along the facing direction, braking to stop at the
        // distance.
        const double x0 = -(keep - distance);
        // The axis has its zero where the kept distance is reached: with keep 500 and distance
        // 420, x0 is -80, and a profile answer of -78 puts the goal 2 units back.
        double x = x0;
        PositionDtFromNowForStepDown(x, x0, dt, 0.0, top, brake);
        goal = p - dir * (x - x0);
    }
    output->SetPoint(0, goal);
    output->SetPoint(1, dir);
    return kRunning;
}

i16 CoastThenStop::Routine(RRSVarList* input, RRSVarList* output, RProcess* self) {
    CoastThenStop* me = Fields(self);
    ShipRecord* ship = LeafShip(input, 0);
    if (!me || !AIShipHasObject(ship)) {
        debug_printf("CoastThenStop: no ship\n");
        return kFailed;
    }
    if (!hasGoalPair(output, kName)) return kFailed;
    const double coastTime = input->GetDouble(1);
    const double dt = GetAITimeStep();
    const Matrix3d m(ship->object->orientation.m);
    const Vector3d p = Widen(ship->object->position);
    const Vector3d vw = m * Widen(ship->object->localVelocity);

    // The unsigned difference below stays right when the tick counter wraps: from 0xFFFFFF00 to
    // 0x00000100 is 512 ms.
    const u32 now = host::ticks();
    if (IsFirstStep(self)) {
        me->coasting = 1;
        me->coastBegin = now;
    } else if (me->coasting && (now - me->coastBegin) * 0.001 > coastTime) {
        me->coasting = 0;
        debug_printf("%s stopped coasting and will now slow to a stop.", ship->name);
    }
    // The velocity is read afresh each step, so the factor builds on a speed that earlier steps
    // have already reduced.
    const double ahead = me->coasting ? dt : dt * CoastDecayFactor(dt);
    output->SetPoint(0, p + vw * ahead);
    output->SetPoint(1, m.Column(2));
    return kRunning;
}

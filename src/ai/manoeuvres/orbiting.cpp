#include "ai/manoeuvres/orbiting.h"

#include "ai/flight/leaf.h"
#include "ai/flight/limits.h"
#include "ai/flight/timestep.h"
#include "ai/manoeuvres/behind.h"
#include "aimath/airandom.h"
#include "aimath/profile.h"
#include "aimath/rotation.h"
#include "engine3d/object.h"
#include "host/clock.h"
#include "krx/core/debug.h"
#include "ship/core/ship.h"

namespace {

// A circle needs a radius: none is reported once per step and the process
// fails.
bool radiusUsable(const RProcess* self, double r) {
    if (r > 0.0) return true;
    debug_printf("%s: orbit radius %g is not positive\n", self && self->Name() ? self->Name() : "",
                 r);
    return false;
}

// What every orbiting routine needs of its own ship.
struct Flyer {
    Vector3d position;
    double topSpeed;
    double brakeRate;
    double dt;
};

Flyer flyer(const ShipRecord* ship) {
    return {ObjectPose(ship->object).position, AIShipTopSpeed(ship), ManoeuvreBrakeRate(ship),
            GetAITimeStep()};
}

// The orbit forms: about the centre, the plane from the shared reference.
i16 orbit(RRSVarList* input, RRSVarList* output, RProcess* self, const ShipRecord* ship,
          const ManoeuvrePose& centre) {
    const double r = input->GetDouble(2);
    if (!radiusUsable(self, r)) return kFailed;
    const Flyer f = flyer(ship);
    Vector3d reference;  // zero unless input 4 holds a point
    input->GetPoint(4, reference);
    Vector3d goal, direction, next;
    ComputeOrbitStep(f.position, reference, f.topSpeed, f.brakeRate, r, input->GetDouble(3), f.dt,
                     centre.position, centre.velocity, goal, direction, next);
    WriteGoalPair(output, goal, direction);
    if (output && output->Count() > 2) output->SetPoint(2, next);
    return kRunning;
}

// The buzzing forms, once the axis for this step is chosen: an orbit at
// the speed the ship can turn on the radius about the axis made square to
// the line from the centre.
void buzz(RRSVarList* output, const ShipRecord* ship, const Flyer& f, const Vector3d& fromCentre,
          const Vector3d& axis, double r, const ManoeuvrePose& centre) {
    const Vector3d p = PerpendicularUnitInPlaneValue(fromCentre, axis);
    const Vector3d reference = Vector3d::Cross(p, fromCentre);
    Vector3d goal, direction, unused;
    ComputeOrbitStep(f.position, reference, f.topSpeed, f.brakeRate, r,
                     AIMaxSpeedForRadius(ship, r), f.dt, centre.position, centre.velocity, goal,
                     direction, unused);
    WriteGoalPair(output, goal, direction);
}

}  // namespace

int ComputeOrbitStep(const Vector3d& P, const Vector3d& a, double vmax, double rate, double r,
                     double v, double dt, const Vector3d& O, const Vector3d& /*vO*/, Vector3d& goal,
                     Vector3d& direction1, Vector3d& direction2) {
    if (!(r > 0.0)) return 0;
    Vector3d e = P - O;
    const double rho = e.Normalize();
    if (rho == 0.0) e = Vector3d(0.0, 0.0, 1.0);
    const Vector3d n = PerpendicularUnitInPlaneValue(e, a);
    // Every turn is about k; a positive angle turns e towards n.
    const Vector3d k = Vector3d::Cross(e, n);
    Vector3d direction;
    if (rho >= r) {
        // For the tangent point on n's side at top speed, braking to arrive
        // at the orbit speed, then on along the circle.
        const Vector3d m = RotateTowardsByAngle(e, n, SafeAcos(r / rho));
        const Vector3d tangentPoint = O + m * r;
        Vector3d q = tangentPoint - P;
        const double delta = q.Normalize();
        double x1 = 0.0;
        PositionDtFromNowForStepDown(x1, -delta, dt, v, vmax, rate);
        if (x1 <= 0.0) {
            goal = P + q * (x1 + delta);
            direction = q;
        } else {
            const Vector3d w = RotateAboutAxis(m, k, x1 / r);
            goal = O + w * r;
            direction = RotateAboutAxis(w, k, HALF_PI);
        }
    } else {
        // Out along the circle of diameter O-Q', Q' the orbit's point
        // abeam of P: it passes through P and touches the orbit at Q'.
        const double theta = SafeAcos(rho / r);
        const Vector3d m = RotateAboutAxis(e, k, theta);
        const double half = 0.5 * r;
        const Vector3d centre = O + m * half;
        const Vector3d h = Normalized(P - centre);
        const double step = dt * v;
        if (theta * r >= step) {
            const Vector3d h2 = RotateAboutAxis(h, k, step / half);
            goal = centre + h2 * half;
            direction = RotateAboutAxis(h2, k, HALF_PI);
        } else {
            const Vector3d w = RotateAboutAxis(m, k, (step - theta * r) / r);
            goal = O + w * r;
            direction = RotateAboutAxis(w, k, HALF_PI);
        }
    }
    direction1 = direction2 = direction;
    return 1;
}

i16 RFlyToOrbit::Routine(RRSVarList* input, RRSVarList* output, RProcess* self) {
    ShipRecord* ship = LeafShip(input, 0);
    ShipRecord* centre = LeafShip(input, 1);
    if (!ManoeuvreShip(ship) || !ManoeuvreShip(centre)) return kRunning;
    return orbit(input, output, self, ship, TrackedPose(ship, centre));
}

i16 RFlyToOrbitObject::Routine(RRSVarList* input, RRSVarList* output, RProcess* self) {
    ShipRecord* ship = LeafShip(input, 0);
    const Object3D* body = SpaceObjectBody(LeafObject(input, 1));
    if (!ManoeuvreShip(ship) || !body) return kRunning;
    return orbit(input, output, self, ship, ObjectPose(body));
}

void BuzzAxes::DrawAxis() {
    previousAxis = orbitAxis;
    const double x = 0.5 - AIRandom(0);
    const double y = 0.5 - AIRandom(0);
    const double z = 0.5 - AIRandom(0);
    orbitAxis = orbitAxis + Vector3d(x, y, z);
    if (orbitAxis.EqualsScalar(0.0)) orbitAxis.x = 1.0;
    orbitAxis.Normalize();
}

i16 RBuzzAroundShip::Routine(RRSVarList* input, RRSVarList* output, RProcess* self) {
    RBuzzAroundShip* me = Fields(self);
    ShipRecord* ship = LeafShip(input, 0);
    ShipRecord* other = LeafShip(input, 1);
    if (!me || !ManoeuvreShip(ship) || !ManoeuvreShip(other)) return kRunning;
    const double r = input->GetDouble(2);
    if (!radiusUsable(self, r)) return kFailed;
    const ManoeuvrePose centre = TrackedPose(ship, other);
    const Flyer f = flyer(ship);
    const Vector3d fromCentre = Normalized(f.position - centre.position);
    if (IsFirstStep(self)) {
        me->orbitAxis = me->previousAxis = Vector3d::AnyPerpendicular(fromCentre);
        me->intervalBegin = me->intervalEnd = 0;
    }
    // The interval on the wrapping millisecond tick: its elapsed part
    // against its length, both unsigned differences from its beginning.
    const u32 now = host::ticks();
    if (now - me->intervalBegin >= me->intervalEnd - me->intervalBegin) {
        const auto length = static_cast<u32>(AIRandom(0) * 2.0 + 1000.0);
        me->intervalBegin = now;
        me->intervalEnd = now + length;
        me->DrawAxis();
    }
    buzz(output, ship, f, fromCentre, me->orbitAxis, r, centre);
    return kRunning;
}

i16 RBuzzAroundPoint::Routine(RRSVarList* input, RRSVarList* output, RProcess* self) {
    RBuzzAroundPoint* me = Fields(self);
    ShipRecord* ship = LeafShip(input, 0);
    if (!me || !ManoeuvreShip(ship)) return kRunning;
    const double r = input->GetDouble(2);
    if (!radiusUsable(self, r)) return kFailed;
    ManoeuvrePose centre;
    centre.position = input->GetVector3(1);
    const Flyer f = flyer(ship);
    const Vector3d fromCentre = Normalized(f.position - centre.position);
    if (IsFirstStep(self)) {
        me->orbitAxis = me->previousAxis = Vector3d::AnyPerpendicular(fromCentre);
        me->intervalBegin = me->intervalEnd = 0;
    }
    // Counted in AI steps: k (begin) runs up to N (end), then a new axis
    // and a new N.
    if (me->intervalEnd > me->intervalBegin) {
        ++me->intervalBegin;
    } else {
        me->DrawAxis();
        me->intervalEnd = static_cast<u32>(AIRandom(0) * 40.0 + 40.0);
        me->intervalBegin = 0;
    }
    const double fraction =
        me->intervalEnd == 0 ? 1.0 : (me->intervalBegin + 1.0) / me->intervalEnd;
    const Vector3d axis = RotateTowardsByFraction(me->previousAxis, me->orbitAxis, fraction);
    buzz(output, ship, f, fromCentre, axis, r, centre);
    return kRunning;
}

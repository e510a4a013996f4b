#include "ai/manoeuvres/flyby.h"

#include <algorithm>
#include <cmath>

#include "ai/flight/leaf.h"
#include "ai/flight/limits.h"
#include "ai/flight/timestep.h"
#include "ai/manoeuvres/behind.h"
#include "aimath/profile.h"
#include "engine3d/object.h"
#include "krx/core/debug.h"
#include "ship/core/ship.h"

namespace {

// One step along the planned path.
struct FlybyStep {
    Vector3d point;
    Vector3d direction;
    double remaining = 0.0;  // the turns' length still ahead of the ship
    bool ready = false;      // on the straight run
};

}  // namespace

i16 RPrepareFlybyApproachC::Routine(RRSVarList* input, RRSVarList* output, RProcess* self) {
    RPrepareFlybyApproachC* me = Fields(self);
    if (!output || output->Count() < 3) {
        debug_printf("RPrepareFlybyApproachC: needs three outputs, has %d\n",
                     output ? output->Count() : 0);
        return kFailed;
    }
    ShipRecord* ship = LeafShip(input, 0);
    ShipRecord* target = LeafShip(input, 1);
    if (!me || !ManoeuvreShip(ship) || !ManoeuvreShip(target)) return kRunning;

    const double c0 = std::cos(kFlybyConeAngle), s0 = std::sin(kFlybyConeAngle);
    const Vector3d T = TrackedPose(ship, target).position;
    const Vector3d P = ObjectPose(ship->object).position;
    const double dt = GetAITimeStep();
    const double top = AIShipTopSpeed(ship);
    const double accel = static_cast<double>(ship->maxAcceleration[2]);
    const double brake = ManoeuvreBrakeRate(ship);
    const Vector3d h = Normalized(input->GetVector3(2));

    // The plane of h and the ship: n square to h on the ship's side, b the
    // axis of every turn (a positive angle turns n towards h, h towards
    // -n).
    const Vector3d e = Normalized(P - T);
    const double d = (P - T).Length();
    const Vector3d n = PerpendicularUnitInPlaneValue(h, e);
    const Vector3d b = Normalized(Vector3d::Cross(n, h));
    const double x = d * e.Dot(h), y = d * e.Dot(n);
    const Vector3d c = h * c0 + n * s0;  // the cone's edge on the ship's side
    const double gamma = SafeAcos(e.Dot(h));

    FlybyStep step;
    if (gamma > kFlybyConeAngle) {
        // An arc of radius d about T to the cone's edge, then a turn of
        // radius R that ends on the axis heading -h.
        const double R = d * s0 / (1.0 + s0);
        const double arc = (gamma - kFlybyConeAngle) * d;
        const double turn = (HALF_PI + kFlybyConeAngle) * R;
        double x1 = 0.0;
        PositionDtFromNowForStepUpDown(x1, -arc, dt, turn, AIMaxSpeedForRadius(ship, R), top, brake,
                                       accel);
        const double s = x1 + arc;
        step.remaining = arc + turn;
        if (s < arc) {
            const Vector3d along = RotateAboutAxis(e, b, s / d);
            step.point = T + along * d;
            step.direction = Vector3d::Cross(b, along);
        } else if (s < arc + turn) {
            const Vector3d u = RotateAboutAxis(c, b, (s - arc) / R);
            step.point = T + c * (d - R) + u * R;
            step.direction = Vector3d::Cross(b, u);
        } else {
            step.point = T + h * ((d - R) * c0 - (s - arc - turn));
            step.direction = -h;
            step.ready = true;
        }
    } else {
        // One turn on the circle through P with its centre K on the cone's
        // edge, touching the axis: the smaller root of |P - T - l c| = l s0.
        const double radicand = std::max(0.0, y * y * (s0 * s0 - c0 * c0) + 2.0 * x * y * s0 * c0);
        const double l = ((x * c0 + y * s0) - std::sqrt(radicand)) / (c0 * c0);
        const Vector3d K = T + c * l;
        Vector3d w = P - K;
        const double rho = w.Normalize();
        const double turn = rho * SafeAcos(-w.Dot(n));
        double x1 = 0.0;
        PositionDtFromNowForStepUpDown(x1, 0.0, dt, turn, AIMaxSpeedForRadius(ship, rho), top,
                                       brake, accel);
        step.remaining = turn;
        if (x1 < turn) {
            const Vector3d u = RotateAboutAxis(w, b, x1 / rho);
            step.point = K + u * rho;
            step.direction = Vector3d::Cross(b, u);
        } else {
            step.point = T + h * (l * c0 - (x1 - turn));
            step.direction = -h;
            step.ready = true;
        }
    }

    WriteGoalPair(output, step.point, step.direction);
    me->Add(step.remaining, dt);
    double time = 0.0;
    me->TimeToZero(time);
    output->SetDouble(2, time);
    return step.ready ? kSucceeded : kRunning;
}

#include "ai/combat/objattack.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ai/combat/aim.h"
#include "ai/flight/leaf.h"
#include "ai/flight/limits.h"
#include "ai/flight/shipagent.h"
#include "ai/flight/timestep.h"
#include "ai/shipinfo/mounts.h"
#include "ai/shipinfo/readiness.h"
#include "aimath/profile.h"
#include "engine3d/object.h"
#include "krx/core/debug.h"
#include "ship/core/ship.h"
#include "space/world/objmgr.h"

namespace {

constexpr int kAnyMount = kFirePrimary | kFireSecondary | kFireForward | kFireAft;

// What both flight processes read of the ship and the object each tick.
struct RunView {
    double dt, top, forwardAccel;
    Vector3d ship;            // S
    Vector3d object;          // O
    Matrix3d orientation;     // M
    Vector3d objectVelocity;  // M times the velocity in its own axes
    double objectRadius;
    Vector3d toObject;  // unit, S to O
    double distance;    // |O - S|
};

// The view, or false (after a debug line naming the process) without a
// ship, an object or a 3D object of either.
bool readRun(const RRSVarList* input, const char* process, RunView& view) {
    const ShipRecord* ship = LeafShip(input, 0);
    const SpaceObject* object = LeafObject(input, 1);
    if (!ship || !ship->object || !object) {
        debug_printf("%s: no ship or no object\n", process);
        return false;
    }
    const Object3D* body = objmgrGetObject3D(object);
    if (!body) {
        debug_printf("%s: %s has no 3D object\n", process, object->name);
        return false;
    }
    view.dt = GetAITimeStep();
    view.top = AIShipTopSpeed(ship);
    view.forwardAccel = ship->maxAcceleration[2];
    view.ship = Widen(ship->object->position);
    view.object = Widen(body->position);
    view.orientation = Matrix3d(body->orientation.m);
    view.objectVelocity = view.orientation * Widen(body->localVelocity);
    view.objectRadius = body->radius;
    view.toObject = view.object - view.ship;
    view.distance = view.toObject.Normalize();
    return true;
}

void writeOutputs(RRSVarList* output, const Vector3d& next, const Vector3d& direction,
                  const Vector3d* side = nullptr) {
    WriteGoalPair(output, next, direction);
    if (side && output && output->Count() > 2) output->SetPoint(2, *side);
}

}  // namespace

i16 RDiveAtObject::Routine(RRSVarList* input, RRSVarList* output, RProcess* /*self*/) {
    RunView v;
    if (!readRun(input, kName, v)) return kFailed;
    // Read as the variable holds it, whatever its tag.
    const RRSVar* stopVar = input->Count() >= 3 ? input->Var(2) : nullptr;
    const double stop = stopVar ? stopVar->Double() : 0.0;
    const double arrival = input->GetDouble(3);

    double step = v.dt * v.top;
    if (arrival < v.top) {
        // Negative while the ship is still farther than the stop distance.
        const double x0 = stop - v.distance;
        double x1 = x0;
        PositionDtFromNowForStepDown(x1, x0, v.dt, arrival, v.top, 0.5 * v.forwardAccel);
        step = x1 - x0;
    }
    writeOutputs(output, v.ship + v.toObject * step + v.objectVelocity * v.dt, v.toObject);
    return v.distance <= stop ? kSucceeded : kRunning;
}

double VeerClearDistance(double objectRadius) {
    return std::max(2.5 * objectRadius + 5000.0, 3.75 * objectRadius);
}

i16 RVeerAwayFromObject::Routine(RRSVarList* input, RRSVarList* output, RProcess* self) {
    RVeerAwayFromObject* me = Fields(self);
    if (!me) return kRunning;
    RunView v;
    if (!readRun(input, kName, v)) return kFailed;
    const double R = input->GetDouble(2);
    const double theta = input->GetDouble(3);
    const double turnSpeed = input->GetDouble(4);
    const double turnDistance = input->GetDouble(5);
    // The run-out divides by sin(theta) and the turn by R.
    if (!(theta > 0.0 && theta < std::numbers::pi)) {
        debug_printf("RVeerAwayFromObject: turn angle %g outside (0, pi)\n", theta);
        return kFailed;
    }
    if (!(R > 0.0)) {
        debug_printf("RVeerAwayFromObject: turn radius %g not above 0\n", R);
        return kFailed;
    }

    const Vector3d& S = v.ship;
    const Vector3d& u = v.toObject;
    const double d = v.distance;
    if (me->firstTick) {
        me->firstTick = 0;
        me->approach = u;
        // Perpendicular to the approach, on the side of the object's rear.
        PerpendicularUnitInPlane(u, -v.orientation.Column(2), me->side);
    } else {
        PerpendicularUnitInPlane(me->approach, Vector3d(me->side), me->side);
    }
    const Vector3d u0 = me->approach;
    const Vector3d p = me->side;

    const double a = d * u.Dot(u0) - turnDistance;  // before the turn point, along u0
    const double b = -d * u.Dot(p);                 // sideways offset towards p
    const Vector3d K = v.object - u0 * turnDistance + p * R;
    Vector3d q = S - K;
    const double r = q.Normalize();
    const double sinTheta = std::sin(theta), cosTheta = std::cos(theta);
    const Vector3d w = u0 * sinTheta - p * cosTheta;  // K to the end of the turn
    const Vector3d h = u0 * cosTheta + p * sinTheta;  // the heading there
    const double t = (1.0 - cosTheta) * R;            // its sideways offset
    auto onCircle = [&](double psi) { return K + (u0 * std::sin(psi) - p * std::cos(psi)) * R; };
    auto headingAt = [&](double psi) { return u0 * std::cos(psi) + p * std::sin(psi); };

    Vector3d next, direction;
    if (t <= b || (S - K).Dot(w) >= R) {
        // Run-out: along h from the end of the turn, back up to top speed.
        me->stage = VeerStage::RunOut;
        const double x0 = (b - t) / sinTheta;
        double x1 = x0;
        PositionDtFromNowForStepUp(x1, x0, v.dt, turnSpeed, v.top, v.forwardAccel);
        next = S + h * (x1 - x0);
        direction = h;
    } else if ((b >= 0.0 && a <= 0.0) || r <= R) {
        // Turn: the angle on the arc from the sideways offset alone.
        me->stage = VeerStage::Turn;
        const double gamma = SafeAcos((R - b) / R);
        double x1 = R * gamma;
        PositionDtFromNowForStepUpDown(x1, R * gamma, v.dt, theta * R, turnSpeed, v.top,
                                       0.5 * v.forwardAccel, v.forwardAccel);
        if (x1 < theta * R) {
            const double psi = x1 / R;
            next = S + u0 * (R * std::sin(psi) - R * std::sin(gamma)) +
                   p * (R * (1.0 - std::cos(psi)) - b);
            direction = headingAt(psi);
        } else {
            const double e = x1 - theta * R;
            next = S + u0 * (R * sinTheta + e * cosTheta - R * std::sin(gamma)) +
                   p * (e * sinTheta + t - b);
            direction = h;
        }
    } else {
        // Approach: a straight leg to the tangent point of the circle
        // ahead of the ship, then the arc from there to theta. The angle of
        // the ship seen from K is measured from the turn point towards the
        // end of the turn; alpha is that of the line from the ship to K.
        me->stage = VeerStage::Approach;
        const double alpha = SafeAcos(-u0.Dot(q));
        const double beta = SafeAcos(R / r);
        const double phi = alpha + beta - 0.5 * std::numbers::pi;
        const Vector3d entry = onCircle(phi);
        Vector3d leg = entry - S;
        const double L = leg.Normalize();
        const double arc = (theta - phi) * R;
        const double x0 = -(L + arc);
        double x1 = x0;
        PositionDtFromNowForStepUp(x1, x0, v.dt, turnSpeed, v.top, v.forwardAccel);
        if (x1 < -arc) {
            next = S + leg * (x1 - x0);
            direction = leg;
        } else if (x1 < 0.0) {
            const double psi = theta + x1 / R;
            next = onCircle(psi);
            direction = headingAt(psi);
        } else {
            next = K + w * R + h * x1;
            direction = h;
        }
    }
    next.Translate(v.objectVelocity * v.dt);
    writeOutputs(output, next, direction, &p);
    return d > VeerClearDistance(v.objectRadius) ? kSucceeded : kRunning;
}

i16 RShootAtObject::Routine(RRSVarList* input, RRSVarList* /*output*/, RProcess* /*self*/) {
    RShipIA* agent = LeafAgent(input, 0);
    ShipRecord* ship = agent ? agent->Ship() : nullptr;
    if (!ship) return kRunning;
    SpaceObject* object = agent->AttackObject();
    if (!object) {
        debug_printf("RShootAtObject: %s has no object to shoot at\n", ship->name);
        return kFailed;
    }
    const Object3D* body = objmgrGetObject3D(object);
    if (!body) {
        debug_printf("RShootAtObject: %s has no 3D object to shoot at\n", object->name);
        return kFailed;
    }
    const bool tubeReady = PhotonRechargeLeft(ship) == 0;
    if (!tubeReady && ZeltorRechargeLeft(ship) != 0) return kRunning;
    const Vector3d point = Widen(body->position);
    Vector3d direction;
    int index = -1;
    if (tubeReady && FindPhotonTubeForPoint(ship, index, point, direction, kAnyMount) >= 0)
        AimAndFireAtObject(ship, index, object, MountFamily::Tubes, LineOfFire::Checked);
    // The search takes only ready banks.
    if (FindZeltorBankForPoint(ship, index, point, direction, kAnyMount) >= 0)
        AimAndFireAtObject(ship, index, object, MountFamily::Banks, LineOfFire::Checked);
    return kRunning;
}

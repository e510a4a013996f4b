#include "ai/flight/coords.h"

#include "ai/flight/avoidance.h"
#include "ai/flight/controller.h"
#include "ai/flight/limits.h"
#include "ai/flight/shipagent.h"
#include "ai/flight/timestep.h"
#include "engine3d/object.h"
#include "ship/core/ship.h"

namespace {

// Reverse thrust along the forward axis is half the forward thrust.
constexpr double kReverseThrust = 0.5;

Vector3d widen(const float v[3]) { return Vector3d(v[0], v[1], v[2]); }
Vector3d widen(const Point3D& p) { return Vector3d(p.x, p.y, p.z); }

void narrowInto(float out[3], const Vector3d& v) {
    out[0] = static_cast<float>(v.x);
    out[1] = static_cast<float>(v.y);
    out[2] = static_cast<float>(v.z);
}

}  // namespace

i16 RUpdateShipCoords::Routine(RRSVarList* input, RRSVarList* /*output*/, RProcess* /*self*/) {
    ShipRecord* ship = LeafShip(input, 0);
    const auto* reference = input ? static_cast<const Object3D*>(input->GetPointer(1)) : nullptr;
    // Copies: nothing below reaches the goal-setter's variables.
    Vector3d goalPoint = input ? input->GetVector3(2) : Vector3d();
    Vector3d goalDirection = input ? input->GetVector3(3) : Vector3d();
    const i32 flags = input ? input->GetInt(4) : 0;

    const double dt = GetAITimeStep();
    if (!ship || !ship->object) return kRunning;
    const double topSpeed = AIShipTopSpeed(ship);

    const Vector3d accMax = widen(ship->maxAcceleration);
    const Vector3d accMin(-accMax.x, -accMax.y, -kReverseThrust * accMax.z);
    const Vector3d rateMax = widen(ship->maxAngularVelocity);
    const Vector3d rateAcc = widen(ship->maxAngularAcceleration);
    const Object3D* object = ship->object;
    const Vector3d position = widen(object->position);
    const Vector3d velocity = widen(object->localVelocity);
    const Vector3d angular = widen(ship->rotationState);
    const Matrix3d orientation(object->orientation.m);

    if (flags & kCoordsAvoid) AvoidCollisions(ship, reference, goalPoint, goalDirection);
    if (flags & kCoordsLimitTurn)
        LimitGoalDirection(orientation.Column(2), goalDirection, dt, rateMax.x, rateAcc.x,
                           goalDirection);

    const auto* agent = static_cast<const RShipIA*>(ship->ai);
    const int allow = agent && (agent->mode & kAIModeWarpDrive) ? 0 : 1;
    Vector3d commandedVelocity, rates;
    Matrix3d attitude;
    ComputeFlightCommands(position, velocity, angular, orientation, topSpeed, accMax, accMin,
                          rateMax, rateAcc, dt, goalPoint, goalDirection, allow, commandedVelocity,
                          rates, attitude);
    rates.z = ComputeRollRate(ship, orientation, attitude, reference);

    narrowInto(ship->velocity, commandedVelocity);
    narrowInto(ship->angularVelocity, rates);
    return kRunning;
}

i16 RUpdateShipCoordsX::Routine(RRSVarList* input, RRSVarList* /*output*/, RProcess* /*self*/) {
    GetAITimeStep();  // for its warning on a step of no time
    ShipRecord* ship = LeafShip(input, 0);
    const ShipRecord* reference = LeafShip(input, 1);
    const Vector3d goalPoint = input ? input->GetVector3(2) : Vector3d();
    const Vector3d goalDirection = input ? input->GetVector3(3) : Vector3d();
    PlaceShipTowardsGoal(ship, reference, goalPoint, goalDirection);
    return kRunning;
}

/*
 * Once per AI tick, turns a goal pair into commands, or into an immediate placement.
 * RUpdateShipCoords gathers the ship's state in doubles, lets avoidance and then the turn limit
 * change its copies of the goal, asks the controller for velocity, rates and attitude, and passes
 * that attitude on to the roll. It writes only the two command fields itself; the motion model
 * later turns them into movement. RUpdateShipCoordsX hands the goal straight to
 * PlaceShipTowardsGoal.
 */
#include "ai/flight/coords.h"

#include "ai/flight/avoidance.h"
#include "ai/flight/controller.h"
#include "ai/flight/limits.h"
#include "ai/flight/shipagent.h"
#include "ai/flight/timestep.h"
#include "engine3d/object.h"
#include "ship/core/ship.h"

i16 RUpdateShipCoords::Routine(RRSVarList* input, RRSVarList* /*output*/, RProcess* /*self*/) {
    ShipRecord* ship = LeafShip(input, 0);
    const auto* reference = input ? static_cast<const Object3D*>(input->GetPointer(1)) : nullptr;
    // Copies: nothing below reaches the goal-setter's variables.
    Vector3d goalPoint = input ? input->GetVector3(2) : Vector3d();
    Vector3d goalDirection = input ? input->GetVector3(3) : Vector3d();
    const i32 flags = input ? input->GetInt(4) : 0;

    const double dt = GetAITimeStep();
    // Without a ship or model the step changes no commands, yet the process keeps running instead
    // of failing its composite.
    if (!ship || !ship->object) return kRunning;
    const double topSpeed = AIShipTopSpeed(ship);

    const Vector3d accMax = Vector3d(ship->maxAcceleration);
    const Vector3d accMin = AIShipLeastAcceleration(ship);
    const Vector3d rateMax = Vector3d(ship->maxAngularVelocity);
    const Vector3d rateAcc = Vector3d(ship->maxAngularAcceleration);
    const Object3D* object = ship->object;
    const Vector3d position = Widen(object->position);
    const Vector3d velocity = Widen(object->localVelocity);
    const Vector3d angular = Vector3d(ship->rotationState);
    const Matrix3d orientation(object->orientation.m);

    // Avoidance comes before the turn limit; the other way round, a direction it changed would go
    // to the controller unlimited.
    if (flags & kCoordsAvoid) AvoidCollisions(ship, reference, goalPoint, goalDirection);
    if (flags & kCoordsLimitTurn)
        LimitGoalDirection(orientation.Column(2), goalDirection, dt, rateMax.x, rateAcc.x,
                           goalDirection);

    // A ship without an agent keeps its velocity limits. SetShipStateFromAI clears the warp bit
    // after each motion step, so the bit must be set again before this runs for the limits to stay
    // lifted.
    const auto* agent = static_cast<const RShipIA*>(ship->ai);
    const int allow = agent && (agent->mode & kAIModeWarpDrive) ? 0 : 1;
    Vector3d commandedVelocity, rates;
    Matrix3d attitude;
    ComputeFlightCommands(position, velocity, angular, orientation, topSpeed, accMax, accMin,
                          rateMax, rateAcc, dt, goalPoint, goalDirection, allow, commandedVelocity,
                          rates, attitude);
    // The controller leaves z at 0, and the roll needs the attitude it has just worked out, so
    // this must follow that call.
    rates.z = ComputeRollRate(ship, orientation, attitude, reference);

    NarrowInto(ship->velocity, commandedVelocity);
    NarrowInto(ship->angularVelocity, rates);
    return kRunning;
}

i16 RUpdateShipCoordsX::Routine(RRSVarList* input, RRSVarList* /*output*/, RProcess* /*self*/) {
    GetAITimeStep();  // for its warning on a step of no time
    ShipRecord* ship = LeafShip(input, 0);
    // Element 1 is read as a ship here but as a 3D object in RUpdateShipCoords. The casts are
    // unchecked, so the two input lists are not interchangeable.
    const ShipRecord* reference = LeafShip(input, 1);
    const Vector3d goalPoint = input ? input->GetVector3(2) : Vector3d();
    const Vector3d goalDirection = input ? input->GetVector3(3) : Vector3d();
    PlaceShipTowardsGoal(ship, reference, goalPoint, goalDirection);
    return kRunning;
}

/*
 * Steers by time, by a given direction or by a spin about the ship's second axis. The first two
 * write a goal point one step ahead, with their speed capped at the ship's top speed. RSpinAt
 * writes no goal: it sets the ship's linear and angular velocity directly. Only the timed approach
 * keeps state, a running sum of AI steps that it compares with the time asked for.
 */
#include "ai/manoeuvres/timedhit.h"

#include <algorithm>

#include "ai/flight/controller.h"
#include "ai/flight/leaf.h"
#include "ai/flight/limits.h"
#include "ai/flight/shipagent.h"
#include "ai/flight/timestep.h"
#include "ai/flight/tracker.h"
#include "engine3d/object.h"
#include "ship/core/ship.h"
#include "space/world/objmgr.h"

namespace {

// Below this much time left the ship no longer times its arrival.
constexpr double kTimeUsedUp = 0.0001;
// Nearer than this to the object's centre the line to it has no direction.
constexpr double kNoLine = 0.001;

}  // namespace

i16 HitObjectAtSpecifiedTime::Routine(RRSVarList* input, RRSVarList* output, RProcess* self) {
    HitObjectAtSpecifiedTime* me = Fields(self);
    const ShipRecord* ship = LeafShip(input, 0);
    const SpaceObject* object = LeafObject(input, 1);
    const Object3D* body = object ? objmgrGetObject3D(object) : nullptr;
    const double time = input ? input->GetDouble(2) : 0.0;
    if (!me || !ship || !ship->object || !body) return kRunning;
    const double dt = GetAITimeStep();
    const double top = AIShipTopSpeed(ship);

    const Vector3d o = Widen(body->position);
    const Vector3d objectVelocity = Matrix3d(body->orientation.m) * Widen(body->localVelocity);
    const double radius = body->radius;
    const Vector3d p = Widen(ship->object->position);
    Vector3d d = o - p;
    const double distance = d.Normalize();

    // Counted after the checks above, so steps without a ship or body use up no time. The present
    // step is already included: with time 10 and a step of 0.1 s, the first step has 9.9 s left.
    me->elapsedTime += dt;
    const double remaining = time - me->elapsedTime;
    // Once the time is used up the ship goes at top speed.
    double speed = top;
    if (remaining > kTimeUsedUp) {
        // The closing speed that reaches the surface on time, plus the
        // object's own motion along the line.
        const double closing = radius < distance ? (distance - radius) / remaining : 0.0;
        // At distance 1000 with radius 100 and 9 s left, closing is 100; an object receding at 20
        // raises the speed to 120. Only the upper end is capped, so an object coming in faster
        // than the closing speed makes the speed negative and puts the goal behind the ship.
        speed = objectVelocity.Dot(d) + closing;
        if (speed > top) speed = top;
    }
    const Vector3d direction =
        distance > kNoLine ? d : Matrix3d(ship->object->orientation.m).Column(2);
    WriteGoalPair(output, p + d * (speed * dt), direction);
    return kRunning;
}

i16 RFlyInDirection::Routine(RRSVarList* input, RRSVarList* output, RProcess* /*self*/) {
    const ShipRecord* ship = LeafShip(input, 0);
    if (!ship || !ship->object) return kRunning;
    const Vector3d direction = input->GetVector3(1);
    const double dt = GetAITimeStep();
    double speed = input->GetDouble(2);
    const double top = AIShipTopSpeed(ship);
    if (top < speed) speed = top;
    // The direction is used at the length it is given, so the speed holds only for a unit vector.
    WriteGoalPair(output, Widen(ship->object->position) + direction * (dt * speed), direction);
    return kRunning;
}

i16 RSpinAt::Routine(RRSVarList* input, RRSVarList* /*output*/, RProcess* /*self*/) {
    RShipIA* agent = LeafAgent(input, 0);
    ShipRecord* ship = agent ? agent->Ship() : nullptr;
    ShipRecord* target = LeafShip(input, 1);
    if (!ship || !ship->object || !target) return kRunning;
    const double dt = GetAITimeStep();
    const Vector3d p = Widen(ship->object->position);
    const Matrix3d m(ship->object->orientation.m);
    const Vector3d e0 = m.Column(0);
    const Vector3d e2 = m.Column(2);
    Vector3d d = agent->GetTracker(target)->GetPosition() - p;
    d.Normalize();

    ship->velocity[0] = ship->velocity[1] = ship->velocity[2] = 0.0f;
    const double limit = std::min(ship->maxAngularAcceleration[0], ship->maxAngularAcceleration[1]);
    // The direction to the target projected on the spin plane (the ship's
    // first and third axes), and as far towards it as one step can turn.
    Vector3d inPlane = e0 * d.Dot(e0) + e2 * d.Dot(e2);
    inPlane.Normalize();
    Vector3d reachable;
    // Starts from the line to the target, not from the ship's nose, so the angle measured next is
    // the part of the tilt that one step can cover.
    LimitGoalDirection(d, inPlane, dt, limit, limit, reachable);
    const double tilt = SafeAcos(d.Dot(reachable));
    double rate0 = 0.0, rate2 = 0.0;
    // With the target almost in the spin plane the cross product nears zero and gives no usable
    // axis, so both tilt rates stay 0.
    if (tilt > kSpinAtTiltMin) {
        const double rate = tilt / dt;
        // This axis lies in the plane of the first and third axes, so tilting takes nothing from
        // the second axis, which keeps its constant spin. A tilt of 0.02 rad in a step of 0.1 s
        // gives 0.2 rad/s, shared between e0 and e2.
        Vector3d axis = Vector3d::Cross(inPlane, d);
        axis.Normalize();
        rate0 = axis.Dot(e0) * rate;
        rate2 = axis.Dot(e2) * rate;
    }
    ship->angularVelocity[0] = static_cast<float>(rate0);
    ship->angularVelocity[1] = static_cast<float>(kSpinAtRate);
    ship->angularVelocity[2] = static_cast<float>(rate2);
    return kRunning;
}

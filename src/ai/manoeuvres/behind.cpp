#include "ai/manoeuvres/behind.h"

#include <algorithm>
#include <cmath>

#include "ai/flight/leaf.h"
#include "ai/flight/limits.h"
#include "ai/flight/shipagent.h"
#include "ai/flight/timestep.h"
#include "ai/flight/tracker.h"
#include "aimath/profile.h"
#include "aimath/rotation.h"
#include "engine3d/object.h"
#include "ship/core/ship.h"
#include "space/world/objmgr.h"

ManoeuvrePose TrackedPose(ShipRecord* ship, ShipRecord* other) {
    RTargetTracker* tracker = GetShipAI(ship)->GetTracker(other);
    ManoeuvrePose pose;
    pose.position = tracker->GetPosition();
    pose.orientation = tracker->GetOrientation();
    pose.velocity = pose.orientation * tracker->GetVelocity();
    return pose;
}

ManoeuvrePose ObjectPose(const Object3D* object) {
    ManoeuvrePose pose;
    pose.position = Vector3d(object->position.x, object->position.y, object->position.z);
    pose.orientation = Matrix3d(object->orientation.m);
    pose.velocity = pose.orientation * &object->localVelocity.x;
    return pose;
}

const Object3D* SpaceObjectBody(const SpaceObject* object) {
    return object ? objmgrGetObject3D(object) : nullptr;
}

bool ManoeuvreShip(const ShipRecord* ship) { return ship && ship->object; }

double ManoeuvreBrakeRate(const ShipRecord* ship) {
    return 0.5 * static_cast<double>(ship->maxAcceleration[2]);
}

namespace {

// What the routines read of the two parties each step.
struct Scene {
    Vector3d own;           // P
    Vector3d target;        // T
    Vector3d targetMotion;  // its world velocity
    double distance;        // D = sqrt(a² + b²)
    double behind, side;    // a, b
    double lowSpeed, highSpeed;
};

// Which of the two forms: the ship's sideways fallback when the goal lies
// beyond the target and the nose's tests on the distance, or the object's.
enum class Form { Ship, Object };

// The goal beside or behind the target, before the step limit.
Vector3d behindGoal(const Scene& s, Form form) {
    const Vector3d u = Normalized(s.target - s.own);
    const double speed = s.targetMotion.Length();
    const Vector3d w = Normalized(-s.targetMotion);  // zero for a target at rest

    Vector3d goal;
    if (speed <= s.lowSpeed) {
        goal = s.target - u * s.distance;
    } else {
        const Vector3d p = PerpendicularUnitInPlaneValue(w, -u);
        const Vector3d c = Normalized(w * s.behind + p * s.side);
        if (c.Dot(-u) == 1.0 || speed >= s.highSpeed) {
            goal = s.target + c * s.distance;
        } else {
            const double f = (speed - s.lowSpeed) / (s.highSpeed - s.lowSpeed);
            goal = s.target + RotateTowardsByFraction(-u, c, f) * s.distance;
        }
    }

    // A goal beyond the target goes to the side of the line of sight.
    const Vector3d r = goal - s.target;
    if (u.Dot(r) > 0.0) {
        const Vector3d rHat = Normalized(r);
        const Vector3d aside = form == Form::Ship ? PerpendicularUnitInPlaneValue(u, rHat)
                                                  : Normalized(rHat - u * u.Dot(rHat));
        goal = s.target + aside * s.distance;
    }
    return goal;
}

// Flies to the goal at top speed, braking to stop on it; the nose on the
// way to the goal and, within a tenth of D, on the target.
i16 flyBehind(RRSVarList* input, RRSVarList* output, ShipRecord* ship, const Vector3d& target,
              const Vector3d& targetMotion, Form form) {
    Scene s;
    s.own = Vector3d(ship->object->position.x, ship->object->position.y, ship->object->position.z);
    s.target = target;
    s.targetMotion = targetMotion;
    s.behind = input->GetDouble(2);
    s.side = input->GetDouble(3);
    s.lowSpeed = input->GetDouble(4);
    s.highSpeed = input->GetDouble(5);
    s.distance = std::sqrt(s.behind * s.behind + s.side * s.side);

    const Vector3d u = Normalized(s.target - s.own);
    const Vector3d e = behindGoal(s, form) - s.own;
    const double d = e.Length();
    // At the goal itself there is no way to it: the nose stays on the target.
    const Vector3d eHat = d > 0.0 ? Normalized(e) : u;
    double x1 = 0.0;
    PositionDtFromNowForStepDown(x1, -d, GetAITimeStep(), 0.0, AIShipTopSpeed(ship),
                                 ManoeuvreBrakeRate(ship));
    const double step = x1 + d;

    // The ship's form tests the distance, the object's the step; both blend
    // by the step, held within 0..1 so the nose never turns past u or ê.
    const double near = 0.1 * s.distance;
    const double tested = form == Form::Ship ? d : step;
    Vector3d nose;
    if (tested <= near)
        nose = u;
    else if (tested >= 2.0 * near)
        nose = eHat;
    else
        nose = RotateTowardsByFraction(u, eHat, std::clamp((step - near) / near, 0.0, 1.0));
    WriteGoalPair(output, s.own + eHat * step, nose);
    return kRunning;
}

}  // namespace

i16 RFlyToPointBehind::Routine(RRSVarList* input, RRSVarList* output, RProcess* /*self*/) {
    ShipRecord* ship = LeafShip(input, 0);
    ShipRecord* other = LeafShip(input, 1);
    if (!ManoeuvreShip(ship) || !ManoeuvreShip(other)) return kRunning;
    const ManoeuvrePose target = TrackedPose(ship, other);
    return flyBehind(input, output, ship, target.position, target.velocity, Form::Ship);
}

i16 RFlyToPointBehindObject::Routine(RRSVarList* input, RRSVarList* output, RProcess* /*self*/) {
    ShipRecord* ship = LeafShip(input, 0);
    const Object3D* body = SpaceObjectBody(LeafObject(input, 1));
    if (!ManoeuvreShip(ship) || !body) return kRunning;
    const ManoeuvrePose target = ObjectPose(body);
    return flyBehind(input, output, ship, target.position, target.velocity, Form::Object);
}

i16 RFlyToPointBehindX::Routine(RRSVarList* input, RRSVarList* output, RProcess* /*self*/) {
    ShipRecord* ship = LeafShip(input, 0);
    ShipRecord* other = LeafShip(input, 1);
    if (!ManoeuvreShip(ship) || !ManoeuvreShip(other)) return kRunning;
    const double a = input->GetDouble(2), b = input->GetDouble(3);
    const ManoeuvrePose target = TrackedPose(ship, other);
    const Vector3d u = Normalized(target.position - ObjectPose(ship->object).position);
    const Vector3d nose = target.orientation.Column(2);
    const Vector3d w = -nose;
    // The side of w towards the ship; any side when the ship lies on the
    // target's axis.
    const double c0 = u.Dot(w);
    const Vector3d p =
        std::fabs(c0) == 1.0 ? Vector3d::AnyPerpendicular(w) : Normalized(w * c0 - u);
    const Vector3d goal = target.position + Normalized(w * a + p * b) * std::sqrt(a * a + b * b);
    WriteGoalPair(output, goal, nose);
    return kRunning;
}

i16 RFleeObject::Routine(RRSVarList* input, RRSVarList* output, RProcess* /*self*/) {
    ShipRecord* ship = LeafShip(input, 0);
    const Object3D* body = SpaceObjectBody(LeafObject(input, 1));
    if (!ManoeuvreShip(ship) || !body) return kRunning;
    const double dt = GetAITimeStep();
    const ManoeuvrePose object = ObjectPose(body);
    const Vector3d centre = object.position + object.velocity * dt;
    const double radius = static_cast<double>(body->radius) + input->GetDouble(2);
    const Vector3d p = ObjectPose(ship->object).position;
    Vector3d away = p - centre;
    const double d = away.Normalize();
    if (d == 0.0) away = Vector3d(1.0, 0.0, 0.0);
    Vector3d goal = p;
    if (d < radius) {
        // The profile starts a whole radius from where the ship stops.
        double x1 = 0.0;
        PositionDtFromNowForStepDown(x1, -radius, dt, 0.0, AIShipTopSpeed(ship),
                                     ManoeuvreBrakeRate(ship));
        goal = p + away * (x1 + radius);
    }
    WriteGoalPair(output, goal, away);
    return kRunning;
}

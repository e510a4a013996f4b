// The external camera's follow processes: goal-setters for the ship named
// "external camera", paired with the placing coordinate update
// (RUpdateShipCoordsX), which puts the camera on the goal pair each step.
// The camera sees the followed ship through its agent's tracker of it. Both
// run until their plan is replaced: every step returns 3.
#pragma once

#include "ai/flight/leaf.h"
#include "aimath/vector3d.h"
#include "host/types.h"

struct ShipRecord;

// The largest of three values; among equal ones the first.
double Max3(double a, double b, double c);

// Inputs: 0 the camera ship, 1 the followed ship, 2 the distance d, 3 the
// angle off the followed ship's tail axis (radians). The camera heads for
// the point at distance d from the followed ship at that angle off its
// tail, on the camera's side: straight when already behind within the
// angle or beyond that point's plane; from outside the sphere of radius d
// along a tangent and then the sphere; from inside along the circle of
// half that radius out to the sphere, or along the circle through the
// followed ship, the point and the camera (straight when the camera lies on
// the segment between the two). The speeds are those the camera's top
// speed, turn rates and half its forward acceleration allow, stopping at
// the point. The goal direction looks at the followed ship.
class RCameraFollow : public RLeafProcess<RCameraFollow> {
public:
    static constexpr const char* kName = "RCameraFollow";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RCameraFollow(RRSVar* camera, RRSVar* followed, RRSVar* distance, RRSVar* angle,
                  RRSVar* goalPoint, RRSVar* goalDirection)
        : RLeafProcess(RRSVarList(camera, followed, distance, angle),
                       RRSVarList(goalPoint, goalDirection)) {}
};

// Inputs: 0 the camera ship, 1 the followed ship, 2-4 the offset x, y, z in
// the followed ship's axes. The first three steps put the camera exactly on
// the offset point, looking at the followed ship; from then on it is
// carried along with the followed ship and closes on the point within caps
// taken from the followed ship (LimitCameraMotion): speed 1.2 times its top
// speed but at least 800, acceleration 1.2 times its forward one, turn rate
// 1.1 times its fastest.
class RCameraFollow2 : public RLeafProcess<RCameraFollow2> {
public:
    static constexpr const char* kName = "RCameraFollow2";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RCameraFollow2(RRSVar* camera, RRSVar* followed, RRSVar* x, RRSVar* y, RRSVar* z,
                   RRSVar* goalPoint, RRSVar* goalDirection)
        : RLeafProcess(RRSVarList(camera, followed, x, y, z),
                       RRSVarList(goalPoint, goalDirection)) {}

    u32 openingSteps = 0;  // exact steps taken (kept by a reset)
};

// The camera's next position towards the desired point, from its last two
// steps (pose history): its turn rate (radians per second, 1.5 times
// turnCap at most) changes by at most turnAccel x dt per step and its speed
// (speedCap at most) by at most accelCap x dt; a rate or speed above its
// cap comes down by that much per step. The direction is the desired one.
void LimitCameraMotion(const ShipRecord* camera, double speedCap, double accelCap, double turnCap,
                       double turnAccel, double dt, const Vector3d& desiredPoint,
                       const Vector3d& desiredDirection, Vector3d& position, Vector3d& direction);

// Hiding behind a body (a planet as a rule) from another ship: the ship
// flies to the far side of the body as the other ship sees it and stays
// there. Each step the situation is sorted into one of seven cases, a path
// of straight lines and circular arcs is laid in the plane of the three
// positions (around a keep-away circle about the other ship, along their
// common tangent, around the hiding circle about the body) and the goal
// point moves along it by what a speed profile allows in one step. Only
// the goal point and the goal direction are written; the coordinate update
// beside it steers the ship.
#pragma once

#include "ai/flight/leaf.h"

// Inputs: own ship, the ship to hide from (seen through own tracker of
// it), the space object to hide behind; outputs: goal point, goal
// direction. The first step (status 4) makes the object own agent's attack
// object, so that the steering lets the ship pass close to it; the process
// clears it again when it goes, through its own reactor's agent (it never
// makes an agent). Never ends.
class RHideFromShipBehindObject : public RLeafProcess<RHideFromShipBehindObject> {
public:
    static constexpr const char* kName = "RHideFromShipBehindObject";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RHideFromShipBehindObject(RRSVar* ship, RRSVar* from, RRSVar* object, RRSVar* goalPoint,
                              RRSVar* goalDirection)
        : RLeafProcess(RRSVarList(ship, from, object), RRSVarList(goalPoint, goalDirection)) {}
    ~RHideFromShipBehindObject() override;
};

// The geometry and motion of one step, world coordinates.
struct HideInput {
    Vector3d p, v;      // own position, own velocity (world)
    Vector3d forward;   // own forward axis
    Vector3d e, ve;     // the other ship's position and velocity (world)
    Vector3d o;         // the body's position
    double ro = 0.0;    // the body's bounding radius
    double rs = 0.0;    // own radius
    double a = 0.0;     // own forward acceleration limit
    double vtop = 0.0;  // own top speed
    double dt = 0.0;
    const ShipRecord* ship = nullptr;  // for the turning speed limits
};
struct HideStep {
    int situation = 0;  // 1 .. 7
    double holdSpeed = 0.0;
    Vector3d goalPoint, goalDirection;
    Vector3d pathDirection;  // before the heading blend near the goal
    Vector3d hidingPoint;    // H
    double rkeep = 0.0, rhide = 0.0;
};
HideStep HideBehindObjectStep(const HideInput& in);

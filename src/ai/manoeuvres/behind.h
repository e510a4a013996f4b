// Flying to a point placed relative to another ship or a space object:
// behind a ship as its tracker sees it (RFlyToPointBehind, and
// RFlyToPointBehindX which goes there at once), behind a space object
// (RFlyToPointBehindObject), and out of a sphere around a space object
// (RFleeObject). None steers: each step writes a goal point (output 0) and
// a goal direction (output 1), each only when the output list holds it, for
// the coordinate update that the plan runs beside it; all always run (3).
// A missing ship or object writes nothing.
//
// Also the pieces every manoeuvre process shares: the pose of the other
// ship or object as a flight process sees it, and the goal pair's writer.
#pragma once

#include "ai/flight/leaf.h"

struct Object3D;

// Where a ship or object is, its world velocity (its orientation applied
// to the velocity it stores in its own frame) and its orientation.
struct ManoeuvrePose {
    Vector3d position;
    Vector3d velocity;
    Matrix3d orientation;
};
// The other ship as the ship's agent tracks it.
ManoeuvrePose TrackedPose(ShipRecord* ship, ShipRecord* other);
// A 3D object (a ship's own or a space object's), as it stands.
ManoeuvrePose ObjectPose(const Object3D* object);
// The space object's 3D object: null for a null object.
const Object3D* SpaceObjectBody(const SpaceObject* object);
// Whether the ship can fly: not null and with a 3D object.
bool ManoeuvreShip(const ShipRecord* ship);
// Half the forward component of the ship's maximum acceleration: the rate
// at which the manoeuvres plan to brake.
double ManoeuvreBrakeRate(const ShipRecord* ship);

// Inputs: 0 the ship, 1 the other ship, 2 the distance behind a, 3 the
// offset to the side b, 4 the low and 5 the high speed threshold. The goal
// lies sqrt(a² + b²) from the other ship: on the near side of it while it is
// no faster than the low threshold, behind it (a back along its motion, b
// to the ship's side) from the high threshold on, swinging between in
// proportion to its speed; a goal beyond it as the ship sees it moves to
// the side. The ship cruises there at top speed and brakes to stop on it,
// its nose on the way to the goal and, near it, on the other ship.
class RFlyToPointBehind : public RLeafProcess<RFlyToPointBehind> {
public:
    static constexpr const char* kName = "RFlyToPointBehind";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RFlyToPointBehind(RRSVar* ship, RRSVar* other, RRSVar* behind, RRSVar* side, RRSVar* lowSpeed,
                      RRSVar* highSpeed, RRSVar* goalPoint, RRSVar* goalDirection)
        : RLeafProcess(RRSVarList(ship, other, behind, side, lowSpeed, highSpeed),
                       RRSVarList(goalPoint, goalDirection)) {}
};

// The same with a space object (input 1) in place of the other ship, seen
// as it is; a goal beyond the object straight along the line of sight
// becomes the object's own position.
class RFlyToPointBehindObject : public RLeafProcess<RFlyToPointBehindObject> {
public:
    static constexpr const char* kName = "RFlyToPointBehindObject";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RFlyToPointBehindObject(RRSVar* ship, RRSVar* object, RRSVar* behind, RRSVar* side,
                            RRSVar* lowSpeed, RRSVar* highSpeed, RRSVar* goalPoint,
                            RRSVar* goalDirection)
        : RLeafProcess(RRSVarList(ship, object, behind, side, lowSpeed, highSpeed),
                       RRSVarList(goalPoint, goalDirection)) {}
};

// Inputs: 0 the ship, 1 the other ship, 2 a, 3 b. The goal point is the
// point a behind the other ship's nose and b to the ship's side, however
// far (no step limit); the goal direction the other ship's nose.
class RFlyToPointBehindX : public RLeafProcess<RFlyToPointBehindX> {
public:
    static constexpr const char* kName = "RFlyToPointBehindX";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RFlyToPointBehindX(RRSVar* ship, RRSVar* other, RRSVar* behind, RRSVar* side, RRSVar* goalPoint,
                       RRSVar* goalDirection)
        : RLeafProcess(RRSVarList(ship, other, behind, side),
                       RRSVarList(goalPoint, goalDirection)) {}
};

// Inputs: 0 the ship, 1 the space object, 2 the clearance. Inside the
// sphere of the object's radius plus the clearance about where the object
// will be after this step, the goal point is one step straight out (the
// speed profile braking to stop a whole radius out); outside, the ship's
// own position. The goal direction points away from the object ((1, 0, 0)
// from its very centre).
class RFleeObject : public RLeafProcess<RFleeObject> {
public:
    static constexpr const char* kName = "RFleeObject";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RFleeObject(RRSVar* ship, RRSVar* object, RRSVar* clearance, RRSVar* goalPoint,
                RRSVar* goalDirection)
        : RLeafProcess(RRSVarList(ship, object, clearance), RRSVarList(goalPoint, goalDirection)) {}
};

// Three single-purpose processes that never end by themselves (every step
// returns 3): flying a ship into a space object so as to reach its surface
// after a given time (HitObjectAtSpecifiedTime), flying along a fixed
// direction (RFlyInDirection), and spinning on the spot while keeping a
// target ship in the plane of the spin (RSpinAt).
//
// The first two only write a goal point and a goal direction into their
// outputs, for the coordinate update their plan runs beside them. RSpinAt
// writes the ship's commanded velocity and rotation rate itself.
#pragma once

#include "ai/flight/leaf.h"

// The spin rate of RSpinAt about the ship's second axis, radians per
// second.
constexpr double kSpinAtRate = 3.141592653589793 * 0.16666666666666666;
// Below this turn (radians) towards the spin plane RSpinAt only spins.
constexpr double kSpinAtTiltMin = 0.01;

// Inputs: ship, space object, time in seconds; outputs: goal point, goal
// direction. The closing speed reaches the object's surface when the time
// has passed (none once the ship is inside its radius), plus the object's
// own motion along the line, capped at top speed; top speed once the time
// is used up. The time used keeps growing across resets of the process.
// Nothing is written without a ship, an object or their 3D objects.
class HitObjectAtSpecifiedTime : public RLeafProcess<HitObjectAtSpecifiedTime> {
public:
    static constexpr const char* kName = "HitObjectAtSpecifiedTime";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    HitObjectAtSpecifiedTime(RRSVar* ship, RRSVar* object, RRSVar* time, RRSVar* goalPoint,
                             RRSVar* goalDirection)
        : RLeafProcess(RRSVarList(ship, object, time), RRSVarList(goalPoint, goalDirection)) {}

    double elapsedTime = 0.0;  // AI seconds over every step of its life
};

// Inputs: ship, direction (not normalised: its length scales the step),
// speed (0 when not given); outputs: goal point, goal direction. The speed
// is capped at the ship's top speed.
class RFlyInDirection : public RLeafProcess<RFlyInDirection> {
public:
    static constexpr const char* kName = "RFlyInDirection";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RFlyInDirection(RRSVar* ship, RRSVar* direction, RRSVar* speed, RRSVar* goalPoint,
                    RRSVar* goalDirection)
        : RLeafProcess(RRSVarList(ship, direction, speed), RRSVarList(goalPoint, goalDirection)) {}
};

// Inputs: the agent, the target ship; no outputs. Commands no velocity, a
// spin of kSpinAtRate about the ship's second axis, and a tilt about the
// other two axes that turns the direction to the target (as the agent's
// tracker sees it) into the plane of the spin, within the ship's slower
// turn acceleration of those axes.
class RSpinAt : public RLeafProcess<RSpinAt> {
public:
    static constexpr const char* kName = "RSpinAt";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RSpinAt(RRSVar* agent, RRSVar* target)
        : RLeafProcess(RRSVarList(agent, target), std::nullopt) {}
};

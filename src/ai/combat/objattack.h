// The strafing run of a ship at a space object: a dive straight at the
// object (RDiveAtObject), a veer along a circular arc towards the object's
// rear side and a run-out back up to top speed (RVeerAwayFromObject), and
// the fire of every mount that bears on the object throughout
// (RShootAtObject).
//
// The two flight processes only write a goal point one time step ahead and
// a goal direction; the coordinate update their plan runs beside them
// steers the ship there. Both follow a moving object (its velocity times
// the step is added to the goal) and write their outputs on every tick,
// the tick on which they succeed too. An object without a 3D object fails
// any of the three with a debug line.
#pragma once

#include "ai/flight/leaf.h"

// Inputs: ship, object, stop distance Ds, arrival speed Va; outputs: next
// position, direction. Flies at top speed and brakes at half the forward
// acceleration so as to reach Ds from the object's centre at Va, holding
// Va after that; with Va at or above top speed it never brakes. Succeeds
// when the ship is within Ds at the start of the tick. Ds is the third
// input's value as it stands, 0 when there are fewer than three inputs.
class RDiveAtObject : public RLeafProcess<RDiveAtObject> {
public:
    static constexpr const char* kName = "RDiveAtObject";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RDiveAtObject(RRSVar* ship, RRSVar* object, RRSVar* stopDistance, RRSVar* arrivalSpeed,
                  RRSVar* nextPosition, RRSVar* direction)
        : RLeafProcess(RRSVarList(ship, object, stopDistance, arrivalSpeed),
                       RRSVarList(nextPosition, direction)) {}
};

// Which part of the veer a tick flew (kept for tests and diagnostics).
enum class VeerStage { None, RunOut, Turn, Approach };

// Inputs: ship, object, turn radius R, turn angle theta (radians, strictly
// between 0 and pi; anything else fails the process), turn speed Vt, turn
// distance D; outputs: next position, direction, turn side p.
//
// On its first tick the process takes the approach direction u0 (from the
// ship to the object) and the turn side p (perpendicular to u0, towards
// the object's rear; any perpendicular when the rear axis lies along u0)
// and keeps both. The turn is the circle of radius R tangent to the
// approach line at the turn point D short of the object, turning towards
// p by theta at Vt; the run-out then accelerates to top speed along the
// end heading. A ship off that path first flies a straight leg onto the
// circle. Succeeds once the ship is farther from the object than
// max(2.5 Ro + 5000, 3.75 Ro), Ro the object's radius.
class RVeerAwayFromObject : public RLeafProcess<RVeerAwayFromObject> {
public:
    static constexpr const char* kName = "RVeerAwayFromObject";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RVeerAwayFromObject(RRSVar* ship, RRSVar* object, RRSVar* radius, RRSVar* angle,
                        RRSVar* turnSpeed, RRSVar* turnDistance, RRSVar* nextPosition,
                        RRSVar* direction, RRSVar* side)
        : RLeafProcess(RRSVarList(ship, object, radius, angle, turnSpeed, turnDistance),
                       RRSVarList(nextPosition, direction, side)) {}

    i32 firstTick = 1;
    Vector3d approach;  // u0
    Vector3d side;      // p
    VeerStage stage = VeerStage::None;
};

// The distance beyond which a veer from an object of radius Ro is done.
double VeerClearDistance(double objectRadius);

// Input: the agent. Each tick while a tube or a bank is ready: a ready
// tube, then a ready bank, whose arc (forward or aft) holds the agent's
// attack object fires at it, the line of fire checked. Never ends by
// itself; no attack object fails it with a debug line.
class RShootAtObject : public RLeafProcess<RShootAtObject> {
public:
    static constexpr const char* kName = "RShootAtObject";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    explicit RShootAtObject(RRSVar* agent) : RLeafProcess(RRSVarList(agent), std::nullopt) {}
};

// Evasive goal-setters of the attack and evasion plans: the dive at the
// target that stops at a chosen distance, the veer off the line of
// approach on a circular arc, the escape that weaves away from the target,
// and the pass on one side of it. Each writes a goal point and a goal
// direction (outputs 0 and 1, those the list holds) every AI tick for the
// coordinate update beside it; the target is seen through the agent's
// tracker of it. Each goal point is where the process's speed profile
// puts the ship one time step from now.
//
// A process without its ship, its target or their 3D objects fails with a
// debug line.
#pragma once

#include "ai/flight/leaf.h"
#include "aimath/vector3d.h"
#include "host/types.h"

// Inputs: 0 the ship, 1 the target, 2 the dive distance d0, 3 the arrival
// speed there. Flies at the target at top speed (while cloaked, no faster
// than reaches d0 0.4 s after the ship is seen again), braking at half its
// forward thrust to arrive at d0 with the arrival speed. Succeeds when the
// step reaches d0, when the ship is nearer than d0, on the first step when
// the ship is less than 1000 beyond d0, and while cloaked when the target
// recedes faster than the ship could close.
class REvasiveDive : public RLeafProcess<REvasiveDive> {
public:
    static constexpr const char* kName = "REvasiveDive";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    REvasiveDive(RRSVar* ship, RRSVar* target, RRSVar* distance, RRSVar* speed, RRSVar* goalPoint,
                 RRSVar* goalDirection)
        : RLeafProcess(RRSVarList(ship, target, distance, speed),
                       RRSVarList(goalPoint, goalDirection)) {}
};

// Inputs: 0 the ship, 1 the target, 2 the arc radius R, 3 the veer angle A
// (radians), 4 the arc speed, 5 the arc entry distance E before the
// target. Outputs: goal point, goal direction, 2 the veer side p. The frame
// (the first line of approach u0 and the side p towards the target's tail)
// is fixed on the first step. The ship joins the arc that leaves the
// approach line E before the target, turns through A on it and leaves
// along cos A u0 + sin A p at top speed; once on that exit leg it stays on
// it. Succeeds beyond 6000 from the tracked target for a ship with a
// "Cloak" resource, 4000 without. An angle whose sine is 0 (within 1e-9)
// has no exit leg and a radius that is not positive no arc: either fails
// the process with a debug line.
class REvasiveVeer : public RLeafProcess<REvasiveVeer> {
public:
    static constexpr const char* kName = "REvasiveVeer";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    REvasiveVeer(RRSVar* ship, RRSVar* target, RRSVar* radius, RRSVar* angle, RRSVar* speed,
                 RRSVar* entry, RRSVar* goalPoint, RRSVar* goalDirection, RRSVar* side)
        : RLeafProcess(RRSVarList(ship, target, radius, angle, speed, entry),
                       RRSVarList(goalPoint, goalDirection, side)) {}

    i32 firstStep = 1;  // not cleared by a reset
    Vector3d u0;        // the first line of approach
    Vector3d p;         // the veer side
    i32 exiting = 0;    // on the exit leg; not cleared by a reset
};

// Inputs: 0 the ship, 1 the target, 2 nMin and 3 nMax (integers: the
// fewest and most steps an offset is held), 4 the escape distance E.
// Flies away from the target at top speed, bent by a random sideways
// offset that is drawn again after nMin + trunc(AIRandom (nMax - nMin))
// more steps; while the nose is within 72 degrees of the target it turns
// away instead (TurnAwayStep). Succeeds beyond E. A reset keeps the offset
// and its count.
class REvasiveEscape : public RLeafProcess<REvasiveEscape> {
public:
    static constexpr const char* kName = "REvasiveEscape";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    REvasiveEscape(RRSVar* ship, RRSVar* target, RRSVar* nMin, RRSVar* nMax, RRSVar* distance,
                   RRSVar* goalPoint, RRSVar* goalDirection)
        : RLeafProcess(RRSVarList(ship, target, nMin, nMax, distance),
                       RRSVarList(goalPoint, goalDirection)) {}

    Vector3d offset;
    i32 counter = 0;  // steps since the offset was drawn
    i32 limit = 0;    // steps it is held
};

// One step of turning the ship's nose off the target: the pitch, in
// eighths from minus to plus what one step of angular acceleration allows,
// after which the ship's velocity no longer carries it across the line to
// the target, and among twelve forward speeds the fastest that no longer
// closes on it. Writes the goal point and direction.
void TurnAwayStep(ShipRecord* ship, ShipRecord* target, double dt, Vector3d& goalPoint,
                  Vector3d& goalDirection);

// Inputs: 0 the ship, 1 the target, 2 the pass radius r. Flies at top speed
// for the point where a line from the ship touches the circle of radius r
// around the target on one side: the side away from where the target's
// nose points across the line of sight, chosen on the first step and then
// only kept square to the line of sight (a reset keeps it). Succeeds when
// that point (or, inside r, the target) is less than one step away.
class RDiveToSide : public RLeafProcess<RDiveToSide> {
public:
    static constexpr const char* kName = "RDiveToSide";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RDiveToSide(RRSVar* ship, RRSVar* target, RRSVar* radius, RRSVar* goalPoint,
                RRSVar* goalDirection)
        : RLeafProcess(RRSVarList(ship, target, radius), RRSVarList(goalPoint, goalDirection)) {}

    Vector3d side;
};

// Bringing a ship to rest: holding it where it is while it turns to face
// another ship (backing away to a distance when that ship is nearer), and
// letting it drift for a while before it slows to a stop. Both write the
// goal pair (outputs 0 and 1) that a coordinate update beside them turns
// into motion, and never end by themselves.
//
// Also the facing rule they share with station keeping, which leans the
// nose off another ship's path when the two threaten to collide, and the
// push of a goal point out along a direction.
#pragma once

#include "ai/flight/leaf.h"
#include "aimath/vector3d.h"
#include "host/types.h"

// The direction to face (a unit vector): d, the direction to the other
// ship, turned towards a direction square to the other ship's path on the
// own side of it (as far as the ship can turn in the step dt) by a weight
// that is the product of three ramps: the own speed (0 up to 1, 1 from
// 10), the clearance of the two spheres on their relative motion over one
// second (1 up to the radii sum, 0 from 2.5 times it) and the time to
// first contact or closest approach (1 up to 1.5 s, 0 from 2.25 s). With
// no relative motion and no contact there is no threat: d.
// P, Vw: own position and world velocity; rA own radius; T, Vt, rB the
// other ship's; f the own forward axis.
Vector3d FaceDirectionAvoidingShip(const Vector3d& P, const Vector3d& Vw, double rA,
                                   const Vector3d& T, const Vector3d& Vt, double rB,
                                   const ShipRecord* ship, double dt, const Vector3d& f,
                                   const Vector3d& d);

// Moves b along the unit normal n until its offset from a along n is at
// least k s; a b already that far (or farther) is left alone.
void PushOutAlongNormal(const Vector3d& a, Vector3d& b, const Vector3d& n, double s, double k);

// Inputs: 0 the agent of the ship to stop, 1 the ship to face, 2 the
// distance to keep at least (0 without it). Outputs: goal point, goal
// direction. The goal point is the ship's own position, or a step back
// along the facing direction on a braking profile while the other ship is
// nearer than the distance. Always running; fails (with a debug line)
// without its ships or its two outputs.
class RStopAndFace : public RLeafProcess<RStopAndFace> {
public:
    static constexpr const char* kName = "RStopAndFace";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RStopAndFace(RRSVar* agent, RRSVar* other, RRSVar* distance, RRSVar* goalPoint,
                 RRSVar* goalDirection)
        : RLeafProcess(RRSVarList(agent, other, distance), RRSVarList(goalPoint, goalDirection)) {}
};

// Inputs: 0 the ship, 1 the coast time in seconds (0 without it). Outputs:
// goal point, goal direction (the ship's nose). The ship drifts on its
// velocity until the coast time has passed on the host tick since the
// first step (a reset begins a new coast), then its speed decays by
// e^(-dt/15) each step. Always running; fails (with a debug line) without
// its ship or its two outputs.
class CoastThenStop : public RLeafProcess<CoastThenStop> {
public:
    static constexpr const char* kName = "CoastThenStop";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    CoastThenStop(RRSVar* ship, RRSVar* coastTime, RRSVar* goalPoint, RRSVar* goalDirection)
        : RLeafProcess(RRSVarList(ship, coastTime), RRSVarList(goalPoint, goalDirection)) {}

    u32 coastBegin = 0;  // host tick when coasting began, ms
    i32 coasting = 0;    // 1 while coasting, 0 once slowing
};

// The factor by which CoastThenStop's goal shortens the drift of one step
// of dt seconds once it slows.
double CoastDecayFactor(double dt);

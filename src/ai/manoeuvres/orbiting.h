// Flying onto a circle about a centre and round it: about a ship as the
// tracker sees it (RFlyToOrbit) or a space object (RFlyToOrbitObject) in a
// plane that the plan carries from step to step in a shared variable, and
// buzzing about a ship (RBuzzAroundShip) or a fixed point
// (RBuzzAroundPoint) in a plane that wanders at random. All four share one
// geometric step, ComputeOrbitStep. None steers: each step writes a goal
// point (output 0) and a goal direction (output 1), each only when the
// output list holds it, for the coordinate update beside it, and runs (3).
// A radius that is not positive has no circle: the process fails (2) with
// a debug line. A missing ship or object writes nothing.
#pragma once

#include "ai/flight/leaf.h"

// One step towards and along the circle of radius r about O (centre
// velocity vO accepted and not used) in the plane of the line from O to P
// and the reference a, turning from that line towards a's side. From
// outside the ship makes for the tangent point at top speed vmax, braking
// at rate to arrive at the orbit speed v and then running on along the
// circle; from inside it leaves along the circle through O, P and the
// orbit's point abeam of P (never across the centre) at v. Writes the goal
// point and the direction of travel there into both direction outputs and
// returns 1; for r not above 0 returns 0 and writes nothing. A P on O
// takes the line (0, 0, 1); a zero a, any plane through it.
int ComputeOrbitStep(const Vector3d& P, const Vector3d& a, double vmax, double rate, double r,
                     double v, double dt, const Vector3d& O, const Vector3d& vO, Vector3d& goal,
                     Vector3d& direction1, Vector3d& direction2);

// Inputs: 0 the ship, 1 the centre ship, 2 the radius, 3 the orbit speed,
// 4 the reference direction (a point; anything else reads as zero).
// Outputs: 0 goal point, 1 goal direction, 2 the reference direction for
// the next step (the plans pass the same variable as input 4, which keeps
// the orbit in its plane).
class RFlyToOrbit : public RLeafProcess<RFlyToOrbit> {
public:
    static constexpr const char* kName = "RFlyToOrbit";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RFlyToOrbit(RRSVar* ship, RRSVar* centre, RRSVar* radius, RRSVar* speed, RRSVar* reference,
                RRSVar* goalPoint, RRSVar* goalDirection, RRSVar* referenceOut)
        : RLeafProcess(RRSVarList(ship, centre, radius, speed, reference),
                       RRSVarList(goalPoint, goalDirection, referenceOut)) {}
};

// The same about a space object (input 1) as it stands.
class RFlyToOrbitObject : public RLeafProcess<RFlyToOrbitObject> {
public:
    static constexpr const char* kName = "RFlyToOrbitObject";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RFlyToOrbitObject(RRSVar* ship, RRSVar* centre, RRSVar* radius, RRSVar* speed,
                      RRSVar* reference, RRSVar* goalPoint, RRSVar* goalDirection,
                      RRSVar* referenceOut)
        : RLeafProcess(RRSVarList(ship, centre, radius, speed, reference),
                       RRSVarList(goalPoint, goalDirection, referenceOut)) {}
};

// The random axis the buzzing processes turn about, with the one before
// it, and their interval.
struct BuzzAxes {
    Vector3d orbitAxis{1.0, 0.0, 0.0};
    Vector3d previousAxis{1.0, 0.0, 0.0};
    // RBuzzAroundShip: the host tick when the axis was drawn and when the
    // next is due (ms). RBuzzAroundPoint: the steps counted since the draw
    // and the interval's length in steps.
    u32 intervalBegin = 0;
    u32 intervalEnd = 0;

    Vector3d GetAxis() const { return orbitAxis; }
    Vector3d GetPreviousAxis() const { return previousAxis; }
    // The axis moved by a random step of up to a half on each axis (three
    // AIRandom draws, x, y, z) and made a unit vector again; the old one
    // kept as the previous axis.
    void DrawAxis();
};

// Inputs: 0 the ship, 1 the centre ship, 2 the radius. Orbits at the
// speed the ship can turn on that radius, about an axis drawn afresh every
// 1000 to 1001 ms of the host clock and taken at once.
class RBuzzAroundShip : public RLeafProcess<RBuzzAroundShip>, public BuzzAxes {
public:
    static constexpr const char* kName = "RBuzzAroundShip";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RBuzzAroundShip(RRSVar* ship, RRSVar* centre, RRSVar* radius, RRSVar* goalPoint,
                    RRSVar* goalDirection)
        : RLeafProcess(RRSVarList(ship, centre, radius), RRSVarList(goalPoint, goalDirection)) {}
};

// Inputs: 0 the ship, 1 the centre (a point), 2 the radius. As
// RBuzzAroundShip, the axis drawn every N + 1 AI steps (N drawn between 40
// and 79 each time) and glided to from the one before over the interval.
class RBuzzAroundPoint : public RLeafProcess<RBuzzAroundPoint>, public BuzzAxes {
public:
    static constexpr const char* kName = "RBuzzAroundPoint";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RBuzzAroundPoint(RRSVar* ship, RRSVar* centre, RRSVar* radius, RRSVar* goalPoint,
                     RRSVar* goalDirection)
        : RLeafProcess(RRSVarList(ship, centre, radius), RRSVarList(goalPoint, goalDirection)) {}
};

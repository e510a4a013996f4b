// Bringing a ship onto a straight run at another ship along an approach
// axis (RPrepareFlybyApproachC): the ship ends on the line through the
// target along the approach direction h, on h's side of it, flying back
// along it at the target. The path is circular arcs and a straight run;
// each step the process writes the goal point and the goal direction one
// step along it for the coordinate update beside it, and an estimate of
// the time the turns still take. It succeeds once the ship has reached the
// straight run.
#pragma once

#include "ai/flight/leaf.h"
#include "ai/manoeuvres/samplering.h"

// Inputs: 0 the ship, 1 the target ship, 2 the approach direction h (a
// point, made a unit vector). Outputs: 0 goal point, 1 goal direction, 2
// the time in seconds until the turns are done at the rate the remaining
// turn length has been falling over the last five steps (a double; 1e30
// when it is not falling). From outside a cone of 0.1 pi about h the path
// is an arc about the target to the cone's edge, then a turn onto the
// axis; from inside, one turn on the circle through the ship, centred on
// the cone's edge and touching the axis. Running (3) until the ship is on
// the straight run, then succeeded (1). An output list of fewer than three
// variables has nowhere to put the estimate: the process fails (2) with a
// debug line, writing nothing.
class RPrepareFlybyApproachC : public RLeafProcess<RPrepareFlybyApproachC>, public SampleRing {
public:
    static constexpr const char* kName = "RPrepareFlybyApproachC";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RPrepareFlybyApproachC(RRSVar* ship, RRSVar* target, RRSVar* approach, RRSVar* goalPoint,
                           RRSVar* goalDirection, RRSVar* timeLeft)
        : RLeafProcess(RRSVarList(ship, target, approach),
                       RRSVarList(goalPoint, goalDirection, timeLeft)) {}
};

// The cone's half-angle about the approach axis.
constexpr double kFlybyConeAngle = 0.2 * HALF_PI;

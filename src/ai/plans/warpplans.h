// The plans that fly a ship out of warp and into it. They carry the values
// and completion functions the warp module hands to the warp orders, and
// pass them unchanged to the warp stages (ai/manoeuvres/warpstages.h).
#pragma once

#include "ai/kernel/plan.h"
#include "aimath/vector3d.h"
#include "ship/hooks.h"

class RIA;

// Turn to a clear direction (minimum speed t1, turn time t2, then `turn`),
// and only when that succeeded the run-up (rate w1, top speed w2, run-up
// time w3, then `warp`); both steered with turn-limited steering.
class WarpOutPlan : public RPlan {
public:
    WarpOutPlan(RIA* agent, ShipTurnRoutine turn, double t1, double t2, double w1, double w2,
                double w3, ShipWarpRoutine warp);

    double t1, t2;
    ShipTurnRoutine turn;
    double w1, w2, w3;
    ShipWarpRoutine warp;
};

// The arrival: braking rate `first` and cruise speed `second` to the
// arrival point, then `done`; steered with turn-limited steering.
class WarpInPlan : public RPlan {
public:
    WarpInPlan(RIA* agent, const Vector3d& arrival, double first, double second,
               ShipWarpRoutine done);

    Vector3d arrival;
    double first, second;
    ShipWarpRoutine done;
};

RProcess* BuildWarpOut(RIA* agent, RPlan* node);
RProcess* BuildWarpIn(RIA* agent, RPlan* node);

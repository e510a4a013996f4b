// The warp stages the agent flies: turning to a clear direction before the
// warp, the run-up that ends with the ship vanishing, and the arrival that
// brings the ship to its arrival point and to rest. Each stage sets the goal pair (outputs 0 and 1)
// that a coordinate update beside it turns into motion, and calls the warp module's completion
// function for its ship at most once: from its routine when the stage ends, or from its destructor
// when the stage is abandoned. A stage torn down because its ship is being freed calls nothing and
// leaves the ship alone.
#pragma once

#include "ai/flight/leaf.h"
#include "aimath/vector3d.h"
#include "host/types.h"

struct ShipRecord;
struct SpaceObject;

// The completion of the turn: nonzero when the warp began.
using WarpTurnDone = int (*)(ShipRecord* ship);
// The completion of the run-up and of the arrival.
using WarpStageDone = void (*)(ShipRecord* ship);

// Pointer variables holding a completion function (null allowed).
RRSVar* WarpTurnDoneVar(WarpTurnDone fn);
RRSVar* WarpStageDoneVar(WarpStageDone fn);

// Whether the sphere (centre p, radius r, grown by its own size but by at
// most 1000) lies ahead of the ray from o along the unit direction f and
// the ray passes its centre strictly closer than the grown radius.
bool RayBlockedBySphere(const Vector3d& o, const Vector3d& f, const Vector3d& p, double r);
// Whether no other ship (neither cloaked, hidden nor out of play, not the
// external camera, not the ship held in this ship's tractor beam, at this
// ship's location) and no planet, asteroid, moon or sun of the location
// (2.5 times its radius) blocks the ray.
bool IsDirectionClear(const ShipRecord* ship, const Vector3d& o, const Vector3d& f);
// 1 with f unchanged when f is clear; else tries 15 cones of pi/16 steps
// around f, nearest first, candidates about pi/16 apart on each, and
// returns 1 with the first clear one in f; 0 when none was (f then holds
// the last candidate).
int FindClearDirection(const ShipRecord* ship, const Vector3d& o, Vector3d& f);

// Inputs: 0 the agent, 1 the minimum forward speed, 2 the turn time in
// seconds (a negative time counts as 0), 3 the completion (WarpTurnDone).
// Flies forward, turning away from whatever lies ahead; once the turn time
// is up and the way is clear (or the ship is disabled, or ten turn times
// have passed) calls the completion: success ends the process (1), failure
// switches the ship's AI off. Abandoned before that, its destructor calls
// the completion, ignores the result, switches the AI off and prints
// "Callback for RTurnToClearDirection called for <ship>".
class RTurnToClearDirection : public RLeafProcess<RTurnToClearDirection> {
public:
    static constexpr const char* kName = "RTurnToClearDirection";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RTurnToClearDirection(RRSVar* agent, RRSVar* minSpeed, RRSVar* turnTime, RRSVar* done,
                          RRSVar* goalPoint, RRSVar* goalDirection)
        : RLeafProcess(RRSVarList(agent, minSpeed, turnTime, done),
                       RRSVarList(goalPoint, goalDirection)) {}
    ~RTurnToClearDirection() override;

    u32 started = 0;  // tick count of the first step
    i32 ended = 0;    // the routine has called the completion
    i16 result = 0;   // the status it returned then, returned from then on
};

// Inputs: 0 the agent, 1 the acceleration rate, 2 the top speed, 3 the
// run-up time in seconds, 4 the completion (WarpStageDone). Clears the
// agent's target on the first step and drives the ship straight ahead on a
// speed ramp from its forward speed at that step, through WarpSteer, with
// the warp-drive mode bit set every step. When the run-up time on the tick
// count is up, switches the AI off and calls the completion. Abandoned
// after its first step and before that, the destructor calls the
// completion and switches the AI off. Always returns 3.
class RWarpOut : public RLeafProcess<RWarpOut> {
public:
    static constexpr const char* kName = "RWarpOut";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RWarpOut(RRSVar* agent, RRSVar* rate, RRSVar* topSpeed, RRSVar* time, RRSVar* done,
             RRSVar* goalPoint, RRSVar* goalDirection)
        : RLeafProcess(RRSVarList(agent, rate, topSpeed, time, done),
                       RRSVarList(goalPoint, goalDirection)) {}
    ~RWarpOut() override;

    Vector3d origin;            // the ship's position at the first step
    double initialSpeed = 0.0;  // its forward speed then
    u32 started = 0;
    i32 ended = 0;
};

// The first planet, asteroid, moon or sun (in registry order, at any
// location) whose sphere of 2.5 times its radius plus twice the ship's
// radius holds x; null when none. Direction and distance are those of x
// from the body's centre (x at the centre: the direction towards the ship,
// or any direction when the ship is there as well).
SpaceObject* FindBodyContainingPoint(const RShipIA* agent, const Vector3d& x, Vector3d& direction,
                                     double& distance);
// The same over the other ships in the way (as IsDirectionClear skips them,
// and the agent's ignore-collisions ship), each grown to twice the sum of
// its radius and the ship's.
ShipRecord* FindShipContainingPoint(const RShipIA* agent, const Vector3d& x, Vector3d& direction,
                                    double& distance);
// The nearest body (grown as above) lying on the way from the ship along
// the frame's third axis, within `range` and not behind, merged with the
// agent's avoid ship (its avoid distance as radius; none when that is 0)
// when that lies on the way too. 1 with its centre and radius, else 0 with
// both zero.
int FindPathObstacle(const RShipIA* agent, const Matrix3d& frame, double range, Vector3d& centre,
                     double& radius);

// Inputs: 0 the agent, 1 the braking rate, 2 the cruise speed, 3 the
// arrival point, 4 the completion (WarpStageDone). Each step moves the
// arrival point out of any body or ship covering it (10 units clear) and
// flies towards it straight, around the sphere of the nearest obstacle on
// the way, or out of that sphere first, on a profile that stops there, the
// warp-drive mode bit set and the goal pair through WarpSteer. Arrived, the
// ship holds still; on the fifth step after the arrival the AI goes off
// and the completion runs. Abandoned before that (also before its first
// step), the destructor switches the AI off, calls the completion and
// prints "Callback for RWarpIn2 called for <ship>". Always returns 3.
class RWarpIn2 : public RLeafProcess<RWarpIn2> {
public:
    static constexpr const char* kName = "RWarpIn2";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RWarpIn2(RRSVar* agent, RRSVar* rate, RRSVar* cruiseSpeed, RRSVar* arrival, RRSVar* done,
             RRSVar* goalPoint, RRSVar* goalDirection)
        : RLeafProcess(RRSVarList(agent, rate, cruiseSpeed, arrival, done),
                       RRSVarList(goalPoint, goalDirection)) {}
    ~RWarpIn2() override;

    Vector3d heading;      // the ship's forward axis on arrival
    i16 arrived = 0;       // 1 from the arrival step on
    i32 ended = 0;         // the routine has called the completion
    i32 afterArrival = 0;  // steps since the arrival step (kept by a reset)
    Vector3d lastFar;      // the position at the first step, then while over 3000 away
};

// The plan library's timer: a leaf that runs for a number of seconds of
// real time on the host clock, then succeeds. The plans set it beside a
// manoeuvre to bound how long the manoeuvre lasts.
#pragma once

#include "ai/flight/leaf.h"
#include "host/types.h"

// The whole milliseconds of a wait of `seconds`, truncated: a negative or
// undefined time waits none, a time beyond the tick's range waits its
// longest.
u32 WaitMilliseconds(double seconds);

// Input 0: N, the seconds to wait (read as a double; 0 without an input).
// No outputs. Running (3) until N seconds have passed on the host tick
// since its first step, then succeeded (1). A reset begins a new wait on
// the next step. Time the game spends paused counts.
class RWaitNSeconds : public RLeafProcess<RWaitNSeconds> {
public:
    static constexpr const char* kName = "RWaitNSeconds";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    explicit RWaitNSeconds(RRSVar* seconds) : RLeafProcess(RRSVarList(seconds), std::nullopt) {}

    u32 begin = 0;  // host tick of the first step, ms
};

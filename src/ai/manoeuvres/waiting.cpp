#include "ai/manoeuvres/waiting.h"

#include <limits>

#include "host/clock.h"
#include "krx/core/debug.h"

u32 WaitMilliseconds(double seconds) {
    const double ms = seconds * 1000.0;
    // Also false for a time that is not a number.
    if (!(ms > 0.0)) return 0;
    constexpr double kLongest = std::numeric_limits<u32>::max();
    return ms >= kLongest ? std::numeric_limits<u32>::max() : static_cast<u32>(ms);
}

i16 RWaitNSeconds::Routine(RRSVarList* input, RRSVarList* /*output*/, RProcess* self) {
    const u32 limit = WaitMilliseconds(input ? input->GetDouble(0) : 0.0);
    const u32 now = host::ticks();
    RWaitNSeconds* me = Fields(self);
    if (!me) {
        // A plain copy of the process has no beginning time to keep.
        debug_printf("RWaitNSeconds: not a wait process\n");
        return kFailed;
    }
    if (IsFirstStep(self)) me->begin = now;
    // An unsigned difference: the tick's wrap does no harm.
    return now - me->begin < limit ? kRunning : kSucceeded;
}

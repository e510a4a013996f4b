/*
 * Scales the frame delta to seconds and keeps the last positive step in shared state for frames
 * without one.
 */
#include "ai/flight/timestep.h"

#include "krx/core/debug.h"
#include "shell/frameclock.h"

namespace {

struct TimeStep {
    double lastGood = 1.0;  // seconds
};

TimeStep g_step;

}  // namespace

double GetAITimeStep() {
    const double step = static_cast<double>(gameGetFrameDelta()) * 0.001;
    if (step > 0.0) {
        g_step.lastGood = step;
        return step;
    }
    debug_printf("WARNING: dt <= 0!\n");
    // A delta of 50 followed by 0 gives 0.05 both times.
    return g_step.lastGood;
}

void aiTimeStepReset() { g_step = TimeStep{}; }

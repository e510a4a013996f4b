/*
 * Measures the time since the last simulated step: frameClockStart samples the clock and sets the
 * delta, and frameClockEndStep marks that sample as simulated. Until it is called, the delta keeps
 * growing from frame to frame.
 */
#include "shell/frameclock.h"

#include "host/clock.h"

namespace {

struct FrameClock {
    bool haveLastTick = false;  // a simulated step has a time
    u32 lastTick = 0;
    u32 currentTick = 0;
    u32 frameDelta = 0;
    u32 frameCount = 0;
};

FrameClock g_clock;

}  // namespace

u32 frameClockStart() {
    g_clock.currentTick = host::ticks();
    if (!g_clock.haveLastTick) {
        // Makes the first delta exactly one kSimulationStep; unsigned wrap keeps this true near
        // tick 0.
        g_clock.lastTick = g_clock.currentTick - kSimulationStep;
        g_clock.haveLastTick = true;
    }
    g_clock.frameDelta = g_clock.currentTick - g_clock.lastTick;
    return g_clock.frameDelta;
}

void frameClockEndStep() { g_clock.lastTick = g_clock.currentTick; }

void frameClockCountFrame() { ++g_clock.frameCount; }

void gameResetFrameTimer() {
    g_clock.frameDelta = kSimulationStep;
    g_clock.currentTick = host::ticks();
    g_clock.lastTick = g_clock.currentTick - kSimulationStep;
    g_clock.haveLastTick = true;
}

// Leaves the new starting time to the next frameClockStart, whereas gameResetFrameTimer takes it
// at once.
void gameClearLastSimulatedTick() {
    g_clock.haveLastTick = false;
    g_clock.lastTick = 0;
    g_clock.frameDelta = kSimulationStep;
}

u32 gameGetFrameDelta() { return g_clock.frameDelta; }
u32 gameGetFrameCount() { return g_clock.frameCount; }

void frameClockReset() { g_clock = FrameClock{}; }

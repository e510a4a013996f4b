// A trace of the steps that the game's main function and the frame tick
// take, in order. Nothing is recorded unless a sink is set; tests set one
// to check the order of start-up, shutdown and the tick.
#pragma once

using StepTraceSink = void (*)(const char* step);
void setStepTraceSink(StepTraceSink sink);
void traceStep(const char* step);
// Whether a sink records the steps.
bool stepTraceRecorded();

// Records the call's text, then makes the call; the value is the call's.
#define GAME_STEP(call) (traceStep(#call), call)

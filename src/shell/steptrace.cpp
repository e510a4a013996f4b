/*
 * Forwards each step's text to one global sink, or drops it.
 */
#include "shell/steptrace.h"

namespace {
StepTraceSink g_sink = nullptr;
}

void setStepTraceSink(StepTraceSink sink) { g_sink = sink; }

void traceStep(const char* step) {
    if (g_sink) g_sink(step);
}

bool stepTraceRecorded() { return g_sink != nullptr; }

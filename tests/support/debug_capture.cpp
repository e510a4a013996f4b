/*
 * Collects debug texts in one shared state, which the sink appends to and the readers query; texts
 * run together with no separator added.
 */
#include "support/debug_capture.h"

namespace testsupport {

namespace {

struct DebugCaptureState {
    std::string text;
    int messages = 0;
    DebugSink alsoTo = nullptr;
};

DebugCaptureState& state() {
    static DebugCaptureState s;
    return s;
}

}  // namespace

int debugCaptureSink(const char* text) {
    DebugCaptureState& s = state();
    s.text += text;
    ++s.messages;
    if (s.alsoTo) s.alsoTo(text);
    return 0;
}

void captureDebugOutput(DebugSink alsoTo) {
    clearDebugLog();
    state().alsoTo = alsoTo;
    debug_set_output(debugCaptureSink);
}

std::string& debugLog() { return state().text; }

bool debugLogHas(std::string_view text) { return state().text.find(text) != std::string::npos; }

int debugMessageCount() { return state().messages; }

void clearDebugLog() {
    state().text.clear();
    // The forwarding sink stays set here; only captureDebugOutput() changes it, and calling that
    // without an argument ends forwarding.
    state().messages = 0;
}

}  // namespace testsupport

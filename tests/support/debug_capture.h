// The debug channel as the tests read it: one sink that keeps every text
// the channel hands it, in order, until the next clear.
#pragma once

#include <string>
#include <string_view>

#include "krx/core/debug.h"

namespace testsupport {

// Empties the capture and sends the debug channel to it. With `alsoTo`,
// every text also goes on to that sink (a test that keeps what the game's
// own sink shows).
void captureDebugOutput(DebugSink alsoTo = nullptr);

// Everything captured since the last captureDebugOutput() or clear(); a
// test may clear it between steps.
std::string& debugLog();
bool debugLogHas(std::string_view text);
// How many texts the channel handed over (one per debug_printf).
int debugMessageCount();
void clearDebugLog();

// The capture's sink itself, for other text hooks (the script
// interpreter's output).
int debugCaptureSink(const char* text);

}  // namespace testsupport

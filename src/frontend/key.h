// Key functions, key lists and the key dispatcher.
// Stand-in until the module is built: every function does nothing and
// reports success. Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

#include <vector>

void keyInitFunctionTable();
void keyReset();
void keyShutdown();
void keyDispatch(int key);
// Turns the game's key dispatch and the platform keyboard on or off.
// The stand-in records the calls: every argument since the last reset.
void keyEnableDispatch(int enable);
const std::vector<int>& keyEnableDispatchCalls();
// Suspends (1) or resumes (0) the key dispatch. The stand-in records the
// arguments since the last reset.
void keySuspendDispatch(int on);
const std::vector<int>& keySuspendDispatchCalls();
void keyStandInReset();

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
void keyStandInReset();

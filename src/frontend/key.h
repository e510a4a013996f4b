// Key functions, key lists and the key dispatcher.
// Stand-in until the module is built: every function does nothing and
// reports success. Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

#include <string>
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
// The key bindings ("custom.kbf"), entered with space flight.
void keyLoadBindings();
// Closes any open key submenu.
void keyResetSubmenu();
// Runs the running script's exit-mission callback.
void keyExitMission();
// The full-screen message-history screen (modal).
void doHistoryInterface();
// The names of the four above, in the order they were called (tests).
const std::vector<std::string>& keyStandInCalls();
void keyStandInReset();

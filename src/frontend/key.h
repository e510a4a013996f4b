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

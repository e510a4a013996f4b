// Key functions, key lists and the key dispatcher.
// Stand-in until the module is built: every function does nothing and
// reports success; the calls that scripts make (the exit-mission callback
// and the script key submenu) are recorded. Listed under "Stand-ins" in
// docs/STANDINS.md.
#pragma once

#include <string>
#include <vector>

#include "host/types.h"

struct ScriptProgram;

void keyInitFunctionTable();
void keyReset();
void keyShutdown();
void keyDispatch(int key);

// What the exit-mission key runs.
void keySetExitMissionCallback(ScriptProgram* program, u32 procedure);
// The script key submenu: opened with a title when none is open; up to 10
// keys, each running a procedure of the program with one argument (its
// tag and value; the text of a string is copied, since the script's own
// copy goes once the operation returns), its label drawn in the colour;
// then shown.
void keySubmenuStart(const char* title);
int keySubmenuAdd(int key, const char* label, ScriptProgram* program, u32 procedure, u16 argTag,
                  u32 argValue, const char* argText, float red, float green, float blue);
void keySubmenuShow();
// The stand-in's log of those calls and the result of keySubmenuAdd.
struct KeyStandIn {
    std::vector<std::string> calls;
    int addResult = 0;
};
KeyStandIn& keyStandIn();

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
// The fire keys work (1) or not (0); the stand-in keeps the last state,
// 1 at the start (keyFireKeysEnabled).
void keySetFireKeysEnabled(int on);
int keyFireKeysEnabled();
// The names of the three above them, in the order they were called (tests).
const std::vector<std::string>& keyStandInCalls();
void keyStandInReset();

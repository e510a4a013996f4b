// Key functions, key lists and the key dispatcher.
// Stand-in until the module is built: every function does nothing and
// reports success; the exit-mission callback, the key lists and the
// submenu that the script key sets use are recorded, the fire-key flag is
// kept, and a script key's procedure is called. Listed under "Stand-ins"
// in docs/STANDINS.md.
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
// The stand-in's log of its calls ("keySetExitMissionCallback(7)",
// "keyInstall(65,144)" ...), the answer of keyStackDepth and the fire-key
// flag.
struct KeyStandIn {
    std::vector<std::string> calls;
    int stackDepth = 1;
    int fireKeysEnabled = 1;
};
KeyStandIn& keyStandIn();

// The fire keys work (1, at start) or not; every full-screen screen turns
// them off while it is up.
void keySetFireKeysEnabled(int on);
// Lists on the key stack (the stand-in answers keyStandIn().stackDepth).
int keyStackDepth();
// A key list: a function number (-1 none) per key code.
struct KeyList {
    std::vector<int> entries;
};
// A list of n entries, all -1 (the stand-in keeps it until its reset).
KeyList* keyAllocList(int entries);
// Binds a key code of the list to a function number.
void keyInstall(KeyList* list, int code, int function);
// The key codes that the next installs bind are recorded for a submenu.
void keyRecordInstalls();
// A submenu's close timer cancelled, its title (copied), no resource.
void keySubmenuPrepare(const char* title);
// A key-function slot's name (copied) and 15-bit colour.
void keySetFunctionItem(int slot, const char* name, u16 colour);
// Shows a filled list as a submenu of the bridge panel.
void keySubmenuOpen(KeyList* list, int refresh);
// Calls the procedure with one argument of the tag (an integer or a
// float's bits in `value`, a string's text in `text`).
void keyScriptCall(ScriptProgram* program, u32 procedure, u16 tag, u32 value, const char* text);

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
// Closes any open key submenu and clears the script keys.
void keyResetSubmenu();
// Runs the running script's exit-mission callback.
void keyExitMission();
// The names of the three above, in the order they were called (tests).
const std::vector<std::string>& keyStandInCalls();
void keyStandInReset();

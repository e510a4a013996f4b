// Key functions, key lists and the key dispatcher.
// Stand-in until the module is built: the table holds names, colours and
// the handlers a test sets; the key lists and their stack (with the
// install record) work as the real ones; keyReset pushes one empty list;
// the dispatcher, the bindings and the rest do nothing and report success;
// the exit-mission callback and the calls the script key sets make are
// recorded, the fire-key flag is kept, and a script key's procedure is
// called. Listed under "Stand-ins" in docs/STANDINS.md.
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
// "keyInstall(65,144)" ...) and the fire-key flag.
struct KeyStandIn {
    std::vector<std::string> calls;
    int fireKeysEnabled = 1;
};
KeyStandIn& keyStandIn();

// The fire keys work (1, at start) or not; every full-screen screen turns
// them off while it is up.
void keySetFireKeysEnabled(int on);

constexpr int kKeyFunctionCount = 161;  // function numbers 0-160
constexpr int kAsciiListSize = 541;     // key codes 0-540
constexpr int kKeyStackMax = 10;
constexpr u16 kKeyColourGreen = 992;  // 15-bit RGB, the colour of every slot at start

using KeyHandler = void (*)();

// A slot of the key-function table.
struct KeyFunction {
    KeyHandler handler = nullptr;  // null: an empty slot
    bool named = false;
    std::string name;  // shown in submenus
    int listType = 0;
    u16 colour = kKeyColourGreen;  // 15-bit RGB
};
// The slot, or null outside 0-160.
const KeyFunction* keyFunction(int function);
// Name (copied; null clears it) and 15-bit colour of a slot.
void keySetFunctionItem(int slot, const char* name, u16 colour);
void keySetFunctionName(int slot, const char* name);
// -1: the number is -1; 0: no handler (or not 0-160); 1: called.
int keyCallFunction(int function);
// The stand-in's table has no handlers of its own: a test gives them.
void keyStandInSetHandler(int slot, KeyHandler handler);

// A key list: a function number (-1 none) per key code.
struct KeyList {
    std::vector<int> entries;
};
// A list of n entries, all -1; the caller owns it until it is pushed and
// frees it with keyFreeList.
KeyList* keyAllocList(int entries);
void keyFreeList(KeyList* list);
// Binds a key code of the list to a function number; while recording the
// code goes into the install record.
void keyInstall(KeyList* list, int code, int function);
// Pushes a list (the stack owns it; false at depth 10, the caller still
// owns it); pops the top one back to the caller (the install record is
// emptied), null at depth 0.
bool keyStackPush(KeyList* list);
KeyList* keyStackPop();
KeyList* keyStackTop();
int keyStackDepth();
// The key codes that the next installs bind are recorded for a submenu,
// until recording stops.
void keyRecordInstalls();
void keyStopRecording();
const std::vector<int>& keyInstallRecord();
// A key's display name: a printable character as itself, "???" for others.
std::string keyAsciiName(int code);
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
// Runs the running script's exit-mission callback.
void keyExitMission();
// The full-screen message-history screen (modal).
void doHistoryInterface();
// The names of the three above, in the order they were called (tests).
const std::vector<std::string>& keyStandInCalls();
void keyStandInReset();

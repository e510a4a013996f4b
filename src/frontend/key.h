// Key functions, key lists and the key dispatcher.
//
// Every action the player takes with a key or a joystick button in space
// flight is a numbered key function: a slot of one table of 161 (handlers
// in frontend/keyfunc.h). Keys reach functions through key lists, arrays
// of function numbers (-1: none) indexed by a key code:
//   - ASCII lists, indexed by the code a typed key produces (0-540: the
//     layout's characters 0-255, 256 + the extended code of a special key,
//     the keypad 512-526, Alt 527, Ctrl 528, joystick buttons and hat
//     529-540), on a stack of at most 10 (submenus push their own); the top
//     one is consulted;
//   - one DIRECT and one SHIFT list, indexed by the scan code of a key held
//     down (0-255; joystick controls 256-267), the SHIFT list while a Shift
//     key is down.
// keyDispatch runs once per step of the main loop: held keys act at once
// and then every 100 ms (however often it runs), joystick buttons, then the
// typed key, then the player ship's rotation decays.
//
// Life cycle: keyInitFunctionTable and keyReset at start (one empty ASCII
// list); keyLoadBindings (frontend/keybind.h) on entering space flight,
// keyReset on leaving it; keyShutdown at the end.
#pragma once

#include <string>
#include <vector>

#include "host/types.h"

struct ScriptProgram;
struct ShipRecord;

constexpr int kKeyFunctionCount = 161;  // function numbers 0-160
constexpr int kAsciiListSize = 541;     // key codes 0-540
constexpr int kScanListSize = 268;      // scan codes 0-267
constexpr int kKeyStackMax = 10;
constexpr int kKeyGroupCount = 6;
constexpr u16 kKeyColourGreen = 992;  // 15-bit RGB, the colour of every slot at start

// List types of a function: the list it is bound in.
constexpr int kListNone = 0;  // not bound by the player (submenu items, internal)
constexpr int kListAscii = 1;
constexpr int kListDirect = 2;
constexpr int kListShift = 3;

// Key codes the dispatcher knows.
constexpr int kKeyCodeJoystickFirst = 529;  // joystick button 1
constexpr int kControlJoystickFirst = 256;  // its control (scan) code
constexpr int kScanLeftShift = 42;
constexpr int kScanRightShift = 54;
constexpr int kScanLeftCtrl = 29;
constexpr int kScanRightCtrl = 157;
constexpr int kScanLeftAlt = 56;
constexpr int kScanRightAlt = 184;

using KeyHandler = void (*)();

struct KeyFunction {
    KeyHandler handler = nullptr;  // null: an empty slot
    bool named = false;            // has a name
    std::string name;              // shown on the key page, the help screen and submenus
    int listType = kListNone;
    u16 colour = kKeyColourGreen;  // 15-bit RGB, red in bits 10-14
};

// A key list: a function number (-1 none) per key code.
struct KeyList {
    std::vector<int> entries;
};

// Whether a function number is one of the table's, and the function a key
// list gives a code (-1 for none, a code outside the list or no list).
bool keyFunctionValid(int function);
int keyListEntry(const KeyList* list, int code);

// A group of functions for the key page and the help screen.
struct KeyGroup {
    bool named = false;
    std::string name;
    std::vector<int> functions;
};

// ---- the table ----------------------------------------------------------------------------

// Builds the table (handlers, list types, names from the string database
// "zor_"; a name the database lacks stays unset) and the groups; registers
// the ship-died routine that closes a submenu whose resource's ship died;
// makes the keyboard pass the keypad on as scan codes; builds the s2a table.
void keyInitFunctionTable();
// Frees all lists and pushes one empty ASCII list (DIRECT and SHIFT
// absent); the first call registers keyProgramExited with the script
// library (once, not once per flight).
void keyReset();
// Frees the lists, removes the exit hook and the ship-died routine, frees
// the s2a table, the names and the groups.
void keyShutdown();

// The slot, or null outside 0-160.
const KeyFunction* keyFunction(int function);
// Name (copied; null clears it) and 15-bit colour of a slot (the submenus
// and script keys set them).
void keySetFunctionItem(int slot, const char* name, u16 colour);
void keySetFunctionName(int slot, const char* name);
void keySetFunctionListType(int function, int type);
int keyGroupCount();
const KeyGroup* keyGroup(int index);

// -1: the number is -1, nothing called; 0: no handler (or the number is
// not 0-160); 1: the handler was called.
int keyCallFunction(int function);

// ---- the lists ------------------------------------------------------------------------------

// A list of n entries, all -1; the caller owns it until it is pushed or
// handed over, and frees it with keyFreeList.
KeyList* keyAllocList(int entries);
void keyFreeList(KeyList* list);
// Binds a key code of a list. A code outside the list or a function that
// is neither -1 nor 0-160 is refused with a debug line; an entry already
// bound is reported and overwritten. While recording, the code is added
// to the install record (up to 541 codes).
void keyInstall(KeyList* list, int code, int function);
// Pushes an ASCII list: the stack takes it over and it becomes the one
// consulted; joystick buttons (529-532, 537-540) unbound in it take the
// binding of the list below (the hat does not). At depth 10 the push is
// refused with "KeyStack overflow": false, and the caller still owns it.
bool keyStackPush(KeyList* list);
// The top list, handed back to the caller (the install record is emptied),
// or null with "KeyStack underflow" at depth 0.
KeyList* keyStackPop();
KeyList* keyStackTop();
int keyStackDepth();
// Pops and frees every stacked list, frees DIRECT and SHIFT.
void keyFreeLists();
KeyList* keyDirectList();
KeyList* keyShiftList();
// The DIRECT and SHIFT lists taken over (the old ones freed).
void keyTakeScanLists(KeyList* direct, KeyList* shift);

// The install record: keyRecordInstalls empties it and turns recording
// on, keyStopRecording turns it off.
void keyRecordInstalls();
void keyStopRecording();
const std::vector<int>& keyInstallRecord();

// ---- dispatch -------------------------------------------------------------------------------

// One step: `key` is the typed key code or -1.
void keyDispatch(int key);
// A held joystick control (256-267) through the DIRECT list when the
// repeat is due; true when it served the typed key (`code` 529-540).
bool keyHandleKey(int control, int typed, int code, bool due);
// The fire keys (read by the fire functions) work (1, at start) or not;
// every full-screen screen turns them off while it is up.
void keySetFireKeysEnabled(int on);
int keyFireKeysEnabled();
// Non-zero: dispatch off; zero: dispatch on and the keyboard buffer
// cleared. Shares the flag with keyEnableDispatch: the last call wins.
void keySuspendDispatch(int on);
// Non-zero: the keyboard on and cleared, dispatch on; zero: the keyboard
// and dispatch off.
void keyEnableDispatch(int enable);
int keyDispatchEnabled();
// The dispatch flag alone, the keyboard untouched (the bindings' loading).
void keySetDispatchFlag(int on);
// The turning functions mark the rotation touched: it does not decay on
// that step.
void keyMarkRotationTouched();
// The player ship's commanded rotation rates move toward 0 by one step of
// its MaxAngularAcceleration: axis 2 always, axes 0 and 1 when `allAxes`.
void keyDecayShipRotation(bool allAxes);

// ---- script calls -----------------------------------------------------------------------------

// The procedure that the exit-mission function runs (script operation
// "SetExitMissionCallback"); forgotten when its program exits.
void keySetExitMissionCallback(ScriptProgram* program, u32 procedure);
// Runs it as an interrupt to completion; without one a message box says so.
void keyExitMission();
void keyProgramExited(ScriptProgram* program);
// The stored callback (tests): false when none.
bool keyExitMissionCallback(ScriptProgram** program, u32* procedure);
// Calls the procedure with one argument made from a script value tag: a
// string (0x9001, 0x9801; `text`), a float (0xA001; its bits in `value`)
// or an integer (0xC001). Another tag is reported and passed as the
// integer `value`.
void keyScriptCall(ScriptProgram* program, u32 procedure, u16 tag, u32 value, const char* text);

// Frees everything and forgets the table (tests).
void keyModuleReset();

/*
 * Turns keys and joystick buttons into calls of numbered handlers. A table gives each function
 * number its handler, name and list type, and lists indexed by key code hold the numbers; table,
 * lists and dispatch flags all sit in the shared g_key object. keyInitFunctionTable fills the
 * table and keyReset supplies the first list, so both come before keyDispatch has anything to
 * call. A dispatch step goes to the held keys, then the joystick buttons, then the typed key, and
 * ends early once a stage has served the typed key. Handlers run inside that walk and may replace
 * the lists under it.
 */
#include "frontend/key.h"

#include <array>
#include <cmath>

#include "frontend/hooks.h"
#include "frontend/keyfunc.h"
#include "frontend/scancode.h"
#include "frontend/submenu.h"
#include "host/clock.h"
#include "krx/core/debug.h"
#include "krx/files/strings.h"
#include "krx/input/keyboard.h"
#include "krx/ui/dialog.h"
#include "krx/ui/wmdraw.h"
#include "script/intlib.h"
#include "script/intrpret.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "station/scriptkey.h"
#include "toolkit/controls.h"

namespace {

constexpr u32 kRepeatMs = 100;
// Only scan codes 0-255 are walked as held keys; entries 256-267 of the same lists are reached
// through keyHandleKey instead.
constexpr int kKeysDownTable = 256;
constexpr int kRecordMax = kAsciiListSize;

// The joystick buttons that a pushed list takes over from the list below:
// buttons 1-4 and 5-8 (the hat, 533-536, not).
constexpr int kCarriedButtons[] = {529, 530, 531, 532, 537, 538, 539, 540};
// The button controls in the order the dispatcher asks them.
constexpr int kButtonControls[] = {256, 257, 258, 259, 264, 265, 266, 267};

// The groups by the "zor_" entry of their names.
struct GroupSpec {
    int nameEntry;
    std::vector<int> functions;
};
// The position here is the group index that keyGroup takes, and it differs from the name entry:
// the third group is named by entry 3 and the fourth by entry 1. Within a group the order matters
// too, since the key page sorts its rows by it.
const GroupSpec kGroups[kKeyGroupCount] = {
    {0, {45, 44, 41, 42, 43, 39, 46, 133}},
    {2, {24, 2, 0, 1, 159, 156, 158, 157, 160}},
    {3, {20, 19}},
    {1, {120, 22, 132, 121, 47, 36, 115, 116, 35, 21, 34}},
    {4, {117, 118, 119, 16, 17}},
    {5, {5, 6, 13, 14, 12, 11, 15, 3, 4, 7, 8, 9, 10}},
};

constexpr const char* kNoExitProgram = "You're bummed.  No exit prog defined.";
constexpr int kNoExitX = 160, kNoExitY = 200;

// The list pointers in here are owning but raw, so overwriting or clearing this object without
// keyFreeLists first would leak every list.
struct KeyState {
    std::array<KeyFunction, kKeyFunctionCount> table{};
    std::vector<KeyGroup> groups;
    std::vector<KeyList*> stack;  // bottom first
    // DIRECT and SHIFT stay null until keyTakeScanLists hands them over; while DIRECT is null,
    // joystick buttons do nothing either.
    KeyList* direct = nullptr;
    KeyList* shift = nullptr;
    // Bumped whenever a list is freed or the stack changes, so that a
    // walk over a list stops when a handler replaced it.
    u32 generation = 0;
    bool dispatchEnabled = true;
    bool fireKeysEnabled = true;
    // Tick count from which held keys act again; starting at 0 makes the very first step due.
    u32 nextRepeat = 0;
    // Cleared at the start of each dispatch step and set by handlers during it, so it only ever
    // speaks for the current step.
    bool rotationTouched = false;
    bool recording = false;
    std::vector<int> record;
    bool hasExitCallback = false;
    // A handle is kept instead of the program pointer, and it is resolved again at the moment the
    // callback is run.
    u32 exitProgram = 0;  // program handle
    u32 exitProcedure = 0;
    bool exitHookRegistered = false;
    bool diedRegistered = false;
};

KeyState g_key;

// A null name and an empty one both leave empty text, so callers must test `named` to tell them
// apart.
void setName(KeyFunction& slot, const char* name) {
    slot.named = name != nullptr;
    slot.name = name ? name : "";
}

// Closes the submenu (and clears the script keys) when the dying ship owns
// the resource that the open submenu adjusts.
void keyShipDied(ShipRecord* ship) {
    const ShipResource* resource = keySubmenuResource();
    if (!ship || !resource || resource->ship != ship) return;
    keyResetSubmenu();
    keyScriptClear();
}

// The pointers are nulled after the free because the dispatcher tests them for null before it
// reads a list.
void freeScanLists() {
    keyFreeList(g_key.direct);
    keyFreeList(g_key.shift);
    g_key.direct = nullptr;
    g_key.shift = nullptr;
    ++g_key.generation;
}

// Whether the repeat is due. The next repeat time lies at most 100 ms
// ahead, so a larger distance means the tick count has wrapped.
bool repeatDue(u32 now) { return now >= g_key.nextRepeat || g_key.nextRepeat - now > kRepeatMs; }

// Right Alt and Right Ctrl act as the left ones for held keys.
int foldRight(int scan) {
    if (scan == kScanRightAlt) return kScanLeftAlt;
    if (scan == kScanRightCtrl) return kScanLeftCtrl;
    return scan;
}

// Step 3 of the dispatch: the keyboard keys held down. True when the
// dispatch ends here.
bool dispatchHeldKeys(int typed, u32 now, bool due) {
    // The number of keys down bounds the walks below: with two keys held, a walk stops after the
    // second one it meets and does not scan all 256 entries.
    const int count = kbKeysDown();
    if (count == 0) return false;
    const u8* down = kbKeyDownTable();
    const int typedScan = typed >= 0 ? kb_scan_code_of(typed) : -1;
    const bool shifted = down[kScanLeftShift] || down[kScanRightShift];
    // Points at the member of g_key, not at the list, so the walk reads whichever list is
    // installed at that moment.
    KeyList* const* chosen = shifted ? &g_key.shift : &g_key.direct;
    if (!*chosen) return false;
    if (!due) {
        // A held key that is bound acts only on the repeat, never also as
        // the typed key.
        int met = 0;
        for (int scan = 0; scan < kKeysDownTable && met < count; ++scan) {
            if (!down[scan]) continue;
            ++met;
            const int m = foldRight(scan);
            const int f = keyListEntry(*chosen, m);
            if (keyFunctionValid(f) && g_key.table[static_cast<size_t>(f)].handler &&
                m == typedScan)
                return true;
        }
        return false;
    }
    // Set before the handlers run, so the next repeat is counted from the start of this step
    // however long they take.
    g_key.nextRepeat = now + kRepeatMs;
    const u32 generation = g_key.generation;
    bool served = false;
    int met = 0;
    for (int scan = 0; scan < kKeysDownTable && met < count; ++scan) {
        if (!down[scan]) continue;
        ++met;
        const int m = foldRight(scan);
        const int f = keyListEntry(*chosen, m);
        if (f == -1) continue;
        // The left key's code is looked up and compared for the right Alt and Ctrl, so a held
        // right Alt (184) runs whatever entry 56 names.
        const int r = keyCallFunction(f);
        if (r == 0) debug_printf("Call to unassigned function %d(%c)\n", m, m);
        // Only a held key that is also the typed one ends the step. Other held keys still act, and
        // the typed key goes on to the later stages.
        if (r == 1 && m == typedScan) served = true;
        // A handler that replaced the lists ends the walk.
        if (g_key.generation != generation) return true;
    }
    return served;
}

}  // namespace

bool keyFunctionValid(int function) { return function >= 0 && function < kKeyFunctionCount; }

int keyListEntry(const KeyList* list, int code) {
    if (!list || code < 0 || code >= static_cast<int>(list->entries.size())) return -1;
    return list->entries[static_cast<size_t>(code)];
}

// ---- the table ----------------------------------------------------------------------------

void keyInitFunctionTable() {
    // Slots are emptied first, so a slot without a name entry ends up unnamed even when the table
    // is built a second time.
    for (KeyFunction& slot : g_key.table) slot = KeyFunction{};
    keySubmenuForgetMode();
    // The flag keeps a repeated call from registering the routine twice; keyShutdown clears it, so
    // a later start registers again.
    if (!g_key.diedRegistered) {
        shipDiedCallback(keyShipDied);
        g_key.diedRegistered = true;
    }
    kb_disable_numpad();
    scanCodeInit();
    const KeySlot* slots = keySlotTable();
    for (int f = 0; f < kKeyFunctionCount; ++f) {
        KeyFunction& slot = g_key.table[static_cast<size_t>(f)];
        slot.handler = slots[f].handler;
        slot.listType = slots[f].listType;
        if (slots[f].nameEntry >= 0) setName(slot, stringsGet("zor_", slots[f].nameEntry));
    }
    // Groups are appended below, so without this a second call would double them.
    g_key.groups.clear();
    for (const GroupSpec& spec : kGroups) {
        KeyGroup group;
        const char* name = stringsGet("zor_", spec.nameEntry);
        group.named = name != nullptr;
        group.name = name ? name : "";
        group.functions = spec.functions;
        g_key.groups.push_back(std::move(group));
    }
}

// The stack is empty after the free, so this push cannot be refused and the new list always finds
// an owner. With DIRECT and SHIFT gone, held keys and buttons do nothing until bindings are
// loaded.
void keyReset() {
    keyFreeLists();
    keyStackPush(keyAllocList(kAsciiListSize));
    if (!g_key.exitHookRegistered) {
        intlibAddExitHook(keyProgramExited);
        g_key.exitHookRegistered = true;
    }
}

// Lists go before the table they refer to, and each hook is removed only if its flag says it was
// registered, so calling this twice does no harm to the hooks.
void keyShutdown() {
    keyFreeLists();
    if (g_key.exitHookRegistered) {
        intlibRemoveExitHook(keyProgramExited);
        g_key.exitHookRegistered = false;
    }
    if (g_key.diedRegistered) {
        shipRemoveDiedCallback(keyShipDied);
        g_key.diedRegistered = false;
    }
    scanCodeShutdown();
    for (KeyFunction& slot : g_key.table) slot = KeyFunction{};
    g_key.groups.clear();
}

const KeyFunction* keyFunction(int function) {
    return keyFunctionValid(function) ? &g_key.table[static_cast<size_t>(function)] : nullptr;
}

// The pointer from keyFunction sees this change at once, because it points into the table and is
// not a copy.
void keySetFunctionItem(int slot, const char* name, u16 colour) {
    if (!keyFunctionValid(slot)) return;
    setName(g_key.table[static_cast<size_t>(slot)], name);
    g_key.table[static_cast<size_t>(slot)].colour = colour;
}

void keySetFunctionName(int slot, const char* name) {
    if (keyFunctionValid(slot)) setName(g_key.table[static_cast<size_t>(slot)], name);
}

void keySetFunctionListType(int function, int type) {
    if (keyFunctionValid(function)) g_key.table[static_cast<size_t>(function)].listType = type;
}

int keyGroupCount() { return static_cast<int>(g_key.groups.size()); }

const KeyGroup* keyGroup(int index) {
    if (index < 0 || index >= keyGroupCount()) return nullptr;
    return &g_key.groups[static_cast<size_t>(index)];
}

// The three results matter to the dispatcher: -1 is a silent miss, 0 earns a debug line, and only
// 1 can count as serving a key.
int keyCallFunction(int function) {
    if (function == -1) return -1;
    if (!keyFunctionValid(function)) return 0;
    KeyHandler handler = g_key.table[static_cast<size_t>(function)].handler;
    if (!handler) return 0;
    handler();
    return 1;
}

// ---- the lists ------------------------------------------------------------------------------

KeyList* keyAllocList(int entries) {
    auto* list = new KeyList;
    // A negative count gives an empty list, in which every lookup yields -1 and every install is
    // refused.
    list->entries.assign(static_cast<size_t>(entries > 0 ? entries : 0), -1);
    return list;
}

void keyFreeList(KeyList* list) { delete list; }

void keyInstall(KeyList* list, int code, int function) {
    if (!list || code < 0 || code >= static_cast<int>(list->entries.size())) {
        debug_printf("Key code %d outside its key list, not installed.\n", code);
        return;
    }
    if (function != -1 && !keyFunctionValid(function)) {
        debug_printf("Key function %d does not exist, key %d not installed.\n", function, code);
        return;
    }
    int& entry = list->entries[static_cast<size_t>(code)];
    if (entry != -1) debug_printf("Key already installed %d (%c), overwriting.\n", code, code);
    entry = function;
    // Binding the same code twice records it twice, and installing -1 is recorded as well. The cap
    // bounds the record if recording is left on; codes past it are still bound, just not noted.
    if (g_key.recording && static_cast<int>(g_key.record.size()) < kRecordMax)
        g_key.record.push_back(code);
}

bool keyStackPush(KeyList* list) {
    if (!list) return false;
    if (static_cast<int>(g_key.stack.size()) >= kKeyStackMax) {
        debug_printf("KeyStack overflow!!!!!!!!!!!!!!!!!!!\n");
        return false;
    }
    // Taken before the push, since afterwards back() is the new list itself.
    KeyList* below = g_key.stack.empty() ? nullptr : g_key.stack.back();
    g_key.stack.push_back(list);
    ++g_key.generation;
    if (!below) return true;
    // Joystick buttons stay bound in every submenu.
    for (int code : kCarriedButtons) {
        // The function number is copied, so a later change in the list below does not reach this
        // one. Each list copies from its direct neighbour, which carries a button up through
        // several pushes: bound to 20 at the bottom, 529 gives 20 at depth 3 unless a list in
        // between binds it otherwise.
        const int inherited = keyListEntry(below, code);
        if (keyListEntry(list, code) == -1 && inherited != -1) keyInstall(list, code, inherited);
    }
    return true;
}

KeyList* keyStackPop() {
    if (g_key.stack.empty()) {
        debug_printf("KeyStack underflow!!!!!!!!!!!!!!!!!\n");
        return nullptr;
    }
    KeyList* top = g_key.stack.back();
    g_key.stack.pop_back();
    // The record describes installs made for the list just removed, so it goes with it; the
    // recording switch itself stays as it was.
    g_key.record.clear();
    ++g_key.generation;
    return top;
}

KeyList* keyStackTop() { return g_key.stack.empty() ? nullptr : g_key.stack.back(); }
int keyStackDepth() { return static_cast<int>(g_key.stack.size()); }

void keyFreeLists() {
    while (!g_key.stack.empty()) keyFreeList(keyStackPop());
    freeScanLists();
}

KeyList* keyDirectList() { return g_key.direct; }
KeyList* keyShiftList() { return g_key.shift; }

// The comparisons let a caller pass a list that is already installed without having it freed under
// it. Null is accepted and leaves that list absent.
void keyTakeScanLists(KeyList* direct, KeyList* shift) {
    if (direct != g_key.direct) keyFreeList(g_key.direct);
    if (shift != g_key.shift) keyFreeList(g_key.shift);
    g_key.direct = direct;
    g_key.shift = shift;
    ++g_key.generation;
}

void keyRecordInstalls() {
    g_key.record.clear();
    g_key.recording = true;
}

void keyStopRecording() { g_key.recording = false; }
const std::vector<int>& keyInstallRecord() { return g_key.record; }

// ---- dispatch -------------------------------------------------------------------------------

void keyDispatch(int key) {
    if (!g_key.dispatchEnabled) return;
    // The time is sampled once, and the `due` made from it serves all stages. dispatchHeldKeys
    // moves nextRepeat on, so asking again later in the step would give another answer.
    const u32 now = host::ticks();
    g_key.rotationTouched = false;
    const bool due = repeatDue(now);

    if (dispatchHeldKeys(key, now, due)) return;

    // Every held button acts on this pass, also those after the one whose
    // own code was typed; the typed code is then served.
    bool served = false;
    // The code handed over is 529 plus the control's distance from 256: control 258 pairs with 531
    // and control 264 with 537. DIRECT is looked up afresh for each button, so a handler that
    // freed it simply ends the buttons' effect.
    for (int control : kButtonControls)
        if (keyHandleKey(control, key, kKeyCodeJoystickFirst + (control - kControlJoystickFirst),
                         due))
            served = true;
    if (served) return;

    // Without a list the step ends here, before the rotation decay as well.
    if (g_key.stack.empty()) return;
    if (key >= 0 && key < kAsciiListSize) {
        const int r = keyCallFunction(keyListEntry(g_key.stack.back(), key));
        if (r == 0) debug_printf("Call to unassigned function %d(%c)\n", key, key);
    }

    // With the joystick off all three axes decay; with it on, only axis 2 does. Steps that ended
    // earlier, for instance because a held key served the typed one, leave the rotation alone.
    if (due && !g_key.rotationTouched)
        keyDecayShipRotation(frontendGameHooks().joystickEnabled() == 0);
}

bool keyHandleKey(int control, int typed, int code, bool due) {
    if (!isControlDown(control) || !g_key.direct || !due) return false;
    const int f = keyListEntry(g_key.direct, control);
    if (f == -1) return false;
    const int r = keyCallFunction(f);
    if (r == 0) {
        debug_printf("Call to unassigned function %d(%c)\n", control, control);
        return false;
    }
    // The handler has run either way; the result only says whether the typed code was this same
    // button, in which case it must not be served again.
    return typed == code && r == 1;
}

void keySetFireKeysEnabled(int on) { g_key.fireKeysEnabled = on != 0; }
int keyFireKeysEnabled() { return g_key.fireKeysEnabled ? 1 : 0; }

void keySuspendDispatch(int on) {
    if (on) {
        g_key.dispatchEnabled = false;
        return;
    }
    g_key.dispatchEnabled = true;
    // Drops what was typed while dispatch was off, which would otherwise be served on the next
    // steps.
    kb_clear();
}

void keyEnableDispatch(int enable) {
    if (enable) {
        kb_enable();
        kb_clear();
        g_key.dispatchEnabled = true;
        return;
    }
    kb_disable();
    g_key.dispatchEnabled = false;
}

int keyDispatchEnabled() { return g_key.dispatchEnabled ? 1 : 0; }
void keySetDispatchFlag(int on) { g_key.dispatchEnabled = on != 0; }

void keyMarkRotationTouched() { g_key.rotationTouched = true; }

void keyDecayShipRotation(bool allAxes) {
    ShipRecord* ship = shipGetPlayer();
    if (!ship) return;
    for (int axis = allAxes ? 0 : 2; axis < 3; ++axis) {
        float& rate = ship->angularVelocity[axis];
        const float step = ship->maxAngularAcceleration[axis];
        // Snapping to zero within one step prevents swinging around it. With a step of 0.25, a
        // rate of 0.75 goes to 0.5, then 0.25, then 0; a rate of -0.75 climbs the same way.
        if (std::fabs(rate) <= step)
            rate = 0.0f;
        else
            rate += rate > 0.0f ? -step : step;
    }
}

// ---- script calls -----------------------------------------------------------------------------

void keySetExitMissionCallback(ScriptProgram* program, u32 procedure) {
    g_key.hasExitCallback = program != nullptr;
    g_key.exitProgram = interpretProgramHandle(program);
    g_key.exitProcedure = procedure;
}

void keyExitMission() {
    // A program whose handle no longer resolves is treated like no callback at all and leads to
    // the message box.
    ScriptProgram* program =
        g_key.hasExitCallback ? interpretProgramFromHandle(g_key.exitProgram) : nullptr;
    if (!program) {
        dlg_message(kNoExitProgram, kNoExitX, kNoExitY, kColourScheme4);
        return;
    }
    interpretInterruptNow(program, g_key.exitProcedure);
}

void keyProgramExited(ScriptProgram* program) {
    // Called for each exiting program, so it compares handles and keeps the callback when another
    // program ends.
    if (!g_key.hasExitCallback || interpretProgramHandle(program) != g_key.exitProgram) return;
    g_key.hasExitCallback = false;
    g_key.exitProgram = 0;
    g_key.exitProcedure = 0;
}

bool keyExitMissionCallback(ScriptProgram** program, u32* procedure) {
    if (!g_key.hasExitCallback) return false;
    if (program) *program = interpretProgramFromHandle(g_key.exitProgram);
    if (procedure) *procedure = g_key.exitProcedure;
    return true;
}

void keyScriptCall(ScriptProgram* program, u32 procedure, u16 tag, u32 value, const char* text) {
    constexpr u16 kStringConstant = 0x9001, kStringHeap = 0x9801, kFloat = 0xA001, kInt = 0xC001;
    ScriptArg arg;
    switch (tag) {
        case kStringConstant:
        case kStringHeap:
            arg = ScriptArg::string(text ? text : "");
            break;
        case kFloat:
            arg.kind = kArgFloat;
            // The raw bits are passed on unchanged; converting the number to float here would
            // corrupt it.
            arg.value = value;
            break;
        case kInt:
            arg = ScriptArg::integer(static_cast<i32>(value));
            break;
        default:
            debug_printf("Unknown arg type %d given to script key function\n", tag);
            arg = ScriptArg::integer(static_cast<i32>(value));
            break;
    }
    interpretCallProc(program, procedure, &arg, 1);
}

// keyShutdown must come first, because the assignment overwrites the list pointers and the
// registration flags it works from.
void keyModuleReset() {
    keyShutdown();
    g_key = KeyState{};
}

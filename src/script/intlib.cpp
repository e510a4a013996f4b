/*
 * Connects the interpreter to the game: it routes key presses to script procedures, tells
 * registered routines when a program exits, and runs the library's start-up, shutdown and
 * per-frame steps. Scripts fill the bindings through addkey and deletekey, intlibKeyDispatch looks
 * them up for each key, and intlibProgramExited drops those of a program that ends. All of this
 * shares one state object, g_lib. The game hooks must be set before intlibInit, which reads them,
 * and intlibInstall must run before interpretInit, which calls intlibInit through the library
 * hooks.
 */
#include "script/intlib.h"

#include <array>
#include <vector>

#include "script/intargs.h"
#include "script/intfade.h"
#include "script/intnames.h"
#include "script/intship.h"
#include "script/inttext.h"
#include "script/nevs.h"

namespace {

// The program is kept as a handle and looked up at each key press, so a binding whose program has
// been freed yields null instead of a dangling pointer.
struct KeyBinding {
    u32 program = 0;  // program handle; 0: unbound
    u32 procedure = 0;
};

struct IntlibState {
    IntlibGameHooks hooks;
    int keysEnabled = 1;
    std::array<KeyBinding, kKeyBindings> keys{};
    KeyBinding capture;
    std::vector<ProgramExitRoutine> exitHooks;
    int sayMsgTimeout = 0;
};
IntlibState g_lib;

// The binding's program, or null when unset or gone.
ScriptProgram* boundProgram(const KeyBinding& binding) {
    return binding.program ? interpretProgramFromHandle(binding.program) : nullptr;
}

void opAddKey(ScriptProgram* p) {
    // Arguments come off the stack last one first, so the procedure is popped before the key.
    const i32 procedure = opPopInt(p, "Invalid arg 2 given to addkey");
    const i32 key = opPopInt(p, "Invalid arg 1 given to addkey");
    const KeyBinding binding{interpretProgramHandle(p), static_cast<u32>(procedure)};
    // Key -1 stands for the capture binding, which intlibKeyDispatch tries before the table of
    // single keys.
    if (key == -1)
        g_lib.capture = binding;
    else if (key >= 0 && key < kKeyBindings)
        g_lib.keys[static_cast<size_t>(key)] = binding;
    else
        opError("Key out of range");
}

void opDeleteKey(ScriptProgram* p) {
    const i32 key = opPopInt(p, "Invalid arg 1 given to deletekey");
    if (key == -1)
        g_lib.capture = {};
    else if (key >= 0 && key < kKeyBindings)
        g_lib.keys[static_cast<size_t>(key)] = {};
    else
        opError("Key out of range");
}

void registerOwnOperations() {
    interpretRegisterOperation(0x8096, "addkey", opAddKey);
    interpretRegisterOperation(0x8097, "deletekey", opDeleteKey);
    nevsRegisterOperations();
    intfadeRegisterOperations();
    inttextRegisterOperations();
    intshipRegisterOperations();
}

}  // namespace

void intlibSetGameHooks(const IntlibGameHooks& hooks) { g_lib.hooks = hooks; }

void intlibInstall() {
    InterpretLibraryHooks hooks;
    hooks.init = intlibInit;
    hooks.close = intlibClose;
    hooks.update = intlibUpdate;
    hooks.programExited = intlibProgramExited;
    interpretSetLibraryHooks(hooks);
}

void intlibInit() {
    const IntlibGameHooks& hooks = g_lib.hooks;
    g_lib.keysEnabled = 1;
    if (hooks.addInputFilter) hooks.addInputFilter(intlibKeyDispatch);
    intlibRegisterStandIns();
    registerOwnOperations();
    if (hooks.registerOperations) hooks.registerOperations();
    nevs_initonce();
    if (hooks.extraInit) hooks.extraInit();
    if (hooks.dialogInit) hooks.dialogInit();
}

void intlibClose() {
    const IntlibGameHooks& hooks = g_lib.hooks;
    if (hooks.dialogClose) hooks.dialogClose();
    if (hooks.extraClose) hooks.extraClose();
    if (hooks.stopAllSounds) hooks.stopAllSounds();
    nevs_close();
    g_lib.exitHooks.clear();
}

void intlibUpdate() { nevs_update(); }

void intlibSetKeysEnabled(int on) { g_lib.keysEnabled = on; }
int intlibKeysEnabled() { return g_lib.keysEnabled; }

int intlibKeyDispatch(int key) {
    if (!g_lib.keysEnabled || key < 0 || key >= kKeyBindings) return 0;
    // A capture whose program is gone gives null here, and the key falls through to its own
    // binding.
    if (ScriptProgram* capture = boundProgram(g_lib.capture)) {
        if (g_lib.capture.procedure != 0) interpretInterrupt(capture, g_lib.capture.procedure);
        return 1;
    }
    const KeyBinding binding = g_lib.keys[static_cast<size_t>(key)];
    ScriptProgram* program = boundProgram(binding);
    if (!program) return 0;
    if (binding.procedure != 0) interpretInterrupt(program, binding.procedure);
    return 1;
}

void intlibAddExitHook(ProgramExitRoutine routine) {
    for (ProgramExitRoutine& slot : g_lib.exitHooks)
        if (!slot) {
            slot = routine;
            return;
        }
    g_lib.exitHooks.push_back(routine);
}

void intlibRemoveExitHook(ProgramExitRoutine routine) {
    for (ProgramExitRoutine& slot : g_lib.exitHooks)
        if (slot == routine) {
            // The slot is emptied, not erased, so the indices stay put if a routine removes itself
            // while intlibProgramExited walks the array.
            slot = nullptr;
            return;
        }
}

void intlibProgramExited(ScriptProgram* program) {
    // The handle is still set at this point, because the interpreter releases it after the exit
    // routines have run.
    const u32 handle = interpretProgramHandle(program);
    for (KeyBinding& k : g_lib.keys)
        if (k.program == handle) k = {};
    if (g_lib.capture.program == handle) g_lib.capture = {};
    interpretClearDefaultHandlers(program);
    // A routine may add or remove routines: index, never iterators.
    for (size_t i = 0; i < g_lib.exitHooks.size(); ++i)
        if (ProgramExitRoutine routine = g_lib.exitHooks[i]) routine(program);
}

int intlibExitHookCount() { return static_cast<int>(g_lib.exitHooks.size()); }
ProgramExitRoutine intlibExitHook(int index) {
    if (index < 0 || index >= intlibExitHookCount()) return nullptr;
    return g_lib.exitHooks[static_cast<size_t>(index)];
}

int intlibGetSayMsgTimeout() { return g_lib.sayMsgTimeout; }
void intlibSetSayMsgTimeout(int seconds) { g_lib.sayMsgTimeout = seconds; }

void intlibReset() { g_lib = IntlibState{}; }

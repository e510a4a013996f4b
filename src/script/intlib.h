// The script library's machinery: its start-up, shutdown and per-frame
// work (installed into the interpreter with intlibInstall), the bindings of
// keys to script procedures, the routines told when a script program
// exits, and the message timeout of the dialog operations.
//
// The library's operations that reach the window system, the front end,
// the sound layer, ships or space are registered by the game's code, which
// sees those modules: it installs IntlibGameHooks, the one interface by
// which this library reaches them. Without the hooks (tools, tests of the
// interpreter alone) those steps are skipped and the words keep their
// stand-ins, but every word still has its name.
#pragma once

#include "host/types.h"
#include "script/intrpret.h"

constexpr int kKeyBindings = 256;

using IntlibInputFilter = int (*)(int code);

struct IntlibGameHooks {
    // The window system's input filters (windowAddInputFilter).
    void (*addInputFilter)(IntlibInputFilter filter) = nullptr;
    // Registers the library's operations that the game's code carries.
    void (*registerOperations)() = nullptr;
    // The game operations and their set-up and shutdown (intextraInit,
    // intextraClose).
    void (*extraInit)() = nullptr;
    void (*extraClose)() = nullptr;
    // The dialog module's start-up and shutdown.
    void (*dialogInit)() = nullptr;
    void (*dialogClose)() = nullptr;
    // Stops the script sounds (intlibStopAllSounds).
    void (*stopAllSounds)() = nullptr;
};
void intlibSetGameHooks(const IntlibGameHooks& hooks);

// Makes intlibInit, intlibClose, intlibUpdate and intlibProgramExited the
// interpreter's library hooks.
void intlibInstall();

// In order: keys on; intlibKeyDispatch joins the input filters; every
// operation word is registered (names first, with stand-ins, then the
// operations built); named events; intextraInit; dialogInit.
void intlibInit();
// In order: dialogClose, intextraClose, intlibStopAllSounds, the named
// events' table, then the exit routines are forgotten.
void intlibClose();
// Per frame, after the due calls: delivers named events.
void intlibUpdate();

// While off, no key reaches a binding.
void intlibSetKeysEnabled(int on);
int intlibKeysEnabled();
// The input filter: 1 when a binding took the key, else 0. A capture
// binding takes every key 0-255 (procedure 0 swallows it); otherwise the
// key's own binding; procedure 0 swallows the key, another runs as an
// interrupt of its program.
int intlibKeyDispatch(int key);

// Program-exit routines: the first empty slot is reused, else the array
// grows by one; removing empties the first slot holding the routine.
void intlibAddExitHook(ProgramExitRoutine routine);
void intlibRemoveExitHook(ProgramExitRoutine routine);
// Called once for every program that exits: its key bindings go, then its
// default ship handlers, then every routine is called in array order.
void intlibProgramExited(ScriptProgram* program);
// The routine slots, empty ones included (tests).
int intlibExitHookCount();
ProgramExitRoutine intlibExitHook(int index);

// The display time in seconds of said messages (0: none), set by the
// sayMsgTimeout operation.
int intlibGetSayMsgTimeout();
void intlibSetSayMsgTimeout(int seconds);

// Puts the library back to its starting state, hooks included (tests).
void intlibReset();

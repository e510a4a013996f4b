// Named events: scripts bind one of their procedures to a name, any
// program signals the name, and the handler runs as an interrupt of its
// program in a later frame. Each entry delivers at most one signal per
// frame (nevs_update, from the library's per-frame work); the rest wait for
// the following frames. A one-shot event (addnamedevent) is cleared with
// its remaining signals after its first delivery; a handler
// (addnamedhandler) stays.
//
// Names are compared without regard to case; names of 32 characters or
// more are cut to 31 alike when they are added, found, signalled and
// cleared. Entries hold program handles, never programs.
#pragma once

#include "host/types.h"
#include "script/intrpret.h"

constexpr int kNamedEvents = 40;
constexpr int kNamedEventNameLength = 31;

struct NamedEvent {
    u32 used = 0;
    char name[kNamedEventNameLength + 1] = {};
    u32 program = 0;  // program handle
    u32 procedure = 0;
    u32 persistent = 0;
    i32 pending = 0;
    u32 busy = 0;
};

// Registers the program-exit routine and creates the table (once).
void nevs_initonce();
void nevs_close();
// 0, or 1 when the table is full.
int nevs_addevent(const char* name, ScriptProgram* program, u32 procedure, u32 persistent);
// Without the table (nevs_initonce not called) these end the process with
// status 99.
NamedEvent* nevs_alloc();
NamedEvent* nevs_find(const char* name);
// 0, or 1 when there is no such entry.
int nevs_clearevent(const char* name);
// 0 when the signal was counted, else 1 (no entry, no handler, or the
// entry is being delivered).
int nevs_signal(const char* name);
void nevs_update();
void nevs_clearprogram(ScriptProgram* program);
void nevs_freeentry(NamedEvent* entry);

// Registers addnamedevent, addnamedhandler, clearnamed and signalnamed.
void nevsRegisterOperations();
// Puts the module back to its starting state (tests).
void nevsReset();

/*
 * Keeps a fixed table of named events that scripts register, signal and clear, and runs their
 * handlers later. A signal only raises counters; nevs_update delivers at most one pending signal
 * per entry in a pass, through interpretInterrupt. One-shot entries are freed on delivery, while
 * persistent ones stay until cleared or until their program exits. nevs_initonce must run before
 * events are added, found or signalled, since it creates the table and hooks program exit.
 */
#include "script/nevs.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "host/files.h"
#include "host/process.h"
#include "krx/core/debug.h"
#include "script/intargs.h"
#include "script/intlib.h"

namespace {

struct NevsState {
    std::unique_ptr<std::array<NamedEvent, kNamedEvents>> table;
    u32 anyHits = 0;  // signals not yet delivered, over all entries
};
NevsState g_nevs;

// The name as the table keeps it: at most 31 characters.
std::string cut(const char* name) {
    // A null name becomes the empty name. Lookups cut names the same way as storage does, so names
    // that share their first 31 characters share one entry.
    if (!name) return {};
    return std::string(name, strnlen(name, kNamedEventNameLength));
}

std::array<NamedEvent, kNamedEvents>& tableOrExit(const char* who) {
    if (!g_nevs.table) {
        debug_printf("%s(): nevs_initonce() not called!", who);
        host::exitProcess(99);
    }
    return *g_nevs.table;
}

void opAddEvent(ScriptProgram* p, u32 persistent, const char* message) {
    // The procedure is the last argument, so it comes off the stack before the name.
    const u32 procedure = opPop(p).payload;
    const std::string name = opPopString(p, message);
    nevs_addevent(name.c_str(), p, procedure, persistent);
}

void opAddNamedEvent(ScriptProgram* p) { opAddEvent(p, 0, "Invalid type given to addnamedevent"); }

void opAddNamedHandler(ScriptProgram* p) {
    opAddEvent(p, 1, "Invalid type given to addnamedhandler");
}

void opClearNamed(ScriptProgram* p) {
    nevs_clearevent(opPopString(p, "Invalid type given to clearnamed").c_str());
}

void opSignalNamed(ScriptProgram* p) {
    nevs_signal(opPopString(p, "Invalid type given to signalnamed").c_str());
}

}  // namespace

void nevs_initonce() {
    intlibAddExitHook(nevs_clearprogram);
    if (!g_nevs.table) g_nevs.table = std::make_unique<std::array<NamedEvent, kNamedEvents>>();
}

void nevs_close() {
    g_nevs.table.reset();
    g_nevs.anyHits = 0;
}

// Returns a blank entry, or null when the table is full. The entry is not marked used here; the
// caller must do so before the next allocation, which would otherwise return the same one.
NamedEvent* nevs_alloc() {
    for (NamedEvent& e : tableOrExit("nevs_alloc"))
        if (!e.used) {
            e = NamedEvent{};
            return &e;
        }
    return nullptr;
}

NamedEvent* nevs_find(const char* name) {
    const std::string key = cut(name);
    for (NamedEvent& e : tableOrExit("nevs_find"))
        if (e.used && host::equalNoCase(e.name, key)) return &e;
    return nullptr;
}

int nevs_addevent(const char* name, ScriptProgram* program, u32 procedure, u32 persistent) {
    // Looking the name up first keeps one entry per name, compared without regard to case;
    // registering again replaces its program, procedure and persistence. The result is 1 only when
    // the name is new and the table full.
    NamedEvent* e = nevs_find(name);
    if (!e) e = nevs_alloc();
    if (!e) return 1;
    // A reused entry keeps its pending signals and its busy mark.
    e->used = 1;
    const std::string key = cut(name);
    std::memcpy(e->name, key.c_str(), key.size() + 1);
    // A handle is kept instead of the pointer, so that signalling and delivery can look the
    // program up again and skip the entry if that yields null.
    e->program = interpretProgramHandle(program);
    e->procedure = procedure;
    e->persistent = persistent;
    return 0;
}

void nevs_freeentry(NamedEvent* entry) {
    if (entry) *entry = NamedEvent{};
}

int nevs_clearevent(const char* name) {
    const std::string key = cut(name);
    debug_printf("nevs_clearevent( '%s');\n", key.c_str());
    NamedEvent* e = nevs_find(key.c_str());
    if (!e) return 1;
    nevs_freeentry(e);
    return 0;
}

int nevs_signal(const char* name) {
    const std::string key = cut(name);
    NamedEvent* e = nevs_find(key.c_str());
    debug_printf("nevs_signal( '%s');\n", key.c_str());
    if (!e) return 1;
    ScriptProgram* program = interpretProgramFromHandle(e->program);
    debug_printf("nep: %p,  used = %u, prog = %p, proc = %d\n", static_cast<void*>(e), e->used,
                 static_cast<void*>(program), static_cast<int>(e->procedure));
    // A handler that signals its own event while it is delivered loses
    // that signal.
    if (!e->used || !program || e->procedure == 0 || e->busy) return 1;
    // Two signals to a persistent entry make pending 2: one pass runs the handler once and leaves
    // 1, and the next pass runs it again.
    ++e->pending;
    ++g_nevs.anyHits;
    return 0;
}

void nevs_update() {
    if (g_nevs.anyHits == 0 || !g_nevs.table) return;
    debug_printf("nevs_update(): we have anyhits = %u\n", g_nevs.anyHits);
    // Cleared before the loop, so that what the loop adds back, and signals raised by handlers
    // running inside it, count towards the next pass.
    g_nevs.anyHits = 0;
    for (NamedEvent& e : *g_nevs.table) {
        ScriptProgram* program = interpretProgramFromHandle(e.program);
        if (!e.used || !program || e.procedure == 0 || e.busy || e.pending <= 0) continue;
        --e.pending;
        g_nevs.anyHits += static_cast<u32>(e.pending);
        if (!e.persistent) {
            // A one-shot entry goes before its handler runs (its remaining
            // signals with it): a critical handler that registers the event
            // again keeps that registration.
            const u32 procedure = e.procedure;
            // Freeing resets the whole entry, which is why the procedure was copied out first.
            nevs_freeentry(&e);
            interpretInterrupt(program, procedure);
            continue;
        }
        // While this is set, nevs_signal refuses the event and a nested nevs_update passes the
        // entry over.
        e.busy = 1;
        interpretInterrupt(program, e.procedure);
        // A critical handler ran already and may have cleared or reused
        // the entry; the mark goes either way.
        e.busy = 0;
    }
}

void nevs_clearprogram(ScriptProgram* program) {
    if (!g_nevs.table) return;
    const u32 handle = interpretProgramHandle(program);
    // Persistent entries go too, along with their pending signals, since their handlers belong to
    // the exiting program.
    for (NamedEvent& e : *g_nevs.table)
        if (e.used && e.program == handle) nevs_freeentry(&e);
}

void nevsRegisterOperations() {
    interpretRegisterOperation(0x8092, "addnamedevent", opAddNamedEvent);
    interpretRegisterOperation(0x8093, "addnamedhandler", opAddNamedHandler);
    interpretRegisterOperation(0x8094, "clearnamed", opClearNamed);
    interpretRegisterOperation(0x8095, "signalnamed", opSignalNamed);
}

// Drops the table as well, so nevs_initonce is needed again before further use.
void nevsReset() { g_nevs = NevsState{}; }

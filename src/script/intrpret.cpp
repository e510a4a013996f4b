// The interpreter's loader, error report, opcode table, run loop, scheduler
// and program lifecycle.
#include "script/intrpret.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "host/clock.h"
#include "host/files.h"
#include "host/process.h"
#include "krx/core/debug.h"
#include "krx/files/db.h"
#include "script/export.h"
#include "script/intrpret_internal.h"

namespace intrpret {

namespace {
// The single interpreter state. It is defined ahead of g_defaultsInstaller because objects in one
// file are constructed in order of definition, and the installer writes into it.
State g_state;

// The mode tests may choose from the environment.
InterpretMode environmentMode() {
    const char* m = std::getenv("ZOR_SCRIPT_MODE");
    if (m && std::strcmp(m, "reference") == 0) return InterpretMode::Reference;
    if (m && std::strcmp(m, "checked") == 0) return InterpretMode::Checked;
    return InterpretMode::Translated;
}

// Instructions between looks at the clock while a slice runs without a
// budget.
constexpr u32 kTimeCheckInterval = 1024;

int stdoutOutput(const char* text) {
    std::fputs(text, stdout);
    return 1;
}

int debugOutput(const char* text) {
    debug_puts(text);
    return 1;
}

u32 hostTime() { return host::ticks(); }

// Runs at program start and again at the end of interpretReset. It also drops the library hooks,
// so they have to be installed anew before the next interpretInit.
void setDefaults(State& g) {
    g.output = stdoutOutput;
    g.errorWindow = debugOutput;
    g.errorShow = nullptr;
    g.mapName = nullptr;
    g.timeSource = hostTime;
    g.timeRate = 1000;
    g.library = {};
}

struct DefaultsInstaller {
    DefaultsInstaller() {
        setDefaults(g_state);
        g_state.mode = environmentMode();
    }
} g_defaultsInstaller;

// Formats the message and reports it: shows the error window and prints the
// message with the current script and procedure.
void reportError(const char* format, va_list ap) {
    char message[256];
    std::vsnprintf(message, sizeof message, format, ap);
    State& g = g_state;
    if (g.errorShow) g.errorShow();
    // The output stays on the error window after the report, so later interpretPrintf text goes
    // there too until another output hook is set.
    g.output = g.errorWindow;
    interpretPrintf("Error during execution: %s\n", message);
    if (g.current)
        interpretPrintf("Current script: %s, procedure %s", g.current->name.c_str(),
                        interpretCurrentProcName(g.current));
    else
        interpretPrintf("No current script");
    interpretDumpStrings();
}

// Compares names with ASCII case ignored and a space equal to an underscore, so "Load Table"
// matches "load_table".
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x == ' ') x = '_';
        if (y == ' ') y = '_';
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Reads a whole program file through the file database.
bool readProgramFile(const char* name, std::vector<u8>& out) {
    DbFile* f = db_fopen(name, "rb");
    if (!f) return false;
    const long length = db_filelength(f);
    bool ok = length >= 0;
    if (ok) {
        out.resize(static_cast<size_t>(length));
        // A short read counts as failure, just like a negative length; the file is closed on
        // either path.
        ok = db_fread(out.data(), 1, out.size(), f) == out.size();
    }
    db_fclose(f);
    return ok;
}

// Handles are never reused: a stale one names no program.
void releaseHandle(ScriptProgram* p) {
    g_state.handles.erase(p->handle);
    p->handle = 0;
}

// Skips 0, which means "no program", and, should the counter wrap around, handles that are still
// in use.
void assignHandle(ScriptProgram* p) {
    State& g = g_state;
    while (g.nextHandle == 0 || g.handles.count(g.nextHandle)) ++g.nextHandle;
    p->handle = g.nextHandle++;
    g.handles[p->handle] = p;
}

// While the flag is up, interpretRun and interpretRunDueCalls return at once, so a wait check
// cannot start script code. The destructor lowers it even when the check throws.
struct WaitCheckGuard {
    WaitCheckGuard() { g_state.inWaitCheck = true; }
    ~WaitCheckGuard() { g_state.inWaitCheck = false; }
};

// Counts the slices of this one program that are on the C++ stack. Deletion is put off while the
// count is above zero, which keeps p_ valid until the destructor has run.
struct RunDepthGuard {
    explicit RunDepthGuard(ScriptProgram* p) : p_(p) { ++p_->runDepth; }
    ~RunDepthGuard() { --p_->runDepth; }
    ScriptProgram* p_;
};

// Counts the slices of all programs on the stack together; interpretRun holds it against
// kMaxRunNesting.
struct NestingGuard {
    NestingGuard() { ++g_state.runNesting; }
    ~NestingGuard() { --g_state.runNesting; }
};

// While a walk is counted, interpretFreeProgram ends programs without unlinking them, so the
// iterators held by the walks stay valid.
struct WalkGuard {
    WalkGuard() { ++g_state.listWalks; }
    ~WalkGuard() { --g_state.listWalks; }
};

}  // namespace

State& state() { return g_state; }

// Runs one instruction. The top bit marks a word as an opcode and the low ten bits pick the
// handler, so 0x8096 runs slot 0x96. The program counter is already past the word when the handler
// is called, which lets the handler fetch what follows or set a new address.
void executeOne(ScriptProgram* p) {
    u16 word = interpretFetchWord(p);
    p->currentOpcode = word;
    if (!(word & 0x8000)) interpretRaise("Bad opcode %x %c %d.", word, word, word);
    u32 slot = word & 0x3FF;
    OpcodeHandler h = slot < u32(kOpcodeSlots) ? g_state.handlers[slot] : nullptr;
    if (!h) interpretRaise("Undefined opcode %x.", word);
    h(p);
}

void raiseOverflow() { interpretRaise("pushShortStack: Stack overflow."); }
void raiseUnderflowShort() { interpretRaise("\nStack underflow short."); }
void raiseUnderflowLong() { interpretRaise("\nStack underflow long."); }

i32 floatToInt(float f) {
    // Casting a NaN or an out-of-range float to an integer is undefined in C++, so these cases get
    // a fixed result. The lower bound is itself representable and passes through the cast.
    if (std::isnan(f) || f >= 2147483648.0f || f < -2147483648.0f) return INT32_MIN;
    return static_cast<i32>(f);
}

// Returns the index so that the check can stand inside an argument list; a bad index does not
// return, because interpretRaise throws.
u32 checkProc(const ScriptProgram* p, u32 index) {
    if (index >= p->procedureCount)
        interpretRaise("Invalid procedure index %d", static_cast<i32>(index));
    return index;
}

void checkJump(const ScriptProgram* p, u32 address, const char* what) {
    // The sum is taken in 64 bits: address 0xFFFFFFFF plus 2 would wrap to 1 in 32 bits and pass.
    // The two bytes are the opcode word that must fit at the target.
    if (u64(address) + 2 > p->image.size())
        interpretRaise("Invalid address %x given to %s", address, what);
}

bool callable(const ScriptProgram* p) { return p && !p->exited && !(p->flags & kProgFailed); }

// A signed difference keeps the test right when the 32-bit clock wraps: with wakeTime 0xFFFFFFF0
// and a time of 5 it is 21, so the wait is over. At exactly the wake time it is 0 and the wait
// goes on.
int waitTimeCheck(ScriptProgram* p) {
    // Waiting goes on while the wake time has not been passed.
    return static_cast<i32>(interpretTime() - p->wakeTime) <= 0;
}

}  // namespace intrpret

using namespace intrpret;

// ---- ScriptArg ---------------------------------------------------------------

ScriptArg ScriptArg::integer(i32 v) { return ScriptArg{kArgInt, static_cast<u32>(v), nullptr}; }
ScriptArg ScriptArg::real(float v) { return ScriptArg{kArgFloat, floatToBits(v), nullptr}; }
ScriptArg ScriptArg::string(const char* s) { return ScriptArg{kArgText, 0, s}; }

// ---- Hooks ---------------------------------------------------------------------

void interpretSetMapNameHook(InterpretMapNameHook hook) { g_state.mapName = hook; }

std::string interpretMapName(const char* name) {
    if (!name) return {};
    return g_state.mapName ? g_state.mapName(name) : std::string(name);
}

void interpretSetOutputHook(InterpretOutputHook hook) { g_state.output = hook; }
InterpretOutputHook interpretGetOutputHook() { return g_state.output; }

int interpretPrintf(const char* format, ...) {
    if (!g_state.output) return 0;
    char buf[256];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    g_state.output(buf);
    if (n < 0) return 0;
    // vsnprintf returns the length the whole text would have had, so the result is clamped to what
    // was passed on: a text of 300 characters is cut to 255 and returns 255.
    return n < int(sizeof buf) ? n : int(sizeof buf) - 1;
}

void interpretSetTimeSource(InterpretTimeSource source, u32 rate) {
    g_state.timeSource = source ? source : hostTime;
    // A zero rate becomes 1000, which also keeps interpretTime from dividing by zero.
    g_state.timeRate = rate ? rate : 1000;
}

u32 interpretTime() {
    u32 ticks = g_state.timeSource();
    if (g_state.timeRate == 1000) return ticks;
    // Converts ticks to milliseconds; 90 ticks at a rate of 60 give 1500. The product is formed in
    // 64 bits because ticks times 1000 soon outgrows 32.
    return static_cast<u32>(u64(ticks) * 1000 / g_state.timeRate);
}

void interpretSetErrorHooks(InterpretErrorShowHook show, InterpretOutputHook window) {
    g_state.errorShow = show;
    g_state.errorWindow = window ? window : debugOutput;
}

void interpretSetLibraryHooks(const InterpretLibraryHooks& hooks) { g_state.library = hooks; }

void interpretAddExitRoutine(ProgramExitRoutine routine) {
    g_state.exitRoutines.push_back(routine);
}

// ---- Errors --------------------------------------------------------------------

void interpretError(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    reportError(format, ap);
    va_end(ap);
    // Throws while a program is current, which unwinds to the catch in interpretRun. Without one
    // the call returns, so callers must still handle the failure themselves, as the loaders do by
    // returning null.
    if (g_state.current) throw ScriptError{};
}

// Unlike interpretError this throws with or without a current program, and the checks in this file
// rely on it not returning.
void interpretRaise(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    reportError(format, ap);
    va_end(ap);
    throw ScriptError{};
}

// ---- Loader ----------------------------------------------------------------------

std::string interpretValidateImage(const std::vector<u8>& image) {
    const u64 size = image.size();
    ByteReader r(image.data(), image.size());
    if (!r.seek(kStartupSize)) return "shorter than its start-up code";
    const u64 n = r.be32();
    if (!r.ok()) return "no procedure count";
    // Both sides are 64-bit, so a huge count cannot wrap the product and slip past the test.
    if (n * kProcEntrySize > r.remaining()) return "procedure table runs past the end";
    const u64 tableAt = r.pos();
    r.skip(n * kProcEntrySize);
    const u64 identAt = r.pos();
    const u64 l1 = r.be32();
    if (!r.ok() || l1 > r.remaining()) return "identifier block runs past the end";
    r.skip(l1);
    const u64 l2 = r.be32();
    if (!r.ok() || l2 > r.remaining()) return "string block runs past the end";
    const u64 stringsAt = r.pos();
    // A final NUL guarantees that a text starting anywhere in the block ends inside it, which
    // strlen and the returned C strings depend on.
    if (l1 > 0 && image[identAt + 4 + l1 - 1] != 0) return "identifier block is not terminated";
    if (l2 > 0 && image[stringsAt + l2 - 1] != 0) return "string block is not terminated";
    for (u64 k = 0; k < n; ++k) {
        const u8* e = image.data() + tableAt + k * kProcEntrySize;
        u32 name = loadBe32(e + kEntryName);
        u32 code = loadBe32(e + kEntryCode);
        u32 cond = loadBe32(e + kEntryCondition);
        u32 flags = loadBe32(e + kEntryFlags);
        // Name offsets count from the block's length word, so the first text is at 4. With a block
        // of 10 bytes the valid offsets are 4 to 13.
        if (name < 4 || name >= 4 + l1) return "procedure name outside the identifier block";
        // An address equal to the size is let through here; interpretFetchWord stops a program
        // that tries to run from there.
        if (code > size) return "procedure code address outside the program";
        if ((flags & kProcConditional) && u64(cond) + 2 > size)
            return "condition address outside the program";
    }
    return "";
}

std::vector<std::string> interpretImageIdentifiers(const std::vector<u8>& image) {
    std::vector<std::string> names;
    if (!interpretValidateImage(image).empty()) return names;
    // The block's length word follows the procedure table; the texts after
    // it each end in a NUL, the last one too.
    const u32 at = kStartupSize + 4 + loadBe32(image.data() + kStartupSize) * kProcEntrySize;
    const char* text = reinterpret_cast<const char*>(image.data() + at + 4);
    const char* const end = text + loadBe32(image.data() + at);
    for (; text < end; text += std::strlen(text) + 1) names.emplace_back(text);
    return names;
}

// Takes over the image and returns a program owned by the caller, to be released through
// interpretFreeProgram. It is not in the run list yet; interpretAddProgram does that.
ScriptProgram* interpretLoadProgramImage(const char* name, std::vector<u8> image) {
    std::string fault = interpretValidateImage(image);
    if (!fault.empty()) {
        interpretError("Invalid script program %s: %s\n", name, fault.c_str());
        return nullptr;
    }
    auto p = std::make_unique<ScriptProgram>();
    p->name = name;
    p->image = std::move(image);
    p->procedureCount = loadBe32(p->image.data() + kStartupSize);
    p->identifiers = kStartupSize + 4 + p->procedureCount * kProcEntrySize;
    p->identifiersSize = loadBe32(p->image.data() + p->identifiers);
    u32 l2At = p->identifiers + 4 + p->identifiersSize;
    p->stringConstantsSize = loadBe32(p->image.data() + l2At);
    p->stringConstants = l2At + 4;
    // Execution begins with the start-up code at the head of the image.
    p->pc = 0;
    assignHandle(p.get());
    return p.release();
}

ScriptProgram* interpretLoadProgram(const char* name) {
    std::vector<u8> image;
    if (!readProgramFile(name, image)) {
        interpretError("Couldn't open %s for read\n", name);
        return nullptr;
    }
    return interpretLoadProgramImage(name, std::move(image));
}

u32 interpretProcFlags(const ScriptProgram* p, u32 i) {
    return entryField(p, checkProc(p, i), kEntryFlags);
}
void interpretSetProcFlags(ScriptProgram* p, u32 i, u32 flags) {
    setEntryField(p, checkProc(p, i), kEntryFlags, flags);
}
u32 interpretProcDueTime(const ScriptProgram* p, u32 i) {
    return entryField(p, checkProc(p, i), kEntryDue);
}
u32 interpretProcAddress(const ScriptProgram* p, u32 i) {
    return entryField(p, checkProc(p, i), kEntryCode);
}
u32 interpretProcArgCount(const ScriptProgram* p, u32 i) {
    return entryField(p, checkProc(p, i), kEntryArgs);
}
const char* interpretProcName(const ScriptProgram* p, u32 i) {
    return interpretGetIdentifier(p, entryField(p, checkProc(p, i), kEntryName));
}

// Ignores case and returns the first match in table order, or -1.
int interpretFindProc(const ScriptProgram* p, std::string_view name) {
    for (u32 k = 0; k < p->procedureCount; ++k) {
        const char* n = interpretGetIdentifier(p, entryField(p, k, kEntryName));
        if (n && host::equalNoCase(n, name)) return static_cast<int>(k);
    }
    return -1;
}

const char* interpretGetIdentifier(const ScriptProgram* p, u32 offset) {
    // Offsets below 4 would point into the length word. A valid result points into the program's
    // image and lives no longer than the program.
    if (!p || offset < 4 || offset >= 4 + p->identifiersSize) return nullptr;
    return reinterpret_cast<const char*>(p->image.data() + p->identifiers + offset);
}

const char* interpretCurrentProcName(const ScriptProgram* p) {
    if (p && p->procedureCount >= 2) {
        // Takes procedure k to reach from its code address up to that of entry k + 1: with entries
        // at 100 and 160, a pc of 130 names the first. The last entry serves just as an end mark,
        // so the loop stops before it.
        for (u32 k = 0; k + 1 < p->procedureCount; ++k) {
            u32 from = entryField(p, k, kEntryCode);
            u32 to = entryField(p, k + 1, kEntryCode);
            if (from <= p->pc && p->pc < to) {
                const char* n = interpretGetIdentifier(p, entryField(p, k, kEntryName));
                return n ? n : "<couldn't find proc>";
            }
        }
    }
    return "<couldn't find proc>";
}

// ---- Opcode table ---------------------------------------------------------------

void interpretAddOpcode(u16 word, OpcodeHandler handler) {
    u32 slot = word & 0x3FF;
    if (slot >= u32(kOpcodeSlots)) {
        std::fputs("Too many opcodes!\n", stdout);
        host::exitProcess(1);
    }
    // Registering the same handler again leaves the version alone, so existing translations stay
    // usable.
    if (g_state.handlers[slot] != handler)
        ++g_state.tableVersion;  // translations made before are stale
    g_state.handlers[slot] = handler;
}

void interpretRegisterOperation(u16 word, const char* name, OpcodeHandler handler) {
    interpretAddOpcode(word, handler);
    // A later registration replaces a stand-in, name and all.
    if (name) g_state.names[word & 0x3FF] = name;
}

// The reverse of the slot mask: it rebuilds the word from the slot by setting the top bit. Unnamed
// slots are passed over, so an empty name finds nothing.
int interpretOpcodeWord(std::string_view name) {
    for (int slot = 0; slot < kOpcodeSlots; ++slot)
        if (!g_state.names[slot].empty() && sameName(g_state.names[slot], name))
            return 0x8000 | slot;
    return -1;
}

const char* interpretOpcodeName(u16 word) {
    u32 slot = word & 0x3FF;
    if (slot >= u32(kOpcodeSlots) || g_state.names[slot].empty()) return nullptr;
    return g_state.names[slot].c_str();
}

bool interpretOpcodeDefined(u16 word) {
    u32 slot = word & 0x3FF;
    return slot < u32(kOpcodeSlots) && g_state.handlers[slot];
}

OpcodeHandler interpretOpcodeHandler(u16 word) {
    u32 slot = word & 0x3FF;
    return slot < u32(kOpcodeSlots) ? g_state.handlers[slot] : nullptr;
}

// ---- Run loop ------------------------------------------------------------------

u16 interpretFetchWord(ScriptProgram* p) {
    // Every fetch is checked because jumps and running off the end can leave pc anywhere; the
    // 64-bit sum cannot wrap. On failure pc is left unchanged for the error report.
    if (u64(p->pc) + 2 > p->image.size())
        interpretRaise("Program counter %x outside the program", p->pc);
    u16 w = loadBe16(p->image.data() + p->pc);
    p->pc += 2;
    return w;
}

u32 interpretFetchLong(ScriptProgram* p) {
    if (u64(p->pc) + 4 > p->image.size())
        interpretRaise("Program counter %x outside the program", p->pc);
    u32 v = loadBe32(p->image.data() + p->pc);
    p->pc += 4;
    return v;
}

// Runs one slice of a program. A budget of zero or more limits the passes of the loop, a negative
// one means no limit. Script errors thrown while the loop runs are caught here and leave
// kProgFailed set, so callers test that flag instead of catching. A program marked busy or spawned
// is refused until its child lets go of it.
void interpretRun(ScriptProgram* p, int budget) {
    State& g = g_state;
    if (!g.enabled || g.inWaitCheck || !p || p->exited || (p->flags & (kProgBusy | kProgSpawned)))
        return;
    if (g.runNesting >= kMaxRunNesting) {
        // Unbounded nesting would overflow the stack; the program that asked
        // for one slice too many is at fault.
        interpretError("Too many nested script slices to run %s", p->name.c_str());
        return;
    }
    NestingGuard nesting;
    if (!p->started) {
        p->started = true;
        p->startTime = interpretTime();
    }
    // Slices nest when a handler or hook runs another program; the caller's program is put back on
    // both ways out.
    ScriptProgram* previous = g.current;
    g.current = p;
    RunDepthGuard depth(p);
    // Any of these flags ends the slice. kProgWaiting is not among them, because waits are polled
    // inside the loop.
    constexpr u16 kStop =
        kProgFinished | kProgFailed | kProgHalted | kProgBusy | kProgYield | kProgSpawned;
    try {
        // Budgets 0 to 2 become 3. Passes inside a critical section cost nothing, so this is what
        // remains for the code after the section.
        if ((p->flags & kProgCritical) && budget >= 0 && budget < 3) budget = 3;
        // A slice without a budget (a call from the game, a condition, a
        // critical section) that runs or spins on a wait for too long of
        // script time without yielding would hang the game.
        bool timing = false;  // the slice runs without a budget since `since`
        u32 since = 0;
        u32 sinceCheck = 0;  // instructions since the clock was last read
        auto checkTime = [&] {
            sinceCheck = 0;
            const u32 now = interpretTime();
            // The first call just starts the stopwatch and later ones measure from it. The
            // unsigned difference stays right across a wrap of the clock.
            if (!timing) {
                timing = true;
                since = now;
            } else if (now - since > kUnbudgetedTimeLimit) {
                interpretRaise("Script ran %u ms without yielding", kUnbudgetedTimeLimit);
            }
        };
        for (;;) {
            const bool critical = p->flags & kProgCritical;
            if (!critical) {
                if (budget == 0) break;
                if (budget > 0) --budget;
            }
            if ((p->flags & kStop) || p->exited) break;
            const bool unlimited = critical || budget < 0;
            // Back under a budget, the stopwatch is dropped, so a later critical section is timed
            // from its own start.
            if (!unlimited) timing = false, sinceCheck = 0;
            if (p->flags & kProgWaiting) {
                WaitCheck check = interpretWaitCheckRoutine(p->waitCheck);
                int keepWaiting;
                {
                    WaitCheckGuard guard;
                    // A handle without a routine counts as a finished wait, so the program goes
                    // on.
                    keepWaiting = check ? check(p) : 0;
                }
                if (keepWaiting) {
                    // A waiting pass runs no instruction and would not advance sinceCheck, so the
                    // clock is read on each one. With a budget the passes use it up, and the slice
                    // ends by itself.
                    if (unlimited) checkTime();
                    continue;
                }
                p->flags &= ~kProgWaiting;
                p->waitCheck = 0;
            }
            // The clock is first read after some instructions: most calls
            // from the game end long before.
            if (unlimited && sinceCheck >= kTimeCheckInterval) checkTime();
            if (g.mode == InterpretMode::Reference) {
                executeOne(p);
                ++sinceCheck;
            } else {
                sinceCheck += runTranslated(p, budget, unlimited, kTimeCheckInterval);
            }
        }
    } catch (const ScriptError&) {
        p->flags |= kProgFinished | kProgFailed;
        g.current = previous;
        return;
    }
    // A finished child wakes the parent that was held busy by it, and both links are cut so that
    // neither keeps a pointer to the other.
    if ((p->flags & kProgFinished) && p->parent && (p->parent->flags & kProgBusy)) {
        p->parent->flags &= ~kProgBusy;
        if (p->parent->child == p) p->parent->child = nullptr;
        p->parent = nullptr;
    }
    // A yield ends this slice alone; left set, the flag would stop the next one at its first pass.
    p->flags &= ~kProgYield;
    g.current = previous;
    interpretCompactStrings(p);
}

// ---- Programs ------------------------------------------------------------------

ScriptProgram* interpretStartProgram(const char* name) {
    if (g_state.programs.size() >= kMaxPrograms) {
        // Programs that keep starting programs would fill the memory.
        interpretError("Too many script programs to start %s", name ? name : "");
        return nullptr;
    }
    std::string mapped = interpretMapName(name);
    ScriptProgram* p = interpretLoadProgram(mapped.c_str());
    if (!p) return nullptr;
    // Listed before its first slice, which runs inside this call, so the program is already in the
    // run list while its start-up code executes.
    interpretAddProgram(p);
    interpretRun(p, kStartBudget);
    return p;
}

void interpretAddProgram(ScriptProgram* p) {
    if (p->flags & kProgListed) return;
    p->flags |= kProgListed;
    // Added at the front, behind any walk in progress, so a program started during interpretUpdate
    // gets no second slice in that same walk. The stored iterator lets freeProgramNow unlink it
    // without a search.
    g_state.programs.push_front(p);
    p->node = g_state.programs.begin();
}

void interpretUpdate() {
    State& g = g_state;
    {
        WalkGuard walk;
        const bool outermost = g.listWalks == 1;
        for (auto it = g.programs.begin(); it != g.programs.end();) {
            // Taken before the slice because freeing p erases its node. The next node cannot
            // vanish meanwhile, as the walk guard puts off other deletions.
            auto next = std::next(it);
            ScriptProgram* p = *it;
            interpretRun(p, kFrameBudget);
            // Programs are freed only when no other walk holds a place in
            // the list and no slice of the program is on the stack.
            if (p->exited && outermost && p->runDepth == 0) freeProgramNow(p);
            it = next;
        }
    }
    interpretRunDueCalls();
    if (g.library.update) g.library.update();
}

void interpretRunDueCalls() {
    State& g = g_state;
    if (g.pauseCount > 0 || g.inWaitCheck || !g.enabled) return;
    // Read once, so all programs in this pass are measured against the same moment.
    const u32 now = interpretTime();
    WalkGuard walk;
    for (ScriptProgram* p : g.programs) {
        for (u32 k = 0; k < p->procedureCount; ++k) {
            // Asked again for each procedure, since a call made just before may have ended the
            // program or made it fail.
            if (!callable(p)) break;
            u32 flags = entryField(p, k, kEntryFlags);
            if (flags & kProcConditional) {
                const u16 savedFlags = p->flags;
                const u32 savedPc = p->pc;
                // The condition runs as a small program of its own: only the listed flag is kept,
                // so a program that is waiting or busy can still evaluate it. Flags and pc are put
                // back once the result has been popped.
                p->flags = savedFlags & kProgListed;
                p->pc = entryField(p, k, kEntryCondition);
                interpretRun(p, -1);
                // Nothing is restored after a failure, so the failed flag stays and later calls
                // are refused.
                if (p->flags & kProgFailed) break;
                ScriptValue result;
                if (!withProgram(p, [&] { result = popArg(p); })) break;
                p->flags = savedFlags;
                p->pc = savedPc;
                if (result.payload != 0) {
                    // Cleared before the call, which makes the condition fire once and lets the
                    // procedure arm itself again without being overwritten.
                    setEntryField(p, k, kEntryFlags, 0);
                    interpretInterrupt(p, k);
                }
            } else if ((flags & kProcTimed) &&
                       static_cast<i32>(entryField(p, k, kEntryDue) - now) < 0) {
                // The signed difference must be below zero: a call due at 500 is still held at 500
                // and runs from 501 on. Clearing the flags first lets the procedure schedule
                // itself anew.
                setEntryField(p, k, kEntryFlags, 0);
                interpretInterrupt(p, k);
            }
        }
    }
}

void interpretRemoveProgram(ScriptProgram* p) { interpretFreeProgram(p); }

void interpretRemoveAllPrograms() {
    State& g = g_state;
    // Works on a copy, because freeing a program can erase its node from the list being walked.
    for (ScriptProgram* p : std::vector<ScriptProgram*>(g.programs.begin(), g.programs.end()))
        interpretFreeProgram(p);
}

void interpretDetachFromParent(ScriptProgram* p) {
    ScriptProgram* parent = p->parent;
    if (!parent) return;
    // Without both flags cleared, interpretRun would keep refusing the parent.
    parent->flags &= ~(kProgBusy | kProgSpawned);
    if (parent->child == p) parent->child = nullptr;
    p->parent = nullptr;
}

void interpretProgramExit(ScriptProgram* p) {
    if (p->exited) return;
    // Marked first so that a routine that ends up here again does nothing.
    p->exited = 1;
    // The library hears first, then the routines in order of registration. They are indexed
    // because a routine that adds another may move the array.
    if (g_state.library.programExited) g_state.library.programExited(p);
    for (size_t i = 0; i < g_state.exitRoutines.size(); ++i)
        if (g_state.exitRoutines[i]) g_state.exitRoutines[i](p);
}

void interpretFreeProgram(ScriptProgram* p) {
    if (!p) return;
    if (p->runDepth > 0 || g_state.listWalks > 0) {
        // A slice of it is on the stack, or a walk of the run list holds a
        // place in it: end it now and let the scheduler free it.
        interpretProgramExit(p);
        // Listing it matters for a program that was not in the run list, because interpretUpdate
        // frees the exited programs it meets there.
        interpretAddProgram(p);
        return;
    }
    freeProgramNow(p);
}

void intrpret::freeProgramNow(ScriptProgram* p) {
    State& g = g_state;
    if (p->flags & kProgListed) {
        g.programs.erase(p->node);
        p->flags &= ~kProgListed;
    }
    interpretDetachFromParent(p);
    // Follows the chain of children downwards, ending each one and cutting its links without
    // deleting it. The next child is read first because the exit routines and the cutting may
    // change the links.
    for (ScriptProgram* d = p->child; d;) {
        ScriptProgram* next = d->child;
        interpretProgramExit(d);
        if (d->parent && d->parent->child == d) d->parent->child = nullptr;
        d->parent = nullptr;
        d = next;
    }
    // Clears any parent pointer to p that the chain did not reach, since p is about to be deleted.
    for (ScriptProgram* other : g.programs)
        if (other->parent == p) other->parent = nullptr;
    interpretProgramExit(p);
    if (g.current == p) g.current = nullptr;
    // Released after the exit routines, which can therefore still look the program up by handle.
    releaseHandle(p);
    delete p;
}

// Switching off also opens a pause, so timed calls do not fall due through time spent disabled.
// Pauses are counted, so each switch off needs its own switch on before the clock resumes.
void interpretSetEnabled(int on) {
    g_state.enabled = on != 0;
    if (on)
        interpretPauseEnd();
    else
        interpretPauseBegin();
}

bool interpretEnabled() { return g_state.enabled; }

void interpretPauseBegin() {
    if (g_state.pauseCount++ == 0) g_state.pauseStart = interpretTime();
}

void interpretPauseEnd() {
    State& g = g_state;
    if (g.pauseCount == 0) return;
    if (--g.pauseCount != 0) return;
    // Moves timed calls on by the length of the outermost pause: a call due at 1000, paused from
    // 900 to 1400, becomes due at 1500 and still has 100 ms to go.
    const u32 span = interpretTime() - g.pauseStart;
    for (ScriptProgram* p : g.programs)
        for (u32 k = 0; k < p->procedureCount; ++k)
            if (entryField(p, k, kEntryFlags) & kProcTimed)
                setEntryField(p, k, kEntryDue, entryField(p, k, kEntryDue) + span);
}

bool interpretPaused() { return g_state.pauseCount > 0; }

ScriptProgram* interpretCurrentProgram() { return g_state.current; }

std::vector<ScriptProgram*> interpretPrograms() {
    return std::vector<ScriptProgram*>(g_state.programs.begin(), g_state.programs.end());
}

// ---- Wait routines and program handles ------------------------------------------

u32 interpretWaitCheckHandle(WaitCheck check) {
    if (!check) return 0;
    auto& list = g_state.waitChecks;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == check) return static_cast<u32>(i + 1);
    list.push_back(check);
    return static_cast<u32>(list.size());
}

WaitCheck interpretWaitCheckRoutine(u32 handle) {
    auto& list = g_state.waitChecks;
    if (handle == 0 || handle > list.size()) return nullptr;
    return list[handle - 1];
}

// Takes effect on the next pass of the run loop, which polls the check before running another
// instruction.
void interpretWaitOn(ScriptProgram* p, WaitCheck check) {
    p->waitCheck = interpretWaitCheckHandle(check);
    p->flags |= kProgWaiting;
}

u32 interpretProgramHandle(const ScriptProgram* p) { return p ? p->handle : 0; }

ScriptProgram* interpretProgramFromHandle(u32 handle) {
    auto it = g_state.handles.find(handle);
    return it == g_state.handles.end() ? nullptr : it->second;
}

// ---- Start-up and shutdown -------------------------------------------------------

void interpretSetMode(InterpretMode mode) { g_state.mode = mode; }
void interpretInit() {
    State& g = g_state;
    g.enabled = true;
    registerDataOps();
    registerCallOps();
    // Copied before the library registers its words, so core keeps just the handlers of the data
    // and call operations.
    g.core = g.handlers;
    interpretWaitCheckHandle(waitTimeCheck);
    if (g.library.init) g.library.init();
    exportInit();
}

// Shuts down in the reverse order of interpretInit.
void interpretClose() {
    exportClose();
    if (g_state.library.close) g_state.library.close();
}

// Must be called with no slice or walk on the stack: their programs would be marked instead of
// freed, and their guards would count down from the zeros set here.
void interpretReset() {
    State& g = g_state;
    // Goes first, while the library hook and exit routines are still in place to hear of each
    // exit.
    interpretRemoveAllPrograms();
    exportReset();
    g.handlers = {};
    g.core = {};
    // Raised rather than zeroed, so translations made against the old table are still recognised
    // as stale.
    ++g.tableVersion;
    g.mode = environmentMode();
    for (auto& n : g.names) n.clear();
    g.enabled = false;
    g.current = nullptr;
    g.inWaitCheck = false;
    g.pauseCount = 0;
    g.pauseStart = 0;
    g.listWalks = 0;
    g.runNesting = 0;
    g.exitRoutines.clear();
    g.waitChecks.clear();
    g.handles.clear();
    g.nextHandle = 1;
    setDefaults(g);
}

// Core instructions for procedures, calls, timed and conditional calls,
// waiting and programs; and the calls from game code into scripts.
#include <string>
#include <vector>

#include "host/files.h"
#include "krx/core/debug.h"
#include "script/export.h"
#include "script/intrpret.h"
#include "script/intrpret_internal.h"

using namespace intrpret;

namespace {

// A value carried from one program to another: strings travel as text.
struct Carried {
    // For a text, the payload is an offset that means something only in the source program, so
    // pushCarried ignores it and uses the copied text instead.
    ScriptValue value;
    bool isText = false;
    std::string text;
};

// Copies a string's characters out at once. Callers pass a value just popped by popArg, whose heap
// reference is already released, so the text must be taken before anything else is interned in
// that program.
Carried carry(ScriptProgram* p, ScriptValue v) {
    Carried c{v, false, {}};
    if (isString(v)) {
        c.isText = true;
        c.text = interpretCopyString(p, v.tag, v.payload);
    }
    return c;
}

// A text is interned again in the receiving program, so even a string constant arrives there as a
// heap string with an offset valid in that heap. Integers and floats go over unchanged.
void pushCarried(ScriptProgram* to, const Carried& c) {
    if (c.isText)
        pushData(to, kTagHeapString, interpretAddString(to, c.text));
    else
        pushData(to, c.value.tag, c.value.payload);
}

// Flags restored from a frame keep the interpreter's own listing bit.
// The flags as a call frame keeps them. A busy mark that a modal operation
// set carries the operation's depth in the high half, so that the return
// can tell whether that operation is still running.
u32 savedFlags(const ScriptProgram* p) {
    // Flags 0x0022 at modal depth 1 are saved as 0x00010022. A busy mark set while no modal
    // operation runs, such as the one opCall puts on a caller, keeps a high half of 0.
    if ((p->flags & kProgBusy) && p->modalDepth > 0) return p->flags | (p->modalDepth << 16);
    return p->flags;
}

// Reverses savedFlags. Saved 0x00010022 restored at modal depth 0 gives 1 > 0, so the busy bit
// goes and 0x0002 remains; at depth 1 or more it stays. The listed bit comes from the program as
// it is now, since it may have entered or left the run list since the frame was made.
u16 restoredFlags(const ScriptProgram* p, u32 saved) {
    u32 flags = saved & 0xFFFF;
    if ((saved >> 16) > p->modalDepth) flags &= ~u32(kProgBusy);  // that operation has ended
    return static_cast<u16>((flags & ~u32(kProgListed)) | (p->flags & kProgListed));
}

// The handle comes back from a stack that the script can also write, so one that names no routine
// is a script error here, before it is stored. Zero means no wait and passes.
u32 checkedWaitCheck(u32 handle) {
    if (handle != 0 && !interpretWaitCheckRoutine(handle))
        interpretRaise("Invalid wait routine %u restored", handle);
    return handle;
}

// Checks both stacks before the first word of a frame is pushed, so a full stack can't leave half
// a frame behind. The sums are 64-bit so that a large request can't wrap, and a top that would
// reach exactly 4096 is refused too.
void ensureRoom(const ScriptProgram* p, u32 dataBytes, u32 returnBytes) {
    if (p->dataTop + u64(dataBytes) >= kScriptStackSize ||
        p->returnTop + u64(returnBytes) >= kScriptStackSize)
        interpretRaise("pushShortStack: Stack overflow.");
}

// The words of an external frame: the exporter's return address, the
// caller's state and handle, the frame kind; the exporter's own state on its
// data stack. Room is checked by the caller.
void pushExternalFrameWords(ScriptProgram* caller, ScriptProgram* x, u32 kind) {
    // Five values go on the return stack (30 bytes) and three on the data stack (18 bytes). The
    // kind lies on top, so the procedure's return takes it as the next pc and continues in the
    // start-up code; restoreState, restoreCaller and doReturn then pop the rest in reverse. The
    // order here and there must stay matched.
    rpushInt(x, x->pc);
    rpushInt(x, savedFlags(caller));
    rpushInt(x, caller->waitCheck);
    rpushInt(x, interpretProgramHandle(caller));
    rpushInt(x, kind);
    pushInt(x, savedFlags(x));
    pushInt(x, x->waitCheck);
    pushInt(x, static_cast<u32>(x->windowIndex));
}

// ---- Procedures, calls and returns ---------------------------------------------

void opCall(ScriptProgram* p) {
    // The procedure index is on top; for an external procedure the argument count lies under it
    // and the arguments under that. A local call pushes no frame here, it only moves the pc, so
    // the calling code must have put its return address on the stack beforehand.
    ScriptValue proc = popArg(p);
    if (!isInt(proc)) interpretRaise("Invalid address given to call");
    const u32 k = checkProc(p, proc.payload);
    const u32 entryFlags = entryField(p, k, kEntryFlags);
    if (!(entryFlags & kProcExternal)) {
        p->pc = entryField(p, k, kEntryCode);
        if (entryFlags & kProcCritical) p->flags |= kProgCritical;
        return;
    }
    const std::string name = interpretProcName(p, k);
    u32 address = 0, expected = 0;
    // The exporter is looked up by name on each call, so the address and argument count are those
    // it exports at this moment.
    ScriptProgram* x = exportFindProcedure(name.c_str(), &address, &expected);
    if (!x || !callable(x)) interpretRaise("External procedure %s not found", name.c_str());
    ScriptValue count = popArg(p);
    if (!isInt(count) || count.payload != expected)
        interpretRaise("Wrong number of arguments to external procedure %s.Expecting %d, got %d.",
                       name.c_str(), static_cast<i32>(expected), static_cast<i32>(count.payload));
    // Checked before the vector is sized, so a huge exported count can't cause a huge allocation.
    // The 64-bit product keeps the comparison from wrapping.
    if (u64(expected) * 6 > p->dataTop) interpretRaise("\nStack underflow long.");
    // Arguments leave the caller first (in order), so that a program calling
    // its own export works too; texts are copied, then interned there.
    std::vector<Carried> args(expected);
    // The last argument is on top, so filling from the highest index down restores the order in
    // which they were pushed.
    for (u32 i = expected; i-- > 0;) args[i] = carry(p, popArg(p));
    // Room for the three state values, the arguments and their count: two arguments need 6 * (3 +
    // 2 + 1) = 36 bytes of data stack.
    ensureRoom(x, 6 * (3 + expected + 1), 30);
    // The frame must be written before the flags, window and pc of either program change below,
    // because it records the values that the return puts back.
    pushExternalFrameWords(p, x, kReturnScriptExternal);
    x->windowIndex = p->windowIndex;
    for (const Carried& a : args) pushCarried(x, a);
    pushInt(x, expected);
    // The caller stays busy until the return restores its saved flags, which were taken without
    // this mark. When a program calls its own export, the assignment to x->flags below clears the
    // mark again, so these two steps must keep their order.
    p->flags |= kProgBusy;
    const bool critical = (entryFlags & kProcCritical) || (p->flags & kProgCritical);
    // Drops the exporter's waiting, busy and similar marks so that the procedure can run; the
    // frame holds them for the return. A critical caller makes the external procedure critical as
    // well.
    x->flags = static_cast<u16>((x->flags & kProgListed) | (critical ? kProgCritical : 0));
    x->pc = address;
}

void opFetchProcAddress(ScriptProgram* p) {
    ScriptValue proc = popArg(p);
    if (proc.tag != kTagInt)
        interpretRaise("Invalid type given to fetch_proc_address, %x", proc.tag);
    // Pushes the code address from the procedure's entry, an offset into this program's image, and
    // not the procedure index.
    pushInt(p, entryField(p, checkProc(p, proc.payload), kEntryCode));
}

void opCheckArgCount(ScriptProgram* p) {
    // The count is on top with the procedure index under it. Both are consumed, while the
    // arguments themselves stay on the stack for the call.
    ScriptValue count = popArg(p);
    ScriptValue proc = popArg(p);
    const u32 k = checkProc(p, proc.payload);
    if (entryField(p, k, kEntryArgs) != count.payload)
        interpretRaise("Wrong number of args to procedure %s\n", interpretProcName(p, k));
}

void opLookupStringProc(ScriptProgram* p) {
    ScriptValue v = popArg(p);
    if (!isString(v)) interpretRaise("Wrong type given to lookup_string_proc\n");
    const std::string name = interpretCopyString(p, v.tag, v.payload);
    for (u32 k = 1; k + 1 < p->procedureCount; ++k) {
        const char* n = interpretProcName(p, k);
        // Case is ignored and the first entry that matches wins. The result is an index, in the
        // form that call and the timed call take.
        if (n && host::equalNoCase(n, name)) {
            pushInt(p, k);
            return;
        }
    }
    interpretRaise("Couldn't find string procedure %s\n", name.c_str());
}

// The popped value may be a return kind instead of an address in the script's own code:
// kReturnCalled, for example, sends the pc to offset 24, inside the 42 bytes of start-up code.
void doReturn(ScriptProgram* p) { p->pc = rpopValue(p).payload; }

void opReturn(ScriptProgram* p) { doReturn(p); }

void opReturnYield(ScriptProgram* p) {
    doReturn(p);
    p->flags |= kProgYield;
}

void opPopReturn(ScriptProgram* p) { rpopValue(p); }

void restoreState(ScriptProgram* p) {
    // Pops in the reverse of the order in which the frames push: window, wait handle, flags. The
    // handle is checked before any field is assigned, so a bad one leaves the program's wait,
    // window and flags as they were.
    const u32 window = popArg(p).payload;
    const u32 wait = popArg(p).payload;
    const u32 flags = popArg(p).payload;
    p->waitCheck = checkedWaitCheck(wait);
    p->windowIndex = static_cast<i32>(window);
    p->flags = restoredFlags(p, flags);
}

void opRestoreState(ScriptProgram* p) { restoreState(p); }

void opRestoreReturn(ScriptProgram* p) {
    restoreState(p);
    doReturn(p);
}

void opRestoreReturnYield(ScriptProgram* p) {
    restoreState(p);
    doReturn(p);
    // The yield mark must come after restoreState, which replaces the whole flag word and would
    // wipe a mark set earlier.
    p->flags |= kProgYield;
}

// Restores the calling program from an external frame; returns it, or null
// when it has gone.
ScriptProgram* restoreCaller(ScriptProgram* p) {
    // The three values are popped even when the caller is gone, so that the exporter's own return
    // address is on top for the doReturn that follows. A handle is used because the caller may
    // have been freed during the call; it then resolves to null instead of to another program.
    const u32 callerHandle = rpopValue(p).payload;
    const u32 wait = rpopValue(p).payload;
    const u32 flags = rpopValue(p).payload;
    ScriptProgram* caller = interpretProgramFromHandle(callerHandle);
    if (caller) {
        caller->waitCheck = checkedWaitCheck(wait);
        caller->flags = restoredFlags(caller, flags);
    }
    return caller;
}

void externalReturn(ScriptProgram* p, bool yield) {
    // The exporter's state is on its data stack and the caller's on its return stack, so the first
    // two steps don't disturb each other. doReturn has to come last, since the return address lies
    // under the caller's state.
    restoreState(p);
    restoreCaller(p);
    doReturn(p);
    if (yield) p->flags |= kProgYield;
}

void opExternalReturn(ScriptProgram* p) { externalReturn(p, false); }
void opExternalReturnYield(ScriptProgram* p) { externalReturn(p, true); }

void opExternalReturnValue(ScriptProgram* p) {
    // The result lies above the saved state on the data stack and must come off first. It is
    // carried as text because it ends up in another program's heap.
    const Carried result = carry(p, popArg(p));
    restoreState(p);
    ScriptProgram* caller = restoreCaller(p);
    doReturn(p);
    // With the caller gone there is nobody to take the result, so it is dropped; the exporter
    // itself has already been restored.
    if (!caller) return;
    pushCarried(caller, result);
    // The caller's flags have just been restored, so this tests whether the caller was critical
    // when it made the call. If so, the critical section goes on in the caller and the exporter
    // leaves it.
    if (caller->flags & kProgCritical) p->flags &= ~kProgCritical;
    // opCall puts nothing on a separate caller's return stack, so this address is one that the
    // caller's own code left there before the call.
    caller->pc = rpopValue(caller).payload;
}

// Returns (from an external frame too when `external`) and yields, leaving the
// result on the program's own stack.
void returnValueYield(ScriptProgram* p, bool external) {
    ScriptValue result = popData(p);  // its reference stays with the value
    try {
        restoreState(p);
        if (external) restoreCaller(p);
        doReturn(p);
    } catch (const ScriptError&) {
        // popData kept the heap reference, so if the frame turns out to be bad it has to be given
        // up here, or the string would stay counted with no value holding it.
        if (result.tag == kTagHeapString) interpretStringRelease(p, result.tag, result.payload);
        throw;
    }
    p->flags |= kProgYield;
    // Puts the value back with the reference it already had; adding one here would keep the string
    // in the heap for good. There is room, since the three state values under it have been popped.
    pushRaw(p->dataStack.data(), p->dataTop, result.tag, result.payload);
}

void opReturnValueYield(ScriptProgram* p) { returnValueYield(p, false); }
void opExternalReturnValueYield(ScriptProgram* p) { returnValueYield(p, true); }

// ---- Timed and conditional calls, waiting ----------------------------------------

void opTimedCall(ScriptProgram* p) {
    ScriptValue proc = popArg(p);
    ScriptValue delay = popArg(p);
    if (!isInt(proc)) interpretRaise("Invalid procedure type given to call");
    if (!isInt(delay)) interpretRaise("Invalid time given to call");
    const u32 k = checkProc(p, proc.payload);
    // The delay is in seconds, unlike that of wait: 5 at time 2000 gives a due time of 7000. The
    // sum is unsigned 32-bit and wraps with the clock.
    setEntryField(p, k, kEntryDue, delay.payload * 1000u + interpretTime());
    // The timed bit is added to the flags already there, so a critical procedure (0x10) becomes
    // 0x11 and still runs as critical.
    setEntryField(p, k, kEntryFlags, entryField(p, k, kEntryFlags) | kProcTimed);
}

void opConditionalCall(ScriptProgram* p) {
    ScriptValue proc = popArg(p);
    ScriptValue address = popArg(p);
    if (!isInt(proc)) interpretRaise("Invalid procedure type given to conditional call");
    // At least one whole instruction word must fit at the address: in an image of 100 bytes, 98 is
    // the last one accepted. The 64-bit sum keeps an address near the 32-bit limit from wrapping
    // past the test.
    if (!isInt(address) || u64(address.payload) + 2 > p->image.size())
        interpretRaise("Invalid address given to conditional call");
    const u32 k = checkProc(p, proc.payload);
    // Only the address is recorded here; the condition's code isn't run by this operation. It is
    // stored before the flag that marks the entry as conditional.
    setEntryField(p, k, kEntryCondition, address.payload);
    setEntryField(p, k, kEntryFlags, entryField(p, k, kEntryFlags) | kProcConditional);
}

void opCancel(ScriptProgram* p) {
    ScriptValue proc = popArg(p);
    if (!isInt(proc)) interpretRaise("invalid type given to cancel");
    if (proc.payload >= p->procedureCount)
        interpretRaise("Invalid procedure offset given to cancel");
    // Clears the whole flag word together with the due time and the condition, so nothing of an
    // earlier timed or conditional call is left in the entry.
    setEntryField(p, proc.payload, kEntryFlags, 0);
    setEntryField(p, proc.payload, kEntryDue, 0);
    setEntryField(p, proc.payload, kEntryCondition, 0);
}

void opCancelAll(ScriptProgram* p) {
    // The entries lie in this program's own copy of the image, so another running program loaded
    // from the same script keeps its pending calls.
    for (u32 k = 0; k < p->procedureCount; ++k) {
        setEntryField(p, k, kEntryFlags, 0);
        setEntryField(p, k, kEntryDue, 0);
        setEntryField(p, k, kEntryCondition, 0);
    }
}

void opWait(ScriptProgram* p) {
    ScriptValue ms = popArg(p);
    if (!isInt(ms)) interpretRaise("Invalid type given to wait\n");
    p->waitStart = interpretTime();
    // Both times come from a single reading of the clock: a wait of 250 at time 1000 ends at 1250.
    // The delay is in milliseconds.
    p->wakeTime = p->waitStart + ms.payload;
    interpretWaitOn(p, waitTimeCheck);
}

// ---- Programs ---------------------------------------------------------------------

std::string programName(ScriptProgram* p, ScriptValue v, const char* typeError) {
    if (!isString(v)) interpretRaise("%s", typeError);
    return interpretCopyString(p, v.tag, v.payload);
}

// Shared by callstart and spawn. A callstart marks the parent busy while a spawn marks it as
// spawned, and a program may have only one child at a time, whichever way it was started.
void startChild(ScriptProgram* p, bool spawned) {
    ScriptValue v = popArg(p);
    if (p->child) interpretRaise("Error, already have a child process\n");
    const std::string name = programName(
        p, v, spawned ? "Invalid type given to spawn" : "Invalid type given to callstart");
    // If the child can't be started, the error below aborts this program, so the mark needs no
    // undoing.
    p->flags |= spawned ? kProgSpawned : kProgBusy;
    ScriptProgram* child = interpretStartProgram(name.c_str());
    if (!child) interpretRaise("Error spawning child %s", name.c_str());
    child->parent = p;
    p->child = child;
    child->windowIndex = p->windowIndex;
    if (spawned && (p->flags & kProgCritical)) {
        child->flags |= kProgCritical;
        // A critical parent passes its critical mark on, and the child then runs at once without
        // an instruction budget, nested in the parent's slice.
        interpretRun(child, -1);
    }
}

void opCallStart(ScriptProgram* p) { startChild(p, false); }
void opSpawn(ScriptProgram* p) { startChild(p, true); }

ScriptProgram* forkProgram(ScriptProgram* p) {
    ScriptValue v = popArg(p);
    // A value that isn't a string takes the same path as a program that can't be started: n stays
    // null and the error shows an empty name.
    const std::string name = isString(v) ? interpretCopyString(p, v.tag, v.payload) : std::string();
    ScriptProgram* n = isString(v) ? interpretStartProgram(name.c_str()) : nullptr;
    if (!n) interpretRaise("couldn't fork script '%s'", name.c_str());
    // A forked program takes over the window but gets no parent, so it isn't tied to the program
    // that started it. opExec adds the link itself.
    n->windowIndex = p->windowIndex;
    return n;
}

void exitProgram(ScriptProgram* p) {
    p->flags |= kProgFinished;
    if (p->parent) p->parent->flags &= ~kProgSpawned;
    interpretProgramExit(p);
}

void opFork(ScriptProgram* p) { forkProgram(p); }

void opExec(ScriptProgram* p) {
    ScriptProgram* n = forkProgram(p);
    if (ScriptProgram* parent = p->parent) {
        n->parent = parent;
        parent->child = n;
        // The link must be cut before exitProgram, which would otherwise clear the parent's
        // spawned mark although the new program has just taken over as its child.
        p->parent = nullptr;
    }
    exitProgram(p);
}

void opExit(ScriptProgram* p) { exitProgram(p); }
void opDetach(ScriptProgram* p) { interpretDetachFromParent(p); }
// Sets only the finished mark, whereas exit also clears the parent's spawned mark and calls
// interpretProgramExit from within the operation.
void opStop(ScriptProgram* p) { p->flags |= kProgFinished; }
void opHalt(ScriptProgram* p) { p->flags |= kProgHalted; }

// ---- Calls from the game ------------------------------------------------------------

// Where a game call's frame goes: the program itself, or the exporter of
// an external entry. Reports and returns null when the call cannot be made.
struct CallTarget {
    // Null when the call was refused. For an external procedure this is the exporter, and the
    // address is an offset in its image rather than in the caller's.
    ScriptProgram* program = nullptr;
    bool external = false;
    u32 address = 0;
};

// Checks the whole call before any stack is touched, so a refused call leaves both programs
// unchanged. Faults are printed rather than raised, and the caller sees a target without a
// program.
CallTarget resolveCall(ScriptProgram* p, u32 k, int count, bool interrupt) {
    if (!callable(p)) {
        interpretPrintf("Program %s cannot run procedures after an error\n",
                        p ? p->name.c_str() : "?");
        return {};
    }
    if (k >= p->procedureCount) {
        interpretPrintf("Invalid procedure %u called in %s\n", k, p->name.c_str());
        return {};
    }
    const u32 flags = entryField(p, k, kEntryFlags);
    const char* name = interpretProcName(p, k);
    if (!(flags & kProcExternal)) {
        // The cast turns a negative count into a very large one, which then fails the comparison.
        // An interrupt passes no arguments, so a local procedure is entered without this test,
        // while an external one must expect none.
        if (!interrupt && u32(count) != entryField(p, k, kEntryArgs)) {
            interpretPrintf("Wrong number of args to procedure %s\n", name);
            debug_printf("Wrong number of args to procedure %s\n", name);
            return {};
        }
        return {p, false, entryField(p, k, kEntryCode)};
    }
    u32 address = 0, expected = 0;
    ScriptProgram* x = exportFindProcedure(name, &address, &expected);
    if (!x || !callable(x)) {
        interpretPrintf("External procedure %s not found\n", name);
        return {};
    }
    if (interrupt && expected != 0) {
        interpretPrintf("External procedure cannot take arguments in interrupt context");
        return {};
    }
    if (!interrupt && u32(count) != expected) {
        interpretPrintf("Wrong number of arguments given to %s\n", name);
        return {};
    }
    return {x, true, address};
}

// Pushes the frame, arguments and count; false when the target failed.
bool pushFrame(ScriptProgram* p, const CallTarget& t, u32 localKind, u32 externalKind,
               const ScriptArg* args, int count) {
    // The pushes run under withProgram for the target, because it is the target's stacks that may
    // overflow, even when another program's procedure entry was called.
    return withProgram(t.program, [&] {
        if (t.external)
            interpretPushExternalFrame(p, t.program, t.address, externalKind);
        else
            interpretPushCallFrame(p, t.address, localKind);
        interpretPushArgs(t.program, count, args);
        // The count goes on top of the arguments, the same layout that opCall gives an external
        // procedure. With two arguments the frame takes six data stack values, 36 bytes.
        pushInt(t.program, static_cast<u32>(count));
    });
}

// A call that runs to completion now needs a running interpreter.
bool runnableNow(ScriptProgram* p) {
    // Asked by the calls that run without a budget, before they push anything, so a refusal leaves
    // no frame waiting on the program's stacks.
    if (interpretEnabled()) return true;
    interpretPrintf("Script call to %s refused while the interpreter is off\n",
                    p ? p->name.c_str() : "?");
    return false;
}

}  // namespace

void interpretPushCallFrame(ScriptProgram* p, u32 address, u32 kind) {
    // Three values of state on the data stack (18 bytes), the old pc and the kind on the return
    // stack (12 bytes).
    ensureRoom(p, 18, 12);
    rpushInt(p, p->pc);
    rpushInt(p, kind);
    pushInt(p, savedFlags(p));
    pushInt(p, p->waitCheck);
    pushInt(p, static_cast<u32>(p->windowIndex));
    // Clears waiting, busy, critical and the rest, so the procedure can run even while the program
    // waits. The saved flags bring the wait back on return, which is why they must be pushed
    // first.
    p->flags &= kProgListed;
    p->pc = address;
}

void interpretPushExternalFrame(ScriptProgram* caller, ScriptProgram* x, u32 address, u32 kind) {
    ensureRoom(x, 18, 30);
    pushExternalFrameWords(caller, x, kind);
    x->flags &= kProgListed;
    x->pc = address;
    x->windowIndex = caller->windowIndex;
    // Set after the frame has recorded the caller's flags, so restoring them on return lifts this
    // mark.
    caller->flags |= kProgBusy;
}

void interpretPushArgs(ScriptProgram* p, int count, const ScriptArg* args) {
    for (int i = 0; i < count; ++i) {
        const ScriptArg& a = args[i];
        switch (a.kind) {
            case kArgText:
                // The text is interned in the program's heap, so the game's buffer needn't outlive
                // the call. A null pointer is passed as an empty string.
                interpretPushText(p, a.text ? a.text : "");
                break;
            case kArgFloat:
                // The value already holds the float's bits and is pushed without conversion.
                pushRaw(p->dataStack.data(), p->dataTop, kTagFloat, a.value);
                break;
            case kArgInt:
                pushInt(p, a.value);
                break;
            default:
                break;
        }
    }
}

void interpretCallProc(ScriptProgram* p, u32 procedure, const ScriptArg* args, int count) {
    if (!runnableNow(p)) return;
    CallTarget t = resolveCall(p, procedure, count, false);
    if (!t.program) return;
    if (!pushFrame(p, t, kReturnCalled, kReturnCalledExternal, args, count)) return;
    // A budget of -1 means none: the procedure isn't cut off after a number of instructions, but
    // the time limit for such slices still applies.
    interpretRun(t.program, -1);
}

void interpretCallProcWithResult(ScriptProgram* p, u32 procedure, ScriptArg* result,
                                 const ScriptArg* args, int count) {
    if (!runnableNow(p)) return;
    CallTarget t = resolveCall(p, procedure, count, false);
    if (!t.program) return;
    ScriptProgram* target = t.program;
    // Taken before the frame is pushed, to tell later whether the procedure returned. From a depth
    // of 12, a local frame raises it to 24 and an external one to 42; only a return to 12 means a
    // result is there. Otherwise result is left as the game filled it, so the game should set a
    // default beforehand.
    const u32 returnDepth = target->returnTop;
    if (!pushFrame(p, t, kReturnResult, kReturnResultExternal, args, count)) return;
    interpretRun(target, -1);
    // Only a procedure that has returned left a result; one that waits,
    // went busy or failed has not.
    if (!callable(target) || target->returnTop != returnDepth) return;
    withProgram(target, [&] {
        // Popped even when the game wants no result, or the value would stay on the program's data
        // stack after each call.
        const ScriptValue v = popArg(target);
        if (!result) return;
        switch (v.tag) {
            case kTagString:
                // The text isn't copied: the pointer leads into the program and holds only until
                // the next text is interned there, so the game must copy what it wants to keep.
                result->text = interpretGetString(target, v.tag, v.payload);
                result->kind = kArgText;
                result->value = v.payload;
                break;
            case kTagFloat:
            case kTagInt:
                result->kind = v.tag == kTagInt ? kArgInt : kArgFloat;
                result->value = v.payload;
                result->text = nullptr;
                break;
            default:
                break;
        }
    });
}

// Uses the kinds for started procedures, so a local one returns through offset 20 of the start-up
// code instead of the 24 used by interpretCallProc. It isn't refused while the interpreter is off.
void interpretStartProc(ScriptProgram* p, u32 procedure, const ScriptArg* args, int count) {
    CallTarget t = resolveCall(p, procedure, count, false);
    if (!t.program) return;
    if (!pushFrame(p, t, kReturnStarted, kReturnStartedExternal, args, count)) return;
    interpretRun(t.program, 0);
}

void interpretInterrupt(ScriptProgram* p, u32 procedure) {
    CallTarget t = resolveCall(p, procedure, 0, true);
    if (!t.program) return;
    if (!pushFrame(p, t, kReturnStarted, kReturnStartedExternal, nullptr, 0)) return;
    // The critical bit is read from the calling program's entry but applied to the program that
    // runs the procedure. It has to be set after pushFrame, which clears that program's flags.
    // Without the bit only the frame is pushed, and the procedure runs when the program gets its
    // next slice.
    if (entryField(p, procedure, kEntryFlags) & kProcCritical) {
        t.program->flags |= kProgCritical;
        interpretRun(t.program, 0);
    }
}

void interpretInterruptNow(ScriptProgram* p, u32 procedure) {
    if (!runnableNow(p)) return;
    CallTarget t = resolveCall(p, procedure, 0, true);
    if (!t.program) return;
    if (!pushFrame(p, t, kReturnCalled, kReturnCalledExternal, nullptr, 0)) return;
    interpretRun(t.program, -1);
}

void interpretModalBegin(ScriptProgram* p) {
    // The depth lets savedFlags tell a modal busy mark from other ones, and lets restoredFlags see
    // whether the operation still runs. Each call needs a matching interpretModalEnd.
    ++p->modalDepth;
    p->flags |= kProgBusy;
}

void interpretModalEnd(ScriptProgram* p) {
    // The test keeps an unmatched end from wrapping the unsigned depth to a huge value, which
    // would make every saved busy mark look current.
    if (p->modalDepth > 0) --p->modalDepth;
    p->flags &= static_cast<u16>(~kProgBusy);
}

namespace intrpret {

void registerCallOps() {
    // The words are the instruction codes found in compiled programs, so changing one breaks
    // existing scripts. The names serve as assembler mnemonics as well.
    interpretRegisterOperation(0x8005, "call", opCall);
    interpretRegisterOperation(0x802D, "fetch_proc_address", opFetchProcAddress);
    interpretRegisterOperation(0x8027, "check_arg_count", opCheckArgCount);
    interpretRegisterOperation(0x8028, "lookup_string_proc", opLookupStringProc);
    interpretRegisterOperation(0x801C, "return", opReturn);
    interpretRegisterOperation(0x801D, "return_yield", opReturnYield);
    interpretRegisterOperation(0x801E, "pop_return", opPopReturn);
    interpretRegisterOperation(0x801F, "restore_state", opRestoreState);
    interpretRegisterOperation(0x8020, "restore_return", opRestoreReturn);
    interpretRegisterOperation(0x8021, "restore_return_yield", opRestoreReturnYield);
    interpretRegisterOperation(0x8022, "external_return", opExternalReturn);
    interpretRegisterOperation(0x8023, "external_return_yield", opExternalReturnYield);
    interpretRegisterOperation(0x8024, "external_return_value", opExternalReturnValue);
    interpretRegisterOperation(0x8025, "return_value_yield", opReturnValueYield);
    interpretRegisterOperation(0x8026, "external_return_value_yield", opExternalReturnValueYield);
    // This name and the next contain a space; a lookup through interpretOpcodeWord also finds them
    // written with an underscore.
    interpretRegisterOperation(0x8006, "timed call", opTimedCall);
    interpretRegisterOperation(0x8007, "conditional call", opConditionalCall);
    interpretRegisterOperation(0x8048, "cancel", opCancel);
    interpretRegisterOperation(0x8049, "cancelall", opCancelAll);
    interpretRegisterOperation(0x8047, "wait", opWait);
    interpretRegisterOperation(0x8008, "callstart", opCallStart);
    interpretRegisterOperation(0x800A, "spawn", opSpawn);
    interpretRegisterOperation(0x800B, "fork", opFork);
    interpretRegisterOperation(0x8009, "exec", opExec);
    interpretRegisterOperation(0x800E, "exit", opExit);
    interpretRegisterOperation(0x800F, "detach", opDetach);
    interpretRegisterOperation(0x8010, "stop", opStop);
    interpretRegisterOperation(0x8011, "halt", opHalt);
}

}  // namespace intrpret

// Shared internals of the interpreter's source files: module state and the
// fast stack primitives the instructions use.
#pragma once

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "krx/core/bytes.h"
#include "script/intrpret.h"

namespace intrpret {

struct State {
    std::array<OpcodeHandler, kOpcodeSlots> handlers{};
    // The core instructions' own handlers, as registered at start-up: a
    // slot whose handler is still its core one may be translated.
    std::array<OpcodeHandler, kOpcodeSlots> core{};
    u32 tableVersion = 1;  // changes whenever a handler does
    InterpretMode mode = InterpretMode::Translated;
    std::array<std::string, kOpcodeSlots> names{};
    bool enabled = false;
    ScriptProgram* current = nullptr;
    bool inWaitCheck = false;
    int pauseCount = 0;
    u32 pauseStart = 0;
    std::list<ScriptProgram*> programs;
    int listWalks = 0;   // run-list walks in progress that may run scripts
    int runNesting = 0;  // time slices now on the C++ stack, of any program

    InterpretOutputHook output = nullptr;
    InterpretOutputHook errorWindow = nullptr;
    InterpretErrorShowHook errorShow = nullptr;
    InterpretMapNameHook mapName = nullptr;
    InterpretTimeSource timeSource = nullptr;
    u32 timeRate = 1000;
    InterpretLibraryHooks library;
    std::vector<ProgramExitRoutine> exitRoutines;
    std::vector<WaitCheck> waitChecks;

    std::unordered_map<u32, ScriptProgram*> handles;
    u32 nextHandle = 1;
};

State& state();

[[noreturn]] void raiseOverflow();
[[noreturn]] void raiseUnderflowShort();
[[noreturn]] void raiseUnderflowLong();

// Runs f with the program current; a script error inside marks the program
// finished and failed and returns false. Used for work done on a program
// outside its own slice (frames pushed by the game, due-call results).
template <class F>
bool withProgram(ScriptProgram* program, F&& f) {
    State& g = state();
    ScriptProgram* previous = g.current;
    g.current = program;
    try {
        f();
    } catch (const ScriptError&) {
        program->flags |= kProgFinished | kProgFailed;
        g.current = previous;
        return false;
    }
    g.current = previous;
    return true;
}

// The byte view of a stack (see StackSlot): byte `at` of the format's layout.
u8 stackByte(const StackSlot* stack, u32 at);
void setStackByte(StackSlot* stack, u32 at, u8 value);
// Six bytes of the view from `at` as a value, and back: at a multiple of 6
// that is one slot.
inline ScriptValue loadValue(const StackSlot* stack, u32 at) {
    if (at % 6 == 0) return ScriptValue{stack[at / 6].tag, stack[at / 6].word};
    u32 word = 0;
    for (u32 k = 0; k < 4; ++k) word = (word << 8) | stackByte(stack, at + k);
    return ScriptValue{static_cast<u16>(stackByte(stack, at + 4) << 8 | stackByte(stack, at + 5)),
                       word};
}
inline void storeValue(StackSlot* stack, u32 at, ScriptValue v) {
    if (at % 6 == 0) {
        stack[at / 6] = StackSlot{v.payload, v.tag};
        return;
    }
    for (u32 k = 0; k < 4; ++k)
        setStackByte(stack, at + k, static_cast<u8>(v.payload >> (24 - 8 * k)));
    setStackByte(stack, at + 4, static_cast<u8>(v.tag >> 8));
    setStackByte(stack, at + 5, static_cast<u8>(v.tag));
}

inline void pushRaw(StackSlot* stack, u32& top, u16 tag, u32 payload) {
    if (top + 6 >= kScriptStackSize) raiseOverflow();
    storeValue(stack, top, ScriptValue{tag, payload});
    top += 6;
}

inline ScriptValue popRaw(const StackSlot* stack, u32& top) {
    if (top < 6) {
        if (top < 2) raiseUnderflowShort();
        raiseUnderflowLong();
    }
    top -= 6;
    return loadValue(stack, top);
}

inline void pushData(ScriptProgram* p, u16 tag, u32 payload) {
    if (tag == kTagHeapString) interpretStringAddRef(p, tag, payload);
    pushRaw(p->dataStack.data(), p->dataTop, tag, payload);
}
inline void pushInt(ScriptProgram* p, u32 v) {
    pushRaw(p->dataStack.data(), p->dataTop, kTagInt, v);
}
inline ScriptValue popData(ScriptProgram* p) { return popRaw(p->dataStack.data(), p->dataTop); }
inline ScriptValue popArg(ScriptProgram* p) {
    ScriptValue v = popRaw(p->dataStack.data(), p->dataTop);
    if (v.tag == kTagHeapString) interpretStringRelease(p, v.tag, v.payload);
    return v;
}
inline void rpushInt(ScriptProgram* p, u32 v) {
    pushRaw(p->returnStack.data(), p->returnTop, kTagInt, v);
}
// Pops a return-stack value, releasing a heap string as rpopShort does.
inline ScriptValue rpopValue(ScriptProgram* p) {
    ScriptValue v = popRaw(p->returnStack.data(), p->returnTop);
    if (v.tag == kTagHeapString) interpretStringRelease(p, v.tag, v.payload);
    return v;
}

inline bool isInt(ScriptValue v) { return (v.tag & kTagMask) == kTagInt; }
inline bool isFloat(ScriptValue v) { return (v.tag & kTagMask) == kTagFloat; }
inline bool isString(ScriptValue v) { return (v.tag & kTagMask) == kTagString; }

inline float bitsToFloat(u32 bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
inline u32 floatToBits(float f) {
    u32 bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}
// Truncation toward zero; NaN and values outside the 32-bit range give the
// most negative integer, as the processor's conversion does.
i32 floatToInt(float f);

// Procedure entry fields (index already checked).
inline u32 entryOffset(u32 index) { return kStartupSize + 4 + index * kProcEntrySize; }
inline u32 entryField(const ScriptProgram* p, u32 index, u32 field) {
    return loadBe32(p->image.data() + entryOffset(index) + field);
}
inline void setEntryField(ScriptProgram* p, u32 index, u32 field, u32 value) {
    storeBe32(p->image.data() + entryOffset(index) + field, value);
}
constexpr u32 kEntryName = 0, kEntryFlags = 4, kEntryDue = 8, kEntryCondition = 12, kEntryCode = 16,
              kEntryArgs = 20;

// Checks a procedure index a script gave; raises when it is out of range.
u32 checkProc(const ScriptProgram* p, u32 index);
// Checks a jump target: an instruction word must fit at it.
void checkJump(const ScriptProgram* p, u32 address, const char* what);
bool callable(const ScriptProgram* p);

// Frees a program at once (the scheduler, when nothing holds it).
void freeProgramNow(ScriptProgram* p);

void registerDataOps();
void registerCallOps();

// Fetches and executes the instruction at the program's pc, one step as the
// format describes it.
void executeOne(ScriptProgram* p);
// Executes from the program's pc through its translated code: the first
// instruction's budget unit has been taken by the caller; the run goes on
// while the budget allows (`unlimited`: no budget) and every instruction is
// one that changes no run-state flag, and stops after `most` instructions.
// Returns the instructions executed (at least one).
u32 runTranslated(ScriptProgram* p, int& budget, bool unlimited, u32 most);

// The time check that `wait` installs.
int waitTimeCheck(ScriptProgram* p);

}  // namespace intrpret

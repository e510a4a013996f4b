// The script interpreter: compiled .int programs, their typed values on
// two stacks with a per-program string heap, the run loop with time slices,
// the scheduler of timed and conditional calls, the core instructions and
// the calls from game code into script procedures.
//
// Safety: program images are validated when they are loaded, and every
// slot, procedure index, jump target and string offset a script supplies
// is checked when it is used. A bad one is a script error: the program
// that caused it is aborted (finished and failed) and the game goes on.
// The error unwinds as a C++ exception (ScriptError) to the time slice
// that runs the program; everything a script operation can reach is
// exception-safe.
//
// No pointer is stored in a 32-bit script value: frames keep programs as
// program handles and wait routines as wait-routine handles.
#pragma once

#include <array>
#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/types.h"

// Value tags. The literal push words double as tags.
constexpr u16 kTagInt = 0xC001;
constexpr u16 kTagFloat = 0xA001;
constexpr u16 kTagString = 0x9001;      // string constant
constexpr u16 kTagHeapString = 0x9801;  // string in the program's heap
constexpr u16 kTagHeapBit = 0x0800;
constexpr u16 kTagMask = 0xF7FF;  // type tests ignore the heap bit

// Run-state flags of a program.
constexpr u16 kProgFinished = 0x0001;
constexpr u16 kProgListed = 0x0002;
constexpr u16 kProgFailed = 0x0004;
constexpr u16 kProgHalted = 0x0008;
constexpr u16 kProgWaiting = 0x0010;
constexpr u16 kProgBusy = 0x0020;
constexpr u16 kProgYield = 0x0040;
constexpr u16 kProgCritical = 0x0080;
constexpr u16 kProgSpawned = 0x0100;

// Flag word of a procedure entry.
constexpr u32 kProcTimed = 0x01;
constexpr u32 kProcConditional = 0x02;
constexpr u32 kProcExternal = 0x04;
constexpr u32 kProcCritical = 0x10;

// Return kinds left on the return stack by the ways a procedure is entered.
// kReturnLocal is our script convention's local call (see
// docs/SCRIPT_CONVENTION.md); the others are pushed by the interpreter.
constexpr u32 kReturnLocal = 16;
constexpr u32 kReturnStarted = 20;
constexpr u32 kReturnCalled = 24;
constexpr u32 kReturnStartedExternal = 28;
constexpr u32 kReturnCalledExternal = 32;
constexpr u32 kReturnScriptExternal = 36;
constexpr u32 kReturnResult = 38;
constexpr u32 kReturnResultExternal = 40;

constexpr u32 kScriptStackSize = 4096;
constexpr int kOpcodeSlots = 405;
constexpr u32 kStartupSize = 42;  // start-up code at offset 0
constexpr u32 kProcEntrySize = 24;
constexpr int kFrameBudget = 10;  // instructions per program and frame
constexpr int kStartBudget = 24;  // first slice of a new program
// Script time (ms) a slice without a budget (a call from the game, a
// condition, a critical section) may run, or spin on a wait, before it is a
// script error: a program that never yields would hang the game.
constexpr u32 kUnbudgetedTimeLimit = 10000;
// Time slices that may be nested inside one another (a program starting a
// program in its first slice, which starts another ...).
constexpr int kMaxRunNesting = 32;
// Programs in the run list beyond which no further program is started.
constexpr size_t kMaxPrograms = 1024;

// Thrown by a script error while a program is current; caught by the time
// slice that runs it.
struct ScriptError {};

struct ScriptValue {
    u16 tag = kTagInt;
    u32 payload = 0;
};

// A value as the stacks hold it: payload and tag in the machine's own byte
// order. The stacks still count bytes as the format does (6 per value, the
// payload's four big-endian bytes, then the tag's two): slot i holds bytes
// 6i to 6i + 5 of that view, so a program that addresses its stack at an
// odd offset sees exactly the bytes it would see in the format's layout.
struct StackSlot {
    u32 word = 0;
    u16 tag = 0;
};
// Slots that cover the 4,096 bytes of a stack.
constexpr u32 kStackSlots = (kScriptStackSize + 5) / 6;

struct ScriptProgram;
using OpcodeHandler = void (*)(ScriptProgram* program);

// One entry of a program's translated code (see intrpret_fast.cpp): a run
// of instructions, decoded once, with its operands in the machine's byte
// order, and the entries that follow it once they are known.
struct ScriptOp {
    u8 kind = 0;
    u8 count = 0;  // instructions it stands for
    u16 tag = 0;   // a literal's tag
    u32 a = 0;     // operands: literals, slots, addresses
    u32 b = 0;
    u32 c = 0;
    ScriptOp* nextOp = nullptr;  // the entry at `next`, once known
    ScriptOp* jumpOp = nullptr;  // the entry at the jump target `a`, once known
    u16 op = 0;                  // an operation's slot
    u16 tag2 = 0;                // a second literal's tag
    u32 next = 0;                // the address after them
    u32 at = 0;                  // the entry's own address
    u32 d = 0;                   // a fourth operand
    const void* code = nullptr;  // where its code starts in a run without a budget
    bool nextAdjacent = false;   // the entry at `next` is the one after it in memory
};
// What finds blocks in a program's string heap without walking it (kept by
// script/intrpret_stack.cpp; it holds offsets, so the heap may move).
struct StringHeapIndex {
    // The used blocks whose size is their text's own (the only ones an
    // equal text can match), by text: open addressing, each entry a block's
    // offset with eight bits of its text's hash above it, 0 empty. Entries
    // of blocks since freed stay until the table is rebuilt.
    std::vector<u32> texts;
    u32 textCount = 0;  // entries
    // The largest free block starting in each 128-byte stretch of the heap
    // (the leaves), each node the larger of its two children; node 1 the
    // root, the leaves from `freeLeaves` on.
    std::vector<u16> freeTree;
    u32 freeLeaves = 0;  // a power of two, or 0 before the heap exists
};

// Decides whether a waiting program may go on: non-zero keeps it waiting.
using WaitCheck = int (*)(ScriptProgram* program);
using ProgramExitRoutine = void (*)(ScriptProgram* program);

struct ScriptProgram {
    std::string name;       // file name as given to the loader
    std::vector<u8> image;  // the whole file; entries are written at run time
    ScriptProgram* parent = nullptr;
    ScriptProgram* child = nullptr;
    u32 pc = 0;
    i32 frameBase = -1;
    i32 globalsBase = -1;
    std::array<StackSlot, kStackSlots> dataStack{};
    std::array<StackSlot, kStackSlots> returnStack{};
    u32 dataTop = 0;  // bytes in use, 6 per value
    u32 returnTop = 0;
    u32 procedureCount = 0;       // N
    u32 identifiers = 0;          // image offset of the identifier block's length word
    u32 identifiersSize = 0;      // L1
    u32 stringConstants = 0;      // image offset of the first string constant
    u32 stringConstantsSize = 0;  // L2
    std::vector<u8> stringHeap;   // empty until the first interned text
    std::vector<u64> heapMarks;   // bit offset / 2 set at every block header
    StringHeapIndex heapIndex;    // follows every change of the heap's blocks
    u32 wakeTime = 0;
    u32 waitStart = 0;
    u32 startTime = 0xFFFFFFFF;
    u32 waitCheck = 0;  // wait-routine handle, 0 for none
    u16 flags = 0;
    u16 currentOpcode = 0;
    i32 windowIndex = 0;
    u32 exited = 0;

    // Interpreter bookkeeping.
    std::vector<std::unique_ptr<ScriptOp[]>> translated;  // made as the code first runs, in
                                                          // blocks that never move
    u32 translatedInLast = 0;                             // entries in the last block
    std::vector<ScriptOp*> translatedAt;       // by address: the entry, null for none yet
    u32 translatedFor = 0;                     // the opcode table's version it was made for
    u32 handle = 0;                            // program handle (see interpretProgramHandle)
    int runDepth = 0;                          // time slices of this program now on the C++ stack
    u32 modalDepth = 0;                        // modal operations of this program now running
    bool started = false;                      // has had its first slice
    std::list<ScriptProgram*>::iterator node;  // place in the run list when listed
};

// What game code passes to and receives from script procedures.
constexpr u32 kArgText = 1;
constexpr u32 kArgFloat = 2;
constexpr u32 kArgInt = 3;
struct ScriptArg {
    u32 kind = kArgInt;
    u32 value = 0;               // integer, or float bits
    const char* text = nullptr;  // kind 1

    static ScriptArg integer(i32 v);
    static ScriptArg real(float v);
    static ScriptArg string(const char* s);
};

// ---- Host hooks -----------------------------------------------------------

using InterpretOutputHook = int (*)(const char* text);
using InterpretMapNameHook = std::string (*)(const char* name);
using InterpretTimeSource = u32 (*)();
using InterpretErrorShowHook = void (*)();

// Data-file name mapping (default: unchanged). The game installs its path
// resolver here.
void interpretSetMapNameHook(InterpretMapNameHook hook);
std::string interpretMapName(const char* name);
// The routine that receives interpreter text (default: standard output).
void interpretSetOutputHook(InterpretOutputHook hook);
InterpretOutputHook interpretGetOutputHook();
int interpretPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The time source and its rate in ticks per second (default: the host
// clock in milliseconds).
void interpretSetTimeSource(InterpretTimeSource source, u32 rate);
u32 interpretTime();
// Script errors: `show` runs first (the game restores the palette and shows
// the pointer there); `window` becomes the output routine for the report and
// stays so (the platform library's debug window). By default the report
// goes to the debug channel.
void interpretSetErrorHooks(InterpretErrorShowHook show, InterpretOutputHook window);

// The script library's share of start-up, shutdown, the per-frame work and
// the program-exit clean-up, installed by the library module.
struct InterpretLibraryHooks {
    void (*init)() = nullptr;
    void (*close)() = nullptr;
    void (*update)() = nullptr;
    void (*programExited)(ScriptProgram* program) = nullptr;
};
void interpretSetLibraryHooks(const InterpretLibraryHooks& hooks);

// Routines told about every program that exits (after the library's own
// clean-up), in the order they were added.
void interpretAddExitRoutine(ProgramExitRoutine routine);

// ---- Program format and loader -------------------------------------------

// Loads a program whose name has already been mapped, through the file
// database. A missing or malformed file is the script error "Couldn't open
// %s for read\n" (or a message naming the fault); outside a slice the
// report returns and the result is null.
ScriptProgram* interpretLoadProgram(const char* name);
// Validates and loads a program from a memory image.
ScriptProgram* interpretLoadProgramImage(const char* name, std::vector<u8> image);
// Checks an image; returns "" when it is sound, else the fault.
std::string interpretValidateImage(const std::vector<u8>& image);
// The texts of a sound image's identifier block, in block order: the names
// of its procedures and of the external procedures and variables it uses.
// None for an image that is not sound.
std::vector<std::string> interpretImageIdentifiers(const std::vector<u8>& image);

const char* interpretCurrentProcName(const ScriptProgram* program);
// The identifier at an offset counted from the identifier block's length
// word; null for a null program or an offset outside the block.
const char* interpretGetIdentifier(const ScriptProgram* program, u32 offset);

// Procedure entries (index checked: a bad index is a script error).
u32 interpretProcFlags(const ScriptProgram* program, u32 index);
void interpretSetProcFlags(ScriptProgram* program, u32 index, u32 flags);
u32 interpretProcDueTime(const ScriptProgram* program, u32 index);
u32 interpretProcAddress(const ScriptProgram* program, u32 index);
u32 interpretProcArgCount(const ScriptProgram* program, u32 index);
const char* interpretProcName(const ScriptProgram* program, u32 index);
// Index of a procedure by name (any entry, case-insensitive), or -1.
int interpretFindProc(const ScriptProgram* program, std::string_view name);

// The script error report. With a current program it does not return: the
// program is aborted through its slice. Without one it reports and returns.
void interpretError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same for operations: always unwinds (a program is always current
// inside an operation).
[[noreturn]] void interpretRaise(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- Stacks and the string heap --------------------------------------------

// The raw big-endian primitives work on byte buffers (and on the program
// image); the program's stacks are reached through the functions that take
// the program.

u16 interpretGetShort(const u8* buffer, u32 offset);
u32 interpretGetLong(const u8* buffer, u32 offset);
void interpretPutShort(u8* buffer, u32 offset, u16 value);
void interpretPutLong(u8* buffer, u32 offset, u32 value);
void pushShortStack(u8* buffer, u32* top, u16 value);
void pushLongStack(u8* buffer, u32* top, u32 value);
u16 popShortStack(const u8* buffer, u32* top);

void pushLong(ScriptProgram* program, u32 value);
void pushShort(ScriptProgram* program, u16 tag);
u16 popShort(ScriptProgram* program);
u32 popLong(ScriptProgram* program);
void rpushLong(ScriptProgram* program, u32 value);
void rpushShort(ScriptProgram* program, u16 tag);
u16 rpopShort(ScriptProgram* program);
u32 rpopLong(ScriptProgram* program);

// Pops a value and releases it if it is a heap string: what operations do
// with their arguments. The text stays readable until the operation ends.
ScriptValue interpretPopArg(ScriptProgram* program);
void interpretPushInt(ScriptProgram* program, i32 value);
void interpretPushFloat(ScriptProgram* program, float value);
// Interns a copy of the text and pushes it as a heap string.
void interpretPushText(ScriptProgram* program, std::string_view text);

// The text of a string value (either kind), or null for other tags. A bad
// offset is a script error. The pointer is valid until the next text is
// interned into this program.
const char* interpretGetString(ScriptProgram* program, u16 tag, u32 payload);
// The same, copied.
std::string interpretCopyString(ScriptProgram* program, u16 tag, u32 payload);
u32 interpretAddString(ScriptProgram* program, std::string_view text);
void interpretStringAddRef(ScriptProgram* program, u16 tag, u32 payload);
void interpretStringRelease(ScriptProgram* program, u16 tag, u32 payload);
void interpretCompactStrings(ScriptProgram* program);
void interpretDumpStrings();
// Reference count of a heap block, or -1 when the offset is no used block.
int interpretStringRefs(const ScriptProgram* program, u32 offset);

// ---- Opcode table, run loop and scheduler -------------------------------

void interpretAddOpcode(u16 word, OpcodeHandler handler);
// Registers an operation with its name: the name table is shared with the
// script assembler, so every registered operation is also a mnemonic. A
// later registration of the word replaces the handler and the name.
void interpretRegisterOperation(u16 word, const char* name, OpcodeHandler handler);
// The word of a registered operation by name (case-insensitive; '_' also
// matches a space), or -1.
int interpretOpcodeWord(std::string_view name);
// The name of a word's slot, or null.
const char* interpretOpcodeName(u16 word);
bool interpretOpcodeDefined(u16 word);
// The handler a word runs now, or null.
OpcodeHandler interpretOpcodeHandler(u16 word);

void interpretRun(ScriptProgram* program, int budget);
// How slices execute: each program's code translated once into a native
// form (the default), one instruction at a time as the format describes it
// (the reference the translation must match), or translated with every
// translated run checked against the reference as it goes (tests). The
// environment variable ZOR_SCRIPT_MODE ("reference" or "checked") chooses
// at start-up and on each reset.
enum class InterpretMode { Translated, Reference, Checked };
void interpretSetMode(InterpretMode mode);
u16 interpretFetchWord(ScriptProgram* program);
u32 interpretFetchLong(ScriptProgram* program);
ScriptProgram* interpretStartProgram(const char* name);
void interpretAddProgram(ScriptProgram* program);
void interpretUpdate();
void interpretRunDueCalls();
void interpretRemoveProgram(ScriptProgram* program);
void interpretRemoveAllPrograms();

// A modal operation's busy mark (0x0020), set for the operation's duration.
// A call frame pushed meanwhile keeps the mark only while that operation
// runs: a procedure that returns after the operation has ended leaves the
// program free, not busy for ever.
void interpretModalBegin(ScriptProgram* program);
void interpretModalEnd(ScriptProgram* program);
void interpretFreeProgram(ScriptProgram* program);
void interpretDetachFromParent(ScriptProgram* program);
void interpretProgramExit(ScriptProgram* program);
void interpretSetEnabled(int on);
bool interpretEnabled();
void interpretPauseBegin();
void interpretPauseEnd();
bool interpretPaused();
ScriptProgram* interpretCurrentProgram();
// The listed programs, head first.
std::vector<ScriptProgram*> interpretPrograms();

// Makes a program wait until the routine returns 0.
void interpretWaitOn(ScriptProgram* program, WaitCheck check);
u32 interpretWaitCheckHandle(WaitCheck check);
WaitCheck interpretWaitCheckRoutine(u32 handle);

// Program handles for 32-bit fields: 0 for none; a handle of a freed
// program never names another one.
u32 interpretProgramHandle(const ScriptProgram* program);
ScriptProgram* interpretProgramFromHandle(u32 handle);

void interpretInit();
void interpretClose();
// Frees every program and puts the module back to its starting state,
// hooks included (tests).
void interpretReset();

// ---- Calls from the game ---------------------------------------------------

void interpretCallProc(ScriptProgram* program, u32 procedure, const ScriptArg* args, int count);
void interpretCallProcWithResult(ScriptProgram* program, u32 procedure, ScriptArg* result,
                                 const ScriptArg* args, int count);
void interpretStartProc(ScriptProgram* program, u32 procedure, const ScriptArg* args, int count);
void interpretInterrupt(ScriptProgram* program, u32 procedure);
void interpretInterruptNow(ScriptProgram* program, u32 procedure);
void interpretPushArgs(ScriptProgram* program, int count, const ScriptArg* args);
void interpretPushCallFrame(ScriptProgram* program, u32 address, u32 kind);
void interpretPushExternalFrame(ScriptProgram* caller, ScriptProgram* exporter, u32 address,
                                u32 kind);

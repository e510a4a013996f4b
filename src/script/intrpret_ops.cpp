// Core instructions: literals, jumps, stack shuffles, critical sections,
// frame, global and exported variables, and the operators on typed values.
#include <cstdio>
#include <cstring>
#include <string>

#include "script/export.h"
#include "script/intrpret.h"
#include "script/intrpret_internal.h"

using namespace intrpret;

namespace {

// Implements the script machine's data instructions as handlers that take operands from a
// program's data stack and push their result back. Values are tag and payload pairs filling six
// bytes of stack, and operands come off in reverse, so the right-hand one is popped first. Heap
// strings are reference counted: popArg gives up the stack's reference and pushData takes one,
// while raw pops and pushes move a value with its count unchanged. Variables live on the same data
// stack, addressed from a frame or globals base. Bad input raises a script error, and
// registerDataOps binds each handler to its opcode.
enum class Kind { Int, Float, String, Other };

// Masking ignores the tag bits outside kTagMask, so tags that differ only there share one kind.
// Code that must tell such tags apart compares v.tag itself, as opFloor does.
Kind kindOf(ScriptValue v) {
    switch (v.tag & kTagMask) {
        case kTagInt:
            return Kind::Int;
        case kTagFloat:
            return Kind::Float;
        case kTagString:
            return Kind::String;
        default:
            return Kind::Other;
    }
}

// Reinterprets the payload without looking at the tag: 0xFFFFFFFF reads as -1 whatever the value's
// type, so callers decide the kind first where it matters.
i32 asInt(ScriptValue v) { return static_cast<i32>(v.payload); }
float asFloat(ScriptValue v) { return bitsToFloat(v.payload); }

// Five decimals at all times, so 1.5 becomes "1.50000". The largest float needs 39 digits before
// the point, which with sign, point, decimals and terminator still fits the buffer.
std::string formatFloat(float f) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.5f", static_cast<double>(f));
    return buf;
}

std::string formatInt(i32 i) { return std::to_string(i); }

// Callers compute in double and the result is rounded to single precision only here, once per
// operation.
void pushFloat(ScriptProgram* p, double d) {
    pushRaw(p->dataStack.data(), p->dataTop, kTagFloat, floatToBits(static_cast<float>(d)));
}

// ---- Literals, flow and stack ------------------------------------------------

void opNoop(ScriptProgram*) {}

// The instruction word doubles as the tag of the literal, and the long that follows it in the code
// is the payload. One handler can therefore push literals of different types.
void opPush(ScriptProgram* p) {
    const u16 tag = p->currentOpcode;
    pushData(p, tag, interpretFetchLong(p));
}

// A single flag and not a counter: after two starts, one end already leaves the critical section.
void opCriticalStart(ScriptProgram* p) { p->flags |= kProgCritical; }
void opCriticalEnd(ScriptProgram* p) { p->flags &= ~kProgCritical; }

// The target is checked before pc changes, so a rejected jump leaves pc as it was.
void opJmp(ScriptProgram* p) {
    ScriptValue a = popArg(p);
    if (!isInt(a)) interpretRaise("Invalid type given to jmp, %x", a.tag);
    checkJump(p, a.payload, "jmp");
    p->pc = a.payload;
}

// The condition lies on top of the address, and both are popped whether or not the jump is taken.
// The address is checked only when it is used.
void opJz(ScriptProgram* p) {
    ScriptValue cond = popArg(p);
    ScriptValue address = popArg(p);
    if (cond.payload == 0) {
        checkJump(p, address.payload, "jz");
        p->pc = address.payload;
    }
}

// Unlike opJz, a nonzero condition leaves the address on the stack for later code to use or drop;
// only a taken jump consumes it.
void opJzKeep(ScriptProgram* p) {
    ScriptValue cond = popArg(p);
    if (cond.payload != 0) return;
    ScriptValue address = popArg(p);
    checkJump(p, address.payload, "jz_keep");
    p->pc = address.payload;
}

// Raw moves suffice because both values stay on the stack, so neither heap string count changes.
// Pushing b first leaves a on top.
void opSwap(ScriptProgram* p) {
    ScriptValue b = popRaw(p->dataStack.data(), p->dataTop);
    ScriptValue a = popRaw(p->dataStack.data(), p->dataTop);
    pushRaw(p->dataStack.data(), p->dataTop, b.tag, b.payload);
    pushRaw(p->dataStack.data(), p->dataTop, a.tag, a.payload);
}

void opSwapReturn(ScriptProgram* p) {
    ScriptValue b = popRaw(p->returnStack.data(), p->returnTop);
    ScriptValue a = popRaw(p->returnStack.data(), p->returnTop);
    pushRaw(p->returnStack.data(), p->returnTop, b.tag, b.payload);
    pushRaw(p->returnStack.data(), p->returnTop, a.tag, a.payload);
}

void opDiscard(ScriptProgram* p) { popArg(p); }

// The raw pop and push put the original back with the reference it already had; pushData then
// takes a second reference for the copy, so each can be popped independently.
void opDup(ScriptProgram* p) {
    ScriptValue v = popRaw(p->dataStack.data(), p->dataTop);
    pushRaw(p->dataStack.data(), p->dataTop, v.tag, v.payload);
    pushData(p, v.tag, v.payload);
}

// The count itself is popped first and is not part of the total. A count of 3 drops the three
// values beneath it, each releasing its heap string; zero or a negative count drops nothing.
void opDump(ScriptProgram* p) {
    ScriptValue count = popArg(p);
    if (count.tag != kTagInt) interpretRaise("Invalid type given to dump, %x", count.tag);
    for (i32 i = 0; i < asInt(count); ++i) popArg(p);
}

// Moves the value along with its reference, hence no count change here or in opToReturn.
void opFromReturn(ScriptProgram* p) {
    ScriptValue v = popRaw(p->returnStack.data(), p->returnTop);
    pushRaw(p->dataStack.data(), p->dataTop, v.tag, v.payload);
}

void opToReturn(ScriptProgram* p) {
    ScriptValue v = popRaw(p->dataStack.data(), p->dataTop);
    pushRaw(p->returnStack.data(), p->returnTop, v.tag, v.payload);
}

// ---- Variables and frames -------------------------------------------------------

void opPushBase(ScriptProgram* p) {
    // Popping the count first means dataTop now ends at the last value the new frame should cover.
    const i32 n = asInt(popArg(p));
    // The base lands n slots below the top: with dataTop 30 and n = 2 it is 18, making the values
    // at 18 and 24 slots 0 and 1. The 64-bit arithmetic keeps a huge n from wrapping into range,
    // and a negative n puts the base above the top, which is refused.
    const i64 base = i64(p->dataTop) - 6 * i64(n);
    if (base < 0 || base > i64(p->dataTop))
        interpretRaise("Invalid frame size %d given to push_base", n);
    // The caller's base must be saved before it is overwritten; opPopBase takes it back from the
    // return stack.
    rpushInt(p, static_cast<u32>(p->frameBase));
    p->frameBase = static_cast<i32>(base);
}

// Expects the base saved by opPushBase on top of the return stack, so anything pushed there since
// must be gone. A saved -1 comes back as -1, which slotOffset treats as no frame.
void opPopBase(ScriptProgram* p) {
    ScriptValue v = rpopValue(p);
    if (v.tag != kTagInt) interpretRaise("Invalid type given to pop_base: %x", v.tag);
    p->frameBase = asInt(v);
}

// Drops the frame's values one by one, so that heap strings among them are released; just lowering
// dataTop would leak their references. frameBase itself is left for opPopBase to restore.
void opPopToBase(ScriptProgram* p) {
    if (p->frameBase < 0 || u32(p->frameBase) > p->dataTop)
        interpretRaise("Invalid frame base %d for pop_to_base", p->frameBase);
    while (p->dataTop > u32(p->frameBase)) {
        // Stops a pop from going below the base when the distance is not a whole number of slots.
        // With dataTop 20 and base 6, two pops leave 2 bytes, and the error is raised.
        if (p->dataTop - u32(p->frameBase) < 6)
            interpretRaise("Invalid frame base %d for pop_to_base", p->frameBase);
        popArg(p);
    }
}

// Whatever is pushed next becomes global slot 0, then slot 1 and so on.
void opSetGlobals(ScriptProgram* p) { p->globalsBase = static_cast<i32>(p->dataTop); }

// Offset of a variable slot on the data stack; a slot outside the values in
// use is a script error.
u32 slotOffset(const ScriptProgram* p, i32 base, ScriptValue index, const char* kind,
               const char* op) {
    // A negative base means that no frame or globals area has been set up.
    if (base < 0) interpretRaise("No %s slots for %s", kind, op);
    // With base 12 and dataTop 30, index 2 gives 24 and just fits, while index 3 gives 30 and is
    // refused. Index -1 gives 6 and passes: the limits are those of the stack in use, not of the
    // frame. Widening to 64 bits keeps large indexes from wrapping.
    const i64 off = i64(base) + 6 * i64(asInt(index));
    if (off < 0 || off + 6 > i64(p->dataTop))
        interpretRaise("Invalid %s slot %d given to %s", kind, asInt(index), op);
    return static_cast<u32>(off);
}

// The slot keeps its value, so the pushed copy needs the reference of its own that pushData takes.
void fetchSlot(ScriptProgram* p, u32 off) {
    const ScriptValue v = loadValue(p->dataStack.data(), off);
    pushData(p, v.tag, v.payload);
}

// Stores a value taken off the stack (its reference moves into the slot)
// and releases what the slot held.
void storeSlot(ScriptProgram* p, u32 off, ScriptValue v) {
    // Must be read before the slot is overwritten, or its reference could no longer be released.
    const ScriptValue old = loadValue(p->dataStack.data(), off);
    storeValue(p->dataStack.data(), off, v);
    if (old.tag == kTagHeapString) interpretStringRelease(p, old.tag, old.payload);
}

void opFetch(ScriptProgram* p) {
    ScriptValue i = popArg(p);
    if (i.tag != kTagInt) interpretRaise("Invalid type given to fetch, %x", i.tag);
    fetchSlot(p, slotOffset(p, p->frameBase, i, "frame", "fetch"));
}

// The index is on top of the value. popData leaves the value's reference in place for storeSlot to
// hand to the slot; popArg here would leave the slot without one. The offset is checked after both
// pops, so the two operands' own positions are already out of range.
void opStore(ScriptProgram* p) {
    ScriptValue i = popArg(p);
    ScriptValue v = popData(p);
    storeSlot(p, slotOffset(p, p->frameBase, i, "frame", "store"), v);
}

void opFetchGlobal(ScriptProgram* p) {
    ScriptValue i = popArg(p);
    fetchSlot(p, slotOffset(p, p->globalsBase, i, "global", "fetch_global"));
}

void opStoreGlobal(ScriptProgram* p) {
    ScriptValue i = popArg(p);
    ScriptValue v = popData(p);
    storeSlot(p, slotOffset(p, p->globalsBase, i, "global", "store_global"), v);
}

// Returns a copy, so the name no longer depends on the pointer the lookup gave. An unknown
// identifier, reported as null, is a script error.
std::string identifierArg(ScriptProgram* p, ScriptValue v, const char* op) {
    const char* name = interpretGetIdentifier(p, v.payload);
    if (!name) interpretRaise("Invalid identifier %x given to %s", v.payload, op);
    return name;
}

// A nonzero result from the export call means failure, as it does for the other export calls
// below. tag and value are pushed only after success.
void opFetchExternal(ScriptProgram* p) {
    std::string name = identifierArg(p, popArg(p), "fetch_external");
    u16 tag = 0;
    u32 value = 0;
    if (exportFetchVariable(p, name.c_str(), &tag, &value))
        interpretRaise("External variable %s does not exist\n", name.c_str());
    pushData(p, tag, value);
}

void opStoreExternal(ScriptProgram* p) {
    std::string name = identifierArg(p, popArg(p), "store_external");
    ScriptValue v = popArg(p);
    if (exportSetVariable(p, name.c_str(), v.tag, v.payload))
        interpretRaise("External variable %s does not exist\n", name.c_str());
}

void opExportVar(ScriptProgram* p) {
    std::string name = identifierArg(p, popArg(p), "export_var");
    if (exportDefineVariable(p->name.c_str(), name.c_str()))
        interpretRaise("External variable %s already exists", name.c_str());
}

// The procedure index is on top, the argument count beneath it. checkProc has to come before the
// name and entry lookups, which index the procedure table unchecked. The procedure is exported
// under its own name with the code address from its entry.
void opExportProc(ScriptProgram* p) {
    ScriptValue proc = popArg(p);
    ScriptValue count = popArg(p);
    const u32 k = checkProc(p, proc.payload);
    std::string name = interpretProcName(p, k);
    if (exportDefineProcedure(p, name.c_str(), entryField(p, k, kEntryCode), count.payload))
        interpretRaise("Error exporting procedure %s", name.c_str());
}

// ---- Operators ----------------------------------------------------------------

enum class Cmp { Eq, Ne, Le, Ge, Lt, Gt };

// Also serves strcmp results, compared with 0. With a NaN operand only Ne holds.
bool relate(Cmp op, double x, double y) {
    switch (op) {
        case Cmp::Eq:
            return x == y;
        case Cmp::Ne:
            return x != y;
        case Cmp::Le:
            return x <= y;
        case Cmp::Ge:
            return x >= y;
        case Cmp::Lt:
            return x < y;
        case Cmp::Gt:
            return x > y;
    }
    return false;
}

// The text of a number when compared with a string.
std::string compareText(ScriptValue v) {
    // Floats carry five decimals here, so the string "1.5" does not equal the float 1.5, whose
    // text is "1.50000".
    return kindOf(v) == Kind::Float ? formatFloat(asFloat(v)) : formatInt(asInt(v));
}

// Numbers compare as numbers and strings by their bytes; a number against a string is turned into
// text first, except the integer 0. The left operand a was pushed first.
void compare(ScriptProgram* p, Cmp op, const char* name) {
    ScriptValue b = popArg(p);
    ScriptValue a = popArg(p);
    const Kind ka = kindOf(a), kb = kindOf(b);
    const bool numA = ka == Kind::Int || ka == Kind::Float;
    const bool numB = kb == Kind::Int || kb == Kind::Float;
    bool result;
    if (numA && numB) {
        // A double holds every 32-bit integer and every float exactly, so the integer 16777217
        // stays different from the float 16777216.
        const double x = ka == Kind::Int ? double(asInt(a)) : double(asFloat(a));
        const double y = kb == Kind::Int ? double(asInt(b)) : double(asFloat(b));
        result = relate(op, x, y);
    } else if (ka == Kind::String && kb == Kind::String) {
        // The left text is copied before the right one is fetched, so the comparison does not rely
        // on the first pointer outliving the second call.
        std::string ta = interpretCopyString(p, a.tag, a.payload);
        result = relate(op, std::strcmp(ta.c_str(), interpretGetString(p, b.tag, b.payload)), 0);
    } else if (ka == Kind::String && numB) {
        // Integer 0 is compared with the string's payload, not its text, so a script can test
        // whether a string value is set at all.
        if (kb == Kind::Int && asInt(b) == 0) {
            result = relate(op, asInt(a), 0);
        } else {
            // From here the order is that of text: the string "10" is less than the number 9,
            // because '1' sorts before '9'.
            std::string tb = compareText(b);
            result =
                relate(op, std::strcmp(interpretGetString(p, a.tag, a.payload), tb.c_str()), 0);
        }
    } else if (numA && kb == Kind::String) {
        // Mirrors the case above, keeping 0 on the left so that lt and gt keep their direction.
        if (ka == Kind::Int && asInt(a) == 0) {
            result = relate(op, 0, asInt(b));
        } else {
            std::string ta = compareText(a);
            result =
                relate(op, std::strcmp(ta.c_str(), interpretGetString(p, b.tag, b.payload)), 0);
        }
    } else {
        // Reached only when at least one operand is neither number nor string; the left one is
        // reported if both are.
        interpretRaise("Invalid type given to %s, %x", name, ka == Kind::Other ? a.tag : b.tag);
    }
    pushInt(p, result ? 1 : 0);
}

void opEq(ScriptProgram* p) { compare(p, Cmp::Eq, "eq"); }
void opNe(ScriptProgram* p) { compare(p, Cmp::Ne, "ne"); }
void opLe(ScriptProgram* p) { compare(p, Cmp::Le, "le"); }
void opGe(ScriptProgram* p) { compare(p, Cmp::Ge, "ge"); }
void opLt(ScriptProgram* p) { compare(p, Cmp::Lt, "lt"); }
void opGt(ScriptProgram* p) { compare(p, Cmp::Gt, "gt"); }

// The text a value contributes to a concatenation.
std::string concatText(ScriptProgram* p, ScriptValue v) {
    switch (kindOf(v)) {
        case Kind::String:
            return interpretCopyString(p, v.tag, v.payload);
        case Kind::Float:
            return formatFloat(asFloat(v));
        case Kind::Int:
            return formatInt(asInt(v));
        case Kind::Other:
            break;
    }
    // Only Kind::Other gets here, for instance when such a value is added to a string.
    interpretRaise("Invalid type given to add, %x", v.tag);
}

// Two integers add as integers, a float on either side makes the sum a float, and a string on
// either side makes it a concatenation: "HP " plus 5 gives "HP 5".
void opAdd(ScriptProgram* p) {
    ScriptValue b = popArg(p);
    ScriptValue a = popArg(p);
    const Kind ka = kindOf(a), kb = kindOf(b);
    if (ka == Kind::Int && kb == Kind::Int) {
        // The sum is formed in 64 bits so that overflow can be seen. 2147483647 + 1 is pushed as a
        // float instead of wrapping, and so is a sum of exactly -2147483648, which lies below the
        // lower limit.
        const i64 sum = i64(asInt(a)) + i64(asInt(b));
        if (sum > 2147483647 || sum < -2147483647)
            pushFloat(p, double(sum));
        else
            pushInt(p, static_cast<u32>(static_cast<i32>(sum)));
        return;
    }
    if ((ka == Kind::Int || ka == Kind::Float) && (kb == Kind::Int || kb == Kind::Float)) {
        const double x = ka == Kind::Int ? double(asInt(a)) : double(asFloat(a));
        const double y = kb == Kind::Int ? double(asInt(b)) : double(asFloat(b));
        pushFloat(p, x + y);
        return;
    }
    if (ka == Kind::String || kb == Kind::String) {
        // Both texts are copied before the result is interned.
        std::string text = concatText(p, a);
        text += concatText(p, b);
        // The result is a heap string whatever kind of string went in, and pushData takes the
        // stack's reference to it.
        pushData(p, kTagHeapString, interpretAddString(p, text));
        return;
    }
    interpretRaise("Invalid type given to add, %x", ka == Kind::Other ? a.tag : b.tag);
}

enum class Arith { Sub, Mul, Div };

// Computes a op b, where b was on top. One float operand is enough to make the result a float;
// otherwise both payloads are treated as integers.
void arithmetic(ScriptProgram* p, Arith op) {
    ScriptValue b = popArg(p);
    ScriptValue a = popArg(p);
    const bool floatA = kindOf(a) == Kind::Float, floatB = kindOf(b) == Kind::Float;
    // Zero is tested by the divisor's own type, since a float -0.0 has a nonzero payload but must
    // still be refused. The test precedes both the float and the integer branch.
    if (op == Arith::Div && (floatB ? asFloat(b) == 0.0f : b.payload == 0))
        interpretRaise("Division (DIV) by zero");
    if (floatA || floatB) {
        const double x = floatA ? double(asFloat(a)) : double(asInt(a));
        const double y = floatB ? double(asFloat(b)) : double(asInt(b));
        switch (op) {
            case Arith::Sub:
                pushFloat(p, x - y);
                break;
            case Arith::Mul:
                pushFloat(p, x * y);
                break;
            case Arith::Div:
                pushFloat(p, x / y);
                break;
        }
        return;
    }
    // Integers wrap around in 32 bits; the one quotient that does not fit
    // (the most negative value over -1) wraps as well.
    const u32 x = a.payload, y = b.payload;
    switch (op) {
        case Arith::Sub:
            pushInt(p, x - y);
            break;
        case Arith::Mul:
            // The 64-bit product cannot overflow, and the cast keeps its low 32 bits: 65536 *
            // 65536 gives 0.
            pushInt(p, static_cast<u32>(i64(asInt(a)) * i64(asInt(b))));
            break;
        case Arith::Div:
            // Dividing the most negative integer by -1 is undefined in C++, so this divisor is
            // handled by unsigned negation, which returns 0x80000000 for 0x80000000. Other
            // quotients truncate toward zero: -7 / 2 is -3.
            if (asInt(b) == -1)
                pushInt(p, 0u - x);
            else
                pushInt(p, static_cast<u32>(asInt(a) / asInt(b)));
            break;
    }
}

void opSub(ScriptProgram* p) { arithmetic(p, Arith::Sub); }
void opMul(ScriptProgram* p) { arithmetic(p, Arith::Mul); }
void opDiv(ScriptProgram* p) { arithmetic(p, Arith::Div); }

void opMod(ScriptProgram* p) {
    ScriptValue b = popArg(p);
    ScriptValue a = popArg(p);
    if (kindOf(a) == Kind::Float) interpretRaise("Trying to MOD a float");
    if (kindOf(b) == Kind::Float) interpretRaise("Trying to MOD with a float");
    if (b.payload == 0) interpretRaise("Division (MOD) by zero");
    // Any integer modulo -1 is 0; answering directly avoids the undefined remainder of the most
    // negative value. Otherwise the result takes the sign of a: -7 mod 3 is -1.
    pushInt(p, asInt(b) == -1 ? 0u : static_cast<u32>(asInt(a) % asInt(b)));
}

// Strings count as true even when empty. Floats are compared as floats, so -0.0 is false although
// its payload is not zero.
bool truth(ScriptValue v) {
    switch (kindOf(v)) {
        case Kind::String:
            return true;
        case Kind::Float:
            return asFloat(v) != 0.0f;
        default:
            return v.payload != 0;
    }
}

// Both operands are already on the stack and both are popped, so nothing is skipped when the first
// decides the result. The same holds for opOr.
void opAnd(ScriptProgram* p) {
    ScriptValue b = popArg(p);
    ScriptValue a = popArg(p);
    pushInt(p, truth(a) && truth(b) ? 1 : 0);
}

void opOr(ScriptProgram* p) {
    ScriptValue b = popArg(p);
    ScriptValue a = popArg(p);
    pushInt(p, truth(a) || truth(b) ? 1 : 0);
}

enum class Bits { And, Or, Xor };

// Floats are truncated to integers first, so 6.9 bwand 3 works on 6 and 3 and gives 2. The left
// operand must be a number; a right operand that is not a float contributes its payload as it is.
void bitwise(ScriptProgram* p, Bits op, const char* name) {
    ScriptValue b = popArg(p);
    ScriptValue a = popArg(p);
    u32 x;
    if (kindOf(a) == Kind::Float)
        x = static_cast<u32>(floatToInt(asFloat(a)));
    else if (kindOf(a) == Kind::Int)
        x = a.payload;
    else
        interpretRaise("Invalid type given to %s, %x", name, a.tag);
    const u32 y = kindOf(b) == Kind::Float ? static_cast<u32>(floatToInt(asFloat(b))) : b.payload;
    switch (op) {
        case Bits::And:
            pushInt(p, x & y);
            break;
        case Bits::Or:
            pushInt(p, x | y);
            break;
        case Bits::Xor:
            pushInt(p, x ^ y);
            break;
    }
}

void opBwAnd(ScriptProgram* p) { bitwise(p, Bits::And, "bwand"); }
void opBwOr(ScriptProgram* p) { bitwise(p, Bits::Or, "bwor"); }
void opBwXor(ScriptProgram* p) { bitwise(p, Bits::Xor, "bwxor"); }

// Complements the payload bits and tags the result as an integer: 5 becomes -6.
void opBwNot(ScriptProgram* p) { pushInt(p, ~popArg(p).payload); }

// Floats are cut toward zero, so -1.5 gives -1, not -2. NaN and values out of range follow
// floatToInt.
void opFloor(ScriptProgram* p) {
    ScriptValue v = popArg(p);
    switch (kindOf(v)) {
        case Kind::Float:
            pushInt(p, static_cast<u32>(floatToInt(asFloat(v))));
            break;
        default:
            // Only a string constant is refused (its exact tag); a string
            // in the heap, like any other value, goes back unchanged.
            if (v.tag == kTagString) interpretRaise("Invalid arg given to floor()");
            // popArg released a heap string's reference, so it goes back through pushData, which
            // takes it again.
            pushData(p, v.tag, v.payload);
            break;
    }
}

void opNot(ScriptProgram* p) { pushInt(p, popArg(p).payload == 0 ? 1 : 0); }
// Unsigned subtraction makes the most negative integer wrap to itself instead of overflowing.
void opNegate(ScriptProgram* p) { pushInt(p, 0u - popArg(p).payload); }

}  // namespace

namespace intrpret {

// The opcode given here must match the one in compiled scripts, and the text is the instruction's
// name; "pop", for one, is served by opDiscard.
void registerDataOps() {
    interpretRegisterOperation(0x8000, "noop", opNoop);
    interpretRegisterOperation(0x8001, "push", opPush);
    interpretRegisterOperation(0x8002, "critical_start", opCriticalStart);
    interpretRegisterOperation(0x8003, "critical_end", opCriticalEnd);
    // The critical section instructions answer to a second pair of opcodes with the same handlers,
    // so either pair sets and clears the same flag.
    interpretRegisterOperation(0x804A, "critical_start", opCriticalStart);
    interpretRegisterOperation(0x804B, "critical_end", opCriticalEnd);
    interpretRegisterOperation(0x8004, "jmp", opJmp);
    interpretRegisterOperation(0x802F, "jz", opJz);
    interpretRegisterOperation(0x8030, "jz_keep", opJzKeep);
    interpretRegisterOperation(0x8018, "swap", opSwap);
    interpretRegisterOperation(0x8019, "swap_return", opSwapReturn);
    interpretRegisterOperation(0x801A, "pop", opDiscard);
    interpretRegisterOperation(0x801B, "dup", opDup);
    interpretRegisterOperation(0x802E, "dump", opDump);
    interpretRegisterOperation(0x800C, "from_return", opFromReturn);
    interpretRegisterOperation(0x800D, "to_return", opToReturn);
    interpretRegisterOperation(0x802B, "push_base", opPushBase);
    interpretRegisterOperation(0x8029, "pop_base", opPopBase);
    interpretRegisterOperation(0x802A, "pop_to_base", opPopToBase);
    interpretRegisterOperation(0x802C, "set_globals", opSetGlobals);
    interpretRegisterOperation(0x8032, "fetch", opFetch);
    interpretRegisterOperation(0x8031, "store", opStore);
    interpretRegisterOperation(0x8012, "fetch_global", opFetchGlobal);
    interpretRegisterOperation(0x8013, "store_global", opStoreGlobal);
    interpretRegisterOperation(0x8014, "fetch_external", opFetchExternal);
    interpretRegisterOperation(0x8015, "store_external", opStoreExternal);
    interpretRegisterOperation(0x8016, "export_var", opExportVar);
    interpretRegisterOperation(0x8017, "export_proc", opExportProc);
    interpretRegisterOperation(0x8033, "eq", opEq);
    interpretRegisterOperation(0x8034, "ne", opNe);
    interpretRegisterOperation(0x8035, "le", opLe);
    interpretRegisterOperation(0x8036, "ge", opGe);
    interpretRegisterOperation(0x8037, "lt", opLt);
    interpretRegisterOperation(0x8038, "gt", opGt);
    interpretRegisterOperation(0x8039, "add", opAdd);
    interpretRegisterOperation(0x803A, "sub", opSub);
    interpretRegisterOperation(0x803B, "mul", opMul);
    interpretRegisterOperation(0x803C, "div", opDiv);
    interpretRegisterOperation(0x803D, "mod", opMod);
    interpretRegisterOperation(0x803E, "and", opAnd);
    interpretRegisterOperation(0x803F, "or", opOr);
    interpretRegisterOperation(0x8040, "bwand", opBwAnd);
    interpretRegisterOperation(0x8041, "bwor", opBwOr);
    interpretRegisterOperation(0x8042, "bwxor", opBwXor);
    interpretRegisterOperation(0x8043, "bwnot", opBwNot);
    interpretRegisterOperation(0x8044, "floor", opFloor);
    interpretRegisterOperation(0x8045, "not", opNot);
    interpretRegisterOperation(0x8046, "negate", opNegate);
}

}  // namespace intrpret

// The translated form of a program's code, and the loop that runs it.
//
// Each even address is decoded the first time it runs: its instruction word
// and operand are read and checked once, in the machine's byte order, and
// the common sequences of the script convention are fused into one entry:
// a local or global fetch or store of a literal slot, a jump to a literal
// address, a conditional jump, arithmetic and comparisons with a literal,
// a compare-and-branch, a local incremented by a literal, and the calling,
// entry, exit and return sequences of a local procedure call.
//
// An entry is exact by construction: it checks every condition under which
// one of its instructions would do anything but the ordinary (a type, a
// stack about to overflow or underflow, a slot outside the frame, a heap
// string whose reference count would change, a division by zero, an
// external or critical procedure); if one holds, its instructions run one at
// a time as the reference does, and raise the same errors at the same pc.
// Every entry counts its instructions against the budget, and a run stops
// before an entry the budget cannot pay for, so slices end where they would.
// Instructions that may change a run-state flag or reach outside the
// program (calls of operations, waits, yields, exits, returns to the game)
// always run as the reference does and end the run, so the slice loop sees
// their effect before anything else runs.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "krx/core/bytes.h"
#include "script/intrpret.h"
#include "script/intrpret_internal.h"

namespace intrpret {

namespace {

// Guards of the entries: each is expected to pass.
#define ZOR_REFUSE(condition) \
    if (__builtin_expect(!!(condition), 0)) return false

// The core instruction words the translation knows (slot numbers).
enum Slot : u32 {
    kSlotNoop = 0x00,
    kSlotPush = 0x01,
    kSlotJmp = 0x04,
    kSlotCall = 0x05,
    kSlotFromReturn = 0x0C,
    kSlotToReturn = 0x0D,
    kSlotFetchGlobal = 0x12,
    kSlotStoreGlobal = 0x13,
    kSlotSwap = 0x18,
    kSlotSwapReturn = 0x19,
    kSlotPop = 0x1A,
    kSlotDup = 0x1B,
    kSlotReturn = 0x1C,
    kSlotCheckArgCount = 0x27,
    kSlotPopBase = 0x29,
    kSlotPopToBase = 0x2A,
    kSlotPushBase = 0x2B,
    kSlotJz = 0x2F,
    kSlotStore = 0x31,
    kSlotFetch = 0x32,
    kSlotEq = 0x33,
    kSlotGt = 0x38,
    kSlotAdd = 0x39,
    kSlotSub = 0x3A,
    kSlotMul = 0x3B,
    kSlotDiv = 0x3C,
    kSlotMod = 0x3D,
    kSlotAnd = 0x3E,
    kSlotOr = 0x3F,
    kSlotNot = 0x45,
    kSlotNegate = 0x46,
};

enum Kind : u8 {
    kOne = 1,  // run as the reference does, then end the run
    kNoop,
    kPush,  // a: payload, tag
    kPop,
    kDup,
    kSwap,
    kToReturn,
    kFromReturn,
    kSwapReturn,
    kBinary,           // b: the operation's slot
    kUnary,            // b: not or negate
    kBinaryK,          // push literal (a, tag); binary b
    kFetch,            // push a; fetch (b: 0 frame, 1 global)
    kStore,            // push a; store (b: 0 frame, 1 global)
    kFetchBinaryK,     // push slot b; fetch; push literal (c, tag2); binary op
    kJump,             // push a; jmp
    kJz,               // push a; swap; jz
    kCompareJz,        // compare op; push a; swap; jz
    kLocalKCompareJz,  // push slot b; fetch; push literal (c, tag2); compare op; push a; swap; jz
    kLocalsCompareJz,  // push slot b; fetch; push slot c; fetch; compare op; push a; swap; jz
    kIncLocal,         // push slot a; fetch; push literal (b, tag); add; push slot a; store
    kCall,             // push a; to_return; push 16; to_return; push argc (tag); push b; call
                       // [; the callee's entry sequence at c]
    kEnter,            // push a; swap; check_arg_count; push 0 (tag times); push b; push_base
                       // (c: the procedure's argument count)
    kLeave,            // [push E; jmp;] to_return; pop_to_base; swap_return; pop_base;
                       // from_return; from_return; push a; add; jmp [; return at a + 16]
    kReturn,
    kKindCount
};

constexpr u32 kStackBytes = kScriptStackSize;
constexpr u32 kCallCount = 7;     // instructions of a call sequence without the callee's entry
constexpr u32 kLeaveJumped = 1;   // a leave entered through push E; jmp
constexpr u32 kLeaveReturns = 2;  // ... that goes on through the local return stub

// ---- Reading the image -------------------------------------------------------

struct Decoded {
    bool ok = false;  // a known core instruction, wholly in translatable code
    u32 slot = 0;
    u16 word = 0;
    u32 operand = 0;  // a push's payload
    u32 size = 0;     // bytes
};

class Decoder {
public:
    explicit Decoder(const ScriptProgram& p) : p_(p) {
        tableEnd_ = kStartupSize + 4 + p.procedureCount * kProcEntrySize;
    }

    Decoded at(u32 pc) const {
        Decoded d;
        const u64 size = p_.image.size();
        if (u64(pc) + 2 > size) return d;
        d.word = loadBe16(p_.image.data() + pc);
        d.slot = d.word & 0x3FF;
        d.size = d.slot == kSlotPush ? 6 : 2;
        if (!(d.word & 0x8000) || d.slot >= u32(kOpcodeSlots) || u64(pc) + d.size > size) return d;
        // The procedure table is written while the program runs: never
        // translated.
        if (pc + d.size > kStartupSize && pc < tableEnd_) return d;
        const State& g = state();
        if (!g.handlers[d.slot] || g.handlers[d.slot] != g.core[d.slot]) return d;
        if (d.slot == kSlotPush) d.operand = loadBe32(p_.image.data() + pc + 2);
        d.ok = true;
        return d;
    }

    // A jump target a step could use without an error.
    bool target(u32 address) const { return u64(address) + 2 <= p_.image.size(); }

private:
    const ScriptProgram& p_;
    u32 tableEnd_ = 0;
};

bool isCompare(u32 slot) { return slot >= kSlotEq && slot <= kSlotGt; }
bool isBinary(u32 slot) { return (slot >= kSlotEq && slot <= kSlotOr); }
bool isIntPush(const Decoded& d) { return d.ok && d.slot == kSlotPush && d.word == kTagInt; }

// ---- The registers of a run -----------------------------------------------------

struct Regs {
    StackSlot* data;
    StackSlot* ret;
    u32 dn;  // data values in use
    u32 rn;  // return values in use
    i32 fb;  // frame base (bytes)
    u32 pc;
    i32 frame;        // the frame base's value index, -1 when not at a boundary
    u32 shortBy = 0;  // instructions of the last entry not run (a leave stopping before its stub)
    void setBase(i32 base) {
        fb = base;
        // base / 6 by a multiply (exact for every 32-bit value).
        const u32 q = static_cast<u32>((u64(static_cast<u32>(base)) * 0xAAAAAAABull) >> 34);
        frame = (base >= 0 && q * 6 == u32(base)) ? static_cast<i32>(q) : -1;
    }
};

// Room for `values` more values on a stack of `n`, as the format's push
// checks it one value at a time: the last push needs n + values - 1 to leave
// room for one more.
inline bool room(u32 n, u32 values) { return (n + values) * 6 < kStackBytes; }

// The value of slot `index` from the value at `first` (a base's value index,
// -1 for a base a step would refuse or that is not at a value's boundary),
// as slotOffset finds it when the stack holds `n` values: -1 when a step
// would raise.
inline i64 slotAt(i32 first, u32 index, u32 n) {
    if (first < 0) return -1;
    const i64 at = i64(first) + i64(static_cast<i32>(index));
    return (at >= 0 && at < i64(n)) ? at : -1;
}
inline i32 firstOf(i32 base) {
    const u32 q =
        static_cast<u32>((u64(static_cast<u32>(base)) * 0xAAAAAAABull) >> 34);  // base / 6
    return (base >= 0 && q * 6 == u32(base)) ? static_cast<i32>(q) : -1;
}

inline bool isHeap(const StackSlot& v) { return v.tag == kTagHeapString; }

// A procedure's flag word (the index checked).
inline u32 flagsOf(const ScriptProgram& p, u32 index) {
    return loadBe32(p.image.data() + kStartupSize + 4 + index * kProcEntrySize + kEntryFlags);
}
inline bool isIntKind(u16 tag) { return (tag & kTagMask) == kTagInt; }
inline bool isFloatKind(u16 tag) { return (tag & kTagMask) == kTagFloat; }
inline bool isNumber(u16 tag) { return isIntKind(tag) || isFloatKind(tag); }
inline i32 asI(u32 v) { return static_cast<i32>(v); }
inline double numberOf(const StackSlot& v) {
    return isFloatKind(v.tag) ? double(bitsToFloat(v.word)) : double(asI(v.word));
}
inline StackSlot intValue(u32 v) { return StackSlot{v, kTagInt}; }
inline StackSlot floatValue(double d) {
    return StackSlot{floatToBits(static_cast<float>(d)), kTagFloat};
}

inline bool truth(const StackSlot& v) {
    switch (v.tag & kTagMask) {
        case kTagString:
            return true;
        case kTagFloat:
            return bitsToFloat(v.word) != 0.0f;
        default:
            return v.word != 0;
    }
}

// a OP b for the binary operations, as their instructions compute them:
// false when the step would do something else (strings, errors).
bool binaryAny(u32 op, const StackSlot& a, const StackSlot& b, StackSlot& out) {
    if (isHeap(a) || isHeap(b)) return false;  // popping releases a reference
    if (isCompare(op)) {
        if (!isNumber(a.tag) || !isNumber(b.tag)) return false;
        const double x = numberOf(a), y = numberOf(b);
        bool r = false;
        switch (op) {
            case kSlotEq:
                r = x == y;
                break;
            case kSlotEq + 1:
                r = x != y;
                break;
            case kSlotEq + 2:
                r = x <= y;
                break;
            case kSlotEq + 3:
                r = x >= y;
                break;
            case kSlotEq + 4:
                r = x < y;
                break;
            default:
                r = x > y;
                break;
        }
        out = intValue(r ? 1 : 0);
        return true;
    }
    switch (op) {
        case kSlotAdd: {
            if (!isNumber(a.tag) || !isNumber(b.tag)) return false;
            if (isIntKind(a.tag) && isIntKind(b.tag)) {
                const i64 sum = i64(asI(a.word)) + i64(asI(b.word));
                out = (sum > 2147483647 || sum < -2147483647)
                          ? floatValue(double(sum))
                          : intValue(static_cast<u32>(static_cast<i32>(sum)));
            } else {
                out = floatValue(numberOf(a) + numberOf(b));
            }
            return true;
        }
        case kSlotSub:
        case kSlotMul:
        case kSlotDiv: {
            // Anything that is not a float counts as an integer here.
            const bool fa = isFloatKind(a.tag), fb = isFloatKind(b.tag);
            if (op == kSlotDiv && (fb ? bitsToFloat(b.word) == 0.0f : b.word == 0)) return false;
            if (fa || fb) {
                const double x = fa ? double(bitsToFloat(a.word)) : double(asI(a.word));
                const double y = fb ? double(bitsToFloat(b.word)) : double(asI(b.word));
                out = floatValue(op == kSlotSub ? x - y : op == kSlotMul ? x * y : x / y);
            } else if (op == kSlotSub) {
                out = intValue(a.word - b.word);
            } else if (op == kSlotMul) {
                out = intValue(static_cast<u32>(i64(asI(a.word)) * i64(asI(b.word))));
            } else {
                out = intValue(asI(b.word) == -1 ? 0u - a.word
                                                 : static_cast<u32>(asI(a.word) / asI(b.word)));
            }
            return true;
        }
        case kSlotMod:
            if (isFloatKind(a.tag) || isFloatKind(b.tag) || b.word == 0) return false;
            out = intValue(asI(b.word) == -1 ? 0u : static_cast<u32>(asI(a.word) % asI(b.word)));
            return true;
        case kSlotAnd:
            out = intValue(truth(a) && truth(b) ? 1 : 0);
            return true;
        case kSlotOr:
            out = intValue(truth(a) || truth(b) ? 1 : 0);
            return true;
        default:
            return false;
    }
}

// The same, out of line and returned in registers.
[[gnu::noinline]] std::optional<StackSlot> binarySlow(u32 op, StackSlot a, StackSlot b) {
    StackSlot out;
    if (!binaryAny(op, a, b, out)) return std::nullopt;
    return out;
}

// Two integers (the usual case) inline; the rest as above. (A compare of
// two 32-bit integers through doubles is the integers' compare.)
[[gnu::always_inline]] inline bool binary(u32 op, const StackSlot& a, const StackSlot& b,
                                          StackSlot& out) {
    if (__builtin_expect(isIntKind(a.tag) && isIntKind(b.tag), 1)) {
        const i32 x = asI(a.word), y = asI(b.word);
        switch (op) {
            case kSlotEq:
                out = intValue(x == y);
                return true;
            case kSlotEq + 1:
                out = intValue(x != y);
                return true;
            case kSlotEq + 2:
                out = intValue(x <= y);
                return true;
            case kSlotEq + 3:
                out = intValue(x >= y);
                return true;
            case kSlotEq + 4:
                out = intValue(x < y);
                return true;
            case kSlotGt:
                out = intValue(x > y);
                return true;
            case kSlotAdd: {
                const i64 sum = i64(x) + i64(y);
                if (__builtin_expect(sum > 2147483647 || sum < -2147483647, 0)) break;
                out = intValue(static_cast<u32>(static_cast<i32>(sum)));
                return true;
            }
            case kSlotSub:
                out = intValue(a.word - b.word);
                return true;
            default:
                break;
        }
    }
    const std::optional<StackSlot> slow = binarySlow(op, a, b);
    if (!slow) return false;
    out = *slow;
    return true;
}

// A compare's result for two integers from its truth table over (less,
// equal, greater), kept in bits 12 to 14 of the entry's operation beside the
// compare's slot.
inline bool intCompare(u16 operation, i32 x, i32 y) {
    return (operation >> (12 + (x > y) * 2 + (x == y))) & 1;
}
constexpr u16 kCompareTable[6] = {0b010, 0b101, 0b011, 0b110, 0b001, 0b100};  // eq ne le ge lt gt
inline u16 compareOp(u32 slot) {
    return static_cast<u16>(slot | kCompareTable[slot - kSlotEq] << 12);
}

// The outcome of a compare and branch: true to go on, false to jump.
inline bool compareOutcome(u16 operation, const StackSlot& x, const StackSlot& y, bool& ok) {
    if (__builtin_expect(isIntKind(x.tag) && isIntKind(y.tag), 1))
        return intCompare(operation, asI(x.word), asI(y.word));
    StackSlot out;
    ok = binary(operation & 0x3FF, x, y, out);
    return out.word != 0;
}

// ---- The entries ---------------------------------------------------------------

// Runs one entry of kind K on the registers; false (and nothing changed)
// when one of its instructions would not do the ordinary.
template <u8 K>
[[gnu::always_inline]] inline bool entryRun(const ScriptOp& op, Regs& r, const ScriptProgram& p) {
    StackSlot* d = r.data;
    switch (K) {
        case kNoop:
            break;
        case kPush:
            ZOR_REFUSE(op.tag == kTagHeapString || !room(r.dn, 1));
            d[r.dn++] = StackSlot{op.a, op.tag};
            break;
        case kPop:
            ZOR_REFUSE(r.dn < 1 || isHeap(d[r.dn - 1]));
            --r.dn;
            break;
        case kDup:
            ZOR_REFUSE(r.dn < 1 || isHeap(d[r.dn - 1]) || !room(r.dn, 1));
            d[r.dn] = d[r.dn - 1];
            ++r.dn;
            break;
        case kSwap:
            ZOR_REFUSE(r.dn < 2);
            std::swap(d[r.dn - 1], d[r.dn - 2]);
            break;
        case kToReturn:
            ZOR_REFUSE(r.dn < 1 || !room(r.rn, 1));
            r.ret[r.rn++] = d[--r.dn];
            break;
        case kFromReturn:
            ZOR_REFUSE(r.rn < 1 || !room(r.dn, 1));
            d[r.dn++] = r.ret[--r.rn];
            break;
        case kSwapReturn:
            ZOR_REFUSE(r.rn < 2);
            std::swap(r.ret[r.rn - 1], r.ret[r.rn - 2]);
            break;
        case kBinary: {
            ZOR_REFUSE(r.dn < 2);
            StackSlot out;
            ZOR_REFUSE(!binary(op.b, d[r.dn - 2], d[r.dn - 1], out));
            d[--r.dn - 1] = out;
            break;
        }
        case kUnary: {
            ZOR_REFUSE(r.dn < 1 || isHeap(d[r.dn - 1]));
            StackSlot& v = d[r.dn - 1];
            v = intValue(op.b == kSlotNot ? (v.word == 0 ? 1 : 0) : 0u - v.word);
            break;
        }
        case kBinaryK: {
            ZOR_REFUSE(r.dn < 1 || !room(r.dn, 1));
            StackSlot out;
            ZOR_REFUSE(!binary(op.b, d[r.dn - 1], StackSlot{op.a, op.tag}, out));
            d[r.dn - 1] = out;
            break;
        }
        case kFetch: {
            ZOR_REFUSE(!room(r.dn, 1));
            const i64 at = slotAt(op.b ? firstOf(p.globalsBase) : r.frame, op.a, r.dn);
            ZOR_REFUSE(at < 0 || isHeap(d[at]));
            d[r.dn] = d[at];
            ++r.dn;
            break;
        }
        case kStore: {
            ZOR_REFUSE(r.dn < 1 || !room(r.dn, 1));
            const i64 at = slotAt(op.b ? firstOf(p.globalsBase) : r.frame, op.a, r.dn - 1);
            ZOR_REFUSE(at < 0 || isHeap(d[at]));
            d[at] = d[--r.dn];
            break;
        }
        case kFetchBinaryK: {
            ZOR_REFUSE(!room(r.dn, 2));
            const i64 at = slotAt(r.frame, op.b, r.dn);
            ZOR_REFUSE(at < 0);
            StackSlot out;
            ZOR_REFUSE(!binary(op.op, d[at], StackSlot{op.c, op.tag2}, out));
            d[r.dn++] = out;
            break;
        }
        case kJump:
            ZOR_REFUSE(!room(r.dn, 1));
            r.pc = op.a;
            return true;
        case kJz: {
            ZOR_REFUSE(r.dn < 1 || !room(r.dn, 1) || isHeap(d[r.dn - 1]));
            const bool jump = d[--r.dn].word == 0;
            r.pc = jump ? op.a : op.next;
            return true;
        }
        case kCompareJz: {
            ZOR_REFUSE(r.dn < 2);
            bool ok = true;
            const bool on = compareOutcome(op.op, d[r.dn - 2], d[r.dn - 1], ok);
            ZOR_REFUSE(!ok);
            r.dn -= 2;
            r.pc = on ? op.next : op.a;
            return true;
        }
        case kLocalKCompareJz: {
            ZOR_REFUSE(!room(r.dn, 2));
            const i64 at = slotAt(r.frame, op.b, r.dn);
            ZOR_REFUSE(at < 0);
            bool ok = true;
            const bool on = compareOutcome(op.op, d[at], StackSlot{op.c, op.tag2}, ok);
            ZOR_REFUSE(!ok);
            r.pc = on ? op.next : op.a;
            return true;
        }
        case kLocalsCompareJz: {
            ZOR_REFUSE(!room(r.dn, 2));
            const i64 first = slotAt(r.frame, op.b, r.dn);
            const i64 second = slotAt(r.frame, op.c, r.dn);  // a slot below the first's copy
            ZOR_REFUSE(first < 0 || second < 0);
            bool ok = true;
            const bool on = compareOutcome(op.op, d[first], d[second], ok);
            ZOR_REFUSE(!ok);
            r.pc = on ? op.next : op.a;
            return true;
        }
        case kIncLocal: {
            ZOR_REFUSE(!room(r.dn, 2));
            const i64 at = slotAt(r.frame, op.a, r.dn);
            ZOR_REFUSE(at < 0);
            StackSlot out;
            ZOR_REFUSE(!binary(kSlotAdd, d[at], StackSlot{op.b, op.tag}, out));
            d[at] = out;
            break;
        }
        case kCall: {
            // The procedure's flag word is read now (cancel rewrites flag
            // words); its code address and argument count never change.
            ZOR_REFUSE(!room(r.dn, 2) || !room(r.rn, 2) || op.b >= p.procedureCount);
            ZOR_REFUSE(flagsOf(p, op.b) & (kProcExternal | kProcCritical));
            if (op.count == kCallCount) {
                const u32 code = entryField(&p, op.b, kEntryCode);
                r.ret[r.rn++] = intValue(op.a);
                r.ret[r.rn++] = intValue(kReturnLocal);
                d[r.dn++] = intValue(op.tag);
                r.pc = code;
                return true;
            }
            // With the callee's entry sequence (its locals tag2, its frame size
            // op; its argument count was found to match the call's count when
            // this was translated), as kEnter does it with the count pushed.
            const u32 locals = op.tag2, top = r.dn + locals;
            ZOR_REFUSE(!room(r.dn + 1, 1) || !room(top + 1, 0) || !room(r.rn + 2, 1) ||
                       op.op > top);
            r.ret[r.rn++] = intValue(op.a);
            r.ret[r.rn++] = intValue(kReturnLocal);
            r.ret[r.rn++] = intValue(static_cast<u32>(r.fb));
            for (u32 k = 0; k < locals; ++k) d[r.dn++] = intValue(0);
            r.frame = static_cast<i32>(top - op.op);
            r.fb = r.frame * 6;
            break;
        }
        case kEnter: {
            const u32 locals = op.tag;
            ZOR_REFUSE(r.dn < 1 || !room(r.dn, 1) || !room(r.dn + locals, 0) || !room(r.rn, 1));
            ZOR_REFUSE(isHeap(d[r.dn - 1]) || op.a >= p.procedureCount || op.c != d[r.dn - 1].word);
            const u32 top = r.dn - 1 + locals;  // values once the locals are pushed
            ZOR_REFUSE(i64(op.b) > i64(top) || static_cast<i32>(op.b) < 0);
            --r.dn;
            for (u32 k = 0; k < locals; ++k) d[r.dn++] = intValue(0);
            r.ret[r.rn++] = intValue(static_cast<u32>(r.fb));
            r.frame = static_cast<i32>(top - op.b);
            r.fb = r.frame * 6;
            break;
        }
        case kLeave: {
            // The result goes over, the frame's values are dropped, the
            // caller's base comes back, and the jump goes by the return kind.
            // Entered by a jump (b bit 0): the jump's push needs its room. With
            // the return (b bit 1): only a local call's kind goes on to it.
            ZOR_REFUSE((op.b & kLeaveJumped) && !room(r.dn, 1));
            ZOR_REFUSE(r.dn < 1 || r.rn < 2 || !room(r.rn, 1));
            ZOR_REFUSE(r.frame < 0 || u32(r.frame) > r.dn - 1 || r.fb + 18 >= i32(kStackBytes));
            const u32 base = u32(r.frame);
            for (u32 k = base; k < r.dn - 1; ++k) ZOR_REFUSE(isHeap(d[k]));
            const StackSlot saved = r.ret[r.rn - 1], kind = r.ret[r.rn - 2];
            ZOR_REFUSE(saved.tag != kTagInt || !isIntKind(kind.tag) || isHeap(kind));
            const i64 target = i64(asI(kind.word)) + i64(static_cast<i32>(op.a));
            if (target > 2147483647 || target < -2147483647 ||
                u64(static_cast<u32>(target)) + 2 > p.image.size())
                return false;
            // Another return kind's stub is left to run on its own: the entry
            // stops one instruction short.
            const bool returns = (op.b & kLeaveReturns) && kind.word == kReturnLocal;
            ZOR_REFUSE(returns && (r.rn < 3 || isHeap(r.ret[r.rn - 3])));
            d[base] = d[r.dn - 1];
            r.dn = base + 1;
            r.rn -= 2;
            r.setBase(asI(saved.word));
            r.pc = returns ? r.ret[--r.rn].word : static_cast<u32>(target);
            r.shortBy = (op.b & kLeaveReturns) && !returns ? 1 : 0;
            return true;
        }
        case kReturn:
            ZOR_REFUSE(r.rn < 1 || isHeap(r.ret[r.rn - 1]));
            r.pc = r.ret[--r.rn].word;
            return true;
        default:
            return false;
    }
    r.pc = op.next;
    return true;
}

// The same for any entry (the checked mode's way in).
// clang-format off
#define ZOR_ENTRY_KINDS(X)                                                              \
    X(kNoop) X(kPush) X(kPop) X(kDup) X(kSwap) X(kToReturn) X(kFromReturn)              \
    X(kSwapReturn) X(kBinary) X(kUnary) X(kBinaryK) X(kFetch) X(kStore)                 \
    X(kFetchBinaryK) X(kJump) X(kJz) X(kCompareJz) X(kLocalKCompareJz)                  \
    X(kLocalsCompareJz) X(kIncLocal) X(kCall) X(kEnter) X(kLeave) X(kReturn)
// clang-format on

bool runEntry(const ScriptOp& op, Regs& r, const ScriptProgram& p) {
    switch (op.kind) {
#define ZOR_CASE(K) \
    case K:         \
        return entryRun<K>(op, r, p);
        ZOR_ENTRY_KINDS(ZOR_CASE)
#undef ZOR_CASE
        default:
            return false;
    }
}

// ---- Translation ------------------------------------------------------------------

// The exit sequence of the convention at `at`: its table's address and the
// address after it; false when the code there is something else.
bool leaveAt(const Decoder& dec, u32 at, u32& table, u32& end) {
    static constexpr u32 kSlots[9] = {kSlotToReturn, kSlotPopToBase,  kSlotSwapReturn,
                                      kSlotPopBase,  kSlotFromReturn, kSlotFromReturn,
                                      kSlotPush,     kSlotAdd,        kSlotJmp};
    for (u32 slot : kSlots) {
        const Decoded d = dec.at(at);
        if (!d.ok || d.slot != slot || (slot == kSlotPush && d.word != kTagInt)) return false;
        if (slot == kSlotPush) table = d.operand;
        at += d.size;
    }
    end = at;
    return true;
}

// Whether the local return's stub of a table is a plain return.
bool plainReturnAt(const Decoder& dec, u32 table) {
    const Decoded d = dec.at(table + kReturnLocal);
    return d.ok && d.slot == kSlotReturn;
}

ScriptOp one(u32 pc, u32 size) {
    ScriptOp op;
    op.kind = kOne;
    op.count = 1;
    op.next = pc + size;
    return op;
}

// Kinds that need room for a value on the data stack before they do
// anything else: a jump to one can be taken in by it (the jump's own push
// needs no more).
bool absorbsJump(u8 kind) {
    switch (kind) {
        case kPush:
        case kFetch:
        case kFetchBinaryK:
        case kJz:
        case kLocalKCompareJz:
        case kLocalsCompareJz:
        case kIncLocal:
        case kDup:
        case kBinaryK:
        case kEnter:
        case kStore:
            return true;
        default:
            return false;
    }
}

// The entry for the code at `pc` (inside the image). `absorb`: a jump takes
// in the entry it jumps to.
ScriptOp translate(const ScriptProgram& p, u32 pc, bool absorb = true) {
    const Decoder dec(p);
    constexpr int kLookahead = 16;  // instructions a fused entry may take in
    Decoded in[kLookahead];
    u32 at = pc;
    int known = 0;
    for (; known < kLookahead; ++known) {
        in[known] = dec.at(at);
        if (!in[known].ok) break;
        at += in[known].size;
    }
    if (known == 0) {
        const Decoded d = dec.at(pc);
        return one(pc, d.size ? d.size : 2);
    }
    auto slotIs = [&](int i, u32 slot) { return i < known && in[i].slot == slot; };
    auto end = [&](int count) {
        u32 a = pc;
        for (int i = 0; i < count; ++i) a += in[i].size;
        return a;
    };
    auto make = [&](Kind kind, int count, u32 a = 0, u32 b = 0, u16 tag = 0) {
        ScriptOp op;
        op.kind = kind;
        op.count = static_cast<u8>(count);
        op.next = end(count);
        op.a = a, op.b = b, op.tag = tag;
        return op;
    };
    auto with = [](ScriptOp op, u32 c, u16 operation, u16 tag2) {
        op.c = c, op.op = operation, op.tag2 = tag2;
        return op;
    };
    const Decoded& i0 = in[0];

    if (isIntPush(i0)) {
        // push slot; fetch; push literal; add; push slot; store
        if (slotIs(1, kSlotFetch) && known >= 6 && in[2].slot == kSlotPush &&
            in[2].word == kTagInt && slotIs(3, kSlotAdd) && isIntPush(in[4]) &&
            in[4].operand == i0.operand && slotIs(5, kSlotStore))
            return make(kIncLocal, 6, i0.operand, in[2].operand, kTagInt);
        // push slot; fetch; push slot; fetch; compare; push L; swap; jz
        if (slotIs(1, kSlotFetch) && known >= 8 && isIntPush(in[2]) && slotIs(3, kSlotFetch) &&
            isCompare(in[4].slot) && isIntPush(in[5]) && slotIs(6, kSlotSwap) &&
            slotIs(7, kSlotJz) && dec.target(in[5].operand))
            return with(make(kLocalsCompareJz, 8, in[5].operand, i0.operand), in[2].operand,
                        compareOp(in[4].slot), 0);
        // push slot; fetch; push literal; compare; push L; swap; jz
        if (slotIs(1, kSlotFetch) && known >= 7 && in[2].slot == kSlotPush &&
            in[2].word != kTagHeapString && isCompare(in[3].slot) && isIntPush(in[4]) &&
            slotIs(5, kSlotSwap) && slotIs(6, kSlotJz) && dec.target(in[4].operand))
            return with(make(kLocalKCompareJz, 7, in[4].operand, i0.operand), in[2].operand,
                        compareOp(in[3].slot), in[2].word);
        // push slot; fetch; push literal; binary
        if (slotIs(1, kSlotFetch) && known >= 4 && in[2].slot == kSlotPush &&
            in[2].word != kTagHeapString && isBinary(in[3].slot))
            return with(make(kFetchBinaryK, 4, 0, i0.operand), in[2].operand,
                        static_cast<u16>(in[3].slot), in[2].word);
        if (slotIs(1, kSlotFetch)) return make(kFetch, 2, i0.operand, 0);
        if (slotIs(1, kSlotStore)) return make(kStore, 2, i0.operand, 0);
        if (slotIs(1, kSlotFetchGlobal)) return make(kFetch, 2, i0.operand, 1);
        if (slotIs(1, kSlotStoreGlobal)) return make(kStore, 2, i0.operand, 1);
        if (slotIs(1, kSlotJmp)) {
            if (!dec.target(i0.operand)) return one(pc, 6);
            // A jump to the exit sequence (a procedure's `ret`) takes it in.
            u32 table = 0, leaveEnd = 0;
            if (leaveAt(dec, i0.operand, table, leaveEnd)) {
                const bool returns = plainReturnAt(dec, table);
                ScriptOp op = make(kLeave, returns ? 12 : 11, table,
                                   kLeaveJumped | (returns ? kLeaveReturns : 0));
                op.next = leaveEnd;
                return op;
            }
            // A jump takes in the entry at its target (a loop's test, most
            // often): two instructions more for that entry.
            if (absorb) {
                ScriptOp target = translate(p, i0.operand, false);
                if (absorbsJump(target.kind) && target.count + 2 <= 255) {
                    target.count = static_cast<u8>(target.count + 2);
                    return target;
                }
            }
            return make(kJump, 2, i0.operand);
        }
        if (slotIs(1, kSlotSwap) && slotIs(2, kSlotJz))
            return dec.target(i0.operand) ? make(kJz, 3, i0.operand) : one(pc, 6);
        // push R; to_return; push 16; to_return; push argc; push index; call
        if (slotIs(1, kSlotToReturn) && known >= 7 && isIntPush(in[2]) &&
            in[2].operand == kReturnLocal && slotIs(3, kSlotToReturn) && isIntPush(in[4]) &&
            in[4].operand <= 0xFFFF && isIntPush(in[5]) && slotIs(6, kSlotCall)) {
            ScriptOp call =
                make(kCall, kCallCount, i0.operand, in[5].operand, static_cast<u16>(in[4].operand));
            // The callee's entry sequence comes along (its code address is
            // checked again when the call runs).
            const u32 index = in[5].operand;
            if (absorb && index < p.procedureCount) {
                const u32 code = entryField(&p, index, kEntryCode);
                const ScriptOp enter =
                    code < p.image.size() ? translate(p, code, false) : ScriptOp{};
                if (enter.kind == kEnter && enter.b <= 0xFFFF && kCallCount + enter.count <= 255 &&
                    enter.a < p.procedureCount &&
                    entryField(&p, enter.a, kEntryArgs) == in[4].operand) {
                    call.count = static_cast<u8>(kCallCount + enter.count);
                    call.next = enter.next;
                    call.c = code, call.tag2 = enter.tag, call.op = static_cast<u16>(enter.b),
                    call.d = enter.a;
                }
            }
            return call;
        }
        // push index; swap; check_arg_count; push 0 ...; push total; push_base
        if (slotIs(1, kSlotSwap) && slotIs(2, kSlotCheckArgCount)) {
            int k = 3;
            while (k < known && isIntPush(in[k]) && in[k].operand == 0 && k + 1 < known &&
                   in[k + 1].slot == kSlotPush)
                ++k;
            if (k + 1 < known && isIntPush(in[k]) && slotIs(k + 1, kSlotPushBase)) {
                ScriptOp enter =
                    make(kEnter, k + 2, i0.operand, in[k].operand, static_cast<u16>(k - 3));
                // The procedure's argument count (it never changes); an
                // index outside the table steps, and raises.
                enter.c =
                    i0.operand < p.procedureCount ? entryField(&p, i0.operand, kEntryArgs) : 0;
                return enter;
            }
        }
    }
    if (i0.slot == kSlotPush && i0.word != kTagHeapString && known >= 2 && isBinary(in[1].slot))
        return make(kBinaryK, 2, i0.operand, in[1].slot, i0.word);
    if (i0.slot == kSlotPush) return make(kPush, 1, i0.operand, 0, i0.word);
    // compare; push L; swap; jz
    if (isCompare(i0.slot) && known >= 4 && isIntPush(in[1]) && slotIs(2, kSlotSwap) &&
        slotIs(3, kSlotJz) && dec.target(in[1].operand))
        return with(make(kCompareJz, 4, in[1].operand), 0, compareOp(i0.slot), 0);
    // to_return; pop_to_base; swap_return; pop_base; from_return; from_return; push T; add; jmp
    {
        u32 table = 0, leaveEnd = 0;
        if (i0.slot == kSlotToReturn && leaveAt(dec, pc, table, leaveEnd)) {
            const bool returns = plainReturnAt(dec, table);
            return make(kLeave, returns ? 10 : 9, table, returns ? kLeaveReturns : 0);
        }
    }
    switch (i0.slot) {
        case kSlotNoop:
            return make(kNoop, 1);
        case kSlotPop:
            return make(kPop, 1);
        case kSlotDup:
            return make(kDup, 1);
        case kSlotSwap:
            return make(kSwap, 1);
        case kSlotToReturn:
            return make(kToReturn, 1);
        case kSlotFromReturn:
            return make(kFromReturn, 1);
        case kSlotSwapReturn:
            return make(kSwapReturn, 1);
        case kSlotReturn:
            return make(kReturn, 1);
        case kSlotNot:
        case kSlotNegate:
            return make(kUnary, 1, 0, i0.slot);
        default:
            break;
    }
    if (isBinary(i0.slot)) return make(kBinary, 1, 0, i0.slot);
    return one(pc, i0.size);
}

Regs load(ScriptProgram& p) {
    Regs r{p.dataStack.data(), p.returnStack.data(), p.dataTop / 6, p.returnTop / 6, 0, p.pc, -1};
    r.setBase(p.frameBase);
    return r;
}

void save(const Regs& r, ScriptProgram& p) {
    p.dataTop = r.dn * 6;
    p.returnTop = r.rn * 6;
    p.frameBase = r.fb;
    p.pc = r.pc;
}

// ---- Checked runs -------------------------------------------------------------------

// What an entry may change in a program, for the checked mode's comparison
// (the stacks hold whole values in a translated run).
struct Snapshot {
    u32 pc = 0, dataTop = 0, returnTop = 0;
    i32 frameBase = 0, globalsBase = 0;
    u16 flags = 0;
    std::vector<StackSlot> data, ret;
    std::vector<u8> heap, marks;
};

Snapshot snapshot(const ScriptProgram& p) {
    Snapshot s;
    s.pc = p.pc, s.dataTop = p.dataTop, s.returnTop = p.returnTop;
    s.frameBase = p.frameBase, s.globalsBase = p.globalsBase, s.flags = p.flags;
    s.data.assign(p.dataStack.begin(), p.dataStack.begin() + p.dataTop / 6);
    s.ret.assign(p.returnStack.begin(), p.returnStack.begin() + p.returnTop / 6);
    s.heap = p.stringHeap;
    s.marks = p.heapMarks;
    return s;
}

bool same(const std::vector<StackSlot>& a, const std::vector<StackSlot>& b) {
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(),
        [](const StackSlot& x, const StackSlot& y) { return x.word == y.word && x.tag == y.tag; });
}

bool same(const Snapshot& a, const Snapshot& b) {
    return a.pc == b.pc && a.dataTop == b.dataTop && a.returnTop == b.returnTop &&
           a.frameBase == b.frameBase && a.globalsBase == b.globalsBase && a.flags == b.flags &&
           same(a.data, b.data) && same(a.ret, b.ret) && a.heap == b.heap && a.marks == b.marks;
}

// Runs an entry both ways from the same state: translated, then (from the
// state before) as single steps; the results must be the same. The program
// is left in the reference's state. Returns the instructions run (0: the
// entry would not run, nothing changed).
u32 checkedEntry(const ScriptOp& op, ScriptProgram& p) {
    // An entry changes values at most a few above the tops: the stacks are
    // kept up to there.
    auto keep = [](const StackSlot* stack, u32 top) {
        return std::vector<StackSlot>(stack, stack + std::min<u32>(kStackSlots, top / 6 + 32));
    };
    const std::vector<StackSlot> dataBefore = keep(p.dataStack.data(), p.dataTop);
    const std::vector<StackSlot> returnBefore = keep(p.returnStack.data(), p.returnTop);
    const ScriptProgram& view = p;
    const u32 pc = p.pc;
    const i32 fb = p.frameBase;
    const u32 dataTop = p.dataTop, returnTop = p.returnTop;
    Regs r = load(p);
    if (!runEntry(op, r, view)) return 0;
    save(r, p);
    const u32 count = op.count - r.shortBy;
    const Snapshot fast = snapshot(p);
    std::copy(dataBefore.begin(), dataBefore.end(), p.dataStack.begin());
    std::copy(returnBefore.begin(), returnBefore.end(), p.returnStack.begin());
    p.pc = pc, p.frameBase = fb, p.dataTop = dataTop, p.returnTop = returnTop;
    bool raised = false;
    try {
        for (u32 k = 0; k < count; ++k) executeOne(&p);
    } catch (const ScriptError&) {
        raised = true;
    }
    if (raised || !same(fast, snapshot(p))) {
        std::fprintf(stderr,
                     "script check: the translated entry (kind %d, %d instructions) at %x in %s "
                     "differs from "
                     "the reference%s\n",
                     op.kind, op.count, pc, p.name.c_str(),
                     raised ? " (which raised an error)" : "");
        std::abort();
    }
    return count;
}

// The entry at an address, translated when first reached (1-based; 0
// outside the image).
u32 entryAt(ScriptProgram* p, u32 pc) {
    if (pc >= p->translatedAt.size()) return 0;
    u32& at = p->translatedAt[pc];
    if (at == 0) {
        p->translated.push_back(translate(*p, pc));
        at = static_cast<u32>(p->translated.size());
    }
    return at;
}

// The entry that runs after entry `index` (1-based) left the registers at
// r.pc: the entries after an entry and at its jump are remembered in it.
[[gnu::always_inline]] inline u32 following(ScriptProgram* p, u32 index, u32 pc) {
    ScriptOp* op = &p->translated[index - 1];
    if (__builtin_expect(pc == op->next, 1)) {
        if (__builtin_expect(!op->nextEntry, 0)) {
            const u32 e = entryAt(p, pc);
            p->translated[index - 1].nextEntry = e;  // the vector may have moved
            return e;
        }
        return op->nextEntry;
    }
    if (pc == op->a) {
        if (__builtin_expect(!op->jumpEntry, 0)) {
            const u32 e = entryAt(p, pc);
            p->translated[index - 1].jumpEntry = e;
            return e;
        }
        return op->jumpEntry;
    }
    return entryAt(p, pc);
}

// What ended a run of entries.
enum class RunEnd { Done, One, Step };

// The run itself: each entry's code ends in its own jump to the next
// entry's, so the processor predicts each jump from where it is made.
template <bool kUnlimited>
RunEnd runEntries(ScriptProgram* p, Regs& regs, u32 entry, int& budgetLeft, u32 most, u32& ran) {
    // The registers, the budget and the count stay in the processor's
    // registers for the run.
    Regs r = regs;
    int budget = budgetLeft;
    u32 done = 0;
    static void* const kCode[kKindCount] = {&&stop, &&one,
#define ZOR_LABEL(K) &&code_##K,
                                            ZOR_ENTRY_KINDS(ZOR_LABEL)
#undef ZOR_LABEL
    };
    const ScriptOp* op = nullptr;
    // The first instruction's budget unit has been paid by the slice loop.
#define ZOR_DISPATCH()                                          \
    do {                                                        \
        if (__builtin_expect(!entry, 0)) goto stop;             \
        op = &p->translated[entry - 1];                         \
        if (!kUnlimited) {                                      \
            const u32 charge = op->count - (done == 0 ? 1 : 0); \
            if (u32(budget) < charge) goto unaffordable;        \
            budget -= static_cast<int>(charge);                 \
        }                                                       \
        goto* kCode[op->kind];                                  \
    } while (0)
    ZOR_DISPATCH();
#define ZOR_CODE(K)                                                          \
    code_##K : if (__builtin_expect(!entryRun<K>(*op, r, *p), 0)) goto step; \
    done += op->count;                                                       \
    if constexpr (K == kLeave) {                                             \
        done -= r.shortBy;                                                   \
        if (!kUnlimited) budget += static_cast<int>(r.shortBy);              \
    }                                                                        \
    if (__builtin_expect(done >= most, 0)) goto stop;                        \
    entry = following(p, entry, r.pc);                                       \
    ZOR_DISPATCH();
    ZOR_ENTRY_KINDS(ZOR_CODE)
#undef ZOR_CODE
#undef ZOR_DISPATCH
unaffordable:
    // Not charged: the slice loop goes on one step at a time.
    regs = r, budgetLeft = budget, ran = done;
    return done > 0 ? RunEnd::Done : RunEnd::One;
one:
    // Not run here: what it was charged goes back.
    if (!kUnlimited) budget += static_cast<int>(op->count - (done == 0 ? 1 : 0));
    regs = r, budgetLeft = budget, ran = done;
    return done > 0 ? RunEnd::Done : RunEnd::One;
step:
    regs = r, budgetLeft = budget, ran = done;
    return RunEnd::Step;
stop:
    regs = r, budgetLeft = budget, ran = done;
    return RunEnd::Done;
}

}  // namespace

u32 runTranslated(ScriptProgram* p, int& budget, bool unlimited, u32 most) {
    State& g = state();
    if (p->translatedFor != g.tableVersion || p->translatedAt.size() != p->image.size()) {
        p->translatedAt.assign(p->image.size(), 0);
        p->translated.clear();
        p->translatedFor = g.tableVersion;
    }
    // Only whole values on the stacks and a pc inside the image run translated.
    if (p->dataTop % 6 || p->returnTop % 6 || p->pc >= p->translatedAt.size()) {
        executeOne(p);
        return 1;
    }
    Regs r = load(*p);
    u32 done = 0;
    if (g.mode == InterpretMode::Checked) {
        // Entry by entry, each run both ways.
        for (u32 entry = entryAt(p, r.pc); entry; entry = entryAt(p, r.pc)) {
            const ScriptOp op = p->translated[entry - 1];
            const u32 charge = op.count - (done == 0 ? 1 : 0);
            if (op.kind == kOne || (!unlimited && u32(budget) < charge)) break;
            if (!unlimited) budget -= static_cast<int>(charge);
            save(r, *p);
            const u32 ran = checkedEntry(op, *p);
            r = load(*p);
            if (!ran) {
                save(r, *p);
                const u32 count = op.kind == kCall ? kCallCount : op.count;
                if (!unlimited) budget += static_cast<int>(op.count - count);
                for (u32 k = 0; k < count; ++k) executeOne(p);
                return done + count;
            }
            if (!unlimited)
                budget += static_cast<int>(op.count - ran);  // a leave short of its stub
            done += ran;
            if (done >= most) break;
        }
        save(r, *p);
        if (done == 0) {
            executeOne(p);
            return 1;
        }
        return done;
    }
    const u32 entry = entryAt(p, r.pc);
    const RunEnd end = unlimited ? runEntries<true>(p, r, entry, budget, most, done)
                                 : runEntries<false>(p, r, entry, budget, most, done);
    save(r, *p);
    if (end == RunEnd::One) {
        // An operation, an instruction that may change the program's state,
        // or what the budget leaves room for: one instruction as the
        // reference runs it.
        executeOne(p);
        return 1;
    }
    if (end == RunEnd::Step) {
        // Something out of the ordinary in the last entry: its instructions
        // one at a time, with the reference's errors. A call's step ends
        // with the call (the callee may be critical, which changes how the
        // budget counts): the callee's entry sequence is not paid for.
        const ScriptOp& op = p->translated[entryAt(p, p->pc) - 1];
        const u32 count = op.kind == kCall ? kCallCount : op.count;
        if (!unlimited) budget += static_cast<int>(op.count - count);
        for (u32 k = 0; k < count; ++k) executeOne(p);
        return done + count;
    }
    return done;
}

}  // namespace intrpret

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
//
// The first time code runs from an address, its entry is made together with
// every entry its run can go on to without looking at an address (the
// entries after it and at its jumps, up to those that end a run or go on by
// a return address): entries stay where they were made and hold pointers to
// those that follow, the entry after one most often just beside it.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "krx/core/bytes.h"
#include "script/intrpret.h"
#include "script/intrpret_internal.h"

namespace intrpret {

namespace {

#define ZOR_INLINE [[gnu::always_inline]] inline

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

// The kinds of entry, in groups (see entryRun).
enum Kind : u8 {
    kOne = 1,  // run as the reference does, then end the run
    // Moves on and between the stacks.
    kNoop,
    kPush,  // a: payload, tag
    kPop,
    kDup,
    kSwap,
    kToReturn,
    kFromReturn,
    kSwapReturn,
    // Variables: push slot a; fetch or store (of the frame, or of the globals).
    kFetch,
    kFetchGlobal,
    kStore,
    kStoreGlobal,
    // Arithmetic: a binary operation `op` (a compare's with its truth table,
    // see compareOp) on the two top values; push literal (a, tag) and the
    // operation; push slot b; fetch; push literal (c, tag2) and the
    // operation. Each comes as any operation, then add, subtract and compare
    // of an integer literal (in this order: see Translator::arithmetic).
    kBinary,
    kAdd,
    kSub,
    kCompare,
    kBinaryK,
    kAddK,
    kSubK,
    kCompareK,
    kFetchBinaryK,
    kFetchAddK,
    kFetchSubK,
    kFetchCompareK,
    kUnary,     // b: not or negate
    kIncLocal,  // push slot a; fetch; push literal b (an integer); add; push slot a; store
                // (c, d: the integers the sum stays an integer for, see addRange)
    // Jumps.
    kJump,             // push a; jmp
    kJz,               // push a; swap; jz
    kCompareJz,        // compare op; push a; swap; jz
    kLocalKCompareJz,  // push slot b; fetch; push literal (c, tag2); compare op; push a; swap; jz
    kLocalICompareJz,  // the same with an integer literal
    kLocalsCompareJz,  // push slot b; fetch; push slot c; fetch; compare op; push a; swap; jz
    // Calls.
    kCall,       // push a; to_return; push 16; to_return; push argc (tag); push b; call
    kCallEnter,  // the same and the callee's entry sequence (its locals tag2, its frame size op)
    kEnter,      // push a; swap; check_arg_count; push 0 (tag times); push b; push_base
                 // (c: the procedure's argument count)
    // Leaving: to_return; pop_to_base; swap_return; pop_base; from_return;
    // from_return; push a; add; jmp; entered by push E; jmp (Jumped), and
    // with the local return's stub at a + 16 when it is a plain return
    // (Returns).
    kLeave,
    kLeaveJumped,
    kLeaveReturns,
    kLeaveJumpedReturns,
    kFetchLeave,   // push slot b; fetch; then as kLeaveJumpedReturns
    kBinaryLeave,  // binary op; then as kLeaveJumpedReturns
    kAddLeave,     // add; then as kLeaveJumpedReturns
    kReturn,
    kOutside,  // an address outside the image that an entry goes on to: the run stops
    kKindCount
};

// Where an entry that ran goes on; kRefused: it did nothing.
// kToPcShort: by the address as well, one instruction short of the entry.
enum Flow : u8 { kRefused, kToNext, kToJump, kToPc, kToPcShort };

// Guards of the entries: each is expected to pass.
#define ZOR_REFUSE(condition) \
    if (__builtin_expect(!!(condition), 0)) return kRefused

constexpr u32 kStackBytes = kScriptStackSize;
constexpr u32 kCallCount = 7;  // instructions of a call sequence without the callee's entry
// The value index of a base that a step would refuse (negative, or not at a
// value's boundary): far above any true base's index (at most 2^31 / 6).
constexpr u32 kNoFrame = 0x40000000;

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

// The value index of a base (bytes), kNoFrame when a step would refuse it.
inline u32 firstOf(i32 base) {
    const u32 q =
        static_cast<u32>((u64(static_cast<u32>(base)) * 0xAAAAAAABull) >> 34);  // base / 6
    return (base >= 0 && q * 6 == u32(base)) ? q : kNoFrame;
}

struct Regs {
    StackSlot* data;
    StackSlot* ret;
    u32 dn;       // data values in use
    u32 rn;       // return values in use
    i32 fb;       // frame base (bytes)
    u32 frame;    // the frame base's value index (see firstOf)
    u32 globals;  // the globals' base's value index (no entry changes it)
    u32 pc;       // where the last entry went on (a run reads it only where it goes by address)
    u32 shortBy;  // instructions of the last entry not run (a leave stopping before its stub)
    void setBase(i32 base) {
        fb = base;
        frame = firstOf(base);
    }
};

// Room for `values` more values on a stack of `n`, as the format's push
// checks it one value at a time: the last push needs n + values - 1 to leave
// room for one more, (n + values) * 6 < 4096. (`values` is at most 2.)
constexpr u32 kRoomLimit = (kStackBytes + 5) / 6;
ZOR_INLINE bool room(u32 n, u32 values) { return n < kRoomLimit - values; }

// The value index of slot `index` of the base at value index `first`, when a
// stack of `n` values holds it: false when a step would raise. In 32 bits a
// slot that counts as negative wraps far above any stack; from kNoFrame
// every slot lands above the stacks but for a few (see isSlotPush).
ZOR_INLINE bool slotIn(u32 first, u32 index, u32 n, u32& at) {
    at = first + index;
    return at < n;
}

inline bool isHeap(const StackSlot& v) { return v.tag == kTagHeapString; }

// A procedure's flag word (the index checked).
inline u32 flagsOf(const ScriptProgram& p, u32 index) {
    return loadBe32(p.image.data() + kStartupSize + 4 + index * kProcEntrySize + kEntryFlags);
}
inline bool isIntKind(u16 tag) { return (tag & kTagMask) == kTagInt; }
// Two integers with the plain tag: the fast paths' test (an integer tag with
// the heap bit takes the slow path, which gives the same result).
inline bool plainInts(const StackSlot& a, const StackSlot& b) {
    return __builtin_expect(a.tag == kTagInt && b.tag == kTagInt, 1);
}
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

// The same, out of line, with its values passed and returned in registers
// (tag 0: the step would do something else).
struct SlowResult {
    u32 word;
    u32 tag;
};
[[gnu::noinline]] SlowResult binarySlow(u32 op, u32 aWord, u32 aTag, u32 bWord, u32 bTag) {
    StackSlot out;
    if (!binaryAny(op, StackSlot{aWord, static_cast<u16>(aTag)},
                   StackSlot{bWord, static_cast<u16>(bTag)}, out))
        return SlowResult{0, 0};
    return SlowResult{out.word, out.tag};
}

// Two integers (the usual case) inline; the rest as above. (A compare of
// two 32-bit integers through doubles is the integers' compare.)
[[gnu::always_inline]] inline bool binary(u32 op, const StackSlot& a, const StackSlot& b,
                                          StackSlot& out) {
    if (plainInts(a, b)) {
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
                // A sum outside -2^31 + 1 .. 2^31 - 1 becomes a float.
                i32 sum = 0;
                if (__builtin_expect(__builtin_add_overflow(x, y, &sum) || sum == INT32_MIN, 0))
                    break;
                out = intValue(static_cast<u32>(sum));
                return true;
            }
            case kSlotSub:
                out = intValue(a.word - b.word);
                return true;
            default:
                break;
        }
    }
    const SlowResult slow = binarySlow(op, a.word, a.tag, b.word, b.tag);
    if (!slow.tag) return false;
    out = StackSlot{slow.word, static_cast<u16>(slow.tag)};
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
    if (plainInts(x, y)) return intCompare(operation, asI(x.word), asI(y.word));
    StackSlot out;
    ok = binary(operation & 0x3FF, x, y, out);
    return out.word != 0;
}

// ---- The entries ---------------------------------------------------------------
//
// Each group of kinds runs an entry on the registers and says where the run
// goes on. Every entry also leaves r.pc at that address: the checked mode
// compares it, and the run itself needs it only where it goes by address.

// A slot written or copied in one move, padding and all.
ZOR_INLINE void put(StackSlot& to, u32 word, u16 tag) {
    const u64 bits = std::endian::native == std::endian::little ? u64(word) | u64(tag) << 32
                                                                : u64(word) << 32 | u64(tag) << 16;
    std::memcpy(static_cast<void*>(&to), &bits, sizeof bits);
}
ZOR_INLINE void copySlot(StackSlot& to, const StackSlot& from) {
    static_assert(sizeof(StackSlot) == sizeof(u64));
    u64 bits;
    std::memcpy(&bits, &from, sizeof bits);
    std::memcpy(static_cast<void*>(&to), &bits, sizeof bits);
}

// Moves on and between the stacks.
template <u8 K>
ZOR_INLINE Flow stackEntry(const ScriptOp& op, Regs& r) {
    StackSlot* d = r.data;
    if constexpr (K == kPush) {
        ZOR_REFUSE(op.tag == kTagHeapString || !room(r.dn, 1));
        put(d[r.dn++], op.a, op.tag);
    } else if constexpr (K == kPop) {
        ZOR_REFUSE(r.dn < 1 || isHeap(d[r.dn - 1]));
        --r.dn;
    } else if constexpr (K == kDup) {
        ZOR_REFUSE(r.dn < 1 || isHeap(d[r.dn - 1]) || !room(r.dn, 1));
        copySlot(d[r.dn], d[r.dn - 1]);
        ++r.dn;
    } else if constexpr (K == kSwap) {
        ZOR_REFUSE(r.dn < 2);
        std::swap(d[r.dn - 1], d[r.dn - 2]);
    } else if constexpr (K == kToReturn) {
        ZOR_REFUSE(r.dn < 1 || !room(r.rn, 1));
        copySlot(r.ret[r.rn++], d[--r.dn]);
    } else if constexpr (K == kFromReturn) {
        ZOR_REFUSE(r.rn < 1 || !room(r.dn, 1));
        copySlot(d[r.dn++], r.ret[--r.rn]);
    } else if constexpr (K == kSwapReturn) {
        ZOR_REFUSE(r.rn < 2);
        std::swap(r.ret[r.rn - 1], r.ret[r.rn - 2]);
    }
    r.pc = op.next;
    return kToNext;
}

// A fetch or store of a frame's or the globals' slot.
template <u8 K>
ZOR_INLINE Flow variableEntry(const ScriptOp& op, Regs& r) {
    StackSlot* d = r.data;
    const u32 first = (K == kFetchGlobal || K == kStoreGlobal) ? r.globals : r.frame;
    u32 at = 0;
    if constexpr (K == kFetch || K == kFetchGlobal) {
        ZOR_REFUSE(!room(r.dn, 1) || !slotIn(first, op.a, r.dn, at) || isHeap(d[at]));
        copySlot(d[r.dn], d[at]);
        ++r.dn;
    } else {
        ZOR_REFUSE(r.dn < 1 || !room(r.dn, 1) || !slotIn(first, op.a, r.dn - 1, at) ||
                   isHeap(d[at]));
        copySlot(d[at], d[--r.dn]);
    }
    r.pc = op.next;
    return kToNext;
}

// The operation an arithmetic kind stands for, 0 for the entry's own.
template <u8 K>
constexpr u32 operationOf() {
    if constexpr (K == kAdd || K == kAddK || K == kFetchAddK) return kSlotAdd;
    if constexpr (K == kSub || K == kSubK || K == kFetchSubK) return kSlotSub;
    if constexpr (K == kCompare || K == kCompareK || K == kFetchCompareK) return kSlotEq;
    return 0;
}

// The literal (word, tag) of a kind, known to be an integer where the kind
// says so.
template <u8 K>
ZOR_INLINE StackSlot literalOf(u32 word, u16 tag) {
    if constexpr (operationOf<K>() != 0 || K == kLocalICompareJz) return intValue(word);
    return StackSlot{word, tag};
}

// a OP b for an arithmetic kind: false when the step would do something else.
template <u8 K>
ZOR_INLINE bool operate(const ScriptOp& op, const StackSlot& a, const StackSlot& b,
                        StackSlot& out) {
    constexpr u32 operation = operationOf<K>();
    if constexpr (operation == kSlotEq) {
        if (plainInts(a, b)) {
            out = intValue(intCompare(op.op, asI(a.word), asI(b.word)));
            return true;
        }
    }
    if constexpr (operation == kSlotAdd || operation == kSlotSub)
        return binary(operation, a, b, out);
    return binary(op.op & 0x3FF, a, b, out);
}

// Arithmetic on the stack's top, with literals and on a local.
template <u8 K>
ZOR_INLINE Flow arithmeticEntry(const ScriptOp& op, Regs& r) {
    StackSlot* d = r.data;
    StackSlot out;
    u32 at = 0;
    if constexpr (K < kBinaryK) {
        ZOR_REFUSE(r.dn < 2);
        ZOR_REFUSE(!operate<K>(op, d[r.dn - 2], d[r.dn - 1], out));
        d[--r.dn - 1] = out;
    } else if constexpr (K < kFetchBinaryK) {
        ZOR_REFUSE(r.dn < 1 || !room(r.dn, 1));
        ZOR_REFUSE(!operate<K>(op, d[r.dn - 1], literalOf<K>(op.a, op.tag), out));
        d[r.dn - 1] = out;
    } else if constexpr (K < kUnary) {
        ZOR_REFUSE(!room(r.dn, 2) || !slotIn(r.frame, op.b, r.dn, at));
        ZOR_REFUSE(!operate<K>(op, d[at], literalOf<K>(op.c, op.tag2), out));
        d[r.dn++] = out;
    } else if constexpr (K == kUnary) {
        ZOR_REFUSE(r.dn < 1 || isHeap(d[r.dn - 1]));
        StackSlot& v = d[r.dn - 1];
        v = intValue(op.b == kSlotNot ? (v.word == 0 ? 1 : 0) : 0u - v.word);
    } else if constexpr (K == kIncLocal) {
        ZOR_REFUSE(!room(r.dn, 2) || !slotIn(r.frame, op.a, r.dn, at));
        StackSlot& v = d[at];
        if (__builtin_expect(v.tag == kTagInt && v.word - op.c <= op.d, 1)) {
            v.word += op.b;
        } else {
            ZOR_REFUSE(!binary(kSlotAdd, v, intValue(op.b), out));
            v = out;
        }
    }
    r.pc = op.next;
    return kToNext;
}

// Jumps: on to the next entry, or to the jump's.
template <u8 K>
ZOR_INLINE Flow branchEntry(const ScriptOp& op, Regs& r) {
    StackSlot* d = r.data;
    bool on = false;  // true: on to the next entry
    bool ok = true;
    if constexpr (K == kJump) {
        ZOR_REFUSE(!room(r.dn, 1));
    } else if constexpr (K == kJz) {
        ZOR_REFUSE(r.dn < 1 || !room(r.dn, 1) || isHeap(d[r.dn - 1]));
        on = d[--r.dn].word != 0;
    } else if constexpr (K == kCompareJz) {
        ZOR_REFUSE(r.dn < 2);
        on = compareOutcome(op.op, d[r.dn - 2], d[r.dn - 1], ok);
        ZOR_REFUSE(!ok);
        r.dn -= 2;
    } else if constexpr (K == kLocalKCompareJz || K == kLocalICompareJz) {
        u32 at = 0;
        ZOR_REFUSE(!room(r.dn, 2) || !slotIn(r.frame, op.b, r.dn, at));
        on = compareOutcome(op.op, d[at], literalOf<K>(op.c, op.tag2), ok);
        ZOR_REFUSE(!ok);
    } else if constexpr (K == kLocalsCompareJz) {
        u32 first = 0, second = 0;  // the second is a slot below the first's copy
        ZOR_REFUSE(!room(r.dn, 2) || !slotIn(r.frame, op.b, r.dn, first) ||
                   !slotIn(r.frame, op.c, r.dn, second));
        on = compareOutcome(op.op, d[first], d[second], ok);
        ZOR_REFUSE(!ok);
    }
    r.pc = on ? op.next : op.a;
    return on ? kToNext : kToJump;
}

// A local call, with or without the callee's entry sequence, and that
// sequence on its own.
template <u8 K>
ZOR_INLINE Flow callEntry(const ScriptOp& op, Regs& r, const ScriptProgram& p) {
    StackSlot* d = r.data;
    u32 top = 0;  // values once the locals are pushed
    if constexpr (K == kCall || K == kCallEnter) {
        // The procedure's flag word is read now (cancel rewrites flag
        // words); its code address and argument count never change, nor
        // does the number of procedures (kCallEnter's index was checked when
        // it was translated). kCallEnter's room on the return stack is
        // checked below, for three values.
        ZOR_REFUSE(!room(r.dn, 2) || (K == kCall && !room(r.rn, 2)));
        ZOR_REFUSE(K == kCall && op.b >= p.procedureCount);
        ZOR_REFUSE(flagsOf(p, op.b) & (kProcExternal | kProcCritical));
    }
    if constexpr (K == kCall) {
        const u32 code = entryField(&p, op.b, kEntryCode);
        put(r.ret[r.rn++], op.a, kTagInt);
        put(r.ret[r.rn++], kReturnLocal, kTagInt);
        put(d[r.dn++], op.tag, kTagInt);
        r.pc = code;
        return kToPc;
    } else if constexpr (K == kCallEnter) {
        // The callee's argument count was found to match the call's count
        // when this was translated: its entry sequence runs as kEnter does
        // with the count pushed.
        const u32 locals = op.tag2;
        top = r.dn + locals;
        // (The steps' room on the data stack for the count is the call's.)
        ZOR_REFUSE(!room(top + 1, 0) || !room(r.rn + 2, 1) || op.op > top);
        put(r.ret[r.rn], op.a, kTagInt);
        put(r.ret[r.rn + 1], kReturnLocal, kTagInt);
        put(r.ret[r.rn + 2], static_cast<u32>(r.fb), kTagInt);
        r.rn += 3;
        for (u32 k = 0; k < locals; ++k) put(d[r.dn++], 0, kTagInt);
        r.frame = top - op.op;
    } else if constexpr (K == kEnter) {
        const u32 locals = op.tag;
        ZOR_REFUSE(r.dn < 1 || !room(r.dn, 1) || !room(r.dn + locals, 0) || !room(r.rn, 1));
        ZOR_REFUSE(isHeap(d[r.dn - 1]) || op.a >= p.procedureCount || op.c != d[r.dn - 1].word);
        top = r.dn - 1 + locals;
        ZOR_REFUSE(i64(op.b) > i64(top) || static_cast<i32>(op.b) < 0);
        --r.dn;
        for (u32 k = 0; k < locals; ++k) put(d[r.dn++], 0, kTagInt);
        put(r.ret[r.rn++], static_cast<u32>(r.fb), kTagInt);
        r.frame = top - op.b;
    }
    r.fb = static_cast<i32>(r.frame * 6);
    r.pc = op.next;
    return kToNext;
}

// A return.
ZOR_INLINE Flow returnEntry(Regs& r) {
    ZOR_REFUSE(r.rn < 1 || isHeap(r.ret[r.rn - 1]));
    r.pc = r.ret[--r.rn].word;
    return kToPc;
}

// Frame bases from which a leave's steps would overflow the data stack
// (pop_to_base's check, base + 18 bytes within the stack).
constexpr u32 kLeaveBaseLimit = (kStackBytes - 18 + 5) / 6;

// A procedure's exit sequence, once its result is on top of `n` values: the
// result goes over, the frame's values are dropped, the caller's base comes
// back, and the jump goes by the return kind. kJumped: entered by push E;
// jmp. kReturns: a local call's kind goes on through the return at its stub.
template <bool kJumped, bool kReturns>
ZOR_INLINE Flow leaveWith(const ScriptOp& op, Regs& r, const ScriptProgram& p, u32 n,
                          const StackSlot& result) {
    StackSlot* d = r.data;
    // Entered by a jump: the jump's push needs its room.
    ZOR_REFUSE(kJumped && !room(n, 1));
    ZOR_REFUSE(n < 1 || r.rn < 2 || !room(r.rn, 1));
    // A valid frame's base in bytes is six times its index.
    const u32 base = r.frame;
    ZOR_REFUSE(base > n - 1 || base >= kLeaveBaseLimit);
    for (u32 k = base; k < n - 1; ++k) ZOR_REFUSE(isHeap(d[k]));
    const StackSlot saved = r.ret[r.rn - 1], kind = r.ret[r.rn - 2];
    ZOR_REFUSE(saved.tag != kTagInt || !isIntKind(kind.tag));
    if (kReturns && kind.word == kReturnLocal) {
        // On through the local return's stub, a return (found there when
        // this was translated, so the jump to it is sound).
        ZOR_REFUSE(r.rn < 3 || isHeap(r.ret[r.rn - 3]));
        d[base] = result;
        r.dn = base + 1;
        r.rn -= 3;
        r.setBase(asI(saved.word));
        r.pc = r.ret[r.rn].word;
        r.shortBy = 0;
        return kToPc;
    }
    const i64 target = i64(asI(kind.word)) + i64(static_cast<i32>(op.a));
    ZOR_REFUSE(target > 2147483647 || target < -2147483647 ||
               u64(static_cast<u32>(target)) + 2 > p.image.size());
    d[base] = result;
    r.dn = base + 1;
    r.rn -= 2;
    r.setBase(asI(saved.word));
    r.pc = static_cast<u32>(target);
    // Another return kind's stub is left to run on its own: the entry stops
    // one instruction short.
    r.shortBy = kReturns ? 1 : 0;
    return kReturns ? kToPcShort : kToPc;
}

// The exit sequences: on their own, and after a local's fetch or a binary
// operation that makes the result.
template <u8 K>
ZOR_INLINE Flow leaveEntry(const ScriptOp& op, Regs& r, const ScriptProgram& p) {
    StackSlot* d = r.data;
    if constexpr (K == kFetchLeave) {
        // (The fetch's room on the data stack is within the leave's.)
        u32 at = 0;
        ZOR_REFUSE(!slotIn(r.frame, op.b, r.dn, at) || isHeap(d[at]));
        const StackSlot result = d[at];
        return leaveWith<true, true>(op, r, p, r.dn + 1, result);
    } else if constexpr (K == kBinaryLeave || K == kAddLeave) {
        StackSlot result;
        ZOR_REFUSE(r.dn < 2);
        constexpr u8 kOperation = K == kAddLeave ? kAdd : kBinary;
        ZOR_REFUSE(!operate<kOperation>(op, d[r.dn - 2], d[r.dn - 1], result));
        return leaveWith<true, true>(op, r, p, r.dn - 1, result);
    } else {
        constexpr bool kJumped = K == kLeaveJumped || K == kLeaveJumpedReturns;
        constexpr bool kReturns = K == kLeaveReturns || K == kLeaveJumpedReturns;
        ZOR_REFUSE(r.dn < 1);
        const StackSlot result = d[r.dn - 1];
        return leaveWith<kJumped, kReturns>(op, r, p, r.dn, result);
    }
}

// Runs one entry of kind K on the registers; kRefused (and nothing changed)
// when one of its instructions would not do the ordinary.
template <u8 K>
ZOR_INLINE Flow entryRun(const ScriptOp& op, Regs& r, const ScriptProgram& p) {
    if constexpr (K < kFetch)
        return stackEntry<K>(op, r);
    else if constexpr (K < kBinary)
        return variableEntry<K>(op, r);
    else if constexpr (K < kJump)
        return arithmeticEntry<K>(op, r);
    else if constexpr (K < kCall)
        return branchEntry<K>(op, r);
    else if constexpr (K < kLeave)
        return callEntry<K>(op, r, p);
    else if constexpr (K < kReturn)
        return leaveEntry<K>(op, r, p);
    else
        return returnEntry(r);
}

// clang-format off
#define ZOR_ENTRY_KINDS(X)                                                                 \
    X(kNoop) X(kPush) X(kPop) X(kDup) X(kSwap) X(kToReturn) X(kFromReturn)                 \
    X(kSwapReturn) X(kFetch) X(kFetchGlobal) X(kStore) X(kStoreGlobal)                     \
    X(kBinary) X(kAdd) X(kSub) X(kCompare) X(kBinaryK) X(kAddK) X(kSubK) X(kCompareK)      \
    X(kFetchBinaryK) X(kFetchAddK) X(kFetchSubK) X(kFetchCompareK) X(kUnary) X(kIncLocal)  \
    X(kJump) X(kJz) X(kCompareJz) X(kLocalKCompareJz) X(kLocalICompareJz)                  \
    X(kLocalsCompareJz) X(kCall) X(kCallEnter) X(kEnter) X(kLeave) X(kLeaveJumped)         \
    X(kLeaveReturns) X(kLeaveJumpedReturns) X(kFetchLeave) X(kBinaryLeave) X(kAddLeave) \
    X(kReturn)
// clang-format on

// The table of the run's code (runEntries) lists the kinds in their order.
constexpr bool listedInOrder() {
#define ZOR_KIND(K) K,
    constexpr u8 kListed[] = {ZOR_ENTRY_KINDS(ZOR_KIND)};
#undef ZOR_KIND
    for (size_t i = 0; i < sizeof kListed; ++i)
        if (kListed[i] != kNoop + i) return false;
    return sizeof kListed == kOutside - kNoop;
}
static_assert(listedInOrder());

// The same for any entry (the checked mode's way in).
Flow runEntry(const ScriptOp& op, Regs& r, const ScriptProgram& p) {
    switch (op.kind) {
#define ZOR_CASE(K) \
    case K:         \
        return entryRun<K>(op, r, p);
        ZOR_ENTRY_KINDS(ZOR_CASE)
#undef ZOR_CASE
        default:
            return kRefused;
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
        case kFetchGlobal:
        case kFetchBinaryK:
        case kFetchAddK:
        case kFetchSubK:
        case kFetchCompareK:
        case kJz:
        case kLocalKCompareJz:
        case kLocalICompareJz:
        case kLocalsCompareJz:
        case kIncLocal:
        case kDup:
        case kBinaryK:
        case kAddK:
        case kSubK:
        case kCompareK:
        case kEnter:
        case kStore:
        case kStoreGlobal:
            return true;
        default:
            return false;
    }
}

// A push of a slot that a fused entry may take: every slot but the few that
// would reach a stack's values from kNoFrame (see slotIn).
bool isSlotPush(const Decoded& d) { return isIntPush(d) && kNoFrame + d.operand >= kStackSlots; }

ScriptOp translate(const ScriptProgram& p, u32 pc, bool absorb = true);

// The integers x for which x + y stays an integer (-2^31 + 1 .. 2^31 - 1, see
// binary): lo .. lo + span, so that one unsigned compare, x - lo <= span,
// tells.
void addRange(i32 y, u32& lo, u32& span) {
    const i64 low = std::max<i64>(-2147483647 - i64(y), INT32_MIN);
    const i64 high = std::min<i64>(2147483647 - i64(y), INT32_MAX);
    lo = static_cast<u32>(low);
    span = static_cast<u32>(high - low);
}

// The instructions from an address, decoded, and the entry they make.
// `absorb`: a jump takes in the entry it jumps to, a call its callee's entry.
class Translator {
public:
    Translator(const ScriptProgram& p, u32 pc, bool absorb)
        : p_(p), dec_(p), pc_(pc), absorb_(absorb) {
        u32 at = pc;
        for (; known_ < kLookahead; ++known_) {
            in_[known_] = dec_.at(at);
            if (!in_[known_].ok) break;
            at += in_[known_].size;
        }
    }

    ScriptOp entry() const {
        if (known_ == 0) {
            const Decoded d = dec_.at(pc_);
            return one(pc_, d.size ? d.size : 2);
        }
        if (isIntPush(in_[0])) {
            if (std::optional<ScriptOp> op = afterIntPush()) return *op;
        }
        return single();
    }

private:
    static constexpr int kLookahead = 16;  // instructions a fused entry may take in

    bool slotIs(int i, u32 slot) const { return i < known_ && in_[i].slot == slot; }
    // A push of a literal that is no heap string.
    bool literalAt(int i) const {
        return i < known_ && in_[i].slot == kSlotPush && in_[i].word != kTagHeapString;
    }
    u32 end(int count) const {
        u32 a = pc_;
        for (int i = 0; i < count; ++i) a += in_[i].size;
        return a;
    }
    ScriptOp make(Kind kind, int count, u32 a = 0, u32 b = 0, u16 tag = 0) const {
        ScriptOp op;
        op.kind = kind;
        op.count = static_cast<u8>(count);
        op.next = end(count);
        op.a = a, op.b = b, op.tag = tag;
        return op;
    }
    static ScriptOp with(ScriptOp op, u32 c, u16 operation, u16 tag2) {
        op.c = c, op.op = operation, op.tag2 = tag2;
        return op;
    }
    // An arithmetic entry of a family (kBinary, kBinaryK, kFetchBinaryK) for
    // the operation at `slot`: add, subtract and compare have kinds of their
    // own when their literal is an integer (or there is none).
    static ScriptOp arithmetic(ScriptOp op, Kind family, u32 slot, bool intLiteral) {
        const int offset = !intLiteral        ? 0
                           : slot == kSlotAdd ? 1
                           : slot == kSlotSub ? 2
                           : isCompare(slot)  ? 3
                                              : 0;
        op.kind = static_cast<u8>(family + offset);
        op.op = static_cast<u16>(isCompare(slot) ? compareOp(slot) : slot);
        return op;
    }
    // push E; jmp at instruction i, to an exit sequence whose local stub is a
    // plain return: the sequence's table and end.
    bool jumpToLeave(int i, u32& table, u32& leaveEnd) const {
        return isIntPush(in_[i]) && slotIs(i + 1, kSlotJmp) &&
               leaveAt(dec_, in_[i].operand, table, leaveEnd) && plainReturnAt(dec_, table);
    }
    // The kind of a leave: entered by a jump, going on through the stub.
    static Kind leaveKind(bool jumped, bool returns) {
        return jumped ? (returns ? kLeaveJumpedReturns : kLeaveJumped)
                      : (returns ? kLeaveReturns : kLeave);
    }

    // The sequences that begin with an integer push.
    std::optional<ScriptOp> afterIntPush() const {
        if (std::optional<ScriptOp> op = onSlot()) return op;
        if (slotIs(1, kSlotJmp)) return jump();
        if (slotIs(1, kSlotSwap) && slotIs(2, kSlotJz))
            return dec_.target(in_[0].operand) ? make(kJz, 3, in_[0].operand) : one(pc_, 6);
        if (std::optional<ScriptOp> op = call()) return op;
        return enter();
    }

    // Sequences on a variable's slot.
    std::optional<ScriptOp> onSlot() const {
        const Decoded& i0 = in_[0];
        if (!isSlotPush(i0)) return std::nullopt;
        if (slotIs(1, kSlotFetch)) {
            // push slot; fetch; push literal; add; push slot; store
            if (known_ >= 6 && isIntPush(in_[2]) && slotIs(3, kSlotAdd) && isIntPush(in_[4]) &&
                in_[4].operand == i0.operand && slotIs(5, kSlotStore)) {
                ScriptOp op = make(kIncLocal, 6, i0.operand, in_[2].operand, kTagInt);
                addRange(static_cast<i32>(in_[2].operand), op.c, op.d);
                return op;
            }
            // push slot; fetch; push slot; fetch; compare; push L; swap; jz
            if (known_ >= 8 && isSlotPush(in_[2]) && slotIs(3, kSlotFetch) &&
                isCompare(in_[4].slot) && isIntPush(in_[5]) && slotIs(6, kSlotSwap) &&
                slotIs(7, kSlotJz) && dec_.target(in_[5].operand))
                return with(make(kLocalsCompareJz, 8, in_[5].operand, i0.operand), in_[2].operand,
                            compareOp(in_[4].slot), 0);
            // push slot; fetch; push literal; compare; push L; swap; jz
            if (known_ >= 7 && literalAt(2) && isCompare(in_[3].slot) && isIntPush(in_[4]) &&
                slotIs(5, kSlotSwap) && slotIs(6, kSlotJz) && dec_.target(in_[4].operand))
                return with(make(in_[2].word == kTagInt ? kLocalICompareJz : kLocalKCompareJz, 7,
                                 in_[4].operand, i0.operand),
                            in_[2].operand, compareOp(in_[3].slot), in_[2].word);
            // push slot; fetch; push literal; binary
            if (known_ >= 4 && literalAt(2) && isBinary(in_[3].slot))
                return arithmetic(
                    with(make(kFetchBinaryK, 4, 0, i0.operand), in_[2].operand, 0, in_[2].word),
                    kFetchBinaryK, in_[3].slot, in_[2].word == kTagInt);
            // push slot; fetch; push E; jmp (a `ret` of a local)
            u32 table = 0, leaveEnd = 0;
            if (jumpToLeave(2, table, leaveEnd)) {
                ScriptOp op = make(kFetchLeave, 2 + 12, table, i0.operand);
                op.next = leaveEnd;
                return op;
            }
            return make(kFetch, 2, i0.operand);
        }
        if (slotIs(1, kSlotStore)) return make(kStore, 2, i0.operand);
        if (slotIs(1, kSlotFetchGlobal)) return make(kFetchGlobal, 2, i0.operand);
        if (slotIs(1, kSlotStoreGlobal)) return make(kStoreGlobal, 2, i0.operand);
        return std::nullopt;
    }

    // push L; jmp
    ScriptOp jump() const {
        const u32 target = in_[0].operand;
        if (!dec_.target(target)) return one(pc_, 6);
        // A jump to the exit sequence (a procedure's `ret`) takes it in.
        u32 table = 0, leaveEnd = 0;
        if (leaveAt(dec_, target, table, leaveEnd)) {
            const bool returns = plainReturnAt(dec_, table);
            ScriptOp op = make(leaveKind(true, returns), returns ? 12 : 11, table);
            op.next = leaveEnd;
            return op;
        }
        // A jump takes in the entry at its target (a loop's test, most
        // often): two instructions more for that entry.
        if (absorb_) {
            ScriptOp op = translate(p_, target, false);
            if (absorbsJump(op.kind) && op.count + 2 <= 255) {
                op.count = static_cast<u8>(op.count + 2);
                return op;
            }
        }
        return make(kJump, 2, target);
    }

    // push R; to_return; push 16; to_return; push argc; push index; call
    std::optional<ScriptOp> call() const {
        if (!(slotIs(1, kSlotToReturn) && known_ >= 7 && isIntPush(in_[2]) &&
              in_[2].operand == kReturnLocal && slotIs(3, kSlotToReturn) && isIntPush(in_[4]) &&
              in_[4].operand <= 0xFFFF && isIntPush(in_[5]) && slotIs(6, kSlotCall)))
            return std::nullopt;
        const u32 index = in_[5].operand;
        ScriptOp call =
            make(kCall, kCallCount, in_[0].operand, index, static_cast<u16>(in_[4].operand));
        if (!absorb_ || index >= p_.procedureCount) return call;
        // The callee's entry sequence comes along.
        const u32 code = entryField(&p_, index, kEntryCode);
        const ScriptOp enter = code < p_.image.size() ? translate(p_, code, false) : ScriptOp{};
        if (enter.kind == kEnter && enter.b <= 0xFFFF && kCallCount + enter.count <= 255 &&
            enter.a < p_.procedureCount && entryField(&p_, enter.a, kEntryArgs) == in_[4].operand) {
            call.kind = kCallEnter;
            call.count = static_cast<u8>(kCallCount + enter.count);
            call.next = enter.next;
            call.c = code, call.tag2 = enter.tag, call.op = static_cast<u16>(enter.b);
        }
        return call;
    }

    // push index; swap; check_arg_count; push 0 ...; push total; push_base
    std::optional<ScriptOp> enter() const {
        if (!(slotIs(1, kSlotSwap) && slotIs(2, kSlotCheckArgCount))) return std::nullopt;
        int k = 3;
        while (k < known_ && isIntPush(in_[k]) && in_[k].operand == 0 && k + 1 < known_ &&
               in_[k + 1].slot == kSlotPush)
            ++k;
        if (!(k + 1 < known_ && isIntPush(in_[k]) && slotIs(k + 1, kSlotPushBase)))
            return std::nullopt;
        const u32 index = in_[0].operand;
        ScriptOp op = make(kEnter, k + 2, index, in_[k].operand, static_cast<u16>(k - 3));
        // The procedure's argument count (it never changes); an index
        // outside the table steps, and raises.
        op.c = index < p_.procedureCount ? entryField(&p_, index, kEntryArgs) : 0;
        return op;
    }

    // The other entries: a literal and its operation, compare and branch,
    // the exit sequence, and single instructions.
    ScriptOp single() const {
        const Decoded& i0 = in_[0];
        if (literalAt(0) && known_ >= 2 && isBinary(in_[1].slot))
            return arithmetic(make(kBinaryK, 2, i0.operand, 0, i0.word), kBinaryK, in_[1].slot,
                              i0.word == kTagInt);
        if (i0.slot == kSlotPush) return make(kPush, 1, i0.operand, 0, i0.word);
        // compare; push L; swap; jz
        if (isCompare(i0.slot) && known_ >= 4 && isIntPush(in_[1]) && slotIs(2, kSlotSwap) &&
            slotIs(3, kSlotJz) && dec_.target(in_[1].operand))
            return with(make(kCompareJz, 4, in_[1].operand), 0, compareOp(i0.slot), 0);
        // to_return; pop_to_base; swap_return; pop_base; from_return; from_return; push T;
        // add; jmp
        u32 table = 0, leaveEnd = 0;
        if (i0.slot == kSlotToReturn && leaveAt(dec_, pc_, table, leaveEnd)) {
            const bool returns = plainReturnAt(dec_, table);
            return make(leaveKind(false, returns), returns ? 10 : 9, table);
        }
        if (isBinary(i0.slot)) {
            // binary; push E; jmp (a `ret` of a result)
            if (jumpToLeave(1, table, leaveEnd)) {
                ScriptOp op = make(i0.slot == kSlotAdd ? kAddLeave : kBinaryLeave, 1 + 12, table);
                op.op = static_cast<u16>(isCompare(i0.slot) ? compareOp(i0.slot) : i0.slot);
                op.next = leaveEnd;
                return op;
            }
            return arithmetic(make(kBinary, 1), kBinary, i0.slot, true);
        }
        // Single instructions with entries of their own.
        static constexpr struct {
            u32 slot;
            Kind kind;
        } kSingles[] = {{kSlotNoop, kNoop},
                        {kSlotPop, kPop},
                        {kSlotDup, kDup},
                        {kSlotSwap, kSwap},
                        {kSlotToReturn, kToReturn},
                        {kSlotFromReturn, kFromReturn},
                        {kSlotSwapReturn, kSwapReturn},
                        {kSlotReturn, kReturn}};
        for (const auto& single : kSingles)
            if (i0.slot == single.slot) return make(single.kind, 1);
        if (i0.slot == kSlotNot || i0.slot == kSlotNegate) return make(kUnary, 1, 0, i0.slot);
        return one(pc_, i0.size);
    }

    const ScriptProgram& p_;
    const Decoder dec_;
    u32 pc_;
    bool absorb_;
    Decoded in_[kLookahead];
    int known_ = 0;
};

// The entry for the code at `pc` (inside the image).
ScriptOp translate(const ScriptProgram& p, u32 pc, bool absorb) {
    return Translator(p, pc, absorb).entry();
}

Regs load(const ScriptProgram& p) {
    Regs r{};
    r.data = const_cast<StackSlot*>(p.dataStack.data());
    r.ret = const_cast<StackSlot*>(p.returnStack.data());
    r.dn = p.dataTop / 6;
    r.rn = p.returnTop / 6;
    r.setBase(p.frameBase);
    r.globals = firstOf(p.globalsBase);
    r.pc = p.pc;
    return r;
}

void save(const Regs& r, ScriptProgram& p) {
    p.dataTop = r.dn * 6;
    p.returnTop = r.rn * 6;
    p.frameBase = r.fb;
    p.pc = r.pc;
}

// The code of each kind in a run without a budget (see runEntries).
void* const* g_code = nullptr;

void prepareCode();

// Entries in the n-th block of a program's translated code: small at first
// (most programs run little code), larger as more is made.
u32 blockEntries(size_t n) { return n < 6 ? 16u << n : 1024u; }

// An entry as made, kept with its code; `adjacent`: it lies just after the
// entry kept before it.
ScriptOp* keep(ScriptProgram* p, const ScriptOp& op, bool* adjacent = nullptr) {
    const bool fresh =
        p->translated.empty() || p->translatedInLast == blockEntries(p->translated.size() - 1);
    if (fresh) {
        p->translated.push_back(std::make_unique<ScriptOp[]>(blockEntries(p->translated.size())));
        p->translatedInLast = 0;
    }
    if (adjacent) *adjacent = !fresh;
    ScriptOp& kept = p->translated.back()[p->translatedInLast++];
    kept = op;
    kept.code = g_code[kept.kind];
    return &kept;
}

// Whether a kind's run goes on to its next entry, and to its jump's.
bool linksNext(u8 kind) { return kind != kOne && kind != kJump && kind != kCall && kind < kLeave; }
bool linksJump(u8 kind) { return kind >= kJump && kind < kCall; }

// The entry of an address that no entry has yet (inside the image).
ScriptOp* make(ScriptProgram* p, u32 pc, bool* adjacent = nullptr) {
    ScriptOp op = translate(*p, pc);
    op.at = pc;
    return p->translatedAt[pc] = keep(p, op, adjacent);
}

// The entry at an address and the entries after it, made where they are new:
// each next entry is made just after the one before it, so that a run most
// often finds its next entry beside the one it ran. Entries made are queued
// for their jumps' links.
ScriptOp* chain(ScriptProgram* p, u32 pc, std::vector<ScriptOp*>& queue) {
    ScriptOp* const first = make(p, pc);
    for (ScriptOp* op = first;; op = op->nextOp) {
        queue.push_back(op);
        if (!linksNext(op->kind)) break;
        const u32 next = op->next;
        if (next >= p->translatedAt.size()) {
            ScriptOp outside;  // the run stops there
            outside.kind = kOutside;
            outside.at = next;
            op->nextOp = keep(p, outside);
            break;
        }
        if (ScriptOp* known = p->translatedAt[next]) {
            op->nextOp = known;
            break;
        }
        op->nextOp = make(p, next, &op->nextAdjacent);
    }
    return first;
}

// Translates the entry at `pc` (inside the image) and, at once, the entries
// that its run can go on to, and theirs, up to entries that end a run or go
// on by an address found as they run: a run follows its links unchecked.
[[gnu::noinline]] ScriptOp* translateFrom(ScriptProgram* p, u32 pc) {
    prepareCode();
    std::vector<ScriptOp*> queue;
    ScriptOp* const first = chain(p, pc, queue);
    while (!queue.empty()) {
        ScriptOp* op = queue.back();
        queue.pop_back();
        if (!linksJump(op->kind)) continue;
        const u32 target = op->a;
        if (target >= p->translatedAt.size()) {
            ScriptOp outside;
            outside.kind = kOutside;
            outside.at = target;
            op->jumpOp = keep(p, outside);
        } else {
            ScriptOp* known = p->translatedAt[target];
            op->jumpOp = known ? known : chain(p, target, queue);
        }
    }
    return first;
}

// The entry at an address, translated when first reached; null outside the
// image.
ZOR_INLINE ScriptOp* entryAt(ScriptProgram* p, u32 pc) {
    if (pc >= p->translatedAt.size()) return nullptr;
    ScriptOp* at = p->translatedAt[pc];
    return at ? at : translateFrom(p, pc);
}

// Instructions of an entry that single steps run when the entry refuses. A
// call's steps end with the call (the callee may be critical, which changes
// how the budget counts): the callee's entry sequence is not paid for.
u32 stepCount(const ScriptOp& op) { return op.kind == kCallEnter ? kCallCount : op.count; }
// ---- Checked runs -------------------------------------------------------------------

// What an entry may change in a program, for the checked mode's comparison
// (the stacks hold whole values in a translated run).
struct Snapshot {
    u32 pc = 0, dataTop = 0, returnTop = 0;
    i32 frameBase = 0, globalsBase = 0;
    u16 flags = 0;
    std::vector<StackSlot> data, ret;
    std::vector<u8> heap;
    std::vector<u64> marks;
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
    if (runEntry(op, r, view) == kRefused) return 0;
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

// Entry by entry, each run both ways (the checked mode).
u32 runChecked(ScriptProgram* p, int& budget, bool unlimited, u32 most) {
    u32 done = 0;
    for (ScriptOp* entry = entryAt(p, p->pc); entry; entry = entryAt(p, p->pc)) {
        const ScriptOp op = *entry;
        const u32 charge = op.count - (done == 0 ? 1 : 0);
        if (op.kind == kOne || (!unlimited && u32(budget) < charge)) break;
        if (!unlimited) budget -= static_cast<int>(charge);
        const u32 ran = checkedEntry(op, *p);
        if (!ran) {
            const u32 count = stepCount(op);
            if (!unlimited) budget += static_cast<int>(op.count - count);
            for (u32 k = 0; k < count; ++k) executeOne(p);
            return done + count;
        }
        if (!unlimited) budget += static_cast<int>(op.count - ran);  // a leave short of its stub
        done += ran;
        if (done >= most) break;
    }
    if (done == 0) {
        executeOne(p);
        return 1;
    }
    return done;
}

// What ended a run of entries.
enum class RunEnd { Done, One, Step };

// The run itself: each entry's code ends in its own jump to the next
// entry's, so the processor predicts each jump from where it is made. The
// registers, the budget and what is left of `most` stay in the processor's
// registers for the run; the pc is worked out only where the run stops.
// `last`: the entry that refused (RunEnd::Step).
template <bool kUnlimited>
RunEnd runEntries(ScriptProgram* p, Regs& regs, ScriptOp* op, int& budgetLeft, u32 most, u32& ran,
                  const ScriptOp*& last) {
#define ZOR_LABEL(K) , &&code_##K
    static void* const kCode[kKindCount] = {&&one, &&one ZOR_ENTRY_KINDS(ZOR_LABEL), &&outside};
#undef ZOR_LABEL
    if (!p) {
        // Asked for its code (see prepareCode).
        g_code = kCode;
        return RunEnd::Done;
    }
    Regs r = regs;
    // The first instruction's budget unit has been paid by the slice loop:
    // it is counted back here, and every entry pays in full.
    int budget = kUnlimited ? 0 : budgetLeft + 1;
    i64 left = most;  // instructions before the run stops
    ScriptOp* const* const at = p->translatedAt.data();
    const u32 size = static_cast<u32>(p->translatedAt.size());
#define ZOR_DISPATCH()                                         \
    do {                                                       \
        if (__builtin_expect(left <= 0, 0)) goto stopBefore;   \
        if (!kUnlimited) {                                     \
            if (budget < op->count) goto unaffordable;         \
            budget -= op->count;                               \
        }                                                      \
        /* (A budgeted run, short, goes through the table.) */ \
        if (kUnlimited)                                        \
            goto* const_cast<void*>(op->code);                 \
        else                                                   \
            goto* kCode[op->kind];                             \
    } while (0)
#define ZOR_CODE(K)                                                    \
    code_##K : {                                                       \
        const Flow flow = entryRun<K>(*op, r, *p);                     \
        if (__builtin_expect(flow == kRefused, 0)) goto step;          \
        left -= op->count;                                             \
        if (flow == kToPcShort) {                                      \
            ++left;                                                    \
            if (!kUnlimited) ++budget;                                 \
        }                                                              \
        if (flow == kToNext) {                                         \
            /* The entry beside it needs no load: a run goes on */     \
            /* before the link could be read. */                       \
            if (__builtin_expect(op->nextAdjacent, 1)) {               \
                ++op;                                                  \
            } else {                                                   \
                asm("" : "+r"(op));                                    \
                op = op->nextOp;                                       \
            }                                                          \
            ZOR_DISPATCH();                                            \
        } else if (flow == kToJump) {                                  \
            /* A branch, not a select: the next entry is then */       \
            /* predicted, not computed from the compare. */            \
            asm("" : "+r"(op));                                        \
            op = op->jumpOp;                                           \
            ZOR_DISPATCH();                                            \
        } else {                                                       \
            if (__builtin_expect(r.pc >= size, 0)) goto stop;          \
            op = at[r.pc];                                             \
            if (__builtin_expect(!op, 0)) op = translateFrom(p, r.pc); \
        }                                                              \
        ZOR_DISPATCH();                                                \
    }
    ZOR_DISPATCH();
    ZOR_ENTRY_KINDS(ZOR_CODE)
#undef ZOR_CODE
#undef ZOR_DISPATCH
outside:
    r.pc = op->at;
    goto stop;
one:
    // Not run here: what it was charged goes back.
    if (!kUnlimited) budget += op->count;
unaffordable:
    // Not charged: the slice loop goes on one step at a time.
    r.pc = op->at;
    regs = r;
    ran = static_cast<u32>(most - left);
    if (!kUnlimited) budgetLeft = ran > 0 ? budget : budget - 1;
    return ran > 0 ? RunEnd::Done : RunEnd::One;
step:
    r.pc = op->at;
    regs = r;
    ran = static_cast<u32>(most - left);
    if (!kUnlimited) budgetLeft = budget;
    last = op;
    return RunEnd::Step;
stopBefore:
    r.pc = op->at;
stop:
    regs = r;
    ran = static_cast<u32>(most - left);
    if (!kUnlimited) budgetLeft = budget;
    return RunEnd::Done;
}

// Makes the code of a run without a budget known, once, before an entry is
// made: each entry keeps where its own code starts.
void prepareCode() {
    static const bool ready = [] {
        Regs r{};
        int budget = 0;
        u32 ran = 0;
        const ScriptOp* last = nullptr;
        runEntries<true>(nullptr, r, nullptr, budget, 0, ran, last);
        return true;
    }();
    (void)ready;
}

}  // namespace

u32 runTranslated(ScriptProgram* p, int& budget, bool unlimited, u32 most) {
    State& g = state();
    if (p->translatedFor != g.tableVersion || p->translatedAt.size() != p->image.size()) {
        p->translatedAt.assign(p->image.size(), nullptr);
        p->translated.clear();
        p->translatedInLast = 0;
        p->translatedFor = g.tableVersion;
    }
    // Only whole values on the stacks and a pc inside the image run translated.
    if (p->dataTop % 6 || p->returnTop % 6 || p->pc >= p->translatedAt.size()) {
        executeOne(p);
        return 1;
    }
    if (g.mode == InterpretMode::Checked) return runChecked(p, budget, unlimited, most);
    Regs r = load(*p);
    ScriptOp* const first = entryAt(p, r.pc);
    const ScriptOp* last = nullptr;
    u32 done = 0;
    const RunEnd end = unlimited ? runEntries<true>(p, r, first, budget, most, done, last)
                                 : runEntries<false>(p, r, first, budget, most, done, last);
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
        // one at a time, with the reference's errors.
        const u32 charged = last->count, count = stepCount(*last);
        if (!unlimited) budget += static_cast<int>(charged - count);
        for (u32 k = 0; k < count; ++k) executeOne(p);
        return done + count;
    }
    return done;
}

}  // namespace intrpret

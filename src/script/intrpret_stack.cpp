// Script stacks and the per-program string heap.
//
// The heap is one byte block: a big-endian u32 of the bytes in use, then
// blocks of {i16 size, u16 references, size bytes of text}, then an end
// marker {0x8000, 1}. A negative size marks a free block. Every block's
// area ends in a zero byte, so a text read from a valid block header is
// always terminated inside the heap. Script values name blocks by offset;
// heapMarks records which offsets are block headers (a bit for each even
// offset), so a forged or stale offset is refused instead of read.
//
// Interning answers what a walk of the blocks from the first would: the
// first block in heap order that either holds the same text at the text's
// own size or is free and larger than needed. Two indexes give it without
// the walk (StringHeapIndex): a hash table of the used blocks by text, which
// lists each block as it is made, and a tree of the largest free block in
// each stretch of the heap, which every change of a free block (taken,
// split, freed, merged) updates. Both hold offsets: the heap may move.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "krx/core/debug.h"
#include "script/intrpret.h"
#include "script/intrpret_internal.h"

using namespace intrpret;

namespace {

constexpr i16 kEndMarker = static_cast<i16>(0x8000);
constexpr i32 kMaxBlockSize = 32766;     // largest even size an i16 holds
constexpr u64 kMaxHeapSize = 16u << 20;  // refuse runaway heaps

u32 heapUsed(const ScriptProgram* p) { return loadBe32(p->stringHeap.data()); }
i16 blockSize(const ScriptProgram* p, u32 off) {
    return static_cast<i16>(loadBe16(p->stringHeap.data() + off));
}
u16 blockRefs(const ScriptProgram* p, u32 off) { return loadBe16(p->stringHeap.data() + off + 2); }
void setBlock(ScriptProgram* p, u32 off, i32 size, u16 refs) {
    storeBe16(p->stringHeap.data() + off, static_cast<u16>(static_cast<i16>(size)));
    storeBe16(p->stringHeap.data() + off + 2, refs);
}
// The marks: bit (offset / 2) % 64 of word offset / 128, one word for each
// stretch of 128 heap bytes.
constexpr u32 kStretchBytes = 128;
u32 stretchOf(u32 off) { return off / kStretchBytes; }
u64 markBit(u32 off) { return u64(1) << (off / 2 % 64); }
bool marked(const ScriptProgram* p, u32 off) { return p->heapMarks[stretchOf(off)] & markBit(off); }
void mark(ScriptProgram* p, u32 off, bool on) {
    u64& word = p->heapMarks[stretchOf(off)];
    word = on ? word | markBit(off) : word & ~markBit(off);
}
// Calls visit(offset) for each block header of a stretch, in heap order,
// until it returns true.
template <typename Visit>
void eachHeaderIn(const ScriptProgram* p, u32 stretch, Visit visit) {
    for (u64 bits = p->heapMarks[stretch]; bits; bits &= bits - 1)
        if (visit(stretch * kStretchBytes + 2 * u32(std::countr_zero(bits)))) return;
}

// A used block's header offset, or false.
bool usedBlock(const ScriptProgram* p, u32 off) {
    if (p->stringHeap.empty() || (off & 1) || off < 4) return false;
    if (u64(off) + 4 > 4 + u64(heapUsed(p))) return false;
    if (!marked(p, off)) return false;
    return blockSize(p, off) > 0;
}

u32 checkedBlock(const ScriptProgram* p, u32 off) {
    if (!usedBlock(p, off)) interpretRaise("Invalid string reference %x", off);
    return off;
}

const char* blockText(const ScriptProgram* p, u32 off) {
    return reinterpret_cast<const char*>(p->stringHeap.data() + off + 4);
}

void writeText(ScriptProgram* p, u32 off, std::string_view text, i32 need) {
    u8* area = p->stringHeap.data() + off + 4;
    std::memcpy(area, text.data(), text.size());
    std::memset(area + text.size(), 0, static_cast<size_t>(need) - text.size());
}

// The size of the block a text takes: its length and a NUL, made even.
i32 neededSize(size_t length) { return static_cast<i32>((length + 2) & ~size_t(1)); }

// ---- The used blocks by text ----------------------------------------------------
//
// Entries are never removed one by one: a block freed, merged or reused
// leaves its entry behind, and a lookup checks each entry it meets against
// the heap (a header, used, of the size and text sought). Every used block
// of its text's own size has an entry from when it was made, so the first
// such block is always found. A rebuild walks the heap and lists the blocks
// anew.

constexpr u32 kTextEmpty = 0;  // no block header lies below offset 4
constexpr u32 kOffsetBits = 24;
constexpr u32 kOffsetMask = (1u << kOffsetBits) - 1;
static_assert(kMaxHeapSize <= (u64(1) << kOffsetBits), "an offset and 8 hash bits fit a u32");
constexpr u32 kMinTextSlots = 4;
// A rebuild's walk visits every block: the table keeps a slot for every
// kBytesPerSlot bytes of the heap, so that a walk (blocks are at least 6
// bytes) costs a bounded number of steps per entry made between rebuilds.
constexpr u32 kBytesPerSlot = 32;

// A 64-bit hash of the text, eight bytes at a time.
u64 textHash(std::string_view text) {
    constexpr u64 kMix = 0x9E3779B97F4A7C15u;
    u64 hash = text.size() * kMix;
    const char* at = text.data();
    size_t left = text.size();
    auto step = [&](u64 word) {
        hash = (hash ^ word) * 0xBF58476D1CE4E5B9u;
        hash ^= hash >> 31;
    };
    for (; left >= 8; at += 8, left -= 8) {
        u64 word;
        std::memcpy(&word, at, 8);
        step(word);
    }
    u64 tail = 0;
    for (size_t k = 0; k < left; ++k) tail |= u64(u8(at[k])) << (8 * k);
    step(tail ^ kMix);
    hash ^= hash >> 29;
    hash *= 0x94D049BB133111EBu;
    return hash ^ (hash >> 32);
}

void placeText(StringHeapIndex& index, u32 off, u64 hash) {
    const u32 wrap = static_cast<u32>(index.texts.size()) - 1;
    u32 at = static_cast<u32>(hash) & wrap;
    while (index.texts[at] != kTextEmpty) at = (at + 1) & wrap;
    index.texts[at] = u32(hash >> 56) << kOffsetBits | off;
    ++index.textCount;
}

// A table with room for one more entry: at most 0.7 of the slots taken
// after it. When full, it is made anew from a walk of the heap (which drops
// the entries left behind), at most half of its slots taken. Called before
// the heap changes for the block to be listed, so that the walk sees the
// heap as the table does.
void roomForText(ScriptProgram* p) {
    StringHeapIndex& index = p->heapIndex;
    if ((u64(index.textCount) + 1) * 10 <= u64(index.texts.size()) * 7) return;
    std::vector<u32> listed;  // offsets of the blocks to list, in heap order
    const u32 end = 4 + heapUsed(p);
    for (u32 off = 4; off < end;) {
        const i32 size = blockSize(p, off);
        if (size == kEndMarker || size == 0) break;
        if (size > 0) {
            const char* area = blockText(p, off);
            const auto length = static_cast<const char*>(std::memchr(area, 0, size_t(size))) - area;
            if (neededSize(size_t(length)) == size) listed.push_back(off);
        }
        off += 4 + static_cast<u32>(size < 0 ? -size : size);
    }
    const u32 slots = std::max({kMinTextSlots, std::bit_ceil(u32(2 * (listed.size() + 1))),
                                std::bit_ceil(end / kBytesPerSlot)});
    index.texts.assign(slots, kTextEmpty);
    index.textCount = 0;
    for (u32 off : listed) {
        const char* area = blockText(p, off);
        const i32 size = blockSize(p, off);
        placeText(index, off, textHash({area, size_t(area[size - 2] == 0 ? size - 2 : size - 1)}));
    }
}

// The first block in heap order holding the text at the size `need`, or 0.
// Equal texts may be held twice (a free block before the first one was
// taken for the second), so every entry of the text is looked at.
u32 findText(const ScriptProgram* p, std::string_view text, u64 hash, i32 need) {
    const StringHeapIndex& index = p->heapIndex;
    if (index.texts.empty()) return 0;
    const u32 bits = u32(hash >> 56);
    const u32 wrap = static_cast<u32>(index.texts.size()) - 1;
    u32 first = 0;
    for (u32 at = static_cast<u32>(hash) & wrap; index.texts[at] != kTextEmpty;
         at = (at + 1) & wrap) {
        const u32 entry = index.texts[at];
        if (entry >> kOffsetBits != bits) continue;
        const u32 off = entry & kOffsetMask;
        if ((first == 0 || off < first) && marked(p, off) && blockSize(p, off) == need &&
            std::memcmp(blockText(p, off), text.data(), text.size()) == 0 &&
            blockText(p, off)[text.size()] == 0)
            first = off;
    }
    return first;
}

// ---- The free blocks by place -----------------------------------------------------

// The largest free block whose header lies in the stretch.
u16 largestFreeIn(const ScriptProgram* p, u32 stretch) {
    i32 largest = 0;
    eachHeaderIn(p, stretch, [&](u32 off) {
        const i16 size = blockSize(p, off);
        if (size < 0 && size != kEndMarker) largest = std::max<i32>(largest, -size);
        return false;
    });
    return static_cast<u16>(largest);
}

void refreshStretch(ScriptProgram* p, u32 stretch) {
    StringHeapIndex& index = p->heapIndex;
    u32 node = index.freeLeaves + stretch;
    index.freeTree[node] = largestFreeIn(p, stretch);
    for (node /= 2; node >= 1; node /= 2) {
        const u16 larger = std::max(index.freeTree[2 * node], index.freeTree[2 * node + 1]);
        if (index.freeTree[node] == larger) break;
        index.freeTree[node] = larger;
    }
}

// Leaves for every stretch of a heap of `size` bytes: the tree doubles
// until it covers them; the new stretches hold no free block yet.
void coverHeap(StringHeapIndex& index, size_t size) {
    const u32 stretches = static_cast<u32>((size + kStretchBytes - 1) / kStretchBytes);
    if (stretches <= index.freeLeaves) return;
    const u32 leaves = std::bit_ceil(stretches);
    std::vector<u16> tree(2 * size_t(leaves), 0);
    if (index.freeLeaves)
        std::copy_n(index.freeTree.begin() + index.freeLeaves, index.freeLeaves,
                    tree.begin() + leaves);
    for (u32 node = leaves - 1; node >= 1; --node)
        tree[node] = std::max(tree[2 * node], tree[2 * node + 1]);
    index.freeTree.swap(tree);
    index.freeLeaves = leaves;
}

// The first free block in heap order larger than `need`, or 0.
u32 firstFreeFit(const ScriptProgram* p, i32 need) {
    const StringHeapIndex& index = p->heapIndex;
    if (!index.freeLeaves || index.freeTree[1] <= need) return 0;
    u32 node = 1;
    while (node < index.freeLeaves)
        node = index.freeTree[2 * node] > need ? 2 * node : 2 * node + 1;
    u32 fit = 0;
    eachHeaderIn(p, node - index.freeLeaves, [&](u32 off) {
        const i16 size = blockSize(p, off);
        if (size < 0 && size != kEndMarker && -size > need) fit = off;
        return fit != 0;
    });
    return fit;  // always found: the leaf names a block of its stretch
}

void resizeHeap(ScriptProgram* p, size_t size) {
    p->stringHeap.resize(size);
    p->heapMarks.resize((size + kStretchBytes - 1) / kStretchBytes);
    coverHeap(p->heapIndex, size);
}

}  // namespace

// ---- Raw primitives -------------------------------------------------------------

u16 interpretGetShort(const u8* buffer, u32 offset) { return loadBe16(buffer + offset); }
u32 interpretGetLong(const u8* buffer, u32 offset) { return loadBe32(buffer + offset); }
void interpretPutShort(u8* buffer, u32 offset, u16 value) { storeBe16(buffer + offset, value); }
void interpretPutLong(u8* buffer, u32 offset, u32 value) { storeBe32(buffer + offset, value); }

void pushShortStack(u8* buffer, u32* top, u16 value) {
    if (*top + 2 >= kScriptStackSize) raiseOverflow();
    storeBe16(buffer + *top, value);
    *top += 2;
}

void pushLongStack(u8* buffer, u32* top, u32 value) {
    if (*top + 4 >= kScriptStackSize) raiseOverflow();
    storeBe32(buffer + *top, value);
    *top += 4;
}

u16 popShortStack(const u8* buffer, u32* top) {
    if (*top < 2) raiseUnderflowShort();
    *top -= 2;
    return loadBe16(buffer + *top);
}

// ---- The byte view of the stacks ------------------------------------------------

u8 intrpret::stackByte(const StackSlot* stack, u32 at) {
    const StackSlot& s = stack[at / 6];
    const u32 k = at % 6;
    return static_cast<u8>(k < 4 ? s.word >> (24 - 8 * k) : s.tag >> (k == 4 ? 8 : 0));
}

void intrpret::setStackByte(StackSlot* stack, u32 at, u8 value) {
    StackSlot& s = stack[at / 6];
    const u32 k = at % 6;
    if (k < 4) {
        const u32 shift = 24 - 8 * k;
        s.word = (s.word & ~(0xFFu << shift)) | (u32(value) << shift);
    } else {
        const u32 shift = k == 4 ? 8 : 0;
        s.tag = static_cast<u16>((s.tag & ~(0xFFu << shift)) | (u32(value) << shift));
    }
}

namespace {

// The 2- and 4-byte pushes and pops of the format, on the byte view.
void pushBytes(StackSlot* stack, u32* top, u32 value, u32 bytes) {
    if (*top + bytes >= kScriptStackSize) raiseOverflow();
    for (u32 k = 0; k < bytes; ++k)
        setStackByte(stack, *top + k, static_cast<u8>(value >> (8 * (bytes - 1 - k))));
    *top += bytes;
}

u32 popBytes(const StackSlot* stack, u32* top, u32 bytes) {
    if (*top < bytes) {
        if (bytes == 2) raiseUnderflowShort();
        raiseUnderflowLong();
    }
    *top -= bytes;
    u32 value = 0;
    for (u32 k = 0; k < bytes; ++k) value = (value << 8) | stackByte(stack, *top + k);
    return value;
}

u32 wordBelow(const StackSlot* stack, u32 top) { return popBytes(stack, &top, 4); }

// Pushes a value's tag over its payload; a heap string gains the reference
// the stack now holds.
void pushTag(ScriptProgram* p, StackSlot* stack, u32* top, u16 tag) {
    if (tag == kTagHeapString && *top >= 4) interpretStringAddRef(p, tag, wordBelow(stack, *top));
    pushBytes(stack, top, tag, 2);
}

}  // namespace

void pushLong(ScriptProgram* p, u32 value) {
    pushBytes(p->dataStack.data(), &p->dataTop, value, 4);
}

void pushShort(ScriptProgram* p, u16 tag) { pushTag(p, p->dataStack.data(), &p->dataTop, tag); }

u16 popShort(ScriptProgram* p) {
    return static_cast<u16>(popBytes(p->dataStack.data(), &p->dataTop, 2));
}
u32 popLong(ScriptProgram* p) { return popBytes(p->dataStack.data(), &p->dataTop, 4); }

void rpushLong(ScriptProgram* p, u32 value) {
    pushBytes(p->returnStack.data(), &p->returnTop, value, 4);
}

void rpushShort(ScriptProgram* p, u16 tag) {
    pushTag(p, p->returnStack.data(), &p->returnTop, tag);
}

u16 rpopShort(ScriptProgram* p) {
    const u16 tag = static_cast<u16>(popBytes(p->returnStack.data(), &p->returnTop, 2));
    if (tag == kTagHeapString && p->returnTop >= 4)
        interpretStringRelease(p, tag, wordBelow(p->returnStack.data(), p->returnTop));
    return tag;
}

u32 rpopLong(ScriptProgram* p) { return popBytes(p->returnStack.data(), &p->returnTop, 4); }

ScriptValue interpretPopArg(ScriptProgram* p) { return popArg(p); }
void interpretPushInt(ScriptProgram* p, i32 value) { pushInt(p, static_cast<u32>(value)); }
void interpretPushFloat(ScriptProgram* p, float value) {
    pushRaw(p->dataStack.data(), p->dataTop, kTagFloat, floatToBits(value));
}
void interpretPushText(ScriptProgram* p, std::string_view text) {
    std::string copy(text);  // the text may live in this program's heap
    pushData(p, kTagHeapString, interpretAddString(p, copy));
}

// ---- Texts ------------------------------------------------------------------------

const char* interpretGetString(ScriptProgram* p, u16 tag, u32 payload) {
    if (tag & kTagHeapBit) return blockText(p, checkedBlock(p, payload));
    if (tag & 0x1000) {
        if (payload >= p->stringConstantsSize)
            interpretRaise("Invalid string constant offset %x", payload);
        return reinterpret_cast<const char*>(p->image.data() + p->stringConstants + payload);
    }
    return nullptr;
}

std::string interpretCopyString(ScriptProgram* p, u16 tag, u32 payload) {
    const char* s = interpretGetString(p, tag, payload);
    return s ? std::string(s) : std::string();
}

void interpretStringAddRef(ScriptProgram* p, u16 tag, u32 payload) {
    if (tag != kTagHeapString) return;
    u32 off = checkedBlock(p, payload);
    storeBe16(p->stringHeap.data() + off + 2, static_cast<u16>(blockRefs(p, off) + 1));
}

void interpretStringRelease(ScriptProgram* p, u16 tag, u32 payload) {
    if (tag != kTagHeapString) return;
    u32 off = checkedBlock(p, payload);
    u16 refs = blockRefs(p, off);
    if (refs == 0) {
        debug_printf("Reference count zero for %s!\n", blockText(p, off));
        return;
    }
    storeBe16(p->stringHeap.data() + off + 2, static_cast<u16>(refs - 1));
}

int interpretStringRefs(const ScriptProgram* p, u32 offset) {
    return usedBlock(p, offset) ? blockRefs(p, offset) : -1;
}

u32 interpretAddString(ScriptProgram* p, std::string_view text) {
    if (!p) return 0;
    if (auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
    const u64 need64 = (u64(text.size()) + 2) & ~u64(1);
    if (need64 > u64(kMaxBlockSize))
        interpretRaise("String too long for the string heap (%zu characters)", text.size());
    const i32 need = static_cast<i32>(need64);
    if (p->stringHeap.empty()) {
        resizeHeap(p, 8);
        storeBe32(p->stringHeap.data(), 0);
        setBlock(p, 4, kEndMarker, 1);
    }
    // Whichever a walk from the first block meets first: the same text or
    // a free block that fits (first fit, strictly larger than the need).
    const u64 hash = textHash(text);
    const u32 same = findText(p, text, hash, need);
    const u32 off = firstFreeFit(p, need);
    if (same && (!off || same < off)) return same;
    if (off) {
        const i32 freeSize = -blockSize(p, off);
        // Only a block of the text's own size can match it later: one taken
        // whole is larger.
        const bool split = freeSize - need > 4;
        if (split) {
            roomForText(p);
            setBlock(p, off, need, 0);
            const u32 rest = off + 4 + static_cast<u32>(need);
            setBlock(p, rest, -(freeSize - need - 4), 0);
            mark(p, rest, true);
            if (stretchOf(rest) != stretchOf(off)) refreshStretch(p, stretchOf(rest));
        } else {
            setBlock(p, off, freeSize, 0);
        }
        refreshStretch(p, stretchOf(off));
        writeText(p, off, text, need);
        if (split) placeText(p->heapIndex, off, hash);
        return off;
    }
    const u32 used = heapUsed(p);
    if (4 + u64(used) + 4 + u64(need) + 4 > kMaxHeapSize) interpretRaise("String heap full");
    if (blockSize(p, 4 + used) != kEndMarker || blockRefs(p, 4 + used) != 1)
        interpretRaise("Internal consistancy error, string table mangled");
    // Growing moves the heap: a text taken from it must be copied first.
    std::string copy;
    const auto heapBegin = reinterpret_cast<uintptr_t>(p->stringHeap.data());
    const auto textBegin = reinterpret_cast<uintptr_t>(text.data());
    if (textBegin >= heapBegin && textBegin < heapBegin + p->stringHeap.size()) {
        copy.assign(text);
        text = copy;
    }
    roomForText(p);
    resizeHeap(p, 4 + used + 4 + static_cast<u32>(need) + 4);
    const u32 at = 4 + used;
    setBlock(p, at, need, 0);
    writeText(p, at, text, need);
    mark(p, at, true);
    storeBe32(p->stringHeap.data(), used + static_cast<u32>(need) + 4);
    setBlock(p, at + 4 + static_cast<u32>(need), kEndMarker, 1);
    placeText(p->heapIndex, at, hash);
    return at;
}

void interpretCompactStrings(ScriptProgram* p) {
    if (!p || p->stringHeap.empty()) return;
    // The walk meets the stretches in order: each changed one is refreshed
    // once the walk has left it.
    constexpr u32 kNone = ~0u;
    u32 changed = kNone;
    auto change = [&](u32 off) {
        const u32 stretch = stretchOf(off);
        if (stretch == changed) return;
        if (changed != kNone) refreshStretch(p, changed);
        changed = stretch;
    };
    const u32 end = 4 + heapUsed(p);
    u32 off = 4;
    while (off < end) {
        const i32 size = blockSize(p, off);
        if (size == kEndMarker || size == 0) break;
        if (size > 0) {
            if (blockRefs(p, off) == 0) {
                setBlock(p, off, -size, 0);
                change(off);
            }
            off += 4 + static_cast<u32>(size);
            continue;
        }
        const u32 next = off + 4 + static_cast<u32>(-size);
        if (next < end) {
            const i32 nextSize = blockSize(p, next);
            if (nextSize < 0 && nextSize != kEndMarker) {
                const i32 merged = -size + -nextSize + 4;
                if (merged < kMaxBlockSize) {
                    setBlock(p, off, -merged, 0);
                    mark(p, next, false);
                    change(off);
                    change(next);
                    off = next + 4 + static_cast<u32>(-nextSize);
                    continue;
                }
                debug_printf("merged string would be too long, size %d %d\n", -nextSize + 4, -size);
            }
        }
        off = next;
    }
    if (changed != kNone) refreshStretch(p, changed);
}

void interpretDumpStrings() {
    for (ScriptProgram* p : interpretPrograms()) {
        if (p->stringHeap.empty()) {
            debug_printf("No string heap for program %s\n", p->name.c_str());
            continue;
        }
        debug_printf("Program %s\n", p->name.c_str());
        const u32 end = 4 + heapUsed(p);
        u32 off = 4;
        u32 total = 0;
        while (off < end) {
            const i32 size = blockSize(p, off);
            if (size == kEndMarker || size == 0) break;
            if (size < 0)
                debug_printf("Free space, length %d\n", size);
            else
                debug_printf("Size: %d, ref: %d, string %s\n", size, blockRefs(p, off),
                             blockText(p, off));
            const u32 length = static_cast<u32>(size < 0 ? -size : size);
            total += 4 + length;
            off += 4 + length;
        }
        debug_printf("Total length of heap %d, stored length %d\n", static_cast<int>(total),
                     static_cast<int>(heapUsed(p)));
    }
}

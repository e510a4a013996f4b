#include "shell/strmgr.h"

#include <cstring>
#include <vector>

#include "krx/core/bytes.h"
#include "krx/core/debug.h"

namespace {

// A record in the block: u32 count, u16 rounded length L, u16 index, then L
// bytes of text (terminated, zero-padded to a multiple of 8).
constexpr size_t kHeader = 8;
constexpr size_t kMaxRounded = 0xFFF8;  // largest L that fits the u16 field
constexpr size_t kMaxIndexes = 0x7FFF;  // indexes are positive i16 values

struct StrmgrState {
    std::vector<u8> block;
    std::vector<i32> offsets;  // per index: record offset, or -1 when free
    bool everUsed = false;     // the pool has existed since the last reset
};

StrmgrState g_strmgr;

size_t roundedLength(size_t length) { return (length + 1 + 7) & ~size_t(7); }

u8* recordAt(i32 offset) { return g_strmgr.block.data() + offset; }
u32 recordCount(i32 offset) { return loadBe32(recordAt(offset)); }
u16 recordLength(i32 offset) { return loadBe16(recordAt(offset) + 4); }
const char* recordText(i32 offset) {
    return reinterpret_cast<const char*>(recordAt(offset) + kHeader);
}

// The record offset of a used index, or -1.
i32 usedOffset(i16 index) {
    if (index < 0 || static_cast<size_t>(index) >= g_strmgr.offsets.size()) return -1;
    return g_strmgr.offsets[static_cast<size_t>(index)];
}

}  // namespace

i16 strmgrAddString(const char* text) {
    if (!text) return -1;
    const size_t length = std::strlen(text);
    const size_t rounded = roundedLength(length);
    if (rounded > kMaxRounded) {
        debug_printf("strmgrAddString: string too long (%zu)\n", length);
        return -1;
    }
    g_strmgr.everUsed = true;

    // An equal text shares its record; remember the first free index met.
    i32 freeIndex = -1;
    for (size_t i = 0; i < g_strmgr.offsets.size(); ++i) {
        i32 off = g_strmgr.offsets[i];
        if (off < 0) {
            if (freeIndex < 0) freeIndex = static_cast<i32>(i);
            continue;
        }
        if (recordLength(off) == rounded && std::strcmp(recordText(off), text) == 0) {
            storeBe32(recordAt(off), recordCount(off) + 1);
            return static_cast<i16>(i);
        }
    }
    if (freeIndex < 0) {
        if (g_strmgr.offsets.size() >= kMaxIndexes) {
            debug_printf("strmgrAddString: no free string index\n");
            return -1;
        }
        freeIndex = static_cast<i32>(g_strmgr.offsets.size());
        g_strmgr.offsets.push_back(-1);
    }

    const size_t at = g_strmgr.block.size();
    g_strmgr.block.resize(at + kHeader + rounded, 0);
    u8* rec = g_strmgr.block.data() + at;
    storeBe32(rec, 1);
    storeBe16(rec + 4, static_cast<u16>(rounded));
    storeBe16(rec + 6, static_cast<u16>(freeIndex));
    std::memcpy(rec + kHeader, text, length + 1);
    g_strmgr.offsets[static_cast<size_t>(freeIndex)] = static_cast<i32>(at);
    return static_cast<i16>(freeIndex);
}

void strmgrFreeString(i16 index) {
    const i32 off = usedOffset(index);
    if (off < 0) return;
    const u32 count = recordCount(off);
    if (count > 1) {
        storeBe32(recordAt(off), count - 1);
        return;
    }
    // Remove the record: move the later ones down and correct their offsets
    // through the index each record carries.
    const size_t size = kHeader + recordLength(off);
    g_strmgr.offsets[static_cast<size_t>(index)] = -1;
    auto& block = g_strmgr.block;
    block.erase(block.begin() + off, block.begin() + off + static_cast<long>(size));
    for (size_t pos = static_cast<size_t>(off); pos < block.size();) {
        const u16 moved = loadBe16(block.data() + pos + 6);
        g_strmgr.offsets[moved] = static_cast<i32>(pos);
        pos += kHeader + loadBe16(block.data() + pos + 4);
    }
}

const char* strmgrGetString(i16 index) {
    if (!g_strmgr.everUsed) {
        debug_printf("strmgrGetString: No string array !!\n");
        return nullptr;
    }
    const i32 off = usedOffset(index);
    if (off < 0) {
        debug_printf("strmgrGetString: invalid string index\n");
        return nullptr;
    }
    return recordText(off);
}

void strmgrReset() { g_strmgr = StrmgrState{}; }

int strmgrRefCount(i16 index) {
    const i32 off = usedOffset(index);
    return off < 0 ? 0 : static_cast<int>(recordCount(off));
}

size_t strmgrBlockSize() { return g_strmgr.block.size(); }

size_t strmgrIndexCount() { return g_strmgr.offsets.size(); }

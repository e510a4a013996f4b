/*
 * Keeps a map from strings to fixed-size values as one array sorted by strmap_compare, so a lookup
 * is a binary search, and an insert or removal shifts the entries behind it. The map owns copies
 * of its keys and values, made and released through allocation hooks that all maps share.
 * strmap_init must run first: it sets the magic number without which lookups, changes, saves and
 * loads return -1. Saving and loading are templates over two small adapters, one for C streams and
 * one for database files, so both use the same layout and checks.
 */
#include "krx/files/strmap.h"

#include <cstring>

#include "krx/core/bytes.h"
#include "krx/core/memory.h"
#include "krx/files/db.h"

namespace {

struct StrmapState {
    StrmapAllocHook alloc = mem_malloc;
    StrmapReallocHook realloc = mem_realloc;
    StrmapFreeHook free = mem_free;
};

StrmapState g_strmap;

// A size of 0 is raised to 1, so the alloc hook is never asked for an empty block.
void* mapAlloc(size_t size) { return g_strmap.alloc(size == 0 ? 1 : size); }
void mapFree(void* block) {
    if (block) g_strmap.free(block);
}

bool valid(const StringMap* map) { return map && map->magic == kStrmapMagic; }

// Folds only A to Z, whatever the locale; other bytes keep their unsigned value.
int fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// Leaves the magic number, value size and value functions alone, so the map can be filled again
// afterwards.
void freeEntries(StringMap* map) {
    if (map->entries) {
        for (i32 i = 0; i < map->count; ++i) {
            mapFree(map->entries[i].key);
            mapFree(map->entries[i].value);
        }
        mapFree(map->entries);
    }
    map->entries = nullptr;
    map->count = 0;
    map->capacity = 0;
}

// Binary search; returns the index, or -1 with the insertion index.
int search(const StringMap* map, const char* key, int* insertAt) {
    int lo = 0, hi = map->count - 1, mid = 0, cmp = 0;
    while (lo <= hi) {
        mid = (lo + hi) / 2;
        cmp = strmap_compare(key, map->entries[mid].key);
        if (cmp == 0) {
            if (insertAt) *insertAt = mid;
            return mid;
        }
        if (cmp < 0) {
            hi = mid - 1;
        } else {
            lo = mid + 1;
        }
    }
    // Here mid is the last entry compared, and the new key belongs just before or just after it.
    // With keys a, c, e and the search for d, the loop looks at 1 and then 2, ends with cmp < 0,
    // and the insertion index is 2.
    if (insertAt) *insertAt = map->count == 0 ? 0 : (cmp < 0 ? mid : mid + 1);
    return -1;
}

// Does not compare the capacity with count: callers must make sure that it covers the entries in
// use. When it fails, the map's array pointer and capacity stay as they were.
bool setCapacity(StringMap* map, i64 capacity) {
    if (capacity <= 0) {
        mapFree(map->entries);
        map->entries = nullptr;
        map->capacity = 0;
        return true;
    }
    if (capacity > kStrmapMaxCapacity) return false;
    size_t bytes = static_cast<size_t>(capacity) * sizeof(StrmapEntry);
    void* grown = map->entries ? g_strmap.realloc(map->entries, bytes) : mapAlloc(bytes);
    if (!grown) return false;
    map->entries = static_cast<StrmapEntry*>(grown);
    map->capacity = static_cast<i32>(capacity);
    return true;
}

// Byte sources for loading and saving.
struct StreamIo {
    std::FILE* f;
    bool read(void* out, size_t n) { return std::fread(out, 1, n, f) == n; }
    bool write(const void* in, size_t n) { return std::fwrite(in, 1, n, f) == n; }
    // Measures by seeking to the end and back, so the read position is unchanged on success; a
    // stream that cannot seek gives -1, which makes the load fail if the header announces entries.
    i64 remaining() {
        long here = std::ftell(f);
        if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
        long end = std::ftell(f);
        if (std::fseek(f, here, SEEK_SET) != 0) return -1;
        return end - here;
    }
    int readValue(const StringMap* m, void* v, void* ctx) {
        return m->funcs.read(f, v, m->valueSize, ctx);
    }
    int writeValue(const StringMap* m, const void* v, void* ctx) {
        return m->funcs.write(f, v, m->valueSize, ctx);
    }
    bool hasReader(const StringMap* m) { return m->funcs.read != nullptr; }
    bool hasWriter(const StringMap* m) { return m->funcs.write != nullptr; }
};

struct DbIo {
    DbFile* f;
    bool read(void* out, size_t n) { return db_fread(out, 1, n, f) == n; }
    bool write(const void* in, size_t n) { return db_fwrite(in, 1, n, f) == n; }
    i64 remaining() {
        long len = db_filelength(f), here = db_ftell(f);
        return len < 0 || here < 0 ? -1 : len - here;
    }
    int readValue(const StringMap* m, void* v, void* ctx) {
        return m->funcs.readDb(f, v, m->valueSize, ctx);
    }
    int writeValue(const StringMap* m, const void* v, void* ctx) {
        return m->funcs.writeDb(f, v, m->valueSize, ctx);
    }
    bool hasReader(const StringMap* m) { return m->funcs.readDb != nullptr; }
    bool hasWriter(const StringMap* m) { return m->funcs.writeDb != nullptr; }
};

template <class Io>
int save(Io io, const StringMap* map, void* context) {
    if (!valid(map)) return -1;
    // Key lengths are stored in a single byte. All of them are checked before the header goes out,
    // so a key that is too long fails the save with nothing written.
    for (i32 i = 0; i < map->count; ++i)
        if (std::strlen(map->entries[i].key) > kStrmapMaxKey) return -1;  // cannot be stored
    u8 header[16];
    storeBe32(header, static_cast<u32>(map->count));
    storeBe32(header + 4, static_cast<u32>(map->capacity));
    storeBe32(header + 8, map->valueSize);
    storeBe32(header + 12, 0);
    if (!io.write(header, sizeof header)) return -1;
    for (i32 i = 0; i < map->count; ++i) {
        const StrmapEntry& e = map->entries[i];
        u8 len = static_cast<u8>(std::strlen(e.key));
        if (!io.write(&len, 1) || !io.write(e.key, len)) return -1;
        if (map->valueSize == 0) continue;
        // A write function receives the value pointer as it is, which is null for an entry
        // inserted without a value; the zero filling below applies only when no write function is
        // set.
        if (io.hasWriter(map)) {
            if (io.writeValue(map, e.value, context) != 0) return -1;
        } else if (e.value) {
            if (!io.write(e.value, map->valueSize)) return -1;
        } else {
            // An entry inserted without a value is written as zeros.
            static const u8 zeros[64] = {};
            for (u32 left = map->valueSize; left > 0;) {
                u32 n = left < sizeof zeros ? left : sizeof zeros;
                if (!io.write(zeros, n)) return -1;
                left -= n;
            }
        }
    }
    return 0;
}

// Reads a map into `aside` (an empty map with the caller's value
// functions); on failure `aside` may hold what was read so far.
template <class Io>
int loadAside(Io io, StringMap* aside, void* context) {
    u8 header[16];
    if (!io.read(header, sizeof header)) return -1;
    // Going through i32 turns a stored count of 0x80000000 or more negative, so the range check
    // below refuses it.
    const i64 count = static_cast<i32>(loadBe32(header));
    const i64 capacity = static_cast<i32>(loadBe32(header + 4));
    const u32 valueSize = loadBe32(header + 8);
    aside->valueSize = valueSize;
    // A damaged header must not size the slots: the count must fit the
    // capacity, the capacity what a map can have, and the count the bytes
    // that follow (each entry takes at least its length byte and its value).
    if (count < 0 || capacity < count || (count > 0 && capacity <= 0) ||
        capacity > kStrmapMaxCapacity)
        return -1;
    // The product is formed in 64 bits, where even the largest count and value size cannot wrap.
    // For example, 10 entries with 4-byte values need at least 10 * (1 + 4) = 50 remaining bytes.
    if (count > 0) {
        i64 left = io.remaining();
        if (left < 0 ||
            static_cast<u64>(count) * (1 + static_cast<u64>(valueSize)) > static_cast<u64>(left))
            return -1;
    }
    if (!setCapacity(aside, capacity)) return -1;
    if (aside->entries) std::memset(aside->entries, 0, sizeof(StrmapEntry) * aside->capacity);

    for (i64 i = 0; i < count; ++i) {
        u8 len;
        if (!io.read(&len, 1)) return -1;
        char* key = static_cast<char*>(mapAlloc(len + 1u));
        if (!key) return -1;
        // A zero byte inside the key would make the string shorter than its stored length, so such
        // a key is refused.
        if (!io.read(key, len) || std::memchr(key, 0, len)) {
            mapFree(key);
            return -1;
        }
        key[len] = 0;
        // Keys must be in strictly ascending order, or lookups would miss.
        if (aside->count > 0 && strmap_compare(aside->entries[aside->count - 1].key, key) >= 0) {
            mapFree(key);
            return -1;
        }
        void* value = nullptr;
        if (valueSize != 0) {
            value = mapAlloc(valueSize);
            bool ok = value && (io.hasReader(aside) ? io.readValue(aside, value, context) == 0
                                                    : io.read(value, valueSize));
            if (!ok) {
                mapFree(key);
                mapFree(value);
                return -1;
            }
        }
        aside->entries[aside->count].key = key;
        aside->entries[aside->count].value = value;
        // The count rises only once key and value are both in place, so after a failure
        // freeEntries releases exactly the finished entries; the unfinished one is freed where it
        // failed.
        ++aside->count;
    }
    return 0;
}

// The map is built aside and replaces the caller's only when the whole
// file was accepted: a damaged file leaves the map as it was.
template <class Io>
int load(Io io, StringMap* map, void* context) {
    if (!valid(map)) return -1;
    // The copy carries over the magic number and value functions. Clearing the three fields below
    // detaches it from the caller's array, which freeEntries would otherwise release when the load
    // fails.
    StringMap aside = *map;
    aside.count = 0;
    aside.capacity = 0;
    aside.entries = nullptr;
    if (loadAside(io, &aside, context) != 0) {
        freeEntries(&aside);
        return -1;
    }
    // The old entries must go before the assignment, which overwrites the only pointer to them.
    // The map also takes over the value size found in the file.
    freeEntries(map);
    *map = aside;
    return 0;
}

}  // namespace

// Returns the difference of the first unequal folded bytes, so the sign gives the order. Since
// letters fold to lower case, "_" sorts before them: "AB" against "a_" gives 98 - 95 = 3. Stored
// maps depend on this order, because loading refuses keys that are not ascending under it.
int strmap_compare(const char* a, const char* b) {
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    for (;; ++x, ++y) {
        int cx = fold(*x), cy = fold(*y);
        if (cx != cy) return cx - cy;
        if (cx == 0) return 0;
    }
}

// Overwrites the structure without releasing anything, so a map that still holds entries must go
// through strmap_free first.
int strmap_init(StringMap* map, int capacity, u32 valueSize, const StrmapValueFuncs* funcs) {
    if (!map) return -1;
    std::memset(map, 0, sizeof *map);
    map->valueSize = valueSize;
    if (funcs) map->funcs = *funcs;
    if (capacity > 0 && !setCapacity(map, capacity)) return -1;
    // Set last, so a map whose first allocation failed is not accepted by the other calls.
    map->magic = kStrmapMagic;
    return 0;
}

int strmap_resize(StringMap* map, int capacity) {
    // Shrinking below count would cut off live entries, so it is refused; a capacity of 0 passes
    // only for an empty map and releases its array.
    if (!valid(map) || capacity < map->count) return -1;
    return setCapacity(map, capacity) ? 0 : -1;
}

int strmap_free(StringMap* map) {
    if (!valid(map)) return -1;
    freeEntries(map);
    // This also wipes the magic number, so a second strmap_free returns -1, and the map needs
    // strmap_init before it is used again.
    std::memset(map, 0, sizeof *map);
    return 0;
}

int strmap_find(const StringMap* map, const char* key) {
    if (!valid(map) || !key || map->count == 0) return -1;
    return search(map, key, nullptr);
}

int strmap_insert(StringMap* map, const char* key, const void* value) {
    if (!valid(map) || !key) return -1;
    int at = 0;
    // A key that differs only in case counts as present, and its value is not replaced: remove the
    // entry first to change it.
    if (search(map, key, &at) >= 0) return -1;
    // Capacity grows from 0 to 2, 6, 14 and so on. The sum is done in 64 bits so that it cannot
    // overflow before setCapacity checks it against the limit.
    if (map->count == map->capacity && !setCapacity(map, 2 * static_cast<i64>(map->capacity) + 2))
        return -1;
    size_t len = std::strlen(key);
    char* keyCopy = static_cast<char*>(mapAlloc(len + 1));
    if (!keyCopy) return -1;
    std::memcpy(keyCopy, key, len + 1);
    void* valueCopy = nullptr;
    if (value && map->valueSize != 0) {
        valueCopy = mapAlloc(map->valueSize);
        if (!valueCopy) {
            mapFree(keyCopy);
            return -1;
        }
        std::memcpy(valueCopy, value, map->valueSize);
    }
    // All allocations are done by now, so a failed insert never disturbs the existing entries.
    // With 5 entries and an insertion index of 2, the last 3 move up by one.
    std::memmove(&map->entries[at + 1], &map->entries[at],
                 sizeof(StrmapEntry) * static_cast<size_t>(map->count - at));
    map->entries[at] = StrmapEntry{keyCopy, valueCopy};
    ++map->count;
    return 0;
}

int strmap_remove(StringMap* map, const char* key) {
    if (!valid(map) || !key || map->count == 0) return -1;
    int at = search(map, key, nullptr);
    if (at < 0) return -1;
    mapFree(map->entries[at].key);
    mapFree(map->entries[at].value);
    // Closes the gap to keep the array sorted and dense; indexes above the removed one drop by
    // one, and the capacity stays.
    std::memmove(&map->entries[at], &map->entries[at + 1],
                 sizeof(StrmapEntry) * static_cast<size_t>(map->count - at - 1));
    --map->count;
    return 0;
}

// Steps through the variants of a name: start with previous = -1, then pass the last result back
// in. Each call tests just one entry, so the walk ends at the first key that does not match, and
// the map must not change between calls.
int strmap_find_prefix(const StringMap* map, const char* name, int previous) {
    if (!valid(map) || !name || map->count == 0) return -1;
    int candidate = 0;
    if (previous == -1) {
        search(map, name, &candidate);  // the name itself, or the first key above it
    } else {
        if (previous < -1) return -1;
        candidate = previous + 1;
    }
    if (candidate < 0 || candidate >= map->count) return -1;
    const char* key = map->entries[candidate].key;
    size_t n = std::strlen(name);
    for (size_t i = 0; i < n; ++i) {
        // A key shorter than the name stops here at its terminator, so nothing behind it is read.
        if (fold(static_cast<unsigned char>(key[i])) != fold(static_cast<unsigned char>(name[i])))
            return -1;
    }
    const char* tail = key + n;
    // For the name "foo", the keys "Foo", "foo (x)", "foo [x]" and "foo/TL" match, while "foobar"
    // does not. The "/TL" part must be in capitals, although the name itself is compared without
    // case.
    if (tail[0] == 0) return candidate;
    if (tail[0] == ' ' && (tail[1] == '(' || tail[1] == '[')) return candidate;
    if (tail[0] == '/' && tail[1] == 'T' && tail[2] == 'L') return candidate;
    return -1;
}

int strmap_save(std::FILE* stream, const StringMap* map, void* context) {
    if (!stream) return -1;
    return save(StreamIo{stream}, map, context);
}

int strmap_load(std::FILE* stream, StringMap* map, void* context) {
    if (!stream) return -1;
    return load(StreamIo{stream}, map, context);
}

int strmap_save_db(DbFile* file, const StringMap* map, void* context) {
    if (!file) return -1;
    return save(DbIo{file}, map, context);
}

int strmap_load_db(DbFile* file, StringMap* map, void* context) {
    if (!file) return -1;
    return load(DbIo{file}, map, context);
}

void strmap_set_alloc_hooks(StrmapAllocHook alloc, StrmapReallocHook realloc, StrmapFreeHook free) {
    // The hooks are replaced as a set: one null brings back all three defaults. Blocks are freed
    // by whichever hook is set at that time, so switch only while no map holds memory.
    if (!alloc || !realloc || !free) {
        g_strmap = StrmapState{};
        return;
    }
    g_strmap.alloc = alloc;
    g_strmap.realloc = realloc;
    g_strmap.free = free;
}

// Neither accessor checks its arguments: the index must lie between 0 and count - 1. The returned
// pointers belong to the map and last until the entry is removed or the map is freed or reloaded.
const char* strmapKey(const StringMap* map, int index) { return map->entries[index].key; }
const void* strmapValue(const StringMap* map, int index) { return map->entries[index].value; }

void strmapReset() { g_strmap = StrmapState{}; }

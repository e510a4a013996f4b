// The string map: a sorted array keyed by text, with case-insensitive
// binary search, a fixed-size copy of a value per entry and a big-endian
// serialized form. The file database keeps its archive directories in
// string maps and uses them as sorted sets for its listings.
//
// Serialized layout (all words big-endian): count, capacity, value size, a
// word that is written as 0 and ignored on reading, then count records in
// key order: u8 key length L, L key bytes without terminator, then the
// value (value-size raw bytes, or whatever the map's value writer wrote).
#pragma once

#include <cstddef>
#include <cstdio>

#include "host/types.h"

struct DbFile;

constexpr u32 kStrmapMagic = 0xFEBAFEBAu;
constexpr size_t kStrmapMaxKey = 255;
// The most slots a map can have: strmap_init, strmap_resize and an insert's
// growth refuse more, so a saved map never asks for more, and a loaded
// header that does is damage.
constexpr i32 kStrmapMaxCapacity = 1 << 20;

// Value functions: a reader fills the value from the stream and returns 0,
// or nonzero on failure; a writer writes it.
using StrmapStreamReader = int (*)(std::FILE* stream, void* value, u32 size, void* context);
using StrmapStreamWriter = int (*)(std::FILE* stream, const void* value, u32 size, void* context);
using StrmapDbReader = int (*)(DbFile* file, void* value, u32 size, void* context);
using StrmapDbWriter = int (*)(DbFile* file, const void* value, u32 size, void* context);

struct StrmapValueFuncs {
    StrmapStreamReader read;
    StrmapStreamWriter write;
    StrmapDbReader readDb;
    StrmapDbWriter writeDb;
};

struct StrmapEntry {
    char* key;
    void* value;  // value-size bytes, or none
};

struct StringMap {
    u32 magic;  // kStrmapMagic while the map is valid
    i32 count;
    i32 capacity;
    u32 valueSize;  // 0: entries carry no value
    StrmapValueFuncs funcs;
    StrmapEntry* entries;
};

using StrmapAllocHook = void* (*)(size_t size);
using StrmapReallocHook = void* (*)(void* block, size_t size);
using StrmapFreeHook = void (*)(void* block);

// Every operation but strmap_init fails with -1 on a map without the magic.
int strmap_init(StringMap* map, int capacity, u32 valueSize, const StrmapValueFuncs* funcs);
int strmap_resize(StringMap* map, int capacity);
int strmap_free(StringMap* map);
int strmap_find(const StringMap* map, const char* key);  // index, or -1
int strmap_insert(StringMap* map, const char* key, const void* value);
int strmap_remove(StringMap* map, const char* key);
// The next entry after `previous` (or, for -1, the first not below the
// name) when it is the name or one of its variants: the name followed by
// " (" or " [" and anything, or by "/TL". -1 otherwise.
int strmap_find_prefix(const StringMap* map, const char* name, int previous);
int strmap_save(std::FILE* stream, const StringMap* map, void* context);
int strmap_load(std::FILE* stream, StringMap* map, void* context);
int strmap_save_db(DbFile* file, const StringMap* map, void* context);
int strmap_load_db(DbFile* file, StringMap* map, void* context);
void strmap_set_alloc_hooks(StrmapAllocHook alloc, StrmapReallocHook realloc, StrmapFreeHook free);

// The map's order: unsigned bytes with A-Z folded to a-z.
int strmap_compare(const char* a, const char* b);
// The key and value of entry i (no checks beyond the range).
const char* strmapKey(const StringMap* map, int index);
const void* strmapValue(const StringMap* map, int index);

// Restores the default allocation hooks (for tests).
void strmapReset();

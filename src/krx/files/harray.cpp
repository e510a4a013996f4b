/*
 * Keeps growable lists of pooled texts in one table indexed by handle. A slot points to a block
 * holding the count and the pool indices, or is null while its handle is free. Texts pass through
 * the installed pool hooks: adding or setting an element takes a reference, and replacing or
 * dropping one gives it back. The pool therefore has to be installed before texts are added and
 * stay the same until they are released.
 */
#include "krx/files/harray.h"

#include <cstring>

#include "host/types.h"
#include "krx/core/alloc.h"
#include "krx/core/debug.h"

namespace {

// An array: its element count followed by that many pool indices.
struct HandleArray {
    i32 count;
    i32 elements[1];  // count of them (at least the one slot)
};

// The minimum of one slot makes counts 0 and 1 the same size: with 4-byte integers both take 8
// bytes, and a count of 3 takes 16.
size_t arrayBytes(i32 count) {
    return offsetof(HandleArray, elements) +
           sizeof(i32) * static_cast<size_t>(count > 0 ? count : 1);
}

struct ArrayState {
    HandleArray** table = nullptr;  // tableSize entries
    // Equals handles while a table exists, and is 0 after arrayFreeAll.
    int tableSize = 0;
    int handles = 0;  // number of handles ever created
    ArrayStringPool pool{};
};

ArrayState g_array;

// Returns -1, the mark of an empty element, for a null text or when no pool is installed.
int poolAdd(const char* text) {
    if (!text || !g_array.pool.add) return -1;
    return g_array.pool.add(text);
}

void poolRelease(int index) {
    if (index != -1 && g_array.pool.release) g_array.pool.release(index);
}

// The array of a handle, or null for a handle outside the table or free.
HandleArray* arrayOf(int handle) {
    if (handle < 0 || handle >= g_array.tableSize || !g_array.table) return nullptr;
    return g_array.table[handle];
}

// Tests only that the number was once reached; the handle may since have been freed, so callers
// still check arrayOf for null.
bool knownHandle(int handle) { return handle >= 0 && handle < g_array.handles; }

HandleArray* newEmptyArray() {
    HandleArray* a = static_cast<HandleArray*>(TRACKED_MALLOC(arrayBytes(0)));
    a->count = 0;
    return a;
}

void releaseElements(HandleArray* a) {
    for (i32 i = 0; i < a->count; ++i) poolRelease(a->elements[i]);
}

}  // namespace

// Copies the hooks, so the caller's struct need not outlive the call. Indices already stored are
// not converted: later gets and releases pass them to the new pool.
void arraySetStringPool(const ArrayStringPool* pool) {
    g_array.pool = pool ? *pool : ArrayStringPool{};
}

// Takes the lowest free slot, or grows the table by one. Example: with handles 0 to 2 created,
// arrayFreeAll and then arrayNew give handle 3 in a table of 4 slots; the next call finds slot 0
// empty and returns 0.
int arrayNew() {
    int handle = -1;
    if (!g_array.table) {
        // The numbering continues after arrayFreeAll, so the new table must
        // reach the new handle.
        handle = g_array.handles;
        int size = handle + 1;
        g_array.table = static_cast<HandleArray**>(
            TRACKED_CALLOC(static_cast<size_t>(size), sizeof(HandleArray*)));
        g_array.tableSize = size;
        ++g_array.handles;
    } else {
        for (int i = 0; i < g_array.tableSize; ++i) {
            if (!g_array.table[i]) {
                handle = i;
                break;
            }
        }
        if (handle < 0) {
            int size = g_array.tableSize + 1;
            void* grown =
                TRACKED_REALLOC(g_array.table, sizeof(HandleArray*) * static_cast<size_t>(size));
            if (!grown) {
                debug_printf("arrayNew: unable to reallocate new array.\n");
                return -1;
            }
            g_array.table = static_cast<HandleArray**>(grown);
            g_array.table[g_array.tableSize] = nullptr;
            handle = g_array.tableSize;
            g_array.tableSize = size;
            if (handle >= g_array.handles) g_array.handles = handle + 1;
        }
    }
    g_array.table[handle] = newEmptyArray();
    return handle;
}

int arrayAdd(int handle, const char* text) {
    if (handle >= g_array.handles || handle < 0) {
        debug_printf("arrayAdd: Error handle greater than total handles.\n");
        return -1;
    }
    if (!g_array.table) return -1;
    HandleArray* a = arrayOf(handle);
    if (!a) {
        debug_printf("addSubArray: umm should have already been alloced.\n");
        return -1;
    }
    // Grows by exactly one element per call, so the block may move each time and pointers from
    // arrayOf do not survive an add.
    i32 count = a->count + 1;
    HandleArray* grown = static_cast<HandleArray*>(TRACKED_REALLOC(a, arrayBytes(count)));
    // On failure the old block is still valid and still in the table, and no pool reference has
    // been taken yet.
    if (!grown) {
        debug_printf("addSubArray: unable to alloc for new element.\n");
        return -1;
    }
    g_array.table[handle] = grown;
    grown->count = count;
    // A text that could not be pooled still occupies an element, stored as -1, and its index is
    // returned as usual.
    grown->elements[count - 1] = poolAdd(text);
    return count - 1;
}

int arraySetElement(int handle, int index, const char* text) {
    if (!knownHandle(handle)) {
        debug_printf("arraySetElement: Error handle greater than total handles.\n");
        return -1;
    }
    HandleArray* a = arrayOf(handle);
    if (!a || index < 0 || index >= a->count) {
        debug_printf("setSubArray: error subindex %d doesn't exist at handle %d.\n", index, handle);
        return -1;
    }
    // Pool the new text before releasing the old one, so that setting an
    // element to its own text keeps it alive.
    int pooled = poolAdd(text);
    poolRelease(a->elements[index]);
    a->elements[index] = pooled;
    return 0;
}

const char* arrayQueryElement(int handle, int index) {
    if (!knownHandle(handle)) return nullptr;
    HandleArray* a = arrayOf(handle);
    if (!a || index < 0 || index >= a->count) {
        debug_printf("queryElement: error subindex %d doesn't exist at handle %d.\n", index,
                     handle);
        return nullptr;
    }
    int e = a->elements[index];
    // An empty element gives null without a message, unlike a bad index.
    if (e == -1 || !g_array.pool.get) return nullptr;
    return g_array.pool.get(e);
}

namespace {

// Frees the array of `handle` with its elements; an emptied array keeps the
// handle, otherwise the handle becomes free.
int dropArray(int handle, const char* caller, bool keepHandle) {
    if (!knownHandle(handle)) {
        debug_printf("%s: Error handle greater than total handles.\n", caller);
        return -1;
    }
    HandleArray* a = arrayOf(handle);
    if (!a) return -1;
    // The pool indices live inside the block, so they are released before it is freed.
    releaseElements(a);
    TRACKED_FREE(a);
    g_array.table[handle] = keepHandle ? newEmptyArray() : nullptr;
    return 0;
}

}  // namespace

int arrayClear(int handle) { return dropArray(handle, "arrayClear", true); }

int arrayFree(int handle) { return dropArray(handle, "arrayFree", false); }

// Leaves the handle count and the pool hooks in place, which is what lets arrayNew continue the
// numbering.
void arrayFreeAll() {
    if (!g_array.table) return;
    for (int i = 0; i < g_array.tableSize; ++i) {
        if (HandleArray* a = g_array.table[i]) {
            releaseElements(a);
            TRACKED_FREE(a);
        }
    }
    TRACKED_FREE_AND_CLEAR(g_array.table);
    g_array.tableSize = 0;
}

// A cleared array reports 0, while a freed handle reports -1.
int arrayGetNumElements(int handle) {
    HandleArray* a = knownHandle(handle) ? arrayOf(handle) : nullptr;
    if (!a) {
        debug_printf("arrayGetNumElements: Error handle greater than total handles.\n");
        return -1;
    }
    return a->count;
}

void arrayReset() {
    // Runs while the hooks are still installed; resetting the state first would lose the table and
    // the means to release its texts.
    arrayFreeAll();
    g_array = ArrayState{};
}

// The tracked allocator every game module uses. Each call names its source
// file and line; each block carries its size; the running total of live
// bytes is reported at exit. Running out of memory ends the program.
#pragma once

#include <cstddef>

#include "host/types.h"

void* trackedMalloc(size_t size, const char* file, int line);
void* trackedCalloc(size_t count, size_t size, const char* file, int line);
void* trackedRealloc(void* block, size_t size, const char* file, int line);
// A zeroed block as trackedCalloc gives, but null when there is no memory
// for it: for the few callers that report the failure and carry on.
void* trackedTryCalloc(size_t count, size_t size, const char* file, int line);
char* trackedStrdup(const char* text, const char* file, int line);
void trackedFree(void* block, const char* file, int line);
i64 trackedGetTotal();
using TrackedPrintHook = int (*)(const char* text);
void trackedSetPrintHook(TrackedPrintHook hook);
void trackedCheck(const char* file, int line);

// Frees the block a pointer variable holds and sets the variable to null.
template <class T>
void trackedFreeAndClear(T*& pointer, const char* file, int line) {
    trackedFree(const_cast<void*>(static_cast<const void*>(pointer)), file, line);
    pointer = nullptr;
}

// The game's object allocation goes through these; the executable's global
// operator new and delete forward to them.
void* trackedOperatorNew(size_t size);
void trackedOperatorDelete(void* block);

// Resets the total and restores the default print hook (standard output).
void trackedReset();

#define TRACKED_MALLOC(size) trackedMalloc((size), __FILE__, __LINE__)
#define TRACKED_CALLOC(count, size) trackedCalloc((count), (size), __FILE__, __LINE__)
#define TRACKED_REALLOC(block, size) trackedRealloc((block), (size), __FILE__, __LINE__)
#define TRACKED_STRDUP(text) trackedStrdup((text), __FILE__, __LINE__)
#define TRACKED_FREE(block) trackedFree((block), __FILE__, __LINE__)
#define TRACKED_FREE_AND_CLEAR(var) trackedFreeAndClear((var), __FILE__, __LINE__)

// The platform library's allocation hooks, with a guarded heap as their
// default: every block carries its size and a mark before and after the
// data, is filled with 0xCC when handed out and when freed, and every
// resize and free checks the marks.
#pragma once

#include <cstddef>

using MemMallocHook = void* (*)(size_t size);
using MemReallocHook = void* (*)(void* block, size_t size);
using MemFreeHook = void (*)(void* block);

void* mem_malloc(size_t size);
void* mem_realloc(void* block, size_t size);
void mem_free(void* block);
char* mem_strdup(const char* text);

// Replaces the three hooks; ignored once the window system has started.
void mem_set_hooks(MemMallocHook malloc, MemReallocHook realloc, MemFreeHook free);
// Called by the window system when it starts and stops.
void memSetWindowSystemRunning(bool running);

void* mem_guard_malloc(size_t size);
void* mem_guard_realloc(void* block, size_t size);
void mem_guard_free(void* block);

void* mem_default_malloc(size_t size);
void* mem_default_realloc(void* block, size_t size);
void mem_default_free(void* block);

// Guarded block layout: a 16-byte header (total size, padding, header mark)
// keeps the data aligned for any type; the footer mark follows the data.
constexpr unsigned kMemHeaderMark = 0xFEEDFACEu;
constexpr unsigned kMemFooterMark = 0xBEEFCAFEu;
constexpr size_t kMemGuardHeader = 16;
constexpr size_t kMemGuardOverhead = kMemGuardHeader + 4;

// Restores the default hooks and clears the window-system flag.
void memReset();

/*
 * Wraps the C heap so that the bytes requested and not yet freed are known at any time. Each block
 * carries its size in a header just before the pointer handed out, so freeing and resizing can
 * correct the shared total without asking the caller. Errors go as text through a replaceable
 * print hook and then end the process; the try variant returns null when memory runs out. Blocks
 * must go back through trackedRealloc or trackedFree, because plain free would get an address
 * inside the block.
 */
#include "krx/core/alloc.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/process.h"

namespace {

// A 16-byte header keeps the data aligned for any type: the requested size
// in the first eight bytes, the rest unused.
constexpr size_t kHeader = 16;

int printToStdout(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
    return 0;
}

struct TrackedState {
    i64 total = 0;
    TrackedPrintHook print = printToStdout;
};

TrackedState g_tracked;

void report(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Text beyond 255 characters is cut, and a null hook drops the message.
void report(const char* format, ...) {
    if (!g_tracked.print) return;
    char buf[256];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    g_tracked.print(buf);
}

[[noreturn]] void failAllocation(const char* op, size_t size, const char* file, int line) {
    report("%s: Error allocating block of size %ld (%x), %s %d\n", op, static_cast<long>(size),
           static_cast<unsigned>(size), file, line);
    host::exitProcess(1);
}

// Counts requested bytes without headers: trackedMalloc(100) adds 100, though 116 are taken from
// the heap.
void addToTotal(i64 delta) {
    g_tracked.total += delta;
    if (g_tracked.total < 0) {
        report("Total went negative!!!\n");
        host::exitProcess(1);
    }
}

u64 storedSize(void* block) {
    u64 size;
    std::memcpy(&size, static_cast<u8*>(block) - kHeader, sizeof size);
    return size;
}

void* finish(void* base, size_t size) {
    u64 s = size;
    std::memcpy(base, &s, sizeof s);
    return static_cast<u8*>(base) + kHeader;
}

void* allocate(const char* op, size_t size, bool zero, const char* file, int line) {
    trackedCheck(file, line);
    // Zeroed blocks come from calloc: the pages of a large one stay the
    // system's zero page until they are written.
    void* base = size > SIZE_MAX - kHeader ? nullptr
                 : zero                    ? std::calloc(1, size + kHeader)
                                           : std::malloc(size + kHeader);
    if (!base) failAllocation(op, size, file, line);
    addToTotal(static_cast<i64>(size));
    return finish(base, size);
}

}  // namespace

void* trackedMalloc(size_t size, const char* file, int line) {
    return allocate("malloc", size, false, file, line);
}

void* trackedCalloc(size_t count, size_t size, const char* file, int line) {
    // Dividing tests the product without overflowing it. SIZE_MAX stands in for the size and
    // prints as -1 (ffffffff).
    if (size != 0 && count > SIZE_MAX / size) failAllocation("calloc", SIZE_MAX, file, line);
    return allocate("calloc", count * size, true, file, line);
}

void* trackedTryCalloc(size_t count, size_t size, const char* file, int line) {
    trackedCheck(file, line);
    if (size != 0 && count > SIZE_MAX / size) return nullptr;
    const size_t bytes = count * size;
    void* base = bytes > SIZE_MAX - kHeader ? nullptr : std::calloc(1, bytes + kHeader);
    // Returns before the total changes, so a failed try leaves the count as it was.
    if (!base) return nullptr;
    addToTotal(static_cast<i64>(bytes));
    return finish(base, bytes);
}

void* trackedRealloc(void* block, size_t size, const char* file, int line) {
    trackedCheck(file, line);
    if (!block) return allocate("realloc", size, false, file, line);
    // The old size has to be read before realloc, which may move the block and free its header.
    addToTotal(-static_cast<i64>(storedSize(block)));
    void* base = size <= SIZE_MAX - kHeader
                     ? std::realloc(static_cast<u8*>(block) - kHeader, size + kHeader)
                     : nullptr;
    if (!base) failAllocation("realloc", size, file, line);
    addToTotal(static_cast<i64>(size));
    // The header realloc carried over still holds the old size, so it is written again.
    return finish(base, size);
}

char* trackedStrdup(const char* text, const char* file, int line) {
    size_t len = std::strlen(text);
    char* copy = static_cast<char*>(allocate("strdup", len + 1, false, file, line));
    std::memcpy(copy, text, len + 1);
    return copy;
}

void trackedFree(void* block, const char* file, int line) {
    if (!block) {
        report("free: free of a null ptr, %s %d\n", file, line);
        host::exitProcess(1);
    }
    // Reads the header while the block is still allocated.
    addToTotal(-static_cast<i64>(storedSize(block)));
    trackedCheck(file, line);
    std::free(static_cast<u8*>(block) - kHeader);
}

i64 trackedGetTotal() { return g_tracked.total; }

void trackedSetPrintHook(TrackedPrintHook hook) { g_tracked.print = hook; }

void trackedCheck(const char*, int) {}

void* trackedOperatorNew(size_t size) { return trackedMalloc(size, __FILE__, 7); }

void trackedOperatorDelete(void* block) {
    if (block) trackedFree(block, __FILE__, 12);
}

// Also puts the stdout hook back. Call it with no blocks alive: freeing a 100-byte one straight
// afterwards takes the total to -100 and ends the process.
void trackedReset() { g_tracked = TrackedState{}; }

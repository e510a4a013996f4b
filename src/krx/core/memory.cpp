/*
 * Sends allocation calls through three replaceable hooks held in one shared state, and supplies
 * two families of functions for them: guarded ones, the default, and plain C heap ones. A guarded
 * block starts 16 bytes before the pointer its caller holds, so resize and free step back to that
 * base, check the marks there, and then work on the whole block. A block must go back through the
 * family that made it.
 */
#include "krx/core/memory.h"

#include <cstdlib>
#include <cstring>

#include "host/types.h"
#include "krx/core/debug.h"

namespace {

struct MemoryState {
    MemMallocHook malloc = mem_guard_malloc;
    MemReallocHook realloc = mem_guard_realloc;
    MemFreeHook free = mem_guard_free;
    bool windowSystemRunning = false;
};

MemoryState g_mem;

// Header: u64 total size, u32 unused, u32 header mark.
u8* headerOf(void* data) { return static_cast<u8*>(data) - kMemGuardHeader; }

u64 readTotal(const u8* base) {
    u64 v;
    std::memcpy(&v, base, sizeof v);
    return v;
}

u32 readWord(const u8* p) {
    u32 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void writeWord(u8* p, u32 v) { std::memcpy(p, &v, sizeof v); }

void writeMarks(u8* base, size_t size) {
    // A request for 100 bytes gives a total of 120: the data begins at base + 16 and the footer
    // mark lies at base + 116. That place may be unaligned for odd sizes, hence the writes through
    // memcpy.
    u64 total = size + kMemGuardOverhead;
    std::memcpy(base, &total, sizeof total);
    writeWord(base + 8, 0);
    writeWord(base + 12, kMemHeaderMark);
    writeWord(base + kMemGuardHeader + size, kMemFooterMark);
}

// Checks both marks, reporting each stomped one. Returns the block's total
// size when the header can be trusted, 0 otherwise: a stomped header mark
// means the stored size may be stomped too, so the footer is not looked for.
u64 checkMarks(u8* base) {
    if (readWord(base + 12) != kMemHeaderMark) {
        debug_printf("Memory header stomped.\n");
        return 0;
    }
    u64 total = readTotal(base);
    // writeMarks never stores a total this small, and below 4 the footer offset would wrap.
    if (total < kMemGuardOverhead) {
        debug_printf("Memory header stomped.\n");
        return 0;
    }
    if (readWord(base + total - 4) != kMemFooterMark) debug_printf("Memory footer stomped.\n");
    return total;
}

}  // namespace

void* mem_malloc(size_t size) { return g_mem.malloc(size); }
void* mem_realloc(void* block, size_t size) { return g_mem.realloc(block, size); }
void mem_free(void* block) { g_mem.free(block); }

char* mem_strdup(const char* text) {
    if (!text) return nullptr;
    size_t len = std::strlen(text);
    // An empty text takes two bytes, of which the terminator fills one.
    char* copy = static_cast<char*>(mem_malloc(len == 0 ? 2 : len + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, text, len + 1);
    return copy;
}

void mem_set_hooks(MemMallocHook malloc, MemReallocHook realloc, MemFreeHook free) {
    // A swap suits a moment without live blocks, as a block made by the old hooks would be freed
    // by the new ones.
    if (g_mem.windowSystemRunning) return;
    g_mem.malloc = malloc;
    g_mem.realloc = realloc;
    g_mem.free = free;
}

void memSetWindowSystemRunning(bool running) { g_mem.windowSystemRunning = running; }

void* mem_guard_malloc(size_t size) {
    if (size == 0 || size > SIZE_MAX - kMemGuardOverhead) return nullptr;
    size_t total = size + kMemGuardOverhead;
    u8* base = static_cast<u8*>(std::malloc(total));
    if (!base) return nullptr;
    std::memset(base, 0xCC, total);
    writeMarks(base, size);
    return base + kMemGuardHeader;
}

void mem_guard_free(void* block) {
    if (!block) return;
    u8* base = headerOf(block);
    if (u64 total = checkMarks(base)) std::memset(base, 0xCC, total);
    std::free(base);
}

void* mem_guard_realloc(void* block, size_t size) {
    u8* base = nullptr;
    if (block) {
        base = headerOf(block);
        checkMarks(base);
    }
    // Size 0 means free, and a null block leaves base null, which std::free ignores.
    if (size == 0) {
        std::free(base);
        return nullptr;
    }
    if (size > SIZE_MAX - kMemGuardOverhead) return nullptr;
    u8* grown = static_cast<u8*>(std::realloc(base, size + kMemGuardOverhead));
    // The old block is still valid here and still belongs to the caller.
    if (!grown) {
        if (base) {
            debug_printf("(%s,%u): ", __FILE__, 206u);
            debug_printf("Realloc failure.\n");
        }
        return nullptr;
    }
    writeMarks(grown, size);
    return grown + kMemGuardHeader;
}

void* mem_default_malloc(size_t size) { return std::malloc(size); }
void* mem_default_realloc(void* block, size_t size) { return std::realloc(block, size); }
void mem_default_free(void* block) { std::free(block); }

void memReset() { g_mem = MemoryState{}; }

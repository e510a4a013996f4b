// The game's object allocation goes through the tracked allocator, so the
// exit report counts it. Only the executable carries these replacements.
#include <new>

#include "krx/core/alloc.h"

void* operator new(size_t size) { return trackedOperatorNew(size); }
void* operator new[](size_t size) { return trackedOperatorNew(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return trackedOperatorNew(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return trackedOperatorNew(size);
}
void operator delete(void* block) noexcept { trackedOperatorDelete(block); }
void operator delete[](void* block) noexcept { trackedOperatorDelete(block); }
void operator delete(void* block, size_t) noexcept { trackedOperatorDelete(block); }
void operator delete[](void* block, size_t) noexcept { trackedOperatorDelete(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { trackedOperatorDelete(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    trackedOperatorDelete(block);
}

// Cost of the tracked allocator against the runtime heap.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "krx/core/alloc.h"
#include "krx/core/memory.h"

namespace {

// Times a malloc and free pair through the tracked, the runtime and the guarded allocator at 16,
// 256 and 4096 bytes, so that runs with the same argument compare directly. A further benchmark
// keeps up to 512 tracked blocks live and resizes them to pseudo-random sizes.
void BM_TrackedMallocFree(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void* p = trackedMalloc(size, __FILE__, __LINE__);
        benchmark::DoNotOptimize(p);
        trackedFree(p, __FILE__, __LINE__);
    }
}
BENCHMARK(BM_TrackedMallocFree)->Arg(16)->Arg(256)->Arg(4096);

void BM_RuntimeMallocFree(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void* p = std::malloc(size);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}
BENCHMARK(BM_RuntimeMallocFree)->Arg(16)->Arg(256)->Arg(4096);

void BM_GuardedMallocFree(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void* p = mem_guard_malloc(size);
        benchmark::DoNotOptimize(p);
        mem_guard_free(p);
    }
}
BENCHMARK(BM_GuardedMallocFree)->Arg(16)->Arg(256)->Arg(4096);

// Many live blocks, resized and released in a mixed order.
void BM_TrackedChurn(benchmark::State& state) {
    std::vector<void*> blocks(512, nullptr);
    unsigned seed = 1;
    for (auto _ : state) {
        seed = seed * 214013u + 2531011u;
        // From the start value 1 the first pass makes seed 2745024, hence slot 41 and 16 + 10722 %
        // 2048 = 498 bytes. Sizes run from 16 to 2063.
        size_t i = (seed >> 16) % blocks.size();
        size_t size = 16 + (seed >> 8) % 2048;
        // A slot is never emptied in the loop, so once all are filled each pass is a resize.
        if (blocks[i]) {
            blocks[i] = trackedRealloc(blocks[i], size, __FILE__, __LINE__);
        } else {
            blocks[i] = trackedMalloc(size, __FILE__, __LINE__);
        }
    }
    for (void* p : blocks)
        if (p) trackedFree(p, __FILE__, __LINE__);
}
BENCHMARK(BM_TrackedChurn);

}  // namespace

// Full-screen (640 x 480) block copies, opaque and transparent, into a
// destination whose pitch is that of the screen, and the row-by-row
// memcpy of the same bytes they are measured against. The transparent copy
// must stay within 1.5 times the memcpy's time (printed at the end).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "comparison.h"
#include "krx/gfx/blit.h"

namespace {

// Builds pseudo-random byte pictures and times the block copies on them, with every pitch equal to
// the width, so that rows lie end to end. Each benchmark fills its buffers before the timed loop
// and reports its throughput over the 307200 source bytes of a frame. At the end main hands over
// pairs of benchmark names to set against each other.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// About one byte in zeroEvery is zero, or none when it is 0: that test comes first and keeps the
// modulo from dividing by zero. The other bytes are 1 + rng() % 255, thus 1 to 255, so no stray
// zero turns up. The fixed seed repeats the same picture on every run.
std::vector<u8> picture(int zeroEvery) {
    std::vector<u8> p(size_t(kWidth) * kHeight);
    std::mt19937 rng(3);
    for (u8& b : p)
        b = (zeroEvery && rng() % zeroEvery == 0) ? 0 : static_cast<u8>(1 + rng() % 255);
    return p;
}

void BM_BlitCopyFullScreen(benchmark::State& state) {
    const std::vector<u8> src = picture(0);
    // The 8 spare bytes leave room for the start offset taken from Arg, 0 or 3, without running
    // past the end.
    std::vector<u8> dst(src.size() + 8);
    for (auto _ : state) {
        blit_copy(src.data(), kWidth, kHeight, kWidth, dst.data() + state.range(0), kWidth);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * i64(src.size()));
}
BENCHMARK(BM_BlitCopyFullScreen)->Arg(0)->Arg(3);

void BM_BlitCopyTransFullScreen(benchmark::State& state) {
    const std::vector<u8> src = picture(static_cast<int>(state.range(0)));
    std::vector<u8> dst(src.size());
    for (auto _ : state) {
        blit_copy_trans(src.data(), kWidth, kHeight, kWidth, dst.data(), kWidth);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * i64(src.size()));
}
// No transparent pixels, some, and about half.
BENCHMARK(BM_BlitCopyTransFullScreen)->Arg(0)->Arg(16)->Arg(2);

// The reference: each row copied with memcpy.
void BM_RowMemcpyFullScreen(benchmark::State& state) {
    const std::vector<u8> src = picture(0);
    std::vector<u8> dst(src.size());
    for (auto _ : state) {
        // One call per row, not one for the whole block, so the reference also steps from row to
        // row.
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(dst.data() + size_t(y) * kWidth, src.data() + size_t(y) * kWidth, kWidth);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * i64(src.size()));
}
BENCHMARK(BM_RowMemcpyFullScreen);

void BM_BlitCopyMaskedFullScreen(benchmark::State& state) {
    const std::vector<u8> src = picture(16), mask = picture(2);
    std::vector<u8> dst(src.size());
    for (auto _ : state) {
        blit_copy_masked(src.data(), kWidth, kHeight, kWidth, mask.data(), kWidth, dst.data(),
                         kWidth);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * i64(src.size()));
}
BENCHMARK(BM_BlitCopyMaskedFullScreen);

void BM_BlitCopyMirroredFullScreen(benchmark::State& state) {
    const std::vector<u8> src = picture(16);
    std::vector<u8> dst(src.size());
    for (auto _ : state) {
        blit_copy_mirrored(src.data(), kWidth, kHeight, kWidth, dst.data(), kWidth);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * i64(src.size()));
}
BENCHMARK(BM_BlitCopyMirroredFullScreen);

}  // namespace

int main(int argc, char** argv) {
    // These names must match the ones the library forms, the function's name, a slash and its Arg:
    // /16 is the run with about one zero in 16.
    const std::vector<benchcompare::Pair> pairs = {
        {"transparent copy, none transparent", "BM_BlitCopyTransFullScreen/0",
         "BM_RowMemcpyFullScreen", false},
        {"transparent copy, 1 in 16", "BM_BlitCopyTransFullScreen/16", "BM_RowMemcpyFullScreen",
         false},
        {"transparent copy, 1 in 2", "BM_BlitCopyTransFullScreen/2", "BM_RowMemcpyFullScreen",
         false},
        {"opaque copy", "BM_BlitCopyFullScreen/0", "BM_RowMemcpyFullScreen", false},
    };
    return benchcompare::run(argc, argv, pairs);
}

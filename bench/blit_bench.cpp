// Full-screen (640 x 480) block copies, opaque and transparent, into a
// destination whose pitch is that of the screen.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "krx/gfx/blit.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

std::vector<u8> picture(int zeroEvery) {
    std::vector<u8> p(size_t(kWidth) * kHeight);
    std::mt19937 rng(3);
    for (u8& b : p) b = (zeroEvery && rng() % zeroEvery == 0) ? 0 : static_cast<u8>(1 + rng() % 255);
    return p;
}

void BM_BlitCopyFullScreen(benchmark::State& state) {
    const std::vector<u8> src = picture(0);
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

}  // namespace

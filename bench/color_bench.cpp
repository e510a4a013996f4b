// The inverse colour map with every table derived from it, for a few kinds
// of palette.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "krx/gfx/color.h"

namespace {

std::vector<u8> palette(int kind) {
    std::vector<u8> p(768);
    std::mt19937 rng(42);
    for (int i = 0; i < 256; ++i) {
        for (int k = 0; k < 3; ++k) {
            u8& c = p[size_t(i) * 3 + k];
            switch (kind) {
                case 0:
                    c = static_cast<u8>(rng() & 0xFF);
                    break;  // random
                case 1:
                    c = static_cast<u8>(i);
                    break;  // grey ramp
                default:
                    c = static_cast<u8>(k == 0 ? i : (k == 1 ? 255 - i : 128));  // a band
            }
        }
    }
    return p;
}

void BM_InverseMap(benchmark::State& state) {
    const std::vector<u8> p = palette(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        color_build_inverse_map(p.data(), nullptr);
        benchmark::DoNotOptimize(color_inverse_map[0]);
    }
    colorReset();
}
BENCHMARK(BM_InverseMap)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

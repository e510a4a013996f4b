// The cloak shimmer over a 640x480 software view: one 300x200 area (after
// its growth by a quarter) must be distorted in under 0.5 ms
// single-threaded (release preset). Everything in the area lies behind the
// ship, so every point of the ellipse is written.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine3d/view.h"
#include "space/effects/cloak.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

struct Scene {
    std::vector<u8> pixels = std::vector<u8>(kWidth * kHeight);
    View3D* view = nullptr;

    Scene() {
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<u8>(i * 7 + (i >> 9));
        view = viewCreate(0, pixels.data(), 0, 0, kWidth, kHeight, kWidth, nullptr, kWidth / 2,
                          kHeight / 2, 1.5707964f, 1.0f, 1.0f, 1000.0f, 1.0f, 0.0f);
        zbufferCreate(view, kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) view->zRows[y][x] = kDepthEmpty;
        viewSetCurrent(view);
        cloakInit();
    }
    ~Scene() {
        cloakExit();
        viewSetCurrent(nullptr);
        viewFree(view);
    }
};

// Half sizes 120 x 80 grow to 150 x 100: a 300 x 200 area.
void BM_CloakShimmer300x200(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        cloakRipple(scene.view, 120, 80, 150, 120, 1000000, 4);
        benchmark::DoNotOptimize(scene.pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * 300 * 200);
}
BENCHMARK(BM_CloakShimmer300x200)->Unit(benchmark::kMicrosecond);

}  // namespace

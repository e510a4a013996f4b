// The software span fillers over a 640x480 view: one frame of textured,
// dithered, z-tested spans must take under 1.5 ms single-threaded (release
// preset); flat and Gouraud spans are measured beside it. Every frame is
// drawn nearer than the last, so every pixel passes the depth test.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine3d/lib3d.h"
#include "engine3d/span.h"
#include "engine3d/view.h"
#include "krx/gfx/color.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

// Owns the memory that the view and the span context point into, so it must stay in place while a
// benchmark draws.
struct Scene {
    std::vector<u8> pixels = std::vector<u8>(kWidth * kHeight);
    std::vector<u8> shading = std::vector<u8>(65536);
    std::vector<u8> blend = std::vector<u8>(65536);
    std::vector<u8> texture = std::vector<u8>(256 * 64);
    View3D* view = nullptr;
    SpanContext context;

    Scene() {
        for (int i = 0; i < 65536; ++i) {
            shading[i] = static_cast<u8>(i * 7 + (i >> 8));
            blend[i] = static_cast<u8>(i ^ (i >> 8));
        }
        for (size_t i = 0; i < texture.size(); ++i) texture[i] = static_cast<u8>(i * 13);
        // These tables are global, not part of the scene: filling them here changes them for the
        // whole process, which is why the destructor calls colorReset.
        std::memcpy(&color_intensity_table[0][0], shading.data(), shading.size());
        std::memcpy(&color_multiply_table[0][0], blend.data(), blend.size());
        view = viewCreate(0, pixels.data(), 0, 0, kWidth, kHeight, kWidth, nullptr, kWidth / 2,
                          kHeight / 2, 1.5707964f, 1.0f, 1.0f, 1000.0f, 1.0f, 0.0f);
        viewSetCurrent(view);
        spanContextForView(&context, view);
        context.colour = 40;
        context.texture = texture.data();
        // A mask of 63 wraps both texture coordinates into 0 to 63, so a coordinate of 64 reads
        // texel 0 again.
        context.uMask = context.vMask = 63;
        context.dz = 3;
        context.dshade = 40;
        context.du = 0x3000;
        context.dv = 0x800;
    }
    // The body runs before the vectors are destroyed, so the view is freed while its pixels still
    // exist.
    ~Scene() {
        viewFree(view);
        colorReset();
    }

    void frame(SpanFunction fill, i32 z) {
        for (int y = 0; y < kHeight; ++y) {
            Edge left{};
            left.pos = 0x8000;
            left.z = z;
            left.shade = 0x8000 + y * 64;
            left.u = y << 12;
            left.v = y << 14;
            // Edge positions have 16 fraction bits: the span runs from 0x8000, half a pixel, to
            // 639.
            fill(context, y, left, (kWidth - 1) << 16);
        }
    }
};

void run(benchmark::State& state, SpanFunction fill, bool fog = false) {
    Scene scene;
    // Comes after the scene's constructor, which has made its view the current one.
    if (fog) scene.context.fog = viewFogRemap();
    i32 z = 0x40000000;
    for (auto _ : state) {
        scene.frame(fill, z);
        // With a dz of 3, z grows by 639 * 3 = 1917 at most along a span. A step of 4096 is
        // larger, so even the far end of a new span lies nearer than the near end of the old one.
        z -= 4096;  // nearer than the whole last frame
        benchmark::DoNotOptimize(scene.pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_SpanTexturedFrame(benchmark::State& state) { run(state, spanTexturedFor(false, false)); }
// The two fog settings belong together: the second argument picks the filler that uses fog, and
// the last one sets the remap table in the context for it.
void BM_SpanTexturedFogFrame(benchmark::State& state) {
    run(state, spanTexturedFor(false, true), true);
}
void BM_SpanGouraudFrame(benchmark::State& state) { run(state, spanGouraudFor(false)); }
void BM_SpanFlatFrame(benchmark::State& state) { run(state, spanFlatFor(false)); }

BENCHMARK(BM_SpanTexturedFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpanTexturedFogFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpanGouraudFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpanFlatFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

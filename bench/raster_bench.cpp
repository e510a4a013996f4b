// The software 3D device at 640x480: triangles per second for a textured,
// z-tested, Gouraud-shaded mesh built by the 3D layer, and the cost of one
// flip (headless) and of one flip and present (sdl, offscreen driver).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "engine3d/d3d.h"
#include "engine3d/d3dexec.h"
#include "engine3d/d3dtexcache.h"
#include "host/headless/headless.h"
#include "host/sdl/sdl.h"
#include "host/sdl/sdl_display.h"
#include "krx/gfx/screen.h"

namespace {

void colourTable() {
    video_pixel_format.red = {0xF800, 8};
    video_pixel_format.green = {0x07E0, 3};
    video_pixel_format.blue = {0x001F, -3};
    for (int i = 0; i < 256; ++i)
        video_pixel_table[i] = static_cast<u16>(((i >> 3) << 11) | ((i >> 2) << 5) | (i >> 3));
}

struct Layer {
    std::unique_ptr<host::DisplayDevice> object;
    bool open() {
        if (!d3d_CreateDirectDraw(object)) return false;
        object->setCooperativeLevel(host::kCoopExclusive | host::kCoopFullscreen);
        if (object->setMode(640, 480, 16) != host::Result::Ok) return false;
        return d3d_Init(object.get()) && d3d_CreateSurface(0, 0);
    }
    ~Layer() {
        d3d_Release();
        object.reset();
    }
};

// A grid of quads over the whole screen, each split in two triangles, with
// depth and colours varying across it.
void meshFrame(const TextureImage& image, int columns, int rows) {
    const D3DState& s = d3dState();
    d3d_BeginScene();
    s.d3d->clear(s.viewport, nullptr, 0, host::kClearTarget | host::kClearZBuffer);
    d3d_SetRenderState(host::kStateShadeMode, host::kShadeGouraud);
    d3d_SetRenderState(host::kStateZEnable, 1);
    d3d_SetRenderState(host::kStateZWriteEnable, 1);
    d3d_SetRenderState(host::kStateZFunc, host::kCmpLessEqual);
    d3d_SetRenderState(host::kStateTexturePerspective, 1);
    d3d_SetRenderState(host::kStateTextureMapBlend, host::kTexBlendModulate);
    d3d_SetTexture(&image);
    const float cw = 640.0f / columns, ch = 480.0f / rows;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            host::TlVertex q[4];
            const float px[4] = {x * cw, (x + 1) * cw, (x + 1) * cw, x * cw};
            const float py[4] = {y * ch, y * ch, (y + 1) * ch, (y + 1) * ch};
            for (int i = 0; i < 4; ++i) {
                q[i].sx = px[i];
                q[i].sy = py[i];
                q[i].sz = 0.2f + 0.6f * py[i] / 480.0f;
                q[i].rhw = 1.0f / (1.0f + py[i] / 480.0f);
                q[i].color = 0xFF000000u | (static_cast<u32>(px[i] * 255 / 640) << 16) |
                             (static_cast<u32>(py[i] * 255 / 480) << 8) | 0x80;
                q[i].specular = 0xFF000000u;
                q[i].tu = px[i] / 64.0f;
                q[i].tv = py[i] / 64.0f;
            }
            d3d_AddFan(q, 4);
        }
    }
    d3d_FlushExecuteBuffer();
    d3d_EndScene();
}

void BM_TexturedMesh(benchmark::State& state) {
    host::headless::install();
    colourTable();
    {
        Layer layer;
        if (!layer.open()) {
            state.SkipWithError("no 3D layer");
            return;
        }
        std::vector<u8> texels(64 * 64);
        for (int i = 0; i < 64 * 64; ++i) texels[i] = static_cast<u8>(i * 13);
        TextureImage image;
        image.id = 1;
        image.width = image.height = image.pitch = 64;
        image.pixels = texels.data();
        const int columns = static_cast<int>(state.range(0)), rows = columns * 3 / 4;
        for (auto _ : state) meshFrame(image, columns, rows);
        const double triangles = 2.0 * columns * rows;
        state.counters["triangles/s"] =
            benchmark::Counter(triangles * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
        state.counters["pixels/triangle"] = 640.0 * 480.0 / triangles;
    }
    host::headless::uninstall();
}
BENCHMARK(BM_TexturedMesh)->Arg(20)->Arg(40)->Arg(80)->Unit(benchmark::kMillisecond);

void flipLoop(benchmark::State& state) {
    colourTable();
    Layer layer;
    if (!layer.open()) {
        state.SkipWithError("no 3D layer");
        return;
    }
    const D3DState& s = d3dState();
    for (auto _ : state) layer.object->flip(s.frontSurface, true);
}

void BM_FlipHeadless(benchmark::State& state) {
    host::headless::install();
    flipLoop(state);
    host::headless::uninstall();
}
BENCHMARK(BM_FlipHeadless)->Unit(benchmark::kMicrosecond);

void BM_FlipAndPresentSdl(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (!host::sdl::install()) {
        state.SkipWithError("no SDL");
        return;
    }
    flipLoop(state);
    host::sdl::uninstall();
}
BENCHMARK(BM_FlipAndPresentSdl)->Unit(benchmark::kMicrosecond);

}  // namespace

// The software 3D device at 640x480: fill rates of flat, Gouraud, textured
// and blended triangles (two screen-covering triangles and a 600-triangle
// mesh, depth test on and off), side by side with Mesa's llvmpipe limited
// to one thread when OSMesa is installed; triangles per second of a mesh
// built by the 3D layer; the cost of one flip (headless) and of one flip
// and present (sdl, offscreen driver).
//
// The comparison: bench_raster --benchmark_filter=fill
//   --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
// prints each case's pixels per second and, at the end, how many times as
// fast as llvmpipe each case is (medians). ZOR_RASTER_PATH=plain measures
// the plain path.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "comparison.h"
#include "engine3d/d3d.h"
#include "engine3d/d3dexec.h"
#include "engine3d/d3dtexcache.h"
#include "host/display.h"
#include "host/headless/headless.h"
#include "host/sdl/sdl.h"
#include "host/sdl/sdl_display.h"
#include "krx/gfx/screen.h"
#include "reference/fill_case.h"

namespace {

// The fill cases draw the same vertices through two renderers: fillGrid makes them, DeviceRig
// packs them into one execute buffer and replays it each frame, and the llvmpipe side takes them
// as they are. The other benchmarks go through the 3D layer instead, where Layer opens the shared
// d3dState that meshFrame and flipLoop read. A host back end has to be installed before a display
// is created, and the display has to go before the back end is uninstalled. main registers the
// fill cases first, then pairs their results by name.
constexpr int kWidth = 640, kHeight = 480;

// ---- The fill cases ---------------------------------------------------------

// A 64 x 64 RGB 565 texture of scattered colours.
std::vector<u16> fillTexels() {
    std::vector<u16> t(64 * 64);
    // Multiplying by a large odd constant and keeping bits 16 to 31 scatters neighbouring indices.
    // Texel 0 is 0 and texel 1 is 0x9E37, the upper half of 0x9E3779B1.
    for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<u16>((i * 2654435761u) >> 16);
    return t;
}

// A grid of quads over the whole screen, two triangles each, with depth,
// w, colours and texture coordinates varying across it; alpha is 0x80.
std::vector<FillVertex> fillGrid(int columns, int rows) {
    std::vector<FillVertex> out;
    // Cell sizes are floats, so a grid that does not divide the screen evenly still spans it.
    // Neighbouring cells compute their shared edge with the same expression, which leaves no gap
    // between them.
    const float cw = static_cast<float>(kWidth) / columns, ch = static_cast<float>(kHeight) / rows;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            FillVertex q[4];
            // Corners run top left, top right, bottom right, bottom left.
            const float px[4] = {x * cw, (x + 1) * cw, (x + 1) * cw, x * cw};
            const float py[4] = {y * ch, y * ch, (y + 1) * ch, (y + 1) * ch};
            for (int i = 0; i < 4; ++i) {
                q[i].x = px[i];
                q[i].y = py[i];
                // Depth runs from 0.2 at the top edge to 0.8 at the bottom, inside the 0..1 range.
                q[i].z = 0.2f + 0.6f * py[i] / kHeight;
                // w grows from 1 at the top to 2 at the bottom, so rhw falls from 1 to 0.5 and
                // perspective correction has real work to do.
                q[i].rhw = 1.0f / (1.0f + py[i] / kHeight);
                // Red follows x and green follows y, while blue stays at 0x80. The far edge gives
                // exactly 255 (640 * 255 / 640), so neither channel spills into the next byte.
                q[i].color = 0x80000000u | (static_cast<u32>(px[i] * 255 / kWidth) << 16) |
                             (static_cast<u32>(py[i] * 255 / kHeight) << 8) | 0x80;
                // One texture repeat covers 64 pixels, so u reaches 10 at the right edge and v
                // reaches 7.5 at the bottom. The texture therefore has to wrap.
                q[i].u = px[i] / 64.0f;
                q[i].v = py[i] / 64.0f;
            }
            // Six vertices per quad, with corners 0 and 2 repeated for the second triangle.
            // meshFrame depends on this order when it picks the four corners out again.
            for (int i : {0, 1, 2, 0, 2, 3}) out.push_back(q[i]);
        }
    }
    return out;
}

// One fill case. mode holds a FillMode value, mesh chooses the 600-triangle grid over the two
// large triangles, and depth turns the depth test on.
struct FillCase {
    int mode;
    bool mesh;
    bool depth;
};

// The names stand in the order of FillMode, which indexes them directly. A new mode needs its name
// at the same position.
const char* modeName(int mode) {
    static const char* const names[] = {"flat", "gouraud", "textured", "blended"};
    return names[mode];
}

// Builds the part of the name both renderers share, such as "blended/mesh600/noz". Registration
// and the pairs in main both call it, so the two stay in step.
std::string caseName(const FillCase& c) {
    return std::string(modeName(c.mode)) + (c.mesh ? "/mesh600" : "/full") +
           (c.depth ? "/z" : "/noz");
}

// 20 x 15 quads make 600 triangles (1,800 vertices), and a single quad makes the two that cover
// the screen. Both cover the same pixels, so the cases differ in triangle count and not in area.
std::vector<FillVertex> caseVertices(const FillCase& c) {
    return c.mesh ? fillGrid(20, 15) : fillGrid(1, 1);
}

// ---- Ours: the headless display's software 3D device --------------------------

class DeviceRig {
public:
    bool open(const std::vector<u16>& texels) {
        // The back end goes in first because displaySystem() is asked for a display right after.
        // Any later failure just returns false, and the destructor undoes what was set up.
        host::headless::install();
        if (host::displaySystem().create(0, display_) != host::Result::Ok) return false;
        display_->setCooperativeLevel(host::kCoopExclusive | host::kCoopFullscreen);
        if (display_->setMode(kWidth, kHeight, 16) != host::Result::Ok) return false;
        host::SurfaceDesc d;
        d.caps = host::kSurfaceOffscreen | host::kSurface3dDevice | host::kSurfaceSystemMemory;
        d.width = kWidth, d.height = kHeight;
        if (display_->createSurface(d, target_) != host::Result::Ok) return false;
        host::SurfaceDesc z;
        z.caps = host::kSurfaceZBuffer | host::kSurfaceSystemMemory;
        z.width = kWidth, z.height = kHeight;
        z.format.flags = host::kPixelZBuffer;
        z.format.bits = 16;
        if (display_->createSurface(z, zbuffer_) != host::Result::Ok) return false;
        // The depth buffer is attached before the device is created on the target surface.
        if (display_->attachSurface(target_, zbuffer_) != host::Result::Ok) return false;
        if (display_->open3d(g_) != host::Result::Ok) return false;
        if (g_->createDevice(1, target_, device_) != host::Result::Ok) return false;
        if (g_->createViewport(viewport_) != host::Result::Ok) return false;
        if (g_->addViewport(device_, viewport_) != host::Result::Ok) return false;
        host::ViewportDesc vp;
        vp.width = kWidth, vp.height = kHeight;
        if (g_->setViewport(viewport_, vp) != host::Result::Ok) return false;
        host::SurfaceDesc t;
        t.caps = host::kSurfaceTexture | host::kSurfaceSystemMemory;
        t.width = t.height = 64;
        t.format = host::kFormatRgb565;
        if (display_->createSurface(t, texture_) != host::Result::Ok) return false;
        host::LockedSurface lk;
        if (display_->lock(texture_, lk, true) != host::Result::Ok) return false;
        // Rows are copied one at a time because the surface's pitch may be more than the 128 bytes
        // that 64 texels of 16 bits take.
        for (int y = 0; y < 64; ++y)
            std::memcpy(lk.pixels + y * lk.pitch, texels.data() + y * 64, 128);
        display_->unlock(texture_);
        host::TextureId id = 0;
        // The handle that load() puts in the render states is made in two steps, surface to
        // texture id, then id to a handle for this device. It therefore needs the device created
        // above.
        if (g_->textureOf(texture_, id) != host::Result::Ok) return false;
        return g_->textureHandle(id, device_, textureHandle_) == host::Result::Ok;
    }

    // Builds the execute buffer of a case: states, vertices, triangles.
    bool load(const FillCase& c, const std::vector<FillVertex>& vertices) {
        if (buffer_) g_->release(buffer_);
        // Cleared at once, so that a failure further down does not leave the id of a released
        // buffer behind.
        buffer_ = 0;
        const bool flat = c.mode == kFillFlat, textured = c.mode == kFillTextured;
        const bool blended = c.mode == kFillBlended;
        // Every state a case depends on is set explicitly. A texture handle of 0 leaves the
        // untextured modes without a texture, and blending weighs the source by its alpha of 0x80,
        // about one half.
        const std::pair<u32, u32> states[] = {
            {host::kStateShadeMode, flat ? host::kShadeFlat : host::kShadeGouraud},
            {host::kStateZEnable, c.depth ? 1u : 0u},
            {host::kStateZWriteEnable, 1},
            {host::kStateZFunc, host::kCmpLessEqual},
            {host::kStateTextureHandle, textured ? textureHandle_ : 0u},
            {host::kStateTexturePerspective, 1},
            {host::kStateTextureMapBlend, host::kTexBlendModulate},
            {host::kStateBlendEnable, blended ? 1u : 0u},
            {host::kStateSrcBlend, host::kBlendSrcAlpha},
            {host::kStateDestBlend, host::kBlendInvSrcAlpha},
            {host::kStateSpecularEnable, 0},
        };
        std::vector<u8> code;
        // Appends raw bytes, so the instruction stream is packed without gaps between headers and
        // items.
        auto put = [&](const void* p, size_t n) {
            const u8* b = static_cast<const u8*>(p);
            code.insert(code.end(), b, b + n);
        };
        // Each instruction is a header giving the opcode, the size of one item and the number of
        // items, followed directly by those items.
        auto header = [&](u8 op, u8 size, u16 count) {
            host::InstructionHeader h{op, size, count};
            put(&h, sizeof h);
        };
        header(host::kOpStateRender, sizeof(host::StateItem), static_cast<u16>(std::size(states)));
        for (auto [state, value] : states) {
            host::StateItem it{state, value};
            put(&it, sizeof it);
        }
        const u32 count = static_cast<u32>(vertices.size());
        header(host::kOpProcessVertices, sizeof(host::ProcessVerticesItem), 1);
        host::ProcessVerticesItem pv{0, 0, 0, count, 0};
        put(&pv, sizeof pv);
        header(host::kOpTriangle, sizeof(host::TriangleItem), static_cast<u16>(count / 3));
        // Vertices are not shared, so triangle n uses indices 3n to 3n + 2. Indices are 16 bits
        // wide, which limits a case to 65,536 vertices; the larger grid uses 1,800.
        for (u32 i = 0; i < count; i += 3) {
            host::TriangleItem t{static_cast<u16>(i), static_cast<u16>(i + 1),
                                 static_cast<u16>(i + 2), 0};
            put(&t, sizeof t);
        }
        header(host::kOpExit, 0, 0);
        // The buffer holds the vertices first and the instructions straight after them, so
        // vertexBytes is also the offset of the code.
        const u32 vertexBytes = count * sizeof(host::TlVertex);
        const u32 size = vertexBytes + static_cast<u32>(code.size());
        if (g_->createExecuteBuffer(device_, size, buffer_) != host::Result::Ok) return false;
        u8* data = nullptr;
        u32 got = 0;
        if (g_->lockExecuteBuffer(buffer_, data, got) != host::Result::Ok) return false;
        for (u32 i = 0; i < count; ++i) {
            const FillVertex& f = vertices[i];
            host::TlVertex v;
            v.sx = f.x, v.sy = f.y, v.sz = f.z, v.rhw = f.rhw;
            v.color = f.color, v.specular = 0xFF000000u;
            v.tu = f.u, v.tv = f.v;
            // Each vertex is filled in a local and copied as bytes, so the locked memory needs no
            // particular alignment.
            std::memcpy(data + i * sizeof v, &v, sizeof v);
        }
        std::memcpy(data + vertexBytes, code.data(), code.size());
        g_->unlockExecuteBuffer(buffer_);
        depth_ = c.depth;
        // Describes the layout written above: vertices at offset 0, their count, then the offset
        // and length of the instructions.
        return g_->setExecuteData(buffer_, {0, count, vertexBytes,
                                            static_cast<u32>(code.size())}) == host::Result::Ok;
    }

    // Replays the loaded buffer, so load() must have succeeded. The depth clear is part of the
    // measured time in the depth cases, as it is on the llvmpipe side. The colour target is not
    // cleared, so blended frames build on the previous one.
    void frame() {
        g_->beginScene(device_);
        if (depth_) g_->clear(viewport_, nullptr, 0, host::kClearZBuffer);
        g_->execute(device_, buffer_, viewport_, host::kExecuteClipped);
        g_->endScene(device_);
    }

    ~DeviceRig() {
        // Members are destroyed only after this body ends, so the display is reset by hand to make
        // it go before its back end is uninstalled.
        display_.reset();
        host::headless::uninstall();
    }

private:
    std::unique_ptr<host::DisplayDevice> display_;
    // Borrowed from the display by open3d(); the rig does not delete it.
    host::Graphics3D* g_ = nullptr;
    host::SurfaceId target_ = 0, zbuffer_ = 0, texture_ = 0;
    host::DeviceId device_ = 0;
    host::ViewportId viewport_ = 0;
    host::TextureHandle textureHandle_ = 0;
    host::ExecuteBufferId buffer_ = 0;
    bool depth_ = false;
};

void setPixelRate(benchmark::State& state) {
    // Each iteration counts as one full screen, 307,200 pixels, which holds because the grids
    // cover it once without overlap. The rate flag divides the total by the measured time.
    state.counters["pixels/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kWidth * kHeight, benchmark::Counter::kIsRate);
}

void fillOurs(benchmark::State& state, FillCase c) {
    DeviceRig rig;
    // load() runs only if open() succeeded, since it needs the device and the texture handle.
    if (!rig.open(fillTexels()) || !rig.load(c, caseVertices(c))) {
        state.SkipWithError("no software 3D device");
        return;
    }
    rig.frame();  // warm
    for (auto _ : state) rig.frame();
    setPixelRate(state);
}

#ifdef ZOR_HAVE_OSMESA
void fillLlvmpipe(benchmark::State& state, FillCase c) {
    const std::vector<u16> texels = fillTexels();
    // A failed open cleans up after itself, so the early return needs no close.
    if (!llvmpipeFillOpen(texels.data())) {
        state.SkipWithError("no OSMesa context");
        return;
    }
    const std::vector<FillVertex> v = caseVertices(c);
    const int triangles = static_cast<int>(v.size() / 3);
    for (int i = 0; i < 3; ++i)
        llvmpipeFillFrame(v.data(), triangles, c.mode, c.depth);  // compiles its shaders
    for (auto _ : state) llvmpipeFillFrame(v.data(), triangles, c.mode, c.depth);
    setPixelRate(state);
    llvmpipeFillClose();
}
#endif

void registerFills() {
    // Four modes, two meshes and two depth settings give 16 cases per renderer. Each case is
    // stored by value with its registration, so it outlives the loop.
    for (int mode = kFillFlat; mode <= kFillBlended; ++mode)
        for (bool mesh : {false, true})
            for (bool depth : {false, true}) {
                const FillCase c{mode, mesh, depth};
                benchmark::RegisterBenchmark(("fill/zor/" + caseName(c)).c_str(), fillOurs, c)
                    ->Unit(benchmark::kMillisecond);
#ifdef ZOR_HAVE_OSMESA
                benchmark::RegisterBenchmark(("fill/llvmpipe/" + caseName(c)).c_str(), fillLlvmpipe,
                                             c)
                    ->Unit(benchmark::kMillisecond);
#endif
            }
}

// ---- The 3D layer and the presenters ------------------------------------------

void colourTable() {
    // The masks describe RGB 565. The second numbers fit the shift that brings an 8-bit channel
    // under its mask: left by 8 for red, left by 3 for green, right by 3 for blue.
    video_pixel_format.red = {0xF800, 8};
    video_pixel_format.green = {0x07E0, 3};
    video_pixel_format.blue = {0x001F, -3};
    // The table is a grey ramp in RGB 565. Entry 128 becomes 16, 32 and 16 in the three channels,
    // which is 0x8410.
    for (int i = 0; i < 256; ++i)
        video_pixel_table[i] = static_cast<u16>(((i >> 3) << 11) | ((i >> 2) << 5) | (i >> 3));
}

// Owns the display the 3D layer works on. d3d_Init receives a plain pointer to it, so the
// destructor releases the layer before it destroys the display.
struct Layer {
    std::unique_ptr<host::DisplayDevice> object;
    bool open() {
        if (!d3d_CreateDirectDraw(object)) return false;
        object->setCooperativeLevel(host::kCoopExclusive | host::kCoopFullscreen);
        if (object->setMode(kWidth, kHeight, 16) != host::Result::Ok) return false;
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
    // The grid is rebuilt for every frame, so the timed work includes making the vertices as well
    // as drawing them.
    const std::vector<FillVertex> grid = fillGrid(columns, rows);
    for (size_t i = 0; i < grid.size(); i += 6) {
        host::TlVertex q[4];
        // Recovers a quad's four corners from its six vertices. Entries 3 and 4 repeat corners 0
        // and 2, so corner 3 is entry 5.
        const FillVertex* f[4] = {&grid[i], &grid[i + 1], &grid[i + 2], &grid[i + 5]};
        for (int k = 0; k < 4; ++k) {
            q[k].sx = f[k]->x, q[k].sy = f[k]->y, q[k].sz = f[k]->z, q[k].rhw = f[k]->rhw;
            // The grid's alpha is 0x80; setting the top byte makes these vertices opaque.
            q[k].color = f[k]->color | 0xFF000000u, q[k].specular = 0xFF000000u;
            q[k].tu = f[k]->u, q[k].tv = f[k]->v;
        }
        d3d_AddFan(q, 4);
    }
    // Flushed before the scene ends, so that triangles still waiting in the buffer are drawn
    // within it.
    d3d_FlushExecuteBuffer();
    d3d_EndScene();
}

void BM_TexturedMesh(benchmark::State& state) {
    host::headless::install();
    colourTable();
    {
        // The enclosing block ends the layer's life before the back end is uninstalled below.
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
        // The image only points at texels, which has to stay alive while frames are drawn.
        image.pixels = texels.data();
        // Keeping the 4:3 ratio makes the quads square: 20, 40 and 80 columns give 15, 30 and 60
        // rows.
        const int columns = static_cast<int>(state.range(0)), rows = columns * 3 / 4;
        for (auto _ : state) meshFrame(image, columns, rows);
        const double triangles = 2.0 * columns * rows;
        state.counters["triangles/s"] = benchmark::Counter(
            triangles * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
        // The average triangle size: 512 pixels for 600 triangles, 128 for 2,400 and 32 for 9,600.
        state.counters["pixels/triangle"] = kWidth * kHeight / triangles;
    }
    host::headless::uninstall();
}
BENCHMARK(BM_TexturedMesh)->Arg(20)->Arg(40)->Arg(80)->Unit(benchmark::kMillisecond);

// Expects its caller to have installed a back end, which decides what a flip costs. The layer is
// gone by the time this returns, on the skip path too, so the caller can uninstall straight away.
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
    // Set before SDL is installed, since SDL reads it when video starts. The final 0 keeps a
    // driver already chosen in the environment.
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

int main(int argc, char** argv) {
    registerFills();
    std::vector<benchcompare::Pair> pairs;
    for (int mode = kFillFlat; mode <= kFillBlended; ++mode)
        for (bool mesh : {false, true})
            for (bool depth : {false, true}) {
                // These names must match the registered ones exactly, because a pair refers to its
                // two benchmarks only by name.
                const std::string name = caseName({mode, mesh, depth});
                pairs.push_back(
                    {"fill " + name + " vs llvmpipe", "fill/zor/" + name, "fill/llvmpipe/" + name});
            }
    return benchcompare::run(argc, argv, pairs);
}

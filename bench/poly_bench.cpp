// The polygon pipeline over a 640x480 8-bit view: a mesh of 3,000 textured,
// lit, z-tested triangles covering the view about twice, a third of them
// clipped at its edges, drawn by polyDrawObject in render mode 6, must take
// under 5 ms a frame single-threaded (release preset). Beside it: the same
// frame through the Direct3D path into the headless software device, and a
// flush of 500 translucent polygons.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine3d/bitmap.h"
#include "engine3d/d3d.h"
#include "engine3d/hwpoly.h"
#include "engine3d/lib3d.h"
#include "engine3d/light.h"
#include "engine3d/motion.h"
#include "engine3d/object.h"
#include "engine3d/poly.h"
#include "engine3d/texture.h"
#include "engine3d/trans.h"
#include "engine3d/view.h"
#include "host/headless/headless.h"
#include "krx/gfx/color.h"
#include "krx/gfx/screen.h"

namespace {

// Times three drawing paths, each on a freshly built synthetic scene over a 640x480 byte buffer.
// The mesh, its texture coordinates and the quad positions come from a fixed-seed generator, so
// every run draws the same picture. Building a scene fills global state (colour tables, current
// view, lights, render mode) that the draw calls then read, and its destructor undoes much of it,
// so two scenes must not overlap. Before each frame the depths are emptied and the camera set or
// the quads queued, then the draw or flush runs. The mesh is drawn by software and through the
// Direct3D layer, the quads by the translucent queue.
constexpr int kWidth = 640, kHeight = 480;
constexpr int kTriangles = 3000;
constexpr float kDistance = 1000.0f;  // the view is 2000 x 1500 units wide here

// A small deterministic generator for the mesh.
struct Lcg {
    u32 state = 12345;
    // Takes 16 bits from the middle of the state, since the low bits of such a generator repeat
    // soon. The result runs from 0 to 1 with both ends included; the state wraps as unsigned
    // arithmetic allows.
    float next() {
        state = state * 1103515245u + 12345u;
        return static_cast<float>((state >> 8) & 0xFFFF) / 65535.0f;
    }
};

// Fills 256 rows of 256 bytes. As 256 * 7 vanishes in the low byte, row r, column c holds 7c + r +
// salt: row 2, column 3, salt 0 gives 23. Without the i >> 8 term all rows would be alike.
std::vector<u8> table(int salt) {
    std::vector<u8> t(65536);
    for (int i = 0; i < 65536; ++i)
        t[static_cast<size_t>(i)] = static_cast<u8>(i * 7 + (i >> 8) + salt);
    return t;
}

struct Scene {
    std::vector<u8> shading = table(0), blend = table(3), inverse = std::vector<u8>(32768, 7);
    // The view draws into this buffer through a raw pointer, so the vector must not be resized
    // while the view lives. The destructor frees the view before the members go.
    std::vector<u8> pixels = std::vector<u8>(kWidth * kHeight);
    View3D* view = nullptr;
    Object3D* camera = nullptr;
    Object3D* mesh = nullptr;
    u32 texture = 0;

    Scene() {
        // The colour module's tables (its mix tables are built from them).
        std::memcpy(&color_intensity_table[0][0], shading.data(), shading.size());
        std::memcpy(&color_multiply_table[0][0], blend.data(), blend.size());
        std::memcpy(color_inverse_map, inverse.data(), inverse.size());
        textureModuleInit();
        auto* texels = static_cast<u8*>(LIB3D_MALLOC(64 * 64));
        // Only the low byte is kept: each row starts 64 higher than the one above (64 * 5 = 320),
        // and the pattern repeats every four rows.
        for (int i = 0; i < 64 * 64; ++i) texels[i] = static_cast<u8>(i * 5);
        texture = textureInstall(texels, 64, 64, 64, 0);
        // The angle is 90 degrees in radians, so half the view's width at depth z is z units. The
        // mesh builder relies on this when it turns pixels into units.
        view = viewCreate(0, pixels.data(), 0, 0, kWidth, kHeight, kWidth, nullptr, kWidth / 2,
                          kHeight / 2, 1.5707964f, 1.0f, 1.0f, 100000.0f, 1.0f, 0.0f);
        camera = objectCreate();
        viewSetCamera(view, camera);
        viewSetCurrent(view);
        lightSetAmbient(0.2f);
        lightCreate(1.0f, -300.0f, 400.0f, -1000.0f);
        mesh = buildMesh();
        polySetRenderMode(6);
    }
    ~Scene() {
        // All triangles borrow the scene's single texture reference. Their handles are cleared
        // before the object is freed, so that the one release below is the only one.
        for (int t = 0; t < kTriangles; ++t) mesh->polygons[t].texture = 0;
        objectFree(mesh);
        objectFree(camera);
        viewFree(view);
        textureRelease(texture);
        lightFreeAll();
        colorReset();
    }

    // Patches of 2 x 2 quads (8 triangles of about 300 square pixels, 9
    // shared points) facing the camera at depths from 1000 to 2000; two in
    // three patches lie across an edge of the view, cut through a column of
    // their cells, so that a third of all triangles is clipped.
    Object3D* buildMesh() {
        // The triangle count must be a multiple of 8, or the last polygons would stay unfilled.
        // 3000 gives 375 patches and 3375 points, which fit the 16-bit indices.
        constexpr int kPatches = kTriangles / 8;
        Object3D* o = objectCreate();
        const int points = kPatches * 9;
        o->pointCount = static_cast<u16>(points);
        o->points = objectAllocPoints(points);
        o->polygonCount = static_cast<u16>(kTriangles);
        o->polygons = objectAllocPolygons(kTriangles);
        o->indexHeapSize = static_cast<u32>(kTriangles * 3 * 2);
        o->indexHeap = objectAllocBytes(o->indexHeapSize);
        o->texCoordHeapSize = static_cast<u32>(kTriangles * 3 * 8);
        o->texCoordHeap = objectAllocBytes(o->texCoordHeapSize);
        auto* indices = reinterpret_cast<u16*>(o->indexHeap);
        auto* uv = reinterpret_cast<float*>(o->texCoordHeap);
        Lcg random;
        int t = 0;
        for (int patch = 0; patch < kPatches; ++patch) {
            const float z = kDistance * (1.0f + random.next());
            // At depth z, 320 pixels span z units, so a cell keeps its size on screen at every
            // depth: 76.6 units at 1000, 153.1 at 2000. Half a cell is 24.5 * 24.5 / 2, about 300
            // pixels.
            const float cell = 24.5f * z / 320.0f;  // 24.5 pixels
            // Centre in units of the half view (-1..1).
            float sx = random.next() * 2.0f - 1.0f, sy = random.next() * 2.0f - 1.0f;
            const float halfX = z, halfY = 0.75f * z;
            float cx = sx * halfX, cy = sy * halfY;
            switch (patch % 6) {
                case 0:
                    // Puts the patch's columns of points at half a cell outside the edge, then
                    // half and one and a half inside. The edge cuts the first column of cells, 4
                    // of the 8 triangles; with four of six patches placed so, about a third of the
                    // mesh is cut.
                    cx = -halfX + cell / 2;
                    break;
                case 1:
                    cx = halfX - cell / 2;
                    break;
                case 2:
                    cy = -halfY + cell / 2;
                    break;
                case 3:
                    cy = halfY - cell / 2;
                    break;
                default:
                    break;
            }
            const int base = patch * 9;
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 3; ++i)
                    o->points[base + j * 3 + i] = {cx + (static_cast<float>(i) - 1.0f) * cell,
                                                   cy + (static_cast<float>(j) - 1.0f) * cell, z};
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i) {
                    const u16 a = static_cast<u16>(base + j * 3 + i), b = static_cast<u16>(a + 1);
                    const u16 c = static_cast<u16>(a + 3), d = static_cast<u16>(a + 4);
                    // Both triangles share the diagonal b-c and wind the same way; swapping two
                    // indices would turn one away from the camera.
                    const u16 tris[2][3] = {{a, c, b}, {b, c, d}};  // facing the camera
                    for (const auto& tri : tris) {
                        Polygon3D& p = o->polygons[t];
                        // Each polygon points into the object's shared heaps: three indices and
                        // six floats apiece, so triangle 10 starts at index 30 and float 60.
                        p.indices = indices + 3 * t;
                        p.vertexCount = 3;
                        p.texCoords = uv + 6 * t;
                        for (int k = 0; k < 3; ++k) {
                            p.indices[k] = tri[k];
                            const int local = tri[k] - base;
                            // Point 5 of a patch is column 2, row 1, giving (64, 32). The patch
                            // spans the 64-texel texture once, and the masks of 63 wrap 64 back to
                            // 0.
                            p.texCoords[2 * k] = 32.0f * static_cast<float>(local % 3);
                            p.texCoords[2 * k + 1] = 32.0f * static_cast<float>(local / 3);
                        }
                        p.flags = kPolyTextured | kPolySmooth;
                        p.kind = kKindTextured;
                        p.colour = static_cast<u8>(t);
                        p.diffuse = 1.0f;
                        p.specular = 0.5f;
                        p.texture = texture;  // the scene keeps the one reference
                        p.uMask = p.vMask = 63;
                        p.textureData = textureGetData(texture);
                        ++t;
                    }
                }
        }
        objectPrepare(o);
        return o;
    }

    // Unlike the software benchmark, the Direct3D one calls this inside the timed loop, so its
    // figure includes emptying the depths and setting the camera.
    void frame() {
        bitmapEndFrame();
        polySetCamera();
        polyDrawObject(mesh, 0);
    }
};

void BM_PolyMeshFrame(benchmark::State& state) {
    host::headless::install();
    // The library may call this function several times while choosing an iteration count; the
    // scene is rebuilt each time, outside the timed loop.
    Scene scene;
    for (auto _ : state) {
        state.PauseTiming();
        bitmapInvalidate();
        bitmapEndFrame();  // every depth empty again
        polySetCamera();
        state.ResumeTiming();
        polyDrawObject(scene.mesh, 0);
        benchmark::DoNotOptimize(scene.pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * kTriangles);
    // How much of the view the last frame covered.
    int covered = 0;
    // Works because depths are emptied before a draw and not after it, so the last frame's are
    // still there.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) covered += scene.view->zRows[y][x] != kDepthEmpty;
    state.counters["covered"] = static_cast<double>(covered) / (kWidth * kHeight);
    // How many triangles were clipped (their out-codes are kept in their flags).
    int clipped = 0;
    for (int t = 0; t < kTriangles; ++t) clipped += (scene.mesh->polygons[t].flags & kOutAll) != 0;
    state.counters["clipped"] = static_cast<double>(clipped) / kTriangles;
    host::headless::uninstall();
}

void BM_PolyMeshFrameDirect3D(benchmark::State& state) {
    host::headless::install();
    // Mask and shift for 5-6-5 pixels: a positive shift moves an 8-bit value left, a negative one
    // right, so that its top bit meets the top of the mask. This must agree with the 16-bit mode
    // set below.
    video_pixel_format.red = {0xF800, 8};
    video_pixel_format.green = {0x07E0, 3};
    video_pixel_format.blue = {0x001F, -3};
    for (int i = 0; i < 256; ++i)
        video_pixel_table[i] = static_cast<u16>(((i >> 3) << 11) | ((i >> 2) << 5) | (i >> 3));
    std::unique_ptr<host::DisplayDevice> display;
    if (!d3d_CreateDirectDraw(display)) {
        state.SkipWithError("no display");
        return;
    }
    display->setCooperativeLevel(host::kCoopExclusive | host::kCoopFullscreen);
    display->setMode(640, 480, 16);
    if (!d3d_Init(display.get()) || !d3d_CreateSurface(kWidth, kHeight)) {
        state.SkipWithError("no 3D layer");
        return;
    }
    {
        // The inner block ends the scene while the 3D layer is still up; the layer is released
        // next, and the display it was given last.
        Scene scene;
        for (auto _ : state) {
            hwpolyBeginFrame();
            scene.frame();
            hwpolyEndFrame();  // the device draws the frame here
        }
        state.SetItemsProcessed(state.iterations() * kTriangles);
    }
    d3d_Release();
    display.reset();
    host::headless::uninstall();
}

void BM_TranslucentFlush500(benchmark::State& state) {
    host::headless::install();
    Scene scene;
    // 500 quads of about 60 x 40 pixels over the view.
    ProjectedVertex* buffer = polyVertexBuffer();
    ScreenPolygon quads[500];
    Lcg random;
    for (ScreenPolygon& q : quads) {
        q = ScreenPolygon{};
        q.vertexCount = 4;
        q.colour = static_cast<u8>(random.next() * 255.0f);
        // At most 1e9, which fits a signed 32-bit value. Depths are random, so the quads are not
        // queued in depth order.
        q.depth = static_cast<i32>(random.next() * 1e9f);
    }
    for (auto _ : state) {
        state.PauseTiming();
        bitmapInvalidate();
        bitmapEndFrame();
        state.ResumeTiming();
        // Restarted for every iteration, so each flush gets the same 500 positions.
        Lcg place;
        for (ScreenPolygon& q : quads) {
            // Whole pixels in 16.16 fixed point. The limits of 580 and 440 leave room for the 60 x
            // 40 quad, so none crosses the view's edge.
            const i32 x = static_cast<i32>(place.next() * 580.0f) << 16;
            const i32 y = static_cast<i32>(place.next() * 440.0f) << 16;
            const i32 corner[4][2] = {
                {x, y}, {x + (60 << 16), y}, {x + (60 << 16), y + (40 << 16)}, {x, y + (40 << 16)}};
            for (int k = 0; k < 4; ++k) {
                // Every quad reuses the first four slots of the shared vertex buffer, so it must
                // be queued before the next one is written. This filling is timed together with
                // the flush.
                buffer[k] = ProjectedVertex{};
                buffer[k].sx = corner[k][0];
                buffer[k].sy = corner[k][1];
                buffer[k].depth = q.depth;
                buffer[k].shade = 0xC000;
                q.vertices[k] = static_cast<u32>(k);
            }
            transQueuePolygon(q);
        }
        transFlush();
        benchmark::DoNotOptimize(scene.pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * 500);
    transFree();
    host::headless::uninstall();
}

BENCHMARK(BM_PolyMeshFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolyMeshFrameDirect3D)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TranslucentFlush500)->Unit(benchmark::kMillisecond);

}  // namespace

// A software view with a camera at the origin looking along +Z, synthetic
// colour tables with mix tables, and a recording of the screen polygons
// the pipeline dispatches, for the pipeline, fill and queue tests.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "colour_tables.h"
#include "engine3d/bitmap.h"
#include "engine3d/fill.h"
#include "engine3d/hwpoly.h"
#include "engine3d/poly.h"
#include "engine3d/trans.h"
#include "engine3d/view.h"
#include "engine3d_fixture.h"

namespace e3dtest {

// The colour module's mix table of a colour: level `level` over old pixel
// `old` (the reference taken to read it is given back).
inline u8 mixOf(u32 colour, u32 level, u32 old) {
    const u8* table = color_get_mix_table(static_cast<int>(colour));
    const u8 mixed = table ? table[level * 256 + old] : 0;
    color_free_mix_table(static_cast<int>(colour));
    return mixed;
}

// References to mix tables taken and not given back, over every colour.
inline int mixReferences() {
    int references = 0;
    for (int c = 0; c < 256; ++c) references += colorMixTableReferences(c);
    return references;
}

// One dispatched polygon as the fill routine saw it.
struct Caught {
    FillRoutine routine;
    u32 kind;
    u8 colour;
    u32 flags;
    i32 shade;
    i32 depth;
    std::vector<ProjectedVertex> vertices;
};

inline std::vector<Caught>& caught() {
    static std::vector<Caught> list;
    return list;
}

inline void catchPolygon(FillRoutine routine, const ScreenPolygon& p) {
    Caught c{routine, p.kind, p.colour, p.flags, p.shade, p.depth, {}};
    for (int k = 0; k < p.vertexCount; ++k) c.vertices.push_back(polyVertexBuffer()[p.vertices[k]]);
    caught().push_back(c);
}

// Puts screen vertices (in pixels) into the vertex buffer from `first` on
// and makes a polygon of them.
inline ScreenPolygon screenPolygon(const std::vector<std::array<float, 2>>& at, i32 depth,
                                   i32 shade, u8 colour, u32 first = 0) {
    ScreenPolygon p{};
    ProjectedVertex* buffer = polyVertexBuffer();
    for (size_t k = 0; k < at.size(); ++k) {
        ProjectedVertex& v = buffer[first + k];
        v = ProjectedVertex{};
        v.sx = static_cast<i32>(at[k][0] * 65536.0f);
        v.sy = static_cast<i32>(at[k][1] * 65536.0f);
        v.depth = depth;
        v.shade = shade;
        p.vertices[k] = static_cast<u32>(first + k);
    }
    p.vertexCount = static_cast<u16>(at.size());
    p.colour = colour;
    p.shade = shade;
    p.depth = depth;
    p.kind = kKindFlat;
    return p;
}

class PolyViewTest : public Engine3dTest {
protected:
    void SetUp() override {
        Engine3dTest::SetUp();
        colours.install();
        caught().clear();
    }
    void TearDown() override {
        polySetDispatchHook(nullptr);
        objectFree(camera);
        viewFree(view);
        Engine3dTest::TearDown();
    }
    // A current software view of w x h with a camera at the origin, its
    // bitmap cleared to kClear and its depths empty.
    void makeView(int w, int h, float fov = 1.5707964f, float nearZ = 1.0f, float farZ = 1000.0f) {
        width = w, height = h;
        pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
        view = viewCreate(0, pixels.data(), 0, 0, w, h, w, nullptr, w / 2, h / 2, fov, 1.0f, nearZ,
                          farZ, 1.0f, 0.0f);
        camera = objectCreate();
        viewSetCamera(view, camera);
        viewSetCurrent(view);
        view->backgroundColour = kClear;
        polySetCamera();
        bitmapEndFrame();
    }
    u8 at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    void record() { polySetDispatchHook(catchPolygon); }

    static constexpr u8 kClear = 0xEE;
    SyntheticColours colours;
    std::vector<u8> pixels;
    int width = 0, height = 0;
    View3D* view = nullptr;
    Object3D* camera = nullptr;
};

}  // namespace e3dtest

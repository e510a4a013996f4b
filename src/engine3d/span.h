// The inner loops of the software rasterizer: the fixed-point set-up of one
// polygon or line edge for scanline stepping, and the span fillers that
// write one horizontal run of a flat, Gouraud-shaded or textured polygon
// into the current view's 8-bit bitmap with a z-buffer test.
//
// Fixed point: screen x and y, texture u and v and shades are 16.16
// (1.0 = 0x10000); depths are integers that grow with distance, compared
// unsigned. A shade of 1.0 is full light; the shading table's level is
// shade >> 9 (level 128 = the colour unchanged).
//
// The fillers are chosen once per primitive (flat, Gouraud, textured,
// tinted, each with a fog variant that passes every result through the
// view's fog remap table). A processor's MMX switch chooses the same plain
// textured span: it gives the pixels the faster form would.
#pragma once

#include <algorithm>

#include "host/types.h"

struct View3D;

constexpr i32 kFixedOne = 0x10000;  // 1.0 in 16.16

// The shading table's level column of a 16.16 shade. Held to 0-255: a dithered
// shade reaches a few levels past both ends of the table's row, which a look-up
// must not.
inline u32 shadeTableLevel(i32 shade) { return static_cast<u32>(std::clamp(shade >> 9, 0, 255)); }

// The ordered dither matrix, row = scanline & 3, column = x & 3, in units of
// 2^-24 of a shade level step. The Gouraud and textured spans add the value
// >> 15 to the 16.16 shade.
constexpr i32 kDitherMatrix[4][4] = {
    {-(4 << 24), 0, -(3 << 24), 1 << 24},
    {2 << 24, -(2 << 24), 3 << 24, -(1 << 24)},
    {-41943040, 25165824, -58720256, 8388608},  // -2.5, 1.5, -3.5, 0.5
    {58720256, -8388608, 41943040, -25165824},  // 3.5, -0.5, 2.5, -1.5
};

// The starting shade of an edge is held below 2.0 and at or above 0.
constexpr i32 kEdgeShadeCeiling = 0x20000;
constexpr i32 kEdgeShadeClamp = 0x1FD70;

// One end of an edge: 16.16 x and y, integer depth, 16.16 shade, u and v.
struct EdgePoint {
    i32 x, y;
    i32 z;
    i32 shade;
    i32 u, v;
};

// An edge's values at the current scanline (or column) and their steps.
// For an edge stepped along y `pos` is x; for one stepped along x it is y.
struct Edge {
    i32 pos, z, shade, u, v;
    i32 dpos, dz, dshade, du, dv;
};

enum class EdgeAxis { AlongY, AlongX };

// Sets up the edge from a to b for the scanline (or column) `line`: the
// values at its pixel centre and their steps per line. Textured edges also
// carry u and v. The translucent queue's edges take a reciprocal of +-1.0
// where the ends are less than a pixel apart (whole differences per line)
// instead of the ordinary rules for short edges.
void edgeSetup(Edge* edge, const EdgePoint& a, const EdgePoint& b, int line, EdgeAxis axis,
               bool textured, bool translucent = false);
// Steps an edge to the next line.
inline void edgeStep(Edge* e) {
    e->pos = static_cast<i32>(static_cast<u32>(e->pos) + static_cast<u32>(e->dpos));
    e->z = static_cast<i32>(static_cast<u32>(e->z) + static_cast<u32>(e->dz));
    e->shade = static_cast<i32>(static_cast<u32>(e->shade) + static_cast<u32>(e->dshade));
    e->u = static_cast<i32>(static_cast<u32>(e->u) + static_cast<u32>(e->du));
    e->v = static_cast<i32>(static_cast<u32>(e->v) + static_cast<u32>(e->dv));
}

// What every span of one primitive shares.
struct SpanContext {
    u8* const* rows = nullptr;    // the bitmap's row table
    u32* const* zRows = nullptr;  // the z-buffer's rows
    int width = 0;
    const u8* shading = nullptr;  // 256 x 256: colour x 256 + level
    const u8* tint = nullptr;     // 256 x 256: texel x 256 + colour
    const u8* fog = nullptr;      // the fog remap table, or null without fog
    u8 colour = 0;
    const u8* texture = nullptr;             // first texel; rows 256 bytes apart
    u32 uMask = 0, vMask = 0;                // texture width - 1, height - 1
    i32 dz = 0, dshade = 0, du = 0, dv = 0;  // per pixel
};

// The current view's rows, z rows, width and fog, and the colour module's
// tables; false without a view with a bitmap and a z-buffer.
bool spanContextForView(SpanContext* context, const View3D* view);

// Fills row y from the left edge's values to the right x (16.16): pixels
// from ceil(left x) (at least 0) to floor(right x) (at most width - 1).
using SpanFunction = void (*)(const SpanContext& context, int y, const Edge& left, i32 rightX);

SpanFunction spanFlatFor(bool fog);
SpanFunction spanGouraudFor(bool fog);
// Tinted spans take tint[texel x 256 + colour] before lighting.
SpanFunction spanTexturedFor(bool tinted, bool fog);

// Placeholders the polygon module's start-up and shutdown call; they do
// nothing.
void spanFlatInit();
void spanGouraudInit();
void spanTexturedInit();
void spanTexturedExit();
void spanMmxInit();

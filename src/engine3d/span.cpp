/*
 * Fills horizontal runs of flat, shaded and textured primitives into 8-bit rows, testing each
 * pixel against a z-buffer. edgeSetup gives an edge its values at the centre of one line, and the
 * caller steps it from line to line. spanContextForView supplies the view's rows and colour
 * tables, and the caller adds the primitive's colour, texture and per-pixel steps. The filler
 * picked by a selector function clips the run to the width, advances the left edge's values to the
 * first pixel and loops.
 */
#include "engine3d/span.h"

#include <algorithm>

#include "engine3d/lib3d.h"
#include "engine3d/view.h"

namespace {

constexpr i64 kSmallest = 256;  // 1/256 pixel: below it an edge starts at its first point

// The dither added to a 16.16 shade, per scanline & 3 and x & 3.
constexpr i32 ditherShade(int row, int column) { return kDitherMatrix[row][column] >> 15; }

constexpr i32 kShadeDither[4][4] = {
    {ditherShade(0, 0), ditherShade(0, 1), ditherShade(0, 2), ditherShade(0, 3)},
    {ditherShade(1, 0), ditherShade(1, 1), ditherShade(1, 2), ditherShade(1, 3)},
    {ditherShade(2, 0), ditherShade(2, 1), ditherShade(2, 2), ditherShade(2, 3)},
    {ditherShade(3, 0), ditherShade(3, 1), ditherShade(3, 2), ditherShade(3, 3)},
};

// The smallest and largest dither offsets.
constexpr i32 kDitherLow = -(4 << 9);
constexpr i32 kDitherHigh = 7 << 8;  // 3.5 levels

// Adds through unsigned so that an overflow wraps instead of being undefined.
inline i32 add(i32 a, i32 b) { return static_cast<i32>(static_cast<u32>(a) + static_cast<u32>(b)); }

// The pixels of a span and its values pre-stepped to the first one.
struct SpanRange {
    // Both ends are inclusive; x1 below x0 means an empty span.
    int x0, x1;
    i64 pre;  // (x0 << 16) - left x
};

// Rounds the left x up and the right x down: 2.25 to 5.5 covers pixels 3 to 5, with pre = 0.75. A
// left x of -3.0 starts at pixel 0 with pre = 3.0, so the values skip the hidden part. Only x is
// clipped; the caller must keep y inside the rows.
inline bool spanRange(const SpanContext& c, const Edge& left, i32 rightX, SpanRange* r) {
    const i64 leftX = left.pos;
    r->x0 = static_cast<int>(std::max<i64>((leftX + 0xFFFF) >> 16, 0));
    r->x1 = static_cast<int>(std::min<i64>(static_cast<i64>(rightX) >> 16, c.width - 1));
    r->pre = (static_cast<i64>(r->x0) << 16) - leftX;
    return r->x1 >= r->x0;
}

// The product is formed in 64 bits: a pre of 0.75 (0xC000) and a step of 1000 add 750.
inline i32 preStep(i32 value, i64 pre, i32 step) {
    return static_cast<i32>(static_cast<i64>(value) + ((pre * step) >> 16));
}

template <bool Fog>
void spanFlat(const SpanContext& c, int y, const Edge& left, i32 rightX) {
    SpanRange r;
    if (!spanRange(c, left, rightX, &r)) return;
    u8* row = c.rows[y];
    u32* zrow = c.zRows[y];
    // One colour serves the whole span, so the fog look-up is done once here.
    const u8 colour = Fog ? c.fog[c.colour] : c.colour;
    u32 z = static_cast<u32>(preStep(left.z, r.pre, c.dz));
    const u32 dz = static_cast<u32>(c.dz);
    for (int x = r.x0; x <= r.x1; ++x, z += dz) {
        // The comparison is strict and unsigned, so at equal depth the pixel drawn first stays.
        if (zrow[x] > z) {
            zrow[x] = z;
            row[x] = colour;
        }
    }
}

template <bool Fog>
void spanGouraud(const SpanContext& c, int y, const Edge& left, i32 rightX) {
    SpanRange r;
    if (!spanRange(c, left, rightX, &r)) return;
    u8* row = c.rows[y];
    u32* zrow = c.zRows[y];
    const u8* shades = c.shading + (static_cast<size_t>(c.colour) << 8);
    const i32* dither = kShadeDither[y & 3];
    u32 z = static_cast<u32>(left.z);
    i32 shade = left.shade;
    // A single pixel takes the edge's own values.
    if (r.x1 > r.x0) {
        z = static_cast<u32>(preStep(left.z, r.pre, c.dz));
        // A pre-step can carry a falling shade below 0, and it is held there before the loop
        // starts.
        shade = std::max(preStep(left.shade, r.pre, c.dshade), 0);
    }
    const u32 dz = static_cast<u32>(c.dz);
    for (int x = r.x0; x <= r.x1; ++x) {
        if (zrow[x] > z) {
            zrow[x] = z;
            const u8 pixel = shades[shadeTableLevel(shade + dither[x & 3])];
            row[x] = Fog ? c.fog[pixel] : pixel;
        }
        // Depth and shade advance on hidden pixels too, otherwise the visible ones after them
        // would be wrong.
        z += dz;
        shade = std::max(add(shade, c.dshade), 0);
    }
}

// Whether dithered shades stepped over n pixels can leave the table's row:
// the shade is linear, so its ends bound it.
inline bool shadeMayLeaveRow(i32 first, i32 step, int n) {
    // Decides whether the loop must clamp each level. A constant shade of 0x1FD70 plus 1792 gives
    // level 258, so it clamps; 0x10000 stays between levels 124 and 131 and does not.
    const i64 last = static_cast<i64>(first) + static_cast<i64>(step) * (n - 1);
    const i64 low = std::min<i64>(first, last) + kDitherLow;
    const i64 high = std::max<i64>(first, last) + kDitherHigh;
    return low < 0 || (high >> 9) > 255;
}

template <bool Tinted, bool Fog, bool Clamp>
void texturedRun(const SpanContext& c, u8* row, u32* zrow, int x0, int x1, const i32* dither, u32 z,
                 i32 shade, u32 u, u32 v, i32 du, i32 dv) {
    const u32 uMask = c.uMask;
    // Texture rows lie 256 bytes apart, so the masked value is already the row's offset: v = 5.5
    // is 0x580, which masks to 0x500, or row 5.
    const u32 vRows = c.vMask << 8;  // v with 8 fraction bits, masked to whole rows
    const u8* __restrict texture = c.texture;
    const u8* __restrict shading = c.shading;
    const u8* __restrict tint = c.tint;
    const u8* __restrict fog = c.fog;
    const u32 colour = c.colour;
    const u32 dz = static_cast<u32>(c.dz);
    const u32 dshade = static_cast<u32>(c.dshade);
    u8* __restrict out = row + x0;
    // The loop ends on equality with this pointer, so x1 must not be below x0; spanTextured
    // returns earlier for an empty span.
    u8* const end = row + x1 + 1;
    u32* __restrict depth = zrow + x0;
    u32 lit = static_cast<u32>(shade);
    // Counting from x0 ties the dither to the screen column, not to where the span begins.
    u32 phase = static_cast<u32>(x0);
    for (; out != end; ++out, ++depth, ++phase) {
        if (*depth > z) {
            *depth = z;
            u32 texel = texture[(v & vRows) + ((u >> 8) & uMask)];
            // The tint replaces the texel before the shading look-up, so the tinted colour is what
            // gets lit.
            if (Tinted) texel = tint[(texel << 8) + colour];
            const i32 s = static_cast<i32>(lit) + dither[phase & 3];
            const u32 level =
                Clamp ? static_cast<u32>(std::clamp(s >> 9, 0, 255)) : static_cast<u32>(s) >> 9;
            const u8 pixel = shading[(texel << 8) + level];
            *out = Fog ? fog[pixel] : pixel;
        }
        z += dz;
        lit += dshade;
        u += static_cast<u32>(du);
        v += static_cast<u32>(dv);
    }
}

template <bool Tinted, bool Fog>
void spanTextured(const SpanContext& c, int y, const Edge& left, i32 rightX) {
    SpanRange r;
    if (!spanRange(c, left, rightX, &r)) return;
    const u32 z = static_cast<u32>(preStep(left.z, r.pre, c.dz));
    const i32 shade = preStep(left.shade, r.pre, c.dshade);
    // u and v keep 8 fraction bits; the masks wrap within the texture.
    const u32 u = static_cast<u32>(preStep(left.u, r.pre, c.du) >> 8);
    const u32 v = static_cast<u32>(preStep(left.v, r.pre, c.dv) >> 8);
    i32 du = c.du >> 8;
    i32 dv = c.dv >> 8;
    // Half a step spread over the span keeps the last texel inside.
    const i32 across = r.x0 - r.x1 - 1;
    // The divisor is minus the pixel count, never 0 here. With 8 pixels and a step of 256, 256 /
    // -8 / 2 = -16 makes the step 240, half a texel less over the span.
    du += du / across / 2;
    dv += dv / across / 2;
    const i32* dither = kShadeDither[y & 3];
    u8* row = c.rows[y];
    u32* zrow = c.zRows[y];
    if (shadeMayLeaveRow(shade, c.dshade, r.x1 - r.x0 + 1))
        texturedRun<Tinted, Fog, true>(c, row, zrow, r.x0, r.x1, dither, z, shade, u, v, du, dv);
    else
        texturedRun<Tinted, Fog, false>(c, row, zrow, r.x0, r.x1, dither, z, shade, u, v, du, dv);
}

}  // namespace

void edgeSetup(Edge* edge, const EdgePoint& a, const EdgePoint& b, int line, EdgeAxis axis,
               bool textured, bool translucent) {
    const bool alongY = axis == EdgeAxis::AlongY;
    const i64 axisA = alongY ? a.y : a.x;
    const i64 axisB = alongY ? b.y : b.x;
    const i64 d = axisB - axisA;
    // From a to the centre of the line.
    const i64 p = (static_cast<i64>(line) << 16) - axisA + 0x8000;
    const i32 va[5] = {alongY ? a.x : a.y, a.z, a.shade, a.u, a.v};
    const i32 vb[5] = {alongY ? b.x : b.y, b.z, b.shade, b.u, b.v};
    i32 start[5] = {va[0], va[1], va[2], 0, 0};
    i32 step[5] = {};
    const int count = textured ? 5 : 3;
    const i64 magnitude = d < 0 ? -d : d;
    if (magnitude >= kFixedOne || translucent) {
        // Gives 1/d in 16.16: a length of 4.0 yields 0x4000. The fixed values for shorter
        // translucent edges also avoid dividing by 0.
        const i64 reciprocal = magnitude >= kFixedOne ? (i64{1} << 32) / d
                               : d < 0                ? -kFixedOne
                                                      : kFixedOne;
        for (int i = 0; i < count; ++i) {
            step[i] = static_cast<i32>(((static_cast<i64>(vb[i]) - va[i]) * reciprocal) >> 16);
            start[i] = static_cast<i32>(va[i] + ((p * step[i]) >> 16));
        }
    } else if (magnitude >= kSmallest) {
        // Here t is the fraction of the way from a to the line's centre; the steps stay 0.
        const i64 t = (p << 16) / d;
        for (int i = 0; i < count; ++i)
            start[i] = static_cast<i32>(va[i] + (((static_cast<i64>(vb[i]) - va[i]) * t) >> 16));
    } else {
        for (int i = 0; i < count; ++i) start[i] = va[i];
    }
    // Only the starting shade is limited, not its step, so later lines can still leave the range
    // and the fillers have to cope.
    if (start[2] > kEdgeShadeCeiling) start[2] = kEdgeShadeClamp;
    if (start[2] < 0) start[2] = 0;
    *edge = Edge{start[0], start[1], start[2], start[3], start[4],
                 step[0],  step[1],  step[2],  step[3],  step[4]};
}

// On failure the context is left as it was. On success the colour, texture, masks and per-pixel
// steps are still the caller's to set.
bool spanContextForView(SpanContext* context, const View3D* view) {
    if (!view || !view->rows || !view->zRows) return false;
    context->rows = view->rows;
    context->zRows = view->zRows;
    context->width = view->width;
    context->shading = lib3dShadingTable();
    context->tint = lib3dBlendTable();
    // Null without a fog colour, so the fog argument of the selectors below must agree with this
    // pointer.
    context->fog = view->fogColour ? viewFogRemap() : nullptr;
    return true;
}

SpanFunction spanFlatFor(bool fog) { return fog ? spanFlat<true> : spanFlat<false>; }

SpanFunction spanGouraudFor(bool fog) { return fog ? spanGouraud<true> : spanGouraud<false>; }

SpanFunction spanTexturedFor(bool tinted, bool fog) {
    if (tinted) return fog ? spanTextured<true, true> : spanTextured<true, false>;
    return fog ? spanTextured<false, true> : spanTextured<false, false>;
}

void spanFlatInit() {}
void spanGouraudInit() {}
void spanTexturedInit() {}
void spanTexturedExit() {}
void spanMmxInit() {}

/*
 * Collects translucent polygons during a frame and draws them together at the flush, farthest
 * first, because blending reads the pixel that is already there. transQueuePolygon copies a
 * polygon's screen vertices into a record of g_trans; transFlush sorts the records, draws them and
 * empties the queue. In software a record is cut into triangles, a triangle into rows between two
 * edges, and a row goes to a span function picked by texture and fog. A record keeps its Polygon3D
 * by pointer, so that polygon must stay alive until the flush.
 */
#include "engine3d/trans.h"

#include <algorithm>
#include <cstring>

#include "engine3d/d3dtexcache.h"
#include "engine3d/fill.h"
#include "engine3d/hwpoly.h"
#include "engine3d/lib3d.h"
#include "engine3d/object.h"
#include "engine3d/span.h"
#include "engine3d/texture.h"
#include "engine3d/view.h"
#include "krx/gfx/color.h"

namespace {

constexpr int kGrowth = 8;
// The highest shade the spans use, just under 2.0 in 16.16. It keeps the table indexes in range:
// 0x1FFFF >> 9 is 255, the last entry of a 256-entry row, and 0x1FFFF * 8 is 0xFFFF8, which still
// lies in level 15 of 16.
constexpr i32 kShadeTop = 0x1FFFF;
constexpr double kPixelArea = 4294967296.0;  // one square pixel in 16.16 x 16.16
// Odd flushes flip every bit from bit 15 up of the untextured dither.
constexpr i32 kDitherFlip = ~0x7FFF;
// The least shade whose alpha, as the Direct3D path makes it from the shade
// ((shade * 255) >> 16), passes the translucent alpha cut: fainter pixels
// write neither colour nor depth, in software as on the device.
constexpr i32 kLeastShade = static_cast<i32>((((kTranslucentAlphaCut + 1) << 16) + 254) / 255);
// Proves the rounding up above: this shade gives the first alpha past the cut, and one less still
// gives the cut itself.
static_assert((static_cast<i64>(kLeastShade) * 255 >> 16) == kTranslucentAlphaCut + 1 &&
              (static_cast<i64>(kLeastShade - 1) * 255 >> 16) == kTranslucentAlphaCut);

struct TransState {
    TransPoly* records = nullptr;
    int count = 0;
    int capacity = 0;
    // The low bit picks the dither phase. transFree leaves the count alone; transModuleReset
    // clears it.
    u32 flushes = 0;
};

TransState g_trans;

// Gives back the vertex copies but keeps the record array and its capacity, so the next frame can
// queue without growing again.
void freeVertices() {
    for (int i = 0; i < g_trans.count; ++i) {
        LIB3D_FREE(g_trans.records[i].vertices);
        g_trans.records[i].vertices = nullptr;
    }
    g_trans.count = 0;
}

// What the spans of one record share.
struct TransSpan {
    u8* const* rows;
    u32* const* zRows;
    int width;
    const u8* shading;
    const u8* blend;
    const u8* fog;  // null without fog
    const u8* texture;
    // Whole-texel coordinates are ANDed with these, so a texture repeats instead of being read
    // outside its size.
    u32 uMask, vMask;
    const u8* mix;  // the colour's 16-level mix table (untextured)
    i32 dither[4][4];
    // Change per pixel to the right. triangle fills these in its own copy of the struct, so one
    // triangle's values never reach the next.
    i32 dz, dshade, du, dv;
};

struct SpanStart {
    int x0, x1;
    u32 z;
    i32 shade, u, v;
};

bool spanStart(const TransSpan& s, const Edge& left, i32 rightX, SpanStart* out) {
    const i64 leftX = left.pos;
    out->x0 = static_cast<int>(std::max<i64>((leftX + 0xFFFF) >> 16, 0));
    out->x1 = static_cast<int>(std::min<i64>(static_cast<i64>(rightX) >> 16, s.width - 1));
    if (out->x1 < out->x0) return false;
    // Distance from the exact edge to the first pixel, in 16.16. For an edge at 2.5 it is 0x8000,
    // so half a step is added to each value; for an edge left of the bitmap it also skips the
    // clipped columns.
    const i64 pre = (static_cast<i64>(out->x0) << 16) - leftX;
    out->z = static_cast<u32>(left.z + ((pre * s.dz) >> 16));
    out->shade = static_cast<i32>(left.shade + ((pre * s.dshade) >> 16));
    out->u = static_cast<i32>(left.u + ((pre * s.du) >> 16));
    out->v = static_cast<i32>(left.v + ((pre * s.dv) >> 16));
    return true;
}

// Adds with wrap-around. Signed overflow is undefined in C++, and a steep gradient can overflow
// when the loop steps past the last pixel.
i32 wrapAdd(i32 a, i32 b) { return static_cast<i32>(static_cast<u32>(a) + static_cast<u32>(b)); }

template <bool Fog>
void texturedSpan(const TransSpan& s, int y, const Edge& left, i32 rightX) {
    SpanStart p;
    if (!spanStart(s, left, rightX, &p)) return;
    u8* row = s.rows[y];
    u32* zrow = s.zRows[y];
    for (int x = p.x0; x <= p.x1; ++x) {
        // Depth must be strictly nearer, so a pixel shared by two triangles at equal depth is not
        // blended twice.
        if (zrow[x] > p.z && p.shade >= kLeastShade) {
            const i32 shade = std::min(p.shade, kShadeTop);
            // Texture rows lie 256 bytes apart, hence the shift of v by 8.
            const u32 texel = s.texture[((static_cast<u32>(p.u) >> 16) & s.uMask) +
                                        (((static_cast<u32>(p.v) >> 16) & s.vMask) << 8)];
            // Light first, then blend: the lit texel selects a 256-entry row of the blend table
            // and the old pixel the entry in it. A shade of 1.0 reads column 0x10000 >> 9 = 128.
            const u8 lit = s.shading[(texel << 8) + static_cast<u32>(shade >> 9)];
            const u8 out = s.blend[(static_cast<u32>(lit) << 8) + row[x]];
            row[x] = Fog ? s.fog[out] : out;
            zrow[x] = p.z;
        }
        // The values step at skipped pixels too; otherwise those after a hidden stretch would be
        // shifted.
        p.z += static_cast<u32>(s.dz);
        p.shade = wrapAdd(p.shade, s.dshade);
        p.u = wrapAdd(p.u, s.du);
        p.v = wrapAdd(p.v, s.dv);
    }
}

template <bool Fog>
void plainSpan(const TransSpan& s, int y, const Edge& left, i32 rightX) {
    SpanStart p;
    if (!spanStart(s, left, rightX, &p)) return;
    u8* row = s.rows[y];
    u32* zrow = s.zRows[y];
    const i32* dither = s.dither[y & 3];
    for (int x = p.x0; x <= p.x1; ++x) {
        if (zrow[x] > p.z && p.shade >= kLeastShade) {
            // Times 8 turns the shade into a mix level in 16.16: 1.0 becomes level 8. The dither
            // shifts it by a part of a level before the fraction is cut off, and the clamp holds
            // the result within levels 0 to 15.
            const i32 scaled = std::min(p.shade, kShadeTop) * 8 + dither[x & 3];
            const u32 level = static_cast<u32>(std::clamp(scaled, 0, 0xFFFFF)) >> 16;
            const u8 out = s.mix[(level << 8) + row[x]];
            row[x] = Fog ? s.fog[out] : out;
            zrow[x] = p.z;
        }
        p.z += static_cast<u32>(s.dz);
        p.shade = wrapAdd(p.shade, s.dshade);
    }
}

using TransSpanFunction = void (*)(const TransSpan&, int, const Edge&, i32);

// Shade goes in fourth here, ahead of u and v, while TransVertex keeps it last, so the order of
// the values matters.
EdgePoint edgePoint(const TransVertex& v) { return EdgePoint{v.x, v.y, v.z, v.shade, v.u, v.v}; }

// Draws one triangle in rows from top to bottom. The span data comes by value because the
// gradients are written into it.
void triangle(TransSpan s, TransSpanFunction fill, const TransVertex* a, const TransVertex* b,
              const TransVertex* c, bool textured, int height) {
    // Three compare-and-swap steps order the corners by y: a on top, c at the bottom.
    if (b->y < a->y) std::swap(a, b);
    if (c->y < b->y) std::swap(b, c);
    if (b->y < a->y) std::swap(a, b);
    const TransVertex &t = *a, &m = *b, &bottom = *c;
    const double ym = static_cast<double>(m.y) - t.y, yb = static_cast<double>(bottom.y) - t.y;
    // Twice the signed area, in 16.16 squared. The sign tells on which side the middle corner lies
    // and must survive the widening below, or the gradients would point the wrong way.
    double area =
        (static_cast<double>(m.x) - t.x) * yb - (static_cast<double>(bottom.x) - t.x) * ym;
    if (area == 0.0) return;
    // Less than a square pixel counts as one.
    if (std::abs(area) < kPixelArea) area = area < 0.0 ? -kPixelArea : kPixelArea;
    // Change of a value per pixel in x, from the plane through the three corners. With corners at
    // (0,0), (10,0) and (0,10) pixels and shades 0, 10.0 and 0, the result is 1.0, or 65536. The
    // clamp is needed because converting a double outside the i32 range is undefined.
    auto across = [&](i32 qt, i32 qm, i32 qb) {
        const double d =
            ((static_cast<double>(qm) - qt) * yb - (static_cast<double>(qb) - qt) * ym) * 65536.0 /
            area;
        return static_cast<i32>(std::clamp(d, -2147483648.0, 2147483647.0));
    };
    s.dz = across(t.z, m.z, bottom.z);
    s.dshade = across(t.shade, m.shade, bottom.shade);
    if (textured) {
        s.du = across(t.u, m.u, bottom.u);
        s.dv = across(t.v, m.v, bottom.v);
    }
    // Rows run from the rounded top up to, but not including, the rounded bottom: y from 1.4 to
    // 4.6 draws rows 1 to 4. Triangles that meet at a y therefore do not both draw that row.
    const int firstRow = (t.y + 0x8000) >> 16;
    if (firstRow >= height) return;
    const int start = std::max(firstRow, 0);
    const int middleRow = std::min((m.y + 0x8000) >> 16, height);
    const int lastRow = std::min((bottom.y + 0x8000) >> 16, height);
    Edge longEdge, shortEdge;
    edgeSetup(&longEdge, edgePoint(t), edgePoint(bottom), start, EdgeAxis::AlongY, textured, true);
    edgeSetup(&shortEdge, edgePoint(t), edgePoint(m), start, EdgeAxis::AlongY, textured, true);
    int row = start;
    auto spanRow = [&] {
        // Which edge is on the left is decided anew on each row, and the left one supplies the
        // start values of the span.
        const bool longLeft = longEdge.pos <= shortEdge.pos;
        fill(s, row, longLeft ? longEdge : shortEdge, longLeft ? shortEdge.pos : longEdge.pos);
        edgeStep(&longEdge);
        edgeStep(&shortEdge);
    };
    for (; row < middleRow; ++row) spanRow();
    // The short side changes at the middle corner while the long edge runs on. It is set up at
    // row, not middleRow, because a middle corner above the bitmap leaves row at start.
    edgeSetup(&shortEdge, edgePoint(m), edgePoint(bottom), row, EdgeAxis::AlongY, textured, true);
    for (; row < lastRow; ++row) spanRow();
}

// Decides at flush time whether a record is drawn with its texture. Both drawing paths ask here; a
// polygon whose texels are not available falls back to its plain colour.
bool texturedRecord(const TransPoly& r) {
    return polyGetRenderMode() >= 5 && r.polygon && (r.polygon->flags & 0x3) &&
           textureTexels(r.polygon->texture);
}

void drawSoftware(const TransPoly& r, const View3D* view, bool fog) {
    TransSpan s{};
    s.rows = view->rows;
    s.zRows = view->zRows;
    s.width = view->width;
    s.shading = lib3dShadingTable();
    s.blend = lib3dBlendTable();
    // One remap table serves the whole flush, as last filled by viewBuildFogRemap.
    s.fog = fog ? viewFogRemap() : nullptr;
    const bool textured = texturedRecord(r);
    TransSpanFunction fill;
    if (textured) {
        s.texture = textureTexels(r.polygon->texture);
        s.uMask = r.polygon->uMask;
        s.vMask = r.polygon->vMask;
        fill = fog ? texturedSpan<true> : texturedSpan<false>;
    } else {
        s.mix = color_get_mix_table(r.colour);
        if (!s.mix) return;  // no memory for the colour's table
        // With the flip, a value of 0x1000 becomes -0x7000, half a level lower, so two successive
        // flushes round the same pixel differently.
        const bool flip = g_trans.flushes & 1;
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 4; ++col) {
                const i32 d = kDitherMatrix[row][col] >> 11;
                s.dither[row][col] = flip ? d ^ kDitherFlip : d;
            }
        fill = fog ? plainSpan<true> : plainSpan<false>;
    }
    int order[kScreenPolygonVertices][3];
    const int count = polyFanOrder(r.vertexCount, order);
    for (int i = 0; i < count; ++i)
        triangle(s, fill, &r.vertices[order[i][0]], &r.vertices[order[i][1]],
                 &r.vertices[order[i][2]], textured, view->height);
    // Pairs with color_get_mix_table above.
    if (!textured) color_free_mix_table(r.colour);
}

void drawHardware(const TransPoly& r, const View3D* view) {
    const bool textured = texturedRecord(r);
    u32 rgb = 0xFFFFFF;
    // Textured polygons get white vertices unless they are tinted.
    if (!textured || (r.flags & kScreenTinted)) rgb = hwpolyColourRgb(r.colour);
    // Large enough because transQueuePolygon refuses polygons with more vertices.
    host::TlVertex v[kScreenPolygonVertices];
    for (int k = 0; k < r.vertexCount; ++k) {
        const TransVertex& tv = r.vertices[k];
        host::TlVertex& out = v[k];
        out.sx = static_cast<float>(view->bitmapX) + static_cast<float>(tv.x) / 65536.0f;
        out.sy = static_cast<float>(view->bitmapY) + static_cast<float>(tv.y) / 65536.0f;
        out.sz = static_cast<float>(tv.z) * kHwDepthToUnit;
        out.rhw = 1.0f - out.sz;
        // Shade up to kFixedOne becomes alpha, so 0x8000 gives 127. What lies above it goes into
        // the specular colour as grey, which brightens the polygon instead of making it more
        // opaque.
        i32 s = std::max(tv.shade, 0);
        u32 grey = 0;
        if (s > kFixedOne) {
            grey = std::min<u32>(static_cast<u32>(((static_cast<i64>(s) - kFixedOne) * 255) >> 16),
                                 255);
            s = kFixedOne;
        }
        const u32 alpha = static_cast<u32>((static_cast<i64>(s) * 255) >> 16);
        out.color = (alpha << 24) | rgb;
        out.specular = 0xFF000000 | (grey << 16) | (grey << 8) | grey;
        if (textured) {
            // Texels become fractions of the texture size: u = 32.0 with a mask of 63 gives 0.5.
            out.tu = static_cast<float>(tv.u) / 65536.0f / static_cast<float>(r.polygon->uMask + 1);
            out.tv = static_cast<float>(tv.v) / 65536.0f / static_cast<float>(r.polygon->vMask + 1);
        }
    }
    if (!textured) {
        hwpolyFanTranslucent(v, r.vertexCount);
        return;
    }
    TextureImage image;
    image.id = r.polygon->textureData;
    image.width = r.polygon->uMask + 1;
    image.height = r.polygon->vMask + 1;
    image.pitch = kTexturePitch;
    image.pixels = textureTexels(r.polygon->texture);
    hwpolyFanTexturedTranslucent(v, r.vertexCount, &image);
}

}  // namespace

void transQueuePolygon(const ScreenPolygon& polygon) {
    const View3D* view = viewCurrent();
    if (!view || !view->pixels || polygon.vertexCount > kScreenPolygonVertices) return;
    if (g_trans.count == g_trans.capacity) {
        g_trans.capacity += kGrowth;
        // Growing may move the array, so references to records do not outlive the next call.
        g_trans.records = static_cast<TransPoly*>(LIB3D_REALLOC(
            g_trans.records, sizeof(TransPoly) * static_cast<size_t>(g_trans.capacity)));
    }
    TransPoly& r = g_trans.records[g_trans.count++];
    for (int i = 0; i < kScreenPolygonVertices; ++i) r.indices[i] = static_cast<u32>(i);
    r.polygon = polygon.polygon;
    r.colour = polygon.colour;
    r.flags = polygon.flags;
    r.depth = polygon.depth;
    r.vertexCount = polygon.vertexCount;
    // Room for at least one vertex, so that a zero-byte block is never requested.
    r.vertices = static_cast<TransVertex*>(
        LIB3D_MALLOC(sizeof(TransVertex) * std::max<size_t>(polygon.vertexCount, 1)));
    // The polygon holds indexes into a shared vertex buffer; copying the values now frees the
    // record from later changes to it.
    const ProjectedVertex* buffer = polyVertexBuffer();
    for (int k = 0; k < polygon.vertexCount; ++k) {
        const ProjectedVertex& v = buffer[polygon.vertices[k]];
        r.vertices[k] = TransVertex{v.sx, v.sy, v.depth, v.u, v.v, v.shade};
    }
}

void transFlush() {
    // Counted before the checks, so a flush that draws nothing also changes the dither phase.
    ++g_trans.flushes;
    const View3D* view = viewCurrent();
    if (!g_trans.records || !view || !view->rows || !view->zRows) {
        // The queue is emptied even when nothing can be drawn, so old records do not show up in a
        // later frame.
        freeVertices();
        return;
    }
    const bool fog = view->fogColour != 0;
    // Sorting moves whole records, and each vertex pointer travels with its own. Records of equal
    // depth come out in no fixed order.
    std::sort(g_trans.records, g_trans.records + g_trans.count,
              [](const TransPoly& a, const TransPoly& b) { return transCompareDepth(a, b) < 0; });
    const bool hardware = hwpolyIsActive() != 0;
    for (int i = 0; i < g_trans.count; ++i) {
        const TransPoly& r = g_trans.records[i];
        if (r.vertexCount >= 3) {
            if (hardware)
                drawHardware(r, view);
            else
                drawSoftware(r, view, fog);
        }
    }
    freeVertices();
}

void transReset() { freeVertices(); }

// The vertices go first, since the records hold the only pointers to them. With a null array and
// zero capacity, the next polygon starts a new array.
void transFree() {
    freeVertices();
    LIB3D_FREE(g_trans.records);
    g_trans.records = nullptr;
    g_trans.capacity = 0;
}

// With a at 100 and b at 300 the result is 1, so b is drawn first. Equal depths must give 0 for
// the ordering that std::sort requires.
int transCompareDepth(const TransPoly& a, const TransPoly& b) {
    // b.depth - a.depth without overflow.
    return b.depth > a.depth ? 1 : b.depth < a.depth ? -1 : 0;
}

// The pointer holds until the queue grows or is freed.
const TransPoly* transRecords(int* count) {
    *count = g_trans.count;
    return g_trans.records;
}

int transCapacity() { return g_trans.capacity; }
u32 transFlushCount() { return g_trans.flushes; }

void transModuleReset() {
    // Must follow transFree, as it overwrites the pointer to the storage.
    transFree();
    g_trans = TransState{};
}

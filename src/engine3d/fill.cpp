/*
 * Draws projected polygons and lines, either into the current view's 8-bit rows with its depth
 * rows or through the Direct3D device when hwpolyIsActive says so. polyFill picks a fill by
 * routine; a fill reads the shared projected vertex buffer by index and either cuts the polygon
 * into triangles for span functions or builds one fan in g_fan for the device. Line calls reduce
 * to a LineSpec and two screen points, are clipped to the view, then go to softwareLine or
 * hardwareLine. polyFillSkipEmptyFan may run just before a fill and leaves the fan's positions in
 * g_fan, so the fill must be given the same ScreenPolygon object.
 */
#include "engine3d/fill.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "engine3d/bitmap.h"
#include "engine3d/d3dtexcache.h"
#include "engine3d/hwpoly.h"
#include "engine3d/lib3d.h"
#include "engine3d/object.h"
#include "engine3d/span.h"
#include "engine3d/texture.h"
#include "engine3d/trans.h"
#include "engine3d/view.h"
#include "krx/gfx/screen.h"

namespace {

EdgePoint edgePoint(const ProjectedVertex& v) {
    return EdgePoint{v.sx, v.sy, v.depth, v.shade, v.u, v.v};
}

// Selects which steps across are worked out: depth in all cases, shade from Shaded up, u and v for
// Textured only.
enum class Values { Flat, Shaded, Textured };

// One software triangle: rows from the top vertex's row, the long edge
// against the two short ones, constant steps across.
void triangle(SpanContext context, SpanFunction fill, const ProjectedVertex* a,
              const ProjectedVertex* b, const ProjectedVertex* c, Values values, int height) {
    // Three compare-and-swap steps sort the pointers by sy, so a is the top vertex and c the
    // bottom one; equal heights keep their order.
    if (b->sy < a->sy) std::swap(a, b);
    if (c->sy < b->sy) std::swap(b, c);
    if (b->sy < a->sy) std::swap(a, b);
    const ProjectedVertex &t = *a, &m = *b, &bottom = *c;
    // Rounds 16.16 to the nearest row: 2.25 gives row 2 and 2.5 gives row 3. The last row is
    // rounded the same way but left out of the loops, so triangles that meet at a vertex height do
    // not both draw that row.
    const int firstRow = (t.sy + 0x8000) >> 16;
    if (firstRow >= height) return;
    // Doubles hold the products of two 16.16 differences, which would not fit in 32 bits.
    const double ym = static_cast<double>(m.sy) - t.sy, yb = static_cast<double>(bottom.sy) - t.sy;
    // Twice the signed area. With y growing downwards it is positive when the middle vertex lies
    // right of the long edge: top (0,0), middle (10,5), bottom (0,10) gives 10*10 - 0*5 = 100.
    const double area =
        (static_cast<double>(m.sx) - t.sx) * yb - (static_cast<double>(bottom.sx) - t.sx) * ym;
    // Vertices on one line enclose nothing, and the steps below divide by this value.
    if (area == 0.0) return;
    // Steps per pixel across: the plane of each value over the triangle.
    auto across = [&](i32 qt, i32 qm, i32 qb) {
        // The factor 65536 cancels the one 16.16 scale left over from the division, giving a step
        // per whole pixel. In the 10 by 10 example above, a value of 0 at top and bottom and 20 at
        // the middle gives (20*10 - 0*5) / 100 = 2 per pixel.
        const double d =
            ((static_cast<double>(qm) - qt) * yb - (static_cast<double>(qb) - qt) * ym) * 65536.0 /
            area;
        // A sliver has a tiny area and so can have a huge step; converting a double outside the
        // i32 range would be undefined.
        return static_cast<i32>(std::clamp(d, -2147483648.0, 2147483647.0));
    };
    // The context was taken by value, so these steps belong to this triangle alone and the
    // caller's context can serve the next one of the fan.
    context.dz = across(t.depth, m.depth, bottom.depth);
    if (values != Values::Flat) context.dshade = across(t.shade, m.shade, bottom.shade);
    if (values == Values::Textured) {
        context.du = across(t.u, m.u, bottom.u);
        context.dv = across(t.v, m.v, bottom.v);
    }
    const bool textured = values == Values::Textured;
    // Rows above the view are skipped by starting the edges at row 0, not by stepping through
    // them.
    const int start = std::max(firstRow, 0);
    // This may be less than start when the middle vertex is above the view; the first loop then
    // draws nothing.
    const int middleRow = std::min((m.sy + 0x8000) >> 16, height);
    const int lastRow = std::min((bottom.sy + 0x8000) >> 16, height);
    Edge longEdge, shortEdge;
    // The long edge is set up once and stepped in both loops, so it must advance exactly once per
    // row to stay level with the short edge.
    edgeSetup(&longEdge, edgePoint(t), edgePoint(bottom), start, EdgeAxis::AlongY, textured);
    edgeSetup(&shortEdge, edgePoint(t), edgePoint(m), start, EdgeAxis::AlongY, textured);
    // The middle vertex right of the long edge puts the long edge on the left.
    const bool longLeft = area > 0.0;
    int row = start;
    for (; row < middleRow; ++row) {
        // The fill takes the whole left edge, with its depth, shade and texture values, but only
        // the position of the right one; the steps across supply the values in between.
        fill(context, row, longLeft ? longEdge : shortEdge,
             longLeft ? shortEdge.pos : longEdge.pos);
        edgeStep(&longEdge);
        edgeStep(&shortEdge);
    }
    // Set up at the current row and not at middleRow, because the lower short edge may itself
    // begin above the view.
    edgeSetup(&shortEdge, edgePoint(m), edgePoint(bottom), row, EdgeAxis::AlongY, textured);
    for (; row < lastRow; ++row) {
        fill(context, row, longLeft ? longEdge : shortEdge,
             longLeft ? shortEdge.pos : longEdge.pos);
        edgeStep(&longEdge);
        edgeStep(&shortEdge);
    }
}

// The three software triangles: one colour, shades across, texels across.
void polyTriangleFlat(const SpanContext& context, SpanFunction fill, const ProjectedVertex* a,
                      const ProjectedVertex* b, const ProjectedVertex* c, int height) {
    triangle(context, fill, a, b, c, Values::Flat, height);
}
void polyTriangleGouraud(const SpanContext& context, SpanFunction fill, const ProjectedVertex* a,
                         const ProjectedVertex* b, const ProjectedVertex* c, int height) {
    triangle(context, fill, a, b, c, Values::Shaded, height);
}
void polyTriangleTextured(const SpanContext& context, SpanFunction fill, const ProjectedVertex* a,
                          const ProjectedVertex* b, const ProjectedVertex* c, int height) {
    triangle(context, fill, a, b, c, Values::Textured, height);
}

using TriangleRoutine = void (*)(const SpanContext&, SpanFunction, const ProjectedVertex*,
                                 const ProjectedVertex*, const ProjectedVertex*, int);

// The polygon cut into a fan of triangles, each drawn by the routine.
void triangles(const ScreenPolygon& p, const SpanContext& context, SpanFunction fill,
               TriangleRoutine draw) {
    // The view is used without a check: the software fills come here only after softwareContext
    // has succeeded.
    const View3D* view = viewCurrent();
    const ProjectedVertex* buffer = polyVertexBuffer();
    int order[kScreenPolygonVertices][3];
    const int count = polyFanOrder(p.vertexCount, order);
    for (int i = 0; i < count; ++i)
        draw(context, fill, &buffer[p.vertices[order[i][0]]], &buffer[p.vertices[order[i][1]]],
             &buffer[p.vertices[order[i][2]]], view->height);
}

bool softwareContext(SpanContext* context) { return spanContextForView(context, viewCurrent()); }

// ---- lines --------------------------------------------------------------------

enum class LineKind { Shaded, Flat, TwoColour };

// How a line gets its colours. colourB counts only for TwoColour; the other kinds use colour
// alone.
struct LineSpec {
    LineKind kind;
    int colour;
    int colourB;
};

// The colour whose 5-5-5 value lies t of the way from a to b.
u8 blendRgb(int a, int b, i64 step, i64 steps) {
    // A line of a single pixel has no steps to divide by and takes the first colour.
    if (steps <= 0) return static_cast<u8>(a);
    const u32 ca = lib3dColourToRgb15(static_cast<u32>(a));
    const u32 cb = lib3dColourToRgb15(static_cast<u32>(b));
    u32 out = 0;
    for (int shift : {10, 5, 0}) {
        const i64 va = (ca >> shift) & 31, vb = (cb >> shift) & 31;
        // Each 5-bit channel is blended on its own, and the division drops the fraction towards a:
        // from 10 to 20 at step 1 of 4 gives 10 + 10/4 = 12, from 20 to 10 gives 18. With step
        // between 0 and steps the result stays between the two channels.
        out |= static_cast<u32>((va + (vb - va) * step / steps) & 31) << shift;
    }
    return lib3dColourFromRgb15(out);
}

// Steps a clipped line pixel by pixel (Bresenham along the major axis, the
// depth and shade by the edge set-up's steps) and calls plot(x, y, depth,
// shade, index, count) for each pixel.
template <typename Plot>
void stepLine(ScreenPoint a, i32 shadeA, ScreenPoint b, i32 shadeB, Plot plot) {
    int xa = (a.x + 0x8000) >> 16, ya = (a.y + 0x8000) >> 16;
    int xb = (b.x + 0x8000) >> 16, yb = (b.y + 0x8000) >> 16;
    // The longer extent becomes the major axis, so the line has one pixel per major step and no
    // gaps; a tie goes to x.
    const bool alongX = std::abs(xb - xa) >= std::abs(yb - ya);
    bool swapped = false;
    // Step toward growing major coordinates.
    if ((alongX && xb < xa) || (!alongX && yb < ya)) {
        std::swap(a, b);
        std::swap(shadeA, shadeB);
        std::swap(xa, xb);
        std::swap(ya, yb);
        // Remembered so that index still counts from the caller's first end; without it a
        // two-colour line drawn backwards would exchange its colours.
        swapped = true;
    }
    const int dMajor = alongX ? xb - xa : yb - ya;
    const int dMinor = alongX ? yb - ya : xb - xa;
    const int minorStep = dMinor < 0 ? -1 : 1;
    const int minorRun = std::abs(dMinor);
    Edge e;
    edgeSetup(&e, EdgePoint{a.x, a.y, a.z, shadeA, 0, 0}, EdgePoint{b.x, b.y, b.z, shadeB, 0, 0},
              alongX ? xa : ya, alongX ? EdgeAxis::AlongX : EdgeAxis::AlongY, false);
    int major = alongX ? xa : ya;
    int minor = alongX ? ya : xa;
    // Starting at half the major length centres the minor steps. From (0,0) to (4,2) the error
    // starts at 2 and the pixels are (0,0), (1,0), (2,1), (3,1), (4,2). minorRun never exceeds
    // dMajor, so one minor step per pixel is enough.
    int error = dMajor / 2;
    // Both ends are included, so a line whose ends round to the same pixel still plots it once,
    // with count 0.
    for (int i = 0; i <= dMajor; ++i) {
        const int index = swapped ? dMajor - i : i;
        if (alongX)
            plot(major, minor, static_cast<u32>(e.z), e.shade, index, dMajor);
        else
            plot(minor, major, static_cast<u32>(e.z), e.shade, index, dMajor);
        ++major;
        error -= minorRun;
        if (error < 0) {
            minor += minorStep;
            error += dMajor;
        }
        edgeStep(&e);
    }
}

// Only Shaded looks at the shade, and only TwoColour at index and count.
u8 lineColour(const LineSpec& spec, i32 shade, int index, int count) {
    switch (spec.kind) {
        case LineKind::Shaded:
            return lib3dShadeColour(static_cast<u32>(spec.colour), shadeTableLevel(shade));
        case LineKind::Flat:
            return static_cast<u8>(spec.colour);
        case LineKind::TwoColour:
            break;
    }
    return blendRgb(spec.colour, spec.colourB, index, count);
}

// Marks the box around both ends for redraw, rounding them as stepLine does. grow widens it on all
// sides, for lines whose exact pixels the device chooses.
void markLine(const ScreenPoint& a, const ScreenPoint& b, int grow) {
    const int xa = (a.x + 0x8000) >> 16, ya = (a.y + 0x8000) >> 16;
    const int xb = (b.x + 0x8000) >> 16, yb = (b.y + 0x8000) >> 16;
    bitmapMarkRedraw(std::min(xa, xb) - grow, std::min(ya, yb) - grow, std::max(xa, xb) + grow,
                     std::max(ya, yb) + grow);
}

void softwareLine(const ScreenPoint& a, i32 shadeA, const ScreenPoint& b, i32 shadeB,
                  const LineSpec& spec) {
    View3D* view = viewCurrent();
    // Both the colour rows and the depth rows are needed, since each pixel is tested against its
    // depth before it is written.
    if (!view || !view->rows || !view->zRows) return;
    ScreenPoint ca, cb;
    i32 sa, sb;
    // Clipping also makes the unchecked row and column access below valid: clipped ends round to
    // pixels inside the view, and so does everything between them.
    if (!polyClipScreenLine(a, shadeA, b, shadeB, &ca, &sa, &cb, &sb)) return;
    stepLine(ca, sa, cb, sb, [&](int x, int y, u32 depth, i32 shade, int index, int count) {
        u32& z = view->zRows[y][x];
        // A smaller depth is nearer. At equal depth the pixel already there stays, so the first
        // one drawn wins.
        if (z <= depth) return;
        z = depth;
        view->rows[y][x] = lineColour(spec, shade, index, count);
    });
    markLine(ca, cb, 0);
}

void hwPosition(const View3D* view, const ProjectedVertex& v, host::TlVertex& out) {
    // Adds the view's place in the back buffer to the 16.16 position: bitmapX 100 and sx 0x18000
    // give 101.5. The fraction is kept for the device.
    out.sx = static_cast<float>(view->bitmapX) + static_cast<float>(v.sx) / 65536.0f;
    out.sy = static_cast<float>(view->bitmapY) + static_cast<float>(v.sy) / 65536.0f;
}

// Everything of a device vertex but its position.
void hwShade(const ProjectedVertex& v, u32 rgb, host::TlVertex& out) {
    i32 s = v.shade;
    u32 grey = 0;
    // Shade up to kFixedOne darkens the colour; the excess goes into the specular colour as grey,
    // which the device adds on top. An excess of 0x8000 gives (0x8000 * 255) >> 16 = 127.
    if (s > kFixedOne) {
        grey = static_cast<u32>(((static_cast<i64>(s) - kFixedOne) * 255) >> 16);
        s = kFixedOne;
    }
    if (s < 0) s = 0;
    const u32 r = (((rgb >> 16) & 0xFF) * static_cast<u32>(s)) >> 16;
    const u32 g = (((rgb >> 8) & 0xFF) * static_cast<u32>(s)) >> 16;
    const u32 b = ((rgb & 0xFF) * static_cast<u32>(s)) >> 16;
    out.sz = static_cast<float>(v.depth) * kHwDepthToUnit;
    // Nearer vertices, with smaller sz, get the larger rhw.
    out.rhw = 1.0f - out.sz;
    out.color = (r << 16) | (g << 8) | b;
    grey = std::min<u32>(grey, 255);
    // In Direct3D the alpha of a transformed vertex's specular colour is the fog factor; 0xFF
    // means no fog.
    out.specular = 0xFF000000 | (grey << 16) | (grey << 8) | grey;
    out.tu = 0;
    out.tv = 0;
}

host::TlVertex hwVertex(const View3D* view, const ProjectedVertex& v, u32 rgb) {
    host::TlVertex out;
    hwPosition(view, v, out);
    hwShade(v, rgb, out);
    return out;
}

// The fan's vertices but their positions.
void hwShadeFan(const ScreenPolygon& p, int colour, bool textured, u32 uMask, u32 vMask,
                host::TlVertex* out) {
    const ProjectedVertex* buffer = polyVertexBuffer();
    const u32 rgb = hwpolyColourRgb(colour);
    for (int k = 0; k < p.vertexCount; ++k) {
        const ProjectedVertex& v = buffer[p.vertices[k]];
        hwShade(v, rgb, out[k]);
        if (textured) {
            // Turns 16.16 texels into the device's 0 to 1 range across the texture: with uMask 63
            // the width is 64, so u at 32.0 becomes 0.5.
            out[k].tu = static_cast<float>(v.u) / 65536.0f / static_cast<float>(uMask + 1);
            out[k].tv = static_cast<float>(v.v) / 65536.0f / static_cast<float>(vMask + 1);
        }
    }
}

// The fan handed to the device, reused by every polygon: a fresh array of
// kScreenPolygonVertices vertices each time costs more to set up than the
// few vertices a polygon has.
host::TlVertex g_fan[kScreenPolygonVertices];

// The polygon whose fan's positions polyFillSkipEmptyFan placed in g_fan,
// found that the device may draw them; it is filled next.
const ScreenPolygon* g_fanPlaced = nullptr;

// Places the fan's positions in g_fan; false when the device can draw
// nothing from them.
bool placePositions(const View3D* view, const ScreenPolygon& p) {
    const ProjectedVertex* buffer = polyVertexBuffer();
    // Only the positions are written here; the other fields of g_fan keep an earlier polygon's
    // values until hwShadeFan runs.
    for (int k = 0; k < p.vertexCount; ++k) hwPosition(view, buffer[p.vertices[k]], g_fan[k]);
    return hwpolyFanMayDraw(g_fan, p.vertexCount) != 0;
}

// Places the polygon's fan in g_fan for the device; false when the device
// can draw nothing from it. Most facets of a distant model lie between pixel
// centres: the positions are placed first and the rest only when needed.
bool placeFan(const ScreenPolygon& p, int colour, bool textured, u32 uMask, u32 vMask) {
    const View3D* view = viewCurrent();
    if (!view) {
        // Without a view the fan is filled with zeroed vertices and still counts as placed.
        polyToHwVertices(p, colour, textured, uMask, vMask, g_fan);
        return true;
    }
    // Reads the mark and clears it in one go, so a placement serves one fill only. If another
    // polygon is filled in between, the mark is gone and the first one places its positions again.
    const bool placed = std::exchange(g_fanPlaced, nullptr) == &p;
    if (!placed && !placePositions(view, p)) return false;
    hwShadeFan(p, colour, textured, uMask, vMask, g_fan);
    return true;
}

// A clipped line on the Direct3D path: as line primitives when the device
// has them, else stepped into the locked back buffer against its depths.
void hardwareLine(const ScreenPoint& ca, i32 sa, const ScreenPoint& cb, i32 sb,
                  const LineSpec& spec) {
    const View3D* view = viewCurrent();
    if (!view) return;
    if (hwpolyHasLines()) {
        ProjectedVertex ends[2] = {};
        ends[0].sx = ca.x, ends[0].sy = ca.y, ends[0].depth = ca.z, ends[0].shade = sa;
        ends[1].sx = cb.x, ends[1].sy = cb.y, ends[1].depth = cb.z, ends[1].shade = sb;
        const bool full = spec.kind != LineKind::Shaded;
        // Full shade makes hwShade pass the colour through unchanged, which Flat and TwoColour
        // lines need.
        if (full) ends[0].shade = ends[1].shade = kFixedOne;
        const int colourB = spec.kind == LineKind::TwoColour ? spec.colourB : spec.colour;
        const host::TlVertex v[2] = {hwVertex(view, ends[0], hwpolyColourRgb(spec.colour)),
                                     hwVertex(view, ends[1], hwpolyColourRgb(colourB))};
        // Two-colour lines also take the Gouraud call, since the device has to blend between the
        // ends' colours.
        if (spec.kind == LineKind::Flat)
            hwpolyLinesFlat(v, 2);
        else
            hwpolyLinesGouraud(v, 2);
        markLine(ca, cb, 1);
        return;
    }
    // When the lock fails nothing is drawn and nothing is marked for redraw.
    if (!hwpolyLockBackBuffer(1)) return;
    int pitch = 0, zPitch = 0;
    u16* back = hwpolyBackBuffer(&pitch);
    u16* zb = hwpolyZBuffer(&zPitch);
    const int w = hwpolyBackBufferWidth(), h = hwpolyBackBufferHeight();
    stepLine(ca, sa, cb, sb, [&](int x, int y, u32 depth, i32 shade, int index, int count) {
        const int bx = view->bitmapX + x, by = view->bitmapY + y;
        // The line was clipped to the view, not to the back buffer, and the view's offset may
        // carry a pixel outside it. The return leaves out this pixel only; the line goes on.
        if (bx < 0 || by < 0 || bx >= w || by >= h) return;
        u16& z = hwpolyRow(zb, zPitch, by)[bx];
        // Brings a 31-bit depth down to the 16-bit depth buffer: 0x40000000 becomes 0x8000 and
        // 0x7FFFFFFF becomes 0xFFFF.
        const u16 d16 = static_cast<u16>(depth >> 15);
        if (d16 >= z) return;
        z = d16;
        // lineColour gives an 8-bit palette colour, which the table turns into a 16-bit back
        // buffer pixel.
        hwpolyRow(back, pitch, by)[bx] = video_pixel_table[lineColour(spec, shade, index, count)];
    });
    hwpolyUnlockBackBuffer();
    markLine(ca, cb, 0);
}

// A line between two projected vertices on the Direct3D path.
void polyLineHw(u32 ia, u32 ib, const LineSpec& spec) {
    const ProjectedVertex* buffer = polyVertexBuffer();
    const ProjectedVertex& va = buffer[ia];
    const ProjectedVertex& vb = buffer[ib];
    ScreenPoint ca, cb;
    i32 sa, sb;
    if (!polyClipScreenLine(ScreenPoint{va.sx, va.sy, va.depth}, va.shade,
                            ScreenPoint{vb.sx, vb.sy, vb.depth}, vb.shade, &ca, &sa, &cb, &sb))
        return;
    hardwareLine(ca, sa, cb, sb, spec);
}

// Null for a missing polygon, so a non-null result also tells the callers that the polygon may be
// dereferenced.
u8* textureOf(const Polygon3D* polygon) {
    return polygon ? textureTexels(polygon->texture) : nullptr;
}

// The image a textured polygon's fan hands to the device.
TextureImage textureImageOf(const Polygon3D* polygon, u8* texels) {
    // Fields not set here keep their defaults: 8-bit texels, the default palette and the opaque
    // format kind. The pixels are pointed to, not copied, so the texels must outlive the image.
    TextureImage image;
    image.id = polygon->textureData;
    image.width = polygon->uMask + 1;
    image.height = polygon->vMask + 1;
    image.pitch = kTexturePitch;
    image.pixels = texels;
    return image;
}

// What a fill sends the device for a fan it refuses: its shading and, when
// textured, its image.
void sendSkippedFan(FillRoutine routine, const ScreenPolygon& p, const TextureImage* image) {
    // Textured fans count as Gouraud here, because their vertices carry shades as well.
    hwpolySkipFan(p.vertexCount,
                  routine == FillRoutine::Flat ? host::kShadeFlat : host::kShadeGouraud, image);
}

}  // namespace

// Cuts a convex fan of n vertices into n - 2 triangles by working inwards from both ends, not from
// one shared corner. For n = 6 the order is (5,0,1), (5,1,2), (4,5,2), (4,2,3), all wound the same
// way. Fewer than three vertices write nothing and return 0; otherwise the array needs room for n
// - 2 rows.
int polyFanOrder(int n, int (*triangles)[3]) {
    if (n < 3) return 0;
    int low = 0, high = n - 1;
    int count = 0;
    triangles[count][0] = high, triangles[count][1] = low, triangles[count][2] = low + 1;
    ++count;
    ++low;
    // Odd rounds use up a vertex at the low end, even rounds one at the high end.
    for (int i = 1; count < n - 2; ++i) {
        if (i % 2 == 1) {
            triangles[count][0] = high, triangles[count][1] = low, triangles[count][2] = low + 1;
            ++low;
        } else {
            triangles[count][0] = high - 1, triangles[count][1] = high, triangles[count][2] = low;
            --high;
        }
        ++count;
    }
    return count;
}

void polyFillNone(const ScreenPolygon&) {}

void polyFillDots(const ScreenPolygon& p) {
    View3D* view = viewCurrent();
    if (!view || !view->rows || !view->zRows) return;
    const ProjectedVertex* buffer = polyVertexBuffer();
    for (int k = 0; k < p.vertexCount; ++k) {
        const ProjectedVertex& v = buffer[p.vertices[k]];
        const int x = (v.sx + 0x8000) >> 16, y = (v.sy + 0x8000) >> 16;
        // The vertices come straight from the projection buffer and may lie outside the view, so
        // each one is checked before its row is touched.
        if (x < 0 || y < 0 || x >= view->width || y >= view->height) continue;
        u32& z = view->zRows[y][x];
        if (z <= static_cast<u32>(v.depth)) continue;
        z = static_cast<u32>(v.depth);
        view->rows[y][x] = lib3dShadeColour(p.colour, shadeTableLevel(v.shade));
    }
}

void polyFillOutline(const ScreenPolygon& p) {
    const bool unshaded = !lib3dColourShadeable(p.colour);
    // The modulo joins the last vertex back to the first. Each side chooses between device and
    // software by itself, and colours without shades are drawn flat.
    for (int k = 0; k < p.vertexCount; ++k)
        polyLineShaded(p.vertices[k], p.vertices[(k + 1) % p.vertexCount], p.colour, unshaded);
}

void polyFillFlat(const ScreenPolygon& p) {
    if (hwpolyIsActive()) {
        // A fan that cannot draw anything is still reported to the device, in place of the draw
        // call.
        if (placeFan(p, p.colour, false, 0, 0))
            hwpolyFanFlat(g_fan, p.vertexCount);
        else
            sendSkippedFan(FillRoutine::Flat, p, nullptr);
        return;
    }
    SpanContext context;
    if (!softwareContext(&context)) return;
    // One shade for the whole polygon, so the colour is looked up once here and the spans need no
    // shade steps.
    context.colour = lib3dShadeColour(p.colour, shadeTableLevel(p.shade));
    triangles(p, context, spanFlatFor(context.fog != nullptr), polyTriangleFlat);
}

void polyFillGouraud(const ScreenPolygon& p) {
    if (hwpolyIsActive()) {
        if (placeFan(p, p.colour, false, 0, 0))
            hwpolyFanGouraud(g_fan, p.vertexCount);
        else
            sendSkippedFan(FillRoutine::Gouraud, p, nullptr);
        return;
    }
    SpanContext context;
    if (!softwareContext(&context)) return;
    // The colour goes in unshaded, because the shade changes across each row.
    context.colour = p.colour;
    triangles(p, context, spanGouraudFor(context.fog != nullptr), polyTriangleGouraud);
}

void polyFillTextured(const ScreenPolygon& p) {
    const Polygon3D* polygon = p.polygon;
    u8* texels = textureOf(polygon);
    // Without texels nothing is drawn on either path. Past this point the polygon is known to be
    // non-null.
    if (!texels) return;
    const bool tinted = (p.flags & kScreenTinted) != 0;
    // An untinted texture is lit as if it had the reference colour; on the device this becomes the
    // vertex colour that the shade scales.
    const u8 tint = tinted ? p.colour : lib3dReferenceColour();
    if (hwpolyIsActive()) {
        const TextureImage image = textureImageOf(polygon, texels);
        if (placeFan(p, tint, true, polygon->uMask, polygon->vMask))
            hwpolyFanTextured(g_fan, p.vertexCount, &image);
        else
            sendSkippedFan(FillRoutine::Textured, p, &image);
        return;
    }
    SpanContext context;
    if (!softwareContext(&context)) return;
    context.colour = tint;
    context.texture = texels;
    context.uMask = polygon->uMask;
    context.vMask = polygon->vMask;
    triangles(p, context, spanTexturedFor(tinted, context.fog != nullptr), polyTriangleTextured);
}

// Runs the chosen fill at once, except for Queue, which passes the polygon to the translucency
// queue instead of drawing it.
void polyFill(FillRoutine routine, const ScreenPolygon& p) {
    switch (routine) {
        case FillRoutine::None:
            polyFillNone(p);
            break;
        case FillRoutine::Dots:
            polyFillDots(p);
            break;
        case FillRoutine::Outline:
            polyFillOutline(p);
            break;
        case FillRoutine::Flat:
            polyFillFlat(p);
            break;
        case FillRoutine::Gouraud:
            polyFillGouraud(p);
            break;
        case FillRoutine::Textured:
            polyFillTextured(p);
            break;
        case FillRoutine::Queue:
            transQueuePolygon(p);
            break;
    }
}

// Tests ahead of the fill whether the device would draw anything. True means the polygon is
// finished, its skip already sent, and must not be filled as well; false means the caller still
// has to fill it, including when no test was possible: software drawing, no view, no texels or
// another routine.
bool polyFillSkipEmptyFan(const ScreenPolygon& p, FillRoutine routine) {
    // Cleared before any early return, so a mark from an earlier polygon cannot match a reused
    // address.
    g_fanPlaced = nullptr;
    if (!hwpolyIsActive()) return false;
    u8* texels = nullptr;
    if (routine == FillRoutine::Textured) {
        texels = textureOf(p.polygon);
        if (!texels) return false;
    } else if (routine != FillRoutine::Flat && routine != FillRoutine::Gouraud) {
        return false;
    }
    const View3D* view = viewCurrent();
    if (!view) return false;
    if (placePositions(view, p)) {
        // Identifies the polygon by address; placeFan then skips placing and testing the positions
        // a second time.
        g_fanPlaced = &p;
        return false;
    }
    if (texels) {
        const TextureImage image = textureImageOf(p.polygon, texels);
        sendSkippedFan(routine, p, &image);
    } else {
        sendSkippedFan(routine, p, nullptr);
    }
    return true;
}

// Writes complete vertices to out, which must hold p.vertexCount of them, without asking whether
// the device would draw them.
void polyToHwVertices(const ScreenPolygon& p, int colour, bool textured, u32 uMask, u32 vMask,
                      host::TlVertex* out) {
    const View3D* view = viewCurrent();
    if (!view) {
        std::fill(out, out + p.vertexCount, host::TlVertex{});
        return;
    }
    const ProjectedVertex* buffer = polyVertexBuffer();
    for (int k = 0; k < p.vertexCount; ++k) hwPosition(view, buffer[p.vertices[k]], out[k]);
    hwShadeFan(p, colour, textured, uMask, vMask, out);
}

void polyLineShaded(u32 a, u32 b, int colour, bool unshaded) {
    const LineSpec spec{unshaded ? LineKind::Flat : LineKind::Shaded, colour, colour};
    if (hwpolyIsActive()) {
        polyLineHw(a, b, spec);
        return;
    }
    const ProjectedVertex* buffer = polyVertexBuffer();
    const ProjectedVertex* va = &buffer[a];
    const ProjectedVertex* vb = &buffer[b];
    // Puts the upper end first, so an edge shared by two polygons is clipped and stepped from the
    // same end whichever way each names it, unless both ends are level.
    if (vb->sy < va->sy) std::swap(va, vb);
    softwareLine(ScreenPoint{va->sx, va->sy, va->depth}, va->shade,
                 ScreenPoint{vb->sx, vb->sy, vb->depth}, vb->shade, spec);
}

void polyLineTwoColour(u32 a, u32 b, int colourA, int colourB) {
    const LineSpec spec{LineKind::TwoColour, colourA, colourB};
    if (hwpolyIsActive()) {
        polyLineHw(a, b, spec);
        return;
    }
    const ProjectedVertex* buffer = polyVertexBuffer();
    const ProjectedVertex& va = buffer[a];
    const ProjectedVertex& vb = buffer[b];
    // The ends are not sorted by height here, because colourA belongs to a and colourB to b.
    softwareLine(ScreenPoint{va.sx, va.sy, va.depth}, va.shade, ScreenPoint{vb.sx, vb.sy, vb.depth},
                 vb.shade, spec);
}

void polyDrawScreenLine(const ScreenPoint& a, i32 shadeA, const ScreenPoint& b, i32 shadeB,
                        int colour) {
    const LineSpec spec{LineKind::Shaded, colour, colour};
    // In a Direct3D frame the view is drawn in the back buffer: the 8-bit
    // bitmap is not shown.
    if (!hwpolyIsActive()) return softwareLine(a, shadeA, b, shadeB, spec);
    ScreenPoint ca, cb;
    i32 sa, sb;
    if (polyClipScreenLine(a, shadeA, b, shadeB, &ca, &sa, &cb, &sb))
        hardwareLine(ca, sa, cb, sb, spec);
}

// Clips a line to the view by outcodes. Returns 0 when nothing is left, and then the outputs are
// not written; 1 when an end was moved; 2 when the line was inside already.
int polyClipScreenLine(const ScreenPoint& a, i32 shadeA, const ScreenPoint& b, i32 shadeB,
                       ScreenPoint* outA, i32* outShadeA, ScreenPoint* outB, i32* outShadeB) {
    const View3D* view = viewCurrent();
    if (!view || view->width <= 0 || view->height <= 0) return 0;
    // The limit is the last pixel's own coordinate, not the view's width, so a clipped end cannot
    // round up to a column outside. 64 bits are used because the products below exceed 32.
    const i64 maxX = static_cast<i64>(view->width - 1) << 16;
    const i64 maxY = static_cast<i64>(view->height - 1) << 16;
    i64 x[2] = {a.x, b.x}, y[2] = {a.y, b.y};
    // One bit for each side: 1 left, 2 right, 4 above, 8 below; 0 means inside.
    auto code = [&](int i) {
        return (x[i] < 0 ? 1 : 0) | (x[i] > maxX ? 2 : 0) | (y[i] < 0 ? 4 : 0) |
               (y[i] > maxY ? 8 : 0);
    };
    bool moved = false;
    // Each move puts an end on a border, so a few rounds always settle it.
    for (int round = 0; round < 8; ++round) {
        const int ca = code(0), cb = code(1);
        if (!(ca | cb)) break;
        // A bit set in both codes puts both ends beyond the same side, so no part of the line can
        // be visible.
        if (ca & cb) return 0;
        const int i = ca ? 0 : 1, o = 1 - i;
        const int c = ca ? ca : cb;
        const i64 dx = x[o] - x[i], dy = y[o] - y[i];
        if (c & 3) {
            const i64 edge = (c & 1) ? 0 : maxX;
            // Slides the end along the line to the border: from (-50,0) to (50,100), the first end
            // gets y = 0 + 100 * 50 / 100 = 50 at x = 0. If dx were zero both ends would share the
            // side bit and be rejected above, so the test only guards the division.
            y[i] += dx ? dy * (edge - x[i]) / dx : 0;
            x[i] = edge;
        } else {
            const i64 edge = (c & 4) ? 0 : maxY;
            x[i] += dy ? dx * (edge - y[i]) / dy : 0;
            y[i] = edge;
        }
        moved = true;
    }
    // Rejects a line that still has an end outside after the last round, as the pixel loops rely
    // on both ends being in the view.
    if (code(0) | code(1)) return 0;
    *outA = ScreenPoint{static_cast<i32>(x[0]), static_cast<i32>(y[0]), a.z};
    *outB = ScreenPoint{static_cast<i32>(x[1]), static_cast<i32>(y[1]), b.z};
    *outShadeA = shadeA;
    *outShadeB = shadeB;
    return moved ? 1 : 2;
}

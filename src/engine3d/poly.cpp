#include "engine3d/poly.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "engine3d/bitmap.h"
#include "engine3d/fill.h"
#include "engine3d/hwpoly.h"
#include "engine3d/lib3d.h"
#include "engine3d/light.h"
#include "engine3d/object.h"
#include "engine3d/span.h"
#include "engine3d/trans.h"
#include "engine3d/view.h"
#include "krx/gfx/screen.h"

namespace {

constexpr int kModes = 7;
constexpr int kKinds = 6;
constexpr i32 kShadeMin = 0x1000;
constexpr i32 kShadeMax = 0x1F000;
constexpr float kVertexLightMin = 0.0625f;
constexpr float kVertexLightMax = 1.9375f;
constexpr double kDepthScale = 4194176.0 * 65536.0;
// Each clip plane adds at most two vertex indices to a polygon.
constexpr int kClipVertices = 12;

using F = FillRoutine;
constexpr FillRoutine kFillTable[kModes][kKinds] = {
    {F::None, F::None, F::None, F::None, F::None, F::None},
    {F::Dots, F::Dots, F::Dots, F::Dots, F::Dots, F::Dots},
    {F::Dots, F::Outline, F::Outline, F::Outline, F::Outline, F::Outline},
    {F::Dots, F::Outline, F::Flat, F::Flat, F::Flat, F::Flat},
    {F::Dots, F::Outline, F::Flat, F::Gouraud, F::Gouraud, F::Queue},
    {F::Dots, F::Outline, F::Flat, F::Gouraud, F::Textured, F::Queue},
    {F::Dots, F::Outline, F::Flat, F::Gouraud, F::Textured, F::Queue},
};

struct DrawnArea {
    i32 minX, minY, maxX, maxY;
    i32 minDepth;
    Point3D viewPosition;
};

struct PolyState {
    int renderMode = 6;
    Matrix3 camera{{1, 0, 0, 0, 1, 0, 0, 0, 1}};  // world to camera
    Point3D cameraPosition{0, 0, 0};
    std::vector<ProjectedVertex> vertices = std::vector<ProjectedVertex>(kClipVertices + 4);
    u32 stamp = 0;
    PolyDispatchHook hook = nullptr;

    // The drawing in progress.
    View3D* view = nullptr;
    u32 flags = 0;
    float far = 0;  // the out-code far limit
    float haze = 0;
    float opacity = 1;
    u32 objectFlags = 0;
    float rootRadius = 0;
    u32 nextFree = 0;
    bool textured = false;
    float baseLight = 0;
    DrawnArea drawn{INT_MAX, INT_MAX, INT_MIN, INT_MIN, INT_MAX, {0, 0, 0}};
};

PolyState g_poly;

// A float to i32 that stays defined for values beyond the range.
i32 toFixed(double v) {
    if (!(v > -2147483648.0)) return INT_MIN;
    if (v >= 2147483647.0) return INT_MAX;
    return static_cast<i32>(v);
}

i32 clampShade(float light) {
    return std::clamp(toFixed(static_cast<double>(light) * 65536.0), kShadeMin, kShadeMax);
}

Point3D sub(const Point3D& a, const Point3D& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Point3D addv(const Point3D& a, const Point3D& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
float dotv(const Point3D& a, const Point3D& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// vecMulMatrix's sums, written here so that they are inlined: a call that
// stores its result for the caller to load costs more than the sums.
Point3D mul(const Matrix3& m, const Point3D& p) {
    const float* r = m.m;
    return {r[0] * p.x + r[1] * p.y + r[2] * p.z, r[3] * p.x + r[4] * p.y + r[5] * p.z,
            r[6] * p.x + r[7] * p.y + r[8] * p.z};
}

Point3D mulTransposed(const Matrix3& m, const Point3D& p) {
    Point3D out;
    vecMulMatrixTransposed(&p, &m, &out);
    return out;
}

// a x b as matrices.
Matrix3 product(const Matrix3& a, const Matrix3& b) {
    Matrix3 out;
    matMultiply(&b, &a, &out);
    return out;
}

u32 outcodeWith(const View3D* v, const Point3D& p, float far) {
    u32 code = 0;
    if (p.x < -v->slopeX * p.z) code |= kOutLeft;
    if (p.x > v->slopeX * p.z) code |= kOutRight;
    if (p.y > v->slopeY * p.z) code |= kOutTop;
    if (p.y < -v->slopeY * p.z) code |= kOutBottom;
    if (p.z < v->nearDistance) code |= kOutNear;
    if (p.z > far) code |= kOutFar;
    return code;
}

// Two doubles divided lane by lane: each quotient is the one a division of
// its own gives, in one instruction where the processor has one.
typedef double Double2 __attribute__((vector_size(16)));

void project(const View3D* v, const Point3D& p, i32* sx, i32* sy, i32* depth) {
    const double z = p.z;
    const Double2 q = Double2{static_cast<double>(p.x), static_cast<double>(p.y)} / Double2{z, z};
    const double x = static_cast<double>(v->scaleX) * q[0] * 65536.0;
    const double y = -static_cast<double>(v->scaleY) * q[1] * 65536.0;
    *sx = static_cast<i32>(static_cast<u32>(toFixed(x)) + (static_cast<u32>(v->centreX) << 16));
    *sy = static_cast<i32>(static_cast<u32>(toFixed(y)) + (static_cast<u32>(v->centreY) << 16));
    *depth = polyDepth(p.z);
}

float polyHazeFactor(const View3D* v, float z, float far) {
    if (v->hazeStart == 1.0f) return 0.0f;
    const float start = v->nearDistance + (far - v->nearDistance) * v->hazeStart;
    if (z < start) return 0.0f;
    if (far <= start) return 1.0f;
    const float h = (z - start) / (far - start);
    return h < 0.0f ? 0.0f : h > 1.0f ? 1.0f : h;
}

void resetDrawn() {
    g_poly.drawn =
        DrawnArea{INT_MAX, INT_MAX, INT_MIN, INT_MIN, INT_MAX, g_poly.drawn.viewPosition};
}

void growDrawn(i32 sx, i32 sy, i32 depth) {
    DrawnArea& d = g_poly.drawn;
    const i32 x = sx >> 16, y = sy >> 16;
    d.minX = std::min(d.minX, x);
    d.maxX = std::max(d.maxX, x);
    d.minY = std::min(d.minY, y);
    d.maxY = std::max(d.maxY, y);
    d.minDepth = std::min(d.minDepth, depth);
}

ProjectedVertex& vertexAt(u32 i) { return g_poly.vertices[i]; }

void projectVertex(ProjectedVertex& v) {
    project(g_poly.view, Point3D{v.x, v.y, v.z}, &v.sx, &v.sy, &v.depth);
    if (g_poly.flags & kDrawBackground) v.depth = kDepthBackground;
    v.projectStamp = g_poly.stamp;
    growDrawn(v.sx, v.sy, v.depth);
}

// ---- one object -------------------------------------------------------------

struct ObjectFrame {
    const Object3D* object;
    Matrix3 toCamera;  // model to camera (pivot removed first)
    Point3D origin;    // the object's world position in camera space
    Point3D eye;       // the camera in the model frame
};

void transformPoint(const ObjectFrame& f, int index) {
    const Object3D* o = f.object;
    ProjectedVertex& v = vertexAt(static_cast<u32>(index));
    if (v.transformStamp == g_poly.stamp) return;
    const Point3D local = sub(o->points[index], o->pivot);
    const Point3D c = addv(mul(f.toCamera, local), f.origin);
    v.x = c.x, v.y = c.y, v.z = c.z;
    v.transformStamp = g_poly.stamp;
    v.outcode = outcodeWith(g_poly.view, c, g_poly.far);
    // The mirror partner (x negated) in the same pass.
    if (!o->mirrorTable) return;
    const i32 partner = o->mirrorTable[index];
    if (partner < 0 || partner == index || partner >= o->pointCount) return;
    ProjectedVertex& w = vertexAt(static_cast<u32>(partner));
    if (w.transformStamp == g_poly.stamp) return;
    const Point3D mirrored{-o->points[index].x - o->pivot.x, local.y, local.z};
    const Point3D d = addv(mul(f.toCamera, mirrored), f.origin);
    w.x = d.x, w.y = d.y, w.z = d.z;
    w.transformStamp = g_poly.stamp;
    w.outcode = outcodeWith(g_poly.view, d, g_poly.far);
}

float hazed(float light) {
    const float h = g_poly.haze;
    return h != 0.0f ? light + (g_poly.view->hazeLevel - light) * h : light;
}

float pointLightOf(const Object3D* o, int index) {
    return o->pointLight ? o->pointLight[index] : 0.0f;
}

constexpr u8 kLitPerVertex = 1;
constexpr u8 kLitFlat = 2;
// Owed the light a front-facing smooth polygon whose fan the device refused
// would have given it: made when a later polygon reuses it.
constexpr u8 kLightOwed = 3;

// A vertex's light per vertex for the front face of polygon p, as
// preparePolygon makes it.
void lightPerVertex(const ObjectFrame& f, const Polygon3D& p, bool back, u32 index,
                    ProjectedVertex& v) {
    const Object3D* o = f.object;
    Point3D pn = o->pointNormals ? o->pointNormals[index] : p.normal;
    if (back) vecNegate(&pn);
    const float diffuse = p.diffuse * g_poly.opacity;
    float l = lightShade(&o->points[index], &pn, &f.eye, diffuse, p.specular) +
              pointLightOf(o, static_cast<int>(index));
    l = hazed(l);
    v.light = std::clamp(l, kVertexLightMin, kVertexLightMax);
    v.lightColour = lightShadeColour();
    v.lightMode = kLitPerVertex;
    // Back faces light with the negated normal: not for reuse.
    v.lightStamp = back ? 0 : g_poly.stamp;
}

// True when the vertex holds a light per vertex of this object's pass for
// reuse, making it first if it is owed.
bool reusableLight(const ObjectFrame& f, u32 index, ProjectedVertex& v) {
    if (v.lightStamp != g_poly.stamp) return false;
    if (v.lightMode == kLightOwed) {
        // (A vertex left from before the stamps wrapped may name no polygon.)
        if (v.lightFrom >= f.object->polygonCount) return false;
        lightPerVertex(f, f.object->polygons[v.lightFrom], false, index, v);
    }
    return v.lightMode == kLitPerVertex;
}

// The texture coordinates of the k-th of the polygon's n vertices in
// drawing order.
void placeTexCoords(const Polygon3D& p, bool back, int n, int k, ProjectedVertex& v) {
    const int at = back ? n - 1 - k : k;
    v.u = toFixed(static_cast<double>(p.texCoords[2 * at]) * 65536.0);
    v.v = toFixed(static_cast<double>(p.texCoords[2 * at + 1]) * 65536.0);
}

// Light, shade and texture coordinates of the polygon's vertices (in
// drawing order); the flat shade; the combined coloured-light mark.
struct Prepared {
    i32 shade;
    u8 mark;
};

Prepared preparePolygon(const ObjectFrame& f, const Polygon3D& p, bool back, const u32* order,
                        int n) {
    const Object3D* o = f.object;
    const bool unlit = (g_poly.flags & kDrawUnlit) != 0;
    const bool perVertex = (p.flags & kPolySmooth) && g_poly.renderMode >= 4;
    const float diffuse = p.diffuse * g_poly.opacity;
    g_poly.baseLight = p.polyLuminosity + o->luminosity;
    Point3D normal = p.normal;
    if (back) vecNegate(&normal);

    Prepared out{0, 0};
    float flat = 0.0f;
    u8 flatMark = 0;
    if (!perVertex) {
        if (!unlit) {
            flat = lightShade(&o->points[p.indices[back ? n - 1 : 0]], &normal, &f.eye, diffuse,
                              p.specular);
            flatMark = lightShadeColour();
        }
        flat = hazed(flat);
        out.shade = clampShade(flat + g_poly.baseLight);
    }
    const u8* blend = lib3dBlendTable();
    for (int k = 0; k < n; ++k) {
        const u32 index = order[k];
        ProjectedVertex& v = vertexAt(index);
        const float pointLight = pointLightOf(o, static_cast<int>(index));
        if (!perVertex) {
            v.light = pointLight + flat;
            v.lightMode = kLitFlat;
            v.lightColour = flatMark;
            v.lightStamp = 0;
        } else if (unlit) {
            v.light = pointLight;
            v.lightColour = 0;
            v.lightStamp = 0;
        } else if (!reusableLight(f, index, v)) {
            lightPerVertex(f, p, back, index, v);
        }
        v.shade = clampShade(v.light + g_poly.baseLight);
        if (g_poly.textured) placeTexCoords(p, back, n, k, v);
        // Coloured light: marks of 0 (no coloured light) are left out.
        if (perVertex && v.lightColour)
            out.mark = out.mark ? blend[(out.mark << 8) | v.lightColour] : v.lightColour;
    }
    if (perVertex)
        out.shade = vertexAt(order[0]).shade;
    else
        out.mark = flatMark;
    return out;
}

// Signed distance to a clip plane; >= 0 inside.
float planeDistance(int plane, const ProjectedVertex& v) {
    const View3D* view = g_poly.view;
    const float sx = view->slopeX == 1.0f ? v.z : view->slopeX * v.z;
    const float sy = view->slopeY == 1.0f ? v.z : view->slopeY * v.z;
    switch (plane) {
        case 0:
            return g_poly.far - v.z;
        case 1:
            return v.z - view->nearDistance;
        case 2:
            return v.x + sx;
        case 3:
            return sx - v.x;
        case 4:
            return sy - v.y;
        default:
            return v.y + sy;
    }
}

constexpr u32 kPlaneBits[6] = {kOutFar, kOutNear, kOutLeft, kOutRight, kOutTop, kOutBottom};

u32 newVertex() {
    const u32 index = g_poly.nextFree++;
    if (index >= g_poly.vertices.size()) g_poly.vertices.resize(index + kClipVertices);
    return index;
}

// Clips the list in place against the planes in the out-code; false when
// nothing is left or the list would pass its bound.
bool clipPolygon(u32* list, int* count, u32 orCode) {
    u32 next[kScreenPolygonVertices + 2];
    for (int plane = 0; plane < 6; ++plane) {
        if (plane == 2 && (g_poly.flags & kDrawProjectEarly))
            for (int k = 0; k < *count; ++k) projectVertex(vertexAt(list[k]));
        if (!(orCode & kPlaneBits[plane])) continue;
        int n = 0;
        u32 prev = list[*count - 1];
        float dPrev = planeDistance(plane, vertexAt(prev));
        for (int k = 0; k < *count; ++k) {
            const u32 cur = list[k];
            const float dCur = planeDistance(plane, vertexAt(cur));
            if ((dPrev >= 0.0f) != (dCur >= 0.0f) && dCur != 0.0f) {
                if (n >= kScreenPolygonVertices) return false;
                const u32 made = newVertex();
                const ProjectedVertex& a = vertexAt(prev);
                const ProjectedVertex& b = vertexAt(cur);
                ProjectedVertex& m = vertexAt(made);
                const float t = dPrev / (dPrev - dCur);
                m = a;
                m.x = a.x + (b.x - a.x) * t;
                m.y = a.y + (b.y - a.y) * t;
                m.z = a.z + (b.z - a.z) * t;
                m.light = a.light + (b.light - a.light) * t;
                if (g_poly.textured) {
                    m.u = toFixed(a.u + (static_cast<double>(b.u) - a.u) * t);
                    m.v = toFixed(a.v + (static_cast<double>(b.v) - a.v) * t);
                }
                m.shade = clampShade(m.light + g_poly.baseLight);
                m.lightColour = dPrev < 0.0f ? a.lightColour : b.lightColour;
                m.projectStamp = 0;
                m.transformStamp = g_poly.stamp;
                m.lightStamp = 0;
                next[n++] = made;
            }
            if (dCur >= 0.0f) {
                if (n >= kScreenPolygonVertices) return false;
                next[n++] = cur;
            }
            prev = cur;
            dPrev = dCur;
        }
        if (n < 3) return false;
        std::copy(next, next + n, list);
        *count = n;
    }
    // Project and hold every vertex inside the view's screen.
    const View3D* view = g_poly.view;
    const i32 halfX = toFixed(static_cast<double>(view->slopeX) * view->scaleX * 65536.0);
    const i32 halfY = toFixed(static_cast<double>(view->slopeY) * view->scaleY * 65536.0);
    const i64 cx = static_cast<i64>(view->centreX) << 16, cy = static_cast<i64>(view->centreY)
                                                               << 16;
    const i64 x0 = cx - halfX, x1 = (cx + halfX) & ~i64{0xFFFF};
    const i64 y0 = cy - halfY, y1 = (cy + halfY) & ~i64{0xFFFF};
    for (int k = 0; k < *count; ++k) {
        ProjectedVertex& v = vertexAt(list[k]);
        projectVertex(v);
        v.sx = static_cast<i32>(std::clamp<i64>(v.sx, x0, x1));
        v.sy = static_cast<i32>(std::clamp<i64>(v.sy, y0, y1));
    }
    return true;
}

void dispatch(const ScreenPolygon& sp) {
    const FillRoutine routine = polyFillRoutine(g_poly.renderMode, sp.kind);
    if (g_poly.hook) {
        g_poly.hook(routine, sp);
        return;
    }
    polyFill(routine, sp);
}

// The screen polygon of the projected list but its shade and tint; the
// drawn area's depth takes its vertices'.
void placePolygon(ScreenPolygon& sp, const Polygon3D& p, const u32* list, int count) {
    std::copy(list, list + count, sp.vertices);
    sp.vertexCount = static_cast<u16>(count);
    sp.polygon = &p;
    sp.colour = p.colour;
    sp.flags = p.flags;
    sp.kind = (g_poly.flags & kDrawTranslucent) ? kKindTranslucent : p.kind;
    sp.shade = 0;
    sp.depth = INT_MAX;
    for (int k = 0; k < count; ++k) {
        ProjectedVertex& v = vertexAt(list[k]);
        if (g_poly.flags & kDrawBackground) v.depth = kDepthBackground;
        sp.depth = std::min(sp.depth, v.depth);
    }
    g_poly.drawn.minDepth = std::min(g_poly.drawn.minDepth, sp.depth);
}

// An unclipped polygon whose fan the device would refuse (no pixel centre in
// its box) is passed over before its light is made: the fill sends what it
// sends for such a fan, and the vertices are left as preparePolygon would
// leave them for the later polygons of the object. Those read of a vertex's
// light only a light per vertex kept for reuse (any other they make anew),
// so a reusable one this polygon would have made is owed instead, made
// with this polygon's surface when first reused; and texture coordinates.
bool skipEmptyFan(const ObjectFrame& f, Polygon3D& p, bool back, const ScreenPolygon& sp) {
    const int n = sp.vertexCount;
    if (g_poly.hook || (g_poly.objectFlags & kObjectCloaked) || n < 3) return false;
    if (!polyFillSkipEmptyFan(sp, polyFillRoutine(g_poly.renderMode, sp.kind))) return false;
    const Object3D* o = f.object;
    const bool unlit = (g_poly.flags & kDrawUnlit) != 0;
    const bool perVertex = (p.flags & kPolySmooth) && g_poly.renderMode >= 4;
    g_poly.baseLight = p.polyLuminosity + o->luminosity;
    const u16 from = static_cast<u16>(&p - o->polygons);
    for (int k = 0; k < n; ++k) {
        const u32 index = sp.vertices[k];
        ProjectedVertex& v = vertexAt(index);
        if (!perVertex) {
            v.lightMode = kLitFlat;
            v.lightStamp = 0;
        } else if (unlit) {
            v.lightStamp = 0;
        } else if (v.lightStamp != g_poly.stamp ||
                   (v.lightMode != kLitPerVertex && v.lightMode != kLightOwed)) {
            // Made anew here; kept for reuse when front-facing.
            v.lightMode = back ? kLitPerVertex : kLightOwed;
            v.lightStamp = back ? 0 : g_poly.stamp;
            v.lightFrom = from;
        }
        if (g_poly.textured) placeTexCoords(p, back, n, k, v);
    }
    return true;
}

void drawPolygon(const ObjectFrame& f, Polygon3D& p) {
    const Object3D* o = f.object;
    const int n = p.vertexCount;
    if (n == 0 || n > kMaxPolygonVertices) return;
    for (int k = 0; k < n; ++k)
        if (p.indices[k] >= o->pointCount) return;  // a damaged polygon
    // Back-face test in the model frame; edge-on counts as front.
    const Point3D& p0 = o->points[p.indices[0]];
    const bool back = dotv(p.normal, sub(f.eye, p0)) < 0.0f;
    if (back)
        p.flags |= kPolyBackFacing;
    else
        p.flags &= ~kPolyBackFacing;
    if (p.flags & kPolyHidden) return;
    if (back && !(p.flags & (kPolyTwoSided | kPolyDoubleSided))) return;

    u32 orCode = 0, andCode = kOutAll;
    for (int k = 0; k < n; ++k) {
        transformPoint(f, p.indices[k]);
        const u32 code = vertexAt(p.indices[k]).outcode;
        orCode |= code;
        andCode &= code;
    }
    p.flags = (p.flags & ~kOutAll) | orCode;
    if (andCode) return;

    u32 list[kScreenPolygonVertices];
    int count = n;
    for (int k = 0; k < n; ++k) list[k] = p.indices[back ? n - 1 - k : k];
    g_poly.textured = (p.flags & kPolyTextured) && p.texCoords;
    g_poly.nextFree = o->pointCount;
    ScreenPolygon sp;
    if (orCode == 0) {
        // Projected before the light, which projection does not read: a fan
        // the device would refuse needs none.
        for (int k = 0; k < n; ++k) {
            ProjectedVertex& v = vertexAt(list[k]);
            if (v.projectStamp != g_poly.stamp) projectVertex(v);
        }
        placePolygon(sp, p, list, count);
        if (skipEmptyFan(f, p, back, sp)) return;
    }
    const Prepared prepared = preparePolygon(f, p, back, list, n);
    if (orCode != 0) {
        if (!clipPolygon(list, &count, orCode)) return;
        placePolygon(sp, p, list, count);
    }

    sp.shade = prepared.shade;
    if (!(g_poly.flags & kDrawUnlit) && prepared.mark && lib3dColourShadeable(p.colour) &&
        lib3dColourShadeable(prepared.mark)) {
        const bool texturedMode = g_poly.textured && g_poly.renderMode >= 5;
        const u8 base = texturedMode ? lib3dReferenceColour() : p.colour;
        sp.colour = lib3dBlendColour(prepared.mark, base);
        sp.flags |= kScreenTinted;
    }
    if ((g_poly.objectFlags & kObjectCloaked) || count < 3) return;
    dispatch(sp);
}

// Asks for the line holding p. On x86 as an instruction the compiler keeps:
// it drops a loop of __builtin_prefetch alone as a loop that does nothing.
inline void askForLine(const void* p) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
    __builtin_prefetch(p);
#endif
}

// Asks for every line of an object's table of four-byte entries, read by
// vertex index in the polygons' order (which the processor cannot guess),
// while the object's frame is set up.
void prefetchTable(const void* table, int count) {
    if (!table || count <= 0) return;
    const char* p = static_cast<const char*>(table);
    for (int i = 0; i < count; i += 16) askForLine(p + 4 * i);
}

void drawOwnPolygons(Object3D* o, const Matrix3& r, const Point3D& t, const Point3D& eyeInParent) {
    prefetchTable(o->mirrorTable, o->pointCount);
    prefetchTable(o->pointLight, o->pointCount);
    ObjectFrame f;
    f.object = o;
    f.eye = addv(mulTransposed(o->orientation, sub(eyeInParent, o->position)), o->pivot);
    f.toCamera = product(g_poly.camera, r);
    f.origin = mul(g_poly.camera, sub(t, g_poly.cameraPosition));
    lightTransformForObject(&t, &r, &o->pivot, o->points, o->pointCount);
    if (++g_poly.stamp == 0) g_poly.stamp = 1;
    const size_t needed = static_cast<size_t>(o->pointCount) + kClipVertices + 4;
    if (g_poly.vertices.size() < needed) g_poly.vertices.resize(needed);
    for (int i = 0; i < o->polygonCount; ++i) drawPolygon(f, o->polygons[i]);
}

// The tree below and beside O, given the parent's world matrix W, world
// position Q and pivot V, and the camera in the parent's frame.
void drawTree(Object3D* o, const Matrix3& w, const Point3D& q, const Point3D& v,
              const Point3D& eye) {
    const Matrix3 r = product(w, o->orientation);
    const Point3D t = addv(mul(w, sub(o->position, v)), q);
    const bool isCamera = o == g_poly.view->camera;
    if (!isCamera && o->polygons && o->points) {
        const Point3D axis{g_poly.camera.m[6], g_poly.camera.m[7], g_poly.camera.m[8]};
        const Point3D behind{g_poly.cameraPosition.x - g_poly.rootRadius * axis.x,
                             g_poly.cameraPosition.y - g_poly.rootRadius * axis.y,
                             g_poly.cameraPosition.z - g_poly.rootRadius * axis.z};
        if ((g_poly.flags & kDrawNoCull) || dotv(sub(t, behind), axis) > 0.0f)
            drawOwnPolygons(o, r, t, eye);
    }
    const float saved = g_poly.opacity;
    if (o->opacity != 1.0f) g_poly.opacity = o->opacity;
    if (o->nextSibling) drawTree(o->nextSibling, w, q, v, eye);
    if (o->firstChild) {
        // The camera in O's frame, the frame its children hang in. The
        // pivot is added after the turn, as for O's own polygons: this is
        // the inverse of p -> orientation x (p - pivot) + position. Adding
        // it before the turn (orientation transposed x (E - position +
        // pivot)) would misplace the eye for a turned, pivoted part and
        // cull its children's faces on the wrong side.
        const Point3D inO = addv(mulTransposed(o->orientation, sub(eye, o->position)), o->pivot);
        drawTree(o->firstChild, r, t, o->pivot, inO);
    }
    g_poly.opacity = saved;
}

bool cameraReady() {
    const View3D* view = viewCurrent();
    return view && view->camera;
}

// ---- lines -------------------------------------------------------------------

struct LineEnd {
    Point3D p;
    float s;  // position along the original line, 0 at a and 1 at b
};

float lineDistance(int plane, const Point3D& p, float far) {
    const View3D* v = g_poly.view;
    switch (plane) {
        case 0:
            return p.z - v->nearDistance;
        case 1:
            return far - p.z;
        case 2:
            return p.x + v->slopeX * p.z;
        case 3:
            return v->slopeX * p.z - p.x;
        case 4:
            return v->slopeY * p.z - p.y;
        default:
            return p.y + v->slopeY * p.z;
    }
}

constexpr u32 kLinePlaneBits[6] = {kOutNear, kOutFar, kOutLeft, kOutRight, kOutTop, kOutBottom};

// Pulls an end that is outside onto the planes it violates, in turn.
void pullEnd(LineEnd* end, const LineEnd& other, float far) {
    for (int plane = 0; plane < 6; ++plane) {
        const u32 code = outcodeWith(g_poly.view, end->p, far);
        if (!(code & kLinePlaneBits[plane])) continue;
        const float da = lineDistance(plane, end->p, far);
        const float db = lineDistance(plane, other.p, far);
        if (da == db) continue;
        const float t = da / (da - db);
        end->p = {end->p.x + (other.p.x - end->p.x) * t, end->p.y + (other.p.y - end->p.y) * t,
                  end->p.z + (other.p.z - end->p.z) * t};
        end->s += (other.s - end->s) * t;
    }
}

u8 mixColour(int a, int b, float s) {
    const u32 ca = lib3dColourToRgb15(static_cast<u32>(a));
    const u32 cb = lib3dColourToRgb15(static_cast<u32>(b));
    u32 out = 0;
    for (int shift : {10, 5, 0}) {
        const float va = static_cast<float>((ca >> shift) & 31);
        const float vb = static_cast<float>((cb >> shift) & 31);
        out |= (static_cast<u32>(va + (vb - va) * s) & 31) << shift;
    }
    return lib3dColourFromRgb15(out);
}

float drawLineCamera(const Point3D& a, const Point3D& b, int colourA, int colourB,
                     bool twoColours) {
    View3D* view = viewCurrent();
    g_poly.view = view;
    g_poly.flags = 0;
    const float far = view->farDistance;
    LineEnd ea{a, 0.0f}, eb{b, 1.0f};
    if (outcodeWith(view, a, far) & outcodeWith(view, b, far)) return 0.0f;
    const LineEnd ca = ea, cb = eb;
    pullEnd(&ea, cb, far);
    pullEnd(&eb, ca, far);
    if (outcodeWith(view, ea.p, far) & outcodeWith(view, eb.p, far)) return 0.0f;
    if (ea.p.z <= 0.0f || eb.p.z <= 0.0f) return 0.0f;
    if (g_poly.vertices.size() < 2) g_poly.vertices.resize(2);
    for (int i = 0; i < 2; ++i) {
        ProjectedVertex& v = vertexAt(static_cast<u32>(i));
        const Point3D& p = i == 0 ? ea.p : eb.p;
        v.x = p.x, v.y = p.y, v.z = p.z;
        project(view, p, &v.sx, &v.sy, &v.depth);
        v.shade = 0x10000;
        v.light = 1.0f;
        v.transformStamp = v.projectStamp = v.lightStamp = 0;
    }
    if (twoColours)
        polyLineTwoColour(0, 1, mixColour(colourA, colourB, ea.s),
                          mixColour(colourA, colourB, eb.s));
    else
        polyLineShaded(0, 1, colourA, false);
    return std::max(a.z, b.z);
}

}  // namespace

// ---- module -------------------------------------------------------------------

ProjectedVertex* polyVertexBuffer() { return g_poly.vertices.data(); }

void polySetRenderMode(int mode) { g_poly.renderMode = mode; }
int polyGetRenderMode() { return g_poly.renderMode; }
int polyDrawingEnabled() { return 1; }

FillRoutine polyFillRoutine(int mode, u32 kind) {
    if (mode < 0 || mode >= kModes || kind >= kKinds) return F::None;
    return kFillTable[mode][kind];
}

void polySetDispatchHook(PolyDispatchHook hook) { g_poly.hook = hook; }

void polySetCamera() {
    transReset();
    const View3D* view = viewCurrent();
    if (!view || !view->camera) {
        matIdentity(&g_poly.camera);
        g_poly.cameraPosition = {0, 0, 0};
        return;
    }
    const Object3D* c = view->camera;
    Matrix3 m = c->orientation;
    Point3D p = c->position;
    for (const Object3D* a = c->parent; a; a = a->parent) {
        m = product(a->orientation, m);
        p = addv(mul(a->orientation, p), a->position);
    }
    matTranspose(&m, &g_poly.camera);
    g_poly.cameraPosition = p;
}

void polyFlushTranslucent() { transFlush(); }

i32 polyDepth(float z) {
    const double d = (1.0 / 128.0 - 1.0 / static_cast<double>(z)) * kDepthScale;
    return d > 0.0 ? toFixed(d) : 0;
}

u32 polyOutcode(const Point3D* point) {
    const View3D* view = viewCurrent();
    return view ? outcodeWith(view, *point, view->farDistance) : 0;
}

void polyProjectPoint(const Point3D* point, i32 out[3]) {
    const View3D* view = viewCurrent();
    if (!view) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    project(view, *point, &out[0], &out[1], &out[2]);
}

float polyDrawObject(Object3D* object, u32 flags) {
    View3D* view = viewCurrent();
    if (!view || !view->camera || !object || object->radius == 0.0f || object->parent) return -1.0f;
    g_poly.view = view;
    g_poly.flags = flags;
    const Point3D c = mul(g_poly.camera, sub(object->position, g_poly.cameraPosition));
    g_poly.drawn.viewPosition = c;
    g_poly.far = std::max(view->scaleX, view->scaleY) * object->radius;
    resetDrawn();

    if (!(flags & kDrawNoCull)) {
        if (view->nearDistance - static_cast<float>(object->squaredRadius) > c.z) return -1.0f;
        const float radius = object->radius;
        const Point3D sx{view->sidePlaneX.x * radius, 0, view->sidePlaneX.z * radius};
        if (c.x + sx.x < -view->slopeX * (c.z + sx.z)) return -1.0f;
        if (view->slopeX * (c.z + sx.z) < c.x - sx.x) return -1.0f;
        const Point3D sy{0, view->sidePlaneY.y * radius, view->sidePlaneY.z * radius};
        if (c.y + sy.y < -view->slopeY * (c.z + sy.z)) return -1.0f;
        if (view->slopeY * (c.z + sy.z) < c.y - sy.y) return -1.0f;
        if (g_poly.far < c.z) {
            // Smaller than a pixel: report where it is, draw nothing.
            i32 sx0, sy0, depth;
            project(view, c, &sx0, &sy0, &depth);
            growDrawn(sx0, sy0, depth);
            return c.z;
        }
    }
    g_poly.haze = polyHazeFactor(view, c.z, g_poly.far);
    if (view->fogColour) viewBuildFogRemap(view, c.z - object->radius);
    g_poly.opacity = object->opacity;
    g_poly.objectFlags = object->flags;
    g_poly.rootRadius = object->radius;
    Matrix3 identity;
    matIdentity(&identity);
    const Point3D zero{0, 0, 0};
    drawTree(object, identity, zero, zero, g_poly.cameraPosition);

    int x0, y0, x1, y1;
    polyGetDrawnRectClamped(&x0, &y0, &x1, &y1);
    if (x0 <= x1 && y0 <= y1) bitmapMarkRedraw(x0, y0, x1, y1);
    return c.z;
}

void polyGetDrawnRect(int* x0, int* y0, int* x1, int* y1) {
    const DrawnArea& d = g_poly.drawn;
    *x0 = d.minX == INT_MAX ? INT_MAX : d.minX - 1;
    *y0 = d.minY == INT_MAX ? INT_MAX : d.minY - 1;
    *x1 = d.maxX == INT_MIN ? INT_MIN : d.maxX + 1;
    *y1 = d.maxY == INT_MIN ? INT_MIN : d.maxY + 1;
}

void polyGetDrawnRectClamped(int* x0, int* y0, int* x1, int* y1) {
    polyGetDrawnRect(x0, y0, x1, y1);
    const View3D* view = viewCurrent();
    if (!view) return;
    *x0 = std::max(*x0, 0);
    *y0 = std::max(*y0, 0);
    *x1 = std::min(*x1, view->width - 1);
    *y1 = std::min(*y1, view->height - 1);
}

i32 polyGetDrawnDepth() { return g_poly.drawn.minDepth; }
void polyGetDrawnViewPosition(Point3D* out) { *out = g_poly.drawn.viewPosition; }

void polyScreenToDirection(const i32 screen[2], Point3D* out) {
    const View3D* view = viewCurrent();
    if (!view || !view->camera) return;
    Point3D d{(static_cast<float>(screen[0]) / 65536.0f - static_cast<float>(view->centreX)) /
                  view->scaleX,
              -(static_cast<float>(screen[1]) / 65536.0f - static_cast<float>(view->centreY)) /
                  view->scaleY,
              1.0f};
    // Camera axes to world: the transpose of the world-to-camera matrix.
    *out = mulTransposed(g_poly.camera, d);
    vecNormalize(out);
}

void polyDrawPoint(const Point3D* point, int colour) {
    View3D* view = viewCurrent();
    if (!view || !view->camera || !point) return;
    const float far = view->farDistance;
    const Point3D p = mul(g_poly.camera, sub(*point, g_poly.cameraPosition));
    if (outcodeWith(view, p, far)) return;
    i32 sx, sy, depth;
    project(view, p, &sx, &sy, &depth);
    const int x = (sx + 0x8000) >> 16, y = (sy + 0x8000) >> 16;
    if (x < 0 || y < 0 || x >= view->width || y >= view->height) return;
    const float h = polyHazeFactor(view, p.z, far);
    const float intensity = 1.0f + h * (view->hazeLevel - h);
    const i32 shade = toFixed(static_cast<double>(intensity) * 65536.0);
    if (!hwpolyIsActive()) {
        u32* z = view->zRows ? &view->zRows[y][x] : nullptr;
        if (z && *z > static_cast<u32>(depth) && view->rows) {
            *z = static_cast<u32>(depth);
            view->rows[y][x] = lib3dShadeColour(static_cast<u32>(colour),
                                                static_cast<u32>(std::clamp(shade >> 9, 0, 255)));
        }
    } else if (hwpolyHasPoints()) {
        const u32 rgb = hwpolyColourRgb(colour);
        auto channel = [&](int shift) {
            return std::min<u32>(
                static_cast<u32>(static_cast<float>((rgb >> shift) & 0xFF) * intensity), 255);
        };
        host::TlVertex v;
        v.sx = static_cast<float>(view->bitmapX) + static_cast<float>(sx) / 65536.0f;
        v.sy = static_cast<float>(view->bitmapY) + static_cast<float>(sy) / 65536.0f;
        v.sz = static_cast<float>(depth) * 4.656684e-10f;
        v.rhw = 1.0f - v.sz;
        v.color = (channel(16) << 16) | (channel(8) << 8) | channel(0);
        v.specular = 0xFF000000;
        hwpolyPoints(&v, 1);
    } else if (hwpolyLockBackBuffer(1)) {
        int pitch = 0, zPitch = 0;
        u16* back = hwpolyBackBuffer(&pitch);
        u16* zb = hwpolyZBuffer(&zPitch);
        const int bx = view->bitmapX + x, by = view->bitmapY + y;
        if (bx >= 0 && by >= 0 && bx < hwpolyBackBufferWidth() && by < hwpolyBackBufferHeight()) {
            u16* zp = reinterpret_cast<u16*>(reinterpret_cast<u8*>(zb) + by * zPitch) + bx;
            const u16 d16 = static_cast<u16>(depth >> 15);
            if (d16 < *zp) {
                *zp = d16;
                reinterpret_cast<u16*>(reinterpret_cast<u8*>(back) + by * pitch)[bx] =
                    video_pixel_table[lib3dShadeColour(
                        static_cast<u32>(colour),
                        static_cast<u32>(std::clamp(shade >> 9, 0, 255)))];
            }
        }
        hwpolyUnlockBackBuffer();
    }
    bitmapMarkRedraw(x, y, x, y);
}

float polyDrawLine(const Point3D* a, const Point3D* b, int colour) {
    if (!cameraReady() || !a || !b) return 0.0f;
    const Point3D ca = mul(g_poly.camera, sub(*a, g_poly.cameraPosition));
    const Point3D cb = mul(g_poly.camera, sub(*b, g_poly.cameraPosition));
    return drawLineCamera(ca, cb, colour, colour, false);
}

float polyDrawLineView(const Point3D* a, const Point3D* b, int colourA, int colourB) {
    if (!cameraReady() || !a || !b) return 0.0f;
    return drawLineCamera(*a, *b, colourA, colourB, true);
}

int polyInit() {
    spanFlatInit();
    spanGouraudInit();
    spanTexturedInit();
    spanMmxInit();
    return 1;
}

void polyExit() {
    spanTexturedExit();
    transFree();
}

const char* polyErrorText() { return "poly: No errors\n"; }

void polyReset() {
    transModuleReset();
    g_poly = PolyState{};
}

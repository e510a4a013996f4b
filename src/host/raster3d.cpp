#include "host/raster3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace host::raster {

namespace {

// Interpolated attributes, in this order.
enum Attr { kZ, kR, kG, kB, kA, kSR, kSG, kSB, kFog, kU, kV, kW, kAttrCount };

constexpr double kMaxCoordinate = 1 << 20;  // beyond this a primitive is refused

inline int channel(u32 c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

inline int clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

inline bool compare(u32 func, u32 a, u32 b) {
    switch (func) {
    case kCmpNever: return false;
    case kCmpLess: return a < b;
    case kCmpEqual: return a == b;
    case kCmpLessEqual: return a <= b;
    case kCmpGreater: return a > b;
    case kCmpNotEqual: return a != b;
    case kCmpGreaterEqual: return a >= b;
    default: return true;
    }
}

inline int wrap(int v, int size) {
    if ((size & (size - 1)) == 0) return v & (size - 1);
    int m = v % size;
    return m < 0 ? m + size : m;
}

inline u32 expand565(u16 p) {
    u32 r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
    return 0xFF000000u | ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

inline u32 lerpTexel(u32 a, u32 b, int f) {  // f in 0..256
    u32 out = 0;
    for (int s = 0; s < 32; s += 8) {
        int ca = channel(a, s), cb = channel(b, s);
        out |= static_cast<u32>(ca + (((cb - ca) * f) >> 8)) << s;
    }
    return out;
}

u32 sample(const Texture& t, float u, float v, bool linear) {
    if (!linear) {
        int x = static_cast<int>(std::floor(u * static_cast<float>(t.width)));
        int y = static_cast<int>(std::floor(v * static_cast<float>(t.height)));
        return fetchTexel(t, x, y);
    }
    float fu = u * static_cast<float>(t.width) - 0.5f;
    float fv = v * static_cast<float>(t.height) - 0.5f;
    float x0f = std::floor(fu), y0f = std::floor(fv);
    int x0 = static_cast<int>(x0f), y0 = static_cast<int>(y0f);
    int fx = static_cast<int>((fu - x0f) * 256.0f), fy = static_cast<int>((fv - y0f) * 256.0f);
    u32 top = lerpTexel(fetchTexel(t, x0, y0), fetchTexel(t, x0 + 1, y0), fx);
    u32 bottom = lerpTexel(fetchTexel(t, x0, y0 + 1), fetchTexel(t, x0 + 1, y0 + 1), fx);
    return lerpTexel(top, bottom, fy);
}

int blendFactor(u32 factor, int srcChannel, int srcAlpha) {
    switch (factor) {
    case kBlendZero: return 0;
    case kBlendSrcColor: return srcChannel;
    case kBlendInvSrcColor: return 255 - srcChannel;
    case kBlendSrcAlpha: return srcAlpha;
    case kBlendInvSrcAlpha: return 255 - srcAlpha;
    default: return 255;  // one, and factors we do not offer
    }
}

// Shades and writes one pixel from its interpolated attributes.
inline void shadePixel(const Target& t, const Pipeline& p, int x, int y, const float* at) {
    u16* zp = nullptr;
    u32 zq = 0;
    if (t.z && (p.zTest || p.zWrite)) {
        float z = std::clamp(at[kZ], 0.0f, 1.0f);
        zq = static_cast<u32>(z * 65535.0f + 0.5f);
        zp = t.z + static_cast<ptrdiff_t>(y) * t.zPitch + x;
        if (p.zTest && !compare(p.zFunc, zq, *zp)) return;
    }
    int r = static_cast<int>(at[kR]), g = static_cast<int>(at[kG]), b = static_cast<int>(at[kB]);
    int a = static_cast<int>(at[kA]);
    r = clamp255(r), g = clamp255(g), b = clamp255(b), a = clamp255(a);
    if (p.texture) {
        float u = at[kU], v = at[kV];
        if (p.perspective) {
            float w = at[kW];
            if (w != 0.0f) u /= w, v /= w;
        }
        u32 tx = sample(*p.texture, u, v, p.linear);
        int tr = channel(tx, 16), tg = channel(tx, 8), tb = channel(tx, 0), ta = channel(tx, 24);
        switch (p.textureBlend) {
        case kTexBlendDecal:
            r = tr, g = tg, b = tb;
            if (p.texture->hasAlpha) a = ta;
            break;
        case kTexBlendDecalAlpha:
            r = (r * (255 - ta) + tr * ta) / 255;
            g = (g * (255 - ta) + tg * ta) / 255;
            b = (b * (255 - ta) + tb * ta) / 255;
            break;
        case kTexBlendModulateAlpha:
            r = r * tr / 255, g = g * tg / 255, b = b * tb / 255;
            a = a * ta / 255;
            break;
        default:  // modulate
            r = r * tr / 255, g = g * tg / 255, b = b * tb / 255;
            if (p.texture->hasAlpha) a = ta;
            break;
        }
    }
    if (p.alphaTest && !compare(p.alphaFunc, static_cast<u32>(a), p.alphaRef)) return;
    if (p.specular) {
        r = std::min(255, r + clamp255(static_cast<int>(at[kSR])));
        g = std::min(255, g + clamp255(static_cast<int>(at[kSG])));
        b = std::min(255, b + clamp255(static_cast<int>(at[kSB])));
    }
    if (p.fog) {
        int f = clamp255(static_cast<int>(at[kFog]));
        r = (r * f + channel(p.fogColor, 16) * (255 - f)) / 255;
        g = (g * f + channel(p.fogColor, 8) * (255 - f)) / 255;
        b = (b * f + channel(p.fogColor, 0) * (255 - f)) / 255;
    }
    u16* cp = t.color + static_cast<ptrdiff_t>(y) * t.colorPitch + x;
    if (p.blend) {
        u32 d = expand565(*cp);
        int dr = channel(d, 16), dg = channel(d, 8), db = channel(d, 0);
        r = clamp255((r * blendFactor(p.srcBlend, r, a) + dr * blendFactor(p.destBlend, r, a)) / 255);
        g = clamp255((g * blendFactor(p.srcBlend, g, a) + dg * blendFactor(p.destBlend, g, a)) / 255);
        b = clamp255((b * blendFactor(p.srcBlend, b, a) + db * blendFactor(p.destBlend, b, a)) / 255);
    }
    *cp = pack565(r, g, b);
    if (zp && p.zWrite) *zp = static_cast<u16>(zq);
}

void vertexAttributes(const TlVertex& v, bool perspective, float* out) {
    out[kZ] = v.sz;
    out[kR] = static_cast<float>(channel(v.color, 16));
    out[kG] = static_cast<float>(channel(v.color, 8));
    out[kB] = static_cast<float>(channel(v.color, 0));
    out[kA] = static_cast<float>(channel(v.color, 24));
    out[kSR] = static_cast<float>(channel(v.specular, 16));
    out[kSG] = static_cast<float>(channel(v.specular, 8));
    out[kSB] = static_cast<float>(channel(v.specular, 0));
    out[kFog] = static_cast<float>(channel(v.specular, 24));
    if (perspective) {
        out[kU] = v.tu * v.rhw;
        out[kV] = v.tv * v.rhw;
        out[kW] = v.rhw;
    } else {
        out[kU] = v.tu;
        out[kV] = v.tv;
        out[kW] = 1.0f;
    }
}

// Flat shading takes colour and specular from the first vertex.
void flatten(float* attrs, const float* first) {
    for (int i = kR; i <= kSB; ++i) attrs[i] = first[i];
}

bool usable(const TlVertex& v) {
    return std::isfinite(v.sx) && std::isfinite(v.sy) && std::fabs(v.sx) < kMaxCoordinate &&
           std::fabs(v.sy) < kMaxCoordinate;
}

i64 floorDiv(i64 a, i64 b) {  // b > 0
    i64 q = a / b;
    if ((a % b != 0) && (a < 0)) --q;
    return q;
}

i64 ceilDiv(i64 a, i64 b) { return -floorDiv(-a, b); }

struct Edge {
    i64 a;     // change of the edge function per pixel step in x
    i64 b;     // per pixel step in y
    i64 c;     // value at pixel (0, 0), biased for the fill rule
};

Edge makeEdge(i64 ax, i64 ay, i64 bx, i64 by) {
    // E(p) = (bx - ax)(py - ay) - (by - ay)(px - ax), p in 1/16 pixels.
    i64 dx = bx - ax, dy = by - ay;
    bool topLeft = (dy == 0 && dx > 0) || dy < 0;
    Edge e;
    e.a = -dy * 16;
    e.b = dx * 16;
    e.c = -dx * ay + dy * ax - (topLeft ? 0 : 1);
    return e;
}

}  // namespace

u32 fetchTexel(const Texture& t, int x, int y) {
    x = wrap(x, t.width);
    y = wrap(y, t.height);
    const u8* row = t.texels + static_cast<ptrdiff_t>(y) * t.pitch;
    switch (t.format) {
    case TexelFormat::Palette8: return t.palette ? t.palette[row[x]] : 0xFF000000u;
    case TexelFormat::Rgb565: {
        u16 p;
        std::memcpy(&p, row + x * 2, 2);
        return expand565(p);
    }
    case TexelFormat::Rgb555:
    case TexelFormat::Argb1555: {
        u16 p;
        std::memcpy(&p, row + x * 2, 2);
        u32 r = (p >> 10) & 31, g = (p >> 5) & 31, b = p & 31;
        u32 a = (t.format == TexelFormat::Rgb555 || (p & 0x8000)) ? 255 : 0;
        return (a << 24) | ((r << 3 | r >> 2) << 16) | ((g << 3 | g >> 2) << 8) | (b << 3 | b >> 2);
    }
    case TexelFormat::Argb4444: {
        u16 p;
        std::memcpy(&p, row + x * 2, 2);
        u32 a = (p >> 12) & 15, r = (p >> 8) & 15, g = (p >> 4) & 15, b = p & 15;
        return (a * 17 << 24) | (r * 17 << 16) | (g * 17 << 8) | b * 17;
    }
    }
    return 0;
}

Pipeline decodeStates(const std::array<u32, kRenderStateCount>& s, const Texture* texture) {
    Pipeline p;
    p.texture = texture;
    p.perspective = s[kStateTexturePerspective] != 0;
    p.linear = s[kStateTextureMag] == kTexFilterLinear || s[kStateTextureMin] == kTexFilterLinear;
    p.textureBlend = s[kStateTextureMapBlend];
    p.zTest = s[kStateZEnable] != 0;
    p.zWrite = s[kStateZEnable] != 0 && s[kStateZWriteEnable] != 0;
    p.zFunc = s[kStateZFunc];
    p.gouraud = s[kStateShadeMode] != kShadeFlat;
    p.fill = s[kStateFillMode];
    p.cull = s[kStateCullMode];
    p.blend = s[kStateBlendEnable] != 0;
    p.srcBlend = s[kStateSrcBlend];
    p.destBlend = s[kStateDestBlend];
    p.alphaTest = s[kStateAlphaTestEnable] != 0;
    p.alphaFunc = s[kStateAlphaFunc];
    p.alphaRef = s[kStateAlphaRef] & 0xFF;
    p.specular = s[kStateSpecularEnable] != 0;
    p.fog = s[kStateFogEnable] != 0;
    p.fogColor = s[kStateFogColor] & 0xFFFFFF;
    p.lastPixel = s[kStateLastPixel] != 0;
    return p;
}

void drawPoint(const Target& t, const Pipeline& p, const TlVertex& v) {
    if (!usable(v)) return;
    int x = static_cast<int>(std::floor(v.sx + 0.5f));
    int y = static_cast<int>(std::floor(v.sy + 0.5f));
    if (x < t.clip.left || x >= t.clip.right || y < t.clip.top || y >= t.clip.bottom) return;
    float at[kAttrCount];
    vertexAttributes(v, p.perspective && p.texture, at);
    shadePixel(t, p, x, y, at);
}

void drawLine(const Target& t, const Pipeline& p, const TlVertex& a, const TlVertex& b) {
    if (!usable(a) || !usable(b)) return;
    const bool persp = p.perspective && p.texture;
    float aa[kAttrCount], ab[kAttrCount], at[kAttrCount];
    vertexAttributes(a, persp, aa);
    vertexAttributes(b, persp, ab);
    if (!p.gouraud) flatten(ab, aa);
    double dx = b.sx - a.sx, dy = b.sy - a.sy;
    bool xMajor = std::fabs(dx) >= std::fabs(dy);
    double start = xMajor ? a.sx : a.sy, end = xMajor ? b.sx : b.sy;
    int i0 = static_cast<int>(std::floor(start + 0.5)), i1 = static_cast<int>(std::floor(end + 0.5));
    int step = i1 >= i0 ? 1 : -1;
    int count = (i1 - i0) * step + (p.lastPixel ? 0 : 1);
    if (i0 == i1) count = 1;
    double len = end - start;
    for (int k = 0; k < count; ++k) {
        int major = i0 + k * step;
        double f = len != 0 ? std::clamp((major - start) / len, 0.0, 1.0) : 0.0;
        double minor = xMajor ? a.sy + f * dy : a.sx + f * dx;
        int m = static_cast<int>(std::floor(minor + 0.5));
        int x = xMajor ? major : m, y = xMajor ? m : major;
        if (x < t.clip.left || x >= t.clip.right || y < t.clip.top || y >= t.clip.bottom) continue;
        float ff = static_cast<float>(f);
        for (int i = 0; i < kAttrCount; ++i) at[i] = aa[i] + (ab[i] - aa[i]) * ff;
        shadePixel(t, p, x, y, at);
    }
}

void drawTriangle(const Target& t, const Pipeline& p, const TlVertex& a, const TlVertex& b,
                  const TlVertex& c, u16 edgeFlags) {
    if (!usable(a) || !usable(b) || !usable(c)) return;
    const TlVertex* v[3] = {&a, &b, &c};
    i64 X[3], Y[3];
    for (int i = 0; i < 3; ++i) {
        X[i] = std::llround(static_cast<double>(v[i]->sx) * 16.0);
        Y[i] = std::llround(static_cast<double>(v[i]->sy) * 16.0);
    }
    i64 area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    if (area == 0) return;
    // Positive area: clockwise on the screen (y grows downwards).
    if (p.cull == kCullClockwise && area > 0) return;
    if (p.cull == kCullCounterClockwise && area < 0) return;

    if (p.fill == kFillPoint) {
        for (const TlVertex* x : v) drawPoint(t, p, *x);
        return;
    }
    if (p.fill == kFillWireframe) {
        if (edgeFlags & kTriEdge1) drawLine(t, p, a, b);
        if (edgeFlags & kTriEdge2) drawLine(t, p, b, c);
        if (edgeFlags & kTriEdge3) drawLine(t, p, c, a);
        return;
    }

    const bool persp = p.perspective && p.texture;
    float attr[3][kAttrCount];
    for (int i = 0; i < 3; ++i) vertexAttributes(*v[i], persp, attr[i]);
    if (!p.gouraud) {
        flatten(attr[1], attr[0]);
        flatten(attr[2], attr[0]);
    }
    // Put the vertices in clockwise order so that inside means E >= 0.
    int i1 = 1, i2 = 2;
    if (area < 0) std::swap(i1, i2), area = -area;

    // Attribute gradients from the vertex positions.
    const double x0 = v[0]->sx, y0 = v[0]->sy;
    const double ex1 = v[i1]->sx - x0, ey1 = v[i1]->sy - y0;
    const double ex2 = v[i2]->sx - x0, ey2 = v[i2]->sy - y0;
    const double det = ex1 * ey2 - ex2 * ey1;
    if (det == 0) return;
    float ddx[kAttrCount], ddy[kAttrCount];
    for (int i = 0; i < kAttrCount; ++i) {
        double d1 = attr[i1][i] - attr[0][i], d2 = attr[i2][i] - attr[0][i];
        ddx[i] = static_cast<float>((d1 * ey2 - d2 * ey1) / det);
        ddy[i] = static_cast<float>((d2 * ex1 - d1 * ex2) / det);
    }

    Edge e[3] = {makeEdge(X[0], Y[0], X[i1], Y[i1]), makeEdge(X[i1], Y[i1], X[i2], Y[i2]),
                 makeEdge(X[i2], Y[i2], X[0], Y[0])};

    i64 minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
    i64 minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
    i64 yStart = std::max<i64>(ceilDiv(minY, 16), t.clip.top);
    i64 yEnd = std::min<i64>(floorDiv(maxY, 16), t.clip.bottom - 1);
    i64 xLo = std::max<i64>(ceilDiv(minX, 16), t.clip.left);
    i64 xHi = std::min<i64>(floorDiv(maxX, 16), t.clip.right - 1);

    float at[kAttrCount];
    for (i64 y = yStart; y <= yEnd; ++y) {
        i64 left = xLo, right = xHi;
        for (const Edge& ed : e) {
            i64 c = ed.b * y + ed.c;  // E(x) = a x + c >= 0
            if (ed.a > 0) left = std::max(left, ceilDiv(-c, ed.a));
            else if (ed.a < 0) right = std::min(right, floorDiv(c, -ed.a));
            else if (c < 0) right = left - 1;
        }
        if (left > right) continue;
        const float fx = static_cast<float>(static_cast<double>(left) - x0);
        const float fy = static_cast<float>(static_cast<double>(y) - y0);
        for (int i = 0; i < kAttrCount; ++i) at[i] = attr[0][i] + ddx[i] * fx + ddy[i] * fy;
        const int yi = static_cast<int>(y);
        for (i64 x = left; x <= right; ++x) {
            shadePixel(t, p, static_cast<int>(x), yi, at);
            for (int i = 0; i < kAttrCount; ++i) at[i] += ddx[i];
        }
    }
}

}  // namespace host::raster

#include "host/raster3d.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define ZOR_RASTER_SSE2 1
#endif

// How the pixels are computed, and why it is done this way.
//
// A triangle's attributes (depth, colour, alpha, specular, fog, texture
// coordinates) are interpolated in float: the value at the start of each
// span comes from the attribute's plane, and each next pixel adds the
// attribute's step in x to the previous pixel's value. That sequence of
// float additions is what the reference pictures were made with, so it is
// kept exactly (a closed form or fixed point rounds a few pixels the other
// way). What changed is the rest: a triangle picks its stages once
// (template instances for the texel format and the number of attributes),
// only the attributes the stages read are interpolated, and each stage then
// works on a chunk of up to 64 pixels, eight at a time with SSE2: depth
// quantisation and test, the colour channels, texture coordinates with the
// perspective divide per pixel, texture combination, alpha test, specular,
// fog, blending and the writes. Divisions by 255 are exact shifts.

namespace host::raster {

namespace {

// Interpolated attributes, in this order.
enum Attr { kZ, kR, kG, kB, kA, kSR, kSG, kSB, kFog, kU, kV, kW, kAttrCount };

constexpr float kMaxMagnitude = 1 << 20;  // beyond this a primitive is refused
constexpr int kChunk = 128;               // pixels the stages work on at once
constexpr float kIntRange = 2147483648.0f;

// ---- Module state ---------------------------------------------------------

Path machinePath() {
#if ZOR_RASTER_SSE2
    const char* e = std::getenv("ZOR_RASTER_PATH");
    if (e && std::strcmp(e, "plain") == 0) return Path::Plain;
    return Path::Packed;
#else
    return Path::Plain;
#endif
}

struct RasterState {
    bool chosen = false;
    Path path = Path::Plain;
};
RasterState g_raster;

Path activePath() {
    if (!g_raster.chosen) {
        g_raster.path = machinePath();
        g_raster.chosen = true;
    }
    return g_raster.path;
}

// ---- Scalar arithmetic, shared by every path ------------------------------

inline int channel(u32 c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

inline int clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// The truncating conversion as the processor does it: NaN and values whose
// integer part does not fit give INT_MIN.
inline int truncToInt(float f) {
    if (!(f >= -kIntRange && f < kIntRange)) return INT_MIN;
    return static_cast<int>(f);
}

// floor with the same rule for values out of range.
inline int floorToInt(float f) {
    if (!(f >= -kIntRange && f < kIntRange)) return INT_MIN;
    return static_cast<int>(std::floor(f));
}

// An interpolated colour value as a channel 0..255.
inline int toChannel(float f) { return clamp255(truncToInt(f)); }

// x / 255 for 0 <= x < 65535, without a division.
inline int div255(int x) { return (x + 1 + (x >> 8)) >> 8; }

// min(255, x / 255) for 0 <= x <= 2 * 255 * 255: from 255 * 256 on the
// quotient is above 255 anyway.
inline int clampDiv255(int x) { return x >= 65280 ? 255 : div255(x); }

// Depth 0..1 as a z value; NaN counts as 0, as the packed maximum gives.
inline u16 depthValue(float z) {
    if (!(z >= 0.0f))
        z = 0.0f;
    else if (z > 1.0f)
        z = 1.0f;
    return static_cast<u16>(static_cast<u32>(z * 65535.0f + 0.5f));
}

inline bool compare(u32 func, u32 a, u32 b) {
    switch (func) {
        case kCmpNever:
            return false;
        case kCmpLess:
            return a < b;
        case kCmpEqual:
            return a == b;
        case kCmpLessEqual:
            return a <= b;
        case kCmpGreater:
            return a > b;
        case kCmpNotEqual:
            return a != b;
        case kCmpGreaterEqual:
            return a >= b;
        default:
            return true;
    }
}

inline bool isPow2(int v) { return v > 0 && (v & (v - 1)) == 0; }

inline int wrap(int v, int size) {
    if (isPow2(size)) return v & (size - 1);
    int m = v % size;
    return m < 0 ? m + size : m;
}

inline u32 expand565(u16 p) {
    u32 r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
    return 0xFF000000u | ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

// A texture of palette indices without a palette reads every texel as
// opaque black: a table of 256 of them lets the fetches index without a test.
constexpr std::array<u32, 256> kBlackPalette = [] {
    std::array<u32, 256> a{};
    a.fill(0xFF000000u);
    return a;
}();

inline const u32* paletteOf(const Texture& t) {
    return t.palette ? t.palette : kBlackPalette.data();
}

// The texel at x of a row; the palette is paletteOf(texture), read for
// palette indices only.
template <TexelFormat F>
inline u32 texelAt(const u32* palette, const u8* row, int x) {
    if constexpr (F == TexelFormat::Palette8) {
        return palette[row[x]];
    } else {
        (void)palette;
        u16 p;
        std::memcpy(&p, row + x * 2, 2);
        if constexpr (F == TexelFormat::Rgb565) {
            return expand565(p);
        } else if constexpr (F == TexelFormat::Rgb555 || F == TexelFormat::Argb1555) {
            u32 r = (p >> 10) & 31, g = (p >> 5) & 31, b = p & 31;
            u32 a = (F == TexelFormat::Rgb555 || (p & 0x8000)) ? 255 : 0;
            return (a << 24) | ((r << 3 | r >> 2) << 16) | ((g << 3 | g >> 2) << 8) |
                   (b << 3 | b >> 2);
        } else {
            u32 a = (p >> 12) & 15, r = (p >> 8) & 15, g = (p >> 4) & 15, b = p & 15;
            return (a * 17 << 24) | (r * 17 << 16) | (g * 17 << 8) | b * 17;
        }
    }
}

template <TexelFormat F>
inline u32 texelWrapped(const Texture& t, int x, int y) {
    x = wrap(x, t.width);
    y = wrap(y, t.height);
    return texelAt<F>(paletteOf(t), t.texels + static_cast<ptrdiff_t>(y) * t.pitch, x);
}

inline u32 lerpTexel(u32 a, u32 b, int f) {  // f in 0..255
    u32 out = 0;
    for (int s = 0; s < 32; s += 8) {
        int ca = channel(a, s), cb = channel(b, s);
        out |= static_cast<u32>(ca + (((cb - ca) * f) >> 8)) << s;
    }
    return out;
}

// The texel position of a coordinate scaled to the texture's size.
inline int nearestTexel(float u, int size) { return floorToInt(u * static_cast<float>(size)); }

// Bilinear: the texel left of (or above) the sample and the weight of the
// next one, 0..255.
inline void linearTexel(float u, int size, int& at, int& weight) {
    const float f = u * static_cast<float>(size) - 0.5f;
    if (!(f >= -kIntRange && f < kIntRange)) {
        at = INT_MIN, weight = 0;
        return;
    }
    const float fl = std::floor(f);
    at = static_cast<int>(fl);
    weight = static_cast<int>((f - fl) * 256.0f);
}

template <TexelFormat F>
u32 sampleLinear(const Texture& t, float u, float v) {
    int x0, y0, fx, fy;
    linearTexel(u, t.width, x0, fx);
    linearTexel(v, t.height, y0, fy);
    u32 top = lerpTexel(texelWrapped<F>(t, x0, y0), texelWrapped<F>(t, x0 + 1, y0), fx);
    u32 bottom = lerpTexel(texelWrapped<F>(t, x0, y0 + 1), texelWrapped<F>(t, x0 + 1, y0 + 1), fx);
    return lerpTexel(top, bottom, fy);
}

template <TexelFormat F>
u32 sampleNearest(const Texture& t, float u, float v) {
    return texelWrapped<F>(t, nearestTexel(u, t.width), nearestTexel(v, t.height));
}

u32 sample(const Texture& t, float u, float v, bool linear) {
    switch (t.format) {
#define ZOR_SAMPLE(F) \
    case F:           \
        return linear ? sampleLinear<F>(t, u, v) : sampleNearest<F>(t, u, v);
        ZOR_SAMPLE(TexelFormat::Palette8)
        ZOR_SAMPLE(TexelFormat::Rgb565)
        ZOR_SAMPLE(TexelFormat::Rgb555)
        ZOR_SAMPLE(TexelFormat::Argb1555)
        ZOR_SAMPLE(TexelFormat::Argb4444)
#undef ZOR_SAMPLE
    }
    return 0;
}

// A colour being shaded, channels 0..255.
struct Rgba {
    int r, g, b, a;
};

// The texture's contribution under the texture blend mode.
inline void combineTexel(u32 mode, bool hasAlpha, Rgba& c, u32 tx) {
    const int tr = channel(tx, 16), tg = channel(tx, 8), tb = channel(tx, 0), ta = channel(tx, 24);
    switch (mode) {
        case kTexBlendDecal:
            c.r = tr, c.g = tg, c.b = tb;
            if (hasAlpha) c.a = ta;
            break;
        case kTexBlendDecalAlpha:
            c.r = div255(c.r * (255 - ta) + tr * ta);
            c.g = div255(c.g * (255 - ta) + tg * ta);
            c.b = div255(c.b * (255 - ta) + tb * ta);
            break;
        case kTexBlendModulateAlpha:
            c.r = div255(c.r * tr), c.g = div255(c.g * tg), c.b = div255(c.b * tb);
            c.a = div255(c.a * ta);
            break;
        default:  // modulate
            c.r = div255(c.r * tr), c.g = div255(c.g * tg), c.b = div255(c.b * tb);
            if (hasAlpha) c.a = ta;
            break;
    }
}

inline int fogMix(int c, int f, int fogChannel) { return div255(c * f + fogChannel * (255 - f)); }

inline int blendFactor(u32 factor, int srcChannel, int srcAlpha) {
    switch (factor) {
        case kBlendZero:
            return 0;
        case kBlendSrcColor:
            return srcChannel;
        case kBlendInvSrcColor:
            return 255 - srcChannel;
        case kBlendSrcAlpha:
            return srcAlpha;
        case kBlendInvSrcAlpha:
            return 255 - srcAlpha;
        default:
            return 255;  // one, and factors we do not offer
    }
}

inline int blendChannel(u32 src, u32 dst, int s, int d, int a) {
    return clampDiv255(s * blendFactor(src, s, a) + d * blendFactor(dst, s, a));
}

inline u16 blendPixel(const Pipeline& p, const Rgba& c, u16 old) {
    const u32 d = expand565(old);
    return pack565(blendChannel(p.srcBlend, p.destBlend, c.r, channel(d, 16), c.a),
                   blendChannel(p.srcBlend, p.destBlend, c.g, channel(d, 8), c.a),
                   blendChannel(p.srcBlend, p.destBlend, c.b, channel(d, 0), c.a));
}

// ---- One pixel from its attributes (points and lines) ---------------------

void shadePixel(const Target& t, const Pipeline& p, int x, int y, const float* at) {
    u16* zp = nullptr;
    u16 zq = 0;
    if (t.z && (p.zTest || p.zWrite)) {
        zq = depthValue(at[kZ]);
        zp = t.z + static_cast<ptrdiff_t>(y) * t.zPitch + x;
        if (p.zTest && !compare(p.zFunc, zq, *zp)) return;
    }
    Rgba c{toChannel(at[kR]), toChannel(at[kG]), toChannel(at[kB]), toChannel(at[kA])};
    if (p.texture) {
        float u = at[kU], v = at[kV];
        if (p.perspective) {
            const float w = at[kW];
            if (w != 0.0f) u /= w, v /= w;
        }
        combineTexel(p.textureBlend, p.texture->hasAlpha, c, sample(*p.texture, u, v, p.linear));
    }
    if (p.alphaTest && !compare(p.alphaFunc, static_cast<u32>(c.a), p.alphaRef)) return;
    if (p.specular) {
        c.r = std::min(255, c.r + toChannel(at[kSR]));
        c.g = std::min(255, c.g + toChannel(at[kSG]));
        c.b = std::min(255, c.b + toChannel(at[kSB]));
    }
    if (p.fog) {
        const int f = toChannel(at[kFog]);
        c.r = fogMix(c.r, f, channel(p.fogColor, 16));
        c.g = fogMix(c.g, f, channel(p.fogColor, 8));
        c.b = fogMix(c.b, f, channel(p.fogColor, 0));
    }
    u16* cp = t.color + static_cast<ptrdiff_t>(y) * t.colorPitch + x;
    *cp = p.blend ? blendPixel(p, c, *cp) : pack565(c.r, c.g, c.b);
    if (zp && p.zWrite) *zp = zq;
}

void vertexAttributes(const TlVertex& v, bool perspective, float* out) {
    out[kZ] = v.sz;
#if ZOR_RASTER_SSE2
    // The eight bytes as four 32-bit lanes each, bytes 2, 1, 0, 3 of a word
    // in the order of the attributes (red, green, blue, alpha; the same for
    // specular and fog); small integers convert to float exactly.
    static_assert(kG == kR + 1 && kB == kR + 2 && kA == kR + 3 && kSR == kR + 4 && kSG == kR + 5 &&
                  kSB == kR + 6 && kFog == kR + 7);
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes =
        _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(v.color)),
                                             _mm_cvtsi32_si128(static_cast<int>(v.specular))),
                          zero);
    const __m128i colour = _mm_shuffle_epi32(_mm_unpacklo_epi16(bytes, zero), 0xC6);
    const __m128i specular = _mm_shuffle_epi32(_mm_unpackhi_epi16(bytes, zero), 0xC6);
    _mm_storeu_ps(out + kR, _mm_cvtepi32_ps(colour));
    _mm_storeu_ps(out + kSR, _mm_cvtepi32_ps(specular));
#else
    out[kR] = static_cast<float>(channel(v.color, 16));
    out[kG] = static_cast<float>(channel(v.color, 8));
    out[kB] = static_cast<float>(channel(v.color, 0));
    out[kA] = static_cast<float>(channel(v.color, 24));
    out[kSR] = static_cast<float>(channel(v.specular, 16));
    out[kSG] = static_cast<float>(channel(v.specular, 8));
    out[kSB] = static_cast<float>(channel(v.specular, 0));
    out[kFog] = static_cast<float>(channel(v.specular, 24));
#endif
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

inline bool inRange(float f) { return std::fabs(f) < kMaxMagnitude; }  // false for NaN

bool usable(const TlVertex& v, const Pipeline& p) {
    if (!inRange(v.sx) || !inRange(v.sy) || !inRange(v.sz)) return false;
    if (!p.texture) return true;
    return inRange(v.tu) && inRange(v.tv) && (!p.perspective || inRange(v.rhw));
}

// A position in 1/16 pixels, as triangles are drawn: f * 16 rounded half
// away from zero. For |f| below 2^20 the product is exact and has at most 24
// significant bits, so adding a half of the same sign is exact too (or, for
// products below 2^-5, stays between 0.46 and 0.54 in size) and the
// truncation of the sum is the rounding.
inline i64 subpixel(float f) {
    const double x = static_cast<double>(f) * 16.0;
    return static_cast<i64>(x + std::copysign(0.5, x));
}

// The first and the last pixel row or column at or after and at or before a
// position in 1/16 pixels (the shift of a signed value rounds down).
inline i64 firstCentre(i64 sub) { return (sub + 15) >> 4; }
inline i64 lastCentre(i64 sub) { return sub >> 4; }

i64 floorDiv(i64 a, i64 b) {  // b > 0
    i64 q = a / b;
    if ((a % b != 0) && (a < 0)) --q;
    return q;
}

struct Edge {
    i64 a;  // change of the edge function per pixel step in x
    i64 b;  // per pixel step in y
    i64 c;  // value at pixel (0, 0), biased for the fill rule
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

// floor(c / m) for the edge value c = b * y + c0 of each row, stepped from
// one row to the next without a division.
struct RowBound {
    i64 q = 0, r = 0, m = 1, qStep = 0, rStep = 0;
    void start(i64 c, i64 b, i64 divisor) {
        m = divisor;
        q = floorDiv(c, m);
        r = c - q * m;
        qStep = floorDiv(b, m);
        rStep = b - qStep * m;
    }
    void next() {
        q += qStep;
        r += rStep;
        const i64 carry = r >= m ? 1 : 0;  // no branch: it follows the edge's slope
        q += carry;
        r -= m & -carry;
    }
};

// ---- Spans ----------------------------------------------------------------
//
// A triangle's rows are cut into segments that fill chunks of up to kChunk
// pixels: a chunk may hold the ends of several short rows. Each segment's
// attributes go to the chunk's rows at its offset, and its target pixels
// (colour and z) are copied in; the stages then work on the whole chunk,
// eight pixels at a time, without knowing where one row ends; at the end
// the pixels go back to their rows.

constexpr int kShortSegment = 32;     // below this a plain chain of additions is quicker
constexpr int kPlaneLanes = 16;       // attribute planes, padded for packed evaluation
constexpr int kScratch = kAttrCount;  // where unused lanes of packed work go
constexpr int kSlack = 8;             // room past the end for whole groups

struct Segment {
    u16* colour;
    u16* z;
    int offset;
    int count;
};

struct alignas(16) Chunk {
    float attr[kAttrCount + 1][kChunk + kSlack];
    u16 dst[kChunk + kSlack];   // the target's colours
    u16 zbuf[kChunk + kSlack];  // the target's z values
    u16 z[kChunk + kSlack];     // the pixels' own z values
    u16 live[kChunk + kSlack];  // 0xFFFF: the pixel is still drawn
    u16 r[kChunk + kSlack];
    u16 g[kChunk + kSlack];
    u16 b[kChunk + kSlack];
    u16 a[kChunk + kSlack];
    u16 tr[kChunk + kSlack];  // texel channels
    u16 tg[kChunk + kSlack];
    u16 tb[kChunk + kSlack];
    u16 ta[kChunk + kSlack];
    u16 raw[kChunk + kSlack];    // 16-bit texels as stored
    u32 texel[kChunk + kSlack];  // texels as 0xAARRGGBB
    i32 tx[kChunk + kSlack];
    i32 ty[kChunk + kSlack];
    i32 fx[kChunk + kSlack];  // bilinear weights, 0..255
    i32 fy[kChunk + kSlack];
    u32 quad[4][kChunk + kSlack];  // bilinear: the four texels of each pixel
    Segment segments[kChunk];
    int segmentCount = 0;
    int used = 0;
};

struct Triangle;
using Stage = void (*)(const Triangle& s, Chunk& c, int n);
using Accumulate = void (*)(const Triangle& s, Chunk& c, float* at, int offset, int n);

// Everything a triangle's spans need, decided once per triangle.
struct Triangle {
    const Target* target = nullptr;
    const Pipeline* pipe = nullptr;
    const Texture* texture = nullptr;

    // Interpolated attributes: those that change along a row, and those
    // whose step in x is zero (adding a zero step keeps a value exactly, so
    // they hold their first value over the row).
    // The lists below are read only up to their counts, which prepare
    // fills: they are not cleared first, as a triangle is made for every
    // one drawn.
    int varying[kAttrCount];
    int varyingCount = 0;
    int uniform[kAttrCount];
    int uniformCount = 0;
    // Uniform depth and colour go straight into the chunk's z and channel
    // arrays, quantised once per segment; the stages leave them alone.
    bool direct[kAttrCount] = {};
    alignas(16) float origin[kPlaneLanes] = {};  // at the first vertex
    alignas(16) float ddx[kPlaneLanes] = {};
    alignas(16) float ddy[kPlaneLanes] = {};
    double x0 = 0, y0 = 0;
    Accumulate accumulate = nullptr;
    // The varying attributes in register lanes for short segments: unused
    // lanes step the scratch row by nothing.
    int laneAttr[kAttrCount];
    alignas(16) float laneStep[kAttrCount];
    Accumulate accumulateShort = nullptr;  // for segments shorter than kShortSegment

    bool masked = false;       // a test may reject pixels
    bool depthTested = false;  // the first stage is the depth test
    bool depth = false;        // z values are read (and perhaps written)
    bool zWrite = false;
    bool readColour = false;   // the stages read the target's colours
    bool mergeColour = false;  // only the drawn pixels go back to the target
    bool fill = false;         // a constant colour written over every pixel
    u16 flat[4] = {};          // r, g, b, a of a constant colour
    u16 flatSpecular[3] = {};
    u16 fog[3] = {};  // fog colour channels
    u16 alphaRef = 0;

    Stage stages[8];
    int stageCount = 0;
    void add(Stage s) { stages[stageCount++] = s; }
};

template <int N>
void accumulatePlain(const Triangle& s, Chunk& c, float* at, int offset, int n) {
    float v[N], d[N];
    float* out[N];
    for (int j = 0; j < N; ++j) {
        const int i = s.varying[j];
        v[j] = at[i], d[j] = s.ddx[i], out[j] = c.attr[i] + offset;
    }
    for (int k = 0; k < n; ++k) {
        for (int j = 0; j < N; ++j) {
            out[j][k] = v[j];
            v[j] += d[j];
        }
    }
    for (int j = 0; j < N; ++j) at[s.varying[j]] = v[j];
}

void accumulateNone(const Triangle&, Chunk&, float*, int, int) {}

Accumulate plainAccumulator(int count) {
    switch (count) {
        case 1:
            return accumulatePlain<1>;
        case 2:
            return accumulatePlain<2>;
        case 3:
            return accumulatePlain<3>;
        case 4:
            return accumulatePlain<4>;
        case 5:
            return accumulatePlain<5>;
        case 6:
            return accumulatePlain<6>;
        case 7:
            return accumulatePlain<7>;
        case 8:
            return accumulatePlain<8>;
        case 9:
            return accumulatePlain<9>;
        case 10:
            return accumulatePlain<10>;
        case 11:
            return accumulatePlain<11>;
        case 12:
            return accumulatePlain<12>;
        default:
            return accumulateNone;
    }
}

inline int groups(int n) { return (n + 7) & ~7; }

// ---- Plain stages ---------------------------------------------------------

template <bool kTest>
void depthPlain(const Triangle& s, Chunk& c, int n) {
    const u32 func = s.pipe->zFunc;
    for (int k = 0; k < n; ++k) {
        if (!s.direct[kZ]) c.z[k] = depthValue(c.attr[kZ][k]);
        if (kTest) c.live[k] = compare(func, c.z[k], c.zbuf[k]) ? 0xFFFF : 0;
    }
}

void channelPlain(const Triangle& s, Chunk& c, int attr, u16* out, int n) {
    if (s.direct[attr]) return;
    for (int k = 0; k < n; ++k) out[k] = static_cast<u16>(toChannel(c.attr[attr][k]));
}

void colourPlain(const Triangle& s, Chunk& c, int n) {
    channelPlain(s, c, kR, c.r, n);
    channelPlain(s, c, kG, c.g, n);
    channelPlain(s, c, kB, c.b, n);
    channelPlain(s, c, kA, c.a, n);
}

void colourFlat(const Triangle& s, Chunk& c, int n) {
    for (int k = 0; k < groups(n); ++k)
        c.r[k] = s.flat[0], c.g[k] = s.flat[1], c.b[k] = s.flat[2], c.a[k] = s.flat[3];
}

// Texture coordinates after the perspective divide.
inline void texCoord(const Chunk& c, int k, bool persp, float& u, float& v) {
    u = c.attr[kU][k], v = c.attr[kV][k];
    if (persp) {
        const float w = c.attr[kW][k];
        if (w != 0.0f) u /= w, v /= w;
    }
}

template <TexelFormat F, bool kPersp, bool kLinear>
void texturePlain(const Triangle& s, Chunk& c, int n) {
    const Texture& t = *s.texture;
    for (int k = 0; k < n; ++k) {
        float u, v;
        texCoord(c, k, kPersp, u, v);
        c.texel[k] = kLinear ? sampleLinear<F>(t, u, v) : sampleNearest<F>(t, u, v);
    }
}

void combinePlain(const Triangle& s, Chunk& c, int n) {
    const u32 mode = s.pipe->textureBlend;
    const bool hasAlpha = s.texture->hasAlpha;
    for (int k = 0; k < n; ++k) {
        Rgba px{c.r[k], c.g[k], c.b[k], c.a[k]};
        combineTexel(mode, hasAlpha, px, c.texel[k]);
        c.r[k] = static_cast<u16>(px.r), c.g[k] = static_cast<u16>(px.g);
        c.b[k] = static_cast<u16>(px.b), c.a[k] = static_cast<u16>(px.a);
    }
}

template <bool kTestedBefore>
void alphaPlain(const Triangle& s, Chunk& c, int n) {
    const u32 func = s.pipe->alphaFunc;
    for (int k = 0; k < n; ++k) {
        const bool pass = compare(func, c.a[k], s.alphaRef);
        c.live[k] = kTestedBefore ? (pass ? c.live[k] : 0) : (pass ? 0xFFFF : 0);
    }
}

template <bool kFlat>
void specularPlain(const Triangle& s, Chunk& c, int n) {
    for (int k = 0; k < n; ++k) {
        const int sr = kFlat ? s.flatSpecular[0] : toChannel(c.attr[kSR][k]);
        const int sg = kFlat ? s.flatSpecular[1] : toChannel(c.attr[kSG][k]);
        const int sb = kFlat ? s.flatSpecular[2] : toChannel(c.attr[kSB][k]);
        c.r[k] = static_cast<u16>(std::min(255, c.r[k] + sr));
        c.g[k] = static_cast<u16>(std::min(255, c.g[k] + sg));
        c.b[k] = static_cast<u16>(std::min(255, c.b[k] + sb));
    }
}

void fogPlain(const Triangle& s, Chunk& c, int n) {
    for (int k = 0; k < n; ++k) {
        const int f = toChannel(c.attr[kFog][k]);
        c.r[k] = static_cast<u16>(fogMix(c.r[k], f, s.fog[0]));
        c.g[k] = static_cast<u16>(fogMix(c.g[k], f, s.fog[1]));
        c.b[k] = static_cast<u16>(fogMix(c.b[k], f, s.fog[2]));
    }
}

void writePlain(const Triangle& s, Chunk& c, int n) {
    for (int k = 0; k < n; ++k) {
        if (s.masked && !c.live[k]) continue;
        const Rgba px{c.r[k], c.g[k], c.b[k], c.a[k]};
        c.dst[k] = s.pipe->blend ? blendPixel(*s.pipe, px, c.dst[k]) : pack565(px.r, px.g, px.b);
        if (s.zWrite) c.zbuf[k] = c.z[k];
    }
}

// ---- Packed stages (SSE2) -------------------------------------------------

#if ZOR_RASTER_SSE2

inline __m128i load16(const u16* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store16(u16* p, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }

inline __m128i select16(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// The varying attributes of n pixels from `offset` on. Each pixel's value is
// the previous one plus the step, rounded: a chain of additions that would
// take one addition's latency per pixel. Instead, while a value stays in
// one binade its bit pattern grows by the same amount each step, so four
// pixels are guessed from the bits of one exact step and checked all at
// once (each guess plus the step must round to the next guess). A failed
// check keeps the lanes before it, which are exact, and starts again from
// the exact sum it computed. Up to three values past the end are written
// too; the next segment overwrites them.
inline u32 floatBits(float f) {
    u32 b;
    std::memcpy(&b, &f, 4);
    return b;
}

inline float bitsFloat(u32 b) {
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

void accumulateSpeculative(float* out, float& at, float d, int n) {
    const __m128 dv = _mm_set1_ps(d);
    float value = at;
    int k = 0;
    while (k < n) {
        const float next = value + d;
        const u32 base = floatBits(value), step = floatBits(next) - base;
        __m128i guess =
            _mm_setr_epi32(static_cast<int>(base), static_cast<int>(base + step),
                           static_cast<int>(base + 2 * step), static_cast<int>(base + 3 * step));
        const __m128i stepv = _mm_set1_epi32(static_cast<int>(step));
        const __m128i step4 = _mm_set1_epi32(static_cast<int>(4 * step));
        for (;;) {
            const __m128 g = _mm_castsi128_ps(guess);
            const __m128 sums = _mm_add_ps(g, dv);
            const __m128i good =
                _mm_cmpeq_epi32(_mm_castps_si128(sums), _mm_add_epi32(guess, stepv));
            const int left = n - k;
            const int need = left >= 4 ? 0xF : (1 << left) - 1;  // lanes whose sums are needed
            const int passed = _mm_movemask_ps(_mm_castsi128_ps(good)) & need;
            _mm_storeu_ps(out + k, g);
            if (passed == need) {
                if (left <= 4) {
                    alignas(16) u32 lanes[4];
                    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), _mm_add_epi32(guess, stepv));
                    at = bitsFloat(lanes[left - 1]);
                    return;
                }
                guess = _mm_add_epi32(guess, step4);
                k += 4;
                continue;
            }
            // Lanes up to the first failed one hold exact values; that
            // lane's sum is the exact next value.
            const int bad = __builtin_ctz(~passed & need);
            alignas(16) float sum[4];
            _mm_store_ps(sum, sums);
            value = sum[bad];
            k += bad + 1;
            break;
        }
    }
    at = value;
}

void accumulatePacked(const Triangle& s, Chunk& c, float* at, int offset, int n) {
    for (int j = 0; j < s.varyingCount; ++j) {
        const int i = s.varying[j];
        accumulateSpeculative(c.attr[i] + offset, at[i], s.ddx[i], n);
    }
}

// Short segments: up to four attributes share a register, one packed
// addition a pixel stepping them all (each lane the same chain of sums as
// the plain path); every four pixels the values are turned into rows and
// stored. The last group may write up to three values past the end, as
// the guessing form does. kRegs registers hold 4 * kRegs attributes.
template <int kRegs>
void accumulateLanes(const Triangle& s, Chunk& c, float* at, int offset, int n) {
    __m128 v[kRegs], d[kRegs];
    float* out[4 * kRegs];
    for (int r = 0; r < kRegs; ++r) {
        const int* lane = s.laneAttr + 4 * r;
        v[r] = _mm_setr_ps(at[lane[0]], at[lane[1]], at[lane[2]], at[lane[3]]);
        d[r] = _mm_load_ps(s.laneStep + 4 * r);
        for (int j = 0; j < 4; ++j) out[4 * r + j] = c.attr[lane[j]] + offset;
    }
    for (int k = 0; k < n; k += 4) {
        const int m = std::min(4, n - k);  // pixels of this group
        for (int r = 0; r < kRegs; ++r) {
            __m128 p0 = v[r], p1, p2, p3;
            p1 = v[r] = _mm_add_ps(v[r], d[r]);
            p2 = m > 1 ? (v[r] = _mm_add_ps(v[r], d[r])) : p1;
            p3 = m > 2 ? (v[r] = _mm_add_ps(v[r], d[r])) : p2;
            if (m > 3) v[r] = _mm_add_ps(v[r], d[r]);
            _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
            _mm_storeu_ps(out[4 * r] + k, p0);
            _mm_storeu_ps(out[4 * r + 1] + k, p1);
            _mm_storeu_ps(out[4 * r + 2] + k, p2);
            _mm_storeu_ps(out[4 * r + 3] + k, p3);
        }
    }
    for (int r = 0; r < kRegs; ++r) {
        alignas(16) float value[4];
        _mm_store_ps(value, v[r]);
        for (int j = 0; j < 4; ++j)
            at[s.laneAttr[4 * r + j]] = value[j];  // unused lanes: the scratch
    }
}

Accumulate lanesAccumulator(int count) {
    if (count == 0) return accumulateNone;
    // One or two chains (the depth of a flat triangle, say) are quicker
    // stepped on their own than packed into lanes with unused ones beside.
    if (count <= 2) return plainAccumulator(count);
    if (count <= 4) return accumulateLanes<1>;
    if (count <= 8) return accumulateLanes<2>;
    return accumulateLanes<3>;
}

// Eight interpolated values as channels 0..255: truncation (out of range
// gives INT_MIN), then the saturating pack and the clamp.
inline __m128i channels8(const float* f) {
    const __m128i lo = _mm_cvttps_epi32(_mm_load_ps(f));
    const __m128i hi = _mm_cvttps_epi32(_mm_load_ps(f + 4));
    const __m128i v = _mm_packs_epi32(lo, hi);
    return _mm_min_epi16(_mm_max_epi16(v, _mm_setzero_si128()), _mm_set1_epi16(255));
}

inline __m128i div255x8(__m128i x) {  // 0 <= x < 65535, unsigned lanes
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_set1_epi16(1)), _mm_srli_epi16(x, 8)),
                          8);
}

// Unsigned 16-bit comparisons through the sign bias.
inline __m128i compare16(u32 func, __m128i a, __m128i b) {
    const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
    const __m128i ones = _mm_set1_epi16(-1);
    a = _mm_xor_si128(a, bias), b = _mm_xor_si128(b, bias);
    switch (func) {
        case kCmpNever:
            return _mm_setzero_si128();
        case kCmpLess:
            return _mm_cmplt_epi16(a, b);
        case kCmpEqual:
            return _mm_cmpeq_epi16(a, b);
        case kCmpLessEqual:
            return _mm_xor_si128(_mm_cmpgt_epi16(a, b), ones);
        case kCmpGreater:
            return _mm_cmpgt_epi16(a, b);
        case kCmpNotEqual:
            return _mm_xor_si128(_mm_cmpeq_epi16(a, b), ones);
        case kCmpGreaterEqual:
            return _mm_xor_si128(_mm_cmplt_epi16(a, b), ones);
        default:
            return ones;
    }
}

inline __m128i depth4(const float* zf) {
    __m128 z = _mm_max_ps(_mm_load_ps(zf), _mm_setzero_ps());  // NaN gives 0
    z = _mm_min_ps(z, _mm_set1_ps(1.0f));
    z = _mm_add_ps(_mm_mul_ps(z, _mm_set1_ps(65535.0f)), _mm_set1_ps(0.5f));
    return _mm_sub_epi32(_mm_cvttps_epi32(z), _mm_set1_epi32(32768));
}

// z values of eight pixels (0..65535 in unsigned lanes).
inline __m128i depth8(const float* zf) {
    const __m128i biased = _mm_packs_epi32(depth4(zf), depth4(zf + 4));
    return _mm_xor_si128(biased, _mm_set1_epi16(static_cast<short>(0x8000)));
}

template <bool kTest, u32 kFunc>
void depthPacked(const Triangle& s, Chunk& c, int n) {
    const bool direct = s.direct[kZ];
    for (int k = 0; k < n; k += 8) {
        __m128i zq;
        if (direct) {
            zq = load16(c.z + k);
        } else {
            zq = depth8(c.attr[kZ] + k);
            store16(c.z + k, zq);
        }
        if (kTest) store16(c.live + k, compare16(kFunc, zq, load16(c.zbuf + k)));
    }
}

template <bool kTest>
Stage depthPackedFor(u32 func) {
    switch (func) {
        case kCmpNever:
            return depthPacked<kTest, kCmpNever>;
        case kCmpLess:
            return depthPacked<kTest, kCmpLess>;
        case kCmpEqual:
            return depthPacked<kTest, kCmpEqual>;
        case kCmpLessEqual:
            return depthPacked<kTest, kCmpLessEqual>;
        case kCmpGreater:
            return depthPacked<kTest, kCmpGreater>;
        case kCmpNotEqual:
            return depthPacked<kTest, kCmpNotEqual>;
        case kCmpGreaterEqual:
            return depthPacked<kTest, kCmpGreaterEqual>;
        default:
            return depthPacked<kTest, kCmpAlways>;
    }
}

void channelPacked(const Triangle& s, Chunk& c, int attr, u16* out, int n) {
    if (s.direct[attr]) return;
    for (int k = 0; k < n; k += 8) store16(out + k, channels8(c.attr[attr] + k));
}

template <bool kAlpha>
void colourPacked(const Triangle& s, Chunk& c, int n) {
    channelPacked(s, c, kR, c.r, n);
    channelPacked(s, c, kG, c.g, n);
    channelPacked(s, c, kB, c.b, n);
    if (kAlpha) channelPacked(s, c, kA, c.a, n);
}

// floor of four floats, INT_MIN out of range (as floorToInt).
inline __m128i floor4(__m128 x) {
    const __m128i t = _mm_cvttps_epi32(x);
    const __m128 back = _mm_cvtepi32_ps(t);
    const __m128i indefinite = _mm_cmpeq_epi32(t, _mm_set1_epi32(INT_MIN));
    const __m128i above = _mm_andnot_si128(indefinite, _mm_castps_si128(_mm_cmpgt_ps(back, x)));
    return _mm_add_epi32(t, above);  // above is -1 where the truncation rounded up
}

// Splits texels 0xAARRGGBB into the chunk's channel arrays.
void splitTexels(Chunk& c, int n) {
    const __m128i byte = _mm_set1_epi32(0xFF);
    for (int k = 0; k < n; k += 8) {
        const __m128i lo = _mm_load_si128(reinterpret_cast<const __m128i*>(c.texel + k));
        const __m128i hi = _mm_load_si128(reinterpret_cast<const __m128i*>(c.texel + k + 4));
        auto part = [&](int shift) {
            return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(lo, shift), byte),
                                   _mm_and_si128(_mm_srli_epi32(hi, shift), byte));
        };
        store16(c.tr + k, part(16));
        store16(c.tg + k, part(8));
        store16(c.tb + k, part(0));
        store16(c.ta + k, part(24));
    }
}

// A 5-, 6- or 4-bit field widened to 8 bits as the scalar fetch does.
inline __m128i widen5(__m128i v) {
    return _mm_or_si128(_mm_slli_epi16(v, 3), _mm_srli_epi16(v, 2));
}
inline __m128i widen6(__m128i v) {
    return _mm_or_si128(_mm_slli_epi16(v, 2), _mm_srli_epi16(v, 4));
}
inline __m128i widen4(__m128i v) { return _mm_or_si128(_mm_slli_epi16(v, 4), v); }

// Expands 16-bit texels into the channel arrays.
template <TexelFormat F>
void expandTexels(Chunk& c, int n) {
    const __m128i m4 = _mm_set1_epi16(15), m5 = _mm_set1_epi16(31), m6 = _mm_set1_epi16(63);
    const __m128i full = _mm_set1_epi16(255);
    for (int k = 0; k < n; k += 8) {
        const __m128i t = load16(c.raw + k);
        __m128i r, g, b, a = full;
        if constexpr (F == TexelFormat::Rgb565) {
            r = widen5(_mm_srli_epi16(t, 11));
            g = widen6(_mm_and_si128(_mm_srli_epi16(t, 5), m6));
            b = widen5(_mm_and_si128(t, m5));
        } else if constexpr (F == TexelFormat::Argb4444) {
            a = widen4(_mm_srli_epi16(t, 12));
            r = widen4(_mm_and_si128(_mm_srli_epi16(t, 8), m4));
            g = widen4(_mm_and_si128(_mm_srli_epi16(t, 4), m4));
            b = widen4(_mm_and_si128(t, m4));
        } else {
            r = widen5(_mm_and_si128(_mm_srli_epi16(t, 10), m5));
            g = widen5(_mm_and_si128(_mm_srli_epi16(t, 5), m5));
            b = widen5(_mm_and_si128(t, m5));
            if (F == TexelFormat::Argb1555) a = _mm_and_si128(_mm_srai_epi16(t, 15), full);
        }
        store16(c.tr + k, r), store16(c.tg + k, g), store16(c.tb + k, b), store16(c.ta + k, a);
    }
}

// Nearest texels. With a power-of-two size the positions wrap by masking
// and the byte offsets come from one multiply-add per pair of lanes (x and
// y below 32768, the pitch below 32768); otherwise each pixel wraps and
// multiplies on its own.
template <TexelFormat F, bool kPersp, bool kPow2>
void textureNearestPacked(const Triangle& s, Chunk& c, int n) {
    const Texture& t = *s.texture;
    constexpr int kBytes = F == TexelFormat::Palette8 ? 1 : 2;
    const __m128 width = _mm_set1_ps(static_cast<float>(t.width));
    const __m128 height = _mm_set1_ps(static_cast<float>(t.height));
    const __m128i wMask = _mm_set1_epi32(t.width - 1), hMask = _mm_set1_epi32(t.height - 1);
    const __m128i strides = _mm_set1_epi32(kBytes | (t.pitch << 16));
    for (int k = 0; k < n; k += 4) {
        __m128 u = _mm_load_ps(c.attr[kU] + k), v = _mm_load_ps(c.attr[kV] + k);
        if (kPersp) {
            const __m128 w = _mm_load_ps(c.attr[kW] + k);
            const __m128 divide = _mm_cmpneq_ps(w, _mm_setzero_ps());
            u = _mm_or_ps(_mm_and_ps(divide, _mm_div_ps(u, w)), _mm_andnot_ps(divide, u));
            v = _mm_or_ps(_mm_and_ps(divide, _mm_div_ps(v, w)), _mm_andnot_ps(divide, v));
        }
        __m128i x = floor4(_mm_mul_ps(u, width)), y = floor4(_mm_mul_ps(v, height));
        if (kPow2) {
            x = _mm_and_si128(x, wMask), y = _mm_and_si128(y, hMask);
            const __m128i offset = _mm_madd_epi16(_mm_or_si128(x, _mm_slli_epi32(y, 16)), strides);
            _mm_store_si128(reinterpret_cast<__m128i*>(c.tx + k), offset);
        } else {
            _mm_store_si128(reinterpret_cast<__m128i*>(c.tx + k), x);
            _mm_store_si128(reinterpret_cast<__m128i*>(c.ty + k), y);
        }
    }
    const u8* base = t.texels;
    [[maybe_unused]] const u32* palette = paletteOf(t);
    for (int k = 0; k < n; ++k) {
        ptrdiff_t at;
        if (kPow2) {
            at = c.tx[k];
        } else {
            at = static_cast<ptrdiff_t>(wrap(c.ty[k], t.height)) * t.pitch +
                 wrap(c.tx[k], t.width) * kBytes;
        }
        if constexpr (F == TexelFormat::Palette8) {
            c.texel[k] = palette[base[at]];
        } else {
            std::memcpy(c.raw + k, base + at, 2);
        }
    }
    if constexpr (F == TexelFormat::Palette8)
        splitTexels(c, n);
    else
        expandTexels<F>(c, n);
}

// Four texture coordinates scaled to the texture's size as linearTexel
// makes them: the texel left of the sample (INT_MIN out of range) and the
// next one's weight (0 out of range).
inline void linearTexel4(__m128 f, i32* at, i32* weight) {
    const __m128 inRange = _mm_and_ps(_mm_cmpge_ps(f, _mm_set1_ps(-kIntRange)),
                                      _mm_cmplt_ps(f, _mm_set1_ps(kIntRange)));
    __m128i t = _mm_cvttps_epi32(f);
    t = _mm_add_epi32(t, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(t), f)));  // floor
    // In range the floor converts back exactly and f minus it is exact.
    const __m128i w =
        _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(f, _mm_cvtepi32_ps(t)), _mm_set1_ps(256.0f)));
    const __m128i keep = _mm_castps_si128(inRange);
    t = _mm_or_si128(_mm_and_si128(keep, t), _mm_andnot_si128(keep, _mm_set1_epi32(INT_MIN)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), t);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(weight), _mm_and_si128(keep, w));
}

// Two pixels' channels (eight 16-bit lanes) moved towards b's by the
// weights: a + ((b - a) * w >> 8), the product's bits 8..23 taken from its
// low and high halves (the result lies between a and b).
inline __m128i lerp8(__m128i a, __m128i b, __m128i w) {
    const __m128i d = _mm_sub_epi16(b, a);
    const __m128i lo = _mm_mullo_epi16(d, w), hi = _mm_mulhi_epi16(d, w);
    return _mm_add_epi16(a, _mm_or_si128(_mm_slli_epi16(hi, 8), _mm_srli_epi16(lo, 8)));
}

// Four weights, each spread over its pixel's four channel lanes.
inline void spreadWeights(const i32* w, __m128i& first, __m128i& second) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w));
    const __m128i p = _mm_packs_epi32(v, v);
    const __m128i pairs = _mm_unpacklo_epi16(p, p);
    first = _mm_unpacklo_epi32(pairs, pairs);
    second = _mm_unpackhi_epi32(pairs, pairs);
}

// Bilinear: the coordinates and weights four pixels at a time, the four
// texels of each pixel fetched one by one, and the two blends (across, then
// down) eight channels at a time, with the plain path's integer formulas.
template <TexelFormat F, bool kPersp, bool kPow2>
void textureLinearPacked(const Triangle& s, Chunk& c, int n) {
    const Texture& t = *s.texture;
    const __m128 width = _mm_set1_ps(static_cast<float>(t.width));
    const __m128 height = _mm_set1_ps(static_cast<float>(t.height));
    const __m128 half = _mm_set1_ps(0.5f);
    constexpr int kTexelShift = F == TexelFormat::Palette8 ? 0 : 1;
    const __m128i wMaskV = _mm_set1_epi32(t.width - 1), hMaskV = _mm_set1_epi32(t.height - 1);
    const __m128i pitchV = _mm_set1_epi32(t.pitch);
    for (int k = 0; k < n; k += 4) {
        __m128 u = _mm_load_ps(c.attr[kU] + k), v = _mm_load_ps(c.attr[kV] + k);
        if (kPersp) {
            const __m128 w = _mm_load_ps(c.attr[kW] + k);
            const __m128 divide = _mm_cmpneq_ps(w, _mm_setzero_ps());
            u = _mm_or_ps(_mm_and_ps(divide, _mm_div_ps(u, w)), _mm_andnot_ps(divide, u));
            v = _mm_or_ps(_mm_and_ps(divide, _mm_div_ps(v, w)), _mm_andnot_ps(divide, v));
        }
        linearTexel4(_mm_sub_ps(_mm_mul_ps(u, width), half), c.tx + k, c.fx + k);
        linearTexel4(_mm_sub_ps(_mm_mul_ps(v, height), half), c.ty + k, c.fy + k);
        if constexpr (kPow2) {
            // The four texels' byte offsets, wrapped by masking: rows by
            // one multiply-add (y and the pitch below 32768), kept in the
            // quad rows that their texels replace below.
            const __m128i one = _mm_set1_epi32(1);
            const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.tx + k));
            const __m128i y0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.ty + k));
            const __m128i xa = _mm_slli_epi32(_mm_and_si128(x0, wMaskV), kTexelShift);
            const __m128i xb =
                _mm_slli_epi32(_mm_and_si128(_mm_add_epi32(x0, one), wMaskV), kTexelShift);
            const __m128i ya = _mm_madd_epi16(_mm_and_si128(y0, hMaskV), pitchV);
            const __m128i yb =
                _mm_madd_epi16(_mm_and_si128(_mm_add_epi32(y0, one), hMaskV), pitchV);
            auto put = [&](int i, __m128i offset) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(c.quad[i] + k), offset);
            };
            put(0, _mm_add_epi32(ya, xa)), put(1, _mm_add_epi32(ya, xb));
            put(2, _mm_add_epi32(yb, xa)), put(3, _mm_add_epi32(yb, xb));
        }
    }
    const u32* palette = paletteOf(t);
    if constexpr (kPow2) {
        for (int k = 0; k < n; ++k)
            for (int i = 0; i < 4; ++i)
                c.quad[i][k] = texelAt<F>(palette, t.texels + c.quad[i][k], 0);
    } else {
        for (int k = 0; k < n; ++k) {
            const int x0 = c.tx[k], y0 = c.ty[k];
            const int xa = wrap(x0, t.width), xb = wrap(x0 + 1, t.width);
            const int ya = wrap(y0, t.height), yb = wrap(y0 + 1, t.height);
            const u8* top = t.texels + static_cast<ptrdiff_t>(ya) * t.pitch;
            const u8* bottom = t.texels + static_cast<ptrdiff_t>(yb) * t.pitch;
            c.quad[0][k] = texelAt<F>(palette, top, xa);
            c.quad[1][k] = texelAt<F>(palette, top, xb);
            c.quad[2][k] = texelAt<F>(palette, bottom, xa);
            c.quad[3][k] = texelAt<F>(palette, bottom, xb);
        }
    }
    const __m128i zero = _mm_setzero_si128();
    for (int k = 0; k < n; k += 4) {
        auto load = [&](int i) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.quad[i] + k));
        };
        const __m128i t00 = load(0), t10 = load(1), t01 = load(2), t11 = load(3);
        __m128i wx0, wx1, wy0, wy1;
        spreadWeights(c.fx + k, wx0, wx1);
        spreadWeights(c.fy + k, wy0, wy1);
        const __m128i top0 = lerp8(_mm_unpacklo_epi8(t00, zero), _mm_unpacklo_epi8(t10, zero), wx0);
        const __m128i top1 = lerp8(_mm_unpackhi_epi8(t00, zero), _mm_unpackhi_epi8(t10, zero), wx1);
        const __m128i bottom0 =
            lerp8(_mm_unpacklo_epi8(t01, zero), _mm_unpacklo_epi8(t11, zero), wx0);
        const __m128i bottom1 =
            lerp8(_mm_unpackhi_epi8(t01, zero), _mm_unpackhi_epi8(t11, zero), wx1);
        const __m128i out = _mm_packus_epi16(lerp8(top0, bottom0, wy0), lerp8(top1, bottom1, wy1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(c.texel + k), out);
    }
    splitTexels(c, n);
}

template <u32 kMode, bool kHasAlpha>
void combinePacked(const Triangle&, Chunk& c, int n) {
    const __m128i full = _mm_set1_epi16(255);
    for (int k = 0; k < n; k += 8) {
        const __m128i tr = load16(c.tr + k), tg = load16(c.tg + k), tb = load16(c.tb + k),
                      ta = load16(c.ta + k);
        __m128i r = load16(c.r + k), g = load16(c.g + k), b = load16(c.b + k), a = load16(c.a + k);
        if (kMode == kTexBlendDecal) {
            r = tr, g = tg, b = tb;
            if (kHasAlpha) a = ta;
        } else if (kMode == kTexBlendDecalAlpha) {
            const __m128i keep = _mm_sub_epi16(full, ta);
            r = div255x8(_mm_add_epi16(_mm_mullo_epi16(r, keep), _mm_mullo_epi16(tr, ta)));
            g = div255x8(_mm_add_epi16(_mm_mullo_epi16(g, keep), _mm_mullo_epi16(tg, ta)));
            b = div255x8(_mm_add_epi16(_mm_mullo_epi16(b, keep), _mm_mullo_epi16(tb, ta)));
        } else {
            r = div255x8(_mm_mullo_epi16(r, tr));
            g = div255x8(_mm_mullo_epi16(g, tg));
            b = div255x8(_mm_mullo_epi16(b, tb));
            if (kMode == kTexBlendModulateAlpha)
                a = div255x8(_mm_mullo_epi16(a, ta));
            else if (kHasAlpha)
                a = ta;
        }
        store16(c.r + k, r), store16(c.g + k, g), store16(c.b + k, b), store16(c.a + k, a);
    }
}

template <bool kHasAlpha>
Stage combinePackedFor(u32 mode) {
    switch (mode) {
        case kTexBlendDecal:
            return combinePacked<kTexBlendDecal, kHasAlpha>;
        case kTexBlendDecalAlpha:
            return combinePacked<kTexBlendDecalAlpha, kHasAlpha>;
        case kTexBlendModulateAlpha:
            return combinePacked<kTexBlendModulateAlpha, kHasAlpha>;
        default:
            return combinePacked<kTexBlendModulate, kHasAlpha>;
    }
}

template <bool kTestedBefore>
void alphaPacked(const Triangle& s, Chunk& c, int n) {
    const __m128i ref = _mm_set1_epi16(static_cast<short>(s.alphaRef));
    const u32 func = s.pipe->alphaFunc;
    for (int k = 0; k < n; k += 8) {
        __m128i pass = compare16(func, load16(c.a + k), ref);
        if (kTestedBefore) pass = _mm_and_si128(pass, load16(c.live + k));
        store16(c.live + k, pass);
    }
}

template <bool kFlat>
void specularPacked(const Triangle& s, Chunk& c, int n) {
    const __m128i full = _mm_set1_epi16(255);
    const __m128i fr = _mm_set1_epi16(static_cast<short>(s.flatSpecular[0]));
    const __m128i fg = _mm_set1_epi16(static_cast<short>(s.flatSpecular[1]));
    const __m128i fb = _mm_set1_epi16(static_cast<short>(s.flatSpecular[2]));
    for (int k = 0; k < n; k += 8) {
        const __m128i sr = kFlat ? fr : channels8(c.attr[kSR] + k);
        const __m128i sg = kFlat ? fg : channels8(c.attr[kSG] + k);
        const __m128i sb = kFlat ? fb : channels8(c.attr[kSB] + k);
        store16(c.r + k, _mm_min_epi16(_mm_add_epi16(load16(c.r + k), sr), full));
        store16(c.g + k, _mm_min_epi16(_mm_add_epi16(load16(c.g + k), sg), full));
        store16(c.b + k, _mm_min_epi16(_mm_add_epi16(load16(c.b + k), sb), full));
    }
}

void fogPacked(const Triangle& s, Chunk& c, int n) {
    const __m128i full = _mm_set1_epi16(255);
    const __m128i fr = _mm_set1_epi16(static_cast<short>(s.fog[0]));
    const __m128i fg = _mm_set1_epi16(static_cast<short>(s.fog[1]));
    const __m128i fb = _mm_set1_epi16(static_cast<short>(s.fog[2]));
    for (int k = 0; k < n; k += 8) {
        const __m128i f = channels8(c.attr[kFog] + k);
        const __m128i rest = _mm_sub_epi16(full, f);
        auto mix = [&](const u16* ch, __m128i fc) {
            return div255x8(
                _mm_add_epi16(_mm_mullo_epi16(load16(ch), f), _mm_mullo_epi16(fc, rest)));
        };
        store16(c.r + k, mix(c.r + k, fr));
        store16(c.g + k, mix(c.g + k, fg));
        store16(c.b + k, mix(c.b + k, fb));
    }
}

inline __m128i pack565x8(__m128i r, __m128i g, __m128i b) {
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_srli_epi16(r, 3), 11),
                                     _mm_slli_epi16(_mm_srli_epi16(g, 2), 5)),
                        _mm_srli_epi16(b, 3));
}

inline __m128i factor8(u32 factor, __m128i s, __m128i a) {
    const __m128i full = _mm_set1_epi16(255);
    switch (factor) {
        case kBlendZero:
            return _mm_setzero_si128();
        case kBlendSrcColor:
            return s;
        case kBlendInvSrcColor:
            return _mm_sub_epi16(full, s);
        case kBlendSrcAlpha:
            return a;
        case kBlendInvSrcAlpha:
            return _mm_sub_epi16(full, a);
        default:
            return full;
    }
}

// min(255, (s * sf + d * df) / 255) of eight channels; the sums need 32 bits.
inline __m128i blendWide8(__m128i s, __m128i sf, __m128i d, __m128i df) {
    const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(s, d), _mm_unpacklo_epi16(sf, df));
    const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(s, d), _mm_unpackhi_epi16(sf, df));
    const __m128i one = _mm_set1_epi32(1);
    auto quotient = [&](__m128i x) {  // monotonic, exact below 65280
        return _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(x, one), _mm_srli_epi32(x, 8)), 8);
    };
    const __m128i q = _mm_packs_epi32(quotient(lo), quotient(hi));
    return _mm_min_epi16(q, _mm_set1_epi16(255));
}

// The same when the two factors never add up to more than 255: the sum fits
// 16 bits and is at most 255 * 255, so no clamp is needed.
inline __m128i blendNarrow8(__m128i s, __m128i sf, __m128i d, __m128i df) {
    return div255x8(_mm_add_epi16(_mm_mullo_epi16(s, sf), _mm_mullo_epi16(d, df)));
}

// Factor pairs whose sum stays within 255 for every pixel.
bool narrowBlend(u32 src, u32 dst) {
    auto one = [](u32 f) {
        return f != kBlendZero && f != kBlendSrcColor && f != kBlendInvSrcColor &&
               f != kBlendSrcAlpha && f != kBlendInvSrcAlpha;
    };
    if (src == kBlendZero) return !one(dst);
    if (dst == kBlendZero) return !one(src);
    return (src == kBlendSrcAlpha && dst == kBlendInvSrcAlpha) ||
           (src == kBlendInvSrcAlpha && dst == kBlendSrcAlpha) ||
           (src == kBlendSrcColor && dst == kBlendInvSrcColor) ||
           (src == kBlendInvSrcColor && dst == kBlendSrcColor);
}

// The blended colour over the old pixels, in 565.
template <bool kNarrow>
inline __m128i blendPixels8(u32 src, u32 dst, __m128i r, __m128i g, __m128i b, __m128i a,
                            __m128i old) {
    const __m128i five = _mm_set1_epi16(31), six = _mm_set1_epi16(63);
    const __m128i dr = widen5(_mm_and_si128(_mm_srli_epi16(old, 11), five));
    const __m128i dg = widen6(_mm_and_si128(_mm_srli_epi16(old, 5), six));
    const __m128i db = widen5(_mm_and_si128(old, five));
    auto mix = kNarrow ? blendNarrow8 : blendWide8;
    return pack565x8(mix(r, factor8(src, r, a), dr, factor8(dst, r, a)),
                     mix(g, factor8(src, g, a), dg, factor8(dst, g, a)),
                     mix(b, factor8(src, b, a), db, factor8(dst, b, a)));
}

template <bool kMasked, int kBlend, bool kZWrite>  // kBlend: 0 none, 1 narrow, 2 wide
void writePacked(const Triangle& s, Chunk& c, int n) {
    const u32 src = s.pipe->srcBlend, dst = s.pipe->destBlend;
    for (int k = 0; k < n; k += 8) {
        const __m128i r = load16(c.r + k), g = load16(c.g + k), b = load16(c.b + k);
        __m128i px, old = _mm_setzero_si128();
        if (kMasked || kBlend) old = load16(c.dst + k);
        if (kBlend)
            px = blendPixels8<kBlend == 1>(src, dst, r, g, b, load16(c.a + k), old);
        else
            px = pack565x8(r, g, b);
        if (kMasked) {
            const __m128i live = load16(c.live + k);
            px = select16(live, px, old);
            if (kZWrite) store16(c.zbuf + k, select16(live, load16(c.z + k), load16(c.zbuf + k)));
        } else if (kZWrite) {
            store16(c.zbuf + k, load16(c.z + k));
        }
        store16(c.dst + k, px);
    }
}

template <bool kMasked, int kBlend>
Stage writePackedFor(bool zWrite) {
    return zWrite ? writePacked<kMasked, kBlend, true> : writePacked<kMasked, kBlend, false>;
}

template <bool kMasked>
Stage writePackedFor(const Pipeline& p, bool zWrite) {
    if (!p.blend) return writePackedFor<kMasked, 0>(zWrite);
    return narrowBlend(p.srcBlend, p.destBlend) ? writePackedFor<kMasked, 1>(zWrite)
                                                : writePackedFor<kMasked, 2>(zWrite);
}

#endif  // ZOR_RASTER_SSE2

// ---- Choosing the stages ----------------------------------------------------

template <TexelFormat F>
Stage texturePlainFor(bool persp, bool linear) {
    if (linear) return persp ? texturePlain<F, true, true> : texturePlain<F, false, true>;
    return persp ? texturePlain<F, true, false> : texturePlain<F, false, false>;
}

Stage texturePlainStage(const Texture& t, bool persp, bool linear) {
    switch (t.format) {
        case TexelFormat::Palette8:
            return texturePlainFor<TexelFormat::Palette8>(persp, linear);
        case TexelFormat::Rgb565:
            return texturePlainFor<TexelFormat::Rgb565>(persp, linear);
        case TexelFormat::Rgb555:
            return texturePlainFor<TexelFormat::Rgb555>(persp, linear);
        case TexelFormat::Argb1555:
            return texturePlainFor<TexelFormat::Argb1555>(persp, linear);
        case TexelFormat::Argb4444:
            return texturePlainFor<TexelFormat::Argb4444>(persp, linear);
    }
    return nullptr;
}

#if ZOR_RASTER_SSE2
template <TexelFormat F>
Stage texturePackedFor(bool persp, bool linear, bool pow2) {
    if (linear && pow2)
        return persp ? textureLinearPacked<F, true, true> : textureLinearPacked<F, false, true>;
    if (linear)
        return persp ? textureLinearPacked<F, true, false> : textureLinearPacked<F, false, false>;
    if (pow2)
        return persp ? textureNearestPacked<F, true, true> : textureNearestPacked<F, false, true>;
    return persp ? textureNearestPacked<F, true, false> : textureNearestPacked<F, false, false>;
}

Stage texturePackedStage(const Texture& t, bool persp, bool linear) {
    const bool pow2 = isPow2(t.width) && isPow2(t.height) && t.width <= 32768 &&
                      t.height <= 32768 && t.pitch >= 0 && t.pitch < 32768;
    switch (t.format) {
        case TexelFormat::Palette8:
            return texturePackedFor<TexelFormat::Palette8>(persp, linear, pow2);
        case TexelFormat::Rgb565:
            return texturePackedFor<TexelFormat::Rgb565>(persp, linear, pow2);
        case TexelFormat::Rgb555:
            return texturePackedFor<TexelFormat::Rgb555>(persp, linear, pow2);
        case TexelFormat::Argb1555:
            return texturePackedFor<TexelFormat::Argb1555>(persp, linear, pow2);
        case TexelFormat::Argb4444:
            return texturePackedFor<TexelFormat::Argb4444>(persp, linear, pow2);
    }
    return nullptr;
}
#endif

bool usesAlpha(u32 factor) { return factor == kBlendSrcAlpha || factor == kBlendInvSrcAlpha; }

// What a triangle's pipeline asks of its pixels: the tests, the texture,
// the attributes it interpolates and the colours that stay constant.
struct PixelNeeds {
    bool zTest = false;
    bool textured = false;
    bool texAlpha = false;   // the texture has alpha of its own
    bool needAlpha = false;  // the vertex alpha is read
    bool flatColour = false;
    bool flatSpecular = false;
    bool specular = false;  // a specular colour is added
    bool used[kAttrCount] = {};
};

// The target and the pipeline: what is tested, read and written, and which
// attributes the pixels use.
PixelNeeds pixelNeeds(Triangle& s, const Target& t, const Pipeline& p) {
    PixelNeeds n;
    s.target = &t;
    s.pipe = &p;
    s.texture = p.texture;
    s.depth = t.z && (p.zTest || p.zWrite);
    n.zTest = s.depth && p.zTest;
    s.zWrite = s.depth && p.zWrite;
    const u32 mode = p.textureBlend;
    n.textured = p.texture != nullptr;
    n.texAlpha = n.textured && p.texture->hasAlpha;
    // The vertex alpha matters to the alpha test and the blend factors,
    // unless the texture replaces it.
    const bool alphaReplaced =
        n.texAlpha && mode != kTexBlendDecalAlpha && mode != kTexBlendModulateAlpha;
    const bool alphaRead =
        p.alphaTest || (p.blend && (usesAlpha(p.srcBlend) || usesAlpha(p.destBlend)));
    n.needAlpha = alphaRead && !alphaReplaced;
    const bool colourReplaced = n.textured && mode == kTexBlendDecal;
    s.masked = n.zTest || p.alphaTest;
    s.depthTested = n.zTest;
    // Without blending a tested triangle needs the target's colours only to
    // keep the pixels it does not draw: those are left in place instead.
    s.readColour = p.blend;
    s.mergeColour = s.masked && !p.blend;

    n.used[kZ] = s.depth;
    n.used[kR] = n.used[kG] = n.used[kB] = !colourReplaced;
    n.used[kA] = n.needAlpha;
    n.used[kSR] = n.used[kSG] = n.used[kSB] = p.specular;
    n.used[kFog] = p.fog;
    n.used[kU] = n.used[kV] = n.textured;
    n.used[kW] = n.textured && p.perspective;
    return n;
}

// Each used attribute's value at the first vertex and its steps in x and
// y, from the vertex positions.
void attributeGradients(Triangle& s, const bool* used, const float (*attr)[kAttrCount],
                        const TlVertex* const* v, int i1, int i2) {
    s.x0 = v[0]->sx, s.y0 = v[0]->sy;
    const double ex1 = v[i1]->sx - s.x0, ey1 = v[i1]->sy - s.y0;
    const double ex2 = v[i2]->sx - s.x0, ey2 = v[i2]->sy - s.y0;
    const double det = ex1 * ey2 - ex2 * ey1;
    for (int i = 0; i < kAttrCount; ++i) {
        if (!used[i]) continue;
        const double d1 = attr[i1][i] - attr[0][i], d2 = attr[i2][i] - attr[0][i];
        s.origin[i] = attr[0][i];
        gradientSteps(d1 * ey2 - d2 * ey1, d2 * ex1 - d1 * ex2, det, s.ddx[i], s.ddy[i]);
    }
}

// A colour (or specular colour) that does not change over the triangle is
// a constant, no longer interpolated.
void constantColours(Triangle& s, const Pipeline& p, PixelNeeds& n) {
    auto constant = [&](int from, int to) {
        for (int i = from; i <= to; ++i)
            if (n.used[i] && (s.ddx[i] != 0.0f || s.ddy[i] != 0.0f)) return false;
        return true;
    };
    n.flatColour = constant(kR, kA);
    n.flatSpecular = constant(kSR, kSB);
    if (n.flatColour) {
        for (int i = 0; i < 4; ++i) {
            s.flat[i] = static_cast<u16>(toChannel(s.origin[kR + i]));
            n.used[kR + i] = false;
        }
    }
    n.specular = p.specular;
    if (p.specular && n.flatSpecular) {
        for (int i = 0; i < 3; ++i) {
            s.flatSpecular[i] = static_cast<u16>(toChannel(s.origin[kSR + i]));
            n.used[kSR + i] = false;
        }
        // Adding nothing changes nothing.
        n.specular = s.flatSpecular[0] || s.flatSpecular[1] || s.flatSpecular[2];
    }
}

// The used attributes sorted into those that change along a row and those
// that do not, and the changing ones in the register lanes.
void sortAttributes(Triangle& s, const bool* used) {
    s.varyingCount = s.uniformCount = 0;
    for (int i = 0; i < kAttrCount; ++i) {
        if (!used[i]) continue;
        if (s.ddx[i] == 0.0f) {
            s.uniform[s.uniformCount++] = i;
            s.direct[i] = i <= kA;
        } else {
            s.varying[s.varyingCount++] = i;
        }
    }
    for (int j = 0; j < kAttrCount; ++j) {
        s.laneAttr[j] = j < s.varyingCount ? s.varying[j] : kScratch;
        s.laneStep[j] = j < s.varyingCount ? s.ddx[s.varying[j]] : 0.0f;
    }
}

#if ZOR_RASTER_SSE2
// The stages of the packed path, eight pixels at a time.
void packedStages(Triangle& s, const Pipeline& p, const PixelNeeds& n) {
    const u32 mode = p.textureBlend;
    s.accumulate = accumulatePacked;
    s.accumulateShort = lanesAccumulator(s.varyingCount);
    if (s.depth) s.add(n.zTest ? depthPackedFor<true>(p.zFunc) : depthPackedFor<false>(p.zFunc));
    s.add(n.flatColour ? colourFlat : (n.needAlpha ? colourPacked<true> : colourPacked<false>));
    if (n.textured) {
        s.add(texturePackedStage(*p.texture, p.perspective, p.linear));
        s.add(n.texAlpha ? combinePackedFor<true>(mode) : combinePackedFor<false>(mode));
    }
    if (p.alphaTest) s.add(n.zTest ? alphaPacked<true> : alphaPacked<false>);
    if (n.specular) s.add(n.flatSpecular ? specularPacked<true> : specularPacked<false>);
    if (p.fog) s.add(fogPacked);
    s.add(s.masked ? writePackedFor<true>(p, s.zWrite) : writePackedFor<false>(p, s.zWrite));
}
#endif

// The stages of the plain path, one pixel at a time.
void plainStages(Triangle& s, const Pipeline& p, const PixelNeeds& n) {
    s.accumulate = s.accumulateShort = plainAccumulator(s.varyingCount);
    if (s.depth) s.add(n.zTest ? depthPlain<true> : depthPlain<false>);
    s.add(n.flatColour ? colourFlat : colourPlain);
    if (n.textured) {
        s.add(texturePlainStage(*p.texture, p.perspective, p.linear));
        s.add(combinePlain);
    }
    if (p.alphaTest) s.add(n.zTest ? alphaPlain<true> : alphaPlain<false>);
    if (n.specular) s.add(n.flatSpecular ? specularPlain<true> : specularPlain<false>);
    if (p.fog) s.add(fogPlain);
    s.add(writePlain);
}

// Sets up the interpolation and the stages of a filled triangle.
void prepare(Triangle& s, const Target& t, const Pipeline& p, const float (*attr)[kAttrCount],
             const TlVertex* const* v, int i1, int i2) {
    const bool packed = activePath() == Path::Packed;
    PixelNeeds n = pixelNeeds(s, t, p);
    attributeGradients(s, n.used, attr, v, i1, i2);
    constantColours(s, p, n);
    sortAttributes(s, n.used);
    s.fog[0] = static_cast<u16>(channel(p.fogColor, 16));
    s.fog[1] = static_cast<u16>(channel(p.fogColor, 8));
    s.fog[2] = static_cast<u16>(channel(p.fogColor, 0));
    s.alphaRef = static_cast<u16>(p.alphaRef & 0xFF);
    s.fill =
        n.flatColour && !s.masked && !s.depth && !n.textured && !n.specular && !p.fog && !p.blend;
    s.stageCount = 0;
#if ZOR_RASTER_SSE2
    if (packed) {
        packedStages(s, p, n);
        return;
    }
#endif
    (void)packed;
    plainStages(s, p, n);
}

bool anyLive(const Chunk& c, int n) {
    int k = 0;
#if ZOR_RASTER_SSE2
    for (; k + 8 <= n; k += 8)
        if (_mm_movemask_epi8(load16(c.live + k))) return true;
#endif
    for (; k < n; ++k)
        if (c.live[k]) return true;
    return false;
}

// Copies n 16-bit values between a row and the chunk. Rows are short, so
// this stays inline rather than calling the library's copy; the last piece
// overlaps the one before it instead of finishing value by value.
template <class T>
inline void copyPiece(u16* to, const u16* from, int k) {
    T v;
    std::memcpy(&v, from + k, sizeof(T));
    std::memcpy(to + k, &v, sizeof(T));
}

inline void copy16(u16* to, const u16* from, int n) {
#if ZOR_RASTER_SSE2
    if (n >= 8) {
        for (int k = 0; k + 8 < n; k += 8)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n - 8),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + n - 8)));
        return;
    }
#endif
    if (n >= 4) {
        copyPiece<u64>(to, from, 0);
        copyPiece<u64>(to, from, n - 4);
    } else if (n >= 2) {
        copyPiece<u32>(to, from, 0);
        copyPiece<u32>(to, from, n - 2);
    } else if (n == 1) {
        to[0] = from[0];
    }
}

// Puts back the drawn ones of n pixels (live 0xFFFF). A last group
// overlapping the one before it merges those pixels again to the same
// values.
inline void merge16(u16* to, const u16* from, const u16* live, int n) {
#if ZOR_RASTER_SSE2
    if (n >= 8) {
        auto group = [&](int k) {
            __m128i* at = reinterpret_cast<__m128i*>(to + k);
            const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(live + k));
            const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k));
            _mm_storeu_si128(at, select16(mask, px, _mm_loadu_si128(at)));
        };
        for (int k = 0; k + 8 < n; k += 8) group(k);
        group(n - 8);
        return;
    }
#endif
    for (int k = 0; k < n; ++k)
        if (live[k]) to[k] = from[k];
}

// Fills the chunk's values from `at` for n pixels and up to a group past
// them (the slack, or the next segment's place, which it fills later).
template <class T>
inline void fillGroups(T* at, T value, int n) {
    for (int k = 0; k < n; k += 8)
        for (int j = 0; j < 8; ++j) at[k + j] = value;
}

// Runs the stages over the chunk's pixels and puts them back in their rows.
void flush(const Triangle& s, Chunk& c) {
    const int n = c.used;
    bool drawn = true;
    for (int k = 0; k < s.stageCount; ++k) {
        s.stages[k](s, c, n);
        // After the depth test a chunk with nothing left ends early.
        if (k == 0 && s.depthTested && !anyLive(c, n)) {
            drawn = false;
            break;
        }
    }
    if (drawn) {
        for (int i = 0; i < c.segmentCount; ++i) {
            const Segment& g = c.segments[i];
            if (s.mergeColour)
                merge16(g.colour, c.dst + g.offset, c.live + g.offset, g.count);
            else
                copy16(g.colour, c.dst + g.offset, g.count);
            if (s.zWrite) copy16(g.z, c.zbuf + g.offset, g.count);
        }
    }
    c.used = 0;
    c.segmentCount = 0;
}

// Adds one row's span to the chunk, flushing it whenever it is full.
void addSpan(const Triangle& s, Chunk& c, i64 left, i64 right, i64 y) {
    const Target& t = *s.target;
    u16* colour = t.color + static_cast<ptrdiff_t>(y) * t.colorPitch + left;
    int remaining = static_cast<int>(right - left + 1);
    if (s.fill) {
        std::fill_n(colour, remaining, pack565(s.flat[0], s.flat[1], s.flat[2]));
        return;
    }
    u16* z = t.z ? t.z + static_cast<ptrdiff_t>(y) * t.zPitch + left : nullptr;
    // The attribute values at the span's first pixel, from their planes.
    alignas(16) float at[kPlaneLanes];
    const float fx = static_cast<float>(static_cast<double>(left) - s.x0);
    const float fy = static_cast<float>(static_cast<double>(y) - s.y0);
#if ZOR_RASTER_SSE2
    // Every plane at once: the same products and sums as one by one.
    const __m128 px = _mm_set1_ps(fx), py = _mm_set1_ps(fy);
    for (int i = 0; i < kPlaneLanes; i += 4) {
        const __m128 o =
            _mm_add_ps(_mm_load_ps(s.origin + i), _mm_mul_ps(_mm_load_ps(s.ddx + i), px));
        _mm_store_ps(at + i, _mm_add_ps(o, _mm_mul_ps(_mm_load_ps(s.ddy + i), py)));
    }
#else
    for (int i = 0; i < kAttrCount; ++i) at[i] = s.origin[i] + s.ddx[i] * fx + s.ddy[i] * fy;
#endif
    while (remaining > 0) {
        const int o = c.used;
        const int n = std::min(remaining, kChunk - o);
        c.segments[c.segmentCount++] = Segment{colour, z, o, n};
        if (s.readColour) copy16(c.dst + o, colour, n);
        if (s.depth) copy16(c.zbuf + o, z, n);
        (n < kShortSegment ? s.accumulateShort : s.accumulate)(s, c, at, o, n);
        for (int j = 0; j < s.uniformCount; ++j) {
            const int i = s.uniform[j];
            if (i == kZ && s.direct[kZ])
                fillGroups(c.z + o, depthValue(at[i]), n);
            else if (s.direct[i])
                fillGroups((i == kR   ? c.r
                            : i == kG ? c.g
                            : i == kB ? c.b
                                      : c.a) +
                               o,
                           static_cast<u16>(toChannel(at[i])), n);
            else
                fillGroups(c.attr[i] + o, at[i], n);
        }
        c.used += n;
        colour += n;
        if (z) z += n;
        remaining -= n;
        if (c.used == kChunk) flush(s, c);
    }
}

Chunk g_chunk;  // the span routines' working storage

}  // namespace

void setPath(Path path) {
#if ZOR_RASTER_SSE2
    g_raster.path = path;
#else
    g_raster.path = Path::Plain;
    (void)path;
#endif
    g_raster.chosen = true;
}

Path currentPath() { return activePath(); }

void resetPath() { g_raster = RasterState{}; }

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
    if (!usable(v, p)) return;
    int x = static_cast<int>(std::floor(v.sx + 0.5f));
    int y = static_cast<int>(std::floor(v.sy + 0.5f));
    if (x < t.clip.left || x >= t.clip.right || y < t.clip.top || y >= t.clip.bottom) return;
    float at[kAttrCount];
    vertexAttributes(v, p.perspective && p.texture, at);
    shadePixel(t, p, x, y, at);
}

void drawLine(const Target& t, const Pipeline& p, const TlVertex& a, const TlVertex& b) {
    if (!usable(a, p) || !usable(b, p)) return;
    const bool persp = p.perspective && p.texture;
    float aa[kAttrCount], ab[kAttrCount], at[kAttrCount];
    vertexAttributes(a, persp, aa);
    vertexAttributes(b, persp, ab);
    if (!p.gouraud) flatten(ab, aa);
    double dx = b.sx - a.sx, dy = b.sy - a.sy;
    bool xMajor = std::fabs(dx) >= std::fabs(dy);
    double start = xMajor ? a.sx : a.sy, end = xMajor ? b.sx : b.sy;
    int i0 = static_cast<int>(std::floor(start + 0.5)),
        i1 = static_cast<int>(std::floor(end + 0.5));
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

// One packed division where there is one: each lane is the same correctly
// rounded quotient as a division of its own, and the divider is used once.
void gradientSteps(double nx, double ny, double det, float& dx, float& dy) {
#if ZOR_RASTER_SSE2
    const __m128d q = _mm_div_pd(_mm_set_pd(ny, nx), _mm_set1_pd(det));
    dx = static_cast<float>(_mm_cvtsd_f64(q));
    dy = static_cast<float>(_mm_cvtsd_f64(_mm_unpackhi_pd(q, q)));
#else
    dx = static_cast<float>(nx / det);
    dy = static_cast<float>(ny / det);
#endif
}

bool fillMayCoverPixel(const TlVertex* vertices, int count) {
    if (count <= 0) return false;
#if ZOR_RASTER_SSE2
    // x and y of every corner side by side. A position that is out of range
    // or not a number says "may draw" whatever else the box holds; the
    // packed minimum and maximum pick the same values as one by one, but
    // for a zero whose sign may differ, which rounds to 0 either way.
    auto position = [](const TlVertex& v) {
        return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&v.sx)));
    };
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 limit = _mm_set1_ps(kMaxMagnitude);
    __m128 lo = position(vertices[0]), hi = lo, outside = _mm_setzero_ps();
    for (int i = 0; i < count; ++i) {
        const __m128 p = position(vertices[i]);
        outside = _mm_or_ps(outside, _mm_cmpnlt_ps(_mm_andnot_ps(sign, p), limit));
        lo = _mm_min_ps(lo, p), hi = _mm_max_ps(hi, p);
    }
    if (_mm_movemask_ps(outside) & 3) return true;
    // subpixel() of lo x, lo y, hi x, hi y: in range the products and the
    // sums are exact and the truncations fit 32 bits.
    const __m128 box = _mm_movelh_ps(lo, hi);
    const __m128d sixteen = _mm_set1_pd(16.0), half = _mm_set1_pd(0.5);
    const __m128d signs = _mm_set1_pd(-0.0);
    auto sub = [&](__m128d f) {
        const __m128d x = _mm_mul_pd(f, sixteen);
        return _mm_cvttpd_epi32(_mm_add_pd(x, _mm_or_pd(_mm_and_pd(x, signs), half)));
    };
    alignas(16) i32 at[4];
    _mm_store_si128(
        reinterpret_cast<__m128i*>(at),
        _mm_unpacklo_epi64(sub(_mm_cvtps_pd(box)), sub(_mm_cvtps_pd(_mm_movehl_ps(box, box)))));
    return firstCentre(at[0]) <= lastCentre(at[2]) && firstCentre(at[1]) <= lastCentre(at[3]);
#else
    float loX = vertices[0].sx, hiX = loX, loY = vertices[0].sy, hiY = loY;
    for (int i = 0; i < count; ++i) {
        const float x = vertices[i].sx, y = vertices[i].sy;
        if (!inRange(x) || !inRange(y)) return true;
        loX = std::min(loX, x), hiX = std::max(hiX, x);
        loY = std::min(loY, y), hiY = std::max(hiY, y);
    }
    // The rounding keeps the order: the rounded box is the box of the
    // rounded positions, which holds every triangle's box.
    return firstCentre(subpixel(loX)) <= lastCentre(subpixel(hiX)) &&
           firstCentre(subpixel(loY)) <= lastCentre(subpixel(hiY));
#endif
}

namespace {

// The vertices' attributes and the triangle's interpolation and stages.
void setUp(Triangle& s, const Target& t, const Pipeline& p, const TlVertex* const* v, int i1,
           int i2) {
    const bool persp = p.perspective && p.texture;
    float attr[3][kAttrCount];
    for (int i = 0; i < 3; ++i) vertexAttributes(*v[i], persp, attr[i]);
    if (!p.gouraud) {
        flatten(attr[1], attr[0]);
        flatten(attr[2], attr[0]);
    }
    prepare(s, t, p, attr, v, i1, i2);
}

}  // namespace

void drawTriangle(const Target& t, const Pipeline& p, const TlVertex& a, const TlVertex& b,
                  const TlVertex& c, u16 edgeFlags) {
    if (!usable(a, p) || !usable(b, p) || !usable(c, p)) return;
    const TlVertex* v[3] = {&a, &b, &c};
    i64 X[3], Y[3];
    for (int i = 0; i < 3; ++i) {
        X[i] = subpixel(v[i]->sx);
        Y[i] = subpixel(v[i]->sy);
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

    // Put the vertices in clockwise order so that inside means E >= 0.
    int i1 = 1, i2 = 2;
    if (area < 0) std::swap(i1, i2), area = -area;
    {
        const double ex1 = v[i1]->sx - v[0]->sx, ey1 = v[i1]->sy - v[0]->sy;
        const double ex2 = v[i2]->sx - v[0]->sx, ey2 = v[i2]->sy - v[0]->sy;
        if (ex1 * ey2 - ex2 * ey1 == 0) return;
    }

    Edge e[3] = {makeEdge(X[0], Y[0], X[i1], Y[i1]), makeEdge(X[i1], Y[i1], X[i2], Y[i2]),
                 makeEdge(X[i2], Y[i2], X[0], Y[0])};

    i64 minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
    i64 minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
    i64 yStart = std::max<i64>(firstCentre(minY), t.clip.top);
    i64 yEnd = std::min<i64>(lastCentre(maxY), t.clip.bottom - 1);
    i64 xLo = std::max<i64>(firstCentre(minX), t.clip.left);
    i64 xHi = std::min<i64>(lastCentre(maxX), t.clip.right - 1);
    if (yStart > yEnd || xLo > xHi) return;

    // Each edge bounds the span on one side: E(x) = a x + c >= 0.
    RowBound bound[3];
    for (int k = 0; k < 3; ++k)
        if (e[k].a != 0)
            bound[k].start(e[k].b * yStart + e[k].c, e[k].b, e[k].a > 0 ? e[k].a : -e[k].a);
    Triangle s;
    bool prepared = false;
    for (i64 y = yStart; y <= yEnd; ++y) {
        i64 left = xLo, right = xHi;
        bool empty = false;
        for (int k = 0; k < 3; ++k) {
            if (e[k].a > 0)
                left = std::max(left, -bound[k].q);
            else if (e[k].a < 0)
                right = std::min(right, bound[k].q);
            else if (e[k].b * y + e[k].c < 0)
                empty = true;
            if (e[k].a != 0) bound[k].next();
        }
        if (empty || left > right) continue;
        // Many small triangles of a distant model cover no pixel centre even
        // with one in their box: the attributes and the set-up are made at
        // the first row that holds a pixel (the chunk is empty until then).
        if (!prepared) {
            setUp(s, t, p, v, i1, i2);
            prepared = true;
        }
        addSpan(s, g_chunk, left, right, y);
    }
    if (g_chunk.used) flush(s, g_chunk);
}

}  // namespace host::raster

// The rasterizer's two forms of the span routines give the same pixels,
// and primitives with values out of range draw nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "host/raster3d.h"

namespace {

using host::TlVertex;
using namespace host::raster;

// Small enough for a fresh canvas per case, and with unequal sides, so that mixing up rows and
// columns shows.
constexpr int kW = 96, kH = 80;

// Starts from a colour that stands for "not drawn" and from the largest depth, which a
// less-or-equal test lets anything pass. A default Canvas therefore serves as the picture of an
// untouched target.
struct Canvas {
    std::vector<u16> colour = std::vector<u16>(kW * kH, 0x1234);
    std::vector<u16> z = std::vector<u16>(kW * kH, 0xFFFF);
    // The target points into this canvas's vectors, so the canvas must outlive it. Its pitches
    // count u16 elements, unlike a texture's pitch, which counts bytes.
    Target target() {
        Target t;
        t.color = colour.data(), t.colorPitch = kW;
        t.z = z.data(), t.zPitch = kW;
        t.clip = {0, 0, kW, kH};
        return t;
    }
};

class RasterTest : public testing::Test {
protected:
    // The chosen path holds for the whole program, so without this a test would hand its choice on
    // to the next.
    void TearDown() override { resetPath(); }
};

// The specular colour is not black, so with specular enabled it affects the pixels too.
TlVertex vertex(float x, float y, float z, u32 colour, float u = 0, float v = 0, float rhw = 1) {
    TlVertex t;
    t.sx = x, t.sy = y, t.sz = z, t.rhw = rhw;
    t.color = colour, t.specular = 0xFF102030;
    t.tu = u, t.tv = v;
    return t;
}

TEST_F(RasterTest, ValuesOutOfRangeDrawNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<u8> texels(16 * 16, 7);
    const u32 palette[256] = {};
    Texture texture;
    texture.texels = texels.data(), texture.pitch = 16, texture.width = texture.height = 16;
    texture.format = TexelFormat::Palette8, texture.palette = palette;
    struct Case {
        const char* what;
        bool textured;
        // Used as the triangle's third corner, the line's far end and the point itself; the other
        // corners are always sound.
        TlVertex bad;
    };
    const Case cases[] = {
        {"texture u NaN", true, vertex(40, 70, 0.5f, 0xFFFFFFFF, nan, 0)},
        {"texture v 1e20", true, vertex(40, 70, 0.5f, 0xFFFFFFFF, 0, 1e20f)},
        {"texture u -1e20", true, vertex(40, 70, 0.5f, 0xFFFFFFFF, -1e20f, 0)},
        {"reciprocal w NaN", true, vertex(40, 70, 0.5f, 0xFFFFFFFF, 0, 0, nan)},
        {"reciprocal w 1e20", true, vertex(40, 70, 0.5f, 0xFFFFFFFF, 0, 0, 1e20f)},
        {"x NaN", false, vertex(nan, 70, 0.5f, 0xFFFFFFFF)},
        {"y infinite", false, vertex(40, inf, 0.5f, 0xFFFFFFFF)},
        {"x 1e20", false, vertex(1e20f, 70, 0.5f, 0xFFFFFFFF)},
        {"depth NaN", false, vertex(40, 70, nan, 0xFFFFFFFF)},
        {"depth 4e20", false, vertex(40, 70, 4e20f, 0xFFFFFFFF)},
    };
    for (Path path : {Path::Packed, Path::Plain}) {
        setPath(path);
        for (const Case& c : cases) {
            std::array<u32, host::kRenderStateCount> states{};
            // Depth, perspective, shading and specular are all turned on so that every bad value
            // is in fact used: reciprocal w, for instance, counts for the texture only with
            // perspective.
            states[host::kStateZEnable] = 1;
            states[host::kStateZWriteEnable] = 1;
            states[host::kStateZFunc] = host::kCmpLessEqual;
            states[host::kStateShadeMode] = host::kShadeGouraud;
            states[host::kStateTexturePerspective] = 1;
            states[host::kStateSpecularEnable] = 1;
            const Pipeline p = decodeStates(states, c.textured ? &texture : nullptr);
            Canvas canvas;
            const Target t = canvas.target();
            const TlVertex a = vertex(5, 5, 0.5f, 0xFFFF0000), b = vertex(90, 10, 0.5f, 0xFF00FF00);
            drawTriangle(t, p, a, b, c.bad, host::kTriEdge1 | host::kTriEdge2 | host::kTriEdge3);
            drawLine(t, p, a, c.bad);
            drawPoint(t, p, c.bad);
            // One comparison after all three primitives: each must have left both buffers alone.
            EXPECT_EQ(canvas.colour, Canvas().colour) << c.what;
            EXPECT_EQ(canvas.z, Canvas().z) << c.what;
        }
    }
    // The same triangle with sound values draws.
    std::array<u32, host::kRenderStateCount> states{};
    Canvas canvas;
    drawTriangle(canvas.target(), decodeStates(states, &texture), vertex(5, 5, 0.5f, 0xFFFF0000),
                 vertex(90, 10, 0.5f, 0xFF00FF00), vertex(40, 70, 0.5f, 0xFFFFFFFF, 0.5f, 0.5f), 0);
    EXPECT_NE(canvas.colour, Canvas().colour);
}

// Random scenes under random render states: every texel format and size,
// perspective, filtering, texture blends, depth and alpha tests, blending,
// specular and fog, long and short rows, clipping. The packed form must
// leave exactly the colours and z values of the plain one.
TEST_F(RasterTest, BothFormsGiveTheSamePixels) {
    // A fixed seed, so a scene number named in a failure leads to the same scene on the next run.
    std::mt19937 rng(2024);
    auto real = [&](float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(rng);
    };
    auto whole = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const TexelFormat formats[] = {TexelFormat::Palette8, TexelFormat::Rgb565, TexelFormat::Rgb555,
                                   TexelFormat::Argb1555, TexelFormat::Argb4444};
    // Powers of two and, with 5 and 12, sizes that are not, for which wrapping cannot be done by a
    // mask.
    const int sizes[] = {1, 2, 8, 64, 5, 12};
    for (int scene = 0; scene < 300; ++scene) {
        Texture texture;
        texture.format = formats[whole(0, 4)];
        texture.width = sizes[whole(0, 5)], texture.height = sizes[whole(0, 5)];
        const int bytes = texture.format == TexelFormat::Palette8 ? 1 : 2;
        // Adds 0, 2 or 4 bytes of padding, so that rows do not always follow one another directly:
        // a row of 8 two-byte texels has a pitch of 16, 18 or 20.
        texture.pitch = texture.width * bytes + 2 * whole(0, 2);
        std::vector<u8> texels(static_cast<size_t>(texture.pitch) * texture.height);
        for (u8& b : texels) b = static_cast<u8>(rng());
        std::vector<u32> palette(256);
        for (u32& c : palette) c = 0xFF000000u | static_cast<u32>(rng());
        texture.texels = texels.data();
        // Now and then palette indices without a palette (opaque black).
        texture.palette = scene % 7 == 3 ? nullptr : palette.data();
        texture.hasAlpha =
            texture.format == TexelFormat::Argb1555 || texture.format == TexelFormat::Argb4444;

        std::array<u32, host::kRenderStateCount> st{};
        st[host::kStateTexturePerspective] = whole(0, 1);
        // Nearest in three scenes of four, since any value but 0 chooses it.
        st[host::kStateTextureMag] = whole(0, 3) ? host::kTexFilterNearest : host::kTexFilterLinear;
        st[host::kStateTextureMapBlend] = whole(0, 5);
        st[host::kStateZEnable] = whole(0, 2) != 0;
        st[host::kStateZWriteEnable] = whole(0, 3) != 0;
        st[host::kStateZFunc] = whole(0, 9);
        st[host::kStateShadeMode] = whole(0, 2) ? host::kShadeGouraud : host::kShadeFlat;
        st[host::kStateBlendEnable] = whole(0, 1);
        st[host::kStateSrcBlend] = whole(0, 7);
        st[host::kStateDestBlend] = whole(0, 7);
        st[host::kStateAlphaTestEnable] = whole(0, 2) == 0;
        st[host::kStateAlphaFunc] = whole(0, 9);
        st[host::kStateAlphaRef] = whole(0, 255);
        st[host::kStateSpecularEnable] = whole(0, 1);
        st[host::kStateFogEnable] = whole(0, 2) == 0;
        st[host::kStateFogColor] = static_cast<u32>(rng());
        // About half the scenes are drawn without the texture, whatever the texture states say.
        const Pipeline p = decodeStates(st, whole(0, 1) ? &texture : nullptr);

        std::vector<TlVertex> triangles;
        // Decided once per scene, so all its triangles share the same dependence on y.
        const bool rowsOnly = whole(0, 2) == 0;  // attributes that change with y only
        // Between 3 and 18 corners; one or two left over after the last full triangle are not
        // drawn.
        for (int k = whole(3, 18); k > 0; --k) {
            // Corners reach some 30 pixels past each side of the canvas and depths go below 0 and
            // above 1, so clipping and the depth limits come into play.
            TlVertex v = vertex(real(-30, 130), real(-30, 110), real(-0.2f, 1.2f),
                                static_cast<u32>(rng()), real(-4, 4), real(-4, 4), real(0.1f, 3));
            v.specular = whole(0, 1) ? 0xFF000000u : static_cast<u32>(rng());
            if (rowsOnly) {
                // Takes the place of the random attributes with ones computed from y alone. At y
                // 40 of 80, t is 0.5, which gives a depth of 0.5, a reciprocal w of 2/3, a v of
                // 1.5 and 100 in the colour's second-lowest byte. Corners above the canvas count
                // as t = 0.
                const float t = std::fmax(0.0f, v.sy / kH);
                v.sz = 0.1f + 0.8f * t, v.rhw = 1 / (1 + t), v.tv = 3 * t, v.tu = 0.5f;
                v.color = 0x80000040u | (static_cast<u32>(t * 200) << 8);
            }
            triangles.push_back(v);
        }
        Canvas canvas[2];
        // Each form draws all triangles onto its own canvas without clearing, so later ones are
        // tested against and blended with what the same form left before.
        for (int form = 0; form < 2; ++form) {
            setPath(form == 0 ? Path::Packed : Path::Plain);
            for (size_t k = 0; k + 2 < triangles.size(); k += 3)
                drawTriangle(canvas[form].target(), p, triangles[k], triangles[k + 1],
                             triangles[k + 2], 0);
        }
        // Whole buffers are compared exactly; a single differing bit ends the test.
        ASSERT_EQ(canvas[0].colour, canvas[1].colour) << "scene " << scene;
        ASSERT_EQ(canvas[0].z, canvas[1].z) << "scene " << scene;
    }
}

// A fan's triangles drawn with solid fill on a fresh canvas.
Canvas fillFan(const std::vector<TlVertex>& fan) {
    Canvas canvas;
    // The default pipeline has neither texture nor states, so coverage alone decides which pixels
    // change.
    const Pipeline p;
    for (size_t k = 1; k + 1 < fan.size(); ++k)
        drawTriangle(canvas.target(), p, fan[0], fan[k], fan[k + 1], 0);
    return canvas;
}

bool drawsAny(const std::vector<TlVertex>& fan) { return fillFan(fan).colour != Canvas{}.colour; }

// Positions are rounded to 1/16 pixel, halves away from zero, before the
// pixel centres (on whole coordinates) are tested; a fan whose rounded box
// holds no centre is said to cover none, and a fan that draws a pixel is
// never said to cover none.
TEST_F(RasterTest, FansBetweenPixelCentresAreKnownToDrawNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float c = 10.0f, half = 1.0f / 32;  // half of 1/16
    struct Case {
        const char* what;
        std::vector<std::pair<float, float>> at;
        // The expected answer of the box test. It may be true for a fan that draws nothing, but
        // false promises an untouched canvas.
        bool mayCover;
        bool draws;  // the pixel at (c, c) is set
    };
    // In the rows with half, 10 - 1/32 is 159.5 sixteenths and rounds to 160, which is back on the
    // centre at 10. 10 + 1/32 is 160.5 and rounds to 161, just past it. Corners out of range or
    // not a number count as "may cover", although the rasterizer then refuses to draw them.
    const Case cases[] = {
        {"inside one pixel",
         {{c + 0.1f, c + 0.1f}, {c + 0.9f, c + 0.2f}, {c + 0.5f, c + 0.9f}},
         false,
         false},
        {"five corners inside one pixel",
         {{c + 0.1f, c + 0.1f},
          {c + 0.5f, c + 0.05f},
          {c + 0.9f, c + 0.2f},
          {c + 0.8f, c + 0.9f},
          {c + 0.2f, c + 0.7f}},
         false,
         false},
        {"left edge on a column of centres",
         {{c, c - 0.5f}, {c + 0.8f, c}, {c, c + 0.5f}},
         true,
         true},
        {"left edge half a sixteenth short of the centres rounds onto them",
         {{c - half, c - 0.5f}, {c + 0.8f, c}, {c - half, c + 0.5f}},
         true,
         true},
        {"left edge half a sixteenth past the centres rounds off them",
         {{c + half, c - 0.5f}, {c + 0.8f, c}, {c + half, c + 0.5f}},
         false,
         false},
        {"top edge half a sixteenth past the centres rounds off them",
         {{c - 0.5f, c + half}, {c + 0.5f, c + half}, {c, c + 0.8f}},
         false,
         false},
        {"a thin sliver across a row between centres",
         {{c - 5, c + 0.2f}, {c + 5, c + 0.3f}, {c + 5, c + 0.4f}},
         false,
         false},
        {"a long sliver over a centre",
         {{c - 5, c - 0.1f}, {c + 5, c - 0.1f}, {c, c + 0.4f}},
         true,
         true},
        {"one corner not a number",
         {{c + 0.1f, c + 0.1f}, {nan, c + 0.2f}, {c + 0.5f, c + 0.9f}},
         true,
         false},
        {"one corner far out",
         {{c + 0.1f, c + 0.1f}, {2e6f, c + 0.2f}, {c + 0.5f, c + 0.9f}},
         true,
         false},
        // Below zero halves round away from zero too: -1/32 rounds to -1/16.
        {"just left of column 0", {{-half, 2}, {-0.9f, 2.5f}, {-half, 3}}, false, false},
        {"rounded onto column 0", {{-0.03f, 2}, {-0.9f, 2.5f}, {-0.03f, 3}}, true, false},
    };
    for (const Case& k : cases) {
        std::vector<TlVertex> fan;
        for (auto [x, y] : k.at) fan.push_back(vertex(x, y, 0.5f, 0xFFFFFFFF));
        EXPECT_EQ(fillMayCoverPixel(fan.data(), static_cast<int>(fan.size())), k.mayCover)
            << k.what;
        const Canvas canvas = fillFan(fan);
        // Looks at column 10 of row 10 only, so a fan elsewhere, such as those at column 0, counts
        // as not drawing.
        EXPECT_EQ(canvas.colour[static_cast<int>(c) * kW + static_cast<int>(c)] != 0x1234, k.draws)
            << k.what;
        if (!k.mayCover) {
            EXPECT_EQ(canvas.colour, Canvas{}.colour) << k.what;
        }
    }

    // Small fans at multiples of 1/64 pixel about pixel centres.
    std::mt19937 rng(77);
    auto step = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int left = 0, drawn = 0;
    for (int n = 0; n < 3000; ++n) {
        // With corners at most 80/64 = 1.25 pixels from a centre between 4 and 80 across and 4 and
        // 70 down, the fans stay wholly on the canvas, and clipping cannot be why one draws
        // nothing.
        const float x0 = static_cast<float>(step(4, 80)), y0 = static_cast<float>(step(4, 70));
        std::vector<TlVertex> fan;
        for (int k = step(3, 6); k > 0; --k)
            fan.push_back(vertex(x0 + static_cast<float>(step(-80, 80)) / 64,
                                 y0 + static_cast<float>(step(-80, 80)) / 64, 0.5f, 0xFFFFFFFF));
        const bool draws = drawsAny(fan);
        const bool may = fillMayCoverPixel(fan.data(), static_cast<int>(fan.size()));
        // Checks one direction only: a fan may be said to cover something and still draw nothing.
        ASSERT_TRUE(may || !draws) << "fan " << n << " draws but was said to cover nothing";
        left += may ? 0 : 1;
        drawn += draws ? 1 : 0;
    }
    // Makes sure the random fans gave plenty of both outcomes, as the assertion above would hold
    // trivially if every fan were said to cover something.
    EXPECT_GT(left, 100);
    EXPECT_GT(drawn, 100);
}

// The box test as plain arithmetic: a corner out of range or not a number
// may draw; otherwise the box of the corners, each rounded half away from
// zero to 1/16 pixel, must hold a pixel centre.
bool boxHoldsCentre(const std::vector<TlVertex>& fan) {
    // Adds a half with the value's own sign and then cuts off the fraction, which rounds halves
    // away from zero: -1/32 is -0.5 sixteenths, becomes -1.0 and gives -1. In double, the product
    // is exact for every float in range.
    auto sixteenths = [](float f) {
        const double x = static_cast<double>(f) * 16.0;
        return static_cast<long long>(x + std::copysign(0.5, x));
    };
    // The first centre at or after a position and, below, the last one at or before it. A box from
    // 161 to 175 sixteenths has its first centre at 11 and its last at 10, so it holds none; one
    // from 159 to 161 gives 10 for both. The shift rounds down for negative positions too, where a
    // division would round towards zero.
    auto first = [](long long s) { return (s + 15) >> 4; };
    auto last = [](long long s) { return s >> 4; };
    float loX = fan[0].sx, hiX = loX, loY = fan[0].sy, hiY = loY;
    for (const TlVertex& v : fan) {
        // Written as a negated "less than" so that a NaN, which fails every comparison, also lands
        // here. One such corner settles the answer whatever the others are.
        if (!(std::fabs(v.sx) < 1048576.0f) || !(std::fabs(v.sy) < 1048576.0f)) return true;
        loX = std::min(loX, v.sx), hiX = std::max(hiX, v.sx);
        loY = std::min(loY, v.sy), hiY = std::max(hiY, v.sy);
    }
    return first(sixteenths(loX)) <= last(sixteenths(hiX)) &&
           first(sixteenths(loY)) <= last(sixteenths(hiY));
}

// The device's answer is the plain arithmetic's for corners at the edges of
// the rounding and of the range, zeros of both signs, subnormals,
// infinities and NaNs, in fans of one to eight corners.
TEST(RasterBoxTest, MayCoverPixelMatchesThePlainArithmetic) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float tiny = std::numeric_limits<float>::denorm_min();
    const float limit = 1048576.0f;
    // The largest float still in range, while the limit itself is already out.
    const float below = std::nextafter(limit, 0.0f);
    std::vector<float> values = {
        0.0f,  -0.0f,  tiny,      -tiny,      1e-30f, -1e-30f, 0.5f,  -0.5f,  1.0f,    -1.0f,
        0.03f, -0.03f, 1.0f / 32, -1.0f / 32, below,  -below,  limit, -limit, 2e6f,    -2e6f,
        inf,   -inf,   nan,       1e30f,      -1e30f, 3.97f,   4.0f,  639.5f, -639.5f, 399.99f};
    // Sixteenths and half sixteenths about a few centres, and their
    // neighbouring floats.
    for (float c : {0.0f, 7.0f, -7.0f, 300.0f, 65536.0f, -524288.0f}) {
        // Steps of 1/32 hit both the exact sixteenths and the ties between them; the neighbouring
        // floats added with each fall just to either side of a tie.
        for (int k = -20; k <= 20; ++k) {
            const float f = c + static_cast<float>(k) / 32;
            values.push_back(f);
            values.push_back(std::nextafter(f, inf));
            values.push_back(std::nextafter(f, -inf));
        }
    }
    std::mt19937 rng(91);
    auto pick = [&] {
        return values[std::uniform_int_distribution<size_t>(0, values.size() - 1)(rng)];
    };
    auto near = [&](float base) {
        // Mostly small fans about one place, as a model's facets are.
        return base + static_cast<float>(std::uniform_int_distribution<int>(-40, 40)(rng)) / 64;
    };
    int covered = 0, left = 0;
    for (int n = 0; n < 200000; ++n) {
        const int corners = std::uniform_int_distribution<int>(1, 8)(rng);
        // Every other fan is clustered about one place. Corners picked freely from the whole list
        // mostly span a large box, which seldom tests the fine decisions.
        const bool clustered = n % 2 == 0;
        const float bx = pick(), by = pick();
        std::vector<TlVertex> fan;
        for (int k = 0; k < corners; ++k) {
            // About one corner in ten leaves the cluster, so that a bad or distant corner also
            // turns up in different places of an otherwise small fan.
            const bool wild = std::uniform_int_distribution<int>(0, 9)(rng) == 0;
            const float x = clustered && !wild ? near(bx) : pick();
            const float y = clustered && !wild ? near(by) : pick();
            fan.push_back(vertex(x, y, 0.5f, 0xFFFFFFFF));
        }
        const bool want = boxHoldsCentre(fan);
        ASSERT_EQ(fillMayCoverPixel(fan.data(), corners), want)
            << "fan " << n << " corner 0 at " << fan[0].sx << ", " << fan[0].sy;
        (want ? covered : left) += 1;
    }
    // Guards against a mix of values in which one of the answers hardly ever occurs.
    EXPECT_GT(covered, 1000);
    EXPECT_GT(left, 1000);
    // With no corners there is nothing to cover, and the null pointer must not be read.
    EXPECT_FALSE(fillMayCoverPixel(nullptr, 0));
}

// A triangle with a pixel centre in its box but none inside it leaves the
// target as it was, and the next triangle draws as if it came first.
TEST_F(RasterTest, TrianglesBetweenCentresLeaveNoTrace) {
    Pipeline p;
    // Depth is tested and written and the colours vary, so anything left over from the sliver
    // could show in either buffer.
    p.zTest = p.zWrite = true;
    p.zFunc = host::kCmpLessEqual;
    p.gouraud = true;
    // The centre (10, 10) is in the box but beyond the sliver's long edge.
    const TlVertex sliver[3] = {vertex(9.5f, 10.4f, 0.3f, 0xFF00FF00),
                                vertex(10.4f, 9.5f, 0.3f, 0xFF00FF00),
                                vertex(10.45f, 9.55f, 0.3f, 0xFFFF0000)};
    // Makes sure the sliver gets past the box test, as otherwise the rasterizer's later steps
    // would not be reached. In sixteenths its far edge runs from (152, 166) to (167, 153) and
    // passes x = 160 at about y = 159, short of the centre at 160.
    ASSERT_TRUE(fillMayCoverPixel(sliver, 3));
    const TlVertex solid[3] = {vertex(8, 6, 0.5f, 0xFF8040C0), vertex(40, 12, 0.5f, 0xFF20A060),
                               vertex(14, 30, 0.5f, 0xFFC0C0C0)};
    for (const Path path : {Path::Plain, Path::Packed}) {
        setPath(path);
        // One canvas gets the solid triangle alone, the other the sliver first; the two must end
        // up equal.
        Canvas alone, after;
        const Target ta = alone.target(), tb = after.target();
        drawTriangle(tb, p, sliver[0], sliver[1], sliver[2], 0);
        EXPECT_EQ(after.colour, Canvas{}.colour);
        EXPECT_EQ(after.z, Canvas{}.z);
        drawTriangle(ta, p, solid[0], solid[1], solid[2], 0);
        drawTriangle(tb, p, solid[0], solid[1], solid[2], 0);
        EXPECT_EQ(after.colour, alone.colour);
        EXPECT_EQ(after.z, alone.z);
        // Equal canvases would prove nothing if the solid triangle had not drawn.
        EXPECT_NE(alone.colour, Canvas{}.colour);
    }
}

// The steps of a triangle's attributes are the quotients of their own
// divisions, rounded to float, to the bit.
TEST(RasterGradients, StepsAreTheQuotientsOfTheirOwnDivisions) {
    const double inf = std::numeric_limits<double>::infinity();
    const double tiny = std::numeric_limits<double>::denorm_min();
    // Zeros of both signs, subnormals, infinities and values near or beyond the float range, where
    // a shortcut through one shared reciprocal would differ from two separate divisions.
    const double values[] = {0.0,    -0.0,  1.0,    -1.0,  3.0,  1.0 / 3.0, 1e-300, -7e-310,
                             tiny,   1e300, -1e308, 255.0, 0.5,  65535.75,  1e-45,  3.4e38,
                             7.1e38, inf,   -inf,   1e-7,  -2.5, 123456.789};
    const double dets[] = {1.0, -1.0, 3.0, 0.0625, -1e-30, 1e-300, 7e20, 0.1, -4096.0, tiny, inf};
    for (const double det : dets) {
        for (const double nx : values) {
            for (const double ny : values) {
                float dx = 0, dy = 0;
                gradientSteps(nx, ny, det, dx, dy);
                // Divided in double and rounded to float once; this single rounding is the result
                // to match.
                const float wx = static_cast<float>(nx / det), wy = static_cast<float>(ny / det);
                // Compared as bits, because == would take 0.0 and -0.0 as equal and a NaN as
                // different from itself.
                u32 bits[4];
                std::memcpy(&bits[0], &dx, 4), std::memcpy(&bits[1], &wx, 4);
                std::memcpy(&bits[2], &dy, 4), std::memcpy(&bits[3], &wy, 4);
                ASSERT_EQ(bits[0], bits[1]) << nx << " / " << det;
                ASSERT_EQ(bits[2], bits[3]) << ny << " / " << det;
            }
        }
    }
    float dx = 0, dy = 0;
    // A NaN in one numerator must stay in its own step: the other is still 1 / 2 = 0.5.
    gradientSteps(std::nan(""), 1.0, 2.0, dx, dy);
    EXPECT_TRUE(std::isnan(dx));
    EXPECT_EQ(dy, 0.5f);
}

TEST_F(RasterTest, TheFormCanBeChosenAndPutBack) {
    // Whatever is in force before any choice; it may itself be Plain, so the test compares with it
    // and does not name a form.
    const Path machine = currentPath();
    setPath(Path::Plain);
    EXPECT_EQ(currentPath(), Path::Plain);
    resetPath();
    EXPECT_EQ(currentPath(), machine);
}

}  // namespace

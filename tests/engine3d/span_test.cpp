// Edge set-up and span fillers: pre-steps, small edges, the shade clamp,
// span ends, the depth test, dithering, texture sampling, tinting and fog.
#include "engine3d/span.h"

#include <algorithm>
#include <string>
#include <vector>

#include "colour_tables.h"
#include "engine3d/hwpoly.h"
#include "engine3d/view.h"
#include "engine3d_fixture.h"

namespace {

using e3dtest::Engine3dTest;

// 1.0 in the 16.16 format shared by positions, shades and texture coordinates. As a shade it is
// level 128 of 256, since a level is shade >> 9.
constexpr i32 kSpanOne = 0x10000;

EdgePoint point(i32 x, i32 y, i32 z = 0, i32 shade = 0, i32 u = 0, i32 v = 0) {
    return EdgePoint{x, y, z, shade, u, v};
}

TEST(EdgeSetup, StartsAtThePixelCentreOfTheLine) {
    struct Case {
        const char* name;
        EdgePoint a, b;
        int line;
        EdgeAxis axis;
        bool textured;
        Edge expected;  // pos, z, shade, u, v, then the steps
    };
    const Case cases[] = {
        {"two pixels across per line",
         point(0, 0, 100, kSpanOne),
         point(64 * kSpanOne, 32 * kSpanOne, 164, 3 * kSpanOne),
         0,
         EdgeAxis::AlongY,
         false,
         // p = 0.5: x 1.0, z 100 + 1, shade 1.0 + 1/32
         {kSpanOne, 101, kSpanOne + 0x800, 0, 0, 2 * kSpanOne, 2, 0x1000, 0, 0}},
        {"a later line adds whole steps",
         point(0, 0, 100),
         point(64 * kSpanOne, 32 * kSpanOne, 164),
         3,
         EdgeAxis::AlongY,
         false,
         {7 * kSpanOne, 107, 0, 0, 0, 2 * kSpanOne, 2, 0, 0, 0}},
        {"textured edges carry u and v",
         point(0, 0, 0, 0, 0, 8 * kSpanOne),
         point(0, 8 * kSpanOne, 0, 0, 8 * kSpanOne, 0),
         0,
         EdgeAxis::AlongY,
         true,
         {0, 0, 0, kSpanOne / 2, 8 * kSpanOne - kSpanOne / 2, 0, 0, 0, kSpanOne, -kSpanOne}},
        {"along x, for wide lines",
         point(0, 0),
         point(32 * kSpanOne, 8 * kSpanOne),
         1,
         EdgeAxis::AlongX,
         false,
         {kSpanOne / 4 + kSpanOne / 8, 0, 0, 0, 0, kSpanOne / 4, 0, 0, 0, 0}},
        {"under 1/256 apart: the first point, no steps",
         point(5 * kSpanOne, 3 * kSpanOne + 0x8000, 40, kSpanOne),
         point(9 * kSpanOne, 3 * kSpanOne + 0x8000 + 255, 80, 2 * kSpanOne),
         3,
         EdgeAxis::AlongY,
         false,
         {5 * kSpanOne, 40, kSpanOne, 0, 0, 0, 0, 0, 0, 0}},
        {"under a pixel apart: a fraction, no steps",
         point(0, 3 * kSpanOne + 0x4000),
         point(4 * kSpanOne, 3 * kSpanOne + 0xC000),
         3,
         EdgeAxis::AlongY,
         false,
         {2 * kSpanOne, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"a start shade of 2.5 is held below 2",
         point(0, 0, 0, 0x28000),
         point(0, 4 * kSpanOne, 0, 0x28000),
         0,
         EdgeAxis::AlongY,
         false,
         {0, 0, 0x1FD70, 0, 0, 0, 0, 0, 0, 0}},
        {"a start shade of -0.5 becomes 0",
         point(0, 0, 0, -0x8000),
         point(0, 4 * kSpanOne, 0, -0x8000),
         0,
         EdgeAxis::AlongY,
         false,
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Edge e;
        // Start values and steps are both compared, so an untextured edge has to come out with u,
        // v and their steps at 0, and an edge under a pixel long with no steps at all.
        edgeSetup(&e, c.a, c.b, c.line, c.axis, c.textured);
        EXPECT_EQ(e.pos, c.expected.pos);
        EXPECT_EQ(e.z, c.expected.z);
        EXPECT_EQ(e.shade, c.expected.shade);
        EXPECT_EQ(e.u, c.expected.u);
        EXPECT_EQ(e.v, c.expected.v);
        EXPECT_EQ(e.dpos, c.expected.dpos);
        EXPECT_EQ(e.dz, c.expected.dz);
        EXPECT_EQ(e.dshade, c.expected.dshade);
        EXPECT_EQ(e.du, c.expected.du);
        EXPECT_EQ(e.dv, c.expected.dv);
    }
}

// Fixture with a 16x4 bitmap and its z rows, small enough to check a span pixel by pixel. A test
// puts steps and sources into context, calls a filler for one row, then reads pixels and depths
// back. Context values persist between calls, so a step set for one span has to be reset before
// the next.
class SpanTest : public Engine3dTest {
protected:
    static constexpr int kW = 16, kH = 4;

    void SetUp() override {
        Engine3dTest::SetUp();
        colours.install();
        pixels.assign(kW * kH, 0);
        view = viewCreate(0, pixels.data(), 0, 0, kW, kH, kW, nullptr, kW / 2, kH / 2, 1.5707964f,
                          1.0f, 1.0f, 100.0f, 1.0f, 0.0f);
        viewSetCurrent(view);
        clear();
        // Taken once the colour tables are installed and the view exists. A test that changes the
        // view's fog afterwards has to fill the context again.
        ASSERT_TRUE(spanContextForView(&context, view));
        // Texel (u, v) of a 64 x 64 texture in a page with 256-byte rows.
        texture.assign(256 * 64, 0);
        // Only the first 64 bytes of a 256-byte row hold texels and the rest stay 0, so a u of 70
        // read without the mask would give 0 and not column 6.
        for (int v = 0; v < 64; ++v)
            for (int u = 0; u < 64; ++u) texture[static_cast<size_t>(v) * 256 + u] = texel(u, v);
    }
    void TearDown() override {
        viewFree(view);
        Engine3dTest::TearDown();
    }
    // v & 3 keeps the value within a byte, at most 63 + 192 = 255. Rows therefore repeat every
    // four, and a test can tell v apart only modulo 4.
    static u8 texel(int u, int v) { return static_cast<u8>(u + 64 * (v & 3)); }
    void clear() {
        // 0xEE stands for an untouched pixel. written() takes that value as not drawn, so a colour
        // that comes out as 0xEE would be missed.
        std::fill(pixels.begin(), pixels.end(), 0xEE);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) view->zRows[y][x] = kDepthEmpty;
    }
    u8 at(int x, int y) const { return pixels[static_cast<size_t>(y) * kW + x]; }
    // Which pixels of row y were written (x for written, . for not).
    std::string written(int y) const {
        std::string s;
        for (int x = 0; x < kW; ++x) s += at(x, y) == 0xEE ? '.' : 'x';
        return s;
    }
    static Edge left(i32 x, i32 z = 100, i32 shade = kSpanOne, i32 u = 0, i32 v = 0) {
        Edge e{};
        // The edge gives the values at the span's left end, and its own steps, which lead from
        // line to line, stay 0. Steps along the row come from the context.
        e.pos = x, e.z = z, e.shade = shade, e.u = u, e.v = v;
        return e;
    }

    e3dtest::SyntheticColours colours;
    std::vector<u8> pixels;
    std::vector<u8> texture;
    View3D* view = nullptr;
    SpanContext context;
};

TEST_F(SpanTest, SpanEndsAreRoundedAndClippedToTheRow) {
    struct Case {
        const char* name;
        i32 leftX, rightX;
        const char* row;
    };
    // The left end rounds up, the right end rounds down and its pixel is included, so 2 to 5 is
    // four pixels. A left of 3 + 1/65536 becomes 4 and a right of 3.5 becomes 3, which leaves
    // nothing.
    const Case cases[] = {
        {"whole pixels", 2 * kSpanOne, 5 * kSpanOne, "..xxxx.........."},
        {"a fractional left rounds up", 2 * kSpanOne + 1, 5 * kSpanOne + 0xFFFF,
         "...xxx.........."},
        {"right left of left after rounding", 3 * kSpanOne + 1, 3 * kSpanOne + 0x8000,
         "................"},
        {"right x below left x", 6 * kSpanOne, 2 * kSpanOne, "................"},
        {"starting left of the bitmap", -7 * kSpanOne, 1 * kSpanOne, "xx.............."},
        {"ending beyond the width", 13 * kSpanOne, 40 * kSpanOne, ".............xxx"},
    };
    context.colour = 9;
    for (SpanFunction fill :
         {spanFlatFor(false), spanGouraudFor(false), spanTexturedFor(false, false)}) {
        context.texture = texture.data();
        context.uMask = context.vMask = 63;
        for (const Case& c : cases) {
            // This resets the depths as well as the pixels. The spans share z 100 and an equal
            // depth is not drawn, so without it a later case would lose the pixels that an earlier
            // one had covered.
            clear();
            fill(context, 1, left(c.leftX), c.rightX);
            EXPECT_EQ(written(1), c.row) << c.name;
        }
    }
}

TEST_F(SpanTest, APixelIsDrawnOnlyInFrontOfTheStoredDepth) {
    view->zRows[0][3] = 100;  // equal: not drawn
    view->zRows[0][4] = 99;   // nearer: not drawn
    view->zRows[0][5] = 101;  // farther: drawn
    context.colour = 9;
    spanFlatFor(false)(context, 0, left(3 * kSpanOne, 100), 5 * kSpanOne);
    EXPECT_EQ(written(0), ".....x..........");
    EXPECT_EQ(view->zRows[0][5], 100u);
    // A rejected pixel keeps its stored depth as well as its colour.
    EXPECT_EQ(view->zRows[0][3], 100u);
    // Depths compare unsigned: a fresh z-buffer is farther than any depth.
    view->zRows[0][6] = kDepthUnset;
    spanFlatFor(false)(context, 0, left(6 * kSpanOne, 0x7FFFFFF0), 6 * kSpanOne);
    EXPECT_EQ(at(6, 0), 9);
}

TEST_F(SpanTest, DepthStepsArePreSteppedToTheFirstPixel) {
    context.colour = 9;
    // This is the step from pixel to pixel along the row.
    context.dz = 10;
    // Left x 1.5: the first pixel is 2, half a pixel on: z 100 + 5.
    spanFlatFor(false)(context, 0, left(kSpanOne + kSpanOne / 2, 100), 4 * kSpanOne);
    EXPECT_EQ(view->zRows[0][2], 105u);
    EXPECT_EQ(view->zRows[0][3], 115u);
    EXPECT_EQ(view->zRows[0][4], 125u);
}

TEST_F(SpanTest, AFlatShadeInGouraudShowsTheDitherPattern) {
    const i32 shade = 0x10000 + 0x100;  // level 128.5
    context.colour = 5;
    for (int y = 0; y < kH; ++y)
        spanGouraudFor(false)(context, y, left(0, 100, shade), (kW - 1) * kSpanOne);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // The matrix entry is brought down to shade units, where 512 is one level, and added
            // before the shade is cut to a level. The masks repeat the 4x4 pattern across the
            // bitmap.
            const i32 dithered = shade + (kDitherMatrix[y & 3][x & 3] >> 15);
            ASSERT_EQ(at(x, y), e3dtest::synthShade(5, static_cast<u32>(dithered >> 9)))
                << x << "," << y;
        }
    // Row 0 from level 128.5: 124.5, 128.5, 125.5, 129.5.
    EXPECT_EQ(at(0, 0), e3dtest::synthShade(5, 124));
    EXPECT_EQ(at(1, 0), e3dtest::synthShade(5, 128));
    EXPECT_EQ(at(2, 0), e3dtest::synthShade(5, 125));
    EXPECT_EQ(at(3, 0), e3dtest::synthShade(5, 129));
}

TEST_F(SpanTest, GouraudShadesStayOnTheColoursRow) {
    context.colour = 5;
    // Falling below 0 is clamped at every step; dithering never leaves the row.
    context.dshade = -0x8000;
    spanGouraudFor(false)(context, 0, left(0, 100, 0x400), 7 * kSpanOne);
    for (int x = 0; x < 8; ++x) {
        // The first step already takes 0x400 - 0x8000 below 0, and the shade is then held at 0 for
        // the rest of the span.
        const i32 shade = x == 0 ? 0x400 : 0;
        // The dither can still go below the row: at x 0 level 2 less 4 is -2, which counts as 0,
        // while at x 3 the pattern adds one level to 0 and gives 1.
        const i32 level = std::max((shade + (kDitherMatrix[0][x & 3] >> 15)) >> 9, 0);
        EXPECT_EQ(at(x, 0), e3dtest::synthShade(5, static_cast<u32>(level))) << x;
    }
    // Level 258 after the dither: the row's last entry.
    context.dshade = 0;
    // 0x1FFFF is just under level 256. An index of 258 would run past the colour's 256 entries
    // into the next colour's row.
    spanGouraudFor(false)(context, 1, left(0, 100, 0x1FFFF), 7 * kSpanOne);
    EXPECT_EQ(at(2, 1), e3dtest::synthShade(5, 255));
}

TEST_F(SpanTest, TexturesAreSampledWithMasksAndAHalfStepCorrection) {
    context.texture = texture.data();
    context.uMask = context.vMask = 63;
    // Shade 1.0 (level 128) with the dither of the pixel.
    auto lit = [&](int t, int x, int y) {
        const i32 dithered = kSpanOne + (kDitherMatrix[y & 3][x & 3] >> 15);
        return e3dtest::synthShade(static_cast<u32>(t), static_cast<u32>(dithered >> 9));
    };
    // u = 70.0 on a 64-wide texture samples column 6.
    spanTexturedFor(false, false)(
        context, 0, left(3 * kSpanOne, 100, kSpanOne, 70 * kSpanOne, 2 * kSpanOne), 3 * kSpanOne);
    EXPECT_EQ(at(3, 0), lit(texel(6, 2), 3, 0));

    // One texel per pixel over four pixels: the steps lose half a step
    // spread over the span, so the last pixel stays inside.
    context.du = kSpanOne;
    spanTexturedFor(false, false)(context, 1, left(0, 100, kSpanOne, 0, 0), 3 * kSpanOne);
    // The shortened step is a little under 1.0, so u stays below 1, 2 and 3 at the last three
    // pixels and is cut to 0, 1 and 2.
    const int columns[4] = {0, 0, 1, 2};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(at(x, 1), lit(texel(columns[x], 0), x, 1)) << x;

    // Dithered shades near 0 and near 2.0 stay on the texel's row.
    context.du = 0;
    // A right end of 0 makes a span of one pixel. The start shades here, 0x100 and 0x1FFFF, are
    // levels 0.5 and just under 256, so the dither could carry either off the row.
    spanTexturedFor(false, false)(context, 2, left(0, 100, 0x100, 3 * kSpanOne), 0);
    EXPECT_EQ(at(0, 2), e3dtest::synthShade(texel(3, 0), 0));
    spanTexturedFor(false, false)(context, 3, left(0, 100, 0x1FFFF, 3 * kSpanOne), 0);
    EXPECT_EQ(at(0, 3), e3dtest::synthShade(texel(3, 0), 255));
}

TEST_F(SpanTest, TintedTexelsGoThroughTheTintTableFirst) {
    context.texture = texture.data();
    context.uMask = context.vMask = 63;
    context.colour = 33;
    spanTexturedFor(true, false)(context, 2, left(4 * kSpanOne, 100, kSpanOne, 9 * kSpanOne, 0),
                                 4 * kSpanOne);
    // The tinted colour chooses the row of the shading table, so tinting has to come before
    // shading.
    const u8 tinted = e3dtest::synthBlend(texel(9, 0), 33);
    // Pixel x 4 uses column 4 & 3 = 0 of the matrix, and y 2 its row 2.
    const i32 dithered = kSpanOne + (kDitherMatrix[2][0] >> 15);
    EXPECT_EQ(at(4, 2), e3dtest::synthShade(tinted, static_cast<u32>(dithered >> 9)));
}

TEST_F(SpanTest, FogVariantsRemapEveryResult) {
    viewSetDepthRange(view, 0.0f, 100.0f);
    viewSetFog(view, 150, 0.0f, 1.0f, 0.0f, 1.0f);
    // The remap is built for one depth, here 50, the middle of the range set above; range and fog
    // have to be set first.
    viewBuildFogRemap(view, 50.0f);
    // The context from SetUp was filled before the fog was set, so it is filled again to pick up
    // the remap.
    ASSERT_TRUE(spanContextForView(&context, view));
    ASSERT_EQ(context.fog, viewFogRemap());
    const u8* fog = viewFogRemap();
    context.colour = 20;
    context.texture = texture.data();
    context.uMask = context.vMask = 63;
    // Each filler gets a pixel of its own, x 0 to 3. The spans share z 100 and an equal depth is
    // not drawn, so a shared pixel would keep the first filler's result.
    spanFlatFor(true)(context, 0, left(0), 0);
    EXPECT_EQ(at(0, 0), fog[20]);
    spanGouraudFor(true)(context, 0, left(kSpanOne), kSpanOne);
    EXPECT_EQ(at(1, 0),
              fog[e3dtest::synthShade(20, (kSpanOne + (kDitherMatrix[0][1] >> 15)) >> 9)]);
    spanTexturedFor(false, true)(context, 0, left(2 * kSpanOne, 100, kSpanOne, 5 * kSpanOne),
                                 2 * kSpanOne);
    EXPECT_EQ(at(2, 0),
              fog[e3dtest::synthShade(texel(5, 0), (kSpanOne + (kDitherMatrix[0][2] >> 15)) >> 9)]);
    spanTexturedFor(true, true)(context, 0, left(3 * kSpanOne, 100, kSpanOne, 5 * kSpanOne),
                                3 * kSpanOne);
    // With everything on, the order is tint, then shade, then fog: the remap is applied to the
    // finished colour.
    EXPECT_EQ(at(3, 0), fog[e3dtest::synthShade(e3dtest::synthBlend(texel(5, 0), 20),
                                                (kSpanOne + (kDitherMatrix[0][3] >> 15)) >> 9)]);
    // Some colour must have changed for the test to mean anything.
    EXPECT_NE(fog[20], 20);
}

TEST_F(SpanTest, TheContextNeedsAViewAndReadsTheColourModulesTables) {
    SpanContext c;
    EXPECT_FALSE(spanContextForView(&c, nullptr));
    ASSERT_TRUE(spanContextForView(&c, view));
    // The context points at the colour module's tables and holds no copies, so a later change to a
    // table reaches the fillers without a new context.
    EXPECT_EQ(c.shading, &color_intensity_table[0][0]);
    EXPECT_EQ(c.tint, &color_multiply_table[0][0]);
}

}  // namespace

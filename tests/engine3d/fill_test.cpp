// Fill routines: the fan order, software triangles and their depth test,
// Direct3D vertices, dots, and the screen lines with their clipping.
#include "engine3d/fill.h"

#include <string>
#include <vector>

#include "engine3d/span.h"
#include "krx/gfx/screen.h"
#include "poly_fixture.h"

namespace {

using e3dtest::PolyViewTest;

// One in 16.16 fixed point, used for both shades and screen coordinates. As a shade it gives level
// 0x10000 >> 9 = 128, the level most of the checks below expect.
constexpr i32 kOne = 0x10000;

// A polygon of n vertices gives n - 2 triangles, taken from the two ends of the vertex list in
// turn. With six vertices, two triangles hang on vertex 5, then two on vertex 4; two vertices give
// none.
TEST(FanOrder, ZigzagsFromBothEnds) {
    struct Case {
        int n;
        std::vector<std::vector<int>> triangles;
    };
    const Case cases[] = {
        {3, {{2, 0, 1}}},
        {4, {{3, 0, 1}, {3, 1, 2}}},
        {5, {{4, 0, 1}, {4, 1, 2}, {3, 4, 2}}},
        {6, {{5, 0, 1}, {5, 1, 2}, {4, 5, 2}, {4, 2, 3}}},
        {2, {}},
    };
    for (const Case& c : cases) {
        int out[8][3];
        const int count = polyFanOrder(c.n, out);
        std::vector<std::vector<int>> got;
        for (int i = 0; i < count; ++i) got.push_back({out[i][0], out[i][1], out[i][2]});
        EXPECT_EQ(got, c.triangles) << c.n << " vertices";
    }
}

class FillTest : public PolyViewTest {
protected:
    void SetUp() override {
        PolyViewTest::SetUp();
        // Columns run from 0 to 31 and rows from 0 to 23, the limits that the clipping and
        // rounding numbers below depend on.
        makeView(32, 24);
    }
    ScreenPolygon polygon(const std::vector<std::array<float, 2>>& at, i32 depth, i32 shade,
                          u8 colour) {
        return e3dtest::screenPolygon(at, depth, shade, colour);
    }
    // Counts every pixel that differs from the clear value, so the total builds up over all fills
    // in a test, not just the last one.
    int drawn() const {
        int n = 0;
        for (u8 p : pixels) n += p != kClear;
        return n;
    }
};

TEST_F(FillTest, FlatTrianglesCoverPixelCentresAndRespectDepth) {
    // A 10 x 10 square: rows whose centres lie inside (2 to 11), and in
    // each row the pixels from ceil(left) to floor(right) (2 to 12).
    ScreenPolygon p = polygon({{2, 2}, {12, 2}, {12, 12}, {2, 12}}, 500, kOne, 7);
    polyFillFlat(p);
    // Ten rows of eleven pixels. The quad is filled as two triangles, and a pixel both of them
    // cover still counts once.
    EXPECT_EQ(drawn(), 110);
    EXPECT_EQ(at(2, 2), e3dtest::synthShade(7, 128));
    EXPECT_EQ(at(12, 11), e3dtest::synthShade(7, 128));
    EXPECT_EQ(at(13, 2), kClear);
    // The centre of row 12 is at 12.5, below the bottom edge at 12, while column 12 is still drawn
    // because its limit is floor(12).
    EXPECT_EQ(at(5, 12), kClear);
    EXPECT_EQ(view->zRows[5][5], 500u);
    // The same depth again in another colour: not redrawn.
    p.colour = 8;
    // The depth test is strict: 500 against a stored 500 fails, and 499 passes further down.
    polyFillFlat(p);
    EXPECT_EQ(at(5, 5), e3dtest::synthShade(7, 128));
    // Nearer: redrawn.
    ScreenPolygon q = polygon({{2, 2}, {12, 2}, {12, 12}, {2, 12}}, 499, kOne, 8);
    polyFillFlat(q);
    EXPECT_EQ(at(5, 5), e3dtest::synthShade(8, 128));
}

TEST_F(FillTest, DegenerateAndOffscreenTrianglesDrawNothing) {
    struct Case {
        const char* name;
        std::vector<std::array<float, 2>> at;
    };
    const Case cases[] = {
        {"three vertices on one row", {{2, 5}, {9, 5}, {20, 5}}},
        {"below the view", {{2, 30}, {9, 31}, {20, 40}}},
        {"on one line", {{1, 1}, {5, 5}, {9, 9}}},
    };
    // The view is not cleared between cases, so a stray pixel from one case also fails the cases
    // after it.
    for (const Case& c : cases) {
        polyFillFlat(polygon(c.at, 100, kOne, 7));
        EXPECT_EQ(drawn(), 0) << c.name;
    }
    // Partly above and left of the view: clipped to it.
    polyFillFlat(polygon({{-10, -10}, {20, -10}, {-10, 20}}, 100, kOne, 7));
    // The long edge is the line x + y = 10, which puts pixel (0, 0) well inside the visible part.
    EXPECT_EQ(at(0, 0), e3dtest::synthShade(7, 128));
    EXPECT_GT(drawn(), 0);
}

TEST_F(FillTest, GouraudAndTexturedTrianglesInterpolateAcross) {
    ScreenPolygon p = polygon({{0, 0}, {32, 0}, {0, 24}}, 100, kOne, 5);
    // Set after polygon() has filled the shared vertex buffer, which would otherwise overwrite it.
    // The top right corner becomes 0x1F000, level 248 before dithering, against 128 at the other
    // two.
    polyVertexBuffer()[1].shade = 2 * kOne - 0x1000;
    polyFillGouraud(p);
    // Brighter to the right along the top row.
    EXPECT_NE(at(0, 0), at(25, 0));
    // Both ends of the left edge have shade one and x is 0, so no interpolation step has been
    // added yet and the dither entry alone shifts the level.
    EXPECT_EQ(at(0, 0),
              e3dtest::synthShade(5, static_cast<u32>((kOne + (kDitherMatrix[0][0] >> 15)) >> 9)));
}

TEST_F(FillTest, DotsAreDrawnWhereTheyRoundInside) {
    // The first two points round to columns 3 and 31. The third rounds to column 32 and the last
    // to row 24, each one past the view.
    ScreenPolygon p = polygon({{3, 4}, {31.49f, 4}, {31.5f, 4}, {5, 23.6f}}, 100, kOne, 9);
    polyFillDots(p);
    EXPECT_EQ(at(3, 4), e3dtest::synthShade(9, 128));
    EXPECT_EQ(at(31, 4), e3dtest::synthShade(9, 128));
    EXPECT_EQ(drawn(), 2) << "x 32 and y 24 round outside";
}

TEST_F(FillTest, HardwareVerticesSplitShadesAboveOne) {
    for (int i = 0; i < 256; ++i) video_pixel_table[i] = 0;
    // Each format entry is a mask and a right shift, negative for left. For 0xFFE0 red is 0xF800
    // >> 8 = 0xF8 and green 0x07E0 >> 3 = 0xFC.
    video_pixel_format.red = {0xF800, 8};
    video_pixel_format.green = {0x07E0, 3};
    video_pixel_format.blue = {0x001F, -3};
    video_pixel_table[4] = 0xFFE0;  // yellow: 0xF8, 0xFC, 0
    view->bitmapX = 100;
    view->bitmapY = 50;
    ScreenPolygon p = polygon({{1, 2}, {3, 4}, {5, 6}}, 1 << 30, kOne, 4);
    polyVertexBuffer()[0].shade = kOne / 2;
    polyVertexBuffer()[2].shade = kOne + kOne / 2;
    // The masks 63 and 31 passed below stand for a 64 x 32 texture, so u = 70 gives 70 / 64, past
    // one and not wrapped, and v = 16 gives 0.5.
    polyVertexBuffer()[2].u = 70 * kOne;
    polyVertexBuffer()[2].v = 16 * kOne;
    host::TlVertex v[3];
    polyToHwVertices(p, 4, true, 63, 31, v);
    struct Case {
        u32 colour, specular;
    };
    // Half shade halves the channels: 0xF8 to 0x7C, 0xFC to 0x7E. Shade 1.5 keeps the full colour
    // and puts the extra half into specular as grey 0x7F; the specular alpha stays 0xFF in all
    // three.
    const Case cases[] = {{0x7C7E00, 0xFF000000}, {0xF8FC00, 0xFF000000}, {0xF8FC00, 0xFF7F7F7F}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(v[k].color, cases[k].colour) << k;
        EXPECT_EQ(v[k].specular, cases[k].specular) << k;
    }
    EXPECT_FLOAT_EQ(v[0].sx, 101.0f);
    EXPECT_FLOAT_EQ(v[0].sy, 52.0f);
    EXPECT_NEAR(v[0].sz, 0.5f, 1e-4f);  // depth x 4.656684e-10
    EXPECT_FLOAT_EQ(v[0].rhw, 1.0f - v[0].sz);
    EXPECT_FLOAT_EQ(v[2].tu, 70.0f / 64.0f);
    EXPECT_FLOAT_EQ(v[2].tv, 0.5f);
}

TEST_F(FillTest, ScreenLinesAreClippedAtEveryBorder) {
    // The borders are the coordinates of the last column and row, not the view's width and height,
    // so a clipped end still names a drawable pixel.
    const i32 maxX = 31 * kOne, maxY = 23 * kOne;
    struct Case {
        const char* name;
        ScreenPoint a, b;
        int result;
        ScreenPoint ca, cb;
    };
    // The result is 2 when both ends stand, 1 when one had to move and 0 when nothing is left. The
    // last case has its ends outside different borders, so no single border rejects it: on x + y =
    // -4, x = 0 already gives y = -4, above the view.
    const Case cases[] = {
        {"inside",
         {kOne, kOne, 5},
         {10 * kOne, 20 * kOne, 9},
         2,
         {kOne, kOne, 5},
         {10 * kOne, 20 * kOne, 9}},
        {"across the left",
         {-10 * kOne, 4 * kOne, 5},
         {10 * kOne, 4 * kOne, 9},
         1,
         {0, 4 * kOne, 5},
         {10 * kOne, 4 * kOne, 9}},
        {"across the right",
         {10 * kOne, 4 * kOne, 5},
         {50 * kOne, 4 * kOne, 9},
         1,
         {10 * kOne, 4 * kOne, 5},
         {maxX, 4 * kOne, 9}},
        {"across the top",
         {4 * kOne, -8 * kOne, 5},
         {4 * kOne, 8 * kOne, 9},
         1,
         {4 * kOne, 0, 5},
         {4 * kOne, 8 * kOne, 9}},
        {"across the bottom",
         {4 * kOne, 8 * kOne, 5},
         {4 * kOne, 80 * kOne, 9},
         1,
         {4 * kOne, 8 * kOne, 5},
         {4 * kOne, maxY, 9}},
        {"diagonal through a corner",
         {-8 * kOne, -8 * kOne, 5},
         {8 * kOne, 8 * kOne, 9},
         1,
         {0, 0, 5},
         {8 * kOne, 8 * kOne, 9}},
        {"wholly left", {-8 * kOne, 2 * kOne, 5}, {-kOne, 20 * kOne, 9}, 0, {}, {}},
        {"missing a corner", {-8 * kOne, 4 * kOne, 5}, {4 * kOne, -8 * kOne, 9}, 0, {}, {}},
    };
    for (const Case& c : cases) {
        ScreenPoint ca{}, cb{};
        i32 sa = 0, sb = 0;
        EXPECT_EQ(polyClipScreenLine(c.a, 0x8000, c.b, 0x18000, &ca, &sa, &cb, &sb), c.result)
            << c.name;
        // A rejected line promises nothing about its output points, so they are not compared.
        if (!c.result) continue;
        EXPECT_EQ(ca.x, c.ca.x) << c.name;
        EXPECT_EQ(ca.y, c.ca.y) << c.name;
        EXPECT_EQ(cb.x, c.cb.x) << c.name;
        EXPECT_EQ(cb.y, c.cb.y) << c.name;
        // A moved end keeps its depth and shade.
        EXPECT_EQ(ca.z, c.a.z) << c.name;
        EXPECT_EQ(cb.z, c.b.z) << c.name;
        EXPECT_EQ(sa, 0x8000) << c.name;
        EXPECT_EQ(sb, 0x18000) << c.name;
    }
}

TEST_F(FillTest, ScreenLinesStopAtTheBorderPixel) {
    polyDrawScreenLine({-5 * kOne, 3 * kOne, 100}, kOne, {10 * kOne, 3 * kOne, 100}, kOne, 6);
    // The left end is clipped from -5 to 0, and the end pixel at 10 is drawn as well.
    for (int x = 0; x <= 10; ++x) EXPECT_EQ(at(x, 3), e3dtest::synthShade(6, 128)) << x;
    EXPECT_EQ(at(11, 3), kClear);
    polyDrawScreenLine({20 * kOne, 10 * kOne, 100}, kOne, {60 * kOne, 10 * kOne, 100}, kOne, 6);
    EXPECT_EQ(at(31, 10), e3dtest::synthShade(6, 128));
    // Wholly outside: nothing.
    const int before = drawn();
    polyDrawScreenLine({-9 * kOne, kOne, 100}, kOne, {-kOne, 20 * kOne, 100}, kOne, 6);
    EXPECT_EQ(drawn(), before);
    // A steep line shades from one end to the other, its values taken at
    // the pixel centres: levels 67 at the top and 195 at the bottom.
    polyDrawScreenLine({20 * kOne, 0, 50}, kOne / 2, {21 * kOne, 20 * kOne, 50}, kOne + kOne / 2,
                       6);
    // The level climbs from 64 to 192 over 20 rows, 6.4 a row. Half a row to the pixel centre adds
    // 3.2, giving 67.2 and 195.2, cut to 67 and 195.
    EXPECT_EQ(at(20, 0), e3dtest::synthShade(6, 67));
    EXPECT_EQ(at(21, 20), e3dtest::synthShade(6, 195));
    // Its depth: the line is behind what is already there.
    polyDrawScreenLine({0, 3 * kOne, 200}, kOne / 2, {8 * kOne, 3 * kOne, 200}, kOne / 2, 7);
    // Depth 200 loses to the 100 left by the first line, so that line's level 128 stays.
    EXPECT_EQ(at(4, 3), e3dtest::synthShade(6, 128));
}

TEST_F(FillTest, OutlinesDrawUnshadeableColoursAtFullColour) {
    ScreenPolygon p = polygon({{2, 2}, {12, 2}, {12, 12}}, 100, kOne / 2, 210);
    polyFillOutline(p);
    EXPECT_EQ(at(7, 2), 210) << "not shadeable: the colour itself";
    ScreenPolygon q = polygon({{2, 15}, {12, 15}, {12, 20}}, 100, kOne / 2, 20);
    polyFillOutline(q);
    // Shade one half is level 0x8000 >> 9 = 64. Colour 210 above had the same shade and ignored
    // it.
    EXPECT_EQ(at(7, 15), e3dtest::synthShade(20, 64));
}

}  // namespace

// The translucent queue in software: growth, the far-to-near order, the
// depth test and depth writes, the mix tables with their flipping dither,
// textured blending.
#include "engine3d/trans.h"

#include <vector>

#include "engine3d/span.h"
#include "engine3d/texture.h"
#include "poly_fixture.h"

namespace {

using e3dtest::mixOf;
using e3dtest::PolyViewTest;
using e3dtest::screenPolygon;

constexpr i32 kTexOne = 0x10000;

class TransTest : public PolyViewTest {
protected:
    void SetUp() override {
        PolyViewTest::SetUp();
        makeView(16, 8);
    }
    // The level an untextured span takes at (x, y) for a shade.
    static u32 levelAt(i32 shade, int x, int y, bool oddFlush) {
        i32 d = kDitherMatrix[y & 3][x & 3] >> 11;
        if (oddFlush) d ^= ~0x7FFF;
        return static_cast<u32>(std::clamp(std::clamp(shade, 0, 0x1FFFF) * 8 + d, 0, 0xFFFFF)) >>
               16;
    }
    static const std::vector<std::array<float, 2>>& whole() {
        static const std::vector<std::array<float, 2>> square = {{0, 0}, {16, 0}, {16, 8}, {0, 8}};
        return square;
    }
};

TEST_F(TransTest, TheQueueGrowsByEightRecords) {
    const ScreenPolygon p = screenPolygon(whole(), 100, kTexOne, 30);
    for (int i = 0; i < 32; ++i) transQueuePolygon(p);
    EXPECT_EQ(transCapacity(), 32);
    transQueuePolygon(p);
    EXPECT_EQ(transCapacity(), 40);
    int count = 0;
    const TransPoly* records = transRecords(&count);
    ASSERT_EQ(count, 33);
    EXPECT_EQ(records[32].vertexCount, 4);
    EXPECT_EQ(records[32].vertices[2].x, 16 * kTexOne);
    EXPECT_EQ(records[32].indices[3], 3u);
    transReset();
    transRecords(&count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(transCapacity(), 40) << "the storage stays";
    transFree();
    EXPECT_EQ(transCapacity(), 0);
}

TEST_F(TransTest, NothingIsQueuedWithoutAViewWithABitmap) {
    viewSetCurrent(nullptr);
    transQueuePolygon(screenPolygon(whole(), 100, kTexOne, 30));
    int count = 0;
    transRecords(&count);
    EXPECT_EQ(count, 0);
    transFlush();  // nothing to draw
    viewSetCurrent(view);
}

TEST_F(TransTest, FarPolygonsAreDrawnFirst) {
    // Queued near first; drawn far (200) first.
    transQueuePolygon(screenPolygon(whole(), 100, kTexOne, 40));
    transQueuePolygon(screenPolygon(whole(), 200, kTexOne, 30));
    transFlush();
    EXPECT_EQ(transFlushCount(), 1u);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const u32 l = levelAt(kTexOne, x, y, true);
            ASSERT_EQ(at(x, y), mixOf(40, l, mixOf(30, l, kClear))) << x << "," << y;
            ASSERT_EQ(view->zRows[y][x], 100u);
        }
    EXPECT_EQ(e3dtest::mixReferences(), 0) << "every mix table given back";
    int count = 0;
    transRecords(&count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(transCompareDepth(TransPoly{{}, nullptr, 0, 0, 100, 0, nullptr},
                                TransPoly{{}, nullptr, 0, 0, 200, 0, nullptr}),
              1);
}

TEST_F(TransTest, BehindOpaqueDepthsThePixelsStay) {
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) view->zRows[y][x] = 50;
    transQueuePolygon(screenPolygon(whole(), 100, kTexOne, 30));
    transFlush();
    EXPECT_EQ(at(3, 3), kClear);
    EXPECT_EQ(view->zRows[3][3], 50u);
    EXPECT_NE(at(12, 3), kClear);
    EXPECT_EQ(view->zRows[3][12], 100u) << "depth written where drawn";
}

// Pixels too faint to change a level (their alpha, as the Direct3D path
// makes it from the shade, at or below the cut) write neither colour nor
// depth, so what is drawn behind them later still shows there.
TEST_F(TransTest, FaintPixelsLeaveWhatIsDrawnBehindThemLater) {
    // The shade grows by 0x480 a pixel from 0 at the left edge: below the
    // cut up to x = 3 (0xD80), above it from x = 4 (0x1200).
    ScreenPolygon faint = screenPolygon(whole(), 100, 0, 30);
    ProjectedVertex* v = polyVertexBuffer();
    v[1].shade = v[2].shade = 16 * 0x480;
    const u32 empty = view->zRows[0][0];
    transQueuePolygon(faint);
    transFlush();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            if (x <= 3) {
                ASSERT_EQ(at(x, y), kClear) << x << "," << y;
                ASSERT_EQ(view->zRows[y][x], empty) << x << "," << y;
            } else {
                ASSERT_EQ(view->zRows[y][x], 100u) << x << "," << y;
            }
        }
    // Something behind, drawn afterwards: seen only where the faint pixels were.
    transQueuePolygon(screenPolygon(whole(), 200, kTexOne, 40));
    transFlush();
    EXPECT_EQ(at(2, 0), mixOf(40, levelAt(kTexOne, 2, 0, false), kClear));
    EXPECT_EQ(view->zRows[0][2], 200u);
    EXPECT_EQ(view->zRows[0][12], 100u);
}

TEST_F(TransTest, TheDitherFlipsOnEveryOtherFlush) {
    for (int flush = 1; flush <= 2; ++flush) {
        bitmapInvalidate();
        bitmapEndFrame();
        transQueuePolygon(screenPolygon(whole(), 100, kTexOne, 30));
        transFlush();
        ASSERT_EQ(transFlushCount(), static_cast<u32>(flush));
        const bool odd = flush % 2 == 1;
        // Shade 1.0 sits on a level boundary: the dither decides 7 or 8.
        const u32 row0[4] = {odd ? 8u : 7u, odd ? 7u : 8u, odd ? 8u : 7u, odd ? 7u : 8u};
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(at(x, 0), mixOf(30, row0[x], kClear)) << "flush " << flush << " x " << x;
    }
}

TEST_F(TransTest, TexturedPolygonsBlendOverTheOldPixel) {
    u8* pixelsOfTexture = static_cast<u8*>(LIB3D_MALLOC(16 * 16));
    for (int i = 0; i < 256; ++i) pixelsOfTexture[i] = static_cast<u8>(i);
    const u32 handle = textureInstall(pixelsOfTexture, 16, 16, 16, 0);
    ASSERT_NE(handle, 0u);
    Polygon3D polygon{};
    polygon.flags = kPolyTextured;
    polygon.texture = handle;
    polygon.uMask = polygon.vMask = 15;
    ScreenPolygon p = screenPolygon(whole(), 100, kTexOne / 2, 30);
    p.polygon = &polygon;
    // u follows x, v follows y: one texel per pixel.
    ProjectedVertex* v = polyVertexBuffer();
    v[1].u = v[2].u = 16 * kTexOne;
    v[2].v = v[3].v = 8 * kTexOne;
    transQueuePolygon(p);
    transFlush();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const u32 texel = static_cast<u32>(x + 16 * y);
            const u8 lit = e3dtest::synthShade(texel, (kTexOne / 2) >> 9);
            ASSERT_EQ(at(x, y), e3dtest::synthBlend(lit, kClear)) << x << "," << y;
        }
    // Below render mode 5 the same polygon is laid over with its colour.
    polySetRenderMode(4);
    bitmapInvalidate();
    bitmapEndFrame();
    transQueuePolygon(p);
    transFlush();
    EXPECT_EQ(at(0, 0), mixOf(30, levelAt(kTexOne / 2, 0, 0, false), kClear));
    textureRelease(handle);
}

}  // namespace

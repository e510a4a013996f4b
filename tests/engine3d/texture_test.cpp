#include <cstring>
#include <string>
#include <vector>

#include "engine3d_fixture.h"

namespace {

using e3dtest::Engine3dTest;

class TextureTest : public Engine3dTest {
protected:
    // Installs a w x h picture whose pixel (x, y) is (x + 5 y + seed) & 255.
    u32 install(int w, int h, int seed = 0, int halve = 0) {
        auto* p = static_cast<u8*>(LIB3D_MALLOC(static_cast<size_t>(w) * h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) p[y * w + x] = static_cast<u8>(x + 5 * y + seed);
        u32 handle = textureInstall(p, w, h, w, halve);
        if (!handle) LIB3D_FREE(p);  // the caller keeps a refused picture
        return handle;
    }
    void expectTexels(u32 handle, int w, int h, int seed) {
        const u8* t = textureTexels(handle);
        ASSERT_NE(t, nullptr);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(t[y * kTexturePitch + x], static_cast<u8>(x + 5 * y + seed))
                    << x << "," << y;
    }
};

TEST_F(TextureTest, PlacementInThePageLayouts) {
    struct Case {
        int w, h;
        u32 offset;     // of this texture in its page
        bool samePage;  // as the previous case
    };
    const Case cases[] =
        {
            {64, 64, 0, false},  // first cell of a new square page
            {64, 64, 64, true},  // next cell along the row
            {64, 64, 128, true},      {64, 64, 192, true},
            {64, 64, 64 * 256, true},                       // fifth: the second row of cells
            {32, 256, 0, false},                            // a tall page
            {32, 256, 32, true},      {256, 16, 0, false},  // whole width: a page of its own
            {256, 256, 0, false},     {2, 2, 0, false},
            {2, 2, 2, true},          {128, 128, 0, false},
            {128, 128, 128, true},
        };
    u32 previous = 0;
    int seed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        u32 h = install(c.w, c.h, ++seed);
        ASSERT_NE(h, 0u);
        EXPECT_EQ(textureHandleOffset(h), c.offset);
        EXPECT_EQ(textureHandlePage(h) == textureHandlePage(previous), c.samePage);
        expectTexels(h, c.w, c.h, seed);
        previous = h;
    }
    // Earlier texels survive later installs into the same page.
    EXPECT_EQ(texturePageCount(), 6);
}

TEST_F(TextureTest, RefusedSizes) {
    struct Case {
        int w, h;
        const char* error;
    };
    const Case cases[] = {
        {64, 32, "texture: texture not square."},
        {48, 48, "texture: width not a power of 2 greater than 1."},
        {1, 1, "texture: width not a power of 2 greater than 1."},
        {512, 512, "texture: width not a power of 2 greater than 1."},
        {64, 3, "texture: height not a power of 2 greater than 1."},
        {16, 512, "texture: height not a power of 2 greater than 1."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(install(c.w, c.h), 0u);
        EXPECT_STREQ(textureErrorText(), c.error);
    }
    EXPECT_EQ(texturePageCount(), 0);
    EXPECT_EQ(e3dtest::liveBlocks(), 0);
}

TEST_F(TextureTest, LoadingByNameSharesAndCountsUses) {
    int w = 0, h = 0;
    u32 a = textureLoad("hull_64x64.pcx", &w, &h, 2);
    ASSERT_NE(a, 0u);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 64);
    int w2 = 0, h2 = 0;
    EXPECT_EQ(textureLoad("hull_64x64.pcx", &w2, &h2, 2), a);
    EXPECT_EQ(w2, 64);
    EXPECT_EQ(e3dtest::pictureLoads(), 1);  // the shared copy, without loading again
    TextureRecord* r = textureFind(a);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->useCount, 2);
    EXPECT_STREQ(r->name, "hull_64x64.pcx");
    const u8* t = textureTexels(a);
    EXPECT_EQ(t[3 * kTexturePitch + 10], e3dtest::pictureTexel("hull_64x64.pcx", 10, 3));

    // Names are compared exactly.
    u32 other = textureLoad("HULL_64x64.pcx", &w, &h, 2);
    EXPECT_NE(other, a);
    EXPECT_EQ(textureHandlePage(other), textureHandlePage(a));  // same square page
    EXPECT_EQ(textureGetData(other), textureGetData(a) + 1);

    textureRelease(a);
    EXPECT_EQ(textureFind(a)->useCount, 1);
    textureRelease(a);
    EXPECT_EQ(textureFind(a), nullptr);
    EXPECT_EQ(texturePageLiveCells(other), 1);  // the page lives on with the other texture
    textureRelease(other);
    EXPECT_EQ(texturePageCount(), 0);
    EXPECT_EQ(textureTexels(other), nullptr);
}

TEST_F(TextureTest, AddRefAndDataOfUnknownHandles) {
    EXPECT_EQ(textureAddRef(0), 0u);
    EXPECT_EQ(textureAddRef(0x12340000), 0u);
    EXPECT_EQ(textureGetData(0), 0u);
    EXPECT_EQ(textureFind(0), nullptr);
    textureRelease(0x12340000);  // nothing happens
    int w, h;
    u32 t = textureLoad("a_8x8.pcx", &w, &h, 0);
    EXPECT_EQ(textureAddRef(t), t);
    EXPECT_EQ(textureFind(t)->useCount, 2);
}

TEST_F(TextureTest, MissingPicturesAndUninstallableOnes) {
    int w = 0, h = 0;
    EXPECT_EQ(textureLoad("nothing.pcx", &w, &h, 2), 0u);
    EXPECT_STREQ(textureErrorText(), "Couldn't find texture nothing.pcx.");
    EXPECT_EQ(textureLoad("odd_64x32.pcx", &w, &h, 2), 0u);
    EXPECT_EQ(e3dtest::printed(),
              "couldn't install texture odd_64x32.pcx, texture: texture not square.\n");
    EXPECT_EQ(e3dtest::liveBlocks(), 0);  // the picture was freed
}

TEST_F(TextureTest, RawPicturesHaveTheirIndicesHalved) {
    auto* p = static_cast<u8*>(LIB3D_MALLOC(4));
    p[0] = 255, p[1] = 0, p[2] = 7, p[3] = 128;
    u32 t = textureInstall(p, 2, 2, 2, 1);
    const u8* texels = textureTexels(t);
    EXPECT_EQ(texels[0], 127);
    EXPECT_EQ(texels[1], 0);
    EXPECT_EQ(texels[kTexturePitch], 3);
    EXPECT_EQ(texels[kTexturePitch + 1], 64);

    int w, h;
    u32 raw = textureLoad("raw_2x2.pcx", &w, &h, 1);
    EXPECT_EQ(textureFind(raw)->loadMode, 1u);
    EXPECT_EQ(textureTexels(raw)[1], e3dtest::pictureTexel("raw_2x2.pcx", 1, 0) >> 1);
}

TEST_F(TextureTest, FullPagesOpenNewOnesAndCellsAreNotReused) {
    std::vector<u32> handles;
    for (int i = 0; i < 17; ++i) handles.push_back(install(64, 64, i));
    EXPECT_EQ(textureHandlePage(handles[15]), textureHandlePage(handles[0]));
    EXPECT_NE(textureHandlePage(handles[16]), textureHandlePage(handles[0]));
    EXPECT_EQ(textureHandleOffset(handles[15]), 3u * 64 * 256 + 3 * 64);
    EXPECT_EQ(texturePageCount(), 2);

    // Loaded textures are records; installed ones are released through a
    // record too, so load two by name into a fresh page and free one.
    int w, h;
    u32 a = textureLoad("a_128x128.pcx", &w, &h, 0);
    u32 b = textureLoad("b_128x128.pcx", &w, &h, 0);
    textureRelease(a);
    EXPECT_EQ(texturePageLiveCells(b), 1);
    u32 c = textureLoad("c_128x128.pcx", &w, &h, 0);
    EXPECT_EQ(textureHandlePage(c), textureHandlePage(b));
    EXPECT_EQ(textureHandleOffset(c), 128u * 256);  // the third cell, not the freed first
    textureRelease(b);
    textureRelease(c);
    EXPECT_EQ(texturePageCount(), 2);  // the 64 x 64 pages remain
    textureCloseAll();
    EXPECT_EQ(texturePageCount(), 0);
    EXPECT_EQ(e3dtest::liveBlocks(), 0);
}

TEST_F(TextureTest, WholeWidthPagesAreFreedWithTheirTexture) {
    int w, h;
    u32 a = textureLoad("sky_256x32.pcx", &w, &h, 0);
    u32 b = textureLoad("sky_256x256.pcx", &w, &h, 0);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_NE(textureHandlePage(a), textureHandlePage(b));
    EXPECT_EQ(textureTexels(a)[31 * kTexturePitch + 255],
              e3dtest::pictureTexel("sky_256x32.pcx", 255, 31));
    textureRelease(a);
    EXPECT_EQ(texturePageCount(), 1);
    EXPECT_EQ(textureTexels(a), nullptr);
    textureRelease(b);
    EXPECT_EQ(texturePageCount(), 0);
    EXPECT_EQ(e3dtest::liveBlocks(), 2);  // the record and page-slot tables only
    textureCloseAll();
    EXPECT_EQ(e3dtest::liveBlocks(), 0);
}

TEST_F(TextureTest, SerialsNeverRepeatAndFreeRecordsAreReused) {
    int w, h;
    u32 a = textureLoad("a_4x4.pcx", &w, &h, 0);
    u32 serialA = textureGetData(a);
    TextureRecord* recordA = textureFind(a);
    textureRelease(a);
    u32 b = textureLoad("b_4x4.pcx", &w, &h, 0);
    EXPECT_GT(textureGetData(b), serialA);
    EXPECT_EQ(textureFind(b), recordA);   // the free record is taken first
    EXPECT_EQ(e3dtest::liveBlocks(), 4);  // record and slot tables, one page and its data
}

}  // namespace

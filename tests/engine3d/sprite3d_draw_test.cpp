// Drawing 3D sprites: placement, size, depth bias, the software image and
// coverage routines with and without fog (reference pictures), and the
// hardware paths: textured quads through the texture cache, and direct
// writes into the locked back buffer; every path marks the tiles it drew
// for redraw.
#include <algorithm>
#include <cstring>
#include <vector>

#include "d3d_fixture.h"
#include "engine3d/d3dexec.h"
#include "engine3d/sprite3d.h"
#include "png/png_writer.h"
#include "poly_fixture.h"

namespace {

using e3dtest::PolyViewTest;

constexpr int kW = 64, kH = 48;

// An 8 x 8 picture: index 0 in a diagonal band (transparent), others
// counting up.
u8* picture() {
    auto* p = static_cast<u8*>(LIB3D_MALLOC(64));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) p[y * 8 + x] = (x == y) ? 0 : static_cast<u8>(40 + x + 8 * y);
    return p;
}

// An 8 x 8 coverage picture: levels 0 to 20 (above 15 counts as 15).
u8* coverage() {
    auto* p = static_cast<u8*>(LIB3D_MALLOC(64));
    for (int i = 0; i < 64; ++i) p[i] = static_cast<u8>((i * 3) % 21);
    return p;
}

class SpriteDrawTest : public PolyViewTest {
protected:
    void SetUp() override {
        PolyViewTest::SetUp();
        makeView(kW, kH);
    }
    void TearDown() override {
        sprite3dFree(sprite);
        PolyViewTest::TearDown();
    }
    // A sprite at (x, y, z) whose 8-pixel frame is `pixels` wide on the
    // screen at that depth (32 pixels per unit of x/z).
    Sprite3D* make(u32 flags, u8* image, float x, float y, float z, int pixels = 24) {
        const Point3D at{x, y, z};
        sprite = sprite3dCreate(flags, nullptr, 0, &at, 1);
        sprite3dAddFrame(sprite, image, 8, 8, static_cast<float>(pixels) * z / 32.0f / 8.0f);
        return sprite;
    }
    std::vector<u8> bitmap() const { return pixels; }
    Sprite3D* sprite = nullptr;
};

TEST_F(SpriteDrawTest, SpritesArePlacedSizedAndClipped) {
    struct Case {
        const char* name;
        u32 flags;
        float x, y, z;
        int drawn;
        int left, top, right, bottom;
    };
    const Case cases[] = {
        {"centred, 24 pixels", 0, 0, 0, 500, 1, 20, 12, 43, 35},
        {"fixed size near", kSpriteFixedSize, 0, 0, 300, 1, 28, 20, 35, 27},
        {"fixed size far", kSpriteFixedSize, 0, 0, 3000, 1, 28, 20, 35, 27},
        {"clipped at the left", 0, -530, 0, 500, 1, 0, 12, 9, 35},
        {"at the camera's plane", 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"behind the camera", 0, 0, 0, -500, 0, 0, 0, 0, 0},
        {"beyond the side plane", 0, 1000, 0, 500, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The frame keeps its 24-pixel scale of depth 500 for every case.
        const Point3D at{c.x, c.y, c.z};
        sprite = sprite3dCreate(c.flags, nullptr, 0, &at, 1);
        sprite3dAddFrame(sprite, picture(), 8, 8, 24.0f * 500.0f / 32.0f / 8.0f);
        ASSERT_EQ(sprite3dDraw(sprite, 0), c.drawn);
        if (c.drawn) {
            int l, t, r, b;
            sprite3dGetDrawnRect(&l, &t, &r, &b);
            EXPECT_EQ(l, c.left);
            EXPECT_EQ(t, c.top);
            EXPECT_EQ(r, c.right);
            EXPECT_EQ(b, c.bottom);
            Point3D p;
            sprite3dGetDrawnPosition(&p);
            EXPECT_VEC_NEAR(p, c.x, c.y, c.z, 1e-3f);
        }
        sprite3dFree(sprite);
        sprite = nullptr;
    }
}

TEST_F(SpriteDrawTest, TheDepthBiasPullsTheSpriteNearerButNotBelowZero) {
    make(0, picture(), 0, 0, 500);
    ASSERT_EQ(sprite3dDraw(sprite, 0), 1);
    const i32 plain = sprite3dGetDrawnDepth();
    EXPECT_EQ(plain, polyDepth(500.0f));
    ASSERT_EQ(sprite3dDraw(sprite, 100), 1);
    EXPECT_EQ(sprite3dGetDrawnDepth(), plain - 100 * 65536);
    ASSERT_EQ(sprite3dDraw(sprite, 1 << 15), 1);
    EXPECT_EQ(sprite3dGetDrawnDepth(), 0) << "a bias above the depth";
    // Fractions of a bias reach single depth units.
    const struct {
        float bias;
        i32 less;
    } fractions[] = {{1.0f / 65536.0f, 1}, {3.0f / 65536.0f, 3}, {0.5f, 32768}, {1.5f, 98304}};
    for (const auto& f : fractions) {
        ASSERT_EQ(sprite3dDrawScaled(sprite, f.bias, 1.0f), 1);
        EXPECT_EQ(sprite3dGetDrawnDepth(), plain - f.less) << f.bias;
    }
}

TEST_F(SpriteDrawTest, NothingIsDrawnWithoutACameraFrameOrBitmap) {
    make(0, picture(), 0, 0, 500);
    viewClearCamera(view);
    EXPECT_EQ(sprite3dDraw(sprite, 0), 0);
    viewSetCamera(view, camera);
    Sprite3D* empty = sprite3dCreate(0, nullptr, 0, nullptr, 0);
    EXPECT_EQ(sprite3dDraw(empty, 0), 0);
    sprite3dFree(empty);
    EXPECT_EQ(sprite3dDraw(nullptr, 0), 0);
}

TEST_F(SpriteDrawTest, ImageSpritesInTheBitmap) {
    // Behind the sprite at its left half: an opaque pixel nearer than it.
    make(0, picture(), 0, 0, 500);
    for (int y = 0; y < kH; ++y) view->zRows[y][25] = 5;
    ASSERT_EQ(sprite3dDraw(sprite, 0), 1);
    EXPECT_EQ(at(25, 20), kClear) << "hidden behind a nearer depth";
    EXPECT_EQ(at(20, 12), kClear) << "index 0 is transparent";
    EXPECT_EQ(at(43, 12), 47) << "top right texel";
    EXPECT_EQ(view->zRows[12][43], static_cast<u32>(sprite3dGetDrawnDepth()));
    EXPECT_EQ(view->redrawMap[0 * view->tilesAcross + 1], 2);
    EXPECT_MATCHES_REFERENCE("engine3d/sprite_image.png",
                             pngwriter::encodeGrey(pixels.data(), kW, kH, kW));

    // The same with fog: every texel through the remap of its depth.
    bitmapInvalidate();
    bitmapEndFrame();
    viewSetFog(view, 150, 0.0f, 1.0f, 0.0f, 1.0f);
    viewSetDepthRange(view, 1.0f, 1000.0f);
    ASSERT_EQ(sprite3dDraw(sprite, 0), 1);
    std::vector<u8> fogged = pixels;
    EXPECT_MATCHES_REFERENCE("engine3d/sprite_image_fog.png",
                             pngwriter::encodeGrey(fogged.data(), kW, kH, kW));
    EXPECT_EQ(at(43, 12), viewFogRemap()[47]);
}

TEST_F(SpriteDrawTest, CoverageSpritesLayTheirColourOverThePixels) {
    make(kSpriteCoverage, coverage(), 0, 0, 500, 16);
    // Without a colour there is no mix table: nothing is drawn.
    ASSERT_EQ(sprite3dDraw(sprite, 0), 1);
    for (u8 p : pixels) ASSERT_EQ(p, kClear);
    sprite3dSetShade(sprite, 60);
    ASSERT_EQ(sprite3dDraw(sprite, 0), 1);
    // 16 pixels for 8 texels: two pixels a texel, no offsets.
    EXPECT_EQ(at(24, 16), kClear) << "level 0";
    EXPECT_EQ(at(26, 16), e3dtest::mixOf(60, 3, kClear));
    EXPECT_EQ(at(36, 16), e3dtest::mixOf(60, 15, kClear)) << "level 18 counts as 15";
    EXPECT_MATCHES_REFERENCE("engine3d/sprite_coverage.png",
                             pngwriter::encodeGrey(pixels.data(), kW, kH, kW));
    bitmapInvalidate();
    bitmapEndFrame();
    viewSetFog(view, 150, 0.0f, 1.0f, 0.0f, 1.0f);
    viewSetDepthRange(view, 1.0f, 1000.0f);
    ASSERT_EQ(sprite3dDraw(sprite, 0), 1);
    EXPECT_EQ(at(26, 16), viewFogRemap()[e3dtest::mixOf(60, 3, kClear)]);
    EXPECT_MATCHES_REFERENCE("engine3d/sprite_coverage_fog.png",
                             pngwriter::encodeGrey(pixels.data(), kW, kH, kW));
    EXPECT_EQ(e3dtest::mixReferences(), 1) << "the sprite holds one";
}

class SpriteHardwareTest : public d3dtest::D3DTest {
protected:
    void SetUp() override {
        D3DTest::SetUp();
        ASSERT_TRUE(start(kW, kH));
        colours.install();
        pixels.assign(kW * kH, 0);
        view = viewCreate(0, pixels.data(), 0, 0, kW, kH, kW, nullptr, kW / 2, kH / 2, 1.5707964f,
                          1.0f, 1.0f, 1000.0f, 1.0f, 0.0f);
        camera = objectCreate();
        viewSetCamera(view, camera);
        viewSetCurrent(view);
        ASSERT_TRUE(d3d_SetBackground(0.0f, 0.0f, 0.2f));
        clear();
    }
    void clear() {
        const D3DState& s = d3dState();
        ASSERT_EQ(s.d3d->clear(s.viewport, nullptr, 0, host::kClearTarget | host::kClearZBuffer),
                  host::Result::Ok);
    }
    void TearDown() override {
        hwpolyEndFrame();
        hwpolyUnlockBackBuffer();
        sprite3dFree(sprite);
        objectFree(camera);
        viewFree(view);
        D3DTest::TearDown();
    }
    Sprite3D* make(u32 flags, u8* image) {
        const Point3D at{0, 0, 500};
        sprite = sprite3dCreate(flags, nullptr, 0, &at, 1);
        sprite3dAddFrame(sprite, image, 8, 8, 24.0f * 500.0f / 32.0f / 8.0f);
        return sprite;
    }
    std::vector<u16> backBuffer() {
        std::vector<u8> bytes = display().pixels(d3dState().renderSurface);
        std::vector<u16> out(bytes.size() / 2);
        std::memcpy(out.data(), bytes.data(), bytes.size());
        return out;
    }
    std::vector<host::TlVertex> queuedVertices() {
        const d3d_VertexBuffer& vb = d3dExecVertices();
        std::vector<host::TlVertex> out(vb.count);
        if (vb.count) std::memcpy(out.data(), vb.bytes.data, vb.count * sizeof(host::TlVertex));
        return out;
    }
    bool cached(u32 textureId) const {
        const TextureCache* c = d3dTextureCache();
        if (!c) return false;
        for (const TextureCacheSlot& slot : c->slots)
            if (slot.textureId == textureId) return true;
        return false;
    }
    e3dtest::SyntheticColours colours;
    std::vector<u8> pixels;
    View3D* view = nullptr;
    Object3D* camera = nullptr;
    Sprite3D* sprite = nullptr;
};

TEST_F(SpriteHardwareTest, ImageSpritesAreTexturedQuads) {
    make(0, picture());
    hwpolyBeginFrame();
    ASSERT_TRUE(hwpolyTransparencyAtLeast(1));
    d3d_FlushExecuteBuffer();
    ASSERT_EQ(sprite3dDraw(sprite, 0), 1);
    const std::vector<host::TlVertex> v = queuedVertices();
    ASSERT_EQ(v.size(), 4u);
    // Top left, top right, bottom right, bottom left.
    EXPECT_FLOAT_EQ(v[0].sx, 20.0f);
    EXPECT_FLOAT_EQ(v[0].sy, 12.0f);
    EXPECT_FLOAT_EQ(v[2].sx, 44.0f);
    EXPECT_FLOAT_EQ(v[2].sy, 36.0f);
    EXPECT_EQ(v[0].color, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(v[0].tu, 0.0f);
    EXPECT_NEAR(v[2].tu, 1.0f, 1e-3f);
    EXPECT_NEAR(v[0].sz, static_cast<float>(sprite3dGetDrawnDepth()) * 4.656684e-10f, 1e-6f);
    EXPECT_TRUE(cached(sprite->frames[0].id)) << "the frame is a cached texture";
    EXPECT_TRUE(hwpolyPaletteCached(2));
    EXPECT_FALSE(hwpolyPaletteCached(3));
    hwpolyEndFrame();
    std::vector<u16> buffer = backBuffer();
    EXPECT_MATCHES_REFERENCE("engine3d/sprite_quad.png",
                             pngwriter::encode565(buffer.data(), kW, kH, kW));
}

TEST_F(SpriteHardwareTest, CoverageSpritesAreQuadsInTheirColoursPalette) {
    make(kSpriteCoverage, coverage());
    sprite3dSetShade(sprite, 1);
    d3dState().transparencyMode = 4;
    hwpolyBeginFrame();
    d3d_FlushExecuteBuffer();
    ASSERT_EQ(sprite3dDraw(sprite, 0), 1);
    EXPECT_EQ(queuedVertices().size(), 4u);
    EXPECT_TRUE(cached(sprite->frames[0].id | 1));
    EXPECT_TRUE(hwpolyPaletteCached(0x80000001u));
    hwpolyEndFrame();
    std::vector<u16> buffer = backBuffer();
    EXPECT_MATCHES_REFERENCE("engine3d/sprite_coverage_quad.png",
                             pngwriter::encode565(buffer.data(), kW, kH, kW));
}

TEST_F(SpriteHardwareTest, WithoutBlendingSpritesGoStraightIntoTheBackBuffer) {
    // Transparency mode 0: the image is written into the locked buffer,
    // tested against the 16-bit depths.
    make(0, picture());
    d3dState().transparencyMode = 0;
    hwpolyBeginFrame();
    ASSERT_EQ(sprite3dDraw(sprite, 0), 1);
    hwpolyEndFrame();
    std::vector<u16> buffer = backBuffer();
    EXPECT_EQ(buffer[12 * kW + 43], video_pixel_table[47]);
    EXPECT_EQ(buffer[12 * kW + 20], buffer[0]) << "index 0 stays transparent";
    EXPECT_MATCHES_REFERENCE("engine3d/sprite_locked.png",
                             pngwriter::encode565(buffer.data(), kW, kH, kW));

    // A coverage sprite outside a scene on such a device: the ramp.
    clear();
    sprite3dFree(sprite);
    make(kSpriteCoverage, coverage());
    sprite3dSetShade(sprite, 1);  // red
    hwpolyBeginFrame();
    hwpolyEndScene();
    ASSERT_FALSE(hwpolySceneOpen());
    ASSERT_EQ(sprite3dDraw(sprite, 0), 1);
    hwpolyEndFrame();
    buffer = backBuffer();
    EXPECT_MATCHES_REFERENCE("engine3d/sprite_ramp.png",
                             pngwriter::encode565(buffer.data(), kW, kH, kW));
}

// An explosion's frame stretched over the view: its soft edge, where the
// linear filter fades the opaque texels into the transparent ones, must not
// hide what is drawn behind it afterwards (the haze, a planet's glow).
// Pixels whose alpha is at or below the cut write neither colour nor depth;
// fainter than that, only the object behind is seen.
TEST_F(SpriteHardwareTest, WhatIsDrawnBehindShowsThroughTheTransparentTexels) {
    // Four columns: two transparent (index 0), then two opaque (index 40),
    // drawn 128 pixels wide from the view's left edge: the texture as the
    // device holds it (8 x 8) has 16-pixel texels, so the filter's weights
    // go in sixteenths.
    std::vector<u8> image(16);
    for (int i = 0; i < 16; ++i) image[static_cast<size_t>(i)] = (i % 4) < 2 ? 0 : 40;
    Sprite3DDrawState st{};
    st.image = image.data();
    st.imageWidth = st.imageHeight = 4;
    st.width = st.fullWidth = 2 * kW;
    st.height = st.fullHeight = kH;
    st.uStep = (4 << 16) / st.width;
    st.vStep = (4 << 16) / kH;
    st.depth = 0x20000000;  // a quarter of the depth range
    st.frameId = 0x7700;
    st.viewZ = 1.0f;
    hwpolyBeginFrame();
    ASSERT_TRUE(hwpolyTransparencyAtLeast(1));
    sprite3dDrawImage(st, pixels.data(), kW);
    // The object behind, drawn after: green, at half the depth range.
    host::TlVertex v[4];
    const float xs[4] = {0, kW, kW, 0}, ys[4] = {0, 0, kH, kH};
    for (int k = 0; k < 4; ++k) {
        v[k] = host::TlVertex{};
        v[k].sx = xs[k];
        v[k].sy = ys[k];
        v[k].sz = 0.5f;
        v[k].rhw = 0.5f;
        v[k].color = 0xFF00FF00;
    }
    hwpolyFanFlat(v, 4);
    hwpolyEndFrame();
    const std::vector<u16> buffer = backBuffer();
    const u16 green = 0x07E0;
    auto at = [&](int x) {
        return buffer[static_cast<size_t>(kH / 2) * kW + static_cast<size_t>(x)];
    };
    // Across the row the filter fades from the last opaque texel (wrapped
    // round from the right) at x = -8 to the first transparent one at
    // x = 8, and back up from x = 56: alphas 127, ..., 31 at x = 6, 15 at
    // x = 7, 0 from 8 to 56, 15 at 57, 31 at 58.
    for (int x : {0, 6, 58, 63}) EXPECT_NE(at(x), green) << "drawn, hiding the object at " << x;
    for (int x : {7, 57}) EXPECT_EQ(at(x), green) << "alpha 15 leaves no depth at " << x;
    for (int x = 8; x <= 56; ++x) EXPECT_EQ(at(x), green) << "transparent at " << x;
}

// Whichever way the device takes a sprite, the tiles it covers are marked
// for redraw, so that the coming frames clear them: a sprite that moves on
// (a torpedo's glow, a flare, an explosion) leaves nothing behind.
TEST_F(SpriteHardwareTest, EveryHardwarePathMarksTheDrawnTilesForRedraw) {
    struct Case {
        const char* what;
        u32 flags;
        int transparencyMode;
        bool scene;  // a scene open while drawing
    } cases[] = {
        {"image as a textured quad", 0, 1, true},
        {"coverage as a textured quad", kSpriteCoverage, 4, true},
        {"image into the locked back buffer", 0, 0, true},
        {"coverage as a ramp in the back buffer", kSpriteCoverage, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sprite3dFree(sprite);
        make(c.flags, c.flags ? coverage() : picture());
        sprite3dSetShade(sprite, 1);
        d3dState().transparencyMode = c.transparencyMode;
        const int tiles = view->tilesAcross * view->tilesDown;
        std::fill(view->redrawMap, view->redrawMap + tiles, u8{0});
        hwpolyBeginFrame();
        if (!c.scene) hwpolyEndScene();
        ASSERT_EQ(sprite3dDraw(sprite, 0), 1);
        hwpolyEndFrame();
        // The sprite covers (20, 12) to (43, 35): tile columns 1 and 2.
        for (int ty = 0; ty < view->tilesDown; ++ty)
            for (int tx = 0; tx < view->tilesAcross; ++tx)
                EXPECT_EQ(view->redrawMap[ty * view->tilesAcross + tx], tx == 1 || tx == 2 ? 2 : 0)
                    << "tile " << tx << ", " << ty;
    }
}

}  // namespace

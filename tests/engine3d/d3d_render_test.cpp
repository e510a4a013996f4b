// Execute buffers built by the layer and run by the software device: the
// pixels and z values they leave in a 128x96 off-screen render surface,
// checked at chosen points and compared with reference pictures. Every
// test runs with both forms of the rasterizer's span routines, against the
// same pictures.
#include <cstring>

#include "d3d_fixture.h"
#include "host/raster3d.h"
#include "png/png_writer.h"

namespace {

using d3dtest::D3DTest;
using host::TlVertex;

constexpr int kW = 128, kH = 96;

TlVertex vtx(float x, float y, float z, u32 color, float u = 0, float v = 0, float rhw = 1,
             u32 specular = 0xFF000000) {
    TlVertex t;
    t.sx = x, t.sy = y, t.sz = z, t.rhw = rhw;
    t.color = color, t.specular = specular;
    t.tu = u, t.tv = v;
    return t;
}

u16 rgb565(int r, int g, int b) {
    return static_cast<u16>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

class RenderTest : public D3DTest, public testing::WithParamInterface<host::raster::Path> {
protected:
    void SetUp() override {
        D3DTest::SetUp();
        host::raster::setPath(GetParam());
        ASSERT_TRUE(start(kW, kH));
        ASSERT_TRUE(d3d_SetBackground(0.0f, 0.0f, 0.25f));
        const D3DState& s = d3dState();
        ASSERT_EQ(s.d3d->clear(s.viewport, nullptr, 0, host::kClearTarget | host::kClearZBuffer),
                  host::Result::Ok);
        ASSERT_TRUE(d3d_BeginScene());
        // The opaque states the frame glue starts every frame with.
        const u32 states[][2] = {{host::kStateCullMode, host::kCullNone},
                                 {host::kStateFillMode, host::kFillSolid},
                                 {host::kStateShadeMode, host::kShadeGouraud},
                                 {host::kStateBlendEnable, 0},
                                 {host::kStateSrcBlend, host::kBlendOne},
                                 {host::kStateDestBlend, host::kBlendZero},
                                 {host::kStateTextureMapBlend, host::kTexBlendModulate},
                                 {host::kStateAlphaFunc, host::kCmpAlways},
                                 {host::kStateAlphaTestEnable, 0},
                                 {host::kStateZEnable, 1},
                                 {host::kStateZWriteEnable, 1},
                                 {host::kStateZFunc, host::kCmpLessEqual},
                                 {host::kStateTexturePerspective, 1},
                                 {host::kStateTextureMag, host::kTexFilterNearest},
                                 {host::kStateTextureMin, host::kTexFilterNearest},
                                 {host::kStateLastPixel, 0}};
        for (auto& st : states) d3d_SetRenderState(st[0], st[1]);
    }

    void TearDown() override {
        host::raster::resetPath();
        D3DTest::TearDown();
    }

    void finish() {
        ASSERT_TRUE(d3d_FlushExecuteBuffer());
        ASSERT_TRUE(d3d_EndScene());
        std::vector<u8> c = display().pixels(d3dState().renderSurface);
        std::vector<u8> z = display().pixels(d3dState().zBuffer);
        colour_.resize(c.size() / 2);
        depth_.resize(z.size() / 2);
        std::memcpy(colour_.data(), c.data(), c.size());
        std::memcpy(depth_.data(), z.data(), z.size());
    }

    void fan(std::initializer_list<TlVertex> v) {
        d3d_AddFan(std::data(v), static_cast<u32>(v.size()));
    }

    u16 at(int x, int y) const { return colour_[static_cast<size_t>(y) * kW + x]; }
    u16 zAt(int x, int y) const { return depth_[static_cast<size_t>(y) * kW + x]; }

    void expectReference(const std::string& name) {
        EXPECT_MATCHES_REFERENCE("engine3d/" + name + ".png",
                                 pngwriter::encode565(colour_.data(), kW, kH, kW));
    }
    void expectDepthReference(const std::string& name) {
        std::vector<u8> high(depth_.size());
        for (size_t i = 0; i < depth_.size(); ++i) high[i] = static_cast<u8>(depth_[i] >> 8);
        EXPECT_MATCHES_REFERENCE("engine3d/" + name + "_z.png",
                                 pngwriter::encodeGrey(high.data(), kW, kH, kW));
    }

    const u16 background_ = rgb565(0, 0, 64);
    std::vector<u16> colour_;
    std::vector<u16> depth_;
};

TEST_P(RenderTest, FlatTriangleTakesTheFirstVertexColour) {
    d3d_SetRenderState(host::kStateShadeMode, host::kShadeFlat);
    fan({vtx(10, 10, 0.5f, 0xFFFF0000), vtx(110, 20, 0.5f, 0xFF00FF00),
         vtx(40, 85, 0.5f, 0xFF0000FF)});
    finish();
    int inside = 0;
    for (u16 p : colour_) {
        if (p == background_) continue;
        EXPECT_EQ(p, 0xF800);
        ++inside;
    }
    EXPECT_GT(inside, 3500);
    EXPECT_EQ(zAt(50, 40), 32768);  // 0.5 of the depth range
    EXPECT_EQ(zAt(2, 2), 0xFFFF);   // cleared
    expectReference("flat");
}

TEST_P(RenderTest, GouraudTriangleWithDepthTest) {
    fan({vtx(4, 4, 0.2f, 0xFFFF0000), vtx(124, 4, 0.5f, 0xFF00FF00),
         vtx(64, 92, 0.8f, 0xFF0000FF)});
    // A farther white triangle drawn afterwards shows only where the first is not.
    fan({vtx(0, 40, 0.9f, 0xFFFFFFFF), vtx(127, 40, 0.9f, 0xFFFFFFFF),
         vtx(64, 95, 0.9f, 0xFFFFFFFF)});
    finish();
    EXPECT_GE(at(5, 5) >> 11, 29);  // near the red corner
    EXPECT_LE((at(5, 5) >> 5) & 63, 4);
    EXPECT_NE(at(64, 60), 0xFFFF);  // the near triangle wins here
    EXPECT_EQ(at(20, 45), 0xFFFF);  // only the far one covers this
    EXPECT_NEAR(zAt(64, 5), (0.2 + 0.5) / 2 * 65535, 600);
    EXPECT_EQ(zAt(20, 45), static_cast<u16>(0.9f * 65535 + 0.5f));
    expectReference("gouraud");
    expectDepthReference("gouraud");
}

class TexturedRenderTest : public RenderTest {
protected:
    // A 64x64 checkerboard of 8x8 squares: palette indices 1 (red) and 255 (white).
    void SetUp() override {
        RenderTest::SetUp();
        checks_.resize(64 * 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) checks_[y * 64 + x] = ((x / 8 + y / 8) % 2) ? 255 : 1;
        image_.id = 77;
        image_.width = image_.height = 64;
        image_.pitch = 64;
        image_.pixels = checks_.data();
    }
    std::vector<u8> checks_;
    TextureImage image_;
};

TEST_P(TexturedRenderTest, PerspectiveCorrectTexturedQuad) {
    d3d_SetTexture(&image_);
    // A floor: near edge at the bottom (w = 1), far edge at the top (w = 4).
    fan({vtx(40, 10, 0.9f, 0xFFFFFFFF, 0, 0, 0.25f), vtx(88, 10, 0.9f, 0xFFFFFFFF, 2, 0, 0.25f),
         vtx(127, 95, 0.1f, 0xFFFFFFFF, 2, 2, 1.0f), vtx(0, 95, 0.1f, 0xFFFFFFFF, 0, 2, 1.0f)});
    finish();
    // Perspective: the rows nearer the viewer hold more screen space, so the
    // checker squares grow towards the bottom. Count colour changes along a
    // column in the top and bottom halves.
    auto changes = [&](int y0, int y1) {
        int n = 0;
        for (int y = y0 + 1; y < y1; ++y) n += at(64, y) != at(64, y - 1);
        return n;
    };
    EXPECT_GT(changes(11, 50), changes(50, 95));
    EXPECT_TRUE(at(64, 94) == 0xF800 || at(64, 94) == 0xFFFF);
    expectReference("textured_perspective");
}

TEST_P(TexturedRenderTest, LinearFilteringBlendsNeighbouringTexels) {
    d3d_SetRenderState(host::kStateTextureMag, host::kTexFilterLinear);
    d3d_SetRenderState(host::kStateTextureMin, host::kTexFilterLinear);
    d3d_SetTexture(&image_);
    // Magnified: one 8x8 square of the texture over 32x32 pixels around a corner.
    const float a = 4.0f / 64, b = 12.0f / 64;
    fan({vtx(20, 20, 0.5f, 0xFFFFFFFF, a, a), vtx(84, 20, 0.5f, 0xFFFFFFFF, b, a),
         vtx(84, 84, 0.5f, 0xFFFFFFFF, b, b), vtx(20, 84, 0.5f, 0xFFFFFFFF, a, b)});
    finish();
    // Between a red and a white square the colour passes through pinks.
    u16 mid = at(52, 30);
    EXPECT_EQ(mid >> 11, 31);
    EXPECT_GT(mid & 0x1F, 4);
    EXPECT_LT(mid & 0x1F, 28);
    expectReference("textured_linear");
}

TEST_P(RenderTest, TranslucentQuadBlendsBySourceAlpha) {
    fan({vtx(10, 10, 0.5f, 0xFF0000FF), vtx(80, 10, 0.5f, 0xFF0000FF),
         vtx(80, 80, 0.5f, 0xFF0000FF), vtx(10, 80, 0.5f, 0xFF0000FF)});
    const u32 translucent[][2] = {{host::kStateSrcBlend, host::kBlendSrcAlpha},
                                  {host::kStateDestBlend, host::kBlendInvSrcAlpha},
                                  {host::kStateTextureMapBlend, host::kTexBlendModulateAlpha},
                                  {host::kStateAlphaFunc, host::kCmpNotEqual},
                                  {host::kStateAlphaTestEnable, 1},
                                  {host::kStateBlendEnable, 1}};
    for (auto& st : translucent) d3d_SetRenderState(st[0], st[1]);
    // Alpha runs from 0 (left, rejected by the alpha test) to 255 (right).
    fan({vtx(40, 30, 0.4f, 0x00FF0000), vtx(120, 30, 0.4f, 0xFFFF0000),
         vtx(120, 90, 0.4f, 0xFFFF0000), vtx(40, 90, 0.4f, 0x00FF0000)});
    finish();
    u16 mixed = at(60, 50);  // alpha 63: a quarter red over blue
    EXPECT_NEAR(mixed >> 11, 7, 1);
    EXPECT_NEAR(mixed & 0x1F, 24, 1);
    EXPECT_EQ(at(40, 85), background_);  // alpha 0: refused by the alpha test, no z written
    EXPECT_EQ(zAt(40, 85), 0xFFFF);
    EXPECT_EQ(zAt(41, 85), static_cast<u16>(0.4f * 65535 + 0.5f));
    expectReference("translucent");
}

TEST_P(RenderTest, VertexFogMixesTowardsTheFogColour) {
    d3d_SetRenderState(host::kStateFogEnable, 1);
    d3d_SetRenderState(host::kStateFogColor, 0x00C0C0C0);
    // Fog factor (specular alpha) 255 on the left, 0 on the right; a little
    // specular blue is added before the fog.
    fan({vtx(0, 0, 0.5f, 0xFFFF0000, 0, 0, 1, 0xFF000040),
         vtx(127, 0, 0.5f, 0xFFFF0000, 0, 0, 1, 0x00000040),
         vtx(127, 95, 0.5f, 0xFFFF0000, 0, 0, 1, 0x00000040),
         vtx(0, 95, 0.5f, 0xFFFF0000, 0, 0, 1, 0xFF000040)});
    finish();
    EXPECT_EQ(at(0, 50), rgb565(255, 0, 0x40));
    const u16 fogged = at(126, 50);  // fog factor 2: almost the fog colour
    EXPECT_NEAR(fogged >> 11, 24, 1);
    EXPECT_NEAR((fogged >> 5) & 63, 47, 1);
    EXPECT_NEAR(fogged & 31, 23, 1);
    expectReference("fog");
}

TEST_P(RenderTest, LinesAndPoints) {
    TlVertex strip[] = {vtx(5, 5, 0.5f, 0xFFFF0000), vtx(120, 20, 0.5f, 0xFF00FF00),
                        vtx(60, 90, 0.5f, 0xFF0000FF), vtx(5, 5, 0.5f, 0xFFFFFFFF)};
    d3d_AddLines(strip, 4);
    d3d_SetRenderState(host::kStateShadeMode, host::kShadeFlat);
    TlVertex flat[] = {vtx(10, 80, 0.5f, 0xFFFFFF00), vtx(50, 40, 0.5f, 0xFF00FFFF)};
    d3d_AddLines(flat, 2);
    TlVertex pts[] = {vtx(100, 60, 0.5f, 0xFFFFFFFF), vtx(101.4f, 60, 0.5f, 0xFFFF00FF),
                      vtx(110, 70.6f, 0.5f, 0xFF00FF00), vtx(-3, 10, 0.5f, 0xFFFFFFFF)};
    d3d_AddPoints(pts, 4);
    finish();
    EXPECT_EQ(at(5, 5), 0xFFFF);     // the closing line ends on the start, white
    EXPECT_EQ(at(7, 5) >> 11, 31);   // the strip starts red
    EXPECT_EQ(at(120, 20), 0x07E0);  // a corner: the last pixel of one line and first of the next
    EXPECT_EQ(at(50, 40), 0xFFE0);   // flat lines keep the first colour to the end
    EXPECT_EQ(at(100, 60), 0xFFFF);
    EXPECT_EQ(at(101, 60), 0xF81F);
    EXPECT_EQ(at(110, 71), 0x07E0);
    EXPECT_EQ(at(0, 10), background_);  // an off-surface point draws nothing
    expectReference("lines_points");
}

TEST_P(RenderTest, ClippedAtTheViewportEdges) {
    // Larger than the surface on every side.
    fan({vtx(-200, -50, 0.5f, 0xFF808080), vtx(300, -60, 0.5f, 0xFF808080),
         vtx(64, 400, 0.5f, 0xFF808080)});
    ASSERT_TRUE(d3d_FlushExecuteBuffer());
    // A smaller viewport: nothing outside it may change.
    host::ViewportDesc vp;
    vp.x = 32, vp.y = 24, vp.width = 64, vp.height = 48;
    vp.scaleX = 32, vp.scaleY = 24, vp.maxX = vp.maxY = 1;
    const D3DState& s = d3dState();
    ASSERT_EQ(s.d3d->setViewport(s.viewport, vp), host::Result::Ok);
    fan({vtx(-1000, 48, 0.2f, 0xFFFF0000), vtx(1000, -900, 0.2f, 0xFF00FF00),
         vtx(1000, 1000, 0.2f, 0xFF0000FF)});
    finish();
    const u16 grey = rgb565(0x80, 0x80, 0x80);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            bool inside = x >= 32 && x < 96 && y >= 24 && y < 72;
            if (inside)
                EXPECT_NE(at(x, y), grey) << x << "," << y;
            else
                ASSERT_EQ(at(x, y), grey) << x << "," << y;
        }
    }
    expectReference("clipped");
}

// Two triangles sharing an edge cover every pixel of their square once:
// with additive blending any pixel drawn twice would show.
TEST_P(RenderTest, SharedEdgesAreDrawnOnce) {
    const D3DState& s = d3dState();
    s.d3d->clear(s.viewport, nullptr, 0, host::kClearTarget);
    d3d_SetBackground(0, 0, 0);
    s.d3d->clear(s.viewport, nullptr, 0, host::kClearTarget);
    d3d_SetRenderState(host::kStateZEnable, 0);
    d3d_SetRenderState(host::kStateBlendEnable, 1);
    d3d_SetRenderState(host::kStateDestBlend, host::kBlendOne);
    const u32 c = 0xFF404040;
    fan({vtx(10.3f, 10.7f, 0, c), vtx(100.6f, 13.2f, 0, c), vtx(97.1f, 80.4f, 0, c),
         vtx(12.9f, 77.5f, 0, c)});
    finish();
    for (u16 p : colour_) ASSERT_TRUE(p == 0 || p == rgb565(0x40, 0x40, 0x40)) << std::hex << p;
}

std::string pathName(const testing::TestParamInfo<host::raster::Path>& info) {
    return info.param == host::raster::Path::Packed ? "Packed" : "Plain";
}

INSTANTIATE_TEST_SUITE_P(Forms, RenderTest,
                         testing::Values(host::raster::Path::Packed, host::raster::Path::Plain),
                         pathName);
INSTANTIATE_TEST_SUITE_P(Forms, TexturedRenderTest,
                         testing::Values(host::raster::Path::Packed, host::raster::Path::Plain),
                         pathName);

}  // namespace

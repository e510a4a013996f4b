// One lit, textured scene clipped by the view, with a translucent part,
// drawn by the software rasterizer into an 8-bit bitmap and through the
// Direct3D path into a headless 16-bit back buffer, each compared byte for
// byte with a reference picture; and the Direct3D form of the queue.
#include <cstring>
#include <vector>

#include "colour_tables.h"
#include "d3d_fixture.h"
#include "engine3d/bitmap.h"
#include "engine3d/hwpoly.h"
#include "engine3d/light.h"
#include "engine3d/motion.h"
#include "engine3d/poly.h"
#include "engine3d/trans.h"
#include "engine3d/view.h"
#include "lwob/lwob_writer.h"
#include "png/png_writer.h"
#include "poly_fixture.h"

namespace {

namespace lw = lwobwriter;
using d3dtest::D3DTest;

constexpr int kW = 64, kH = 48;

// Pictures named "...WxH...": texel (x, y) = x * 4 + y * 8.
u8* loadPicture(const char* name, int* width, int* height) {
    int w = 0, h = 0;
    for (const char* p = name; *p; ++p)
        if (std::sscanf(p, "%dx%d", &w, &h) == 2 && w > 0 && h > 0 && w <= 256 && h <= 256) break;
    if (w <= 0 || h <= 0) return nullptr;
    auto* pixels = static_cast<u8*>(LIB3D_MALLOC(static_cast<size_t>(w) * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixels[y * w + x] = static_cast<u8>(x * 4 + y * 8);
    *width = w;
    *height = h;
    return pixels;
}

// A textured box turned toward the camera, sticking out of the view's left
// edge, and a translucent pane in front of it; all beyond z = 128, where
// depths begin to differ.
lw::Model sceneModel() {
    lw::Model m;
    lw::Surface& hull = m.surface("Hull");
    hull.textureChunk = "CTEX";
    hull.mapKind = "Cylindrical Image Map";
    hull.image = "h32x32.pcx";
    hull.axis = 2;
    hull.hasSize = true;
    hull.size = {400, 400, 400};
    lw::addBox(m, "Hull", {0, 0, 0}, {400, 300, 400});
    lw::Surface& pane = m.surface("Pane");
    pane.red = 40, pane.green = 120, pane.blue = 250;
    pane.transparency = 128;
    pane.reflection = 100;  // dim: the queue takes its coverage from the light
    pane.flags = lw::kFlagDoubleSided;
    const u16 a = m.addPoint({-100, -100, -300}), b = m.addPoint({300, -100, -300});
    const u16 c = m.addPoint({300, 300, -300}), d = m.addPoint({-100, 300, -300});
    m.addFacing("Pane", {a, b, c, d}, {0, 0, -1});
    return m;
}

void setUpScene(Object3D** object) {
    lightSetAmbient(0.3f);
    lightCreate(1.0f, -500.0f, -800.0f, 1000.0f);
    *object = objectLoad("scene.lwo", "");
    ASSERT_NE(*object, nullptr);
    objectSetPosition(*object, -650.0f, -150.0f, 700.0f);
    objectSetRotation(*object, 0.3f, -0.6f, 0.1f);
}

void drawScene(Object3D* object) {
    bitmapEndFrame();
    polySetCamera();
    polyDrawObject(object, 0);
    transFlush();
}

class PolyRenderTest : public e3dtest::PolyViewTest {
protected:
    void SetUp() override {
        PolyViewTest::SetUp();
        useTempDir();
        lib3dSetImageLoader(loadPicture);
        ASSERT_TRUE(lw::writeFile(sceneModel(), tmp.file("scene.lwo")));
    }
};

TEST_F(PolyRenderTest, ASceneInTheBitmap) {
    makeView(kW, kH);
    Object3D* object = nullptr;
    setUpScene(&object);
    ASSERT_NE(object, nullptr);
    drawScene(object);
    EXPECT_MATCHES_REFERENCE("engine3d/poly_scene.png",
                             pngwriter::encodeGrey(pixels.data(), kW, kH, kW));
    objectFree(object);
}

class PolyHardwareTest : public D3DTest {
protected:
    void SetUp() override {
        D3DTest::SetUp();
        ASSERT_TRUE(start(kW, kH));
        colours.install();
        lib3dSetImageLoader(loadPicture);
        devices_->process.setCurrentDirectory(dir_.path());
        ASSERT_TRUE(lw::writeFile(sceneModel(), dir_.file("scene.lwo")));
        pixels.assign(kW * kH, 0);
        view = viewCreate(0, pixels.data(), 0, 0, kW, kH, kW, nullptr, kW / 2, kH / 2, 1.5707964f,
                          1.0f, 1.0f, 1000.0f, 1.0f, 0.0f);
        camera = objectCreate();
        viewSetCamera(view, camera);
        viewSetCurrent(view);
        ASSERT_TRUE(d3d_SetBackground(0.0f, 0.0f, 0.0f));
    }
    void TearDown() override {
        hwpolyEndFrame();
        objectFree(camera);
        viewFree(view);
        D3DTest::TearDown();
    }
    std::vector<u16> backBuffer() {
        std::vector<u8> bytes = display().pixels(d3dState().renderSurface);
        std::vector<u16> out(bytes.size() / 2);
        std::memcpy(out.data(), bytes.data(), bytes.size());
        return out;
    }
    e3dtest::SyntheticColours colours;
    std::vector<u8> pixels;
    View3D* view = nullptr;
    Object3D* camera = nullptr;
};

TEST_F(PolyHardwareTest, TheSameSceneThroughDirect3D) {
    Object3D* object = nullptr;
    setUpScene(&object);
    ASSERT_NE(object, nullptr);
    hwpolyBeginFrame();
    ASSERT_TRUE(hwpolySceneOpen());
    drawScene(object);
    hwpolyEndFrame();
    std::vector<u16> buffer = backBuffer();
    EXPECT_MATCHES_REFERENCE("engine3d/poly_scene_d3d.png",
                             pngwriter::encode565(buffer.data(), kW, kH, kW));
    objectFree(object);
}

TEST_F(PolyHardwareTest, TranslucentVerticesCarryAlphaAndSpecular) {
    hwpolyBeginFrame();
    d3d_FlushExecuteBuffer();
    ScreenPolygon p = e3dtest::screenPolygon({{2, 2}, {20, 2}, {20, 20}}, 1 << 30, 0x18000, 1);
    polyVertexBuffer()[1].shade = 0x8000;
    transQueuePolygon(p);
    transFlush();
    const d3d_VertexBuffer& vb = d3dExecVertices();
    ASSERT_EQ(vb.count, 3u);
    host::TlVertex v[3];
    std::memcpy(v, vb.bytes.data, sizeof v);
    // Untextured: the colour's red from the table, alpha from the shade.
    EXPECT_EQ(v[0].color, 0xFFF80000u) << "shade 1.5: alpha 255";
    EXPECT_EQ(v[0].specular & 0xFFFFFF, 0x7F7F7Fu) << "and specular grey 127";
    EXPECT_EQ(v[1].color, 0x7FF80000u);
    EXPECT_EQ(v[1].specular & 0xFFFFFF, 0u);
    EXPECT_NEAR(v[0].sz, 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(v[0].rhw, 1.0f - v[0].sz);
}

}  // namespace

// One lit, textured scene clipped by the view, with a translucent part,
// drawn by the software rasterizer into an 8-bit bitmap and through the
// Direct3D path into a headless 16-bit back buffer, each compared byte for
// byte with a reference picture; and the Direct3D form of the queue.
#include <algorithm>
#include <cstring>
#include <vector>

#include "colour_tables.h"
#include "d3d_fixture.h"
#include "engine3d/bitmap.h"
#include "engine3d/fill.h"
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

constexpr int kRenderW = 64, kRenderH = 48;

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
// A box of the surface "Hull", textured with the 32x32 picture.
void addTexturedHull(lw::Model& m, const char* mapKind, int axis, float mapSize, lw::Vec centre,
                     lw::Vec size) {
    lw::Surface& hull = m.surface("Hull");
    hull.textureChunk = "CTEX";
    hull.mapKind = mapKind;
    hull.image = "h32x32.pcx";
    hull.axis = axis;
    hull.hasSize = true;
    hull.size = {mapSize, mapSize, mapSize};
    lw::addBox(m, "Hull", centre, size);
}

lw::Model sceneModel() {
    lw::Model m;
    addTexturedHull(m, "Cylindrical Image Map", 2, 400, {0, 0, 0}, {400, 300, 400});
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
    makeView(kRenderW, kRenderH);
    Object3D* object = nullptr;
    setUpScene(&object);
    ASSERT_NE(object, nullptr);
    drawScene(object);
    EXPECT_MATCHES_REFERENCE("engine3d/poly_scene.png",
                             pngwriter::encodeGrey(pixels.data(), kRenderW, kRenderH, kRenderW));
    objectFree(object);
}

class PolyHardwareTest : public D3DTest {
protected:
    void SetUp() override {
        D3DTest::SetUp();
        ASSERT_TRUE(start(kRenderW, kRenderH));
        colours.install();
        lib3dSetImageLoader(loadPicture);
        devices_->process.setCurrentDirectory(dir_.path());
        ASSERT_TRUE(lw::writeFile(sceneModel(), dir_.file("scene.lwo")));
        pixels.assign(kRenderW * kRenderH, 0);
        view = viewCreate(0, pixels.data(), 0, 0, kRenderW, kRenderH, kRenderW, nullptr,
                          kRenderW / 2, kRenderH / 2, 1.5707964f, 1.0f, 1.0f, 1000.0f, 1.0f, 0.0f);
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
                             pngwriter::encode565(buffer.data(), kRenderW, kRenderH, kRenderW));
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

// The bridge display's 2D lines (target brackets) drawn in a Direct3D
// frame land in the back buffer, in front of everything, and mark their
// tiles; the 8-bit bitmap, which such a frame does not show, is left alone.
TEST_F(PolyHardwareTest, ScreenLinesOfAHardwareFrameGoToTheBackBuffer) {
    hwpolyBeginFrame();
    ASSERT_TRUE(hwpolySceneOpen());
    const int tiles = view->tilesAcross * view->tilesDown;
    std::fill(view->redrawMap, view->redrawMap + tiles, u8{0});
    constexpr i32 kOne = 1 << 16;
    polyDrawScreenLine({4 * kOne, 30 * kOne, 1}, kOne, {40 * kOne, 30 * kOne, 1}, kOne, 6);
    hwpolyEndFrame();
    const std::vector<u16> buffer = backBuffer();
    for (int x : {4, 20, 39})
        EXPECT_EQ(buffer[30 * kRenderW + x], video_pixel_table[6]) << "pixel " << x;
    EXPECT_EQ(buffer[29 * kRenderW + 20], buffer[0]) << "one pixel high";
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](u8 p) { return p == 0; }));
    EXPECT_EQ(view->redrawMap[1 * view->tilesAcross + 0], 2);
    EXPECT_EQ(view->redrawMap[1 * view->tilesAcross + 2], 2);
    EXPECT_EQ(view->redrawMap[0], 0);
}

// Small facets, many of them between pixel centres: a smooth sphere whose
// facets alternate between two surfaces of different reflection and
// specular (a shared vertex is lit with the surface of the first polygon
// that lights it), a textured box, a flat box and a double-sided pane.
lw::Model facetModel() {
    lw::Model m;
    lw::Surface& dull = m.surface("Dull");
    dull.flags = lw::kFlagSmooth;
    dull.reflection = 60, dull.specular = 0;
    lw::Surface& shiny = m.surface("Shiny");
    shiny.flags = lw::kFlagSmooth;
    shiny.red = 90, shiny.green = 200, shiny.blue = 120;
    shiny.reflection = 230, shiny.specular = 200;
    lw::addSphere(m, "Dull", {0, 0, 0}, {260, 200, 260}, 14, 9);
    const u16 shinyNumber = m.surfaceNumber("Shiny");
    for (size_t i = 0; i < m.polygons.size(); i += 2) m.polygons[i].surface = shinyNumber;
    addTexturedHull(m, "Planar Image Map", 4, 200, {330, 0, 0}, {120, 90, 150});
    lw::Surface& plate = m.surface("Plate");
    plate.red = 220, plate.green = 60, plate.blue = 40;
    lw::addBox(m, "Plate", {-330, 40, 0}, {100, 160, 60});
    lw::Surface& pane = m.surface("Pane");
    pane.flags = lw::kFlagDoubleSided;
    const u16 a = m.addPoint({-80, 220, -40}), b = m.addPoint({80, 220, -40});
    const u16 c = m.addPoint({80, 300, 40}), d = m.addPoint({-80, 300, 40});
    m.addFacing("Pane", {a, b, c, d}, {0, 1, 0});
    return m;
}

// Polygons whose fan the device refuses are passed over before their light
// is made; what the device is handed and draws is the same as when every
// polygon is lit first, at every size from a few pixels to the view.
TEST_F(PolyHardwareTest, FansLeftOutBeforeTheLightHandTheDeviceTheSame) {
    lightSetAmbient(0.2f);
    lightCreate(1.0f, -500.0f, -800.0f, 1000.0f);
    Light3D* lamp = lightCreate(0.8f, 200.0f, 300.0f, -400.0f);
    lightMakePoint(lamp);
    lightSetRange(lamp, 20000);
    lightSetColour(lamp, 3);
    ASSERT_TRUE(lw::writeFile(facetModel(), dir_.file("facets.lwo")));
    Object3D* object = objectLoad("facets.lwo", "");
    ASSERT_NE(object, nullptr);
    struct Case {
        float distance;
        float pitch, yaw, roll;
    };
    const Case cases[] = {{9000, 0.3f, -0.6f, 0.1f},
                          {6000, 1.2f, 0.4f, -0.7f},
                          {3500, -0.5f, 2.0f, 0.3f},
                          {2000, 0.8f, -1.1f, 1.4f},
                          {900, 0.2f, 0.9f, -0.2f}};
    u32 skippedFar = 0, drawnNear = 0;
    for (const Case& c : cases) {
        objectSetPosition(object, 40.0f, -30.0f, c.distance);
        objectSetRotation(object, c.pitch, c.yaw, c.roll);
        struct Frame {
            std::vector<u8> vertices;
            u32 count = 0, skipped = 0;
            std::vector<u16> back;
        } frames[2];
        for (int lit = 0; lit < 2; ++lit) {
            // With a hook every polygon is lit before its fill is called.
            polySetDispatchHook(lit ? polyFill : nullptr);
            hwpolyBeginFrame();
            ASSERT_TRUE(hwpolySceneOpen());
            drawScene(object);
            const d3d_VertexBuffer& vb = d3dExecVertices();
            frames[lit].count = vb.count;
            frames[lit].skipped = vb.skipped;
            frames[lit].vertices.assign(vb.bytes.data,
                                        vb.bytes.data + vb.count * sizeof(host::TlVertex));
            hwpolyEndFrame();
            polySetDispatchHook(nullptr);
            frames[lit].back = backBuffer();
        }
        SCOPED_TRACE(c.distance);
        EXPECT_EQ(frames[0].count, frames[1].count);
        EXPECT_EQ(frames[0].skipped, frames[1].skipped);
        EXPECT_TRUE(frames[0].vertices == frames[1].vertices);
        EXPECT_TRUE(frames[0].back == frames[1].back);
        if (c.distance > 5000) skippedFar += frames[0].skipped;
        if (c.distance < 1000) drawnNear += frames[0].count;
    }
    EXPECT_GT(skippedFar, 0u) << "far: fans left out";
    EXPECT_GT(drawnNear, 0u) << "near: fans drawn";
    objectFree(object);
}

}  // namespace

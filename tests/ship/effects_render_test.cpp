// Beam bolts, tractor beams, warp flashes, explosions and particles drawn
// into a software view with the sample game's own palette and colour
// tables, templates and pictures (made from content/ by our writers), and
// compared byte for byte with reference pictures, so that a drawing fault
// shows and not only a wrong position or call.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine3d/bitmap.h"
#include "engine3d/light.h"
#include "engine3d/math3d.h"
#include "engine3d/motion.h"
#include "engine3d/object.h"
#include "engine3d/poly.h"
#include "engine3d/trans.h"
#include "engine3d/view.h"
#include "krx/gfx/color.h"
#include "objdir/objdir_writer.h"
#include "paint/paint.h"
#include "palette/palette_writer.h"
#include "pcx/pcx_writer.h"
#include "png/png_writer.h"
#include "ship/core/ship.h"
#include "ship/effects/tractor.h"
#include "ship/effects/warp.h"
#include "ship/weapons/zeltor.h"
#include "space/effects/fire.h"
#include "space/effects/pointmgr.h"
#include "space/world/objdef.h"
#include "space/world/objmgr.h"
#include "weapons_fixture.h"

namespace {

constexpr int kW = 160, kH = 120;
constexpr u8 kSky = 0;  // the sample palette's black

std::string contentFile(const std::string& path) {
    return testsupport::readText(std::string(ZOR_TEST_SOURCE_DIR) + "/../content/" + path);
}

class SampleLookTest : public weapontest::WeaponsTest {
protected:
    void SetUp() override {
        WeaponsTest::SetUp();
        std::string error;
        ASSERT_TRUE(palettewriter::parse(contentFile("palettes/color.txt"), &palette, &error))
            << error;
        palettewriter::buildTableFile(palette, true);
        lightSetAmbient(0.5f);  // as space flight sets it
        pixels.assign(kW * kH, kSky);
        view = viewCreate(0, pixels.data(), 0, 0, kW, kH, kW, nullptr, kW / 2, kH / 2, 1.5707964f,
                          0.75f, 1.0f, 8000.0f, 1.0f, 0.0f);
        camera = objectCreate();
        viewSetCamera(view, camera);
        viewSetCurrent(view);
        view->backgroundColour = kSky;
    }
    void TearDown() override {
        viewSetCurrent(nullptr);
        viewFree(view);
        objectFree(camera);
        WeaponsTest::TearDown();
    }

    // The sample object directory (content/objects/NAME.txt) in place of
    // whatever the fixture put under the same name, the catalogue scanned
    // again.
    void useSampleObject(const char* name, const char* replaced) {
        std::filesystem::remove_all(dir.file(std::string("objects/") + replaced));
        objdirtool::ObjectDirectory d;
        std::string error;
        ASSERT_TRUE(
            objdirtool::parse(contentFile(std::string("objects/") + name + ".txt"), &d, &error))
            << error;
        ASSERT_TRUE(objdirtool::write(d, dir.path(), &error)) << error;
        objmgrFreeCatalogue();
        objmgrScanObjects();
    }
    // The sample pictures painted from content/SOURCE into the game
    // directory as OUTPUT (with "%02d" for the frame number, from 1).
    void paintSample(const std::string& source, const std::string& output) {
        paint::Options options;
        std::memcpy(options.palette, palette.rgb, sizeof options.palette);
        std::memcpy(options.exclude, palette.exclude, sizeof options.exclude);
        options.baseDirectory = std::string(ZOR_TEST_SOURCE_DIR) + "/../content/gfx";
        std::vector<paint::Picture> frames;
        std::string error;
        ASSERT_TRUE(paint::paint(contentFile(source), options, &frames, &error)) << error;
        for (size_t i = 0; i < frames.size(); ++i) {
            pcxwriter::Picture p;
            p.width = frames[i].width;
            p.height = frames[i].height;
            p.pixels = frames[i].pixels;
            std::memcpy(p.palette, palette.rgb, sizeof p.palette);
            char name[128];
            std::snprintf(name, sizeof name, output.c_str(), static_cast<int>(i + 1));
            dir.write(name, pcxwriter::encode(p, pcxwriter::Options{}, &error));
        }
    }
    // A new frame: the bitmap cleared, the depths emptied, the camera taken.
    void beginFrame() {
        std::fill(pixels.begin(), pixels.end(), kSky);
        bitmapEndFrame();
        polySetCamera();
    }
    // The frame in the sample palette's colours.
    std::vector<u8> picture() const {
        std::vector<u8> rgb;
        for (u8 index : pixels)
            rgb.insert(rgb.end(), palette.rgb + index * 3, palette.rgb + index * 3 + 3);
        return pngwriter::encodeRgb(rgb.data(), kW, kH);
    }
    int drawn() const {
        int n = 0;
        for (u8 p : pixels) n += p != kSky;
        return n;
    }
    // The palette entry of a colour given as fractions, as ship files give
    // them.
    static u8 colourOf(float r, float g, float b) {
        const auto c = [](float v) { return static_cast<u32>(v * 31.0f); };
        return color_inverse_map[(c(r) << 10) | (c(g) << 5) | c(b)];
    }

    palettewriter::PaletteSource palette;
    std::vector<u8> pixels;
    View3D* view = nullptr;
    Object3D* camera = nullptr;
};

// A bolt of the shuttle's colour crossing the view as it leaves its mount,
// drawn with the sample template.
TEST_F(SampleLookTest, ABeamBolt) {
    zeltorExit();
    useSampleObject("zelt", "zelt");
    initZeltor();
    ASSERT_NE(zeltorTemplate(), nullptr);
    ShipRecord* ship = armedShip("Aldebaran", {-300, -30, 200});
    ship->primaryColor = colourOf(0.4f, 0.8f, 1.0f);
    Point3D across{1.0f, 0.15f, 0.5f};  // across the view, a little away from it
    vecNormalize(&across);
    zeltorFireIfReady(ship, 0, &across, ship->primaryVelocity);
    ASSERT_NE(zeltorGetNext(nullptr), nullptr);
    for (int i = 0; i < 2; ++i) step();  // the first step does not move it
    beginFrame();
    zeltorDrawAll();
    transFlush();
    EXPECT_GT(drawn(), 20);
    EXPECT_MATCHES_REFERENCE("space/sample_beam_bolt.png", picture());
}

// The sample tractor template stretched from a holder to the ship it
// holds, in the holder's disabling colour.
TEST_F(SampleLookTest, ATractorBeam) {
    useSampleObject("trac", "trac");
    tractorInit();
    ShipRecord* holder = armedShip("Holder", {-120, 30, 400});
    ShipRecord* held = armedShip("Held", {140, -20, 700});
    holder->primaryDisablingColor = colourOf(0.47f, 0.78f, 1.0f);
    tractorCreate(holder, held);
    ASSERT_NE(tractorFirst(), nullptr);
    for (int i = 0; i < 5; ++i) tractorUpdateAll();
    beginFrame();
    tractorDrawAll();
    transFlush();
    EXPECT_GT(drawn(), 20);
    EXPECT_MATCHES_REFERENCE("space/sample_tractor_beam.png", picture());
    tractorExit();
}

// The blue warp flash a third of a second after it opened at a ship.
TEST_F(SampleLookTest, AWarpFlash) {
    paintSample("gfx/warp.txt", "gfx/warp%02d.pcx");
    warpInit();
    ASSERT_NE(warpFlashAnimation(), nullptr);
    ShipRecord* ship = armedShip("Warping", {10, 5, 60});
    warpStartEffect(ship, 1);
    warpAnimateEffects(1);  // drawn from the next frame on
    for (int tick = 0; tick < 33; ++tick) {
        dev->clock.advance(10);
        warpUpdateEffects();
    }
    ASSERT_NE(warpFirstFlash(), nullptr);
    beginFrame();
    warpAnimateEffects(0);
    transFlush();
    EXPECT_GT(drawn(), 100);
    EXPECT_MATCHES_REFERENCE("space/sample_warp_flash.png", picture());
    warpExit();
}

// The sample explosions (fireball, blast and sparks, from their pictures
// and "explos.cfg") a few frames after they went off.
TEST_F(SampleLookTest, Explosions) {
    paintSample("gfx/explos/boom.txt", "gfx/explos/boom%02d.pcx");
    paintSample("gfx/explos/blast.txt", "gfx/explos/blast%02d.pcx");
    paintSample("gfx/explos/spark.txt", "gfx/explos/spark%02d.pcx");
    dir.write("gfx/explos/explos.cfg", contentFile("gfx/explos/explos.cfg"));
    fireInit();
    const i32 here[3] = {0, 0, 0};
    // As a ship's break-up (10), a hit on a hull (3) and a bolt's spark (2).
    const Point3D at[3] = {{-60, 10, 300}, {50, -20, 200}, {60, 40, 150}};
    const float scale[3] = {10.0f, 3.0f, 2.0f};
    for (int type = 0; type < 3; ++type)
        ASSERT_NE(fireCreateExplosion(nullptr, nullptr, &at[type], here, here, here, scale[type], 0,
                                      type, 4),
                  nullptr)
            << type;
    for (int tick = 0; tick < 3; ++tick) fireUpdateAll();
    beginFrame();
    fireDrawAll();
    transFlush();
    EXPECT_GT(drawn(), 100);
    EXPECT_MATCHES_REFERENCE("space/sample_explosions.png", picture());
    fireExit();
}

// The smoke of a break-up piece: a streak of points in the explosions'
// fire colours, two seconds after it began.
TEST_F(SampleLookTest, Particles) {
    fireInit();
    const Point3D at{-30, 0, 150}, velocity{30, 10, 0};
    fireAddStreak(nullptr, nullptr, &at, &velocity, 10.0f, 0.5236f, 2.0f, -0.375f, 4000);
    for (int tick = 0; tick < 200; ++tick) pointmgrUpdateAll();
    ASSERT_GT(pointmgrPointCount(), 10);
    beginFrame();
    pointmgrDrawAll();
    EXPECT_GT(drawn(), 10);
    EXPECT_MATCHES_REFERENCE("space/sample_particles.png", picture());
    pointmgrClear();
    fireExit();
}

}  // namespace

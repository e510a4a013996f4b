// Views: creation, projection set-up, fog factor and fog remap, the
// current view's getters, the z-buffer.
#include "engine3d/view.h"

#include <cmath>
#include <vector>

#include "colour_tables.h"
#include "engine3d/bitmap.h"
#include "engine3d/hwpoly.h"
#include "engine3d_fixture.h"

namespace {

using e3dtest::Engine3dTest;

// Each test gets the engine, a synthetic colour set and one slot for a view. TearDown frees
// whatever `view` holds, so a test that frees its view itself must set the slot back to null.
class ViewTest : public Engine3dTest {
protected:
    void SetUp() override {
        Engine3dTest::SetUp();
        colours.install();
    }
    void TearDown() override {
        // The view goes before the block count is read, so a block still alive here was left
        // behind by the test or by viewFree. In a test that made no view this passes null.
        viewFree(view);
        EXPECT_EQ(e3dtest::liveBlocks(), 0) << "view blocks left behind";
        Engine3dTest::TearDown();
    }
    // The 0xEE fill goes in before viewCreate so that a test can tell what the creation painted.
    // The slot is overwritten without a free: call this once per test, or free the earlier view
    // first.
    View3D* make(int width, int height, float fov = 1.5707964f, float aspect = 1.0f) {
        pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0xEE);
        view = viewCreate(7, pixels.data(), 10, 20, width, height, width, nullptr, width / 2,
                          height / 2, fov, aspect, 2.0f, 1000.0f, 0.5f, 0.25f);
        return view;
    }
    e3dtest::SyntheticColours colours;
    // The view's rows point straight into this storage, so it must not be resized while a view
    // made over it is alive.
    std::vector<u8> pixels;
    View3D* view = nullptr;
};

TEST_F(ViewTest, FieldOfViewSetsSlopesScalesAndSidePlanes) {
    struct Case {
        const char* name;
        int width, height;
        float fov, aspect;
        float slopeX, slopeY, scaleX, scaleY;
    };
    const float t30 = std::tan(static_cast<float>(M_PI) / 6.0f);
    // Each scale is half the view's size divided by the slope of that axis. For the wide case
    // slopeY is 100 / 200 / aspect 2 = 0.25, and scaleY is 50 / 0.25 = 200. In a tall view the
    // angle belongs to the height instead, so slopeY takes the tangent and slopeX is 100 / 200 of
    // it.
    const Case cases[] = {
        // The right angle takes a tangent of exactly 1.
        {"640x480 at pi/2", 640, 480, 1.5707964f, 1.0f, 1.0f, 0.75f, 320.0f, 320.0f},
        {"wide, aspect 2", 200, 100, 1.5707964f, 2.0f, 1.0f, 0.25f, 100.0f, 200.0f},
        {"tall view", 100, 200, static_cast<float>(M_PI) / 3.0f, 1.0f, t30 * 0.5f, t30,
         100.0f / t30, 100.0f / t30},
        {"square counts as tall", 64, 64, static_cast<float>(M_PI) / 3.0f, 1.0f, t30, t30,
         32.0f / t30, 32.0f / t30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        View3D* v = make(c.width, c.height, c.fov, c.aspect);
        EXPECT_NEAR(v->slopeX, c.slopeX, 1e-5f);
        EXPECT_NEAR(v->slopeY, c.slopeY, 1e-5f);
        EXPECT_NEAR(v->scaleX, c.scaleX, 1e-3f);
        EXPECT_NEAR(v->scaleY, c.scaleY, 1e-3f);
        // Dividing by the length of (1, 0, slopeX) makes the expected normal a unit vector; a
        // slope of 1 gives about 0.7071 for both parts.
        const float nx = 1.0f / std::sqrt(1.0f + c.slopeX * c.slopeX);
        EXPECT_VEC_NEAR(v->sidePlaneX, nx, 0.0f, c.slopeX * nx, 1e-5f);
        const float ny = 1.0f / std::sqrt(1.0f + c.slopeY * c.slopeY);
        EXPECT_VEC_NEAR(v->sidePlaneY, 0.0f, ny, c.slopeY * ny, 1e-5f);
        // The next turn overwrites the slot and TearDown frees it again, so the view is freed and
        // the slot emptied here.
        viewFree(v);
        view = nullptr;
    }
}

TEST_F(ViewTest, CreateFillsTheRecordTheBitmapAndANewZBuffer) {
    View3D* v = make(40, 20);
    EXPECT_EQ(v->blitContext, 7u);
    EXPECT_EQ(v->bitmapX, 10);
    EXPECT_EQ(v->bitmapY, 20);
    EXPECT_EQ(v->centreX, 20);
    EXPECT_EQ(v->centreY, 10);
    EXPECT_FLOAT_EQ(v->nearDistance, 2.0f);
    EXPECT_FLOAT_EQ(v->farDistance, 1000.0f);
    EXPECT_FLOAT_EQ(v->hazeStart, 0.5f);
    EXPECT_FLOAT_EQ(v->hazeLevel, 0.25f);
    EXPECT_EQ(v->tilesAcross, 3);
    EXPECT_EQ(v->tilesDown, 2);
    EXPECT_EQ(v->camera, nullptr);
    EXPECT_EQ(v->backgroundColour, lib3dBlackColour());
    // The bitmap held 0xEE before viewCreate ran, so the black comes from the creation and not
    // from the vector.
    for (u8 p : pixels) ASSERT_EQ(p, lib3dBlackColour());
    // Farther than any depth until the first clear.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(v->zRows[y][x], kDepthUnset);
    // Rows are addresses inside the caller's bitmap, not a copy: row 3 starts 3 x 40 = 120 bytes
    // in.
    EXPECT_EQ(v->rows[3], pixels.data() + 3 * 40);
}

TEST_F(ViewTest, AllocGivesTheDefaults) {
    View3D* v = viewAlloc();
    EXPECT_FLOAT_EQ(v->farDistance, 4096.0f);
    EXPECT_FLOAT_EQ(v->hazeStart, 1.0f);
    EXPECT_EQ(v->backgroundColour, lib3dBlackColour());
    EXPECT_EQ(v->pixels, nullptr);
    // This view never enters the fixture's slot, so it has to be freed here for the block count in
    // TearDown to come out at zero.
    viewFree(v);
}

TEST_F(ViewTest, CurrentViewGettersGiveNothingWithoutAView) {
    EXPECT_EQ(viewCurrent(), nullptr);
    EXPECT_EQ(viewGetPixels(), nullptr);
    EXPECT_EQ(viewGetBitmapField(), nullptr);
    EXPECT_EQ(viewGetWidth(), 0);
    EXPECT_EQ(bitmapGetWidth(), 0);
    EXPECT_EQ(bitmapGetHeight(), 0);
    EXPECT_EQ(zbufferGetRows(), nullptr);
    EXPECT_EQ(zbufferGetRow(0), nullptr);
    EXPECT_FLOAT_EQ(viewFogFactor(100.0f), 0.0f);
    // These calls have no result to compare; with no current view they only have to return.
    viewSetBackgroundColour(5);  // nothing to change
    bitmapInvalidate();
    bitmapEndFrame();
    bitmapFlush();

    View3D* v = make(32, 16);
    viewSetCurrent(v);
    EXPECT_EQ(viewCurrent(), v);
    EXPECT_EQ(viewGetPixels(), pixels.data());
    EXPECT_EQ(viewGetBitmapField(), v->rows);
    EXPECT_EQ(viewGetWidth(), 32);
    EXPECT_EQ(bitmapGetHeight(), 16);
    // Sixteen rows make 15 the last valid index, and asking for row 16 gives null instead of an
    // address past the table.
    EXPECT_EQ(zbufferGetRow(15), v->zRows[15]);
    EXPECT_EQ(zbufferGetRow(16), nullptr);
    viewSetBackgroundColour(9);
    EXPECT_EQ(v->backgroundColour, 9);
    EXPECT_EQ(v->fullRedrawCount, 2);
    // Freeing the current view leaves no current view behind.
    viewFree(v);
    view = nullptr;
    EXPECT_EQ(viewCurrent(), nullptr);
}

TEST_F(ViewTest, CameraCallsIgnoreANullView) {
    Object3D* camera = objectCreate();
    viewSetCamera(nullptr, camera);
    viewClearCamera(nullptr);
    EXPECT_EQ(viewGetCamera(nullptr), nullptr);
    View3D* v = make(16, 16);
    viewSetCamera(v, camera);
    EXPECT_EQ(viewGetCamera(v), camera);
    viewClearCamera(v);
    EXPECT_EQ(viewGetCamera(v), nullptr);
    // The view only borrows its camera. Clearing detaches the object without freeing it, so the
    // test frees it, after the view has let go.
    objectFree(camera);
}

TEST_F(ViewTest, FogFactorRisesFromStartToEndThenStays) {
    View3D* v = make(16, 16);
    viewSetDepthRange(v, 10.0f, 110.0f);  // range 100
    viewSetFog(v, 42, 0.2f, 0.6f, 0.0f, 0.8f);
    EXPECT_EQ(v->fogColour, 42);
    EXPECT_FLOAT_EQ(v->fogMin, 0.0f);
    EXPECT_FLOAT_EQ(v->fogMax, 0.8f);
    EXPECT_FLOAT_EQ(v->fogScale, 0.8f);
    EXPECT_EQ(viewHasFog(v), 1);
    viewSetCurrent(v);
    struct Case {
        float depth, factor;
    };
    // Start 20 and end 60 are fractions of the range, compared with the
    // depth as it stands; depths before near count as near.
    const Case cases[] = {{0.0f, 0.0f},  {19.9f, 0.0f}, {20.0f, 0.0f},  {40.0f, 0.4f},
                          {60.0f, 0.8f}, {60.1f, 0.8f}, {5000.0f, 0.8f}};
    // Between start and end the factor rises in a straight line: depth 40 is (40 - 20) / (60 - 20)
    // = half of the way, so it takes half of 0.8, which is 0.4.
    for (const Case& c : cases) EXPECT_NEAR(viewFogFactor(c.depth), c.factor, 1e-5f) << c.depth;

    // An end at the start has no linear part: no division by zero.
    viewSetFog(v, 42, 0.5f, 0.5f, 0.0f, 0.5f);
    // Both ends now lie at depth 50, so the factor jumps there: 49 still gives the minimum and 50
    // already the maximum.
    EXPECT_FLOAT_EQ(viewFogFactor(50.0f), 0.5f);
    EXPECT_FLOAT_EQ(viewFogFactor(49.0f), 0.0f);

    // The numbers are those of the first call except for the colour, so it is colour 0 alone that
    // turns the fog off.
    viewSetFog(v, 0, 0.2f, 0.6f, 0.0f, 0.8f);
    EXPECT_EQ(viewHasFog(v), 0);
}

TEST_F(ViewTest, FogRemapMixesShadeableColoursTowardTheFog) {
    View3D* v = make(16, 16);
    viewSetDepthRange(v, 0.0f, 100.0f);
    const u32 fogIndex = 77;
    viewSetFog(v, static_cast<int>(fogIndex), 0.0f, 1.0f, 0.0f, 1.0f);
    viewBuildFogRemap(v, 25.0f);  // factor 0.25
    const u8* remap = viewFogRemap();
    const u32 fog = e3dtest::synthRgb15(fogIndex);
    for (u32 i = 0; i < 256; ++i) {
        if (!e3dtest::synthShadeable(i)) {
            ASSERT_EQ(remap[i], i) << "not shadeable: " << i;
            continue;
        }
        const u32 c = e3dtest::synthRgb15(i);
        // The result is cut to a whole number, not rounded, and the expected index depends on
        // that: a fog channel of 31 over a colour channel of 10 gives 7.75 + 7.5 = 15.25, so 15.
        auto mix = [](u32 f, u32 k) {
            return static_cast<u32>(static_cast<float>(f) * 0.25f + static_cast<float>(k) * 0.75f);
        };
        // The three five-bit channels are mixed apart, so that a fraction of one cannot spill into
        // its neighbour.
        const u32 r = mix((fog >> 10) & 31, (c >> 10) & 31);
        const u32 g = mix((fog >> 5) & 31, (c >> 5) & 31);
        const u32 b = mix(fog & 31, c & 31);
        ASSERT_EQ(remap[i], e3dtest::synthInverse((r << 10) | (g << 5) | b)) << i;
    }
    // A depth at the far end gives the fog colour itself for every
    // shadeable index.
    viewBuildFogRemap(v, 100.0f);
    EXPECT_EQ(viewFogRemap()[3], e3dtest::synthInverse(fog));
    viewReset();
    // After the reset the entry maps to itself again, so the fog built for this view does not
    // linger in the shared table.
    EXPECT_EQ(viewFogRemap()[3], 3);
}

TEST_F(ViewTest, ZBufferOfZeroSizeIsNone) {
    View3D* v = make(8, 8);
    // The view already owns the z-buffer that viewCreate made. The call has to give that one up as
    // well as leave null pointers; a block left over would show in TearDown's count.
    zbufferCreate(v, 0, 8);
    EXPECT_EQ(v->zStorage, nullptr);
    EXPECT_EQ(v->zRows, nullptr);
    zbufferCreate(v, 8, 8);
    EXPECT_EQ(v->zRows[7][7], kDepthUnset);
}

}  // namespace

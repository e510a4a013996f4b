// The sensor glitch: when it starts, which kinds a mask allows, and the
// pixels of every kind on a small 8-bit picture and, for the line noise of
// the 16-bit Direct3D path, on a headless back buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine3d/d3d_fixture.h"
#include "engine3d/hwpoly.h"
#include "engine3d/view.h"
#include "krx/core/random.h"
#include "krx/gfx/color.h"
#include "png/png_writer.h"
#include "ship/control/glitch.h"
#include "ship_fixture.h"
#include "support/test_support.h"

namespace shiptest {
namespace {

// The pitch is four bytes wider than the picture, so every row ends in padding where a write past
// the width would show.
constexpr int kW = 16, kH = 12, kPitch = 20;

// A grey palette: index i is (i, i, i), white is 255.
void greyTables() {
    std::vector<u8> grey(768);
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<u8>(i / 3);
    // The glitch tables come after the colour tables, since the noise ramp is expected to match
    // entries of color_intensity_table.
    ASSERT_EQ(color_build_inverse_map(grey.data(), nullptr), 0);
    shipGlitchInitTables();
}

// A ship whose Sensors (of capacity 0) work at the given efficiency.
ShipRecord* sensingShip(float efficiency) {
    ShipRecord* ship = shipAlloc();
    // With capacity 0 the efficiency is simply the health passed here, but only while kResOn is
    // set; switched off it would be 0.
    ship->sensors = resourceCreate("Sensors", 0, efficiency, 2, kCreateEnable, nullptr, nullptr);
    ship->sensors->flags |= kResOn;
    shipAddResource(ship, ship->sensors);
    return ship;
}

std::vector<u8> pattern() {
    std::vector<u8> pixels(kPitch * kH);
    // The pattern fills the padding too and wraps past 255: at x = 19, y = 11 the sum is 228 + 55
    // = 283, stored as 27.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kPitch; ++x)
            pixels[size_t(y * kPitch + x)] = static_cast<u8>(x * 12 + y * 5);
    return pixels;
}

class Glitch : public ShipTest {
protected:
    void SetUp() override {
        ShipTest::SetUp();
        greyTables();
    }
    void TearDown() override {
        // A test that never calls frame() still has a null state here.
        shipGlitchFree(state);
        ShipTest::TearDown();
    }
    // The state goes in by address, so the call can fill the null pointer and carry a running
    // glitch into the next frame. A nonzero result counts as a glitched frame.
    int frame(ShipRecord* ship, std::vector<u8>& pixels, int mask, float factor, int duration) {
        return shipSensorGlitch(ship, pixels.data(), kW, kH, kPitch, &state, mask, factor,
                                duration);
    }
    ShipGlitchState* state = nullptr;
};

// The levels are i * 128 / 7 cut to whole numbers, so i = 4 gives 73.14 and hence 73, and the last
// reaches 128. Each is looked up in the row of index 255, the grey palette's white.
TEST_F(Glitch, TheRampIsWhiteAtEightShades) {
    const u8* ramp = shipGlitchNoiseColours();
    const int levels[8] = {0, 18, 36, 54, 73, 91, 109, 128};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(ramp[i], color_intensity_table[255][levels[i]]) << i;
}

TEST_F(Glitch, StrongSensorsNeverGlitch) {
    struct Case {
        const char* name;
        float efficiency, factor;
        int mask;
    };
    // The first two rows fail on efficiency and the last two on the mask, where even very weak
    // sensors must not glitch. A thousand frames each make a chance start very likely to show.
    const Case cases[] = {
        {"efficiency 1.0", 1.0f, 1.0f, kGlitchKinds},
        {"just above 0.66", 0.67f, 1.0f, kGlitchKinds},
        {"no kinds asked", 0.1f, 1.0f, 0},
        {"only kinds that do not exist", 0.1f, 1.0f, 64},
    };
    std::vector<u8> pixels = pattern();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShipRecord* ship = sensingShip(c.efficiency);
        int glitches = 0;
        for (int i = 0; i < 1000; ++i) glitches += frame(ship, pixels, c.mask, c.factor, 1);
        EXPECT_EQ(glitches, 0);
    }
    // Factor 0 would be the worst case for a ship with sensors, yet one without them must report
    // nothing. The comparison below then covers this call and the 4000 before it.
    ShipRecord* blind = shipAlloc();  // no Sensors at all
    EXPECT_EQ(frame(blind, pixels, kGlitchKinds, 0.0f, 0), 0);
    EXPECT_EQ(pixels, pattern());
}

// The sensors are perfect here, so it is the factor of 0.6 alone that lets glitches start. One in
// five would give 200 of 1000 with a standard deviation near 13, so the bounds lie about four
// deviations away, and the fixed seed makes the count repeatable.
TEST_F(Glitch, AtSixTenthsAboutOneFrameInFiveGlitches) {
    ShipRecord* ship = sensingShip(1.0f);
    std::vector<u8> pixels = pattern();
    randomSeed(42);
    int glitches = 0;
    // With a duration of 1 every glitch ends in the frame it starts.
    for (int i = 0; i < 1000; ++i) glitches += frame(ship, pixels, kGlitchKinds, 0.6f, 1);
    EXPECT_GT(glitches, 150);
    EXPECT_LT(glitches, 250);
    EXPECT_FALSE(state->running);
}

TEST_F(Glitch, AMaskOfSixGivesShadeNoiseOrRowShifts) {
    ShipRecord* ship = sensingShip(0.1f);
    std::vector<u8> pixels = pattern();
    randomSeed(7);
    std::set<int> kinds;
    // A duration of 1 ends each glitch at once, so later frames choose a kind again. The kind is
    // read only after a nonzero result, when it belongs to a glitch of this frame.
    for (int i = 0; i < 200; ++i)
        if (frame(ship, pixels, kGlitchShade | kGlitchShift, 1.0f, 1)) kinds.insert(state->kind);
    EXPECT_EQ(kinds, (std::set<int>{kGlitchShade, kGlitchShift}));
}

TEST_F(Glitch, EachKindDrawsItsPicture) {
    struct Case {
        const char* reference;  // null: the picture stays as it was
        int kind;
        float efficiency;
    };
    // Shift and pixels appear at two efficiencies because their pictures depend on how weak the
    // sensors are.
    const Case cases[] = {
        {"ship/glitch_blank.png", kGlitchBlank, 0.2f},
        {"ship/glitch_shade.png", kGlitchShade, 0.2f},
        {"ship/glitch_shift.png", kGlitchShift, 0.2f},
        {"ship/glitch_shift_weak.png", kGlitchShift, 0.5f},
        {"ship/glitch_pixels.png", kGlitchPixels, 0.2f},
        {"ship/glitch_pixels_weak.png", kGlitchPixels, 0.5f},
        {"ship/glitch_lines.png", kGlitchLines, 0.2f},
        {nullptr, kGlitchNothing, 0.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference ? c.reference : "nothing");
        ShipRecord* ship = sensingShip(c.efficiency);
        // Without this a glitch of the previous case could carry over, with its kind, into the
        // next one.
        shipGlitchFree(state);
        std::vector<u8> pixels = pattern();
        randomSeed(1999);
        // A start is a matter of chance even at low efficiency, so frames are tried until the
        // first glitch, and 100 means none came. The loop stops at that frame, so the pixels hold
        // a single frame's drawing.
        int frames = 0;
        while (frames < 100 && !frame(ship, pixels, c.kind, 1.0f, 0)) ++frames;
        ASSERT_LT(frames, 100);
        EXPECT_EQ(state->kind, c.kind);
        EXPECT_EQ(state->active, 1);
        // The reference is encoded kPitch wide and so shows the padding columns as well. The kind
        // without a reference still reports a glitch but must leave the pixels alone.
        if (c.reference)
            EXPECT_MATCHES_REFERENCE(c.reference,
                                     pngwriter::encodeGrey(pixels.data(), kPitch, kH, kPitch));
        else
            EXPECT_EQ(pixels, pattern());
        // The padding beyond the width is never touched.
        const std::vector<u8> original = pattern();
        for (int y = 0; y < kH; ++y)
            for (int x = kW; x < kPitch; ++x)
                EXPECT_EQ(pixels[size_t(y * kPitch + x)], original[size_t(y * kPitch + x)]);
    }
}

// The frame that reaches the deadline still returns 1 although it draws nothing; only the running
// flag tells that the glitch is over.
TEST_F(Glitch, AGlitchEndsAtItsDeadlineWithoutDrawing) {
    ShipRecord* ship = sensingShip(0.1f);
    std::vector<u8> pixels = pattern();
    randomSeed(5);
    while (!frame(ship, pixels, kGlitchBlank, 1.0f, 400)) {
    }
    ASSERT_TRUE(state->running);
    const u32 deadline = state->deadline;
    // The subtraction is unsigned, so a deadline already in the past would wrap to a huge number
    // and fail this check too.
    EXPECT_LT(deadline - now(), 400u);
    runUntil(deadline);
    // The starting frame has drawn on the picture, so a fresh one is needed to prove that the last
    // frame does not.
    pixels = pattern();
    EXPECT_EQ(frame(ship, pixels, kGlitchBlank, 1.0f, 400), 1);
    EXPECT_FALSE(state->running);
    EXPECT_EQ(pixels, pattern());
}

class GlitchHardware : public d3dtest::D3DTest {};

TEST_F(GlitchHardware, LineNoiseGoesToTheBackBufferOverTheView) {
    constexpr int kScreenW = 64, kScreenH = 48;
    ASSERT_TRUE(start(kScreenW, kScreenH));
    greyTables();
    ShipRecord* ship = sensingShip(0.2f);
    ASSERT_TRUE(hwpolyLockBackBuffer(0));
    int pitch = 0;
    u16* back = hwpolyBackBuffer(&pitch);
    // The pitch is in bytes and is halved to index 16-bit pixels. 0x0841 is one step of red, two
    // of green and one of blue in 5-6-5, so the factors 0 to 7 give a grey diagonal without
    // carrying between channels.
    for (int y = 0; y < kScreenH; ++y)
        for (int x = 0; x < kScreenW; ++x)
            back[y * (pitch / 2) + x] = static_cast<u16>(0x0841 * ((x + y) & 7));
    hwpolyUnlockBackBuffer();
    std::vector<u8> pixels(20 * 18, 9);
    View3D* view = viewCreate(0, pixels.data(), 8, 4, 20, 18, 20, nullptr, 10, 9, 1.5707964f, 1.0f,
                              1.0f, 100.0f, 1.0f, 0.0f);
    viewSetCurrent(view);
    // Filling again makes the later comparison independent of anything the view's set-up may have
    // written.
    std::fill(pixels.begin(), pixels.end(), u8{9});
    hwpolyBeginFrame();
    ASSERT_TRUE(hwpolyIsActive());
    ShipGlitchState* state = nullptr;
    randomSeed(1999);
    int frames = 0;
    while (frames < 100 &&
           !shipSensorGlitch(ship, pixels.data(), 20, 18, 20, &state, kGlitchLines, 1.0f, 0))
        ++frames;
    // The frame is ended before the surface is read back, so the reference holds the finished
    // frame.
    hwpolyEndFrame();
    ASSERT_LT(frames, 100);
    EXPECT_EQ(pixels, std::vector<u8>(20 * 18, 9));  // the 8-bit picture is left alone
    std::vector<u8> bytes = display().pixels(d3dState().renderSurface);
    std::vector<u16> after(bytes.size() / 2);
    std::memcpy(after.data(), bytes.data(), bytes.size());
    EXPECT_MATCHES_REFERENCE("ship/glitch_lines16.png",
                             pngwriter::encode565(after.data(), kScreenW, kScreenH, kScreenW));
    shipGlitchFree(state);
    viewSetCurrent(nullptr);
    viewFree(view);
}

}  // namespace
}  // namespace shiptest

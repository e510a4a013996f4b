// The sdl back-end's presenter under SDL's offscreen video driver: what is
// put on the front surface is what the window shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "host/display.h"
#include "host/sdl/sdl.h"
#include "host/sdl/sdl_display.h"

namespace {

using host::Result;

class SdlDisplayTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        host::sdl::setDisplayOptions({1, false, false});
        ASSERT_TRUE(host::sdl::install());
        ASSERT_EQ(host::displaySystem().create(0, object_), Result::Ok);
        ASSERT_EQ(object_->setCooperativeLevel(host::kCoopExclusive | host::kCoopFullscreen), Result::Ok);
    }
    void TearDown() override {
        object_.reset();
        host::sdl::uninstall();
    }
    std::vector<u16> shown() {
        std::vector<u16> out;
        int w = 0, h = 0;
        EXPECT_TRUE(host::sdl::presenter()->readBack(out, w, h));
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 480);
        return out;
    }
    std::unique_ptr<host::DisplayDevice> object_;
};

TEST_F(SdlDisplayTest, ShowsTheFrontSurfaceAfterFlipsAndFrontWrites) {
    ASSERT_EQ(object_->setMode(640, 480, 16), Result::Ok);
    host::SurfaceDesc d;
    d.caps = host::kSurfacePrimary | host::kSurfaceFlip | host::kSurfaceComplex;
    d.backBuffers = 1;
    host::SurfaceId front = 0, back = 0;
    ASSERT_EQ(object_->createSurface(d, front), Result::Ok);
    ASSERT_EQ(object_->attachedSurface(front, host::kSurfaceBackBuffer, back), Result::Ok);

    host::LockedSurface lk;
    ASSERT_EQ(object_->lock(back, lk, true), Result::Ok);
    std::vector<u16> picture(640 * 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            u16 v = static_cast<u16>((x * 31 / 639) << 11 | (y * 63 / 479) << 5 | ((x ^ y) & 31));
            picture[y * 640 + x] = v;
            std::memcpy(lk.pixels + y * lk.pitch + x * 2, &v, 2);
        }
    ASSERT_EQ(object_->unlock(back), Result::Ok);
    const u64 before = host::sdl::presenter()->presentCount();
    ASSERT_EQ(object_->flip(front, true), Result::Ok);
    EXPECT_EQ(host::sdl::presenter()->presentCount(), before + 1);
    EXPECT_EQ(shown(), picture);

    // A write straight into the front surface is shown too.
    host::SurfaceRect r{100, 100, 200, 150};
    ASSERT_EQ(object_->fillRect(front, &r, 0xF800), Result::Ok);
    for (int y = 100; y < 150; ++y)
        for (int x = 100; x < 200; ++x) picture[y * 640 + x] = 0xF800;
    EXPECT_EQ(shown(), picture);
}

TEST_F(SdlDisplayTest, EightBitModesShowThroughThePalette) {
    ASSERT_EQ(object_->setMode(640, 480, 8), Result::Ok);
    host::SurfaceDesc d;
    d.caps = host::kSurfacePrimary;
    host::SurfaceId primary = 0;
    ASSERT_EQ(object_->createSurface(d, primary), Result::Ok);
    std::vector<host::PaletteEntry> pal(256);
    pal[7] = {0, 255, 0, 0};
    host::PaletteId p = 0;
    ASSERT_EQ(object_->createPalette(host::kPalette8Bit | host::kPaletteAllow256, pal.data(), p), Result::Ok);
    ASSERT_EQ(object_->attachPalette(primary, p), Result::Ok);
    ASSERT_EQ(object_->fillRect(primary, nullptr, 7), Result::Ok);
    for (u16 v : shown()) ASSERT_EQ(v, 0x07E0);
}

}  // namespace

// The sdl back-end's presenter under SDL's offscreen video driver: what is
// put on the front surface is what the window shows, scaled and
// letterboxed, with the program's caption, and without any GL library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "host/display.h"
#include "host/process.h"
#include "host/sdl/sdl.h"
#include "host/sdl/sdl_display.h"

namespace {

using host::Result;

class SdlDisplayTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        host::sdl::setDisplayOptions({1, false, false, false});
        ASSERT_TRUE(host::sdl::install());
        ASSERT_EQ(host::displaySystem().create(0, object_), Result::Ok);
        ASSERT_EQ(object_->setCooperativeLevel(host::kCoopExclusive | host::kCoopFullscreen),
                  Result::Ok);
    }
    void TearDown() override {
        object_.reset();
        host::sdl::uninstall();
    }
    // The back-end installed again, its window `scale` times the picture.
    void reopen(int scale) {
        object_.reset();
        host::sdl::uninstall();
        host::sdl::setDisplayOptions({scale, false, false, false});
        ASSERT_TRUE(host::sdl::install());
        ASSERT_EQ(host::displaySystem().create(0, object_), Result::Ok);
        ASSERT_EQ(object_->setCooperativeLevel(host::kCoopExclusive | host::kCoopFullscreen),
                  Result::Ok);
    }
    std::vector<u16> shown(int width = 640, int height = 480) {
        std::vector<u16> out;
        int w = 0, h = 0;
        EXPECT_TRUE(host::sdl::presenter()->readBack(out, w, h));
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        return out;
    }
    // A 16-bit primary surface whose pixel (x, y) is its own pattern value.
    host::SurfaceId patterned(std::vector<u16>& picture) {
        EXPECT_EQ(object_->setMode(640, 480, 16), Result::Ok);
        host::SurfaceDesc d;
        d.caps = host::kSurfacePrimary;
        host::SurfaceId primary = 0;
        EXPECT_EQ(object_->createSurface(d, primary), Result::Ok);
        host::LockedSurface lk;
        EXPECT_EQ(object_->lock(primary, lk, true), Result::Ok);
        picture.assign(640 * 480, 0);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                const u16 v =
                    static_cast<u16>((x * 31 / 639) << 11 | (y * 63 / 479) << 5 | ((x ^ y) & 31));
                picture[y * 640 + x] = v;
                std::memcpy(lk.pixels + y * lk.pitch + x * 2, &v, 2);
            }
        EXPECT_EQ(object_->unlock(primary), Result::Ok);
        return primary;
    }
    // An 8-bit primary surface filled with colour 7, green in its palette
    // `palette`; `primary` is the surface.
    void greenEightBit(host::SurfaceId& primary, host::PaletteId& palette) {
        ASSERT_EQ(object_->setMode(640, 480, 8), Result::Ok);
        host::SurfaceDesc d;
        d.caps = host::kSurfacePrimary;
        ASSERT_EQ(object_->createSurface(d, primary), Result::Ok);
        std::vector<host::PaletteEntry> pal(256);
        pal[7] = {0, 255, 0, 0};
        ASSERT_EQ(object_->createPalette(host::kPalette8Bit | host::kPaletteAllow256, pal.data(),
                                         palette),
                  Result::Ok);
        ASSERT_EQ(object_->attachPalette(primary, palette), Result::Ok);
        ASSERT_EQ(object_->fillRect(primary, nullptr, 7), Result::Ok);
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
    host::SurfaceId primary = 0;
    host::PaletteId p = 0;
    ASSERT_NO_FATAL_FAILURE(greenEightBit(primary, p));
    for (u16 v : shown()) ASSERT_EQ(v, 0x07E0);
}

TEST_F(SdlDisplayTest, ABiggerWindowShowsThePictureScaledAndLetterboxed) {
    ASSERT_NO_FATAL_FAILURE(reopen(2));
    std::vector<u16> picture;
    const host::SurfaceId primary = patterned(picture);
    // Twice the size, nearest: every 2 x 2 block is one picture pixel.
    const std::vector<u16> big = shown(1280, 960);
    for (int y = 0; y < 960; y += 7)
        for (int x = 0; x < 1280; x += 5)
            ASSERT_EQ(big[y * 1280 + x], picture[(y / 2) * 640 + x / 2]) << x << "," << y;
    // A wider window keeps the aspect ratio: black bars left and right.
    host::sdl::presenter()->setWindowSize(1600, 960);
    host::LockedSurface lk;
    ASSERT_EQ(object_->lock(primary, lk, true),
              Result::Ok);  // unlocking the primary shows it again
    ASSERT_EQ(object_->unlock(primary), Result::Ok);
    const std::vector<u16> wide = shown(1600, 960);
    EXPECT_EQ(wide[500 * 1600 + 10], 0);
    EXPECT_EQ(wide[500 * 1600 + 1590], 0);
    EXPECT_EQ(wide[(2 * 100 + 1) * 1600 + 160 + 2 * 300], picture[100 * 640 + 300]);
}

// A still screen written again is not drawn again; each change is, in a
// 16-bit mode at the window's size and scaled, and in an 8-bit mode when
// only the palette changes.
TEST_F(SdlDisplayTest, AStillScreenIsDrawnOnceAndEveryChangeAgain) {
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        ASSERT_NO_FATAL_FAILURE(reopen(scale));
        std::vector<u16> picture;
        const host::SurfaceId primary = patterned(picture);
        const u64 drawn = host::sdl::presenter()->presentCount();
        host::LockedSurface lk;
        ASSERT_EQ(object_->lock(primary, lk, true), Result::Ok);
        ASSERT_EQ(object_->unlock(primary), Result::Ok);
        EXPECT_EQ(host::sdl::presenter()->presentCount(), drawn);
        host::SurfaceRect r{600, 470, 601, 471};  // one pixel
        ASSERT_EQ(object_->fillRect(primary, &r, 0x001F), Result::Ok);
        EXPECT_EQ(host::sdl::presenter()->presentCount(), drawn + 1);
        const std::vector<u16> now = shown(640 * scale, 480 * scale);
        EXPECT_EQ(now[(470 * scale) * (640 * scale) + 600 * scale], 0x001F);
        EXPECT_EQ(now[(469 * scale) * (640 * scale) + 600 * scale], picture[469 * 640 + 600]);
        ASSERT_EQ(object_->fillRect(primary, &r, 0x001F), Result::Ok);
        EXPECT_EQ(host::sdl::presenter()->presentCount(), drawn + 1);
    }

    ASSERT_NO_FATAL_FAILURE(reopen(2));
    host::SurfaceId primary = 0;
    host::PaletteId p = 0;
    ASSERT_NO_FATAL_FAILURE(greenEightBit(primary, p));
    const u64 drawn = host::sdl::presenter()->presentCount();
    ASSERT_EQ(object_->fillRect(primary, nullptr, 7), Result::Ok);
    EXPECT_EQ(host::sdl::presenter()->presentCount(), drawn);
    const host::PaletteEntry red{255, 0, 0, 0};
    ASSERT_EQ(object_->setPaletteEntries(p, 7, 1, &red), Result::Ok);
    EXPECT_EQ(host::sdl::presenter()->presentCount(), drawn + 1);
    for (u16 v : shown(1280, 960)) ASSERT_EQ(v, 0xF800);
}

// The presenter looks only at the rectangle the display reports changed:
// writes that changed no pixel draw nothing (whatever the surface holds
// beyond what they report), a rectangle rewritten with its own pixels
// draws nothing, and a changed one is drawn, in the window's size and
// scaled.
TEST_F(SdlDisplayTest, OnlyAChangedRectangleIsLookedAtAndDrawn) {
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        ASSERT_NO_FATAL_FAILURE(reopen(scale));
        std::vector<u16> picture;
        const host::SurfaceId primary = patterned(picture);
        const auto write = [&](u16 value, host::SurfaceRect reported) {
            host::LockedSurface lk;
            ASSERT_EQ(object_->lock(primary, lk, true), Result::Ok);
            std::memcpy(lk.pixels + 300 * lk.pitch + 200 * 2, &value, 2);
            ASSERT_EQ(object_->unlockChanged(primary, reported), Result::Ok);
        };
        const auto pixel = [&] {
            const std::vector<u16> now = shown(640 * scale, 480 * scale);
            return now[(300 * scale) * (640 * scale) + 200 * scale];
        };
        const u64 drawn = host::sdl::presenter()->presentCount();
        ASSERT_NO_FATAL_FAILURE(write(0x001F, {}));  // not reported: not looked at
        EXPECT_EQ(host::sdl::presenter()->presentCount(), drawn);
        EXPECT_EQ(pixel(), picture[300 * 640 + 200]);
        ASSERT_NO_FATAL_FAILURE(write(0x001F, {190, 290, 210, 310}));
        EXPECT_EQ(host::sdl::presenter()->presentCount(), drawn + 1);
        EXPECT_EQ(pixel(), 0x001F);
        ASSERT_NO_FATAL_FAILURE(write(0x001F, {0, 0, 640, 480}));  // the same pixels
        EXPECT_EQ(host::sdl::presenter()->presentCount(), drawn + 1);
        // The rest of the picture is as it was.
        const std::vector<u16> now = shown(640 * scale, 480 * scale);
        EXPECT_EQ(now[(299 * scale) * (640 * scale) + 200 * scale], picture[299 * 640 + 200]);
        EXPECT_EQ(now[(300 * scale) * (640 * scale) + 201 * scale], picture[300 * 640 + 201]);
    }
}

TEST_F(SdlDisplayTest, TheWindowCarriesTheProgramsCaption) {
    host::process().setWindowTitle("Ostravel Pellumin v1.15");  // before the window exists
    ASSERT_EQ(object_->setMode(640, 480, 16), Result::Ok);
    EXPECT_EQ(host::sdl::presenter()->windowTitle(), "Ostravel Pellumin v1.15");
    host::process().setWindowTitle("Another caption");  // while it exists
    EXPECT_EQ(host::sdl::presenter()->windowTitle(), "Another caption");
}

// The presenter draws into the window's own surface: no GL, EGL or LLVM
// library is mapped into the process after a frame has been shown.
TEST_F(SdlDisplayTest, PresentingLoadsNoGlLibrary) {
    std::vector<u16> picture;
    patterned(picture);
    EXPECT_EQ(shown(), picture);
    std::ifstream maps("/proc/self/maps");
    ASSERT_TRUE(maps.good());
    std::string line;
    for (const char* library : {"libGL", "libEGL", "libGLX", "libLLVM", "_dri.so", "libgallium"}) {
        maps.clear();
        maps.seekg(0);
        while (std::getline(maps, line)) EXPECT_EQ(line.find(library), std::string::npos) << line;
    }
}

}  // namespace

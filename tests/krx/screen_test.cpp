// The screen: the 16-bit mode through the 3D layer, the 8-bit modes, the
// pixel table, transfers, page flipping with dirty lists, and release.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "engine3d/d3d.h"
#include "host/headless/headless.h"
#include "krx/core/debug.h"
#include "krx/gfx/screen.h"
#include "support/change_recorder.h"
#include "support/reset_all.h"
#include "support/test_support.h"

namespace {

using host::Result;

// The hooks below are free functions with no object to write to, so what they see lands in these
// globals, which SetUp clears for each test.
int g_paletteCalls = 0;
std::vector<Rect> g_refreshed;
void countPalette() { ++g_paletteCalls; }
void recordRefresh(const Rect& r) { g_refreshed.push_back(r); }

// Gives each test a reset module state, a temporary current directory and the 3D layer registered
// with the screen. No mode is set here: a test picks its own, and the surface helpers work only
// after that.
class ScreenTest : public testsupport::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        devices_ = dev;
        devices_->process.setCurrentDirectory(dir_.path());
        // The 16-bit mode goes through these hooks and returns -1 without them.
        d3dRegisterWithScreen();
        g_paletteCalls = 0;
        g_refreshed.clear();
    }
    void TearDown() override {
        ModuleTest::TearDown();
        video_set_layer_hooks(nullptr);  // registered once at start: no reset forgets them
    }
    host::SoftDisplay& display() { return *devices_->display.display(); }
    std::vector<std::string>& trace() { return devices_->display.trace(); }

    // Copies the surface's bytes into 16-bit pixels; memcpy avoids reading a byte buffer through a
    // u16 pointer. It makes sense only in a 16-bit mode.
    std::vector<u16> surface16(host::SurfaceId s) {
        std::vector<u8> b = display().pixels(s);
        std::vector<u16> out(b.size() / 2);
        std::memcpy(out.data(), b.data(), b.size());
        return out;
    }
    // The row length of 640 is fixed, so front and back fit the 640-wide 16-bit mode only. Each
    // call copies the whole surface, so a test that reads many pixels may prefer one surface16
    // copy.
    u16 front(int x, int y) { return surface16(screenView().frontSurface)[y * 640 + x]; }
    u16 back(int x, int y) { return surface16(screenView().backSurface)[y * 640 + x]; }

    // A w x h picture of one palette index.
    static std::vector<u8> block(int w, int h, u8 index) {
        return std::vector<u8>(static_cast<size_t>(w) * h, index);
    }
    void draw(int x, int y, int w, int h, u8 index) {
        auto px = block(w, h, index);
        // The arguments are the picture with its full width and height, then the source corner and
        // size, then the screen position. The picture dies when draw returns.
        video_screen_blit(px.data(), w, h, 0, 0, w, h, x, y);
    }
    static std::vector<Rect> list(const RectNode* n) {
        std::vector<Rect> out;
        for (; n; n = n->next) out.push_back(n->rect);
        return out;
    }

    testsupport::TempDir dir_;
    host::headless::Devices* devices_ = nullptr;
};

TEST_F(ScreenTest, OpensThe16BitModeThroughThe3dLayer) {
    ASSERT_EQ(video_mode_table[1].mode(), 0);
    // The order matters: the z-buffer and the device can only follow the surfaces, and the
    // viewport and material follow the device.
    const std::vector<std::string> expected = {"create display 0",    "cooperative level 17",
                                               "set mode 640x480x16", "create primary+backbuffer",
                                               "create zbuffer",      "create device",
                                               "create viewport",     "create material"};
    EXPECT_EQ(trace(), expected);
    ScreenView v = screenView();
    EXPECT_TRUE(v.is16);
    EXPECT_FALSE(v.pageFlip);
    // Without page flipping, drawing goes straight to the visible surface.
    EXPECT_EQ(v.drawSurface, v.frontSurface);
    D3DDeviceInfo info;
    d3d_GetInfo(&info);
    EXPECT_EQ(v.frontSurface, info.frontSurface);
    EXPECT_EQ(v.backSurface, info.renderSurface);
    EXPECT_EQ(video_pixel_format.red.mask, 0xF800u);
    // Read as left shifts of an 8-bit channel, with a negative one going right: red 255 << 8,
    // masked with 0xF800, gives 0xF800, and blue 255 >> 3 gives 31.
    EXPECT_EQ(video_pixel_format.red.shift, 8);
    EXPECT_EQ(video_pixel_format.green.shift, 3);
    EXPECT_EQ(video_pixel_format.blue.shift, -3);
    EXPECT_EQ(screenRect(), (Rect{0, 0, 639, 479}));
    // Setting a mode also picks the transfer functions, so these pointers must be compared after
    // the mode call.
    EXPECT_EQ(video_screen_blit, video_blit_to_screen16);
    EXPECT_EQ(video_cursor_blit, video_blit16_rect);
    EXPECT_EQ(video_cursor_blit_trans, video_blit16_trans);
    EXPECT_EQ(video_mode_table[1].width, 640);
    EXPECT_EQ(video_mode_table[2].mode(), -1);
}

TEST_F(ScreenTest, A16BitModeThatFailsLeavesNothingBehind) {
    video_set_layer_hooks(nullptr);
    EXPECT_EQ(video_mode_640x480x16(), -1);
    d3dRegisterWithScreen();
    // The injected failure is used up by one attempt, which is why the last call in this test
    // succeeds without clearing it. It strikes after the display and surfaces exist, so the checks
    // that follow prove those were released again.
    devices_->display.failAt(host::SoftOp::CreateDevice, Result::Failed);
    EXPECT_EQ(video_mode_640x480x16(), -1);
    EXPECT_EQ(screenView().display, nullptr);
    EXPECT_TRUE(devices_->display.shared()->displays.empty());
    EXPECT_EQ(video_mode_640x480x16(), 0);  // and the next attempt works
}

TEST_F(ScreenTest, PaletteBuildsThePixelTable) {
    ASSERT_EQ(video_mode_640x480x16(), 0);
    video_set_palette_hook(countPalette);
    screenSetRefreshHook(recordRefresh);
    video_set_palette_entry(5, 63, 63, 63);
    video_set_palette_entry(6, 63, 0, 0);
    EXPECT_EQ(video_pixel_table[5], 0xFFFF);
    EXPECT_EQ(video_pixel_table[6], 0xF800);
    int r, g, b;
    ASSERT_EQ(video_get_palette_entry(5, &r, &g, &b), 0);
    // Channels run from 0 to 63, but red and blue keep five bits in a 16-bit pixel and green keeps
    // six. So 63 becomes 31 and reads back as 62 in red and blue, while green stays 63.
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{62, 63, 62}));
    ASSERT_EQ(video_get_palette_entry(6, &r, &g, &b), 0);
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{62, 0, 0}));
    EXPECT_EQ(g_paletteCalls, 2);
    ASSERT_EQ(g_refreshed.size(), 2u);  // every change redraws the whole screen
    EXPECT_EQ(g_refreshed[0], (Rect{0, 0, 639, 479}));
}

TEST_F(ScreenTest, EightBitPicturesAreConvertedThroughThePixelTable) {
    ASSERT_EQ(video_mode_640x480x16(), 0);
    std::vector<u8> pal(768);
    // A grey ramp: i / 4 maps the 256 entries onto channel values 0 to 63. Entry 3 is then made
    // pure red for the checks further down.
    for (int i = 0; i < 256; ++i)
        pal[i * 3] = pal[i * 3 + 1] = pal[i * 3 + 2] = static_cast<u8>(i / 4);
    pal[3 * 3] = 63, pal[3 * 3 + 1] = 0, pal[3 * 3 + 2] = 0;
    video_set_palette(pal.data());
    std::vector<u8> picture(20 * 10);
    // Each pixel holds its own offset, so a wrong source corner or row length shows up. Screen
    // pixel (100, 50) must come from offset 1 * 20 + 2 = 22.
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<u8>(i);
    const u64 before = devices_->display.presents();
    // Source (2, 1), 5 x 3 pixels, to screen (100, 50).
    video_screen_blit(picture.data(), 20, 10, 2, 1, 5, 3, 100, 50);
    EXPECT_GT(devices_->display.presents(), before);  // written to the front: shown
    const std::vector<u16> shown = surface16(screenView().frontSurface);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(shown[(50 + y) * 640 + 100 + x],
                      video_pixel_table[picture[(1 + y) * 20 + 2 + x]]);
    // The column just left of the target stays untouched.
    EXPECT_EQ(front(99, 50), 0);
    // The transparent form leaves the key colour's pixels alone.
    auto red = block(4, 1, 3);
    red[1] = 0;
    video_cursor_blit_trans(red.data(), 4, 1, 0, 0, 4, 1, 0, 0, 0);
    EXPECT_EQ(front(0, 0), 0xF800);
    EXPECT_EQ(front(1, 0), 0);
    // Off the screen's edges a transfer is clipped, never written outside.
    draw(630, 470, 40, 40, 3);
    EXPECT_EQ(front(639, 479), 0xF800);
}

// A transfer tells the display the rows where it changed a pixel, across
// its columns: the same picture transferred again (a menu's animation
// between two of its frames) changes nothing and the presenter is told so.
// What else wrote there meanwhile (another writer of the surface, another
// transfer, a new palette) is written over again.
TEST_F(ScreenTest, TransfersReportOnlyTheRowsTheyChanged) {
    ASSERT_EQ(video_mode_640x480x16(), 0);
    video_set_palette_entry(1, 63, 0, 0);
    video_set_palette_entry(2, 0, 63, 0);
    testsupport::ChangeRecorder recorder;
    devices_->display.setPresenter(&recorder);
    std::vector<u8> picture = block(20, 10, 1);
    std::vector<u8> oneRow = picture;
    // Row 5, column 7 of the picture lands on screen pixel (107, 55). The report spans the
    // transfer's full width for that row, hence {100, 55, 120, 56} with exclusive right and bottom
    // edges.
    oneRow[5 * 20 + 7] = 2;
    std::vector<u8> keyed = oneRow;
    keyed[8 * 20 + 3] = 0;  // the key colour over a pixel of colour 1
    const std::vector<u8> green = block(20, 10, 2);
    const auto nothing = [] {};
    const auto fillAPixel = [&] {
        // The right and bottom edges are exclusive here, unlike in Rect, so this fills the single
        // pixel (105, 52).
        host::SurfaceRect r{105, 52, 106, 53};
        ASSERT_EQ(display().fillRect(screenView().frontSurface, &r, 0), Result::Ok);
    };
    // Covers rows 58 to 62 from column 110. Only rows 58 and 59 lie within the picture at (100,
    // 50), so the transfer after it must report {100, 58, 120, 60}.
    const auto transferOver = [&] { draw(110, 58, 20, 5, 1); };
    // The picture's indices stay the same, but entry 2 now converts to another 16-bit value, so
    // every row of the green picture counts as changed.
    const auto newPalette = [] { video_set_palette_entry(2, 0, 0, 63); };
    struct Case {
        const char* what;
        std::function<void()> before;
        // A reference to one of the vectors above, which outlive the table.
        const std::vector<u8>& pixels;
        int key;  // -1: a plain transfer
        testsupport::Edges changed;
    };
    // The cases build on each other: each starts from the screen its predecessor left, so
    // reordering or removing one changes what the next must report.
    const Case cases[] = {
        {"the presenter's first: the whole screen", nothing, picture, -1, {0, 0, 640, 480}},
        {"the same again", nothing, picture, -1, {}},
        {"one pixel of it changed", nothing, oneRow, -1, {100, 55, 120, 56}},
        {"the same again", nothing, oneRow, -1, {}},
        {"a keyed transfer that leaves its key out", nothing, keyed, 0, {}},
        {"a keyed transfer back to the first picture", nothing, picture, 0, {100, 55, 120, 56}},
        {"another picture", nothing, green, -1, {100, 50, 120, 60}},
        {"the same after a fill of one of its pixels", fillAPixel, green, -1, {100, 52, 120, 53}},
        {"the same after a transfer over part of it", transferOver, green, -1, {100, 58, 120, 60}},
        {"the same under a new palette", newPalette, green, -1, {100, 50, 120, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        // Cleared after before() so that reports from its own fill or transfer don't count, only
        // those of the transfer under test.
        recorder.rects.clear();
        if (c.key < 0)
            video_screen_blit(c.pixels.data(), 20, 10, 0, 0, 20, 10, 100, 50);
        else
            video_cursor_blit_trans(c.pixels.data(), 20, 10, 0, 0, 20, 10, 100, 50, c.key);
        // Exactly one report is expected per transfer, even when nothing changed; that one is then
        // an empty rectangle.
        EXPECT_EQ(recorder.rects, (std::vector<testsupport::Edges>{c.changed}));
        // A pixel equal to the key must still show colour 1, which the earlier pictures put there;
        // the others must show their own index through the current table.
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(front(100 + x, 50 + y),
                          video_pixel_table[c.key >= 0 && c.pixels[y * 20 + x] == c.key
                                                ? 1
                                                : c.pixels[y * 20 + x]])
                    << x << "," << y;
    }
    // The recorder is a local, so the display must let go of it before the test ends.
    devices_->display.setPresenter(nullptr);
}

TEST_F(ScreenTest, PageFlippingKeepsBothBuffersInStep) {
    ASSERT_EQ(video_mode_640x480x16(), 0);
    video_set_palette_entry(1, 63, 0, 0);
    video_set_palette_entry(2, 0, 63, 0);
    video_set_page_flip(1);
    video_set_page_flip(1);  // the same as once
    ScreenView v = screenView();
    EXPECT_EQ(v.drawSurface, v.backSurface);
    // The previous-frame list holds what the back buffer still lacks compared with the front. At
    // the start that is the whole screen.
    EXPECT_EQ(list(v.previousFrame), (std::vector<Rect>{{0, 0, 639, 479}}));
    EXPECT_EQ(list(v.thisFrame), std::vector<Rect>{});

    draw(10, 10, 20, 20, 1);  // frame 1: into the back buffer
    EXPECT_EQ(front(15, 15), 0);
    EXPECT_EQ(back(15, 15), 0xF800);
    EXPECT_EQ(list(screenView().thisFrame), (std::vector<Rect>{{10, 10, 29, 29}}));
    // The whole-screen rectangle lost the part just drawn.
    for (const Rect& r : list(screenView().previousFrame)) {
        Rect out;
        // -1 means no shared pixel: what was just drawn must not be overwritten later by an older
        // copy from the front.
        EXPECT_EQ(rect_intersect(r, {10, 10, 29, 29}, &out), -1);
    }

    video_flip();
    EXPECT_EQ(front(15, 15), 0xF800);
    // The flip turns this frame's list into the previous one, because the surface now in the back
    // has not seen that drawing yet.
    EXPECT_EQ(list(screenView().previousFrame), (std::vector<Rect>{{10, 10, 29, 29}}));

    draw(200, 200, 5, 5, 2);  // frame 2 draws elsewhere
    video_flip();             // the frame-1 square is copied across first
    EXPECT_EQ(front(15, 15), 0xF800);
    EXPECT_EQ(front(202, 202), 0x07E0);
    // After the flip the back buffer is one frame behind and lacks the second square.
    EXPECT_EQ(back(202, 202), 0);

    // Copies the outstanding rectangles across without a flip, after which nothing is outstanding
    // and the list is empty.
    video_sync_back_buffer();
    EXPECT_EQ(back(202, 202), 0x07E0);
    EXPECT_EQ(screenView().previousFrame, nullptr);
}

TEST_F(ScreenTest, OverlappingDirtyRectanglesNeverOverlapInTheList) {
    ASSERT_EQ(video_mode_640x480x16(), 0);
    video_set_page_flip(1);
    video_add_dirty_rect({0, 0, 99, 99});
    video_add_dirty_rect({50, 50, 149, 149});
    std::vector<Rect> rects = list(screenView().thisFrame);
    // If the pieces are disjoint, their areas add up to the union. Two 100 x 100 squares share
    // columns and rows 50 to 99, so 20000 - 2500 = 17500 pixels.
    long area = 0;
    for (size_t i = 0; i < rects.size(); ++i) {
        area += long(rects[i].right - rects[i].left + 1) * (rects[i].bottom - rects[i].top + 1);
        for (size_t j = i + 1; j < rects.size(); ++j) {
            Rect out;
            EXPECT_EQ(rect_intersect(rects[i], rects[j], &out), -1);
        }
    }
    EXPECT_EQ(area, 100 * 100 * 2 - 50 * 50);
}

TEST_F(ScreenTest, SwitchingPageFlippingOffCopiesTheScreenAndShowsTheBackBuffer) {
    ASSERT_EQ(video_mode_640x480x16(), 0);
    video_set_palette_entry(1, 63, 0, 0);
    draw(0, 0, 640, 480, 1);  // page flipping off: straight to the front
    video_set_page_flip(1);
    video_set_page_flip(0);  // no flip since: the whole screen goes to the back, then a flip
    // Both surfaces must show the colour, although the drawing was done once, before page flipping
    // was on.
    EXPECT_EQ(front(320, 240), 0xF800);
    EXPECT_EQ(back(320, 240), 0xF800);
    EXPECT_EQ(screenView().drawSurface, screenView().frontSurface);
}

TEST_F(ScreenTest, InactiveTransfersAreDroppedButStillRecorded) {
    ASSERT_EQ(video_mode_640x480x16(), 0);
    video_set_palette_entry(1, 63, 0, 0);
    video_set_page_flip(1);
    screenSetActive(false);
    draw(5, 5, 3, 3, 1);
    EXPECT_EQ(back(6, 6), 0);
    // The rectangle is recorded although its pixels never reached the back buffer, so the dirty
    // list can't be taken as proof that something was drawn.
    EXPECT_EQ(list(screenView().thisFrame), (std::vector<Rect>{{5, 5, 7, 7}}));
    screenSetActive(true);
}

TEST_F(ScreenTest, EightBitModesUseAPaletteObject) {
    ASSERT_EQ(video_mode_320x200(), 0);
    ScreenView v = screenView();
    EXPECT_FALSE(v.is16);
    EXPECT_NE(v.palette, 0u);
    EXPECT_EQ(video_screen_blit, video_blit_to_screen);
    // There is no keyed transfer in this mode, so a caller has to check the pointer before using
    // it.
    EXPECT_EQ(video_cursor_blit_trans, nullptr);
    int r, g, b;
    ASSERT_EQ(video_get_palette_entry(200, &r, &g, &b), 0);
    // The palette object keeps 8-bit channels and the getter returns them divided by four: 200 / 4
    // = 50.
    EXPECT_EQ(r, 50);  // entry i starts as (i, i, i)
    video_set_palette_entry(7, 10, 20, 30);
    host::PaletteEntry e;
    display().paletteEntries(v.palette, 7, 1, &e);
    // The setter goes the other way and multiplies by four: 10, 20, 30 are stored as 40, 80, 120.
    EXPECT_EQ(e, (host::PaletteEntry{40, 80, 120, 4}));
    draw(1, 2, 3, 3, 7);
    std::vector<u8> px = display().pixels(v.frontSurface);
    // One byte per pixel with rows of 320: this is (2, 3), inside the block that starts at (1, 2),
    // and the next check is (4, 3), just right of it.
    EXPECT_EQ(px[3 * 320 + 2], 7);
    EXPECT_EQ(px[3 * 320 + 4], 0);
    video_set_page_flip(1);  // nothing outside the 16-bit mode
    EXPECT_FALSE(screenView().pageFlip);
}

TEST_F(ScreenTest, ModeSwitchCarriesThePaletteAndReleasesInOrder) {
    ASSERT_EQ(video_mode_320x200(), 0);
    video_set_palette_entry(9, 63, 0, 0);
    // Drops the first mode's setup from the trace, so index 0 is the first step of the switch.
    trace().clear();
    ASSERT_EQ(video_mode_640x480x16(), 0);
    // The entry was set in the 8-bit mode; the switch must carry it over and convert it into the
    // new pixel table.
    EXPECT_EQ(video_pixel_table[9], 0xF800);
    // The old mode is taken down completely before the new one is built. Only the first four
    // entries are checked, since the new mode's setup follows them.
    EXPECT_EQ(trace()[0], "restore mode");
    EXPECT_EQ(trace()[1], "release primary");
    EXPECT_EQ(trace()[2], "release palette");
    EXPECT_EQ(trace()[3], "release display 0");

    trace().clear();
    video_release();
    // After the display mode is restored, the 3D objects go in reverse order of creation, then the
    // surfaces, and the display that made them goes last.
    const std::vector<std::string> expected = {
        "restore mode",    "release material", "release viewport", "release device",
        "release zbuffer", "release primary",  "release display 0"};
    EXPECT_EQ(trace(), expected);
    EXPECT_EQ(screenView().display, nullptr);
    EXPECT_TRUE(devices_->display.shared()->displays.empty());
    video_release();  // twice is harmless
    video_flip();     // and nothing works without a mode
    EXPECT_EQ(video_get_palette(), nullptr);
}

TEST_F(ScreenTest, CustomAndUnlistedModes) {
    EXPECT_EQ(video_mode_custom(640, 480, 1), -1);
    // The same size works with 0 as the last argument, so the failure above comes from the 1 and
    // not from the size.
    EXPECT_EQ(video_mode_custom(640, 480, 0), 0);
    EXPECT_EQ(screenRect(), (Rect{0, 0, 639, 479}));
    EXPECT_EQ(video_mode_640x400(), 0);
    EXPECT_EQ(video_mode_custom(333, 333, 0), -1);  // no such mode
}

// The 8-bit modes that no table holds set their size like the others; the
// main window comes with the mode, so asking for it separately succeeds.
TEST_F(ScreenTest, TheModesNoTableHoldsAndTheMainWindow) {
    EXPECT_EQ(video_create_main_window(), 0);  // before any mode
    struct Case {
        const char* what;
        int (*set)();
        Rect screen;
    };
    const Case cases[] = {
        {"320 x 240", video_mode_320x240, {0, 0, 319, 239}},
        {"640 x 480 in 8 bits", video_mode_640x480, {0, 0, 639, 479}},
    };
    for (const Case& c : cases) {
        // Each mode is set on top of the one before, with no release in between, so the loop also
        // covers switching between 8-bit modes.
        EXPECT_EQ(c.set(), 0) << c.what;
        EXPECT_EQ(screenRect(), c.screen) << c.what;
        EXPECT_NE(video_get_palette(), nullptr) << c.what;  // 8 bits: a palette
        EXPECT_EQ(video_create_main_window(), 0) << c.what;
    }
}

}  // namespace

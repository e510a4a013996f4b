// Display buffers: gauges frame by frame (sliding and jumping, the ratio
// of a power source, the clamps), thermometers (the slot table, mirrored,
// at the window's edge, a picture that does not load), the screen
// transfer and its suspension, animation boxes (transferred only after
// their frame moved), and a buffer destroyed after its window.
#include <string>
#include <vector>

#include "flc/flc_writer.h"
#include "krx/core/alloc.h"
#include "krx/ui/wm.h"
#include "media/flic.h"
#include "shell/pcx.h"
#include "ship/bridge/dispbuf.h"
#include "ship/core/resource.h"
#include "toolkit/window_fixture.h"
#include "toolkit/winoutput.h"

namespace {

using wintest::WindowFixture;

constexpr u8 kBackground = 30;
constexpr u8 kForeground = 220;
constexpr u8 kWindowFill = 8;

class DispbufTest : public WindowFixture {
protected:
    static constexpr int kWinX = 48, kWinY = 40, kWinW = 120, kWinH = 60;
    void SetUp() override {
        WindowFixture::SetUp();
        winOutputsInit();
        window = windowCreate("gauges", kWinX, kWinY, kWinW, kWinH, kWindowFill, 0);
        ASSERT_GE(window, 0);
        windowSelectIndex(window);
        id = windowGetCurrentId();
    }
    void TearDown() override {
        for (DisplayBuffer*& b : made) destroyDisplayBuffer(&b);
        clearDisplayBufferTextures();
        WindowFixture::TearDown();
    }

    DisplayBuffer* gauge(int x, int y, int w, int h, int background = kBackground,
                         int foreground = kForeground) {
        DisplayBuffer* b = createDisplayBuffer(background, foreground, -1);
        EXPECT_EQ(attachBufferToWindow(id, b, x, y, w, h), 1);
        made.push_back(b);
        return b;
    }

    // A picture whose last ten columns are a lighter grey than the others;
    // `columns` keeps its first row as the loader remaps it.
    void putColumns(const std::string& name, int w, int h) {
        std::vector<u8> pixels(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels[static_cast<size_t>(y) * w + x] = x < w - 10 ? 160 : 200;
        putPicture(name, w, h, pixels);
        int pw = 0, ph = 0;
        u8* loaded = pictureLoadRemapped(name.c_str(), &pw, &ph);
        ASSERT_NE(loaded, nullptr);
        columns.assign(loaded, loaded + pw);
        TRACKED_FREE(loaded);
    }

    // The window's row y from x, n pixels.
    std::vector<u8> row(int x, int y, int n) {
        std::vector<u8> out;
        for (int i = 0; i < n; ++i) out.push_back(pixel(window, x + i, y));
        return out;
    }

    // How many pixels of row y from x (n wide) show the picture's columns
    // from `first` on.
    int shownColumns(int x, int y, int n, int first = 0) {
        int count = 0;
        while (count < n && first + count < static_cast<int>(columns.size()) &&
               pixel(window, x + count, y) == columns[static_cast<size_t>(first + count)])
            ++count;
        return count;
    }

    int window = -1;
    int id = -1;
    std::vector<DisplayBuffer*> made;
    std::vector<u8> columns;
};

TEST_F(DispbufTest, ASlidingGaugeMovesTwoPixelsAFrame) {
    putColumns("therm.pcx", 10, 4);
    float value = 0.9f;
    DisplayBuffer* b = gauge(5, 5, 10, 4);
    ASSERT_EQ(attachFractionToBuffer(&value, b), 0);
    ASSERT_EQ(attachBufferToThermometer("therm.pcx", b, 0x2000), 0);
    EXPECT_EQ(b->flags, 1u | 0x2000u);  // slot 1, not mirrored, no jump

    struct Frame {
        float value;
        int level;
    } frames[] = {{0.9f, 2}, {0.9f, 4}, {0.9f, 6}, {0.9f, 8}, {0.9f, 9}, {0.9f, 9},
                  {0.0f, 7}, {0.0f, 5}, {0.0f, 3}, {0.0f, 1}, {0.0f, 0}, {0.0f, 0}};
    int n = 0;
    for (const Frame& f : frames) {
        value = f.value;
        win_register_update_all();
        EXPECT_EQ(b->level, f.level) << "frame " << n;
        EXPECT_EQ(shownColumns(5, 6, 10), f.level) << "frame " << n;
        // The saved background covers what the picture no longer does.
        if (f.level < 10) {
            EXPECT_EQ(pixel(window, 5 + f.level, 6), kWindowFill) << "frame " << n;
        }
        ++n;
    }
}

TEST_F(DispbufTest, GaugesAsATable) {
    putColumns("wide.pcx", 50, 3);
    struct Case {
        const char* what;
        i32 output, inUse;  // the power source
        bool jump;
        int columns;  // shown after 40 frames
    } cases[] = {
        {"full, sliding: at most width - 1", 100, 100, false, 49},
        {"full, as a bar", 100, 100, true, 50},
        {"half as a bar", 100, 50, true, 25},
        {"capacity 0: empty", 0, 10, true, 0},
        {"capacity 0, sliding: empty", 0, 10, false, 0},
        {"allocated above capacity: full", 100, 250, true, 50},
        {"negative allocation: empty", 100, -5, true, 0},
    };
    for (const Case& c : cases) {
        ShipGenerator* source = generatorCreate("gen", c.output, 1.0f, 1, nullptr);
        source->unitsInUse = c.inUse;
        DisplayBuffer* b = gauge(2, 2, 50, 3);
        ASSERT_EQ(attachCounterToBuffer(source, b), 0);
        if (!c.jump) {
            ASSERT_EQ(attachBufferToThermometer("wide.pcx", b, 0x2000), 0) << c.what;
        }
        for (int i = 0; i < 40; ++i) drawDisplayBuffer(b);
        if (c.jump) {
            int bar = 0;
            while (bar < 50 && pixel(window, 2 + bar, 3) == kForeground) ++bar;
            EXPECT_EQ(bar, c.columns) << c.what;
            if (bar < 50) {
                EXPECT_EQ(pixel(window, 2 + bar, 3), kBackground) << c.what;
            }
        } else {
            EXPECT_EQ(shownColumns(2, 3, 50), c.columns) << c.what;
        }
        destroyDisplayBuffer(&made.back());
        made.pop_back();
        generatorFree(source);
        EXPECT_FALSE(displayBufferSlotUsed(1)) << c.what;
    }
}

TEST_F(DispbufTest, AFractionOfTheWidth) {
    float value = 0.29f;
    DisplayBuffer* b = gauge(0, 0, 100, 2, -1, kForeground);
    attachFractionToBuffer(&value, b);
    drawDisplayBuffer(b);
    EXPECT_EQ(row(28, 0, 3), (std::vector<u8>{kForeground, kWindowFill, kWindowFill}));
    value = 7.0f;  // held to the whole width
    drawDisplayBuffer(b);
    EXPECT_EQ(pixel(window, 99, 1), kForeground);
    EXPECT_EQ(pixel(window, 100, 1), kWindowFill);
}

TEST_F(DispbufTest, MirroredShowsThePicturesRightEnd) {
    putColumns("therm.pcx", 30, 4);
    float value = 10.0f / 30.0f;
    DisplayBuffer* b = gauge(10, 10, 30, 4);
    attachFractionToBuffer(&value, b);
    ASSERT_EQ(attachBufferToThermometer("therm.pcx", b, 0), 0);
    EXPECT_EQ(b->flags & kBufferMirrored, kBufferMirrored);
    for (int i = 0; i < 10; ++i) drawDisplayBuffer(b);
    EXPECT_EQ(b->level, 10);
    EXPECT_EQ(shownColumns(10, 11, 30, 20), 10);  // columns 20-29 at the left edge
    EXPECT_EQ(pixel(window, 20, 11), kWindowFill);
}

TEST_F(DispbufTest, TheSixteenthThermometerFails) {
    putColumns("t.pcx", 8, 2);
    float value = 0.5f;
    for (int i = 0; i < kTextureSlots; ++i) {
        DisplayBuffer* b = gauge(0, i * 3, 8, 2);
        attachFractionToBuffer(&value, b);
        ASSERT_EQ(attachBufferToThermometer("t.pcx", b, 0), 0) << i;
        EXPECT_EQ(b->flags & kBufferSlotMask, static_cast<u32>(i + 1));
    }
    DisplayBuffer* extra = gauge(20, 0, 8, 2);
    wintest::debugLog().clear();
    EXPECT_EQ(attachBufferToThermometer("t.pcx", extra, 0), -1);
    EXPECT_EQ(wintest::debugLog(), "attachBufferToThermometer:  max sliders alloc'd\n");
    EXPECT_EQ(extra->flags, kBufferJump);  // unchanged
    // Freeing one makes room again.
    destroyDisplayBuffer(&made[3]);
    EXPECT_EQ(attachBufferToThermometer("t.pcx", extra, 0), 0);
    EXPECT_EQ(extra->flags & kBufferSlotMask, 4u);
}

TEST_F(DispbufTest, AMissingPictureOrANullArgumentFails) {
    DisplayBuffer* b = gauge(0, 0, 8, 2);
    wintest::debugLog().clear();
    EXPECT_EQ(attachBufferToThermometer("none.pcx", b, 0), -1);
    EXPECT_NE(wintest::debugLog().find("couldn't load none.pcx"), std::string::npos);
    EXPECT_EQ(b->flags, kBufferJump);
    EXPECT_FALSE(displayBufferSlotUsed(1));
    EXPECT_EQ(attachBufferToThermometer(nullptr, b, 0), -1);
    EXPECT_EQ(attachCounterToBuffer(nullptr, b), -1);
    EXPECT_EQ(attachFractionToBuffer(nullptr, b), -1);
    EXPECT_EQ(attachFlicToBuffer(nullptr, b), -1);
    EXPECT_EQ(preloadBufferFlic(b), -1);  // not an animation
    DisplayBuffer* none = nullptr;
    EXPECT_EQ(destroyDisplayBuffer(&none), 0);
}

TEST_F(DispbufTest, AThermometerAtTheWindowsRightEdge) {
    putColumns("edge.pcx", 20, 4);
    // Window pixels under the buffer and beyond.
    for (int x = 100; x < kWinW; ++x) wm_fill(id, x, 20, 1, 4, static_cast<u32>(x - 60));
    float value = 1.0f;
    DisplayBuffer* b = gauge(105, 20, 20, 4, 1, kForeground);  // 5 columns outside
    attachFractionToBuffer(&value, b);
    ASSERT_EQ(attachBufferToThermometer("edge.pcx", b, 0x2000), 0);
    for (int i = 0; i < 12; ++i) drawDisplayBuffer(b);
    EXPECT_EQ(b->level, 19);
    EXPECT_EQ(shownColumns(105, 21, kWinW - 105), kWinW - 105);
    value = 0.0f;
    for (int i = 0; i < 12; ++i) drawDisplayBuffer(b);
    // The saved background came back as far as the window reaches.
    for (int x = 105; x < kWinW; ++x) EXPECT_EQ(pixel(window, x, 22), x - 60) << x;
}

TEST_F(DispbufTest, TheScreenTransferAndItsSuspension) {
    float value = 1.0f;
    DisplayBuffer* b = gauge(4, 4, 10, 3);
    attachFractionToBuffer(&value, b);
    windowRefresh();
    EXPECT_EQ(screenAt(kWinX + 5, kWinY + 5), kWindowFill);
    suspendDisplayBuffers(1);
    win_register_update_all();
    win_register_run_timers();
    EXPECT_EQ(pixel(window, 5, 5), kForeground);             // drawn into the window
    EXPECT_EQ(screenAt(kWinX + 5, kWinY + 5), kWindowFill);  // not on the screen
    suspendDisplayBuffers(0);
    win_register_run_timers();
    EXPECT_EQ(screenAt(kWinX + 5, kWinY + 5), kForeground);
    // Flag 0x8000: never transferred here.
    value = 0.0f;
    b->flags |= kBufferNoRefresh;
    win_register_update_all();
    win_register_run_timers();
    EXPECT_EQ(screenAt(kWinX + 5, kWinY + 5), kForeground);
}

TEST_F(DispbufTest, AnAnimationBoxShowsItsFramesOrInvalid) {
    ASSERT_EQ(flicInit(), 0);
    useGameFonts();
    // Two frames of 4 x 2: a frame is scaled into the 8 x 4 box.
    u8 palette[768];
    for (int i = 0; i < 256; ++i)
        palette[i * 3] = palette[i * 3 + 1] = palette[i * 3 + 2] = static_cast<u8>(i);
    std::vector<std::vector<u8>> frames = {std::vector<u8>(8, 40), std::vector<u8>(8, 80)};
    std::string error;
    const std::vector<u8> file = flcwriter::fromPictures(frames, 4, 2, palette, {}, &error);
    ASSERT_FALSE(file.empty()) << error;
    dir.write("anims/anim.flc", file);  // where the game finds ".flc" files

    DisplayBuffer* box = createFlicBuffer(id, "anim.flc", 10, 10, 8, 4);
    ASSERT_NE(box, nullptr);
    made.push_back(box);
    EXPECT_EQ(box->kind, kBufferFlic);
    ASSERT_NE(box->flic, nullptr);
    EXPECT_EQ(preloadBufferFlic(box), 0);
    drawDisplayBuffer(box);
    EXPECT_EQ(row(10, 13, 8), std::vector<u8>(8, 40));
    EXPECT_EQ(pixel(window, 18, 13), kWindowFill);

    // A missing animation shows "Invalid" in font 100 (shaded game-font ink
    // near 255), two pixels in and one row down.
    DisplayBuffer* missing = createFlicBuffer(id, "gone.flc", 30, 10, 60, 20);
    ASSERT_NE(missing, nullptr);
    made.push_back(missing);
    EXPECT_EQ(missing->flic, nullptr);
    EXPECT_EQ(preloadBufferFlicSmall(missing, 100), -1);
    drawDisplayBuffer(missing);
    int ink = 0;
    for (int y = 10; y < 30; ++y)
        for (int x = 30; x < 90; ++x) ink += pixel(window, x, y) >= 240;
    EXPECT_GT(ink, 0);
    for (int x = 30; x < 90; ++x) EXPECT_EQ(pixel(window, x, 10), kWindowFill) << x;
    for (int y = 10; y < 30; ++y) EXPECT_EQ(pixel(window, 31, y), kWindowFill) << y;
    flicExit();
}

// An animation box whose frame did not move since its last transfer is not
// transferred again: a pixel put under it in the window stays off the
// screen. The next frame is transferred.
TEST_F(DispbufTest, AnAnimationBoxIsTransferredOnlyAfterItsFrameMoved) {
    ASSERT_EQ(flicInit(), 0);
    u8 palette[768];
    for (int i = 0; i < 256; ++i)
        palette[i * 3] = palette[i * 3 + 1] = palette[i * 3 + 2] = static_cast<u8>(i);
    const std::vector<std::vector<u8>> frames = {std::vector<u8>(8, 40), std::vector<u8>(8, 80),
                                                 std::vector<u8>(8, 120)};
    std::string error;
    flcwriter::Options options;
    options.delayMs = 70;
    const std::vector<u8> file = flcwriter::fromPictures(frames, 4, 2, palette, options, &error);
    ASSERT_FALSE(file.empty()) << error;
    dir.write("anims/moves.flc", file);
    DisplayBuffer* box = createFlicBuffer(id, "moves.flc", 10, 10, 4, 2);
    ASSERT_NE(box, nullptr);
    made.push_back(box);
    ASSERT_EQ(preloadBufferFlic(box), 0);

    const auto pass = [] {
        win_register_update_all();
        win_register_run_timers();
    };
    pass();
    const u8 first = pixel(window, 11, 11);
    EXPECT_EQ(screenAt(kWinX + 11, kWinY + 11), first);
    constexpr u8 kUnder = 3;
    wm_get_buffer(id)[static_cast<size_t>(11) * kWinW + 11] = kUnder;
    pass();  // the frame is not due
    EXPECT_EQ(pixel(window, 11, 11), kUnder);
    EXPECT_EQ(screenAt(kWinX + 11, kWinY + 11), first);
    dev->clock.advance(options.delayMs);
    pass();
    const u8 next = pixel(window, 11, 11);
    EXPECT_NE(next, first);
    EXPECT_NE(next, kUnder);
    EXPECT_EQ(screenAt(kWinX + 11, kWinY + 11), next);
    flicExit();
}

TEST_F(DispbufTest, DestroyingAfterTheWindowLeavesAnotherOutputAlone) {
    float value = 0.5f;
    DisplayBuffer* b = createDisplayBuffer(kBackground, kForeground, -1);
    ASSERT_EQ(attachBufferToWindow(id, b, 0, 0, 10, 2), 1);
    attachFractionToBuffer(&value, b);
    const int slot = b->outputSlot;
    windowDelete("gauges");  // its outputs go with it
    EXPECT_EQ(win_register_variable(slot), nullptr);
    const int other = windowCreate("other", 0, 0, 40, 20, 0, 0);
    int marker = 0;
    const int taken = win_register_add(windowSlotAt(other)->windowId, 0, 0, nullptr, nullptr,
                                       &marker, kOutputInInt | kOutputOutInt, 0);
    ASSERT_EQ(taken, slot);
    EXPECT_EQ(destroyDisplayBuffer(&b), 1);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(win_register_variable(slot), &marker);  // still there
}

}  // namespace

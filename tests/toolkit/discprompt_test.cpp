// The disc prompt on a running window system, and the palette fades it
// uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "krx/input/input.h"
#include "krx/input/keylayout.h"
#include "krx/wm_fixture.h"
#include "pcx/pcx_writer.h"
#include "script/intfade.h"
#include "shell/paths.h"
#include "shell/pcx.h"
#include "toolkit/discprompt.h"
#include "toolkit/window.h"

namespace {

constexpr int kScreenW = 800;  // the 800 x 600 mode

const char* resolve(const char* name) { return gameResolvePath(name); }

// What the poll function saw while the prompt was up.
struct Seen {
    int calls = 0;
    std::vector<u8> screen;
    std::vector<u8> palette;       // the screen palette
    std::vector<u8> tablePalette;  // the palette the colour tables are built for
    bool mouseHidden = false;
    int topWindows = 0;
    std::string scriptWindow;  // the current script window's name
    bool backgroundRan = false;
};
Seen g_seen;

// Whether the background processes run now: a counting process is listed
// by the fixture, and this runs the background once.
int g_backgroundRuns = 0;
void countBackground() { ++g_backgroundRuns; }
bool backgroundRuns() {
    const int before = g_backgroundRuns;
    input_run_background();
    return g_backgroundRuns > before;
}

class DiscPrompt;
DiscPrompt* g_fixture = nullptr;

class DiscPrompt : public wmtest::WmFixture {
protected:
    WmModeFunction mode() override { return video_mode_800x600; }
    void SetUp() override {
        WmFixture::SetUp();
        g_fixture = this;
        pictureSetNameHook(resolve);
        g_seen = Seen{};
        g_backgroundRuns = 0;
        input_add_background(countBackground);
        mouse_show();
        color_get_palette()[3] = 40;  // a palette that is not the tables' own
        std::memcpy(before, color_get_palette(), sizeof before);
        std::memcpy(tablesBefore, color_table_palette, sizeof tablesBefore);
        windowsBefore = wmZOrder(ids, kWmMaxWindows);
    }

    static int record(int, int, const char*) {
        ++g_seen.calls;
        g_seen.screen = g_fixture->screen();
        g_seen.palette.assign(color_get_palette(), color_get_palette() + kPaletteBytes);
        g_seen.tablePalette.assign(color_table_palette, color_table_palette + kPaletteBytes);
        g_seen.mouseHidden = mouse_is_hidden() != 0;
        int ids[kWmMaxWindows];
        g_seen.topWindows = wmZOrder(ids, kWmMaxWindows);
        const WindowSlot* slot = windowGetCurrentSlot();
        g_seen.scriptWindow = slot ? slot->name : "";
        g_seen.backgroundRan = backgroundRuns();
        return 7;
    }

    u8 seenAt(int x, int y) const { return g_seen.screen[static_cast<size_t>(y) * kScreenW + x]; }

    // Everything the prompt changed is back as it was.
    void expectRestored() {
        EXPECT_TRUE(backgroundRuns());
        EXPECT_EQ(wmZOrder(ids, kWmMaxWindows), windowsBefore);
        EXPECT_EQ(0, std::memcmp(color_get_palette(), before, sizeof before));
        EXPECT_EQ(0, std::memcmp(color_table_palette, tablesBefore, sizeof tablesBefore));
        EXPECT_FALSE(mouse_is_hidden());
        // The palette stack is empty again.
        EXPECT_EQ(color_pop_palette(), 0);
    }

    u8 before[kPaletteBytes];
    u8 tablesBefore[kPaletteBytes];
    int ids[kWmMaxWindows];
    int windowsBefore = 0;
};

TEST_F(DiscPrompt, WithoutAPictureAsksInTextOnBlack) {
    EXPECT_EQ(waitForDisc(2, 1, record, nullptr), 7);
    ASSERT_EQ(g_seen.calls, 1);
    EXPECT_EQ(g_seen.topWindows, windowsBefore + 1);
    EXPECT_TRUE(g_seen.mouseHidden);
    EXPECT_FALSE(g_seen.backgroundRan);
    // Faded in to the tables' palette by the time the poll runs.
    EXPECT_EQ(0, std::memcmp(g_seen.palette.data(), color_table_palette, kPaletteBytes));

    // A 640 x 480 window at the top left: black, with the text near the
    // centre in the colour of RGB15 31; the rest of the screen untouched.
    const u8 black = color_inverse_map[0], ink = color_inverse_map[31];
    ASSERT_NE(black, ink);
    int inkPixels = 0, inkLeft = 640, inkRight = -1, inkTop = 480, inkBottom = -1;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const u8 p = seenAt(x, y);
            if (p == black) continue;
            ASSERT_EQ(p, ink) << x << "," << y;
            ++inkPixels;
            inkLeft = std::min(inkLeft, x);
            inkRight = std::max(inkRight, x);
            inkTop = std::min(inkTop, y);
            inkBottom = std::max(inkBottom, y);
        }
    EXPECT_GT(inkPixels, 20);
    EXPECT_NEAR((inkLeft + inkRight) / 2, 320, 3);
    EXPECT_NEAR((inkTop + inkBottom) / 2, 240, 3);
    EXPECT_NE(seenAt(700, 500), ink);

    expectRestored();
}

TEST_F(DiscPrompt, ThePictureOfTheDiscInThePlayersLanguage) {
    // German layout: "CD3g.gfx", stored as gfx\CD3G.PCX; a picture of the
    // window's size is copied as it is, with its own palette.
    kb_set_layout(kLayoutGerman);
    pcxwriter::Picture picture;
    picture.width = 640;
    picture.height = 480;
    picture.pixels.resize(640 * 480);
    for (size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = static_cast<u8>(i % 251);
    for (int i = 0; i < 768; ++i) picture.palette[i] = static_cast<u8>(255 - i / 3);
    std::string error;
    dir.write("GFX/CD3G.PCX", pcxwriter::encode(picture, {}, &error));
    dir.write("GFX/CD3E.PCX", std::vector<u8>{1, 2, 3});  // the English one is not read

    EXPECT_EQ(waitForDisc(3, 0, record, nullptr), 7);
    ASSERT_EQ(g_seen.calls, 1);
    for (int y : {0, 123, 479})
        for (int x : {0, 77, 639})
            EXPECT_EQ(seenAt(x, y), picture.pixels[static_cast<size_t>(y) * 640 + x]);
    // The colour tables were built for the picture's palette, and the
    // screen faded in to it.
    for (int i = 0; i < 768; ++i) EXPECT_EQ(g_seen.tablePalette[i], picture.palette[i] >> 2);
    EXPECT_EQ(g_seen.palette, g_seen.tablePalette);

    expectRestored();
}

TEST_F(DiscPrompt, ThePromptIsAScriptWindowAndTheCurrentOneComesBack) {
    ASSERT_EQ(windowCreate("main", 10, 10, 100, 50, 0, 0), 0);
    ASSERT_EQ(windowSelect("main"), 0);
    windowsBefore = wmZOrder(ids, kWmMaxWindows);
    EXPECT_EQ(waitForDisc(2, 1, record, nullptr), 7);
    EXPECT_EQ(g_seen.scriptWindow, "cdwindow");
    EXPECT_EQ(windowGetCurrent(), 0);
    EXPECT_STREQ(windowGetCurrentSlot()->name, "main");
    EXPECT_FALSE(windowSlotAt(1)->used());
    expectRestored();
}

TEST_F(DiscPrompt, NoWindowSystemMeansOnlyThePoll) {
    wm_exit();  // which stops the input poll and forgets its processes
    input_add_background(countBackground);
    auto count = [](int, int, const char*) {
        ++g_seen.calls;
        g_seen.backgroundRan = backgroundRuns();
        return 7;
    };
    EXPECT_EQ(waitForDisc(2, 1, count, nullptr), 7);
    EXPECT_EQ(g_seen.calls, 1);
    EXPECT_FALSE(g_seen.backgroundRan);
    EXPECT_TRUE(backgroundRuns());
    EXPECT_EQ(color_pop_palette(), 0);
}

// Palettes the screen showed during a fade.
std::vector<std::vector<u8>> g_sent;
void recordScreenPalette() {
    const u8* shown = video_get_palette();
    g_sent.emplace_back(shown, shown + kPaletteBytes);
}

class Fades : public DiscPrompt {
protected:
    void SetUp() override {
        DiscPrompt::SetUp();
        g_sent.clear();
        video_set_palette_hook(recordScreenPalette);
        dev->clock.setAutoAdvance(7);
        for (int i = 0; i < kPaletteBytes; ++i) {
            from[i] = static_cast<u8>(i % 64);
            to[i] = static_cast<u8>(63 - i % 64);
        }
    }
    u8 from[kPaletteBytes];
    u8 to[kPaletteBytes];
};

int g_polls = 0;
void countPolls() { ++g_polls; }

TEST_F(Fades, FollowTheClockAndEndOnTheTarget) {
    input_add_background(countPolls);
    struct Case {
        float ms;
        bool poll;
        bool steps;  // intermediate palettes expected
    };
    for (const Case c : {Case{0, true, false}, Case{0.5f, true, false}, Case{200, false, true},
                         Case{200, true, true}, Case{-5, true, false}}) {
        g_sent.clear();
        g_polls = 0;
        const u32 start = host::ticks();
        intlibFadePalette(from, to, c.ms, c.poll);
        ASSERT_FALSE(g_sent.empty());
        EXPECT_EQ(0, std::memcmp(g_sent.back().data(), to, kPaletteBytes)) << c.ms;
        EXPECT_EQ(g_sent.size() > 1, c.steps) << c.ms;
        EXPECT_EQ(g_polls > 0, c.poll && c.steps) << c.ms;
        if (!c.steps) continue;
        // The first palette is the start, every component moves toward the
        // target without going back, and the fade took its time.
        EXPECT_EQ(0, std::memcmp(g_sent.front().data(), from, kPaletteBytes));
        for (size_t k = 1; k < g_sent.size(); ++k)
            for (int i = 0; i < kPaletteBytes; i += 97) {
                const int a = g_sent[k - 1][i], b = g_sent[k][i];
                EXPECT_TRUE(to[i] >= from[i] ? b >= a : b <= a);
            }
        EXPECT_GE(host::ticks() - start, 200u);
    }
    input_remove_background(countPolls);
}

TEST_F(Fades, OutToBlackAndInToTheTablesPalette) {
    color_set_palette(from);
    intlibFadeOutNoPoll(50);
    EXPECT_EQ(g_sent.back(), std::vector<u8>(kPaletteBytes, 0));
    EXPECT_FALSE(mouse_is_hidden());  // shown again, as it was
    mouse_hide();
    intlibFadeOut(50);
    EXPECT_TRUE(mouse_is_hidden());  // stays hidden
    intlibFadeInNoPoll(50);
    EXPECT_EQ(0, std::memcmp(g_sent.back().data(), color_table_palette, kPaletteBytes));
}

}  // namespace

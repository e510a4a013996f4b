// Registered outputs and the loading status bar.
#include <string>
#include <vector>

#include "frontend_fake.h"
#include "png/png_writer.h"
#include "shell/misc.h"
#include "toolkit/widget.h"
#include "toolkit/winoutput.h"
#include "window_fixture.h"

namespace {

using wintest::WindowFixture;

// The callbacks are plain functions and ignore their argument, so they count in globals, which
// SetUp sets back to 0.
int g_draws = 0, g_ticks = 0;
void countDraw(void*) { ++g_draws; }
void countTick(void*) { ++g_ticks; }

// Runs each test on one black 120 x 60 window. The output calls take the platform id while the
// fixture's buffer and pixel take the slot index, so both are kept.
class WinoutputTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        frontend = &toolkittest::installFrontendFake();
        g_draws = g_ticks = 0;
        index = windowCreate("out", 0, 0, 120, 60, 0, 0);
        // The id is read from the current window, so the window must be selected first.
        windowSelect("out");
        id = windowGetCurrentId();
        windowFill(0, 0, 0);
        win_widgets_init();
    }
    void TearDown() override {
        // The outputs and the bar are shut down while the window they draw in still exists.
        win_widgets_shutdown();
        WindowFixture::TearDown();
    }
    // The window as wm_print leaves it for one text at (2, 2) on black.
    std::vector<u8> printed(const char* text, u32 colour) {
        // Clears before and after printing, so the expected text stands alone and the output under
        // test starts on black again.
        windowFill(0, 0, 0);
        wm_print(id, text, 0, 2, 2, colour);
        std::vector<u8> b = buffer(index);
        windowFill(0, 0, 0);
        return b;
    }
    int index = -1, id = -1;
    toolkittest::FrontendFake* frontend = nullptr;
};

TEST_F(WinoutputTest, ThirtyTwoSlotsAndAFreedSlotIsReused) {
    int variable = 0;
    for (int i = 0; i < kOutputSlots; ++i)
        EXPECT_EQ(win_register_add(id, 0, 0, nullptr, nullptr, &variable, 0x101, 0), i);
    // With all 32 slots used, a further output is refused with -1.
    EXPECT_EQ(win_register_add(id, 0, 0, nullptr, nullptr, &variable, 0x101, 0), -1);
    EXPECT_EQ(win_register_remove(5), 1);
    // A second removal of the same slot reports 0, as do the indices just outside the table, 32
    // and -1.
    EXPECT_EQ(win_register_remove(5), 0);
    EXPECT_EQ(win_register_remove(32), 0);
    EXPECT_EQ(win_register_remove(-1), 0);
    EXPECT_EQ(win_register_add(id, 0, 0, nullptr, nullptr, &variable, 0x101, 0), 5);
    EXPECT_EQ(win_register_remove_window(id), 1);
    // Removing by window freed all the slots at once, so the next output gets slot 0 and not just
    // any gap.
    EXPECT_EQ(win_register_add(id, 0, 0, nullptr, nullptr, &variable, 0x101, 0), 0);
}

TEST_F(WinoutputTest, EachKindShowsItsTextAsATable) {
    const u32 colour = static_cast<u32>(windowRgbIndex(31, 31, 31));
    i32 integer = -42;
    float real = 1.5f;
    i32 fixed = 0x18000;  // 1.5
    char text[] = "TEXT 7";
    struct Case {
        const char* what;
        void* variable;
        // The low byte says how the variable is read and the high byte how it is shown. 0x102
        // reads a float and prints it with %d, so 1.5 appears as 1; 0x404 reads the fixed value
        // 0x18000 and prints it as 150.00%.
        int kind;
        const char* shown;  // null: nothing
    } cases[] = {
        {"int as %d", &integer, 0x101, " -42 "},
        {"int as %f", &integer, 0x201, " -42.000000 "},
        {"float as %d, truncated", &real, 0x102, " 1 "},
        {"float as %f", &real, 0x202, " 1.500000 "},
        {"fixed as percent", &fixed, 0x404, " 150.00% "},
        {"float as percent", &real, 0x402, " 150.00% "},
        {"text at once", text, 0x108, "TEXT 7"},
        {"unknown input", &integer, 0x103, nullptr},
        {"unknown output", &integer, 0x301, nullptr},
        {"no value to format", nullptr, 0x110, nullptr},
    };
    for (const Case& c : cases) {
        const int slot = win_register_add(id, 2, 2, nullptr, nullptr, c.variable, c.kind, colour);
        ASSERT_GE(slot, 0);
        // Text is printed with the bare colour, formatted values with the refresh flag as well.
        // The low byte of 0x108 is 8, which picks the text case.
        const u32 flags = (c.kind & 0xFF) == 0x8 ? colour : colour | kPrintRefresh;
        // This must run before the update, because printed() draws into the same window and clears
        // it afterwards. Kinds that show nothing are compared with the window as it is.
        const std::vector<u8> expected = c.shown ? printed(c.shown, flags) : buffer(index);
        wintest::debugLog().clear();
        win_register_update_all();
        EXPECT_EQ(buffer(index), expected) << c.what;
        // A kind either shows its text silently or shows nothing and logs a message.
        EXPECT_EQ(!wintest::debugLog().empty(), c.shown == nullptr) << c.what;
        // Without this the outputs of earlier cases would be drawn again by the next update.
        win_register_remove(slot);
        windowFill(0, 0, 0);
    }
    // The log is emptied at the start of a case, so what is left here is the message of the last
    // one, the null variable.
    EXPECT_NE(wintest::debugLog().find("Invalid input type given to win_register_update\n"),
              std::string::npos);
}

TEST_F(WinoutputTest, CallbackOutputsDrawOnEveryRedrawAndTickAlsoWhenPaused) {
    ASSERT_EQ(win_register_add(id, 0, 0, countDraw, countTick, nullptr, 0x810, 0), 0);
    ASSERT_EQ(win_register_add(id, 0, 0, countDraw, nullptr, nullptr, 0x810, 0), 1);
    win_register_update_all();
    EXPECT_EQ(g_draws, 2);
    // The key is passed on, shown by the 0, yet it redraws both outputs and brings the count from
    // 2 to 4.
    EXPECT_EQ(win_register_filter('x'), 0);
    EXPECT_EQ(g_draws, 4);
    win_register_refresh();  // every used slot again
    EXPECT_EQ(g_draws, 6);
    EXPECT_EQ(win_register_run_timers(), 1);
    // The second output has no tick function and is skipped, so one tick is counted for two
    // outputs.
    EXPECT_EQ(g_ticks, 1);
    // Deleting the window removes its outputs.
    windowDelete("out");
    win_register_update_all();
    win_register_refresh();
    EXPECT_EQ(g_draws, 6);
}

class StatusBarTest : public WinoutputTest {
protected:
    void SetUp() override {
        WinoutputTest::SetUp();
        // Both 40 x 4: the empty bar dark, the full one with a ramp so each
        // column shows where it comes from.
        std::vector<u8> full(40 * 4), empty(40 * 4, 20);
        // Column x of each row has the value 100 + x, from 100 to 139, well apart from the empty
        // bar's 20.
        for (int i = 0; i < 40 * 4; ++i) full[i] = static_cast<u8>(100 + i % 40);
        putPicture("full.pcx", 40, 4, full);
        putPicture("empty.pcx", 40, 4, empty);
        putPicture("short.pcx", 40, 3, empty);
        // Starts the list afresh, so that the counts in the tests are those of the bar alone.
        frontend->keyDispatch.clear();
    }
    void add(int x = 10, int y = 10) {
        win_statusbar_add("bar", __FILE__, id, "full.pcx", "empty.pcx", x, y, __LINE__);
    }
    std::vector<int> get() {
        // The zeros differ from the -1 expected when there is no bar, which proves that the call
        // itself writes all three values.
        int p = 0, s = 0, e = 0;
        win_statusbar_get("bar", __FILE__, &p, &s, &e, __LINE__);
        return {p, s, e};
    }
    // The bar's rows, one band per state, into a picture.
    void snap() {
        // Copies rows 9 to 14. With the bar at y 10 and 4 rows high that includes one row above
        // and one below, where stray drawing would show.
        const std::vector<u8> b = buffer(index);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 120; ++x) bands.push_back(b[static_cast<size_t>(y + 9) * 120 + x]);
    }
    std::vector<u8> bands;
};

TEST_F(StatusBarTest, PhasesAsReferencePictures) {
    EXPECT_EQ(get(), (std::vector<int>{-1, -1, -1}));
    add();
    EXPECT_TRUE(win_statusbar_active());
    EXPECT_EQ(frontend->keyDispatch, std::vector<int>{0});
    EXPECT_EQ(get(), (std::vector<int>{0, 0, 0}));
    snap();  // nothing drawn yet
    win_statusbar_set("bar", __FILE__, 4, 20, __LINE__);
    snap();
    win_statusbar_increment("bar", __FILE__, 0.5f, __LINE__);
    // Half of the phase from 4 to 20 is 8, so the position is 4 + 8 = 12. It is computed from the
    // start of the phase, not from the last position.
    EXPECT_EQ(get(), (std::vector<int>{12, 4, 20}));
    win_statusbar_increment("bar", __FILE__, 0.5f, __LINE__);
    EXPECT_EQ(get(), (std::vector<int>{12, 4, 20}));  // not cumulative
    snap();
    // A loader narrows the phase, a sub-loader fills it, the phase comes back.
    const std::vector<int> saved = get();
    // The saved values are 12, 4 and 20. 0.6 * 16 is 9.6, cut to 9, so the narrowed phase runs
    // from 12 to 4 + 9 = 13.
    win_statusbar_set("bar", __FILE__, saved[0],
                      saved[1] + static_cast<int>(0.6 * (saved[2] - saved[1])), __LINE__);
    win_statusbar_increment("bar", __FILE__, 1.0f, __LINE__);
    EXPECT_EQ(get(), (std::vector<int>{13, 12, 13}));
    snap();
    win_statusbar_modify("bar", __FILE__, saved[0], saved[1], saved[2], __LINE__);
    EXPECT_EQ(get(), saved);
    win_statusbar_update("bar", __FILE__, 0.25f, 0.75f, __LINE__);
    // The fractions apply to the bar's 40 columns: 0.25 gives 10 and 0.75 gives 30, and the
    // position goes to the start.
    EXPECT_EQ(get(), (std::vector<int>{10, 10, 30}));
    snap();
    // Out of range: stored as given, drawn within the bar.
    win_statusbar_set("bar", __FILE__, -15, 100, __LINE__);
    snap();
    win_statusbar_update("bar", __FILE__, 3.0f, 5.0f, __LINE__);
    EXPECT_EQ(get(), (std::vector<int>{120, 120, 200}));
    snap();
    // Such a value fits no int, and C++ leaves the conversion undefined, so it has to be limited
    // beforehand.
    win_statusbar_update("bar", __FILE__, 1e30f, -1e30f, __LINE__);
    snap();
    // Every redraw turns key dispatch off again; deleting turns it on.
    win_statusbar_delete("bar", __FILE__, __LINE__);
    EXPECT_FALSE(win_statusbar_active());
    EXPECT_EQ(frontend->keyDispatch.back(), 1);
    // Adding the bar gives one entry, the nine calls to set, increment and update give nine, and
    // deleting gives the last. Restoring the phase with modify adds none, so it does not redraw.
    EXPECT_EQ(frontend->keyDispatch.size(), 11u);
    EXPECT_EQ(get(), (std::vector<int>{-1, -1, -1}));
    EXPECT_MATCHES_REFERENCE(
        "game/window_status_bar.png",
        pngwriter::encodeGrey(bands.data(), 120, static_cast<int>(bands.size() / 120), 120));
}

TEST_F(StatusBarTest, CopyingFilesMovesTheBarBlockByBlock) {
    add();
    win_statusbar_set("bar", __FILE__, 0, 40, __LINE__);
    size_t draws = frontend->keyDispatch.size();  // each draw turns dispatch off
    // Three blocks of 65,536 bytes over the first half of the range: a draw
    // for each, the last at the half.
    dir.write("big.bin", std::string(150000, 'b'));
    // 150,000 bytes are two full blocks and one of 18,928. The last ends at 0.5 of the range from
    // 0 to 40, which is 20.
    EXPECT_EQ(copyFile("big.bin", "copy.bin", 0.0f, 0.5f), 0);
    EXPECT_EQ(frontend->keyDispatch.size(), draws + 3);
    EXPECT_EQ(get(), (std::vector<int>{20, 0, 40}));
    // A destination that exists is not copied: the bar stays.
    EXPECT_EQ(copyFile("big.bin", "copy.bin", 0.5f, 1.0f), 0);
    EXPECT_EQ(get(), (std::vector<int>{20, 0, 40}));

    // A mission's files fill the first half of the bar, a quarter each.
    win_statusbar_set("bar", __FILE__, 0, 40, __LINE__);
    dir.write("Sounds/M05/M05A.OZX", "a");
    dir.write("Sounds/M05/M05B.OZX", "b");
    ASSERT_EQ(setCurrentMission(5), 1);
    draws = frontend->keyDispatch.size();
    prepareMissionData();
    // Two files make two draws, the first ending at 10 and the second at 20.
    EXPECT_EQ(frontend->keyDispatch.size(), draws + 2);
    EXPECT_EQ(get(), (std::vector<int>{20, 0, 40}));
}

TEST_F(StatusBarTest, PicturesThatDoNotMatchMakeNoBar) {
    // A picture of another height and one that is missing are refused in the same way, with the
    // same message.
    for (const char* empty : {"short.pcx", "missing.pcx"}) {
        wintest::debugLog().clear();
        win_statusbar_add("bar", __FILE__, id, "full.pcx", empty, 0, 0, __LINE__);
        EXPECT_FALSE(win_statusbar_active()) << empty;
        EXPECT_NE(wintest::debugLog().find("status bar dimensions not the same\n"),
                  std::string::npos);
        win_statusbar_set("bar", __FILE__, 5, 10, __LINE__);  // nothing to draw
        EXPECT_EQ(get(), (std::vector<int>{-1, -1, -1}));
    }
    EXPECT_TRUE(frontend->keyDispatch.empty());
    // Far outside the window the bar draws nothing and faults nothing.
    add(-1000000, 2000000000);
    win_statusbar_set("bar", __FILE__, 40, 40, __LINE__);
    // Added without deleting the bar before it; the new position takes effect at once.
    add(110, 58);
    win_statusbar_set("bar", __FILE__, 40, 40, __LINE__);
    // From 110, 58 the window has room for 10 columns and 2 rows of the bar. Its last visible
    // column is 9, hence 100 + 9.
    EXPECT_EQ(pixel(index, 119, 59), 100 + 9);
    EXPECT_EQ(pixel(index, 110, 58), 100);
}

}  // namespace

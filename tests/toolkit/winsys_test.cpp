// The window system's start-up and shutdown, the input filters, the
// clean-up when a program ends and the per-frame update.
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "krx/wm_fixture.h"
#include "script/intlib.h"
#include "shell/scale.h"
#include "toolkit/widget.h"
#include "toolkit/winoutput.h"
#include "toolkit/winsys.h"
#include "window_fixture.h"

namespace {

std::vector<std::string> g_seenWindows;
// Index 0 holds what consumeAll saw and index 1 what watch saw, so a test can compare the two
// filters read by read.
std::vector<int> g_codes[2];

// Returning 1 consumes the code: windowGetInput then reports -1 whatever was queued.
int consumeAll(int code) {
    g_codes[0].push_back(code);
    return 1;
}
// Returning 0 lets the code pass, so this filter records without changing what the reader gets.
int watch(int code) {
    g_codes[1].push_back(code);
    return 0;
}

// The window system not started yet: a game directory with the files its
// start-up reads.
class WinsysStart : public testsupport::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        dev->process.setCurrentDirectory(dir.path());
        dir.write("font0.fon", wmtest::fontFile());
        dir.write("color.pal", wmtest::greyTableFile());
        // Start-up has an error of its own for a missing title (code 10 in the table below), so
        // the title is set before any test starts the system.
        wm_set_title("Window system test");
        // The lists are globals and outlive a test, so codes left by an earlier one would spoil
        // the comparisons.
        g_codes[0].clear();
        g_codes[1].clear();
    }
    testsupport::TempDir dir;
};

TEST_F(WinsysStart, StartsInTheModesSizeAndFontAndStopsAgain) {
    initWindowSystem(0, kWmScreenBuffer);  // 320 x 200, font 3
    EXPECT_TRUE(wm_is_initialized());
    EXPECT_EQ(windowGetScreenWidth(), 320);
    EXPECT_EQ(windowGetScreenHeight(), 200);
    EXPECT_EQ(windowGetFont(), 3);
    EXPECT_EQ(windowGetTextFlags(), kDefaultTextFlags);
    EXPECT_EQ(windowGetHighlightColorIndex(), windowRgbIndex(31, 31, 0));
    // The program-exit hook is registered with the script library.
    bool registered = false;
    // The results are or-ed over all hooks, so the check does not depend on where in the list the
    // hook was registered.
    for (int i = 0; i < intlibExitHookCount(); ++i)
        registered |= intlibExitHook(i) == windowProgramExitHook;
    EXPECT_TRUE(registered);
    EXPECT_NE(windowShadeTable()[63 * 256 + 255], 0);

    // The window and the filter are left in place on purpose: the shutdown has to free slot 0 and
    // empty the filter list itself.
    EXPECT_EQ(windowCreate("a", 0, 0, 50, 50, 0, 0), 0);
    windowAddInputFilter(watch);
    windowShutdown();
    EXPECT_FALSE(wm_is_initialized());
    EXPECT_FALSE(windowSlotAt(0)->used());
    EXPECT_EQ(windowInputFilterCount(), 0);
}

TEST_F(WinsysStart, TheScreenSystemsFilterAddedFirstIsKept) {
    // Game main starts the screen system before the window system; it adds
    // the registered outputs' filter.
    win_widgets_init();
    windowAddInputFilter(win_register_filter);
    EXPECT_EQ(windowInputFilterCount(), 1);
    initWindowSystem(7, kWmScreenBuffer);
    // Still 1: start-up neither drops the filter added before it nor adds the same one a second
    // time.
    EXPECT_EQ(windowInputFilterCount(), 1);
    EXPECT_EQ(windowGetScreenWidth(), 800);
    // The filter redraws the registered outputs on every read.
    static int draws = 0;
    // The lambda must convert to a plain function pointer and so cannot capture, which is why the
    // counter is static. The reset keeps a repeated run in the same process from starting at the
    // old count.
    draws = 0;
    ASSERT_EQ(win_register_add(
                  1, 0, 0, [](void*) { ++draws; }, nullptr, nullptr, 0x810, 0),
              0);
    // No key is queued, yet the filters run on an empty read too, which gives the first draw.
    EXPECT_EQ(windowGetInput(), -1);
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(windowUpdate(), 0);  // the outputs again
    EXPECT_EQ(draws, 2);
    windowShutdown();
    win_widgets_shutdown();
}

TEST_F(WinsysStart, AFilterThatConsumesMakesEveryReadNothingWhileAllSeeEachCode) {
    initWindowSystem(0, kWmScreenBuffer);
    windowAddInputFilter(consumeAll);
    windowAddInputFilter(watch);
    input_push_key('a');
    input_push_key('b');
    EXPECT_EQ(windowGetInput(), -1);
    EXPECT_EQ(windowGetInput(), -1);
    EXPECT_EQ(windowGetInput(), -1);
    // The third read finds the queue empty, and its -1 goes through both filters like a key. That
    // watch has the same list shows that a consuming filter does not stop the ones after it.
    const std::vector<int> expected = {'a', 'b', -1};
    EXPECT_EQ(g_codes[0], expected);
    EXPECT_EQ(g_codes[1], expected);
    windowShutdown();
}

TEST_F(WinsysStart, WithoutFiltersTheCodeComesThrough) {
    initWindowSystem(0, kWmScreenBuffer);
    // A filter is attached here, but it returns 0, so 'z' reaches the caller unchanged.
    windowAddInputFilter(watch);
    input_push_key('z');
    EXPECT_EQ(windowGetInput(), 'z');
    EXPECT_EQ(windowGetInput(), -1);
    // Suspending input also switches mouse tracking off, and resuming switches it back on.
    EXPECT_EQ(windowSuspendInput(), 1);
    EXPECT_FALSE(windowMouseTracking());
    EXPECT_EQ(windowResumeInput(), 1);
    EXPECT_TRUE(windowMouseTracking());
    windowShutdown();
}

using WinsysDeathTest = WinsysStart;

TEST_F(WinsysDeathTest, EveryStartupErrorEndsTheProgramWithItsMessage) {
    // In this style the child process runs the test again from its start up to the death
    // statement, instead of going on from a fork of a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        int code;
        // Matched as a regular expression anywhere in the error output, hence the escaped full
        // stops.
        const char* message;
    } cases[] = {
        {1, "Error initializing hardware D3D video mode 640x480"},
        {2, "Not enough memory to initialize video mode"},
        {3, "Couldn't find/load text fonts"},
        {4, "Attempt to initialize window system twice"},
        {5, "Window system not initialized"},
        {6, "Current windows are too big for new resolution"},
        {7, "Error initializing default database\\."},
        {9, "Program already running\\."},
        {10, "Program title not set\\."},
        {11, "Failure initializing input devices\\."},
        {12, "Unknown error code 12"},
    };
    for (const Case& c : cases)
        EXPECT_EXIT(windowStartupFailed(c.code, 640, 480), testing::ExitedWithCode(1), c.message)
            << c.code;
    // Code 8 stands outside the table because it exits with 1 like the others but prints nothing.
    EXPECT_EXIT(windowStartupFailed(8, 640, 480), testing::ExitedWithCode(1), testing::IsEmpty());
    // A real failure: the second start.
    initWindowSystem(0, kWmScreenBuffer);
    // The exit happens in the child only. The parent still has its first start running and must
    // shut it down afterwards.
    EXPECT_EXIT(initWindowSystem(0, kWmScreenBuffer), testing::ExitedWithCode(1),
                "Attempt to initialize window system twice");
    windowShutdown();
}

// A program that ends leaves its buttons and regions with their callbacks.
class WinsysExit : public wintest::WindowFixture {};

std::vector<std::string> g_exitEvents;
void onExitButton(i32, int state) { g_exitEvents.push_back("b" + std::to_string(state)); }
void onExitRegion(Region*, i32, int code) { g_exitEvents.push_back("r" + std::to_string(code)); }

TEST_F(WinsysExit, AnEndedProgramsProceduresAreNeverCalled) {
    g_exitEvents.clear();
    ScriptProgram* program = startNotingProgram();
    // A second program made from a copy of the same image, so the two differ only in identity; the
    // exit hook has to tell them apart by that.
    ScriptProgram* other = interpretLoadProgramImage("other.int", std::vector<u8>(program->image));
    ASSERT_NE(other, nullptr);
    windowCreate("w", 100, 100, 200, 100, 0, 0);
    windowSelect("w");
    windowAddButton("b", 10, 10, 40, 20, 0);
    windowSetButtonProcs("b", program, 1, 2, 3, 4);
    windowSetButtonCallback("b", onExitButton, 0);
    windowBeginRegion(4);
    // The window is at 100,100, so this region covers 200 to 250 by 110 to 160 on the screen, and
    // the button 110 to 150 by 110 to 130. They do not overlap, so each click below reaches just
    // one of them.
    for (auto [x, y] : {std::pair{100, 10}, {150, 10}, {150, 60}, {100, 60}})
        windowAddRegionPoint(x, y, 0);
    windowEndRegion();
    windowNameRegion("r");
    windowSetRegionProcs("r", program, 1, 2, 3, 4);
    windowSetRegionCallback("r", onExitRegion, 0);

    windowProgramExitHook(other);  // another program: nothing changes
    // Procedures are stored by the state number the callback gets: the third argument lands at
    // index 0, the state reported for a press.
    EXPECT_EQ(windowSlotAt(0)->buttons[0].procs[0], 3);
    windowProgramExitHook(program);
    // The hook clears the owner and the procedures but leaves the callbacks, which the events
    // below rely on.
    EXPECT_EQ(windowSlotAt(0)->buttons[0].owner, 0u);
    EXPECT_EQ(windowSlotAt(0)->regions[0]->enterProc, 0);

    // Regions get their events from the tracking pass, so it has to run in the background while
    // the clicks are processed. It is removed again before the test ends.
    input_add_background(windowTrackMouse);
    click(120, 120);
    click(220, 120);
    // Window point 190,90. Without this last move the region would get no leave event, r3.
    moveTo(290, 190);  // still in the window, out of both
    run();
    input_remove_background(windowTrackMouse);
    // Procedures run as interrupts only when the program runs, so it gets its turn here; otherwise
    // the empty notes would prove nothing.
    runProgram(program);
    EXPECT_TRUE(wintest::notes().empty());
    // Each goes through enter, press, release and leave. The button's b3 comes before r2 because
    // the pointer leaves it on the way to the region.
    EXPECT_EQ(g_exitEvents,
              (std::vector<std::string>{"b2", "b0", "b1", "b3", "r2", "r0", "r1", "r3"}));
    interpretFreeProgram(other);
}

}  // namespace

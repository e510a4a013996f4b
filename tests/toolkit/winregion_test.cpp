// Regions of the script windows: building them, the tracking pass and the
// enter pass frame by frame on the fake clock, procedures and callbacks,
// and callbacks that delete what the dispatch walks.
#include <string>

#include "window_fixture.h"

namespace {

using wintest::WindowFixture;

std::vector<std::string> g_events;
// What a callback does besides recording.
std::string g_action;

void onRegion(Region* region, i32 argument, int code) {
    g_events.push_back(std::string(regionGetName(region)) + ":" + std::to_string(code));
    (void)argument;
    if (g_action.empty()) return;
    const std::string action = g_action;
    g_action.clear();
    if (action == "delete other") windowDeleteRegion("second");
    if (action == "delete self") windowDeleteRegion(regionGetName(region));
    if (action == "delete window") windowDelete("left");
    if (action == "replace window") {
        windowDelete("left");
        windowCreate("again", 0, 0, 100, 100, 0, 0);
        windowSelect("again");
        windowBeginRegion(0);
        windowAddRegionPoint(0, 0, 0);
        windowAddRegionPoint(100, 0, 0);
        windowAddRegionPoint(100, 100, 0);
        windowEndRegion();
        windowNameRegion("fresh");
        windowSetRegionCallback("fresh", onRegion, 0);
    }
}

class WinregionTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        g_events.clear();
        g_action.clear();
        left = windowCreate("left", 0, 0, 100, 100, 0, 0);
        right = windowCreate("right", 100, 0, 100, 100, 0, 0);
    }
    // A named rectangle region of the current window with the callback.
    void rect(const char* name, int x0, int y0, int x1, int y1) {
        ASSERT_EQ(windowBeginRegion(4), 1);
        windowAddRegionPoint(x0, y0, 1);
        windowAddRegionPoint(x1, y0, 1);
        windowAddRegionPoint(x1, y1, 1);
        windowAddRegionPoint(x0, y1, 1);
        windowEndRegion();
        ASSERT_EQ(windowNameRegion(name), 1);
        ASSERT_EQ(windowSetRegionCallback(name, onRegion, 0), 1);
    }
    // One frame: the mouse at a screen point with the raw buttons (1 left,
    // 2 right), 10 ms later than the last.
    void frame(int x, int y, int buttons = 0) {
        dev->clock.advance(10);
        mouse_set_position(x, y);
        mouse_apply(0, 0, buttons);
        windowTrackMouse();
    }
    std::vector<std::string> take() {
        std::vector<std::string> out = g_events;
        g_events.clear();
        return out;
    }
    int left = -1, right = -1;
};

TEST_F(WinregionTest, EnterPressReleaseLeave) {
    windowSelect("left");
    rect("a", 10, 10, 50, 50);
    frame(5, 5);
    EXPECT_TRUE(take().empty());
    frame(20, 20);
    EXPECT_EQ(take(), (std::vector<std::string>{"a:2"}));
    frame(20, 20, 1);
    frame(21, 20, 1);
    frame(21, 21, 0);
    EXPECT_EQ(take(), (std::vector<std::string>{"a:0", "a:1"}));
    frame(60, 60);
    EXPECT_EQ(take(), (std::vector<std::string>{"a:3"}));
    frame(60, 60);
    EXPECT_TRUE(take().empty());
}

TEST_F(WinregionTest, APressFromOutsideIsIgnoredUntilTheButtonsComeUp) {
    windowSelect("left");
    rect("a", 10, 10, 50, 50);
    frame(5, 5, 1);
    frame(20, 20, 1);  // entered with the button held
    frame(22, 20, 1);
    frame(22, 20, 0);  // released inside: no release
    EXPECT_EQ(take(), (std::vector<std::string>{"a:2"}));
    frame(22, 20, 1);  // a new press counts
    frame(22, 20, 0);
    EXPECT_EQ(take(), (std::vector<std::string>{"a:0", "a:1"}));
    // A press inside, out and back in, released inside: the release counts.
    frame(22, 20, 1);
    frame(70, 70, 1);
    frame(22, 20, 1);
    frame(22, 20, 0);
    EXPECT_EQ(take(), (std::vector<std::string>{"a:0", "a:3", "a:2", "a:1"}));
    // Released outside: forgotten.
    frame(22, 20, 1);
    frame(70, 70, 1);
    frame(70, 70, 0);
    frame(22, 20, 0);
    EXPECT_EQ(take(), (std::vector<std::string>{"a:0", "a:3", "a:2"}));
}

TEST_F(WinregionTest, AHeldButtonGivesCodeFourOnceAfter250Ms) {
    windowSelect("left");
    rect("a", 10, 10, 50, 50);
    frame(20, 20);
    take();
    frame(20, 20, 1);  // the press, at t
    EXPECT_EQ(take(), (std::vector<std::string>{"a:0"}));
    for (int i = 0; i < 23; ++i) frame(20, 20, 1);  // t + 230
    EXPECT_TRUE(take().empty());
    frame(20, 20, 1);  // t + 240
    frame(20, 20, 1);  // t + 250
    EXPECT_EQ(take(), (std::vector<std::string>{"a:4"}));
    for (int i = 0; i < 60; ++i) frame(20, 20, 1);  // the mouse repeats its press bit
    EXPECT_TRUE(take().empty());
    frame(20, 20, 0);
    EXPECT_EQ(take(), (std::vector<std::string>{"a:1"}));
}

TEST_F(WinregionTest, MovingToAnotherWindowLeavesTheFirstInThatFrame) {
    windowSelect("left");
    rect("l", 0, 0, 100, 100);
    windowSelect("right");
    rect("r", 0, 0, 100, 100);
    frame(50, 50);
    EXPECT_EQ(take(), (std::vector<std::string>{"l:2"}));
    frame(150, 50);
    EXPECT_EQ(take(), (std::vector<std::string>{"l:3", "r:2"}));
    frame(160, 50);
    frame(50, 50);
    EXPECT_EQ(take(), (std::vector<std::string>{"r:3", "l:2"}));
    // Over no script window nothing happens; the window stays remembered.
    frame(50, 50);
    frame(500, 500);
    EXPECT_TRUE(take().empty());
    frame(150, 50);
    EXPECT_EQ(take(), (std::vector<std::string>{"l:3", "r:2"}));
}

TEST_F(WinregionTest, EnterEventsComeAfterThePressesOfTheFrame) {
    windowSelect("left");
    rect("a", 10, 10, 50, 50);
    rect("b", 30, 30, 80, 80);
    frame(40, 40);
    EXPECT_EQ(take(), (std::vector<std::string>{"a:2", "b:2"}));
    frame(60, 60);
    // a is entered with the button down: it gets the enter only, after
    // b's press.
    frame(40, 40, 1);
    EXPECT_EQ(take(), (std::vector<std::string>{"a:3", "b:0", "a:2"}));
}

TEST_F(WinregionTest, ACallbackThatDeletesEndsThePass) {
    windowSelect("left");
    rect("first", 0, 0, 50, 50);
    rect("second", 0, 0, 50, 50);
    g_action = "delete other";
    frame(10, 10);
    EXPECT_EQ(take(), (std::vector<std::string>{"first:2"}));
    EXPECT_EQ(windowRegionExists("second"), 0);
    // The next frame goes on normally.
    rect("second", 0, 0, 50, 50);
    frame(11, 10);
    EXPECT_EQ(take(), (std::vector<std::string>{"second:2"}));

    g_action = "delete self";
    frame(11, 10, 1);
    EXPECT_EQ(take(), (std::vector<std::string>{"first:0"}));
    EXPECT_EQ(windowRegionExists("first"), 0);
    frame(11, 10, 1);  // second sees the press in the next frame
    EXPECT_EQ(take(), (std::vector<std::string>{"second:0"}));
    g_action = "delete window";
    frame(11, 10, 0);
    EXPECT_EQ(take(), (std::vector<std::string>{"second:1"}));
    EXPECT_FALSE(windowSlotAt(left)->used());
    frame(12, 10);
    EXPECT_TRUE(take().empty());
}

TEST_F(WinregionTest, ACallbackThatReplacesItsWindowInTheSameSlotEndsThePass) {
    windowSelect("left");
    rect("a", 0, 0, 50, 50);
    rect("b", 0, 0, 50, 50);
    g_action = "replace window";
    frame(10, 10);
    EXPECT_EQ(windowSlotAt(left)->used(), true);
    EXPECT_STREQ(windowSlotAt(left)->name, "again");
    // Only the first callback ran; the fresh region waits for the next frame.
    EXPECT_EQ(take(), (std::vector<std::string>{"a:2"}));
    frame(11, 10);
    EXPECT_EQ(take(), (std::vector<std::string>{"fresh:2"}));
}

TEST_F(WinregionTest, ProceduresOfTheOwnerRunAsInterrupts) {
    ScriptProgram* program = startNotingProgram();
    windowSelect("left");
    rect("a", 10, 10, 50, 50);
    // Enter, leave, press, release.
    ASSERT_EQ(windowSetRegionProcs("a", program, 1, 2, 3, 4), 1);
    ASSERT_EQ(windowSetRegionRightProcs("a", program, 5, 6), 1);
    // The program runs after each frame: interrupts queued together run
    // latest first.
    auto step = [&](int x, int y, int buttons) {
        frame(x, y, buttons);
        runProgram(program);
    };
    step(20, 20, 0);
    step(20, 20, 1);
    step(20, 20, 0);
    step(20, 20, 2);
    step(20, 20, 0);
    step(70, 70, 0);
    EXPECT_EQ(wintest::notes(), (std::vector<int>{1, 3, 4, 5, 6, 2}));

    // By hand: left codes 0-4, right codes from 5.
    wintest::notes().clear();
    take();
    for (int n : {0, 1, 2, 3, 4, 5, 6, 7}) {
        EXPECT_EQ(windowRegionCallProc("a", n), 1);
        runProgram(program);
    }
    EXPECT_EQ(windowRegionCallProc("none", 0), 0);
    EXPECT_EQ(wintest::notes(), (std::vector<int>{3, 4, 1, 2, 5, 6}));
    EXPECT_EQ(take(), (std::vector<std::string>{"a:0", "a:1", "a:2", "a:3", "a:4"}));

    // A program that ends leaves only the callbacks.
    windowRegionsForgetProgram(program);
    wintest::notes().clear();
    frame(20, 20);
    frame(70, 70);
    runProgram(program);
    EXPECT_TRUE(wintest::notes().empty());
    EXPECT_EQ(take(), (std::vector<std::string>{"a:2", "a:3"}));
}

TEST_F(WinregionTest, TrackingOffAndTrackingNow) {
    windowSelect("left");
    rect("a", 10, 10, 50, 50);
    windowSetMouseTracking(false);
    frame(20, 20);
    EXPECT_TRUE(take().empty());
    windowSetMouseTracking(true);
    frame(20, 20);
    EXPECT_EQ(take(), (std::vector<std::string>{"a:2"}));
    windowTrackMouseNow();
    EXPECT_EQ(take(), (std::vector<std::string>{"a:2"}));
    // Processing one window by hand, at a screen point.
    EXPECT_EQ(windowProcessRegionMouse(left, 90, 90, 0), 1);
    EXPECT_EQ(take(), (std::vector<std::string>{"a:3"}));
    EXPECT_EQ(windowProcessRegionMouse(left, 90, 90, 0), 0);
}

TEST_F(WinregionTest, BuildingNamingAndDeleting) {
    windowSelect("left");
    EXPECT_EQ(windowAddRegionPoint(1, 1, 0), 0);  // nothing begun
    EXPECT_EQ(windowEndRegion(), 0);
    EXPECT_EQ(windowNameRegion("x"), 0);
    rect("a", 0, 0, 10, 10);
    rect("b", 0, 0, 10, 10);
    rect("c", 0, 0, 10, 10);
    WindowSlot* slot = windowSlotAt(left);
    ASSERT_EQ(slot->regions.size(), 3u);
    const int changes = slot->regionChanges;
    EXPECT_EQ(windowDeleteRegion("B"), 1);
    EXPECT_EQ(slot->regionChanges, changes + 1);
    EXPECT_EQ(windowDeleteRegion("b"), 0);
    // The hole is taken by the next region; naming it "a" replaces a.
    ASSERT_EQ(windowBeginRegion(0), 1);
    EXPECT_EQ(slot->buildingRegion, 1);
    EXPECT_EQ(slot->regions[1], nullptr);
    windowAddRegionPoint(5, 5, 0);
    EXPECT_EQ(windowEndRegion(), 1);
    EXPECT_EQ(windowNameRegion("A"), 1);
    EXPECT_EQ(slot->regions[0], nullptr);
    EXPECT_STREQ(slot->regions[1]->name, "A");
    windowSetRegionFlags("a", 2);
    windowSetRegionUserData("a", reinterpret_cast<intptr_t>(slot));
    EXPECT_EQ(regionGetUserData(slot->regions[1]), reinterpret_cast<intptr_t>(slot));
    EXPECT_EQ(windowDeleteRegion(nullptr), 1);
    EXPECT_TRUE(slot->regions.empty());
    EXPECT_EQ(windowRegionExists("c"), 0);
    // Scaled points.
    ASSERT_EQ(windowScale("left", 0, 0, 200, 200), 0);
    windowBeginRegion(1);
    windowAddRegionPoint(10, 20, 1);
    windowAddRegionPoint(10, 20, 0);
    EXPECT_EQ(slot->regions[0]->points[0].x, 20);
    EXPECT_EQ(slot->regions[0]->points[1].y, 20);
}

}  // namespace

// Window buttons driven by the scripted mouse through the input poll:
// replacing, procedures and callbacks, disabling with its sounds, shaped
// buttons, text and the bevels.
#include <string>

#include "png/png_writer.h"
#include "shell/pcx.h"
#include "window_fixture.h"

namespace {

using wintest::WindowFixture;

// Checks the named buttons of a script window by moving and clicking a scripted mouse and looking
// at what comes back. Native callbacks and sounds are recorded in one shared record, while script
// procedures leave numbers in the fixture's notes. Mouse actions take effect when the test calls
// run(), and the procedures they trigger run when the program is run after that, so the order of
// these calls matters. Other tests read the window's button entries directly, for their flags,
// sizes and images, or compare drawn pictures with references.
struct Seen {
    std::vector<std::string> events;
    int press = 0, release = 0, disabled = 0;
};
// The callbacks are plain functions with no object to write to, so the record is global; SetUp
// clears it for each test.
Seen g_seen;

// An entry reads "argument:state", so "5:2" is the button registered with 5 being entered. The
// states are 0 press, 1 release, 2 enter and 3 exit.
void onButton(i32 argument, int state) {
    g_seen.events.push_back(std::to_string(argument) + ":" + std::to_string(state));
}
void pressSound() { ++g_seen.press; }
void releaseSound() { ++g_seen.release; }
void disabledSound() { ++g_seen.disabled; }

class WinbuttonTest : public WindowFixture {
protected:
    static constexpr int kWinX = 100, kWinY = 100;
    void SetUp() override {
        WindowFixture::SetUp();
        g_seen = {};
        // The sounds are set without naming a button, so they also play for buttons that have no
        // callback or procedure.
        windowSetButtonSounds(pressSound, releaseSound, disabledSound);
        index = windowCreate("panel", kWinX, kWinY, 200, 100, 0, 0);
        windowSelect("panel");
        windowFill(0, 0, 0);
        windowRefresh();
    }
    // A screen point of the window.
    void clickAt(int x, int y) { click(kWinX + x, kWinY + y); }
    // The point is still inside the window but clear of the buttons clicked in these tests. Moving
    // there produces the exit event, and the next click then begins with a new enter.
    void away() { moveTo(kWinX + 190, kWinY + 90); }
    // The result points into the window's vector of buttons. Adding or deleting a button can make
    // it invalid, so fetch it again after such a call.
    const WindowButton* button(const char* name) {
        for (const WindowButton& b : windowSlotAt(index)->buttons)
            if (windowNameEquals(b.name, name)) return &b;
        return nullptr;
    }
    int index = -1;
};

TEST_F(WinbuttonTest, AddingAgainReplacesTheButtonAndForgetsItsSettings) {
    ScriptProgram* program = startNotingProgram();
    ASSERT_EQ(windowAddButton("ok", 10, 10, 40, 20, 0), 1);
    // Names match without regard to case: "OK" finds "ok", and "Ok" below replaces it instead of
    // adding a second button.
    const int firstId = windowGetButtonId("OK");
    EXPECT_GT(firstId, 0);
    windowSetButtonCallback("ok", onButton, 7);
    windowSetButtonProcs("ok", program, 1, 2, 3, 4);
    windowSetButtonFlags("ok", 0x100);
    // Setting flags adds bits and keeps the ones already there.
    EXPECT_EQ(button("ok")->flags, kWinButtonAdded | 0x100);

    ASSERT_EQ(windowAddButton("Ok", 60, 50, 30, 15, 0), 1);
    ASSERT_EQ(windowSlotAt(index)->buttons.size(), 1u);
    const WindowButton* b = button("ok");
    EXPECT_EQ(b->x, 60);
    EXPECT_EQ(b->width, 30);
    EXPECT_EQ(b->owner, 0u);
    EXPECT_EQ(b->procs[0], 0);
    EXPECT_EQ(b->callback, nullptr);
    EXPECT_EQ(b->flags, kWinButtonAdded);
    // The entry takes the spelling of the latest call.
    EXPECT_STREQ(b->name, "Ok");
    clickAt(70, 55);
    away();
    run();
    runProgram(program);
    // The click hits the new rectangle, as the sounds show, but the old callback and procedures
    // went with the replaced button.
    EXPECT_TRUE(g_seen.events.empty());
    EXPECT_TRUE(wintest::notes().empty());
    EXPECT_EQ(g_seen.press, 1);
    EXPECT_EQ(g_seen.release, 1);
    // The old platform button is gone; its rectangle no longer answers.
    clickAt(20, 15);
    run();
    EXPECT_EQ(g_seen.press, 1);
}

TEST_F(WinbuttonTest, EventsRunTheProcedureThenTheCallback) {
    ScriptProgram* program = startNotingProgram();
    ASSERT_EQ(windowAddButton("go", 10, 10, 40, 20, 0), 1);
    // Enter, exit, press, release.
    ASSERT_EQ(windowSetButtonProcs("go", program, 1, 2, 3, 4), 1);
    ASSERT_EQ(windowSetButtonCallback("go", onButton, 5), 1);
    // The program runs between the steps: interrupts queued together run
    // latest first.
    auto step = [&](auto action) {
        // Running the program after every single action keeps one interrupt in the queue at a
        // time, so the notes come out in the order of the mouse actions.
        action();
        run();
        runProgram(program);
    };
    step([&] { moveTo(kWinX + 20, kWinY + 20); });
    step([&] { leftDown(); });
    step([&] { leftUp(); });
    step([&] { away(); });
    EXPECT_EQ(g_seen.events, (std::vector<std::string>{"5:2", "5:0", "5:1", "5:3"}));
    // The procedures are passed as enter, exit, press, release, so entering, pressing, releasing
    // and leaving note 1, 3, 4, 2.
    EXPECT_EQ(wintest::notes(), (std::vector<int>{1, 3, 4, 2}));
    EXPECT_EQ(windowSetButtonProcs("missing", program, 1, 2, 3, 4), 0);
    EXPECT_EQ(windowSetButtonRightProcs("go", program, 5, 6), 1);
    EXPECT_EQ(button("go")->rightProcs[1], 6);

    // A program that ends leaves the callback alone.
    windowButtonsForgetProgram(program);
    g_seen.events.clear();
    wintest::notes().clear();
    clickAt(20, 20);
    away();
    run();
    runProgram(program);
    // Enter, press, release and exit still reach the callback, although the procedures no longer
    // run.
    EXPECT_EQ(g_seen.events.size(), 4u);
    EXPECT_TRUE(wintest::notes().empty());
}

// Callbacks that take their button or its window away.
void deleteButtonOnPress(i32, int state) {
    if (state == kButtonStatePress) windowDeleteButton("gone");
}
void deleteWindowOnRelease(i32, int state) {
    if (state == kButtonStateRelease) windowDelete("panel");
}
void deleteWindowOnEnter(i32, int state) {
    if (state == kButtonStateEnter) windowDelete("panel");
}

TEST_F(WinbuttonTest, ACallbackMayDeleteItsButtonOrItsWindow) {
    ASSERT_EQ(windowAddButton("gone", 10, 10, 40, 20, 0), 1);
    ASSERT_EQ(windowSetButtonCallback("gone", deleteButtonOnPress, 0), 1);
    clickAt(20, 20);
    away();
    run();
    // The release and the move away arrive after the button has gone; -1 means that no such button
    // exists.
    EXPECT_EQ(windowGetButtonId("gone"), -1);

    ASSERT_EQ(windowAddButton("close", 10, 10, 40, 20, 0), 1);
    ASSERT_EQ(windowSetButtonCallback("close", deleteWindowOnRelease, 0), 1);
    clickAt(20, 20);
    away();
    run();
    // The deleted window was the selected one, so no window is current.
    EXPECT_EQ(windowGetCurrentId(), -1);

    // Entering a button whose callback deletes the window at once.
    index = windowCreate("panel", kWinX, kWinY, 200, 100, 0, 0);
    windowSelect("panel");
    ASSERT_EQ(windowAddButton("trap", 10, 10, 40, 20, 0), 1);
    ASSERT_EQ(windowSetButtonCallback("trap", deleteWindowOnEnter, 0), 1);
    moveTo(kWinX + 20, kWinY + 20);
    // Handling the move by itself deletes the window on entry, before the press and release are
    // sent to the same place.
    run();
    leftDown();
    run();
    leftUp();
    run();
    EXPECT_EQ(windowGetCurrentId(), -1);
}

TEST_F(WinbuttonTest, ADisabledButtonPlaysOnlyItsSound) {
    ScriptProgram* program = startNotingProgram();
    windowAddButton("b", 10, 10, 40, 20, 0);
    windowSetButtonCallback("b", onButton, 1);
    windowSetButtonProcs("b", program, 1, 2, 3, 4);
    windowEnableButton("b", 0);
    EXPECT_TRUE(button("b")->flags & kWinButtonDisabled);
    clickAt(20, 20);
    away();
    run();
    runProgram(program);
    // Of the whole click only the press makes a sound; entering, releasing and leaving add
    // nothing.
    EXPECT_EQ(g_seen.disabled, 1);
    EXPECT_EQ(g_seen.press + g_seen.release, 0);
    EXPECT_TRUE(g_seen.events.empty());
    EXPECT_TRUE(wintest::notes().empty());

    // Enabling brings the button back with its callback intact, so it need not be set again.
    windowEnableButton("B", 1);
    clickAt(20, 20);
    run();
    EXPECT_EQ(g_seen.disabled, 1);
    EXPECT_EQ(g_seen.press, 1);
    EXPECT_EQ(g_seen.release, 1);
    // The pointer stays on the button, so there is no exit event here.
    EXPECT_EQ(g_seen.events, (std::vector<std::string>{"1:2", "1:0", "1:1"}));
}

TEST_F(WinbuttonTest, AShapedButtonAnswersWhereItsUpPictureIsNotZero) {
    windowAddButton("shape", 10, 10, 40, 20, kWinButtonShaped);
    windowSetButtonCallback("shape", onButton, 9);
    clickAt(15, 15);
    away();
    run();
    EXPECT_TRUE(g_seen.events.empty());  // no pictures: nothing is hit

    // The left half of the up picture is inked.
    std::vector<u8> up(20 * 10, 0), down(20 * 10, 150);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) up[y * 20 + x] = 200;
    putPicture("up.pcx", 20, 10, up);
    putPicture("down.pcx", 20, 10, down);
    // The order is down, up, hover. A picture that cannot be loaded does not make the call fail.
    ASSERT_EQ(windowSetButtonGfx("shape", "down.pcx", "up.pcx", "missing.pcx"), 1);
    EXPECT_TRUE(button("shape")->hover.empty());  // not loaded, skipped
    // 40 is 30 pixels into a button 40 wide, over the zero half; 15 below is 5 pixels in, over the
    // ink.
    clickAt(40, 15);                              // right half
    away();
    run();
    EXPECT_TRUE(g_seen.events.empty());
    clickAt(15, 15);
    away();
    run();
    EXPECT_EQ(g_seen.events, (std::vector<std::string>{"9:2", "9:0", "9:1", "9:3"}));
}

TEST_F(WinbuttonTest, DeletingByNameOrAll) {
    windowAddButton("a", 0, 0, 10, 10, 0);
    windowAddButton("b", 20, 0, 10, 10, 0);
    windowAddButton("c", 40, 0, 10, 10, 0);
    const int bId = windowGetButtonId("b");
    EXPECT_EQ(windowDeleteButton("B"), 1);
    EXPECT_EQ(windowDeleteButton("b"), 0);
    EXPECT_EQ(windowGetButtonId("b"), -1);
    // The platform button is deleted together with the script window's entry.
    EXPECT_EQ(button_get_window(bId), -1);
    ASSERT_EQ(windowSlotAt(index)->buttons.size(), 2u);
    // The remaining buttons keep their order, and "c" moves up from place 2 to 1.
    EXPECT_STREQ(windowSlotAt(index)->buttons[1].name, "c");
    // A null name deletes all the buttons of the window.
    EXPECT_EQ(windowDeleteButton(nullptr), 1);
    EXPECT_TRUE(windowSlotAt(index)->buttons.empty());
    // With no buttons at all the call succeeds for any name, while an unknown name among other
    // buttons gave 0 above.
    EXPECT_EQ(windowDeleteButton("a"), 1);  // no buttons
}

TEST_F(WinbuttonTest, AButtonOutsideItsWindowIsKeptWithoutAPlatformButton) {
    // The platform refuses the rectangle; the script window still keeps
    // the button, so that the calls on it succeed.
    ASSERT_EQ(windowAddButton("edge", 10, 10, 40, 20, 0), 1);
    const int edgeId = windowGetButtonId("edge");
    ASSERT_GT(edgeId, 0);
    // The rectangle would reach 210 by 110 in a window of 200 by 100. The old button is removed
    // first, so its platform id is no longer valid.
    EXPECT_EQ(windowAddButton("edge", 190, 90, 20, 20, 0), 1);  // replaces it
    EXPECT_EQ(button_get_window(edgeId), -1);
    // The name is still in the list, but the id is -1 because no platform button stands behind it.
    EXPECT_EQ(windowGetButtonId("edge"), -1);
    ASSERT_EQ(windowSlotAt(index)->buttons.size(), 1u);
    EXPECT_EQ(button("edge")->x, 190);
    EXPECT_EQ(button("edge")->width, 20);
    EXPECT_TRUE(button("edge")->up.empty());
    EXPECT_EQ(windowSetButtonText("edge", "ab"), 1);
    EXPECT_EQ(windowSetButtonGfx("edge", nullptr, "missing.pcx", nullptr), 1);
    const u8 pixels[4] = {1, 2, 3, 4};
    EXPECT_EQ(windowSetButtonImages("edge", pixels, pixels, pixels, 2, 2, 2), 1);
    EXPECT_TRUE(button("edge")->hover.empty());
    EXPECT_EQ(windowSetButtonCallback("edge", onButton, 1), 1);
    EXPECT_EQ(windowSetButtonFlags("edge", 0x10), 1);
    // Extreme sizes make no images at all, also when the window is resized.
    EXPECT_EQ(windowAddButton("neg", -1, 0, 20, 20, 0), 1);
    // Width times height is far beyond the range of an int, so the size has to be refused before
    // any image is allocated.
    EXPECT_EQ(windowAddButton("huge", 0, 0, 2147483647, 2147483647, kWinButtonShaped), 1);
    EXPECT_TRUE(button("huge")->up.empty());
    ASSERT_EQ(windowResize("panel", kWinX, kWinY, 400, 200), 0);
    EXPECT_TRUE(button("huge")->up.empty());
    // The window doubles, so 190 becomes 380 and the width 40. The button still reaches past the
    // edge at 400 and again gets no platform button.
    EXPECT_EQ(button("edge")->x, 380);
    EXPECT_EQ(windowGetButtonId("edge"), -1);
    EXPECT_EQ(windowDeleteButton("edge"), 1);
    // "neg" and "huge" remain: buttons without a platform button count as entries too.
    EXPECT_EQ(windowSlotAt(index)->buttons.size(), 2u);
}

TEST_F(WinbuttonTest, ButtonsFollowTheScaleAndTheirImagesCanBeReplaced) {
    // 300 / 200 is 1.5, so the 10, 20 and 10 given below are stored as 15, 30 and 15.
    ASSERT_EQ(windowScale("panel", kWinX, kWinY, 300, 150), 0);  // scale 1.5
    ASSERT_EQ(windowAddButton("s", 10, 10, 20, 10, 0), 1);
    const WindowButton* b = button("s");
    EXPECT_EQ(b->x, 15);
    EXPECT_EQ(b->width, 30);
    EXPECT_EQ(b->height, 15);
    std::vector<u8> source(6 * 3);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<u8>(10 + i);
    // The source is 3 by 3 pixels in rows 6 bytes apart, so the first row supplies 10, 11 and 12
    // and its last three bytes are skipped. The image is stretched to the button: column 29 of 30
    // reads source column 29 * 3 / 30 = 2, which is 12.
    ASSERT_EQ(windowSetButtonImages("s", nullptr, source.data(), source.data(), 3, 3, 6), 1);
    ASSERT_FALSE(b->hover.empty());
    EXPECT_EQ(b->up[0], 10);
    EXPECT_EQ(b->up[29], 12);  // the right edge reads the third column
    EXPECT_EQ(b->hover, b->up);
    EXPECT_EQ(windowSetButtonImages("none", nullptr, source.data(), nullptr, 3, 3, 6), 0);
}

TEST_F(WinbuttonTest, BevelsAsReferences) {
    const int sizes[][2] = {{1, 1}, {2, 2}, {3, 3}, {4, 4},  {5, 5},
                            {6, 6}, {2, 7}, {9, 4}, {12, 8}, {40, 20}};
    // Up, down and hover of each size side by side, one size per band.
    const int pictureW = 3 * 42, pictureH = 120;
    // The ten heights add up to 60, and a blank row after each makes 70, so the bands fit in the
    // 120 rows. Each column of 42 holds the widest size, 40, with a gap of 2.
    std::vector<u8> picture(pictureW * pictureH, 0);
    int top = 0;
    for (const auto& s : sizes) {
        const int w = s[0], h = s[1];
        // Filling with 1 tells pixels the bevels leave alone from the zero gaps around the images.
        std::vector<u8> up(w * h, 1), down(w * h, 1), hover(w * h, 1);
        windowDrawBevels(w, h, up.data(), down.data(), hover.data());
        EXPECT_EQ(up, hover);
        const std::vector<u8>* images[] = {&up, &down, &hover};
        for (int i = 0; i < 3; ++i)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    picture[(top + y) * pictureW + i * 42 + x] = (*images[i])[y * w + x];
        top += h + 1;
    }
    ASSERT_LE(top, pictureH);
    EXPECT_MATCHES_REFERENCE("game/window_bevels.png",
                             pngwriter::encodeGrey(picture.data(), pictureW, pictureH, pictureW));
}

TEST_F(WinbuttonTest, TextIsCentredAndAWideTextShowsItsMiddle) {
    useWrapFont();
    windowSetTextColor(1, 1, 1);
    // Colour and flags are window text settings with no button name, so they have to be set before
    // the labels are drawn.
    windowSetTextFlags(kTextFlagShadow);
    windowAddButton("wide", 10, 10, 20, 12, 0);
    windowAddButton("fits", 40, 10, 30, 12, 0);
    windowAddButton("moved", 80, 10, 30, 12, 0);
    ASSERT_EQ(windowSetButtonText("wide", "abcdefgh"), 1);  // 32 pixels in 20
    ASSERT_EQ(windowSetButtonText("fits", "ab"), 1);
    ASSERT_EQ(windowDrawButtonText("moved", "ab", 0, 2, 6, 0), 1);
    EXPECT_EQ(windowSetButtonText("missing", "ab"), 0);
    // Up and down images of the three, one band each.
    const int pictureW = 70, pictureH = 3 * 13;
    // The up image starts at column 0 and the down image at 35, which leaves room for the widest
    // button, 30. A band is 12 rows and a blank one.
    std::vector<u8> picture(pictureW * pictureH, 0);
    int top = 0;
    for (const char* name : {"wide", "fits", "moved"}) {
        const WindowButton* b = button(name);
        for (int y = 0; y < b->height; ++y)
            for (int x = 0; x < b->width; ++x) {
                picture[(top + y) * pictureW + x] = b->up[y * b->width + x];
                picture[(top + y) * pictureW + 35 + x] = b->down[y * b->width + x];
            }
        top += 13;
    }
    EXPECT_MATCHES_REFERENCE("game/window_button_text.png",
                             pngwriter::encodeGrey(picture.data(), pictureW, pictureH, pictureW));
}

// The label goes on the hover picture as on the plain one: a button under
// the pointer keeps its text.
TEST_F(WinbuttonTest, TheHoverPictureShowsTheLabel) {
    useWrapFont();
    windowSetTextColor(1, 1, 1);
    windowAddButton("lit", 10, 10, 30, 12, 0);
    // All three pictures start the same and already have the button's size, so a later difference
    // can only come from the label.
    std::vector<u8> plain(30 * 12, 40);
    ASSERT_EQ(windowSetButtonImages("lit", plain.data(), plain.data(), plain.data(), 30, 12, 30),
              1);
    ASSERT_EQ(windowSetButtonText("lit", "ab"), 1);
    const WindowButton* b = button("lit");
    ASSERT_FALSE(b->hover.empty());
    // Without this check the next one would also pass if the label had been drawn on neither
    // picture.
    EXPECT_NE(b->up, plain);
    EXPECT_EQ(b->hover, b->up);
}

}  // namespace

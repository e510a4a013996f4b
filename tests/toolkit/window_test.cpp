// The script window table: names, the current window, the stack, scales,
// resizing, fills, pictures and clipped block copies.
#include <algorithm>
#include <cstring>
#include <limits>

#include "media/movie.h"
#include "rpf/rpf_writer.h"
#include "shell/pcx.h"
#include "shell/scale.h"
#include "window_fixture.h"

namespace {

using wintest::WindowFixture;

// Keeps the hook calls as text in the order they came, so that one comparison checks order, index
// and name together.
struct HookCalls {
    std::vector<std::string> calls;
};
HookCalls g_hooks;

void onCreate(int index, WindowSlot* slot, u32* flags) {
    g_hooks.calls.push_back("create " + std::to_string(index) + " " + slot->name);
    // Changes the flags through the pointer, which lets a test see that the hook's choice reaches
    // both the slot and the platform window.
    if (std::string(slot->name) == "hidden") *flags |= kWinHidden;
}
void onSelect(int index, WindowSlot* slot) {
    g_hooks.calls.push_back("select " + std::to_string(index) + " " + slot->name);
}
void onDelete(int index, const char* name) {
    g_hooks.calls.push_back("delete " + std::to_string(index) + " " + name);
}
// The size is that of the picture handed in, not of the window: a 10 x 5 picture stretched over a
// 40 x 20 window logs 10x5.
void onDisplay(int index, WindowSlot*, const u8*, int width, int height) {
    g_hooks.calls.push_back("display " + std::to_string(index) + " " + std::to_string(width) + "x" +
                            std::to_string(height));
}

class WindowTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        // The log is global and outlives a test, so it is emptied before each one.
        g_hooks = {};
    }
    int make(const char* name, int w = 100, int h = 60, int x = 10, int y = 10) {
        return windowCreate(name, x, y, w, h, 0, 0);
    }
    // Colour components run from 0 to 31 here, so three times 31 is full white.
    int white() const { return windowRgbIndex(31, 31, 31); }
};

TEST_F(WindowTest, ASameNameInAnyCaseReplacesTheWindowInItsSlot) {
    windowSetHooks(onCreate, onSelect, onDelete, nullptr);
    EXPECT_EQ(make("first"), 0);
    EXPECT_EQ(make("Alpha"), 1);
    ASSERT_EQ(windowSelect("alpha"), 1);
    ASSERT_EQ(windowAddButton("b", 1, 1, 20, 10, 0), 1);
    ASSERT_EQ(windowBeginRegion(0), 1);
    const int oldId = windowGetCurrentId();
    // Drops the calls made by the setup above, so that the comparison below sees just those of the
    // replacement.
    g_hooks = {};

    EXPECT_EQ(windowCreate("ALPHA", 0, 0, 50, 40, 0, 0), 1);
    // The delete hook runs before the create hook and still gets the old spelling. No select is
    // logged, although the replaced window was the current one.
    EXPECT_EQ(g_hooks.calls, (std::vector<std::string>{"delete 1 Alpha", "create 1 ALPHA"}));
    const WindowSlot* slot = windowSlotAt(1);
    EXPECT_STREQ(slot->name, "ALPHA");
    EXPECT_EQ(slot->width, 50);
    EXPECT_TRUE(slot->buttons.empty());
    EXPECT_TRUE(slot->regions.empty());
    // The platform may hand the freed id to the new window, so the old id must either be gone or
    // belong to the new one.
    EXPECT_EQ(wm_get(oldId) == nullptr || slot->windowId == oldId, true);
    // The flags passed on are those the create hook left.
    EXPECT_EQ(slot->flags, kWindowBaseFlags);
    EXPECT_GE(make("hidden"), 0);
    EXPECT_TRUE(windowSlotAt(2)->flags & kWinHidden);
    EXPECT_TRUE(wm_get(windowSlotAt(2)->windowId)->flags & kWinHidden);
}

TEST_F(WindowTest, SixteenWindowsAtMostAndNamesAreCutTo31) {
    // Slots are filled from 0 upwards, which is why each index equals the loop counter.
    for (int i = 0; i < kWindowSlots; ++i)
        EXPECT_EQ(make(("w" + std::to_string(i)).c_str(), 10, 10), i);
    EXPECT_EQ(make("one more", 10, 10), -1);
    EXPECT_EQ(make("W3", 10, 10), 3);  // a name match still works
    EXPECT_EQ(windowDelete("w7"), 1);
    const char* longName = "a window name longer than thirty-one characters";
    // Slot 7 is the only free one after the delete, so the new window must land there.
    EXPECT_EQ(make(longName, 10, 10), 7);
    EXPECT_STREQ(windowSlotAt(7)->name, "a window name longer than thirt");
    // The full name finds the window though the slot holds just its first 31 characters, so the
    // lookup must disregard the rest.
    EXPECT_EQ(windowSelect(longName), 7);
    EXPECT_EQ(windowDelete("nothing"), 0);
    EXPECT_EQ(windowDelete(nullptr), 0);
}

TEST_F(WindowTest, DeletingTheCurrentWindowKeepsItsIndex) {
    windowSetHooks(nullptr, onSelect, nullptr, nullptr);
    make("a");
    make("b");
    // Creating windows selects none of them; until the first select the current index is -1.
    EXPECT_EQ(windowGetCurrent(), -1);
    EXPECT_EQ(windowSelect("B"), 1);
    EXPECT_EQ(windowSelect("b"), 1);  // already current: no hook
    EXPECT_EQ(g_hooks.calls, (std::vector<std::string>{"select 1 b"}));
    EXPECT_EQ(windowSelect("nothing"), -1);
    EXPECT_EQ(windowGetCurrent(), 1);
    // The current index stays 1 although slot 1 is now empty. Code that uses the current window
    // must therefore cope with an index that has no window: the id reads -1, the slot and buffer
    // are null, sizes are 0, and fill and refresh return 0.
    EXPECT_EQ(windowDelete("b"), 1);
    EXPECT_EQ(windowGetCurrent(), 1);
    EXPECT_EQ(windowGetCurrentId(), -1);
    EXPECT_EQ(windowGetCurrentSlot(), nullptr);
    EXPECT_EQ(windowGetWidth(), 0);
    EXPECT_EQ(windowGetBuffer(), nullptr);
    EXPECT_EQ(windowFill(1, 1, 1), 0);
    EXPECT_EQ(windowRefresh(), 0);
    // This call answers 1 or 0, unlike windowSelect, which returns the index or -1. Slot 1 is
    // empty and 16 is one past the last slot, so both are refused.
    EXPECT_EQ(windowSelectIndex(1), 0);
    EXPECT_EQ(windowSelectIndex(16), 0);
    EXPECT_EQ(windowSelectIndex(0), 1);
}

TEST_F(WindowTest, TheStackHoldsAnIndexOnce) {
    // The declarators are evaluated from left to right, so the slots are 0, 1 and 2 in this order.
    const int alpha = make("alpha"), beta = make("beta"), gamma = make("gamma");
    windowSelect("alpha");
    EXPECT_EQ(windowPush("beta"), beta);    // alpha pushed
    EXPECT_EQ(windowPush("gamma"), gamma);  // beta pushed
    windowSelect("alpha");
    // The stack held alpha, beta. Pushing alpha again takes out its older entry and leaves beta,
    // alpha, so the pops give alpha and then beta.
    EXPECT_EQ(windowPush("gamma"), gamma);  // alpha moves to the top
    EXPECT_EQ(windowPop(), alpha);
    EXPECT_EQ(windowPop(), beta);
    EXPECT_EQ(windowPop(), -1);
    // The pop from the empty stack returned -1 but left beta, the last window popped, as the
    // current one.
    EXPECT_EQ(windowGetCurrent(), beta);
    // A failed push pushes nothing; a push with no window current pops -1.
    EXPECT_EQ(windowPush("none"), -1);
    EXPECT_EQ(windowPop(), -1);
}

TEST_F(WindowTest, TheStackIsSixteenDeep) {
    for (int i = 0; i < kWindowSlots; ++i) make(("w" + std::to_string(i)).c_str(), 10, 10);
    // No window is current at first: -1 is pushed, then 0 to 14.
    for (int i = 0; i < kWindowSlots; ++i)
        EXPECT_EQ(windowPush(("w" + std::to_string(i)).c_str()), i);
    // The stack now holds -1 and 0 to 14, which is sixteen entries. A further push is refused as a
    // whole: nothing is stored and window 15 stays current.
    EXPECT_EQ(windowPush("w0"), -1);
    EXPECT_EQ(windowGetCurrent(), 15);
    for (int i = 14; i >= 0; --i) EXPECT_EQ(windowPop(), i);
    EXPECT_EQ(windowPop(), -1);  // the -1 pushed first
    EXPECT_EQ(windowPop(), -1);  // empty
    // Neither the popped -1 nor the empty stack changes the selection, so the last real window
    // popped stays current.
    EXPECT_EQ(windowGetCurrent(), 0);
}

TEST_F(WindowTest, ScalesAreRelativeToTheDesignSize) {
    make("w", 320, 100);
    ASSERT_EQ(windowScale("w", 0, 0, 320, 100), 0);
    EXPECT_FLOAT_EQ(windowSlotAt(0)->scaleX, 1.0f);
    ASSERT_EQ(windowScale("w", 0, 0, 640, 200), 0);
    EXPECT_FLOAT_EQ(windowSlotAt(0)->scaleX, 2.0f);
    // The scale is measured against the width at creation: 480 / 320 is 1.5. Measured against the
    // previous width of 640 it would be 0.75.
    ASSERT_EQ(windowScale("w", 0, 0, 480, 150), 0);
    EXPECT_FLOAT_EQ(windowSlotAt(0)->scaleX, 1.5f);
    EXPECT_FLOAT_EQ(windowSlotAt(0)->scaleY, 1.5f);
    EXPECT_EQ(windowSlotAt(0)->width, 480);

    // Fills take design coordinates: 10, 10, 5 x 5 at 1.5 is 7 x 7 at 15, 15.
    windowSelect("w");
    windowFill(0, 0, 0);
    EXPECT_EQ(windowFillRect(10, 10, 5, 5, 1.0f, 1.0f, 1.0f), 1);
    const u8 black = static_cast<u8>(windowRgbIndex(0, 0, 0));
    ASSERT_NE(black, white());
    // 10 * 1.5 is 15, and 5 * 1.5 is 7.5, cut to 7, so columns and rows 15 to 21 are white. The
    // loop starts two pixels before the square and ends three after it, so that a fill one pixel
    // too large or misplaced shows up.
    for (int y = 13; y < 25; ++y)
        for (int x = 13; x < 25; ++x)
            EXPECT_EQ(pixel(0, x, y), x >= 15 && x < 22 && y >= 15 && y < 22 ? white() : black)
                << x << "," << y;
    // The text cursor is scaled too.
    EXPECT_EQ(windowGotoXY(10, 20), 1);
    EXPECT_EQ(windowSlotAt(0)->cursorX, 15);
    EXPECT_EQ(windowSlotAt(0)->cursorY, 30);
}

TEST_F(WindowTest, ZeroSizesAreRefused) {
    make("w", 100, 50);
    EXPECT_EQ(windowResize("w", 0, 0, 0, 50), -1);
    EXPECT_EQ(windowResize("w", 0, 0, 100, -3), -1);
    EXPECT_EQ(windowScale("w", 0, 0, 0, 0), -1);
    EXPECT_EQ(windowResize("nothing", 0, 0, 10, 10), -1);
    EXPECT_EQ(windowSlotAt(0)->width, 100);
    // Bigger than the screen: the platform window cannot be made.
    EXPECT_EQ(windowResize("w", 0, 0, 5000, 50), -1);
    // The failed resize left the old size in place, so a window must not lose its state before its
    // successor is known to exist.
    EXPECT_EQ(windowSlotAt(0)->width, 100);
}

TEST_F(WindowTest, AResizeRescalesPixelsButtonsAndRegionPoints) {
    make("w", 100, 50);
    windowSelect("w");
    windowFill(0, 0, 0);
    // The white left half gives the picture an edge, so that resampling has something to move.
    windowFillRect(0, 0, 50, 50, 1, 1, 1);
    ASSERT_EQ(windowAddButton("b", 10, 20, 30, 10, 0), 1);
    ASSERT_EQ(windowAddButton("c", 60, 0, 40, 50, 0), 1);
    windowBeginRegion(3);
    windowAddRegionPoint(10, 10, 0);
    windowAddRegionPoint(30, 10, 0);
    windowAddRegionPoint(30, 25, 0);
    windowEndRegion();
    windowNameRegion("r");
    // Taken after the buttons were added and before the resize, as this is the source the resized
    // pixels are computed from.
    const std::vector<u8> before = buffer(0);

    ASSERT_EQ(windowResize("w", 5, 5, 150, 75), 0);
    const WindowSlot* slot = windowSlotAt(0);
    EXPECT_EQ(slot->width, 150);
    // Both sides grow by 1.5, yet the scale stays 1: a resize converts the stored coordinates once
    // and does not go on scaling later ones, as windowScale does.
    EXPECT_FLOAT_EQ(slot->scaleX, 1.0f);
    ASSERT_EQ(slot->buttons.size(), 2u);
    const WindowButton& b = slot->buttons[0];
    EXPECT_EQ(b.x, 15);
    EXPECT_EQ(b.y, 30);
    EXPECT_EQ(b.width, 45);
    EXPECT_EQ(b.height, 15);
    EXPECT_EQ(slot->buttons[1].x, 90);
    EXPECT_EQ(slot->buttons[1].width, 60);
    // The buttons must be attached to the slot's present platform window.
    EXPECT_EQ(button_get_window(b.buttonId), slot->windowId);
    const Region* r = slot->regions[0];
    // Three points were added and four are stored, so a loop over the points must go by the
    // region's own count.
    ASSERT_EQ(r->pointCount, 4);
    EXPECT_EQ(r->points[1].x, 45);
    EXPECT_EQ(r->points[2].y, 37);  // 25 * 75 / 50, truncated
    // The bounds follow the points: the largest x is 30 * 1.5 = 45 and the smallest y is 10 * 1.5
    // = 15.
    EXPECT_EQ(r->maxX, 45);
    EXPECT_EQ(r->minY, 15);
    // The pixels are resampled; the buttons drew fresh bevels over them.
    std::vector<u8> expected(150 * 75);
    windowScaleImage(expected.data(), 150, 75, before.data(), 100, 50);
    // Both points compared lie outside the buttons, which cover columns 15 to 59 in rows 30 to 44,
    // and columns 90 to 149. Inside them the bevels would hide the resampled picture.
    EXPECT_EQ(pixel(0, 5, 5), expected[5 * 150 + 5]);
    EXPECT_EQ(pixel(0, 80, 70), expected[70 * 150 + 80]);
    std::vector<u8> up(45 * 15), down(45 * 15);
    windowDrawBevels(45, 15, up.data(), down.data(), nullptr);
    EXPECT_EQ(b.up, up);
    // Window row 31 is the button's second row, as its top is at 30, and that row starts at byte
    // 45 of the 45-wide bevel image.
    for (int x = 0; x < 45; ++x) EXPECT_EQ(pixel(0, 15 + x, 31), up[45 + x]);
}

TEST_F(WindowTest, PicturesOfTheWindowsSizeAreCopiedOthersResampled) {
    windowSetHooks(nullptr, nullptr, nullptr, onDisplay);
    make("w", 40, 20);
    windowSelect("w");
    std::vector<u8> same(40 * 20), small(10 * 5);
    // The values wrap at 256 but neighbours always differ by 7, so a shifted row or column cannot
    // pass for the right one.
    for (size_t i = 0; i < same.size(); ++i) same[i] = static_cast<u8>(i * 7);
    for (size_t i = 0; i < small.size(); ++i) small[i] = static_cast<u8>(i + 1);
    EXPECT_EQ(windowDrawPicture(same.data(), 40, 20, 40), 1);
    EXPECT_EQ(buffer(0), same);
    EXPECT_EQ(windowDrawPicture(small.data(), 10, 5, 10), 1);
    std::vector<u8> expected(40 * 20);
    windowScaleImage(expected.data(), 40, 20, small.data(), 10, 5);
    EXPECT_EQ(buffer(0), expected);
    // Another pitch: the left 10 x 5 block of a 40-wide picture.
    EXPECT_EQ(windowDrawPicture(same.data(), 10, 5, 40), 1);
    windowScaleBlit(expected.data(), 40, 20, 40, same.data(), 10, 5, 40);
    EXPECT_EQ(buffer(0), expected);
    EXPECT_EQ(g_hooks.calls,
              (std::vector<std::string>{"display 0 40x20", "display 0 10x5", "display 0 10x5"}));

    // Through the picture loader.
    std::vector<u8> pixels(40 * 20);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<u8>(i % 200);
    putPicture("pic.pcx", 40, 20, pixels);
    // The raw call keeps the file's indices, so the window must equal the pixels as written.
    EXPECT_EQ(windowDisplayRaw("pic.pcx"), 1);
    EXPECT_EQ(buffer(0), pixels);
    EXPECT_EQ(windowDisplay("pic.pcx"), 1);
    u8 table[256];
    // The table is built from the palette the loader holds now, so this must come after the
    // picture was displayed and before another is loaded.
    pictureBuildRemapTable(pictureGetPalette(), color_inverse_map, table);
    for (size_t i = 0; i < pixels.size(); ++i)
        EXPECT_EQ(buffer(0)[i], pixels[i] ? table[pixels[i]] : 0);
    EXPECT_EQ(windowDisplay("missing.pcx"), 0);
    EXPECT_EQ(windowDisplayRawPicture("missing.pcx"), 0);
}

TEST_F(WindowTest, BlocksAreClippedToTheWindowAndTheSource) {
    make("w", 30, 20);
    windowSelect("w");
    windowFill(0, 0, 0);
    const std::vector<u8> blank = buffer(0);
    std::vector<u8> source(8 * 6);
    // The 48 pixels get the distinct values 100 to 147, so each pixel in the window tells which
    // source pixel it came from.
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<u8>(100 + i);

    // Far outside: nothing is written (asan watches the buffers).
    for (int x : {-100000, -8, 30, 2000000000})
        for (int y : {-2000000000, -6, 20, 100000}) {
            // A copy that is clipped away entirely still counts as success and returns 1.
            EXPECT_EQ(windowBlitAt(source.data(), 8, 6, x, y, 8, 6), 1);
            EXPECT_EQ(windowBlitTransparentAt(source.data(), 8, 6, x, y, 8, 6), 1);
            // At -8, -6 this 16 x 12 copy reaches 8 x 6 pixels into the window. The copy after the
            // loops covers exactly that corner, so the comparison with a blank window holds.
            EXPECT_EQ(windowBlitScaledAt(source.data(), 8, 6, x, y, 16, 12), 1);
        }
    EXPECT_EQ(windowBlitAt(source.data(), 8, 6, 0, 0, 100000, 100000), 1);  // cut to the source
    std::vector<u8> expected = blank;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) expected[y * 30 + x] = source[y * 8 + x];
    EXPECT_EQ(buffer(0), expected);

    // Over the top-left and bottom-right corners.
    windowFill(0, 0, 0);
    windowBlitAt(source.data(), 8, 6, -3, -2, 8, 6);
    windowBlitAt(source.data(), 8, 6, 26, 17, 8, 6);
    expected = blank;
    // At -3, -2 the first three columns and two rows are cut off, which leaves 5 x 4 pixels
    // starting at source pixel 3, 2.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) expected[y * 30 + x] = source[(y + 2) * 8 + x + 3];
    // From 26, 17 there is room for 4 columns and 3 rows in the 30 x 20 window, taken from the
    // source's top-left corner.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) expected[(17 + y) * 30 + 26 + x] = source[y * 8 + x];
    EXPECT_EQ(buffer(0), expected);

    // A scaled copy partly outside writes the same pixels as the whole
    // copy would, inside the window only.
    windowFill(0, 0, 0);
    windowBlitScaledAt(source.data(), 8, 6, 20, -5, 20, 15);
    std::vector<u8> whole(20 * 15);
    windowScaleImage(whole.data(), 20, 15, source.data(), 8, 6);
    expected = blank;
    // Of the 20 x 15 copy at 20, -5 the window shows columns 0 to 9 and rows 5 to 14. Sampling
    // must go by the full target size; stretching the source over the visible part alone would
    // give other pixels.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) expected[y * 30 + 20 + x] = whole[(y + 5) * 20 + x];
    EXPECT_EQ(buffer(0), expected);
    windowFill(0, 0, 0);
    windowBlitScaledAt(source.data(), 8, 6, 2, 3, 20, 15);
    expected = blank;
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 20; ++x) expected[(y + 3) * 30 + 2 + x] = whole[y * 20 + x];
    EXPECT_EQ(buffer(0), expected);

    // Pictures placed partly outside.
    putPicture("p.pcx", 8, 6, source);
    windowFill(0, 0, 0);
    // The picture would end at column 33 and row 22, so both sides are cut at 30 and 20.
    EXPECT_EQ(windowDrawPictureAt("p.pcx", 25, 16, 50, 50), 1);
    EXPECT_EQ(windowDrawPictureScaledAt("p.pcx", -1000, -1000, 5000, 5000), 1);
    // A file that cannot be loaded returns 0, unlike one that is merely clipped.
    EXPECT_EQ(windowDrawPictureAt("missing.pcx", 0, 0, 5, 5), 0);
    // Fills far outside or with extreme sizes.
    EXPECT_EQ(windowFillRect(-2147483647, -2147483647, 2147483647, 2147483647, 1, 1, 1), 1);
    // Here x + width is beyond the range of int, so the right edge cannot be formed by a plain int
    // addition before clipping.
    EXPECT_EQ(windowFillRect(2147483647, 0, 2147483647, 5, 1, 1, 1), 1);
}

TEST_F(WindowTest, ColoursFromFractionsAreHeldToTheirRange) {
    make("w", 10, 10);
    windowSelect("w");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 2 is held to 31 and -1 to 0. NaN fails every ordered comparison, so range checks alone can
    // let it through; it has to end up as 0.
    EXPECT_EQ(windowFill(2.0f, -1.0f, nan), 1);
    EXPECT_EQ(pixel(0, 5, 5), windowRgbIndex(31, 0, 0));
    // 0.5 * 31 is 15.5, and the fraction is dropped, not rounded.
    EXPECT_EQ(windowFractionComponent(0.5f), 15);
    EXPECT_EQ(windowFractionComponent(1.0f), 31);
}

// An aborted movie ends at the player's next step.
TEST_F(WindowTest, AnAbortedMovieEndsAtItsNextStep) {
    // Three shown frames come before the end mark, so a stop after a single step is due to the
    // abort and not to the movie's own end.
    dir.write("intro.rpf", rpfwriter::build({{0,
                                              {rpfwriter::show(), rpfwriter::show(),
                                               rpfwriter::show(), rpfwriter::endMovie()}}}));
    make("w", 40, 30);
    windowSelect("w");
    windowAbortMovie();  // nothing plays: nothing happens
    ASSERT_EQ(windowPlayMovie("intro.rpf"), 1);
    EXPECT_EQ(windowMovieRunning(), 1);
    windowAbortMovie();
    EXPECT_EQ(windowMovieRunning(), 1);  // until the next step
    movieStep();
    EXPECT_EQ(windowMovieRunning(), 0);
}

TEST_F(WindowTest, GettersAndRefreshesOfTheCurrentWindow) {
    make("w", 40, 30, 100, 50);
    // Before a window is selected the getters answer 0.
    EXPECT_EQ(windowGetX(), 0);
    windowSelect("w");
    EXPECT_EQ(windowGetX(), 100);
    EXPECT_EQ(windowGetY(), 50);
    EXPECT_EQ(windowGetHeight(), 30);
    EXPECT_EQ(windowGetScreenWidth(), 800);
    EXPECT_EQ(windowGetScreenHeight(), 600);
    windowFill(1, 1, 1);
    EXPECT_EQ(windowRefresh(), 1);
    // The window stands at 100, 50, so this is its pixel 10, 10. It reaches the screen through the
    // refresh above.
    EXPECT_EQ(screenAt(110, 60), white());
    EXPECT_EQ(windowRaise(), 1);
    EXPECT_EQ(windowRefreshRectOf(0, 0, 0, 5, 5), 1);
    // This call takes a slot index and works without a selection; slot 3 holds no window and gives
    // 0.
    EXPECT_EQ(windowRefreshRectOf(3, 0, 0, 5, 5), 0);
    EXPECT_EQ(windowPlayMovie("intro.rpf"), 0);  // no such movie
    EXPECT_EQ(windowMovieRunning(), 0);
}

}  // namespace

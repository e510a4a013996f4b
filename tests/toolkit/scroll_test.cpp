// Scroll devices: steps and limits as a table, the thumb formulas' edges,
// and the mouse and key repeats on the fake clock.
#include <string>
#include <utility>
#include <vector>

#include "toolkit/scroll.h"
#include "window_fixture.h"

namespace {

using wintest::WindowFixture;

// The callbacks are plain functions without a context argument, so what they record and the device
// they read must be globals. SetUp() renews both for each test.
std::vector<std::pair<u32, int>> g_changes;  // (time, position)
host::headless::Devices* g_dev = nullptr;
void onChanged(int position) { g_changes.push_back({g_dev->clock.now(), position}); }

// A vertical bar in a 100 x 200 window placed at (100, 100). In window rows the up arrow covers 10
// to 26, the track 30 to 129 and the down arrow 135 to 151. The thumb is 14 rows long, which
// leaves it 100 - 14 = 86 rows of travel.
class ScrollTest : public WindowFixture {
protected:
    static constexpr int kWinX = 100, kWinY = 100;
    void SetUp() override {
        WindowFixture::SetUp();
        g_dev = dev;
        g_changes.clear();
        windowCreate("bar", kWinX, kWinY, 100, 200, 0, 0);
        windowSelect("bar");
        d = scrollCreate();
        scrollSetFlags(d, kScrollVertical);
        scrollSetRect(d, 10, 30, 14, 100);
        // Each picture has one flat value, so a single pixel tells which was drawn: 60 for a
        // released arrow, 90 for a pressed one, 200 for the thumb.
        const std::vector<u8> up(14 * 17, 60), pressed(14 * 17, 90), thumb(14 * 14, 200);
        scrollSetUpButton(d, up.data(), pressed.data(), 10, 10, 14, 17, 14);
        scrollSetDownButton(d, up.data(), pressed.data(), 10, 135, 14, 17, 14);
        scrollSetThumb(d, thumb.data(), 14, 14, 14);
        // Positions run from 0 to 10 inclusive, and a page is 5.
        scrollSetRange(d, 10, 5);
        scrollSetCallbacks(d, onChanged, nullptr, nullptr);
    }
    void TearDown() override {
        scrollDestroy(d);
        WindowFixture::TearDown();
    }
    // One poll `ms` after the last (by default late enough to be acted
    // on), the hot spot at a point of the window.
    int frame(int x, int y, int buttons, u32 ms = 40) {
        dev->clock.advance(ms);
        // The mouse works in screen coordinates, so the window's origin is added to the point.
        mouse_set_position(kWinX + x, kWinY + y);
        mouse_apply(0, 0, buttons);
        return scrollPollMouse(d);
    }
    int position() const { return d->position; }
    ScrollDevice* d = nullptr;
};

// A limit of -1 means none, and the range then bounds the step. The result is 1 only if the
// position changed, so Up at 0 gives 0. The allowed mask is tested by key group, and a vertical
// bar ignores Left even when arrows are allowed.
TEST_F(ScrollTest, KeysAndLimitsAsATable) {
    struct Case {
        const char* what;
        int minimum, maximum;
        int from;
        int key;
        int allowed;
        int to;
        int result;
    } cases[] = {
        {"page down to the range", -1, -1, 8, keycode::kPageDown, kScrollPageKeys, 10, 1},
        {"page up to 0", -1, -1, 3, keycode::kPageUp, kScrollPageKeys, 0, 1},
        {"page keys not allowed", -1, -1, 3, keycode::kPageUp, kScrollArrowKeys, 3, 0},
        {"down one", -1, -1, 3, keycode::kDown, kScrollArrowKeys, 4, 1},
        {"left is not for a vertical bar", -1, -1, 3, keycode::kLeft, kScrollArrowKeys, 3, 0},
        {"up at 0", -1, -1, 0, keycode::kUp, kScrollArrowKeys, 0, 0},
        {"end to the maximum", 2, 7, 4, keycode::kEnd, kScrollHomeEndKeys, 7, 1},
        {"home to the minimum", 2, 7, 4, keycode::kHome, kScrollHomeEndKeys, 2, 1},
        {"end without a maximum", -1, -1, 4, keycode::kEnd, kScrollHomeEndKeys, 10, 1},
        {"page down stops at the maximum", 2, 7, 6, keycode::kPageDown, kScrollPageKeys, 7, 1},
        {"another key", -1, -1, 4, 'a', 0xFF, 4, 0},
        {"up below the minimum goes to the minimum", 2, 7, 1, keycode::kUp, kScrollArrowKeys, 2, 1},
        {"home before any position goes to 0", -1, -1, -1, keycode::kHome, kScrollHomeEndKeys, 0,
         1},
        {"down above the maximum", 2, 7, 8, keycode::kDown, kScrollArrowKeys, 8, 0},
    };
    for (const Case& c : cases) {
        scrollSetLimits(d, c.minimum, c.maximum);
        // Written directly because scrollSetPosition() would clamp it, and some rows start outside
        // the limits: 1 below a minimum of 2, 8 above a maximum of 7.
        d->position = c.from;
        // Otherwise the key of the previous row would still count as held, and its repeat delay
        // could swallow this press.
        d->keyHeld = 0;
        EXPECT_EQ(scrollHandleKey(d, c.key, c.allowed), c.result) << c.what;
        EXPECT_EQ(position(), c.to) << c.what;
    }
    scrollSetLimits(d, 2, 7);
    scrollSetPosition(d, 9);
    EXPECT_EQ(position(), 7);
    scrollSetPosition(d, -4);
    EXPECT_EQ(position(), 2);
    EXPECT_EQ(scrollGetCurrent(), d);
}

TEST_F(ScrollTest, TheThumbFollowsThePosition) {
    scrollSetPosition(d, 5);  // track 100, thumb 14: offset 43
    // Offset = position * travel / range = 5 * 86 / 10 = 43.
    EXPECT_EQ(d->thumbOffset, 43);
    EXPECT_EQ(pixel(0, 12, 30 + 43), 200);
    EXPECT_EQ(pixel(0, 12, 30 + 42), windowRgbIndex(0, 0, 0));
    // The inverse of the formula above: 43 * 10 / 86 = 5.
    EXPECT_EQ(scrollPosFromThumb(d, 43), 5);
    // The hit test takes screen coordinates. The thumb covers rows 73 to 86, so 40 lies before it,
    // 80 on it, and 87 is the first row after it.
    EXPECT_EQ(scrollHitTest(d, kWinX + 12, kWinY + 40), kScrollBeforeThumb);
    EXPECT_EQ(scrollHitTest(d, kWinX + 12, kWinY + 80), kScrollThumb);
    EXPECT_EQ(scrollHitTest(d, kWinX + 12, kWinY + 87), kScrollAfterThumb);
    EXPECT_EQ(scrollHitTest(d, kWinX + 12, kWinY + 12), kScrollUpArrow);
    EXPECT_EQ(scrollHitTest(d, kWinX + 12, kWinY + 140), kScrollDownArrow);
    EXPECT_EQ(scrollHitTest(d, kWinX + 50, kWinY + 50), kScrollNothing);
}

// The thumb formulas divide by the range in one direction and by the thumb's travel in the other.
// Each divisor is made zero in turn.
TEST_F(ScrollTest, ARangeOfZeroOrAThumbAsLongAsTheTrackDividesNothing) {
    scrollSetRange(d, 0, 5);
    scrollSetPosition(d, 0);
    EXPECT_EQ(d->thumbOffset, 0);
    EXPECT_EQ(scrollHandleKey(d, keycode::kDown, kScrollArrowKeys), 0);
    EXPECT_EQ(scrollPollMouse(d), 0);  // the mouse needs a range
    scrollSetRange(d, 10, 5);
    const std::vector<u8> thumb(14 * 100, 200);
    // A thumb of 100 rows on a track of 100 has no travel. The thumb then stays at offset 0 and
    // cannot choose a position, yet the keys still step.
    scrollSetThumb(d, thumb.data(), 14, 100, 14);
    scrollSetPosition(d, 6);
    EXPECT_EQ(d->thumbOffset, 0);
    EXPECT_EQ(scrollPosFromThumb(d, 30), 6);  // keeps its value
    // Key -1 says that no key is down. It ends the press made above, so the next Down counts as a
    // new one and steps at once.
    scrollHandleKey(d, -1, kScrollArrowKeys);
    EXPECT_EQ(scrollHandleKey(d, keycode::kDown, kScrollArrowKeys), 1);
    EXPECT_EQ(position(), 7);
}

TEST_F(ScrollTest, HoldingAnArrowStepsAtThePressThenFromHalfASecond) {
    scrollSetPosition(d, 0);
    g_changes.clear();
    int acted = 0;
    u32 pressedAt = 0;
    for (int i = 0; i < 120; ++i) {  // 1.2 s of polls every 10 ms
        // Polling every 10 ms is faster than the device acts, so the test sees both the polls that
        // are ignored and the ones that step.
        const int result = frame(15, 140, 1, 10);
        if (result && !pressedAt) pressedAt = dev->clock.now();
        acted += result;
    }
    ASSERT_GE(g_changes.size(), 3u);
    EXPECT_EQ(g_changes[0].first, pressedAt);
    // The second step has to wait out the repeat delay, so that a short click moves by one only.
    EXPECT_GE(g_changes[1].first, pressedAt + 500);
    for (size_t i = 1; i < g_changes.size(); ++i) {
        EXPECT_EQ(g_changes[i].second, static_cast<int>(i) + 1);
        // The gap between the first two steps is the half-second delay checked above; only later
        // gaps follow the poll interval.
        if (i > 1) {
            EXPECT_GE(g_changes[i].first - g_changes[i - 1].first, kScrollPollMs);
        }
    }
    EXPECT_LT(acted, 120 / 3 + 1);  // at most one acted poll per 33 ms
    EXPECT_EQ(d->downDrawnPressed, 1);
    // The default 40 ms matters here: a poll that came too early would be ignored and the arrow
    // would stay drawn pressed.
    frame(15, 140, 0);
    EXPECT_EQ(d->downDrawnPressed, 0);
}

TEST_F(ScrollTest, AKeyHeldRepeatsFromHalfASecondAndMinusOneRestartsTheDelay) {
    scrollSetPosition(d, 0);
    // Asks first and advances the clock afterwards, so hold(500) calls at 0 to 490 ms and the
    // following hold(40) at 500 to 530 ms. All four of those step, since keys, unlike the mouse,
    // have no minimum gap between repeats.
    auto hold = [&](int ms) {
        int steps = 0;
        for (int t = 0; t < ms; t += 10) {
            steps += scrollHandleKey(d, keycode::kDown, kScrollArrowKeys);
            dev->clock.advance(10);
        }
        return steps;
    };
    EXPECT_EQ(hold(500), 1);  // at once, then nothing before 500 ms
    EXPECT_EQ(hold(40), 4);   // from then on at every press (to the range)
    EXPECT_EQ(position(), 5);
    EXPECT_EQ(scrollHandleKey(d, -1, kScrollArrowKeys), 0);
    // Steps once, to 6, and leaves Down held, which is what makes the End below fail.
    EXPECT_EQ(hold(100), 1);
    // Home and End only while no key is held.
    EXPECT_EQ(scrollHandleKey(d, keycode::kEnd, kScrollHomeEndKeys), 0);
    // The release works even with no keys allowed.
    scrollHandleKey(d, -1, 0);
    EXPECT_EQ(scrollHandleKey(d, keycode::kEnd, kScrollHomeEndKeys), 1);
    EXPECT_EQ(position(), 10);
}

TEST_F(ScrollTest, DraggingPastEitherEnd) {
    scrollSetPosition(d, 5);  // thumb at 30 + 43
    // A poll with the button up comes first, so that the next one is seen as a fresh press on the
    // thumb.
    frame(15, 80, 0);
    frame(15, 80, 1);  // grabs the thumb 7 pixels into it
    // Row 80 less the thumb's top at 30 + 43 = 73. Keeping this distance stops the thumb from
    // jumping to the pointer when it is grabbed.
    EXPECT_EQ(d->grabOffset, 7);
    // Row 250 is below the window itself: a drag goes on wherever the pointer moves, and the
    // position stops at the end of the range.
    frame(15, 250, 1);
    EXPECT_EQ(position(), 10);
    // 80 - 7 - 30 gives offset 43 again, hence position 5.
    frame(15, 80, 1);  // back: the thumb snaps to a position
    EXPECT_EQ(position(), 5);
    EXPECT_EQ(d->thumbOffset, 43);
    frame(15, 5, 1);
    EXPECT_EQ(position(), 0);
    // Limits set during a drag take effect at once and are tighter than the range: the same
    // movement now ends at 8 and 2.
    scrollSetLimits(d, 2, 8);
    frame(15, 250, 1);
    EXPECT_EQ(position(), 8);
    frame(15, 0, 1);
    EXPECT_EQ(position(), 2);
    // A disabled device ignores everything.
    d->disabled = 1;
    EXPECT_EQ(scrollPollMouse(d), 0);
    scrollSetPosition(d, 5);
    EXPECT_EQ(position(), 2);
}

std::vector<int> g_offsets;
// The callback gets only the position, so it finds the device through scrollGetCurrent() and notes
// the thumb offset as it is at that moment.
void onChangedOffset(int) { g_offsets.push_back(scrollGetCurrent()->thumbOffset); }

TEST_F(ScrollTest, ADraggedThumbHasItsNewPlaceWhenTheChangeIsReported) {
    scrollSetPosition(d, 5);  // thumb at 30 + 43
    scrollSetCallbacks(d, onChangedOffset, nullptr, nullptr);
    g_offsets.clear();
    frame(15, 80, 0);
    frame(15, 80, 1);
    frame(15, 250, 1);  // past the end: position 10, thumb at 86
    frame(15, 0, 1);    // before the start: position 0, thumb at 0
    // Exactly two entries: grabbing the thumb reports no change. An offset updated after the
    // callback would show up here as the previous one, 43 first.
    EXPECT_EQ(g_offsets, (std::vector<int>{86, 0}));
}

// What the window showed at the down arrow each time a rectangle was
// refreshed: (rectangle's y, pixel at the down arrow).
std::vector<std::pair<int, int>> g_refreshes;
int g_barWindow = -1;
void onRefresh(int, int y, int, int) {
    // The window is 100 pixels wide, so this index is column 10 of row 135, the top-left pixel of
    // the down arrow. If the window no longer exists, -1 is recorded.
    g_refreshes.push_back({y, windowSlotAt(g_barWindow) ? windowGetBuffer()[135 * 100 + 10] : -1});
}

TEST_F(ScrollTest, BothArrowsAreDrawnBeforeEitherIsRefreshed) {
    g_barWindow = windowGetCurrent();
    g_refreshes.clear();
    scrollSetCallbacks(d, nullptr, nullptr, onRefresh);
    // Draws the up arrow pressed and the down arrow released. The expected pixel is the down
    // arrow's released value, 60, already at the first refresh, the one for the rectangle at y 10.
    scrollDrawButtons(d, 1, 0);
    EXPECT_EQ(g_refreshes, (std::vector<std::pair<int, int>>{{10, 60}, {135, 60}}));
    EXPECT_EQ(d->upDrawnPressed, 1);
    EXPECT_EQ(d->downDrawnPressed, 0);
}

TEST_F(ScrollTest, PicturesByName) {
    std::vector<u8> arrow(14 * 17, 70), thumb(12 * 10, 150);
    putPicture("up.pcx", 14, 17, arrow);
    putPicture("thumb.pcx", 12, 10, thumb);
    // A null name leaves that picture out, while a name that cannot be loaded leaves an empty
    // picture; neither stops the others from loading.
    scrollLoadImages(d, nullptr, "up.pcx", 40, 50, nullptr, "missing.pcx", 1, 2, "thumb.pcx");
    EXPECT_EQ(d->up.x, 40);
    EXPECT_EQ(d->up.height, 17);
    EXPECT_EQ(d->thumbWidth, 12);
    EXPECT_EQ(d->thumbHeight, 10);
    // Loading leaves the device without a position, the state from which Home goes to 0 in the key
    // table.
    EXPECT_EQ(d->position, -1);
    EXPECT_TRUE(d->downImage.empty());
    EXPECT_EQ(d->down.x, 1);  // the rectangle takes the position, the missing picture no size
    EXPECT_EQ(d->down.width, 0);
    // Drawing must cope with the empty down picture. The up arrow now starts at (40, 50), so (45,
    // 55) falls inside it.
    scrollDrawButtons(d, 0, 0);
    EXPECT_NE(pixel(0, 45, 55), windowRgbIndex(0, 0, 0));
}

}  // namespace

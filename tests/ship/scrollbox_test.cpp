// Slider boxes: the vertical box's reversed positions and its fill, the
// limits of a resource that is off, upper and lower limits both ways, and
// the erase after the window was resized or deleted.
#include <vector>

#include "ship/bridge/scrollbox.h"
#include "ship/core/resource.h"
#include "toolkit/scroll.h"
#include "toolkit/window_fixture.h"

namespace {

using wintest::WindowFixture;

constexpr u8 kBoxBackground = 50;
constexpr u8 kThumb = 200;
constexpr u8 kFillTop = 120;     // the fill picture's first row
constexpr u8 kFillBottom = 140;  // its other rows
constexpr int kFillW = 8, kFillH = 60;

// The content as the size callback reports it; the position callback
// moves it, as a resource's level follows its slider.
struct Content {
    int position = 0;
    int range = 100;
    int upper = 100;
    int lower = 0;
    std::vector<int> moves;
} g_content;

int sizeOf(ShipResource*, i32* word1, i32* word2, i32* range, i32* upper, i32* lower) {
    *word1 = *word2 = 0;
    *range = g_content.range;
    *upper = g_content.upper;
    *lower = g_content.lower;
    return g_content.position;
}

void moved(ShipResource*, int position) {
    g_content.position = position;
    g_content.moves.push_back(position);
}

class ScrollBoxTest : public WindowFixture {
protected:
    static constexpr int kWinX = 100, kWinY = 100;
    static constexpr int kBoxX = 20, kBoxY = 10, kLong = 100, kWide = 14;
    void SetUp() override {
        WindowFixture::SetUp();
        g_content = Content{};
        resource.flags = kResOn;
        windowCreate("engineering", kWinX, kWinY, 200, 160, 0, 0);
        windowSelect("engineering");
        thumb.assign(kWide * 10, kThumb);
        fill.assign(static_cast<size_t>(kFillW) * kFillH, kFillBottom);
        std::fill(fill.begin(), fill.begin() + kFillW, kFillTop);
        background.assign(static_cast<size_t>(kLong) * kLong, kBoxBackground);
    }
    void TearDown() override {
        destroyScrollBox(box);
        WindowFixture::TearDown();
    }

    void make(u8 flags) {
        const bool vertical = flags & kScrollBoxVertical;
        const int w = vertical ? kWide : kLong, h = vertical ? kLong : kWide;
        const int thumbW = vertical ? kWide : 10, thumbH = vertical ? 10 : kWide;
        box = createScrollBox(&resource, kBoxX, kBoxY, w, h, flags, thumb.data(), thumbW, thumbH, 0,
                              fill.data(), kFillW, vertical ? kFillH : kWide - 4, kFillW,
                              background.data(), kLong, sizeOf, moved);
        ASSERT_NE(box, nullptr);
    }

    // One pass of the owner's loop with the mouse at a point of the window.
    int pass(int x, int y, int buttons) {
        dev->clock.advance(40);
        mouse_set_position(kWinX + x, kWinY + y);
        mouse_apply(0, 0, buttons);
        return updateScrollBox(box);
    }
    int devicePosition() const { return box->device->position; }

    ShipResource resource{};
    ScrollBox* box = nullptr;
    std::vector<u8> thumb, fill, background;
};

TEST_F(ScrollBoxTest, AVerticalBoxAtItsTopShowsTheWholeFill) {
    g_content.position = 100;
    make(kScrollBoxVertical);
    EXPECT_EQ(box->fillLength, 0);  // device position 0
    updateScrollBox(box);
    scrollDrawThumb(box->device);
    EXPECT_EQ(devicePosition(), 0);
    EXPECT_EQ(box->device->thumbOffset, 0);
    EXPECT_EQ(pixel(0, kBoxX + 1, kBoxY), kThumb);  // the thumb on top
    // The fill is centred: (14 - 8) / 2 across, (100 - 60) / 2 down; all of
    // it shows, from its first row.
    EXPECT_EQ(pixel(0, kBoxX + 3, kBoxY + 20), kFillTop);
    EXPECT_EQ(pixel(0, kBoxX + 3, kBoxY + 79), kFillBottom);
    EXPECT_EQ(pixel(0, kBoxX + 3, kBoxY + 80), kBoxBackground);
    EXPECT_EQ(pixel(0, kBoxX + 2, kBoxY + 50), kBoxBackground);

    // Half way: the fill shows from row 50 of the box's length down.
    g_content.position = 50;
    updateScrollBox(box);
    EXPECT_EQ(devicePosition(), 50);
    EXPECT_EQ(box->fillLength, 50);
    EXPECT_EQ(pixel(0, kBoxX + 3, kBoxY + 20 + 49), kBoxBackground);
    EXPECT_EQ(pixel(0, kBoxX + 3, kBoxY + 20 + 50), kFillBottom);
    ASSERT_FALSE(g_content.moves.empty());
    EXPECT_EQ(g_content.moves.back(), 50);  // told in the content's positions
}

TEST_F(ScrollBoxTest, AResourceThatIsOffKeepsTheSliderAtZero) {
    struct Case {
        const char* what;
        u8 flags;
        u32 resourceFlags;
        int afterDrag;  // the content's position
    } cases[] = {
        {"off: held at 0", 0, 0, 0},
        {"off with flag 0x4: moves", kScrollBoxAlwaysLimits, 0, 100},
        {"on: moves", 0, kResOn, 100},
        {"vertical, off: held at the content's 0", kScrollBoxVertical, 0, 0},
    };
    for (const Case& c : cases) {
        g_content = Content{};
        resource.flags = c.resourceFlags;
        destroyScrollBox(box);
        make(c.flags);
        pass(60, 60, 0);
        const bool vertical = c.flags & kScrollBoxVertical;
        // Grab the thumb and drag it far toward the content's maximum.
        const int grabX = vertical ? kBoxX + 5 : kBoxX + box->device->thumbOffset + 3;
        const int grabY = vertical ? kBoxY + box->device->thumbOffset + 3 : kBoxY + 5;
        pass(grabX, grabY, 1);
        pass(vertical ? grabX : grabX + 300, vertical ? grabY - 300 : grabY, 1);
        pass(vertical ? grabX : grabX + 300, vertical ? grabY - 300 : grabY, 0);
        EXPECT_EQ(g_content.position, c.afterDrag) << c.what;
        EXPECT_EQ(devicePosition(), vertical ? 100 - c.afterDrag : c.afterDrag) << c.what;
    }
}

TEST_F(ScrollBoxTest, UpperAndLowerLimitsBothWays) {
    for (u8 flags : {u8{0}, kScrollBoxVertical}) {
        g_content = Content{};
        g_content.position = 50;
        g_content.upper = 80;
        g_content.lower = 20;
        destroyScrollBox(box);
        make(flags);
        updateScrollBox(box);
        // The device's limits: 20..80 horizontally, 100 - 80 .. 100 - 20
        // vertically.
        EXPECT_EQ(box->device->minimum, 20) << int(flags);
        EXPECT_EQ(box->device->maximum, 80) << int(flags);
        scrollHandleKey(box->device, keycode::kEnd, kScrollHomeEndKeys);
        EXPECT_EQ(devicePosition(), 80);
        EXPECT_EQ(g_content.position, flags ? 20 : 80) << int(flags);
        scrollHandleKey(box->device, -1, kScrollHomeEndKeys);
        scrollHandleKey(box->device, keycode::kHome, kScrollHomeEndKeys);
        EXPECT_EQ(devicePosition(), 20);
        EXPECT_EQ(g_content.position, flags ? 80 : 20) << int(flags);
    }
    // An upper limit beyond the range is the range.
    g_content = Content{};
    g_content.upper = 500;
    destroyScrollBox(box);
    make(0);
    updateScrollBox(box);
    EXPECT_EQ(box->device->maximum, 100);
}

TEST_F(ScrollBoxTest, TheEraseFollowsAResizeAndStopsWithTheWindow) {
    g_content.position = 50;
    make(0);
    updateScrollBox(box);
    ASSERT_EQ(windowResize("engineering", kWinX, kWinY, 60, 30), 0);  // the box now reaches past it
    scrollDrawThumb(box->device);  // under asan: only the new buffer is written
    EXPECT_EQ(pixel(0, kBoxX, kBoxY), kBoxBackground);
    EXPECT_EQ(pixel(0, 59, kBoxY + 1), kBoxBackground);
    windowDelete("engineering");
    windowCreate("other", 0, 0, 200, 160, 0, 0);
    windowSelect("other");
    scrollDrawThumb(box->device);  // the box's window is gone: nothing erased
    EXPECT_EQ(pixel(windowGetCurrent(), kBoxX + 40, kBoxY + 1), 0);
}

}  // namespace

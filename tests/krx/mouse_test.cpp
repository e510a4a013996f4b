// The mouse: the event word from scripted buttons on the fake clock, the
// hidden cursor, movement and its limits, speed, shapes, animation, the
// recorder's feed and playback, and the cursor on the screen.
#include "wm_fixture.h"

namespace {

using wmtest::kHeight;
using wmtest::kWidth;

// Input arrives in two ways: script() sets buttons and movement on the fake device for a given
// clock time, to be read by mouse_update() or a poll, while mouse_apply() passes movement and
// button bits straight in.
class MouseTest : public wmtest::WmFixture {
protected:
    // Reads the mouse every step until the clock passes `until`; the word
    // after each reading, stamped with the time.
    std::vector<std::pair<u32, int>> words(u32 until, u32 step = 10) {
        // The end is checked after a reading is stored, so both ends are included: words(800) from
        // time 0 gives 81 pairs. A step that misses `until` ends after it.
        std::vector<std::pair<u32, int>> out;
        for (;;) {
            mouse_update();
            out.push_back({dev->clock.now(), mouse_get_buttons()});
            if (dev->clock.now() >= until) return out;
            dev->clock.advance(step);
        }
    }
    struct Span {
        u32 from;  // this word from this time until the next span
        int word;
    };
    // Spreads the spans over the reading times in the form words() returns, for a clock that
    // starts at 0. The list must not be empty and must rise by `from`, since the index moves
    // forward and never back.
    static std::vector<std::pair<u32, int>> expand(const std::vector<Span>& spans, u32 until,
                                                   u32 step = 10) {
        std::vector<std::pair<u32, int>> out;
        size_t s = 0;
        for (u32 t = 0; t <= until; t += step) {
            while (s + 1 < spans.size() && spans[s + 1].from <= t) ++s;
            out.push_back({t, spans[s].word});
        }
        return out;
    }
    // The base fixture comes first. The cursor is shown because a hidden one gives no press or
    // release bits.
    void SetUp() override {
        WmFixture::SetUp();
        mouse_show();
    }
};

TEST_F(MouseTest, LeftPressHoldRepeatAndRelease) {
    // Down at 100, the button has been held exactly 250 ms at 350, which gives no repeat; 360
    // does. The repeat restarts the timer, so the next comes at 360 + 260 = 620.
    script().mouseButtons(100, true, false);
    script().mouseButtons(700, false, false);
    const auto expected =
        expand({{0, 0},
                {100, kMouseLeftPress},
                {110, kMouseLeftHeld},
                {360, kMouseLeftHeld | kMouseLeftPress},  // 260 ms after the press
                {370, kMouseLeftHeld},
                {620, kMouseLeftHeld | kMouseLeftPress},  // 260 ms after the repeat
                {630, kMouseLeftHeld},
                {700, kMouseLeftRelease},
                {710, 0}},
               800);
    EXPECT_EQ(words(800), expected);
}

// Here a reading falls exactly on the limit: at 250 the button has been down 250 ms and is merely
// held, at 500 the repeat comes.
TEST_F(MouseTest, TheRepeatNeedsMoreThan250Ms) {
    script().mouseButtons(0, true, false);
    script().mouseButtons(750, false, false);
    const auto got = words(1000, 250);  // readings at 0, 250, 500, 750, 1000
    const std::vector<std::pair<u32, int>> expected = {{0, kMouseLeftPress},
                                                       {250, kMouseLeftHeld},
                                                       {500, kMouseLeftHeld | kMouseLeftPress},
                                                       {750, kMouseLeftRelease},
                                                       {1000, 0}};
    EXPECT_EQ(got, expected);
}

TEST_F(MouseTest, BothButtonsAndTheRightOnItsOwnTimer) {
    // The right button is let go at 200 while the left stays down. The left repeat still comes at
    // 10 + 260 = 270, so the right one's release does not restart its timer.
    script().mouseButtons(10, true, true);
    script().mouseButtons(200, true, false);
    script().mouseButtons(300, false, false);
    const auto got = words(310, 10);
    auto wordAt = [&](u32 t) {
        for (auto [time, word] : got)
            if (time == t) return word;
        return -1;
    };
    EXPECT_EQ(wordAt(10), kMouseLeftPress | kMouseRightPress);
    EXPECT_EQ(wordAt(20), kMouseLeftHeld | kMouseRightHeld);
    EXPECT_EQ(wordAt(200), kMouseLeftHeld | kMouseRightRelease);
    EXPECT_EQ(wordAt(270), kMouseLeftHeld | kMouseLeftPress);
    EXPECT_EQ(wordAt(300), kMouseLeftRelease);
    EXPECT_EQ(wordAt(310), 0);
}

TEST_F(MouseTest, TheInputPollReportsAClickWithItsPosition) {
    mouse_set_position(100, 50);
    script().mouseButtons(0, true, false);
    EXPECT_EQ(input_get_event(), kInputMouseEvent);
    int x, y;
    input_get_event_position(&x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 50);
    EXPECT_EQ(input_get_event(), -1);  // held: no event
}

TEST_F(MouseTest, AHiddenCursorGivesNoEventsButFollowsTheButtons) {
    mouse_hide();
    script().mouseButtons(0, true, false);
    script().mouseMove(0, 30, 30);
    script().mouseButtons(300, false, false);
    int x0, y0;
    mouse_get_position(&x0, &y0);
    // The press at 0 leaves the first word empty because its bit is withheld. From 10 the held bit
    // shows, and at 300 the word goes straight to 0 without a release bit.
    for (u32 t = 0; t <= 320; t += 10) {
        EXPECT_NE(input_get_event(), kInputMouseEvent) << t;
        const int word = mouse_get_buttons();
        EXPECT_EQ(word & ~kMouseLeftHeld, 0) << t;
        const int expected = (t >= 10 && t < 300) ? kMouseLeftHeld : 0;
        EXPECT_EQ(word, expected) << t;
        dev->clock.advance(10);
    }
    int x1, y1;
    mouse_get_position(&x1, &y1);
    EXPECT_EQ(x1, x0);  // a hidden cursor does not move
    EXPECT_EQ(y1, y0);
    // Shown again while nothing is held: no stale events.
    mouse_show();
    mouse_update();
    EXPECT_EQ(mouse_get_buttons(), 0);
}

TEST_F(MouseTest, StartingARecordingWaitsForTheButtonsEvenWithTheCursorHidden) {
    mouse_hide();
    script().mouseButtons(0, true, false);
    script().mouseButtons(40, false, false);
    mouse_update();
    // rec_start() returns once the buttons are up, and the fake clock moves on during the wait, so
    // it has reached the release at 40.
    ASSERT_EQ(rec_start("wait.rec"), 1);
    EXPECT_GE(dev->clock.now(), 40u);
    rec_stop();
    rec_update();
}

TEST_F(MouseTest, TheHotSpotStaysOnTheScreen) {
    struct Case {
        int dx, dy;
        int x, y;
    };
    mouse_set_position(100, 100);
    // The cases build on each other: every one starts where the one before left the hot spot. The
    // fifth steps 10 back from the corner to leave room for the last.
    const Case cases[] = {
        {-500, 0, 0, 100},
        {0, -500, 0, 0},
        {1000, 0, kWidth - 1, 0},
        {0, 1000, kWidth - 1, kHeight - 1},
        {-10, -10, kWidth - 11, kHeight - 11},
        {0x10000 + 5, 0, kWidth - 6, kHeight - 11},  // taken as 16-bit: +5
    };
    for (const Case& c : cases) {
        mouse_apply(c.dx, c.dy, 0);
        int x, y;
        mouse_get_position(&x, &y);
        EXPECT_EQ(x, c.x) << c.dx << "," << c.dy;
        EXPECT_EQ(y, c.y) << c.dx << "," << c.dy;
        EXPECT_TRUE(screenIsConsistent());
    }
}

TEST_F(MouseTest, SpeedScalesAndTruncates) {
    // With 2.0 set first, the 1.0 read back shows that 0.0 resets the speed and does not just
    // leave the old one.
    mouse_set_speed(2.0);
    mouse_set_speed(0.0);
    EXPECT_EQ(mouse_get_speed(), 1.0);
    mouse_set_speed(0.5);
    EXPECT_EQ(mouse_get_speed(), 0.5);
    mouse_set_position(100, 100);
    // At half speed 1 becomes 0.5, cut to 0, and 7 becomes 3.5, cut to 3. The lost halves are not
    // saved up, or 0.5 + 3.5 would end at 104.
    script().mouseMove(10, 1, -1);
    script().mouseMove(20, 7, -7);
    dev->clock.set(10);
    mouse_update();
    int x, y;
    mouse_get_position(&x, &y);
    EXPECT_EQ(x, 100);  // single steps truncate to nothing
    EXPECT_EQ(y, 100);
    dev->clock.set(20);
    mouse_update();
    mouse_get_position(&x, &y);
    EXPECT_EQ(x, 103);
    EXPECT_EQ(y, 97);
}

TEST_F(MouseTest, ChangingTheShapeKeepsTheHotSpot) {
    mouse_set_position(50, 60);
    static const u8 cross[5 * 5] = {
        0, 0, 9, 0, 0,  //
        0, 0, 9, 0, 0,  //
        9, 9, 9, 9, 9,  //
        0, 0, 9, 0, 0,  //
        0, 0, 9, 0, 0,
    };
    // With the hot spot at 2, 2 the image starts at 50 - 2, 60 - 2, and its rectangle, edges
    // included, is 48..52 by 58..62.
    ASSERT_EQ(mouse_set_shape(cross, 5, 5, 5, 2, 2, 0), 0);
    int x, y;
    mouse_get_position(&x, &y);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 60);
    Rect r;
    mouse_get_cursor_rect(&r);
    EXPECT_EQ(r, (Rect{48, 58, 52, 62}));
    EXPECT_EQ(at(50, 60), 9);
    EXPECT_EQ(at(48, 58), 0);
    // An image of width 0 is refused, while a null image with zero sizes selects the arrow: 8 x 8
    // with its hot spot at 1, 1, hence 49..56.
    EXPECT_EQ(mouse_set_shape(cross, 0, 5, 5, 2, 2, 0), -1);
    ASSERT_EQ(mouse_set_shape(nullptr, 0, 0, 0, 0, 0, 0), 0);  // the arrow again
    mouse_get_cursor_rect(&r);
    EXPECT_EQ(r, (Rect{49, 59, 56, 66}));
    EXPECT_TRUE(screenIsConsistent());
}

TEST_F(MouseTest, TheArrowsColours) {
    // The arrow's pixels are palette indices, so they are compared with what the colour map gives
    // and not with fixed numbers.
    const u8* a = mouseArrowImage();
    EXPECT_EQ(a[0], color_inverse_map[0x2108]);
    EXPECT_EQ(a[9], color_inverse_map[0x7FFF]);
    EXPECT_EQ(a[7], color_inverse_map[0]);
}

TEST_F(MouseTest, AnimationStepsWithTheBackgroundProcesses) {
    static const u8 frames[2 * 4] = {11, 11, 11, 11, 22, 22, 22, 22};
    mouse_set_position(30, 30);
    ASSERT_EQ(mouse_set_anim_shape(frames, 2, 0, 2, 2, 0, 0, 0, 100), 0);
    int count = 0;
    u32 delay = 0;
    ASSERT_EQ(
        mouse_get_anim_shape(nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr, &delay),
        0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(delay, 100u);
    EXPECT_EQ(at(30, 30), 11);
    // The background run changes the frame once the full delay has passed: 99 ms leave the first
    // frame standing, 100 ms bring the second.
    dev->clock.advance(99);
    input_run_background();
    EXPECT_EQ(at(30, 30), 11);
    dev->clock.advance(1);
    input_run_background();
    EXPECT_EQ(at(31, 31), 22);
    dev->clock.advance(100);
    input_run_background();
    EXPECT_EQ(at(30, 30), 11);  // after the last frame comes the first
    mouse_set_shape(nullptr, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(mouse_get_anim_shape(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr),
              -1);
}

TEST_F(MouseTest, HitTestsOnTheHotSpotAndTheImage) {
    mouse_set_position(100, 100);  // image 99..106 x 99..106
    struct Case {
        Rect r;
        int in;
        int overlaps;
    };
    // Edges count as inside. {90, 90, 99, 99} shares just the pixel 99, 99 with the image, which
    // overlaps it but misses the hot spot. The fourth and fifth rectangles lie one pixel beside
    // the image.
    const Case cases[] = {
        {{100, 100, 100, 100}, 1, 1}, {{90, 90, 99, 99}, 0, 1}, {{101, 0, 200, 200}, 0, 1},
        {{107, 99, 110, 110}, 0, 0},  {{0, 0, 98, 200}, 0, 0},  {{0, 0, 319, 199}, 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mouse_hotspot_in_rect(c.r.left, c.r.top, c.r.right, c.r.bottom), c.in);
        EXPECT_EQ(mouse_overlaps_cursor(c.r.left, c.r.top, c.r.right, c.r.bottom), c.overlaps);
    }
}

TEST_F(MouseTest, IdleTime) {
    dev->clock.set(1000);
    // This reading starts the count, and the time is worked out when asked: 1500 - 1000 = 500 with
    // no reading in between.
    mouse_update();
    dev->clock.set(1500);
    EXPECT_EQ(mouse_get_idle_time(), 500u);
    script().mouseMove(1600, 1, 0);
    dev->clock.set(1600);
    mouse_update();
    EXPECT_EQ(mouse_get_idle_time(), 0u);
}

// Clearing the idle flag restarts the idle time from the next reading
// without movement.
TEST_F(MouseTest, ClearingTheIdleFlagRestartsTheIdleTime) {
    dev->clock.set(1000);
    mouse_update();
    dev->clock.set(1500);
    // The time drops to 0 at once, although the clock is at 1500. Counting starts again with the
    // reading at 1600, so 1700 gives 100.
    mouse_clear_idle();
    EXPECT_EQ(mouse_get_idle_time(), 0u);
    dev->clock.set(1600);
    mouse_update();
    dev->clock.set(1700);
    EXPECT_EQ(mouse_get_idle_time(), 100u);
}

// A frozen mouse is no longer read: it neither moves nor counts idle time.
TEST_F(MouseTest, AFrozenMouseStaysWhereItIs) {
    EXPECT_EQ(mouse_is_present(), 1);
    mouse_set_position(100, 100);
    dev->clock.set(10);
    mouse_update();
    mouse_freeze();
    script().mouseMove(20, 5, 5);
    script().mouseButtons(20, true, false);
    dev->clock.set(20);
    mouse_update();
    int x, y;
    mouse_get_position(&x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 100);
    EXPECT_EQ(mouse_get_buttons(), 0);
    dev->clock.set(500);
    EXPECT_EQ(mouse_get_idle_time(), 0u);
}

// The hot spot is the shape's, wherever the cursor stands.
TEST_F(MouseTest, TheHotSpotOfEachShape) {
    static const u8 block[4 * 3] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    struct Case {
        const char* what;
        const u8* image;
        int hotX, hotY;
    };
    const Case cases[] = {
        {"a block with its hot spot at the far corner", block, 3, 2},
        {"a block with its hot spot at the origin", block, 0, 0},
        {"the arrow", nullptr, 1, 1},
    };
    mouse_set_position(40, 40);
    for (const Case& c : cases) {
        if (c.image)
            ASSERT_EQ(mouse_set_shape(c.image, 4, 3, 4, c.hotX, c.hotY, 0), 0) << c.what;
        else
            ASSERT_EQ(mouse_set_shape(nullptr, 0, 0, 0, 0, 0, 0), 0) << c.what;
        int x = -1, y = -1;
        mouse_get_hotspot(&x, &y);
        EXPECT_EQ(x, c.hotX) << c.what;
        EXPECT_EQ(y, c.hotY) << c.what;
        mouse_get_position(&x, &y);
        EXPECT_EQ(x, 40) << c.what;
        EXPECT_EQ(y, 40) << c.what;
    }
}

// A raw reading adds the device's movement to the last raw position
// (x, y below: moved from the first reading) and leaves the cursor alone; without the device the
// event word's press bits stand in for the buttons.
TEST_F(MouseTest, RawReadingsSumTheDevicesMovement) {
    mouse_set_position(100, 100);
    int startX = 0, startY = 0;
    // The sum may already stand off zero, so the later readings are compared as differences from
    // this one.
    mouse_read_raw(&startX, &startY, nullptr);  // no movement yet: where the sum stands
    script().mouseMove(10, 3, 4);
    script().mouseButtons(10, true, false);
    script().mouseMove(20, 2, -1);
    script().mouseButtons(20, false, true);
    struct Case {
        u32 time;
        int x, y, buttons;
    };
    // Movement adds up, 3 + 2 = 5 and 4 - 1 = 3, while the buttons are the state at that time: 1
    // for left, 2 for right. At 30 the sum stands still.
    const Case cases[] = {{10, 3, 4, 1}, {20, 5, 3, 2}, {30, 5, 3, kMouseLeftPress}};
    for (const Case& c : cases) {
        if (c.time == 30) {  // the device is lost; the word holds a left press
            mouse_apply(0, 0, 1);
            script().activate(30, false);
        }
        dev->clock.set(c.time);
        int x = -1, y = -1, buttons = -1;
        mouse_read_raw(&x, &y, &buttons);
        EXPECT_EQ(x - startX, c.x) << c.time;
        EXPECT_EQ(y - startY, c.y) << c.time;
        EXPECT_EQ(buttons, c.buttons) << c.time;
        int cx, cy;
        mouse_get_position(&cx, &cy);
        EXPECT_EQ(cx, 100) << c.time;
        EXPECT_EQ(cy, 100) << c.time;
    }
}

TEST_F(MouseTest, ChangesAreRecordedAndPlayedBack) {
    mouse_set_position(100, 100);
    ASSERT_EQ(rec_start("moves.rec"), 1);
    rec_update();
    // One event holds movement in data[0] and data[1] and buttons in data[2]. Three of the five
    // calls change something, so with the start marker the file has 4 events.
    mouse_apply(5, 0, 0);
    mouse_apply(0, 0, 0);  // nothing changed: not recorded
    rec_update();
    mouse_apply(0, -7, 1);
    mouse_apply(0, 0, 1);  // held: not recorded
    rec_update();
    mouse_apply(0, 0, 0);
    rec_stop();
    rec_update();
    DbFile* f = db_fopen("moves.rec", "rb");
    ASSERT_NE(f, nullptr);
    std::vector<RecorderEvent> events;
    RecorderEvent e;
    while (rec_read_event(&e, f)) events.push_back(e);
    db_fclose(f);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].type, kRecEventStart);
    EXPECT_EQ(events[1].data[0], 5);
    EXPECT_EQ(events[2].data[1], -7);
    EXPECT_EQ(events[2].data[2], 1);
    EXPECT_EQ(events[3].data[2], 0);

    // Playback moves the cursor as recorded; the real mouse does not.
    mouse_set_position(10, 10);
    // The cursor stands at 10, 10 beforehand, so ending at 100 + 5, 100 - 7 shows that the start
    // marker brings back the recorded position before the movements are added.
    ASSERT_EQ(rec_play("moves.rec", kRecStopOnButton, nullptr), 1);
    script().mouseMove(0, 40, 40);
    for (int i = 0; i < 10 && (rec_get_state() & 3) == kRecPlaying; ++i) {
        input_poll();
        dev->clock.advance(1);
    }
    int x, y;
    mouse_get_position(&x, &y);
    EXPECT_EQ(x, 105);
    EXPECT_EQ(y, 93);
    EXPECT_TRUE(screenIsConsistent());
}

TEST_F(MouseTest, ARealButtonStopsAPlaybackThatAsksForIt) {
    ASSERT_EQ(rec_start("long.rec"), 1);
    // A move at every fifth poll: the real mouse is read at the others.
    for (int i = 0; i < 50; ++i) {
        rec_update();
        if (i % 5 == 0) mouse_apply(1, 0, 0);
    }
    rec_stop();
    rec_update();
    ASSERT_EQ(rec_play("long.rec", kRecStopOnButton, nullptr), 1);
    dev->clock.set(1000);
    script().mouseButtons(1005, true, false);
    int polls = 0;
    // The recording spans 50 polls, so ending in fewer than 40 shows that the button stopped it
    // and not the end of the file. The limit of 200 prevents an endless loop.
    while (rec_get_state() != kRecIdle && polls < 200) {
        input_poll();
        dev->clock.advance(1);
        ++polls;
    }
    EXPECT_EQ(rec_get_state(), kRecIdle);
    EXPECT_LT(polls, 40);
}

}  // namespace

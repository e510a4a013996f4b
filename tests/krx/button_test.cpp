// Buttons driven by scripted mouse sequences through the input poll: the
// codes and callbacks of every kind, toggles, radio and limited groups,
// masks, disabling, repeats, overlapping windows, and the pictures they
// leave on the screen.
#include <algorithm>
#include <cstring>
#include <utility>

#include "ui_fixture.h"

namespace {

using wmtest::UiFixture;

// One logged callback. The defaulted comparison lets a test match a whole log at once, so order,
// button id, code and kind must all agree.
struct Call {
    int id;
    int code;
    char what;  // e enter, x exit, p press, r release, d down shown, u up shown, l limit
    bool operator==(const Call&) const = default;
};
// Shared by all the tests because the callbacks are plain functions that receive only an id and a
// code, with no room for a fixture pointer. SetUp empties it; a test that loops over cases clears
// it again for each one.
std::vector<Call> g_buttonCalls;

void onEnter(int id, int code) { g_buttonCalls.push_back({id, code, 'e'}); }
void onExit(int id, int code) { g_buttonCalls.push_back({id, code, 'x'}); }
void onPress(int id, int code) { g_buttonCalls.push_back({id, code, 'p'}); }
void onRelease(int id, int code) { g_buttonCalls.push_back({id, code, 'r'}); }
void onDownShown(int id, int code) { g_buttonCalls.push_back({id, code, 'd'}); }
void onUpShown(int id, int code) { g_buttonCalls.push_back({id, code, 'u'}); }
// The limit callback is given no code, so the log stores 0 for it.
void onLimit(int id) { g_buttonCalls.push_back({id, 0, 'l'}); }

// Drops the plain mouse events that arrive along with clicks, so a test can compare button codes
// alone.
std::vector<int> withoutMouse(const std::vector<int>& events) {
    std::vector<int> out;
    for (int e : events)
        if (e != kInputMouseEvent) out.push_back(e);
    return out;
}

// Gives each test one window covering x 40..159 and y 30..99 on the screen, and four button
// images. The helpers turn button ids into screen positions, so tests need not repeat the window
// offset.
class ButtonTest : public UiFixture {
protected:
    static constexpr int kWinX = 40;
    static constexpr int kWinY = 30;
    static constexpr int kBw = 20;
    static constexpr int kBh = 10;

    void SetUp() override {
        UiFixture::SetUp();
        g_buttonCalls.clear();
        // Each image is one flat colour: up 40, down 80, hover 120, disabled 160. A single pixel
        // therefore tells which image is on the screen, and none of them equals the window's own
        // colour 20.
        for (int i = 0; i < 4; ++i) images[i].assign(kBw * kBh, static_cast<u8>(40 + 40 * i));
        win = solid(kWinX, kWinY, 120, 70, 20);
    }
    // Tests compare these pointers with the button's shown image, so the vectors must not be
    // resized while a button uses them.
    const u8* up() const { return images[0].data(); }
    const u8* down() const { return images[1].data(); }
    const u8* hover() const { return images[2].data(); }
    const u8* disabled() const { return images[3].data(); }

    // An image button at (x, y) of the window with codes 100+n .. 103+n
    // (enter, exit, press, release).
    int make(int x, int y, u32 flags = 0, int n = 0) {
        // The step n keeps the codes of several buttons apart: n = 10 gives 110 enter, 111 exit,
        // 112 press and 113 release.
        const int id = button_create(win, x, y, kBw, kBh, 100 + n, 101 + n, 102 + n, 103 + n, up(),
                                     down(), hover(), flags);
        EXPECT_GT(id, 0);
        return id;
    }
    // The centre of a button on the screen.
    std::pair<int, int> centre(int id) {
        // Button edges are relative to the window and inclusive. A button at (10, 10) spans 10..29
        // by 10..19, so its centre is 40 + 19 = 59 across and 30 + 14 = 44 down. The id must
        // belong to a live button, because the record is read without a check.
        WinRecord* w = nullptr;
        ButtonRecord* b = buttonFind(id, &w);
        return {w->left + (b->left + b->right) / 2, w->top + (b->top + b->bottom) / 2};
    }
    void clickOn(int id) {
        auto [x, y] = centre(id);
        click(x, y);
    }
    void enter(int id) {
        auto [x, y] = centre(id);
        moveTo(x, y);
    }
    const u8* shown(int id) { return buttonFind(id, nullptr)->shown; }
    // The screen pixel at a button's centre.
    u8 pixel(int id) {
        auto [x, y] = centre(id);
        return at(x, y - 3);  // above the cursor's hot spot
    }

    std::vector<u8> images[4];
    int win = -1;
};

// ---- image buttons and the state machine ----

TEST_F(ButtonTest, AnImageButtonWalksThroughItsStates) {
    const int b = make(10, 10);
    EXPECT_EQ(pixel(b), 20);  // reaches the screen only when the window is drawn
    wm_draw(win);
    EXPECT_EQ(pixel(b), 40);

    enter(b);
    // Each run() returns only the events since the last one, so every step of the walk is checked
    // on its own.
    EXPECT_EQ(run(), (std::vector<int>{100}));
    EXPECT_EQ(shown(b), hover());
    EXPECT_EQ(pixel(b), 120);
    leftDown();
    EXPECT_EQ(run(), (std::vector<int>{102}));
    EXPECT_EQ(shown(b), down());
    EXPECT_EQ(pixel(b), 80);
    leftUp();
    EXPECT_EQ(run(), (std::vector<int>{103}));
    // The cursor is still over the button after the release, so the hover image comes back and not
    // the up image.
    EXPECT_EQ(shown(b), hover());
    moveTo(kWinX + 80, kWinY + 50);  // still in the window
    EXPECT_EQ(run(), (std::vector<int>{101}));
    EXPECT_EQ(shown(b), up());
    EXPECT_EQ(button_get_current_window(), win);
    EXPECT_TRUE(screenIsConsistent());
}

TEST_F(ButtonTest, LeavingTheWindowReportsTheExit) {
    const int b = make(0, 0);
    enter(b);
    // The move goes from the button straight to a point outside the window (its corner is at 40,
    // 30), with no stop on bare window in between. The exit must be reported all the same and the
    // hover pointer cleared.
    moveTo(5, 5);  // off the window
    EXPECT_EQ(run(), (std::vector<int>{100, 101}));
    EXPECT_EQ(wm_get(win)->hoveredButton, nullptr);
}

TEST_F(ButtonTest, CallbacksReplaceTheCodesUnlessAskedToReportBoth) {
    struct Case {
        u32 flags;
        std::vector<int> events;
    };
    const Case cases[] = {
        {0, {kInputMouseEvent, kInputMouseEvent}},  // only the bare clicks remain
        {kButtonReportAlways, {100, 102, 103, 101}},
    };
    // The flag changes only which events are posted. The callback log is the same in both cases
    // and still carries the button's codes.
    for (const Case& c : cases) {
        g_buttonCalls.clear();
        const int b = make(10, 10, c.flags);
        button_set_callbacks(b, onEnter, onExit, onPress, onRelease);
        enter(b);
        leftDown();
        leftUp();
        moveTo(kWinX + 80, kWinY + 50);
        EXPECT_EQ(run(), c.events) << c.flags;
        EXPECT_EQ(g_buttonCalls,
                  (std::vector<Call>{{b, 100, 'e'}, {b, 102, 'p'}, {b, 103, 'r'}, {b, 101, 'x'}}));
        // The next case puts its button in the same place, so this one has to go first.
        button_delete(b);
    }
}

TEST_F(ButtonTest, ImageCallbacksFollowTheShownImage) {
    // The image callbacks receive the press and release codes as their code argument. Entering
    // shows the hover image and logs nothing.
    const int b = make(10, 10);
    button_set_image_callbacks(b, onDownShown, onUpShown);
    enter(b);
    leftDown();
    leftUp();
    moveTo(kWinX + 80, kWinY + 50);
    run();
    // Down when pressed; the hover image after the release is neither.
    EXPECT_EQ(g_buttonCalls, (std::vector<Call>{{b, 102, 'd'}, {b, 103, 'u'}}));
}

TEST_F(ButtonTest, HoldingRepeatsThePressEvery250Ms) {
    const int b = make(10, 10);
    enter(b);
    leftDown();
    // The press reports at once, then again at 250 and 500 ms. The next repeat would fall at 750
    // ms, after the release, so a hold of 600 ms gives 102 three times.
    wait(600);
    leftUp();
    EXPECT_EQ(run(), (std::vector<int>{100, 102, 102, 102, 103}));
}

TEST_F(ButtonTest, APressArrivingWithTheMouseIsIgnoredUntilEntered) {
    const int b = make(10, 10);
    auto [x, y] = centre(b);
    // Move and press are scripted with the same time, which moveTo and leftDown cannot do, so the
    // cursor arrives with the button already down. The script takes relative moves.
    when += 20;
    script().mouseMove(when, x - mouseX, y - mouseY);
    script().mouseButtons(when, true, false);
    // The raw script calls bypass the helpers, so the tracked position is set by hand; the next
    // moves are reckoned from it.
    mouseX = x;
    mouseY = y;
    leftUp();
    moveTo(x + 1, y);
    leftDown();
    leftUp();
    // One press and one release, both from the second click. Had the first press counted, 102
    // would appear twice.
    EXPECT_EQ(withoutMouse(run()), (std::vector<int>{100, 102, 103}));
}

TEST_F(ButtonTest, ARightClickNeedsTheRightButtonFlag) {
    const int plain = make(10, 10, 0, 0);
    const int right = make(50, 10, kButtonRightButton, 10);
    button_set_right_codes(right, 200, 201, nullptr, nullptr);
    // The plain button answers a right click with nothing but its enter code. Moving straight on
    // to the second one gives 101 and 110, and only that one reports 200 and 201.
    for (int id : {plain, right}) {
        enter(id);
        rightDown();
        rightUp();
    }
    EXPECT_EQ(withoutMouse(run()), (std::vector<int>{100, 101, 110, 200, 201}));
}

// ---- toggles ----

TEST_F(ButtonTest, TogglesChangeOnPressOrOnRelease) {
    // Both lists leave out mouse events, and secondClick also leaves out the enter code 100, which
    // is added before comparing.
    struct Case {
        u32 flags;
        std::vector<int> firstClick;
        std::vector<int> secondClick;
    };
    const Case cases[] = {
        {kButtonToggle, {100, 102}, {103}},                         // changes on the release
        {kButtonToggle | kButtonToggleOnPress, {100, 102}, {103}},  // on the press
        {kButtonToggle | kButtonToggleOnPress | kButtonStayPressed, {100, 102}, {}},
        {kButtonToggle | kButtonStayPressed, {100, 102}, {}},
    };
    for (const Case& c : cases) {
        const int b = make(10, 10, c.flags);
        enter(b);
        leftDown();
        leftUp();
        EXPECT_EQ(withoutMouse(run()), c.firstClick) << c.flags;
        // A toggle posts its press code when it goes down and its release code when it comes up
        // again, so the first click gives 102 without 103.
        EXPECT_EQ(button_is_checked(b), 1);
        EXPECT_EQ(shown(b), hover());
        moveTo(kWinX + 80, kWinY + 50);
        EXPECT_EQ(withoutMouse(run()), (std::vector<int>{101}));
        EXPECT_EQ(shown(b), down());  // a pressed toggle rests down
        enter(b);
        leftDown();
        leftUp();
        std::vector<int> second = c.secondClick;
        second.insert(second.begin(), 100);
        EXPECT_EQ(withoutMouse(run()), second) << c.flags;
        // An empty secondClick marks the cases with kButtonStayPressed, where a second click
        // cannot release the button.
        EXPECT_EQ(button_is_checked(b), c.secondClick.empty() ? 1 : 0) << c.flags;
        EXPECT_EQ(button_set_state(b, 0, 0), 0);  // the program can always release it
        EXPECT_EQ(button_is_checked(b), 0);
        // Leaving the button and draining the events lets the next case start with a fresh enter
        // code.
        moveTo(kWinX + 80, kWinY + 50);
        run();
        button_delete(b);
    }
}

TEST_F(ButtonTest, AReleaseToggleReleasedElsewhereDoesNotChange) {
    const int b = make(10, 10, kButtonToggle);
    enter(b);
    leftDown();
    moveTo(kWinX + 80, kWinY + 50);
    leftUp();
    // No 102 appears: without kButtonToggleOnPress the press code waits for a release over the
    // button, so dragging off cancels the change entirely.
    EXPECT_EQ(withoutMouse(run()), (std::vector<int>{100, 101}));
    EXPECT_EQ(button_is_checked(b), 0);
    EXPECT_EQ(shown(b), up());
}

TEST_F(ButtonTest, SetStatePostsOnlyWhenAsked) {
    const int b = make(10, 10, kButtonToggle);
    // The last argument is a set of bits: 1 posts the code of the change, 2 skips the redraw. With
    // 0 the state changes silently.
    EXPECT_EQ(button_set_state(b, 1, 0), 0);
    EXPECT_EQ(run(), std::vector<int>{});
    EXPECT_EQ(button_set_state(b, 0, 1), 0);
    EXPECT_EQ(button_set_state(b, 1, 3), 0);
    EXPECT_EQ(run(), (std::vector<int>{103, 102}));
    // The image is still the one from the previous call, although the button now counts as
    // pressed.
    EXPECT_EQ(shown(b), up());  // option 2: not redrawn
    const int plain = make(50, 10);
    // A button that is not a toggle accepts the call and returns 0, but its state stays unpressed.
    // Only an unknown id gives -1.
    EXPECT_EQ(button_set_state(plain, 1, 1), 0);
    EXPECT_EQ(button_is_checked(plain), 0);
    EXPECT_EQ(button_set_state(999, 1, 1), -1);
}

// ---- groups ----

TEST_F(ButtonTest, RadioGroups) {
    struct Case {
        const char* clicks;          // buttons clicked in order
        const char* pressed;         // which are pressed at the end
        std::vector<Call> releases;  // release callbacks (button index as id)
    };
    // For "ABA", pressing B releases A (103) and pressing A again releases B (113), so A ends up
    // pressed after two releases.
    const Case cases[] = {
        {"A", "A", {}},
        {"AB", "B", {{0, 103, 'r'}}},
        {"ABC", "C", {{0, 103, 'r'}, {1, 113, 'r'}}},
        {"ABA", "A", {{0, 103, 'r'}, {1, 113, 'r'}}},
        {"AA", "", {{0, 103, 'r'}}},  // a toggle on press is released by a second press
    };
    for (const Case& c : cases) {
        int ids[3];
        for (int i = 0; i < 3; ++i) {
            ids[i] = make(5 + 30 * i, 10, kButtonToggle | kButtonToggleOnPress, 10 * i);
            button_set_callbacks(ids[i], nullptr, nullptr, nullptr, onRelease);
        }
        ASSERT_EQ(button_make_radio_group(3, ids), 0);
        // Cleared after the group is made, so the log holds only what the clicks caused.
        g_buttonCalls.clear();
        for (const char* p = c.clicks; *p; ++p) clickOn(ids[*p - 'A']);
        // The clicks are scripted beforehand and take effect when polled, so the states can be
        // read only after this.
        run();
        std::string pressed;
        for (int i = 0; i < 3; ++i)
            if (button_is_checked(ids[i])) pressed += static_cast<char>('A' + i);
        EXPECT_EQ(pressed, c.pressed) << c.clicks;
        std::vector<Call> releases;
        for (Call call : g_buttonCalls) {
            // Turns ids into indexes 0..2 so the table need not know real ids. An id outside the
            // group would become 3 and match no expected entry.
            call.id = static_cast<int>(std::find(ids, ids + 3, call.id) - ids);
            releases.push_back(call);
        }
        EXPECT_EQ(releases, c.releases) << c.clicks;
        // The group keeps its own count of pressed members, which must agree with the buttons'
        // states after every sequence.
        EXPECT_EQ(buttonFind(ids[0], nullptr)->group->pressedCount,
                  static_cast<int>(pressed.size()))
            << c.clicks;
        for (int id : ids) button_delete(id);
        EXPECT_EQ(buttonGroup(0)->memberCount, 0);  // the emptied group is free again
    }
}

TEST_F(ButtonTest, LimitedGroups) {
    struct Case {
        int limit;
        const char* clicks;
        const char* pressed;
        const char* refused;  // buttons whose presses the limit refused
    };
    // In "ABCAC" with limit 2, A and B fill the group, C is refused, the second click on A
    // releases it, and the last click on C goes through, leaving B and C. A limit of 0 refuses
    // every press.
    const Case cases[] = {
        {2, "AB", "AB", ""},     {2, "ABC", "AB", "C"},
        {2, "ABCAC", "BC", "C"},  // releasing A makes room for C
        {1, "BA", "B", "A"},     {0, "ABC", "", "ABC"},
    };
    for (const Case& c : cases) {
        int ids[3];
        for (int i = 0; i < 3; ++i)
            ids[i] = make(5 + 30 * i, 10, kButtonToggle | kButtonToggleOnPress, 10 * i);
        ASSERT_EQ(button_make_group(3, ids, c.limit, onLimit), 0);
        g_buttonCalls.clear();
        for (const char* p = c.clicks; *p; ++p) clickOn(ids[*p - 'A']);
        std::vector<int> events = withoutMouse(run());
        std::string pressed;
        for (int i = 0; i < 3; ++i)
            if (button_is_checked(ids[i])) pressed += static_cast<char>('A' + i);
        EXPECT_EQ(pressed, c.pressed) << c.clicks;
        std::string refused;
        // No other callbacks are set on these buttons, so each entry in the log is a refusal.
        for (const Call& call : g_buttonCalls)
            refused += static_cast<char>('A' + (std::find(ids, ids + 3, call.id) - ids));
        // The refusals also feed the count below: accepted presses are clicks minus refusals, for
        // C in "ABCAC" 2 - 1 = 1. This holds while no refused button in the table is also clicked
        // to release it.
        EXPECT_EQ(refused, c.refused) << c.clicks;
        // A refused press reports no press code.
        for (const char* p = c.refused; *p; ++p)
            EXPECT_EQ(std::count(events.begin(), events.end(), 102 + 10 * (*p - 'A')),
                      std::count(c.clicks, c.clicks + std::strlen(c.clicks), *p) -
                          std::count(c.refused, c.refused + std::strlen(c.refused), *p))
                << c.clicks;
        for (int id : ids) button_delete(id);
    }
}

TEST_F(ButtonTest, AGroupWithAnUnknownIdIsRefusedWhole) {
    const int a = make(5, 10);
    const int b = make(35, 10);
    const int ids[] = {a, b, 999};
    // Two valid ids come before the unknown one, so a group built entry by entry would already
    // hold a and b. A refusal must leave no member, no used group and, for radio groups, no flag
    // behind.
    EXPECT_EQ(button_make_group(3, ids, 1, nullptr), -1);
    EXPECT_EQ(buttonFind(a, nullptr)->group, nullptr);
    EXPECT_EQ(buttonFind(b, nullptr)->group, nullptr);
    for (int g = 0; g < kButtonMaxGroups; ++g) EXPECT_EQ(buttonGroup(g)->memberCount, 0);
    const int radio[] = {a, 999};
    EXPECT_EQ(button_make_radio_group(2, radio), -1);
    EXPECT_FALSE(buttonFind(a, nullptr)->flags & kButtonRadio);
    // A group needs at least one id and may not be given 65. The array holds only three, so the
    // count has to be refused before the entries are read.
    EXPECT_EQ(button_make_group(0, ids, 1, nullptr), -1);
    EXPECT_EQ(button_make_group(65, ids, 1, nullptr), -1);
}

TEST_F(ButtonTest, AButtonMovesToItsNewGroupAndPressedMembersCount) {
    const int a = make(5, 10, kButtonToggle);
    const int b = make(35, 10, kButtonToggle);
    button_set_state(a, 1, 0);
    const int both[] = {a, b};
    ASSERT_EQ(button_make_group(2, both, 2, nullptr), 0);
    // The button was pressed before it joined, and the new group counts it from the start.
    EXPECT_EQ(buttonGroup(0)->pressedCount, 1);
    const int justA[] = {a, a};  // a repeated id counts once
    // The first group still holds b, so the new one takes slot 1. Moving a must take its press
    // along: the old count drops to 0 and the new one starts at 1.
    ASSERT_EQ(button_make_group(2, justA, 1, nullptr), 0);
    EXPECT_EQ(buttonGroup(0)->memberCount, 1);
    EXPECT_EQ(buttonGroup(0)->pressedCount, 0);
    EXPECT_EQ(buttonGroup(1)->memberCount, 1);
    EXPECT_EQ(buttonGroup(1)->pressedCount, 1);
}

// ---- masks, disabling, ids, windows ----

TEST_F(ButtonTest, AMaskLetsTheMouseThroughToOlderButtons) {
    make(10, 10, 0, 0);  // below
    const int above = make(10, 10, 0, 10);
    std::vector<u8> mask(kBw * kBh, 1);
    for (int x = 0; x < kBw / 2; ++x)
        for (int y = 0; y < kBh; ++y) mask[y * kBw + x] = 0;  // the left half is a hole
    // Zero in the mask lets the mouse through, anything else here belongs to the button. The
    // button spans x 50..69 on the screen, so 52 falls in the hole and reaches the older button,
    // while 65 hits the newer one.
    button_set_mask(above, mask.data());
    moveTo(kWinX + 12, kWinY + 14);
    // The stop on bare window ends the first hover, which separates 101 from the enter code of the
    // upper button.
    moveTo(kWinX + 60, kWinY + 50);
    moveTo(kWinX + 25, kWinY + 14);
    EXPECT_EQ(run(), (std::vector<int>{100, 101, 110}));
}

TEST_F(ButtonTest, DisabledButtonsShowTheirOwnImagesAndStayQuiet) {
    const int b = make(10, 10);
    button_set_disabled_images(b, disabled(), disabled(), disabled());
    enter(b);
    EXPECT_EQ(run(), (std::vector<int>{100}));
    EXPECT_EQ(button_disable(b), 0);  // the hovered button's exit is posted
    EXPECT_EQ(shown(b), disabled());
    EXPECT_EQ(wm_get(win)->hoveredButton, nullptr);
    leftDown();
    leftUp();
    // The 101 was posted by button_disable itself; the click that followed added only mouse
    // events.
    EXPECT_EQ(withoutMouse(run()), (std::vector<int>{101}));
    EXPECT_EQ(pixel(b), 160);
    EXPECT_EQ(button_enable(b), 0);
    // Enabling goes back to the up image even though the cursor has not moved off the button.
    EXPECT_EQ(shown(b), up());
    EXPECT_EQ(pixel(b), 40);
    EXPECT_TRUE(screenIsConsistent());
}

TEST_F(ButtonTest, IdsAreReusedAndUnknownIdsRefused) {
    const int a = make(5, 10);
    const int b = make(35, 10);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(button_next_free_id(), 3);
    EXPECT_EQ(button_delete(a), 0);
    // The lowest free id is handed out first, so the deleted 1 comes back before 3 is used.
    EXPECT_EQ(make(5, 30), 1);
    EXPECT_EQ(button_get_window(b), win);
    const int other = solid(200, 100, 50, 50, 30);
    // Ids are shared by all windows: the first button of another window gets 3, not 1. The down
    // and hover images may be null, but a missing up image is refused below.
    EXPECT_EQ(button_create(other, 0, 0, 10, 10, -1, -1, -1, -1, up(), nullptr, nullptr, 0), 3);
    EXPECT_EQ(button_get_window(3), other);
    EXPECT_EQ(button_delete(99), -1);
    EXPECT_EQ(button_get_window(99), -1);
    // An unknown id reads as not pressed, unlike the other calls here, which return -1.
    EXPECT_EQ(button_is_checked(99), 0);
    EXPECT_EQ(button_enable(99), -1);
    // Refused creations.
    EXPECT_EQ(button_create(win, 110, 0, 20, 10, -1, -1, -1, -1, up(), nullptr, nullptr, 0),
              -1);  // too wide
    EXPECT_EQ(button_create(win, -1, 0, 20, 10, -1, -1, -1, -1, up(), nullptr, nullptr, 0), -1);
    EXPECT_EQ(button_create(win, 0, 0, 20, 10, -1, -1, -1, -1, nullptr, down(), nullptr, 0), -1);
    EXPECT_EQ(button_create(77, 0, 0, 20, 10, -1, -1, -1, -1, up(), nullptr, nullptr, 0), -1);
    EXPECT_EQ(
        button_create(kWmScreenWindow, 0, 0, 20, 10, -1, -1, -1, -1, up(), nullptr, nullptr, 0),
        -1);
    // Comes last because it ends the window system; from here on even a valid request and the
    // search for a free id return -1.
    wm_exit();
    EXPECT_EQ(button_create(win, 0, 0, 20, 10, -1, -1, -1, -1, up(), nullptr, nullptr, 0), -1);
    EXPECT_EQ(button_next_free_id(), -1);
}

TEST_F(ButtonTest, DeletingFillsWithTheWindowColour) {
    const int b = make(10, 10);
    wm_draw(win);
    EXPECT_EQ(pixel(b), 40);
    EXPECT_EQ(button_delete(b), 0);
    wm_draw(win);
    // A fixed point, (55, 42), inside the old button's area: pixel() needs the button's record,
    // which is gone.
    EXPECT_EQ(at(kWinX + 15, kWinY + 12), 20);
    EXPECT_TRUE(screenIsConsistent());
}

TEST_F(ButtonTest, MovingFromTheUpperWindowReportsItsExitFirst) {
    const int lowerButton = make(60, 40, 0, 10);  // in the lower window
    // The upper window covers x 50..89 and y 40..69, and the lower button starts at (100, 70), so
    // the two buttons never overlap and one move crosses from window to window.
    const int upper = solid(kWinX + 10, kWinY + 10, 40, 30, 60);
    const int upperButton =
        button_create(upper, 5, 5, kBw, kBh, 200, 201, 202, 203, up(), down(), hover(), 0);
    wm_draw(upper);
    enter(upperButton);
    enter(lowerButton);
    EXPECT_EQ(run(), (std::vector<int>{200, 201, 110}));
    EXPECT_EQ(wm_get(upper)->hoveredButton, nullptr);
    EXPECT_TRUE(screenIsConsistent());
}

// A window opened over a hovered button: the first pass of the new window
// reports that button's exit, with the new window as the current one, for
// the callback and after the pass.
int g_currentAtExit = -2;
// Samples the current window while the callback runs, since the value after the pass alone would
// not show what the callback saw. It then logs the exit as usual.
void noteCurrentAtExit(int id, int code) {
    g_currentAtExit = button_get_current_window();
    onExit(id, code);
}

TEST_F(ButtonTest, AWindowOpenedOverAHoveredButtonReportsItsExitAsItsOwn) {
    // With an exit callback set, the code 101 reaches the event list only because of this flag.
    const int b = make(10, 10, kButtonReportAlways);
    button_set_callbacks(b, nullptr, noteCurrentAtExit, nullptr, nullptr);
    enter(b);
    EXPECT_EQ(run(), (std::vector<int>{100}));
    ASSERT_EQ(button_get_current_window(), win);
    const auto [x, y] = centre(b);
    // Covers x 44..73 and y 29..58, so the whole button and the cursor at (59, 44) lie under the
    // new window.
    const int over = solid(x - 15, y - 15, 30, 30, 60);
    // Reset to a value that is no window id, so the check below can pass only if the callback ran
    // during this exit.
    g_currentAtExit = -2;
    // One pixel is enough to give the poll a mouse move, and the cursor stays inside the new
    // window.
    moveTo(x + 1, y);
    EXPECT_EQ(run(), (std::vector<int>{101}));
    EXPECT_EQ(g_buttonCalls, (std::vector<Call>{{b, 101, 'x'}}));
    EXPECT_EQ(g_currentAtExit, over);
    EXPECT_EQ(button_get_current_window(), over);
    EXPECT_EQ(wm_get(win)->hoveredButton, nullptr);
    EXPECT_EQ(shown(b), up());
}

TEST_F(ButtonTest, AModalWindowKeepsTheMouseFromWindowsBelow) {
    const int b = make(10, 10);
    // The modal window does not cover the button; it blocks the mouse from the window below
    // everywhere, so not even the enter code is posted.
    solid(200, 100, 50, 50, 30, kWinModal);
    enter(b);
    leftDown();
    leftUp();
    EXPECT_EQ(withoutMouse(run()), std::vector<int>{});
}

TEST_F(ButtonTest, ClickPlaysAWholeClick) {
    const int b = make(10, 10, kButtonReportAlways);
    button_set_callbacks(b, nullptr, nullptr, onPress, nullptr);
    button_set_image_callbacks(b, onDownShown, onUpShown);
    EXPECT_EQ(button_click(b), 0);
    // No enter or exit codes, because the click is played without moving the mouse there. The
    // image callback runs before the press callback.
    EXPECT_EQ(run(), (std::vector<int>{102, 103}));
    EXPECT_EQ(g_buttonCalls, (std::vector<Call>{{b, 102, 'd'}, {b, 102, 'p'}, {b, 103, 'u'}}));
    // Posts the given code in place of the button's own 102 and 103, and closes the window, so b
    // must not be used after this.
    EXPECT_EQ(button_press_and_close(b, 77), 0);
    EXPECT_EQ(wm_get(win), nullptr);
    EXPECT_EQ(run(), (std::vector<int>{77}));
}

TEST_F(ButtonTest, ADragButtonMovesItsWindow) {
    const int b = make(0, 0, kButtonDrag);
    enter(b);
    leftDown();
    moveTo(mouseX + 30, mouseY + 20);
    leftUp();
    run();
    // The window moves by the same distance as the mouse, so the button stays under the cursor,
    // yet it shows its up image once dropped.
    EXPECT_EQ(wm_get(win)->left, kWinX + 30);
    EXPECT_EQ(wm_get(win)->top, kWinY + 20);
    EXPECT_EQ(shown(b), up());
    EXPECT_TRUE(screenIsConsistent());
}

TEST_F(ButtonTest, SwappingImagesKeepsWhatIsShown) {
    const int b = make(10, 10);
    enter(b);
    run();
    EXPECT_EQ(shown(b), hover());
    // The button remembers which state it shows, not which picture: it stays in the hover state
    // and takes whatever that slot now holds.
    EXPECT_EQ(button_set_images(b, disabled(), down(), up(), 1), 0);
    EXPECT_EQ(shown(b), up());  // the old hover slot now holds up()
    EXPECT_EQ(pixel(b), 40);
    EXPECT_EQ(button_set_images(b, nullptr, down(), nullptr, 0), -1);
    const int text = button_create_text(win, 50, 40, -1, -1, -1, -1, "OK", 0);
    // A text button draws its own pictures and does not accept replacements.
    EXPECT_EQ(button_set_images(text, up(), nullptr, nullptr, 0), -1);
}

// ---- text buttons ----

TEST_F(ButtonTest, TextButtonsAreSizedFromTheirLabel) {
    const int b = button_create_text(win, 5, 5, -1, -1, 1, 2, "Done", 0);
    ASSERT_GT(b, 0);
    const ButtonRecord* r = buttonFind(b, nullptr);
    // The label gets 16 extra pixels across and 6 down in all. The edges are inclusive, hence the
    // + 1.
    EXPECT_EQ(r->right - r->left + 1, text_width("Done") + 16);
    EXPECT_EQ(r->bottom - r->top + 1, text_height() + 6);
    EXPECT_FALSE(r->flags & kButtonImage);
    // Raised: a black border, the light edge inside it; sunken: the dark.
    const int w = r->right - r->left + 1;
    // Index 0 is the corner of the border. Index w + 1 is the second pixel of the second row, the
    // first one inside the border, where the raised and sunken pictures differ.
    EXPECT_EQ(r->up[0], color_inverse_map[0]);
    EXPECT_EQ(r->up[w + 1], wmSchemeIndex(2));
    EXPECT_EQ(r->down[w + 1], wmSchemeIndex(3));
    // Only 10 pixels remain to the right of 110, less than the 16 of padding alone, so this is
    // refused whatever the font.
    EXPECT_EQ(button_create_text(win, 110, 5, -1, -1, 1, 2, "Too wide", 0), -1);
}

}  // namespace

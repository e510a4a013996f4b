// Menu bars and pull-downs in a window away from the screen's origin,
// opened by hot key and by mouse and driven by scripted keys and moves.
#include "ui_fixture.h"

namespace {

using namespace wmtest;

constexpr int kAltF = 0x121;
constexpr int kAltE = 0x112;
constexpr int kAltH = 0x123;
constexpr u8 kAlt = 56;

const char* kFile[] = {"Open", "", "Save", "Quit"};
const char* kEdit[] = {"Cut", "Copy"};
const char* kHelp[] = {"About"};

Rect g_pulldown;  // the last pull-down seen open
int g_opens = 0;  // pull-downs seen open
int g_lastPulldown = -1;
int g_nested = 0;  // what a second bar menu opened from inside gave
MenuBar* g_bar = nullptr;

void watchPulldowns() {
    int ids[kWmMaxWindows];
    const int n = wmZOrder(ids, kWmMaxWindows);
    WinRecord* top = n > 1 ? wm_get(ids[n - 1]) : nullptr;
    if (!top || !(top->flags & kWinModal)) {
        g_lastPulldown = -1;
        return;
    }
    Rect r;
    wm_get_rect(top->id, &r);
    if (top->id != g_lastPulldown || r.left != g_pulldown.left) ++g_opens;
    g_lastPulldown = top->id;
    g_pulldown = r;
    if (g_bar) g_nested = menu_bar_handle_key(g_bar, 0);
}

class MenuTest : public UiFixture {
protected:
    static constexpr int kWinX = 100;
    static constexpr int kWinY = 60;

    void SetUp() override {
        UiFixture::SetUp();
        g_opens = 0;
        g_lastPulldown = -1;
        g_nested = 0;
        g_bar = nullptr;
        input_add_background(watchPulldowns);
        win = solid(kWinX, kWinY, 150, 80, 30);
        th = text_height();
        ASSERT_EQ(menu_bar_create(win, 0, 0, 150, th + 4, kColourScheme4, kColourScheme1), 0);
        ASSERT_EQ(menu_bar_add(win, 4, "File", kAltF, 4, kFile, kColourScheme1, kColourScheme4), 0);
        ASSERT_EQ(menu_bar_add(win, 30, "Edit", kAltE, 2, kEdit, kColourScheme1, kColourScheme4),
                  0);
        ASSERT_EQ(menu_bar_add(win, 60, "Help", kAltH, 1, kHelp, kColourScheme1, kColourScheme4),
                  0);
        wm_draw(win);
        bar = wm_get(win)->menuBar;
    }

    void alt(char letter) {
        when += 20;
        script().press(when, kAlt);
        script().press(when, scan::of(letter));
        script().release(when + 5, scan::of(letter));
        script().release(when + 6, kAlt);
    }
    // The centre of a title on the screen.
    std::pair<int, int> title(int index) {
        const MenuEntry& e = bar->menus[index];
        return {kWinX + (e.left + e.right) / 2, kWinY + (e.top + e.bottom) / 2};
    }
    // The screen point of an item of a pull-down under a title.
    std::pair<int, int> item(int menu, int index) {
        return {kWinX + bar->menus[menu].left + 5,
                kWinY + bar->bottom + 1 + 8 + index * th + th / 2};
    }

    int win = -1;
    int th = 0;
    MenuBar* bar = nullptr;
};

TEST_F(MenuTest, AHotKeyOpensTheMenuUnderItsTitleAndKeysChoose) {
    alt('f');
    key(scan::kDown);
    key(scan::kDown);  // over the separator to "Save"
    key(scan::kEnter);
    EXPECT_EQ(run(), (std::vector<int>{kAltF, 2}));
    EXPECT_EQ(g_opens, 1);
    EXPECT_EQ(g_pulldown.left, kWinX + bar->menus[0].left);
    EXPECT_EQ(g_pulldown.top, kWinY + bar->bottom + 1);
    EXPECT_EQ(g_pulldown.right - g_pulldown.left + 1, dlg_max_text_width(kFile, 4) + 4);
    EXPECT_EQ(g_pulldown.bottom - g_pulldown.top + 1, 4 * th + 16);
    EXPECT_GT(tickCount(), 20);
    EXPECT_TRUE(screenIsConsistent());  // the pull-down is gone and the title colours are back
}

TEST_F(MenuTest, ArrowKeysStopAtTheEndsAndSkipSeparators) {
    struct Case {
        const char* keys;
        std::vector<int> events;
    };
    const Case cases[] = {
        {"DUE", {kAltF, 0}},    // Up from the first item stays
        {"DDDDE", {kAltF, 3}},  // Down from the last stays
        {"DDUE", {kAltF, 0}},   // Up skips the separator
        {"E", {}},              // Enter with no item: no choice
        {"X", {}},              // Escape
    };
    for (const Case& c : cases) {
        alt('f');
        for (const char* k = c.keys; *k; ++k)
            key(*k == 'D'   ? scan::kDown
                : *k == 'U' ? scan::kUp
                : *k == 'E' ? scan::kEnter
                            : scan::kEscape);
        EXPECT_EQ(run(), c.events) << c.keys;
    }
}

TEST_F(MenuTest, LeftAndRightMoveAlongTheBar) {
    struct Case {
        char hotKey;
        const char* keys;
        std::vector<int> events;
        int opens;
    };
    const Case cases[] = {
        {'f', "RDE", {kAltE, 0}, 2},
        {'f', "RRRDE", {kAltH, 0}, 3},  // Right on the last menu does nothing
        {'e', "LDDE", {kAltF, 2}, 2},
        {'f', "LDE", {kAltF, 0}, 1},  // Left on the first does nothing
    };
    for (const Case& c : cases) {
        g_opens = 0;
        alt(c.hotKey);
        for (const char* k = c.keys; *k; ++k)
            key(*k == 'R'   ? scan::kRight
                : *k == 'L' ? scan::kLeft
                : *k == 'D' ? scan::kDown
                            : scan::kEnter);
        EXPECT_EQ(run(), c.events) << c.keys;
        EXPECT_EQ(g_opens, c.opens) << c.keys;
    }
}

TEST_F(MenuTest, PressDragAndReleaseChoosesWithTheMouse) {
    auto [tx, ty] = title(1);
    moveTo(tx, ty);
    leftDown();
    auto [ix, iy] = item(1, 1);
    moveTo(ix, iy);
    leftUp();
    const std::vector<int> events = run();
    EXPECT_EQ(events, (std::vector<int>{kAltE, 1}));
    EXPECT_EQ(g_pulldown.left, kWinX + bar->menus[1].left);
}

TEST_F(MenuTest, AReleaseQueuedBehindAKeyStillChooses) {
    auto [tx, ty] = title(1);
    moveTo(tx, ty);
    leftDown();
    auto [ix, iy] = item(1, 1);
    moveTo(ix, iy);
    // The key and the release reach the same poll; the loop is handed the key.
    when += 20;
    script().press(when, scan::of('x'));
    script().mouseButtons(when, false, false);
    script().release(when + 5, scan::of('x'));
    EXPECT_EQ(run(), (std::vector<int>{kAltE, 1}));  // chosen, the pull-down closed
}

TEST_F(MenuTest, SlidingAlongTheBarSwitchesMenus) {
    auto [fx, fy] = title(0);
    moveTo(fx, fy);
    leftDown();
    auto [ex, ey] = title(2);
    moveTo(ex, ey);
    wait(300);  // the held button's repeat is a mouse event over the other title
    auto [ix, iy] = item(2, 0);
    moveTo(ix, iy);
    leftUp();
    EXPECT_EQ(run(), (std::vector<int>{kAltH, 0}));
    EXPECT_EQ(g_opens, 2);
}

TEST_F(MenuTest, ReleasingOutsideTheItemsChoosesNothing) {
    auto [tx, ty] = title(0);
    moveTo(tx, ty);
    leftDown();
    leftUp();  // still on the title
    EXPECT_EQ(run(), std::vector<int>{});
    EXPECT_EQ(g_opens, 1);
    EXPECT_TRUE(screenIsConsistent());
}

TEST_F(MenuTest, SmallMovesDoNotHighlight) {
    auto [ix, iy] = item(0, 2);
    placeMouse(ix, iy - 3);  // over "Save" before the menu opens
    alt('f');
    moveTo(ix, iy);  // 3 pixels
    key(scan::kEnter);
    EXPECT_EQ(run(), std::vector<int>{});
    placeMouse(ix, iy - 6);
    alt('f');
    moveTo(ix, iy);  // 6 pixels
    key(scan::kEnter);
    EXPECT_EQ(run(), (std::vector<int>{kAltF, 2}));
}

TEST_F(MenuTest, ASecondBarMenuIsRefusedWhileOneIsOpen) {
    g_bar = bar;
    alt('f');
    key(scan::kEscape);
    run();
    g_bar = nullptr;
    EXPECT_EQ(g_nested, -1);
    EXPECT_EQ(g_opens, 1);
}

TEST_F(MenuTest, CreationLimits) {
    EXPECT_EQ(menu_bar_create(win, 0, 0, 10, 10, 0, 0), -1);  // one bar per window
    const int other = solid(10, 10, 40, 40, 50);
    EXPECT_EQ(menu_bar_create(other, 0, 30, 40, 20, 0, 0), -1);  // outside the window
    EXPECT_EQ(menu_bar_create(77, 0, 0, 10, 10, 0, 0), -1);
    EXPECT_EQ(menu_bar_add(other, 0, "X", 1, 1, kHelp, 0, 0), -1);  // no bar
    for (int i = 3; i < kMenuMaxMenus; ++i)
        EXPECT_EQ(menu_bar_add(win, 90 + i, "", 0x6000 + i, 1, kHelp, 0, 0),
                  -1);  // an empty title makes no button
    for (int i = 3; i < kMenuMaxMenus; ++i)
        EXPECT_EQ(menu_bar_add(win, 90 + i * 3, "I", 0x6000 + i, 1, kHelp, 0, 0), 0) << i;
    EXPECT_EQ(menu_bar_add(win, 140, "J", 0x7000, 1, kHelp, 0, 0), -1);  // the 16th
    wm_exit();
    EXPECT_EQ(menu_bar_create(win, 0, 0, 10, 10, 0, 0), -1);
    EXPECT_EQ(dlg_pulldown(kHelp, 1, 0, 0, 0), -1);
}

TEST_F(MenuTest, DeletingTheBarRemovesItsTitles) {
    EXPECT_EQ(menu_bar_delete(win), 0);
    EXPECT_EQ(wm_get(win)->menuBar, nullptr);
    EXPECT_EQ(wm_get(win)->firstButton, nullptr);
    EXPECT_EQ(menu_bar_delete(win), -1);
    alt('f');
    EXPECT_EQ(run(), (std::vector<int>{kAltF}));  // an ordinary key now
    wm_draw(win);
    EXPECT_EQ(at(kWinX + 10, kWinY + 2), 30);
}

TEST_F(MenuTest, AStandAlonePulldown) {
    const char* items[] = {"Red", "Green", "Blue"};
    key(scan::kDown);
    key(scan::kDown);
    key(scan::kEnter);
    EXPECT_EQ(dlg_pulldown(items, 3, 20, 180, kColourScheme1), 1);
    EXPECT_EQ(g_pulldown.top, kHeight - (3 * th + 16));  // kept on the screen
    when = dev->clock.now();
    key(scan::kEscape);
    EXPECT_EQ(dlg_pulldown(items, 3, 20, 20, kColourScheme1), -1);
}

TEST_F(MenuTest, DeletingTheWindowFreesTheBar) {
    EXPECT_EQ(wm_delete(win), 0);  // the guarded heap would catch a leak or a double free
    alt('f');
    EXPECT_EQ(run(), (std::vector<int>{kAltF}));
}

}  // namespace

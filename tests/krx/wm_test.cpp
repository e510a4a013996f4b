// The window manager: start-up and its errors, the title's lock, the
// z-order, moves and clamping, hit tests, the refresh rectangles, scenes
// compared with reference pictures, composition, input routing and the
// screen dump.
#include <algorithm>
#include <map>
#include <set>

#include "krx/files/openmode.h"
#include "wm_fixture.h"

namespace {

using wmtest::kHeight;
using wmtest::kWidth;
using wmtest::WmFixture;

// Drives the window manager on headless devices and checks it from outside: by return codes, by
// the order of ids that wmZOrder reports, by the transfers that pass through the video_screen_blit
// pointer, and by comparing the whole display with a picture painted from the windows' own
// buffers. WmStartTest leaves wm_init to each test, so that start-up can fail in chosen ways,
// while WmFixture tests begin with the system running. Callbacks handed to the window manager note
// what they receive in file-wide variables such as g_transfers and g_offered; these outlive a
// test, so they are cleared before a measured step. A swapped blit pointer or link table is put
// back once the step is done.
std::vector<int> zOrder() {
    int ids[kWmMaxWindows];
    const int n = wmZOrder(ids, kWmMaxWindows);
    return std::vector<int>(ids, ids + n);
}

// ---- start-up ----------------------------------------------------------------------------

class WmStartTest : public testsupport::ModuleTest {
protected:
    // Stops short of wm_init: a test first decides which files exist and which title or locks are
    // set.
    void SetUp() override {
        ModuleTest::SetUp();
        dev->process.setCurrentDirectory(dir.path());
    }
    // Kept out of SetUp so that a test can start with the font or the colour table absent.
    void writeData() {
        dir.write("font0.fon", wmtest::fontFile());
        dir.write("color.pal", wmtest::greyTableFile());
    }
    testsupport::TempDir dir;
};

// A mode function reports through its result: the start-up test expects -1 to end as kWmModeFailed
// and 8 as kWmModeQuit.
int failingMode() { return -1; }
int quittingMode() { return 8; }

TEST_F(WmStartTest, ErrorCodes) {
    writeData();
    // The data files are already in place here, so the absent title alone accounts for the
    // refusal.
    EXPECT_EQ(wm_init(video_mode_320x200, 0), kWmNoTitle);
    wm_set_title("Start test");
    EXPECT_EQ(wm_init(failingMode, 0), kWmModeFailed);
    EXPECT_EQ(wm_init(quittingMode, 0), kWmModeQuit);
    // A refused start must leave no display and no running state behind; the successful wm_init
    // below depends on that, as it follows in the same process.
    EXPECT_EQ(screenView().display, nullptr);
    EXPECT_FALSE(wm_is_initialized());
    ASSERT_EQ(wm_init(video_mode_320x200, 0), kWmOk);
    EXPECT_TRUE(wm_is_initialized());
    EXPECT_EQ(wm_init(video_mode_320x200, 0), kWmAlreadyRunning);
    // Without the screen buffer composition cannot be switched on.
    wm_set_compose_mode(1);
    EXPECT_FALSE(wmComposeMode());
    wm_exit();
    EXPECT_FALSE(wm_is_initialized());
    wm_exit();  // a second call does nothing
    EXPECT_EQ(wm_create(0, 0, 10, 10, 1, 0), -1);
}

TEST_F(WmStartTest, MissingFontsGiveThree) {
    // With a title set, the start gets past kWmNoTitle and reaches the fonts.
    wm_set_title("Start test");
    EXPECT_EQ(wm_init(video_mode_320x200, 0), kWmNoFonts);
}

TEST_F(WmStartTest, WithoutAColourTableTheTablesAreBuiltForABlackPalette) {
    // Only the font is written. Compared with the test above, this shows that a font is required
    // while color.pal may be absent.
    dir.write("font0.fon", wmtest::fontFile());
    wm_set_title("Start test");
    ASSERT_EQ(wm_init(video_mode_320x200, 0), kWmOk);
    EXPECT_EQ(color_inverse_map[0x7FFF], 0);
}

TEST_F(WmStartTest, TheTitlesLockKeepsASecondCopyOut) {
    writeData();
    // Makes the lock named "Zor" belong to another process. wm_set_title then fails to take it and
    // keeps the title empty, and wm_init must report the other instance, not kWmNoTitle.
    dev->process.holdElsewhere("Zor");
    wm_set_title("Zor");
    EXPECT_STREQ(wm_get_title(), "");
    EXPECT_EQ(dev->process.windowTitle, "");  // this copy's window is never made
    EXPECT_EQ(wm_init(video_mode_320x200, 0), kWmOtherInstance);
    EXPECT_EQ(screenView().display, nullptr);
}

TEST_F(WmStartTest, TheStartUpLockIsHandedOverToTheTitlesLock) {
    writeData();
    // Takes the start-up lock as a running program would hold it, so that wm_set_title has
    // something to release when it takes the lock named after the title.
    ASSERT_TRUE(host::process().acquireInstanceLock("KRX95MUTEX"));
    wm_set_title("Zor");
    EXPECT_EQ(dev->process.windowTitle, "Zor");  // the caption reaches the window
    wm_set_title("Zor - a later caption");       // the lock keeps the first title's name
    EXPECT_STREQ(wm_get_title(), "Zor - a later caption");
    EXPECT_EQ(dev->process.windowTitle, "Zor - a later caption");
    ASSERT_EQ(wm_init(video_mode_320x200, 0), kWmOk);
    // The start-up lock is free again, the title's is held until the end.
    EXPECT_TRUE(host::process().acquireInstanceLock("KRX95MUTEX"));
    // Taking a name that is already held fails even within this process, so the refusal proves
    // that the lock still goes by "Zor" after the caption changed.
    EXPECT_FALSE(host::process().acquireInstanceLock("Zor"));
    wm_exit();
    EXPECT_TRUE(host::process().acquireInstanceLock("Zor"));
}

// ---- windows and the z-order ------------------------------------------------------------------

TEST_F(WmFixture, FortyNineWindowsAndIdsReusedSmallestFirst) {
    // Id 0 belongs to the screen window, so created windows count from 1 and kWmMaxWindows - 1 of
    // them fit. The next create must fail with -1.
    for (int i = 1; i < kWmMaxWindows; ++i) ASSERT_EQ(wm_create(0, 0, 4, 4, 1, 0), i);
    EXPECT_EQ(wm_create(0, 0, 4, 4, 1, 0), -1);
    // 7 is freed before 3, yet 3 must be handed out first: the smallest free id wins, not the one
    // that has been free longest.
    wm_delete(7);
    wm_delete(3);
    EXPECT_EQ(wm_create(0, 0, 4, 4, 1, 0), 3);
    EXPECT_EQ(wm_create(0, 0, 4, 4, 1, 0), 7);
}

TEST_F(WmFixture, SizesAgainstTheScreen) {
    // A window may be exactly as large as the screen. One pixel more in either direction, or a
    // width of zero, is refused with -1.
    EXPECT_GT(wm_create(0, 0, kWidth, kHeight, 1, 0), 0);
    EXPECT_EQ(wm_create(0, 0, kWidth + 1, 10, 1, 0), -1);
    EXPECT_EQ(wm_create(0, 0, 10, kHeight + 1, 1, 0), -1);
    EXPECT_EQ(wm_create(0, 0, 0, 10, 1, 0), -1);
}

TEST_F(WmFixture, UnknownIdsDoNothing) {
    // Nothing has been created yet, so 1 and 49 are as unknown as -1 or 1000.
    for (int id : {-1, 1, 49, 50, 1000}) {
        EXPECT_EQ(wm_get(id), nullptr);
        EXPECT_EQ(wm_get_width(id), -1);
        EXPECT_EQ(wm_move(id, 1, 1), -1);
        EXPECT_EQ(wm_delete(id), -1);
        EXPECT_EQ(wm_show(id), -1);
        Rect r;
        EXPECT_EQ(wm_get_rect(id, &r), -1);
    }
    // The screen window stays at the bottom and in place.
    EXPECT_EQ(wm_delete(kWmScreenWindow), -1);
    EXPECT_EQ(wm_show(kWmScreenWindow), -1);
    // The screen window has a record like other windows, but wm_get_buffer gives null for it, so
    // callers can't draw into it that way.
    EXPECT_NE(wm_get(kWmScreenWindow), nullptr);
    EXPECT_EQ(wm_get_buffer(kWmScreenWindow), nullptr);
}

TEST_F(WmFixture, MovesAreClampedToTheScreen) {
    struct Case {
        int x, y;
        u32 flags;
        int left, top;
    };
    // The window is 40 x 30 on a 320 x 200 screen, so its left edge ends at 280 and its top at
    // 170: (400, 300) becomes (280, 170). With kWinAlign4 the left edge also goes to the nearest
    // multiple of 4, a tie going up: 5 gives 4, 6 gives 8. The top is not aligned, so 7 stays 7.
    const Case cases[] = {
        {-10, -10, 0, 0, 0},          {400, 300, 0, kWidth - 40, kHeight - 30},
        {5, 7, kWinAlign4, 4, 7},     {6, 7, kWinAlign4, 8, 7},
        {3, 0, kWinAlign4, 4, 0},     {319, 0, kWinAlign4, 280, 0},
        {281, 0, kWinAlign4, 280, 0},
    };
    for (const Case& c : cases) {
        const int id = wm_create(0, 0, 40, 30, 1, c.flags);
        wm_move(id, c.x, c.y);
        Rect r;
        ASSERT_EQ(wm_get_rect(id, &r), 0);
        // Rectangles include their last column and row, hence left + 39 for a width of 40.
        EXPECT_EQ(r, (Rect{c.left, c.top, c.left + 39, c.top + 29})) << c.x << "," << c.y;
        wm_delete(id);
    }
}

TEST_F(WmFixture, StayOnTopWindowsStayAbove) {
    const int a = wm_create(0, 0, 10, 10, 1, 0);
    const int top1 = wm_create(0, 0, 10, 10, 1, kWinStayOnTop);
    const int top2 = wm_create(0, 0, 10, 10, 1, kWinStayOnTop);
    const int b = wm_create(0, 0, 10, 10, 1, 0);
    // b was created last, yet it enters the order beneath both stay-on-top windows.
    EXPECT_EQ(zOrder(), (std::vector<int>{0, a, b, top1, top2}));
    wm_show(a);  // raised, but not above the stay-on-top windows
    EXPECT_EQ(zOrder(), (std::vector<int>{0, b, a, top1, top2}));
    wm_show(top1);  // to the very top
    EXPECT_EQ(zOrder(), (std::vector<int>{0, b, a, top2, top1}));
    // kWinNoRaise affects only later raises: on creation the window still goes above the other
    // ordinary ones.
    const int c = wm_create(0, 0, 10, 10, 1, kWinNoRaise);
    EXPECT_EQ(zOrder(), (std::vector<int>{0, b, a, c, top2, top1}));
    // b is raised first so that c has an ordinary window above it. If wm_show(c) raised c after
    // all, the order would become a, b, c.
    wm_show(b);
    wm_show(c);  // flag 0x2: not raised
    EXPECT_EQ(zOrder(), (std::vector<int>{0, a, c, b, top2, top1}));
    wm_delete(a);
    EXPECT_EQ(zOrder(), (std::vector<int>{0, c, b, top2, top1}));
}

TEST_F(WmFixture, HitTests) {
    const int a = wm_create(10, 10, 50, 40, 1, 0);                  // 10..59 x 10..49
    const int b = wm_create(40, 30, 50, 40, 1, 0);                  // 40..89 x 30..69
    const int hidden = wm_create(100, 100, 20, 20, 1, kWinHidden);  // 100..119
    struct Case {
        int x, y, id;
    };
    // The last column and row of a window still count as inside, so (89, 69) hits b and (90, 69)
    // falls through to the screen window, id 0. In the overlap, 40..59 x 30..49, the upper window
    // b wins. A hidden window is found as well, so callers that care must check the flag
    // themselves.
    const Case cases[] = {
        {10, 10, a},        {39, 29, a},   {40, 30, b}, {59, 49, b},
        {89, 69, b},        {90, 69, 0},   {9, 10, 0},  {100, 100, hidden},
        {119, 119, hidden}, {120, 119, 0}, {0, 0, 0},   {319, 199, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(wm_find_at(c.x, c.y), c.id) << c.x << "," << c.y;
    // Raising a turns the overlap round: (59, 49) answered b in the table above.
    wm_show(a);
    EXPECT_EQ(wm_find_at(59, 49), a);
}

// ---- refresh rectangles ------------------------------------------------------------------------

struct Transfer {
    // Where the pixels land on the screen, with the right and bottom edges included.
    Rect screen;
    // Where reading starts in the source buffer, that is, in the window's own coordinates.
    int sx, sy;
};
std::vector<Transfer> g_transfers;

// Notes every transfer and passes it on to the screen.
void recordTransfer(const u8* source, int pitch, int height, int sx, int sy, int w, int h, int dx,
                    int dy) {
    // Turns a width into an inclusive edge: 10 pixels from column 20 become 20..29.
    g_transfers.push_back({{dx, dy, dx + w - 1, dy + h - 1}, sx, sy});
    video_blit_to_screen(source, pitch, height, sx, sy, w, h, dx, dy);
}

// The pixels covered by a list of rectangles, each pixel once at most.
std::set<std::pair<int, int>> coverage(const std::vector<Rect>& rects, bool* twice) {
    // A failed insert means the pixel was already there, which is how an overlap is noticed. The
    // flag is only ever set, so the caller must start it at false; null means overlaps don't
    // matter.
    std::set<std::pair<int, int>> out;
    for (const Rect& r : rects)
        for (int y = r.top; y <= r.bottom; ++y)
            for (int x = r.left; x <= r.right; ++x)
                if (!out.insert({x, y}).second && twice) *twice = true;
    return out;
}

TEST_F(WmFixture, RefreshRectangles) {
    // a: 20..99 x 20..79, b over it: 60..139 x 50..109, c hidden over both.
    const int a = wm_create(20, 20, 80, 60, 30, 0);
    const int b = wm_create(60, 50, 80, 60, 90, 0);
    // c is created last and covers both windows, yet the expected regions below ignore it: a
    // hidden window is neither drawn nor allowed to clip what lies under it.
    const int c = wm_create(0, 0, 200, 150, 150, kWinHidden);
    (void)c;
    struct Case {
        const char* name;
        void (*op)(int a, int b);
        // Compared pixel by pixel, so the window manager may cut the area into other rectangles
        // than those listed.
        std::vector<Rect> region;
    };
    const Case cases[] = {
        {"a under b", [](int a, int) { wm_draw(a); }, {{20, 20, 99, 49}, {20, 50, 59, 79}}},
        {"b on top", [](int, int b) { wm_draw(b); }, {{60, 50, 139, 109}}},
        {"part of a outside b",
         [](int a, int) {
             // wm_draw_rect takes window coordinates: 0..9 in a window at (20, 20) is 20..29 on
             // the screen.
             wm_draw_rect(a, {0, 0, 9, 9});
         },
         {{20, 20, 29, 29}}},
        {"part of a under b",
         [](int a, int) {
             // On the screen this is 70..99 x 60..79, which lies wholly beneath b, so nothing may
             // be sent.
             wm_draw_rect(a, {50, 40, 79, 59});
         },
         {}},
        {"a rectangle over both",
         [](int, int) {
             // wm_refresh_all takes screen coordinates. Of 50..69 x 40..59, b supplies the corner
             // 60..69 x 50..59 and a the rest.
             wm_refresh_all({50, 40, 69, 59});
         },
         // the screen window has nothing uncovered there; a and b
         {{50, 40, 69, 49}, {50, 50, 59, 59}, {60, 50, 69, 59}}},
        {"above a",
         [](int a, int) {
             // The window named is left out itself: although the rectangle spans the screen, only
             // b, which lies above a, is sent.
             wm_draw_above(a, {0, 0, 319, 199});
         },
         {{60, 50, 139, 109}}},
    };
    for (const Case& t : cases) {
        g_transfers.clear();
        // The recorder is in place for the one operation only, so creating the windows adds no
        // entries.
        video_screen_blit = recordTransfer;
        t.op(a, b);
        video_screen_blit = video_blit_to_screen;
        std::vector<Rect> drawn;
        for (const Transfer& tr : g_transfers) drawn.push_back(tr.screen);
        bool twice = false;
        EXPECT_EQ(coverage(drawn, &twice), coverage(t.region, nullptr)) << t.name;
        // A pixel sent twice would mean that a covered part was painted and then painted over,
        // instead of being clipped away.
        EXPECT_FALSE(twice) << t.name;
    }
}

TEST_F(WmFixture, TransfersReadTheWindowAtTheRightPlace) {
    const int a = wm_create(20, 30, 40, 40, 30, 0);
    const int b = wm_create(40, 0, 100, 50, 90, 0);  // covers a's top right corner
    (void)b;
    g_transfers.clear();
    video_screen_blit = recordTransfer;
    wm_draw(a);
    video_screen_blit = video_blit_to_screen;
    // Without any transfer the loop below would pass without having checked anything.
    ASSERT_FALSE(g_transfers.empty());
    for (const Transfer& t : g_transfers) {
        // The window's origin is (20, 30), so a transfer to screen (20, 50) must read from (0,
        // 20). This matters because b cuts a into pieces that don't all start at the window's
        // corner.
        EXPECT_EQ(t.sx, t.screen.left - 20);
        EXPECT_EQ(t.sy, t.screen.top - 30);
    }
}

// ---- scenes ------------------------------------------------------------------------------------

void patternFill(int id, int step) {
    // Writes cells of 4 x 4 pixels straight into the window's buffer, whose rows are as long as
    // the window is wide. The cell at the top left gets step + 40, its neighbours step: a step of
    // 50 alternates 90 and 50. Nothing reaches the screen until wm_draw, and step must stay at or
    // below 215 for the sum to fit a byte.
    u8* buffer = wm_get_buffer(id);
    const int w = wm_get_width(id);
    const int h = wm_get_height(id);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            buffer[y * w + x] = static_cast<u8>(((x / 4 + y / 4) % 2) ? step : step + 40);
}

TEST_F(WmFixture, SceneOfOverlappingWindowsMovesDeletesAndADrag) {
    const int back = wm_create(16, 12, 160, 110, 60, 0);
    patternFill(back, 50);
    wm_print(back, "BACK", 0, 6, 6, 250);
    wm_draw(back);
    const int mid = wm_create(120, 60, 140, 100, 120, 0);
    wm_draw_frame(mid);
    wm_print(mid, "MIDDLE", 0, 10, 10, 240);
    wm_draw(mid);
    const int top = wm_create(90, 40, 60, 50, 200, kWinStayOnTop);
    wm_draw_shaded_box(top, 2, 2, 57, 47, 255, 40);
    wm_draw(top);
    const int last = wm_create(30, 100, 100, 60, 170, 0);  // below the stay-on-top window
    // The corners are given bottom right first, so the outline has to cope with either order.
    wm_draw_box_outline(last, 99, 59, 0, 0, 20);
    wm_draw(last);
    mouse_set_position(140, 70);
    mouse_show();
    EXPECT_TRUE(screenIsConsistent());
    // screenIsConsistent only ties the display to the windows' buffers. The reference picture also
    // pins down what the drawing calls put into those buffers.
    EXPECT_MATCHES_REFERENCE("krx/wm_scene_1.png", png());

    // At (150, 90) the 160 x 110 window ends at column 309 and row 199, just inside the screen, so
    // no clamping takes part.
    wm_move(back, 150, 90);
    EXPECT_TRUE(screenIsConsistent());
    wm_delete(mid);
    EXPECT_TRUE(screenIsConsistent());
    wm_show(back);
    EXPECT_TRUE(screenIsConsistent());
    EXPECT_MATCHES_REFERENCE("krx/wm_scene_2.png", png());

    // Drag the stay-on-top window by (-60, +70) with the left button, in
    // steps, then release.
    int hx, hy;
    mouse_get_position(&hx, &hy);
    script().mouseButtons(1, true, false);
    // Seven steps of (-8, 10) make (-56, 70), and the extra step of (-4, 0) completes (-60, 70).
    // The release at 100 comes after the last move; otherwise the drag would end early.
    for (int i = 1; i <= 7; ++i) script().mouseMove(10 * i, -8, 10);
    script().mouseMove(75, -4, 0);
    script().mouseButtons(100, false, false);
    mouse_update();  // takes nothing yet: nothing is due
    dev->clock.advance(1);
    mouse_update();
    // The press must have been read before wm_drag is called, since a drag without a button ends
    // at once and the script would go unused.
    ASSERT_EQ(mouse_get_buttons(), kMouseLeftPress);
    EXPECT_EQ(wm_drag(top), 0);
    Rect r;
    wm_get_rect(top, &r);
    // The window was at (90, 40), and the cursor's way of (-60, 70) takes it to (30, 110). The
    // cursor must have gone equally far, as checked next.
    EXPECT_EQ(r, (Rect{30, 110, 89, 159}));
    int x, y;
    mouse_get_position(&x, &y);
    EXPECT_EQ(x - hx, -60);
    EXPECT_EQ(y - hy, 70);
    EXPECT_TRUE(screenIsConsistent());
    EXPECT_MATCHES_REFERENCE("krx/wm_scene_3.png", png());
}

TEST_F(WmFixture, DragSnapsToMultiplesOfFourAndStaysOnScreen) {
    const int id = solid(40, 40, 60, 40, 100, kWinAlign4);
    mouse_set_position(60, 50);
    mouse_show();
    script().mouseButtons(1, true, false);
    script().mouseMove(5, -3, 0);
    script().mouseButtons(20, false, false);
    dev->clock.advance(1);
    mouse_update();
    wm_drag(id);
    Rect r;
    wm_get_rect(id, &r);
    EXPECT_EQ(r, (Rect{36, 40, 95, 79}));  // 37 snapped to the nearest multiple of 4
    EXPECT_TRUE(screenIsConsistent());

    // The times continue after the first drag's release at 20, and setting the clock to 30 makes
    // the new press due.
    script().mouseButtons(30, true, false);
    script().mouseMove(35, 10, 0);
    script().mouseMove(40, -200, -200);  // far past the corner: the window stops there
    script().mouseButtons(50, false, false);
    dev->clock.set(30);
    mouse_update();
    wm_drag(id);
    wm_get_rect(id, &r);
    EXPECT_EQ(r, (Rect{0, 0, 59, 39}));
    EXPECT_TRUE(screenIsConsistent());
}

TEST_F(WmFixture, DragEndsAtOnceWithoutAButton) {
    const int id = solid(40, 40, 60, 40, 100);
    mouse_show();
    // The script holds no button events, so a drag that waited for a release would never return.
    EXPECT_EQ(wm_drag(id), 0);
    mouse_hide();
    // This press has no release after it, so here too the drag must end by itself.
    script().mouseButtons(0, true, false);
    EXPECT_EQ(wm_drag(id), 0);  // a hidden cursor: the held bit, then nothing
}

TEST_F(WmFixture, DeletingTheTopWindowRedrawsWhatWasUnder) {
    const int a = solid(10, 10, 100, 80, 40);
    const int b = solid(50, 40, 100, 80, 80);
    const int c = solid(90, 70, 100, 80, 120);
    // The cursor lies within c, so taking it down and drawing it again while c goes away must also
    // stay inside c's rectangle.
    showCursorAt(100, 75);
    // Cleared and hooked only now, so that the transfers for creating the windows and showing the
    // cursor are not counted.
    g_transfers.clear();
    video_screen_blit = recordTransfer;
    wm_delete(c);
    video_screen_blit = video_blit_to_screen;
    // Every transfer lies inside c's old rectangle.
    for (const Transfer& t : g_transfers) {
        EXPECT_GE(t.screen.left, 90);
        EXPECT_GE(t.screen.top, 70);
        EXPECT_LE(t.screen.right, 189);
        EXPECT_LE(t.screen.bottom, 149);
    }
    EXPECT_TRUE(screenIsConsistent());
    (void)a;
    (void)b;
}

TEST_F(WmFixture, TheCursorIsIntactAfterEveryRefresh) {
    const int a = solid(10, 10, 100, 80, 40);
    const int b = solid(50, 40, 100, 80, 80);
    showCursorAt(60, 45);  // over both
    // The steps build on one another: windows, cursor and background stay as the step before left
    // them, so their order is part of the test.
    const std::vector<void (*)(int, int)> ops = {
        [](int a, int) { wm_draw(a); },
        [](int, int b) { wm_draw(b); },
        [](int a, int) {
            // On the screen this is 55..70 x 40..50, around the cursor but wholly beneath b: even
            // a refresh with nothing of a to show must leave the cursor whole.
            wm_draw_rect(a, {45, 30, 60, 40});
        },
        [](int, int) {
            wm_refresh_all({0, 0, 319, 199});
        },
        [](int a, int) { wm_show(a); },
        [](int, int b) { wm_move(b, 52, 38); },
        [](int a, int) { wm_set_background_color(7), wm_draw(a); },
        [](int, int) { mouse_apply(3, 2, 0); },
        [](int, int) { mouse_apply(-300, 0, 0); },
        [](int, int) { mouse_hide(); },
        [](int, int) { mouse_show(); },
        [](int a, int) { wm_print(a, "AB", 0, 55, 30, 255 | kPrintRefresh); },
    };
    for (size_t i = 0; i < ops.size(); ++i) {
        ops[i](a, b);
        // Step 6 sets the background to 7 and nothing sets it back, so the later steps expect 7
        // too. Inserting a step before it means changing this index.
        const int background = i >= 6 ? 7 : 0;
        EXPECT_TRUE(screenIsConsistent(background)) << "after step " << i;
    }
    int x, y;
    // The moves add up to 60 + 3 - 300 = -237, which is clamped to the screen's edge.
    mouse_get_position(&x, &y);
    EXPECT_EQ(x, 0);  // the hot spot stays on column 0
}

// ---- composition
// ----------------------------------------------------------------------------------

TEST_F(WmFixture, ComposedWindowsShowWhatLiesBeneath) {
    const int under = wm_create(20, 20, 120, 80, 0, 0);
    patternFill(under, 60);
    wm_draw(under);
    // A window with holes of colour 0, drawn through its transparent copy.
    const int glass = wm_create(60, 50, 100, 70, 0, kWinComposed);
    wm_draw_box_outline(glass, 0, 0, 99, 69, 230);
    wm_fill(glass, 20, 20, 30, 20, 180);
    // This takes effect only because the fixture started the system with kWmScreenBuffer; without
    // that buffer the mode stays off.
    wm_set_compose_mode(1);
    ASSERT_TRUE(wmComposeMode());
    showCursorAt(70, 60);
    wm_draw(glass);
    EXPECT_TRUE(screenIsConsistent());
    // Redrawing the window below recomposes the one above.
    wm_draw(under);
    EXPECT_TRUE(screenIsConsistent());
    // Both places need composing: the old one gets back what lay beneath, and the new one shows it
    // through the holes.
    wm_move(glass, 100, 60);
    EXPECT_TRUE(screenIsConsistent());
    EXPECT_MATCHES_REFERENCE("krx/wm_compose.png", png());
    // Off again: the window is opaque.
    wm_set_compose_mode(0);
    wm_draw(glass);
    EXPECT_TRUE(screenIsConsistent());
}

TEST_F(WmFixture, BlitHooksOnlyForComposedWindows) {
    const int plain = wm_create(0, 0, 10, 10, 1, 0);
    const int glass = wm_create(0, 0, 10, 10, 1, kWinComposed);
    // A window without kWinComposed refuses a hook.
    EXPECT_EQ(wm_set_blit_hook(plain, blit_copy), -1);
    EXPECT_EQ(wm_set_blit_hook(glass, blit_copy), 0);
    EXPECT_EQ(wm_get(glass)->blit, blit_copy);
    // Null does not leave the window without a copy function: it brings back the transparent copy.
    EXPECT_EQ(wm_set_blit_hook(glass, nullptr), 0);
    EXPECT_EQ(wm_get(glass)->blit, blit_copy_trans);
}

// ---- input routing
// -------------------------------------------------------------------------------

std::vector<int> g_offered;
std::map<int, int> g_takes;  // window id -> result of processMouse

// Plays the button module's processMouse. A window without an entry in g_takes answers -1, which
// lets the walk go on to the next window below; one with an entry sets the code to 100 + id, so
// the result tells which window took the mouse.
int offer(WinRecord* w, int* code) {
    g_offered.push_back(w->id);
    auto it = g_takes.find(w->id);
    if (it == g_takes.end()) return -1;
    *code = 100 + w->id;
    return it->second;
}

TEST_F(WmFixture, ButtonsAreOfferedTheMouseFromTheTopDown) {
    WmLinks links;
    links.processMouse = offer;
    wmSetLinks(links);
    const int a = wm_create(0, 0, 10, 10, 1, 0);
    const int modal = wm_create(0, 0, 10, 10, 1, kWinModal);
    const int b = wm_create(0, 0, 10, 10, 1, 0);
    // Cleared after the windows are created, so that only the walk started by wm_check_buttons is
    // on record.
    g_offered.clear();
    g_takes.clear();
    EXPECT_EQ(wm_check_buttons(), -1);
    EXPECT_EQ(g_offered, (std::vector<int>{b, modal}));  // the modal window ends the walk
    g_offered.clear();
    // A result of 0 means b took the mouse, so the walk ends there and the code 100 + b is
    // returned.
    g_takes[b] = 0;
    EXPECT_EQ(wm_check_buttons(), 100 + b);
    EXPECT_EQ(g_offered, (std::vector<int>{b}));
    wm_delete(modal);
    g_offered.clear();
    g_takes.clear();
    wm_check_buttons();
    EXPECT_EQ(g_offered, (std::vector<int>{b, a}));  // never the screen window
    wmSetLinks({});
}

// The buttons the windows hold for the fake lookup: (window id, button id).
std::map<std::pair<int, int>, ButtonRecord*> g_buttons;

// Null tells the window manager that this window has no such button, so the search goes on to the
// next window.
ButtonRecord* findFakeButton(WinRecord* w, int buttonId) {
    auto it = g_buttons.find({w->id, buttonId});
    return it == g_buttons.end() ? nullptr : it->second;
}

// A button is looked for from the bottom of the z-order up, so the lower
// of two windows with the same id wins; its window is reported when asked.
TEST_F(WmFixture, AButtonIsFoundFromTheBottomWindowUp) {
    const int lower = wm_create(0, 0, 10, 10, 1, 0);
    const int upper = wm_create(20, 20, 10, 10, 1, 0);
    // Only compared, never read: three distinct addresses stand in.
    static char marks[3];
    auto* inLower = reinterpret_cast<ButtonRecord*>(&marks[0]);
    auto* inUpper = reinterpret_cast<ButtonRecord*>(&marks[1]);
    auto* onlyUpper = reinterpret_cast<ButtonRecord*>(&marks[2]);
    // Button 7 is in both windows, so the answer shows the direction of the search; button 8 shows
    // that the search doesn't stop at the lower window.
    g_buttons = {{{lower, 7}, inLower}, {{upper, 7}, inUpper}, {{upper, 8}, onlyUpper}};
    EXPECT_EQ(wm_find_button(7, nullptr), nullptr);  // no lookup linked yet
    WmLinks links;
    links.findButton = findFakeButton;
    wmSetLinks(links);
    struct Case {
        const char* what;
        int id;
        ButtonRecord* button;
        int window;  // the id reported, -1 for none
    };
    const Case cases[] = {
        {"in both windows", 7, inLower, lower},
        {"in the upper window only", 8, onlyUpper, upper},
        {"in no window", 9, nullptr, -1},
    };
    for (const Case& c : cases) {
        // Starts at null in each round, so a window left from the case before can't pass for an
        // answer.
        WinRecord* window = nullptr;
        EXPECT_EQ(wm_find_button(c.id, &window), c.button) << c.what;
        EXPECT_EQ(window ? window->id : -1, c.window) << c.what;
        // The caller may pass null when the window is of no interest; the button found must be the
        // same.
        EXPECT_EQ(wm_find_button(c.id, nullptr), c.button) << c.what;
    }
    wmSetLinks({});
    g_buttons.clear();
}

struct FakeBar {
    int key;
    int replacement;
};
std::vector<int> g_barKeys;

int barKey(MenuBar* bar, int key) {
    // The window manager only hands the bar's pointer on to this link, so the test can hang its
    // own struct on a window. A key the bar doesn't know is returned unchanged.
    auto* b = reinterpret_cast<FakeBar*>(bar);
    g_barKeys.push_back(key);
    return key == b->key ? b->replacement : key;
}

TEST_F(WmFixture, MenuHotKeysGoToTheUpperBarFirst) {
    WmLinks links;
    links.menuBarKey = barKey;
    wmSetLinks(links);
    // Both bars know 'f', but the upper one turns it into 'g' first, which the lower one passes
    // on. Once the lower bar's key is 'g', the two act in a chain: 'f' to 'g' to 500.
    FakeBar lower{'f', 500};
    FakeBar upper{'f', 'g'};
    const int a = wm_create(0, 0, 10, 10, 1, 0);
    const int b = wm_create(0, 0, 10, 10, 1, 0);
    wm_get(a)->menuBar = reinterpret_cast<MenuBar*>(&lower);
    wm_get(b)->menuBar = reinterpret_cast<MenuBar*>(&upper);
    g_barKeys.clear();
    EXPECT_EQ(wm_filter_key('f'), 'g');
    EXPECT_EQ(g_barKeys, (std::vector<int>{'f', 'g'}));  // the lower bar sees the replaced key
    lower.key = 'g';
    EXPECT_EQ(wm_filter_key('f'), 500);
    // The bars are locals of this test, so the records must let go of them before it returns and
    // the fixture is torn down.
    wm_get(a)->menuBar = nullptr;
    wm_get(b)->menuBar = nullptr;
    wmSetLinks({});
}

TEST_F(WmFixture, FilterKeyBeforeStartUp) {
    // Undoes the fixture's start. Without a running system the key is not passed through: the
    // answer is -1.
    wm_exit();
    EXPECT_EQ(wm_filter_key('a'), -1);
    EXPECT_EQ(wm_check_buttons(), -1);
}

// ---- the screen dump and the colour module's file hooks
// ---------------------------------------------

std::vector<u8> g_dump;
int g_dumpW = 0, g_dumpH = 0;

int keepDump(int w, int h, const u8* pixels, const u8* palette) {
    // Copies the pixels, as the test compares them after the dump call has returned. The rows
    // follow one another without gaps, w bytes each.
    g_dump.assign(pixels, pixels + w * h);
    g_dumpW = w;
    g_dumpH = h;
    // Compares the pointers: the dump must hand over the current palette itself, not a copy.
    EXPECT_EQ(palette, color_current_palette);
    return 0;
}

TEST_F(WmFixture, TheScreenDumpComposesEveryWindowWithTheCursor) {
    solid(10, 10, 100, 80, 40);
    solid(50, 40, 100, 80, 80);
    showCursorAt(55, 45);
    input_set_dump_key(kInputDefaultDumpKey, keepDump);
    // Whatever the dump does to collect the picture, screen output must go through the same
    // function afterwards.
    const VideoBlitFunction before = video_screen_blit;
    ASSERT_EQ(input_dump_screen(), 0);
    EXPECT_EQ(video_screen_blit, before);
    EXPECT_EQ(g_dumpW, kWidth);
    EXPECT_EQ(g_dumpH, kHeight);
    EXPECT_EQ(g_dump, expectedScreen());
}

TEST_F(WmFixture, FileHooksHandOutSmallHandles) {
    dir.write("table.bin", std::string("abcdef"));
    const int h = wm_file_open_hook("table.bin", 0x8000);
    ASSERT_GE(h, 1);
    EXPECT_LE(h, 32);
    // Zeroed and larger than the file, so the six bytes read are followed by a terminator for the
    // string comparison.
    char buf[8] = {};
    EXPECT_EQ(wm_file_read_hook(h, buf, 8), 6);
    EXPECT_STREQ(buf, "abcdef");
    wm_file_close_hook(h);
    EXPECT_EQ(wm_file_read_hook(h, buf, 8), 0);  // closed
    EXPECT_EQ(wm_file_open_hook("missing.bin", 0x8000), -1);
    // Reading through a handle never given out yields 0 bytes, as with a closed one, whereas a
    // failed open yields -1. Closing an unknown handle must simply return.
    EXPECT_EQ(wm_file_read_hook(12345, buf, 8), 0);
    wm_file_close_hook(-7);
}

TEST_F(WmFixture, FileHooksOpenInTheModeTheFlagsName) {
    struct Case {
        const char* name;
        int flags;
        const char* after;  // the file once the handle is closed
    };
    const Case cases[] = {
        {"binary read keeps the file", kOpenBinary, "abcdef"},
        {"write empties it", kOpenWrite | kOpenBinary, ""},
        {"append keeps it", kOpenAppend | kOpenBinary, "abcdef"},
        {"update empties it", kOpenUpdate | kOpenBinary, ""},
    };
    for (const Case& c : cases) {
        // Written afresh in each round, because some of the modes leave the file empty.
        const std::string path = dir.write("table.bin", std::string("abcdef"));
        const int h = wm_file_open_hook("table.bin", c.flags);
        ASSERT_GE(h, 1) << c.name;
        // Nothing is read or written in between, so a change in the file comes from opening it
        // alone.
        wm_file_close_hook(h);
        EXPECT_EQ(testsupport::readText(path), c.after) << c.name;
    }
}

TEST_F(WmFixture, ChangingTheModeKeepsTheWindows) {
    // Ends at column 299 and row 189, so it fits both modes and keeps its place through both
    // changes.
    const int a = solid(200, 150, 100, 40, 40);
    ASSERT_EQ(wm_change_mode(video_mode_640x400), kWmOk);
    EXPECT_EQ(screenRect(), (Rect{0, 0, 639, 399}));
    Rect r;
    wm_get_rect(a, &r);
    EXPECT_EQ(r, (Rect{200, 150, 299, 189}));
    EXPECT_EQ(wm_get_width(kWmScreenWindow), 640);
    // 600 pixels fit the 640-wide mode but not the 320-wide one. The change back is refused before
    // anything is altered: the screen is still 640 x 400.
    const int wide = solid(0, 0, 600, 20, 40);
    EXPECT_EQ(wm_change_mode(video_mode_320x200), kWmWindowTooBig);
    EXPECT_EQ(screenRect(), (Rect{0, 0, 639, 399}));
    wm_delete(wide);
    ASSERT_EQ(wm_change_mode(video_mode_320x200), kWmOk);
    wm_get_rect(a, &r);
    EXPECT_EQ(r, (Rect{200, 150, 299, 189}));
    // Possible only back in 320 x 200, since the fixture compares with the width and height it
    // read at start-up.
    EXPECT_TRUE(screenIsConsistent());
}

}  // namespace

namespace {

TEST_F(WmFixture, ErrorBoxes) {
    // Both states are tried because the box shows the arrow while open and must then restore what
    // it found, not simply hide it.
    for (bool cursorBefore : {false, true}) {
        dev->process.showSystemCursor(cursorBefore);
        EXPECT_EQ(wm_error_box("Out of cheese"), 1);
        // Stops the test here if no box was shown, as back() on an empty list is undefined.
        ASSERT_FALSE(dev->process.shown.empty());
        const host::headless::ShownMessageBox& box = dev->process.shown.back();
        EXPECT_EQ(box.title, "Error");
        EXPECT_EQ(box.text, "Out of cheese");
        EXPECT_EQ(box.kind, host::MessageBoxKind::Stop);
        EXPECT_TRUE(box.cursorShown);  // the arrow while it is open
        EXPECT_EQ(dev->process.cursorShown, cursorBefore);
    }
}

}  // namespace

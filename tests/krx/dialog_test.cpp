// The ready-made dialogs driven by scripted keys and mouse moves: each
// returns the specified result, and the counting background process shows
// that the tick ran inside its loop. Clicks are aimed at the dialog's own
// buttons, found when its window appears. Also the debug window, popups,
// the "Paused" window and pictures of a list selector and the debug window.
#include <cstdlib>
#include <functional>
#include <string>

#include "png/png_writer.h"
#include "ui_fixture.h"

namespace {

using namespace wmtest;

class DialogTest;
// Lets lambdas without captures and the free functions reach the running fixture; valid only
// between SetUp and TearDown.
DialogTest* g_fixture = nullptr;
std::function<void(int window)> g_onOpen;  // runs once, on the first dialog window seen
// The highest window count the driver has seen, the screen itself included. Tests set it to 0
// before a dialog to learn whether a second window opened on top.
int g_mostWindows = 0;
std::vector<u8> g_shot;     // a picture of the top window
int g_shotAfterTicks = -1;  // taken at this tick count

// The z-order list runs from bottom to top and starts with the screen, so a count of 1 means no
// window is open and gives -1.
int topWindow() {
    int ids[kWmMaxWindows];
    const int n = wmZOrder(ids, kWmMaxWindows);
    return n > 1 ? ids[n - 1] : -1;
}

// Encodes the window's part of the front surface, thus what is really shown, including anything
// drawn over it. The rectangle's right and bottom edges are inclusive, hence the + 1, and kWidth
// is the distance from one row to the next. An unknown window gives an empty result.
std::vector<u8> windowPicture(int id) {
    Rect r;
    if (wm_get_rect(id, &r) != 0) return {};
    const std::vector<u8> s =
        host::headless::devices().display.display()->pixels(screenView().frontSurface);
    return pngwriter::encodeGrey(s.data() + static_cast<size_t>(r.top) * kWidth + r.left,
                                 r.right - r.left + 1, r.bottom - r.top + 1, kWidth);
}

// Runs as a background process inside the dialogs' own loops. That is the one chance to act while
// a blocking dialog call has not yet returned: it records the window count, fires g_onOpen and
// takes the requested picture.
void driver() {
    int ids[kWmMaxWindows];
    g_mostWindows = std::max(g_mostWindows, wmZOrder(ids, kWmMaxWindows));
    const int top = topWindow();
    if (top >= 0 && (wm_get(top)->flags & kWinModal) && g_onOpen) {
        // Moved out and cleared before the call, so it runs once even though the driver is called
        // again and again, and the callback is free to install a successor. A moved-from
        // std::function has no guaranteed state, which is why it is set to null explicitly.
        auto f = std::move(g_onOpen);
        g_onOpen = nullptr;
        f(top);
    }
    if (g_shotAfterTicks >= 0 && tickCount() >= g_shotAfterTicks) {
        // Disarmed first, so that a later tick does not overwrite the picture.
        g_shotAfterTicks = -1;
        g_shot = windowPicture(top);
    }
}

// Adds the driver and the helpers that aim clicks to UiFixture. The globals outlive each test, so
// SetUp puts all of those the driver uses back to their starting values.
class DialogTest : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        g_fixture = this;
        g_onOpen = nullptr;
        g_mostWindows = 0;
        g_shot.clear();
        g_shotAfterTicks = -1;
        // Registered after the globals are reset, so the driver cannot act on a request left by an
        // earlier test.
        input_add_background(driver);
        ticksBefore = tickCount();
    }
    void TearDown() override {
        // A callback that never fired must not survive into the next test, where g_fixture would
        // be another object.
        g_onOpen = nullptr;
        g_fixture = nullptr;
        UiFixture::TearDown();
    }

public:
    // The screen centre of the window's button with the given press or
    // release code.
    std::pair<int, int> buttonCentre(int window, int code) {
        // Button coordinates are relative to the window, so the window's corner is added to the
        // midpoint. With no such window or button the test is marked as failed and (0, 0) is
        // returned, since a function with a result cannot use a fatal assertion.
        WinRecord* w = wm_get(window);
        for (ButtonRecord* b = w ? w->firstButton : nullptr; b; b = b->next)
            if (b->pressCode == code || b->releaseCode == code)
                return {w->left + (b->left + b->right) / 2, w->top + (b->top + b->bottom) / 2};
        ADD_FAILURE() << "no button with code " << code;
        return {0, 0};
    }
    // Scripts a click on a button, starting from now.
    void clickButton(int window, int code) {
        // The script time is moved up to the present, because the dialog has been running since
        // the last event was scripted and the click must not lie in the past.
        when = dev->clock.now();
        auto [x, y] = buttonCentre(window, code);
        click(x, y);
    }
    void clickAt(int x, int y) {
        when = dev->clock.now();
        click(x, y);
    }

protected:
    // The tick ran while the dialog's loop waited.
    void expectTicked() { EXPECT_GT(tickCount() - ticksBefore, 5); }

    // Taken anew before each dialog call in a loop; otherwise ticks from earlier cases would
    // satisfy expectTicked.
    int ticksBefore = 0;
};

// ---- the list selector ----

// Items whose first letters run a..z and again; "mtem 12" is the first m.
std::vector<std::string> itemNames(int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.push_back(std::string(1, static_cast<char>('a' + i % 26)) + "tem " + std::to_string(i));
    return out;
}

// Keeps the strings alive together with the array of C pointers the dialogs want. The pointers
// refer into names, so names must not change after construction, and a copy of the object would
// still point into the original.
struct Items {
    explicit Items(int count) : names(itemNames(count)) {
        for (const std::string& n : names) pointers.push_back(n.c_str());
    }
    std::vector<std::string> names;
    std::vector<const char*> pointers;
    const char* const* data() const { return pointers.data(); }
    int count() const { return static_cast<int>(pointers.size()); }
};

// Each case queues its keys and a final Enter before the blocking call, which then plays them and
// returns the chosen index. A page is ten lines: "ddU" goes 0, 10, 20 and then up to 19, and
// "DDddu" goes 2, 12, 22 and back to 12, keeping its line within the page.
TEST_F(DialogTest, ListSelectorKeys) {
    struct Case {
        const char* name;
        int count;
        int start;
        std::string keys;  // U D u(page up) d(page down) H E(end) letters, shifted with ^
        int expected;
    };
    const Case cases[] = {
        {"start on the last page", 3, 2, "", 2},
        {"Down on the last item stays", 3, 2, "D", 2},
        {"Down stops at the last item", 3, 0, "DDDD", 2},
        {"Down scrolls", 40, 0, "DDDDDDDDDDDD", 12},
        {"Down never scrolls past the end", 40, 0, "EDDDDDDDDDDDDDD", 39},
        {"a start near the end shows the last page", 40, 35, "", 35},
        {"Up on the top line scrolls", 40, 0, "ddU", 19},
        {"Page Down stops at the last page", 40, 0, "ddddd", 30},
        {"Page Up keeps the line", 40, 0, "DDddu", 12},
        {"Home", 40, 0, "EH", 0},
        {"a letter jumps", 40, 0, "m", 12},
        {"a capital letter too", 40, 0, "^m", 12},
        {"a letter near the end shows the last page", 40, 0, "n", 13},
        {"letters do nothing in a short list", 8, 0, "c", 0},
        {"an out-of-range start is 0", 8, 99, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Items items(c.count);
        // The previous case's dialog has advanced the clock, so the new keys are scheduled from
        // the present.
        when = dev->clock.now();
        for (size_t i = 0; i < c.keys.size(); ++i) {
            switch (c.keys[i]) {
                case 'U':
                    key(scan::kUp);
                    break;
                case 'D':
                    key(scan::kDown);
                    break;
                case 'u':
                    key(scan::kPageUp);
                    break;
                case 'd':
                    key(scan::kPageDown);
                    break;
                case 'H':
                    key(scan::kHome);
                    break;
                case 'E':
                    key(scan::kEnd);
                    break;
                case '^':
                    // The caret consumes the letter after it, and subtracting 32 turns a
                    // lower-case ASCII letter into its capital: "^m" types 'M'.
                    type(std::string(1, static_cast<char>(c.keys[++i] - 32)));
                    break;
                default:
                    type(std::string(1, c.keys[i]));
                    break;
            }
        }
        // Every case ends with Enter, so the expected value is the index of the line selected at
        // that moment.
        key(scan::kEnter);
        ticksBefore = tickCount();
        EXPECT_EQ(dlg_list_select_ex("Pick", items.data(), items.count(), nullptr, 10, 10,
                                     kColourScheme4, c.start),
                  c.expected);
        expectTicked();
        EXPECT_EQ(topWindow(), -1);  // the window is gone
    }
}

TEST_F(DialogTest, ListSelectorEscapeAndDone) {
    Items items(5);
    key(scan::kEscape);
    EXPECT_EQ(dlg_list_select("Pick", items.data(), 5, nullptr, 10, 10, kColourScheme4), -1);
    // The button reports 27, the same code as the Escape key, and so gives the same result of -1.
    g_onOpen = [](int w) { g_fixture->clickButton(w, 27); };
    EXPECT_EQ(dlg_list_select("Pick", items.data(), 5, nullptr, 10, 10, kColourScheme4), -1);
    expectTicked();
}

TEST_F(DialogTest, ListSelectorMouse) {
    Items items(40);
    struct Case {
        const char* name;
        std::function<void(int window)> script;
        int expected;
    };
    const Case cases[] = {
        {"a click on a line chooses it", [](int w) { g_fixture->clickButton(w, 0x400 + 3); }, 3},
        {"the down arrow moves the selection",
         [](int w) {
             // The arrow is pressed twice, the second time at the position where the mouse already
             // is, so the selection goes from 0 to 2.
             g_fixture->clickButton(w, 336);
             g_fixture->click(g_fixture->mouseX, g_fixture->mouseY);
             g_fixture->key(scan::kEnter);
         },
         2},
        {"a click on the track below the thumb pages down",
         [](int w) {
             // Only the x coordinate is used from here; the thumb may cover the middle of the
             // track, so y is chosen separately.
             auto [x, y] = g_fixture->buttonCentre(w, 0x800);
             WinRecord* r = wm_get(w);
             const ButtonRecord* track = r->firstButton;
             while (track->pressCode != 0x800) track = track->next;
             // One pixel above the track's lower end lies below the thumb while the list is at the
             // top, which makes the click a page down, from 0 to 10.
             g_fixture->clickAt(x, r->top + track->bottom - 1);
             g_fixture->key(scan::kEnter);
         },
         10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Parks the pointer at the same spot for each case, so none depends on where the one
        // before left it.
        placeMouse(300, 190);
        g_onOpen = c.script;
        EXPECT_EQ(
            dlg_list_select("Pick", items.data(), items.count(), nullptr, 10, 10, kColourScheme4),
            c.expected);
    }
}

// Collects the indices reported by the callback below, which is a plain function pointer and
// cannot hold them itself.
std::vector<int> g_accepted;
void accepted(const char* const*, int index) { g_accepted.push_back(index); }

// With a callback, Enter reports the index and the dialog goes on. Five Downs and Enter report 5,
// one more Down and Enter report 6, and only Escape ends the call, with -1.
TEST_F(DialogTest, ListSelectorCallbackKeepsItOpen) {
    Items items(12);
    g_accepted.clear();
    for (int i = 0; i < 5; ++i) key(scan::kDown);
    key(scan::kEnter);
    key(scan::kDown);
    key(scan::kEnter);
    key(scan::kEscape);
    EXPECT_EQ(
        dlg_list_select("Pick", items.data(), items.count(), accepted, 10, 10, kColourScheme4), -1);
    EXPECT_EQ(g_accepted, (std::vector<int>{5, 6}));
}

TEST_F(DialogTest, ListSelectorPicture) {
    Items items(12);
    key(scan::kDown);
    key(scan::kDown);
    // Holds back the Escape so that the window is still open when the driver takes its picture.
    wait(200);
    key(scan::kEscape);
    g_shotAfterTicks = tickCount() + 100;
    EXPECT_EQ(dlg_list_select("Ships Available", items.data(), items.count(), nullptr, 20, 10,
                              kColourScheme4),
              -1);
    // Fails here if the dialog closed before the picture was due, rather than comparing an empty
    // image.
    ASSERT_FALSE(g_shot.empty());
    EXPECT_MATCHES_REFERENCE("krx/dialog_list.png", g_shot);
}

TEST_F(DialogTest, ListSelectorWithoutWindowSystem) {
    Items items(3);
    // The window system is shut down first, so the call has to refuse at once instead of waiting
    // for input.
    wm_exit();
    EXPECT_EQ(dlg_list_select("Pick", items.data(), 3, nullptr, 10, 10, 0), -1);
}

// ---- line and number entry ----

TEST_F(DialogTest, LineEntry) {
    struct Case {
        const char* name;
        const char* initial;
        int maxLength;
        std::function<void()> keys;
        int expected;
        const char* text;
    };
    auto self = this;
    const Case cases[] = {
        {"typing", "", 10,
         [self] {
             self->type("abc");
             self->key(scan::kEnter);
         },
         0, "abc"},
        {"a first Backspace empties", "xyz", 10,
         [self] {
             // As the first key, Backspace clears the whole initial text, so "xyz" becomes empty
             // and then "q".
             self->key(scan::kBackspace);
             self->type("q");
             self->key(scan::kEnter);
         },
         0, "q"},
        {"a later Backspace removes one", "xy", 10,
         [self] {
             // Once a character has been typed Backspace takes only the last one: "xya" goes back
             // to "xy".
             self->type("a");
             self->key(scan::kBackspace);
             self->key(scan::kEnter);
         },
         0, "xy"},
        {"Escape keeps the edits", "ab", 10,
         [self] {
             // The dialog edits the caller's buffer in place, so the new text stays there even
             // though the result is -1.
             self->type("cd");
             self->key(scan::kEscape);
         },
         -1, "abcd"},
        {"the length is limited", "", 3,
         [self] {
             // Characters beyond the limit of 3 are dropped, and Enter still accepts what is
             // there.
             self->type("abcdef");
             self->key(scan::kEnter);
         },
         0, "abc"},
        {"capitals and spaces", "", 10,
         [self] {
             self->type("Go on");
             self->key(scan::kEnter);
         },
         0, "Go on"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char text[32];
        // Each case gets a writable copy, since the dialog changes it; 32 bytes leave room for the
        // longest limit, 10, and the terminator.
        std::snprintf(text, sizeof text, "%s", c.initial);
        when = dev->clock.now();
        c.keys();
        ticksBefore = tickCount();
        EXPECT_EQ(dlg_get_string(text, c.maxLength, "Name:", 10, 10), c.expected);
        EXPECT_STREQ(text, c.text);
        expectTicked();
    }
}

TEST_F(DialogTest, LineEntryButtons) {
    char text[16] = "hi";
    // Code 13 accepts and 27 cancels, like the Enter and Escape keys; with nothing typed the text
    // stays "hi" both times.
    g_onOpen = [](int w) { g_fixture->clickButton(w, 13); };
    EXPECT_EQ(dlg_get_string(text, 10, "Name:", 10, 10), 0);
    g_onOpen = [](int w) { g_fixture->clickButton(w, 27); };
    EXPECT_EQ(dlg_get_string(text, 10, "Name:", 10, 10), -1);
    EXPECT_STREQ(text, "hi");
}

TEST_F(DialogTest, NumberEntry) {
    struct Case {
        const char* name;
        int start;
        int minimum;
        int maximum;
        // With 1 the field opens blank; with 0 it shows the start value, which can then be edited.
        int startEmpty;
        std::function<void()> keys;
        int expected;
        int value;
    };
    auto self = this;
    const Case cases[] = {
        {"a minus sign first", 7, -5, 100, 1,
         [self] {
             // A minus sign is taken because the minimum is below zero and nothing has been typed
             // yet.
             self->type("-4");
             self->key(scan::kEnter);
         },
         0, -4},
        {"a minus sign only first", 7, -5, 100, 1,
         [self] {
             // The sign in the middle is dropped and the digits around it join up to 12.
             self->type("1-2");
             self->key(scan::kEnter);
         },
         0, 12},
        {"no minus sign without negative values", 7, 0, 9, 1,
         [self] {
             // With a minimum of 0 the sign is ignored, which leaves 5.
             self->type("-5");
             self->key(scan::kEnter);
         },
         0, 5},
        {"a first Backspace empties", 42, 0, 100, 0,
         [self] {
             self->key(scan::kBackspace);
             self->type("7");
             self->key(scan::kEnter);
         },
         0, 7},
        {"Left removes the last digit", 42, 0, 100, 0,
         [self] {
             self->key(scan::kLeft);
             self->key(scan::kEnter);
         },
         0, 4},
        {"Escape restores the clamped start", 500, 0, 100, 0,
         [self] {
             // The start of 500 is first brought down to the maximum. Escape throws away the typed
             // 5 and stores 100, not 500, while returning -1.
             self->type("5");
             self->key(scan::kEscape);
         },
         -1, 100},
        {"out of range: the message, then a new pass", 7, -5, 100, 1,
         [self] {
             // 200 is above the maximum of 100, so Enter brings up a message box instead of ending
             // the dialog; after it closes, 42 is typed into an emptied field.
             self->type("200");
             self->key(scan::kEnter);
             self->key(scan::kEscape, 100);  // closes the message box
             self->type("42");
             self->key(scan::kEnter);
         },
         0, 42},
        {"at most three characters", 7, -5, 100, 1,
         [self] {
             self->type("1234");  // "123" is out of range
             self->key(scan::kEnter);
             self->key(scan::kEscape, 100);
             self->key(scan::kEscape);  // the new pass starts empty
         },
         -1, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int value = c.start;
        when = dev->clock.now();
        c.keys();
        ticksBefore = tickCount();
        // Cleared for each case, or the peak from an earlier message box would be counted again.
        g_mostWindows = 0;
        EXPECT_EQ(dlg_get_number(&value, c.minimum, c.maximum, c.startEmpty, "Number:", 10, 10),
                  c.expected);
        EXPECT_EQ(value, c.value);
        expectTicked();
        // The case names decide this: those containing "out of range" or "three" are expected to
        // show the message box. Renaming a case can therefore change what is checked.
        const bool outOfRange = std::string(c.name).find("out of range") != std::string::npos ||
                                std::string(c.name).find("three") != std::string::npos;
        EXPECT_EQ(g_mostWindows, outOfRange ? 3 : 2);  // the screen, the dialog and the message box
    }
    int value = 5;
    // A minimum above the maximum is refused right away, and the value is not touched.
    EXPECT_EQ(dlg_get_number(&value, 10, 1, 0, "Number:", 10, 10), -1);
    EXPECT_EQ(value, 5);
}

// ---- message, yes/no and info boxes ----

TEST_F(DialogTest, MessageBox) {
    key(scan::kEnter);  // ignored
    // The box is still waiting after the Enter, and this is the key that ends it.
    key(scan::kEscape);
    EXPECT_EQ(dlg_message("Mission aborted", 10, 10, kColourScheme4), 0);
    expectTicked();
    g_onOpen = [](int w) { g_fixture->clickButton(w, 27); };
    EXPECT_EQ(dlg_message("Mission aborted", 10, 10, kColourScheme4), 0);
    // Without the window system the result is -1, which sets this apart from a box that was closed
    // normally.
    wm_exit();
    EXPECT_EQ(dlg_message("x", 10, 10, 0), -1);
}

TEST_F(DialogTest, YesNoBox) {
    struct Case {
        const char* name;
        std::function<void()> keys;
        int expected;
    };
    auto self = this;
    const Case cases[] = {
        {"y", [self] { self->type("y"); }, 1},
        {"Y", [self] { self->type("Y"); }, 1},
        {"Enter", [self] { self->key(scan::kEnter); }, 1},
        {"space", [self] { self->key(scan::kSpace); }, 1},
        {"n", [self] { self->type("n"); }, 0},
        {"N", [self] { self->type("N"); }, 0},
        {"Escape", [self] { self->key(scan::kEscape); }, 0},
        {"others are ignored",
         [self] {
             // The 'q' must neither close the box nor be taken as an answer; the 'y' behind it
             // gives the 1.
             self->type("q");
             self->type("y");
         },
         1},
        {"the Yes button", [] { g_onOpen = [](int w) { g_fixture->clickButton(w, 'y'); }; }, 1},
        {"the No button", [] { g_onOpen = [](int w) { g_fixture->clickButton(w, 'n'); }; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        when = dev->clock.now();
        // For the two button cases this only installs g_onOpen. The click itself is scripted once
        // the box is up and its buttons can be located.
        c.keys();
        ticksBefore = tickCount();
        EXPECT_EQ(dlg_yes_no("Leave the mission?", 10, 10, kColourScheme4), c.expected);
        expectTicked();
    }
}

TEST_F(DialogTest, InfoBox) {
    const char* lines[] = {"Shields down", "", "Hull 40%"};
    key(scan::kEscape);
    EXPECT_EQ(dlg_info_box("Status", lines, 3, 10, 10, kColourScheme4, "Repair"), 0);
    expectTicked();
    g_onOpen = [](int w) { g_fixture->clickButton(w, 0x400); };
    // The extra button, labelled "Repair" here, reports 0x400 and gives 1, while Escape and the
    // button with code 27 give 0.
    EXPECT_EQ(dlg_info_box("Status", lines, 3, 10, 10, kColourScheme4, "Repair"), 1);
    g_onOpen = [](int w) {
        // Measured while the box is open, because its record is gone once the call returns.
        const int width = wm_get_width(w);
        EXPECT_EQ(wm_get(w)->left + width, kWidth);  // narrowed to end at the screen's edge
        g_fixture->clickButton(w, 27);
    };
    EXPECT_EQ(dlg_info_box("Status", lines, 3, 250, 10, kColourScheme4, nullptr), 0);
}

// ---- the debug window ----

TEST_F(DialogTest, DebugWindowCollectsAndScrollsText) {
    std::string lines;
    for (int i = 1; i <= 19; ++i) lines += (i > 1 ? "\nline " : "line ") + std::to_string(i);
    ASSERT_EQ(debug_window_puts(lines.c_str()), 0);
    const int id = debugWindowId();
    ASSERT_GE(id, 0);
    WinRecord* w = wm_get(id);
    EXPECT_EQ(w->width, 300);
    EXPECT_EQ(w->height, 192);
    EXPECT_FALSE(w->flags & kWinModal);
    // A copy of the window's pixels from before the scroll; it also serves below as the reference
    // for a fresh first line.
    const std::vector<u8> before(w->buffer, w->buffer + 300 * 192);
    ASSERT_EQ(debug_window_puts("\nline 20"), 0);  // the 20th line scrolls by one line
    const int th = text_height();
    // After scrolling by one text height, row y must hold what row y + th held before. The upper
    // bound stops th short, so that y + th stays within the old text area and the newly drawn last
    // line is left out.
    for (int y = 26; y < 159 - th; ++y)
        for (int x = 9; x < 9 + 282; ++x)
            ASSERT_EQ(w->buffer[y * 300 + x], before[(y + th) * 300 + x]) << x << "," << y;
    EXPECT_TRUE(screenIsConsistent());

    // "Close" deletes it; the next text starts a fresh window at the top.
    WinRecord* record = wm_get(id);
    ButtonRecord* close = record->firstButton;  // the one that is not the title's drag button
    while (close && (close->flags & kButtonDrag)) close = close->next;
    ASSERT_NE(close, nullptr);
    click(record->left + (close->left + close->right) / 2,
          record->top + (close->top + close->bottom) / 2);
    // Lets the scripted click reach the window. This window is not modal, so no dialog loop does
    // that.
    run();
    EXPECT_EQ(debugWindowId(), -1);
    ASSERT_EQ(debug_window_puts("line 1"), 0);
    const int fresh = debugWindowId();
    ASSERT_GE(fresh, 0);
    const u8* b = wm_get(fresh)->buffer;
    for (int y = 26; y < 26 + th; ++y)
        for (int x = 9; x < 40; ++x)
            EXPECT_EQ(b[y * 300 + x], before[y * 300 + x]) << x << "," << y;
}

TEST_F(DialogTest, DebugWindowPicture) {
    debug_window_puts("Error during execution: Invalid arg 2 given to addkey\n");
    debug_window_puts(
        "A line too long for the window wraps onto the next line at its edge, 100%\n");
    // The picture is read from the screen, so a visible pointer over the window would become part
    // of it.
    mouse_hide();
    EXPECT_MATCHES_REFERENCE("krx/dialog_debug.png", windowPicture(debugWindowId()));
}

TEST_F(DialogTest, DebugWindowAsTheDebugSink) {
    setenv("DEBUGACTIVE", "krx", 1);
    debug_init();
    // Removed as soon as debug_init has read it, so that later tests do not inherit the setting.
    unsetenv("DEBUGACTIVE");
    EXPECT_EQ(debug_printf("hello %d\n", 5), 0);
    EXPECT_GE(debugWindowId(), 0);
    // Takes the window out as debug sink before the window system goes away, so the direct call
    // below is the only one made without it.
    debug_set_output(nullptr);
    wm_exit();
    EXPECT_EQ(debug_window_puts("x"), -1);
}

// ---- popups and the pause box ----

TEST_F(DialogTest, PopupsTimeOutOrCloseOnAClick) {
    dlg_set_popup_time(3000);
    ASSERT_EQ(dlg_popup("First", kColourScheme4), 0);
    const int first = topWindow();
    ASSERT_EQ(dlg_popup("Second", kColourScheme4), 0);
    const int second = topWindow();
    EXPECT_LT(wm_get(first)->top, wm_get(second)->top);  // the next slot lies lower
    // Together with the first two this makes five popups, the most that can be open at once; the
    // sixth is refused.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(dlg_popup("More", kColourScheme4), 0);
    EXPECT_EQ(dlg_popup("Too many", kColourScheme4), -1);
    WinRecord* s = wm_get(second);
    // A popup needs no button: a click near its corner closes it early.
    click(s->left + 3, s->top + 3);
    run();
    EXPECT_EQ(wm_get(second), nullptr);
    // Long enough for the popup time of 3000 set above to run out for the others.
    wait(3000);
    run();
    EXPECT_EQ(wm_get(first), nullptr);
    EXPECT_EQ(topWindow(), -1);
    // Closed popups give their places back, so a new one is accepted after the earlier refusal.
    EXPECT_EQ(dlg_popup("Again", kColourScheme4), 0);
}

TEST_F(DialogTest, ThePauseBox) {
    const int id = dlgPauseBox();
    ASSERT_GE(id, 0);
    WinRecord* w = wm_get(id);
    const int th = text_height();
    EXPECT_EQ(w->width, text_width("Paused") + 32);
    EXPECT_EQ(w->height, 3 * th + 16);
    EXPECT_EQ(w->left, (kWidth - w->width) / 2);
    EXPECT_EQ(w->top, (kHeight - w->height) / 2);
    EXPECT_EQ(w->flags, 20u);
    const ButtonRecord* done = w->firstButton;
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->releaseCode, 27);
    EXPECT_EQ(done->left, (w->width - text_width("Done") - 16) / 2);
    EXPECT_EQ(done->top, w->height - th - 14);
    // The position is worked out from a box opened directly, because the driver does not run
    // during a real pause and could not look for the button then. It relies on both boxes having
    // the same layout.
    const int x = w->left + done->left + 5;
    const int y = w->top + done->top + 5;
    wm_delete(id);

    // Alt+P pauses: the background processes wait until "Done" is clicked.
    when = dev->clock.now();
    when += 20;
    // Alt goes down before P and is released after it, so that P arrives while Alt is held.
    script().press(when, 56);  // Alt
    script().press(when, scan::of('p'));
    script().release(when + 5, scan::of('p'));
    script().release(when + 6, 56);
    // Leaves the pause open for a long stretch, in which running background processes would count
    // far more than 60 ticks.
    wait(2000);
    const int ticks = tickCount();
    click(x, y);
    const std::vector<int> events = run();
    EXPECT_LT(tickCount() - ticks, 60);  // only the polls before and after the pause
    EXPECT_EQ(topWindow(), -1);
    // The button's code 27 must be used up by the pause itself; if it reached the program's own
    // events, the game would see an Escape nobody pressed.
    EXPECT_EQ(std::count(events.begin(), events.end(), 27), 0);  // the pause took the Escape
}

}  // namespace

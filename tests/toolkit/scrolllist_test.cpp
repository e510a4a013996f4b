// List devices: scrolling into view, clicks and double clicks, typed
// search and activation, the page size, and a list used before its top is
// set.
#include <string>
#include <vector>

#include "krx/gfx/text.h"
#include "toolkit/scrolllist.h"
#include "window_fixture.h"

namespace {

using wintest::WindowFixture;

// Drives a list device through its public calls and checks both its state and the callbacks it
// makes. The select, activate, double click and scroll callbacks append a line to one shared log,
// so a test sees which calls came and in what order. The fixture builds a list with room for five
// rows, and each test that needs entries loads them before using it. Delays pass only when a test
// advances the fixture's clock, which makes the double click, key repeat and activation timings
// exact.
std::vector<std::string> g_calls;
void onSelect(int i) { g_calls.push_back("select " + std::to_string(i)); }
void onActivate(int i) { g_calls.push_back("activate " + std::to_string(i)); }
void onDouble(int i) { g_calls.push_back("double " + std::to_string(i)); }
void onScroll(int top) { g_calls.push_back("top " + std::to_string(top)); }

class ListTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        useWrapFont();  // 5 rows high
        g_calls.clear();
        windowCreate("list", 0, 0, 200, 120, 0, 0);
        windowSelect("list");
        l = scrollListCreate();
        // The two null places are the erase and refresh callbacks, which one test near the end
        // fills in.
        scrollListSetCallbacks(l, onSelect, nullptr, nullptr);
        scrollListSetActivateCallback(l, onActivate);
        scrollListSetClickCallback(l, onDouble);
        scrollListSetScrollCallback(l, onScroll);
        // Room for five rows of 6 pixels.
        scrollListSetRect(l, 10, 10, 100, 30);
    }
    // The list goes before the base fixture takes down what it was created on.
    void TearDown() override {
        scrollListDestroy(l);
        WindowFixture::TearDown();
    }
    // The strings and the pointer array are members so that the addresses given to the list stay
    // valid for the whole test. The pointers are rebuilt after the move because replacing the old
    // strings invalidates theirs. Font height 5 plus the default spacing of 1 gives the 6 pixel
    // row used in the click positions.
    void items(std::vector<std::string> texts, int spacing = 1) {
        text = std::move(texts);
        pointers.clear();
        for (const std::string& t : text) pointers.push_back(t.c_str());
        scrollListSetItems(l, pointers.data(), static_cast<int>(pointers.size()),
                           wintest::kWrapFont, spacing,
                           static_cast<u32>(windowRgbIndex(31, 31, 31)),
                           static_cast<u32>(windowRgbIndex(31, 0, 0)));
    }
    std::vector<std::string> numbered(int n) {
        std::vector<std::string> out;
        // The last letter is 'a' + i, so the names stay letters for up to 26 items.
        for (int i = 0; i < n; ++i)
            out.push_back("item" + std::string(1, static_cast<char>('a' + i)));
        return out;
    }
    ListDevice* l = nullptr;
    std::vector<std::string> text;
    std::vector<const char*> pointers;
};

TEST_F(ListTest, SelectingScrollsIntoView) {
    items(numbered(20));
    scrollListSetTop(l, 0);
    EXPECT_EQ(l->rowsShown, 5);
    EXPECT_EQ(scrollListLayout(l), 5);
    EXPECT_EQ(scrollListSelect(l, 7), 1);
    // The list scrolls just far enough to make item 7 the last of five rows: 7 - 5 + 1 = 3.
    EXPECT_EQ(scrollListGetTop(l), 3);
    // A direct select reports the scroll but not the selection; stepping with next, below, does
    // report it.
    EXPECT_EQ(g_calls, std::vector<std::string>{"top 3"});
    // Valid indexes end at 19, so 20 is refused.
    EXPECT_EQ(scrollListSelect(l, 20), 0);
    EXPECT_EQ(scrollListSelect(l, 1), 1);
    // An item above the top becomes the top itself.
    EXPECT_EQ(scrollListGetTop(l), 1);
    // Up at item 0 does nothing.
    scrollListSelect(l, 0);
    g_calls.clear();
    EXPECT_EQ(scrollListSelectPrev(l), 0);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(scrollListSelectNext(l), 1);
    EXPECT_EQ(g_calls, std::vector<std::string>{"select 1"});
}

TEST_F(ListTest, ClicksTwoHundredMillisecondsApartAreADoubleClick) {
    items(numbered(10));
    scrollListSetTop(l, 0);
    // 18 is 8 below the rectangle's top, and 8 / 6 gives row 1.
    scrollListClickAt(l, 10 + 6 + 2);  // row 1
    EXPECT_EQ(g_calls, std::vector<std::string>{"select 1"});
    dev->clock.advance(200);
    scrollListClickAt(l, 10 + 6 + 2);
    EXPECT_EQ(g_calls.back(), "double 1");
    dev->clock.advance(300);
    scrollListClickAt(l, 10 + 6 + 2);
    // This click is too late for a double click, and the item is already selected, so nothing is
    // reported until reselecting is switched on.
    EXPECT_EQ(g_calls.size(), 2u);
    scrollListSetReselect(l, 1);
    scrollListClickAt(l, 10 + 6 + 2);
    EXPECT_EQ(g_calls.back(), "select 1");
    // Offset 31 / 6 gives row 5, while the rows shown are 0 to 4.
    scrollListClickAt(l, 10 + 5 * 6 + 1);  // below the rows shown
    EXPECT_EQ(scrollListGetSelected(l), 1);
}

TEST_F(ListTest, TypingWalksToAnEntryAndTheDelayActivatesIt) {
    items({"apple", "banana", "bread", "brown", "cherry"});
    scrollListSetTop(l, 0);
    EXPECT_EQ(scrollListHandleKey(l, 'b', kListTyping), 1);
    EXPECT_EQ(scrollListGetSelected(l), 1);
    dev->clock.advance(100);
    // Soon after 'b' the letter extends the search to "br". Case is ignored, and "bread" is the
    // first match, ahead of "brown".
    EXPECT_EQ(scrollListHandleKey(l, 'R', kListTyping), 1);
    EXPECT_EQ(scrollListGetSelected(l), 2);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"select 1", "select 2"}));
    // The owner passes every code: -1 until the delay has passed.
    for (int t = 0; t < 500; t += 50) {
        dev->clock.advance(50);
        scrollListHandleKey(l, -1, kListTyping);
    }
    // Exactly 500 ms after the last letter the activation is still waiting; the next 10 ms bring
    // it due.
    EXPECT_EQ(g_calls.back(), "select 2");
    dev->clock.advance(10);
    EXPECT_EQ(scrollListHandleKey(l, 'x', kListTyping), 0);  // dropped: the activation ran
    EXPECT_EQ(g_calls.back(), "activate 2");
    // Nothing is pending any more, so there is nothing to activate by hand.
    EXPECT_EQ(scrollListActivate(l), 0);
    // A letter no item starts with.
    EXPECT_EQ(scrollListHandleKey(l, 'z', kListTyping), 0);
    EXPECT_EQ(scrollListGetSelected(l), 2);
}

TEST_F(ListTest, KeysBeyondTheCharactersMatchNoItem) {
    items({"apple", "rat", "rose"});
    scrollListSetTop(l, 0);
    // Insert (0x152) is no 'R' (0x52); F1 (0x13B) no ';'.
    EXPECT_EQ(scrollListHandleKey(l, 0x152, kListTyping), 0);
    EXPECT_EQ(scrollListHandleKey(l, 0x13B, kListTyping), 0);
    EXPECT_EQ(scrollListGetSelected(l), -1);
    EXPECT_TRUE(g_calls.empty());
    // A new search after the activation delay still finds by letter.
    dev->clock.advance(600);
    scrollListHandleKey(l, -1, kListTyping);
    EXPECT_EQ(scrollListHandleKey(l, 'r', kListTyping), 1);
    EXPECT_EQ(scrollListGetSelected(l), 1);
    dev->clock.advance(10);
    // Cut to its low byte the code would continue the search as "ro" and select "rose", item 2.
    EXPECT_EQ(scrollListHandleKey(l, 0x16F, kListTyping), 0);  // 'o' + 0x100
    EXPECT_EQ(scrollListGetSelected(l), 1);
}

TEST_F(ListTest, ArrowKeysRepeatAndAskForActivation) {
    items(numbered(10));
    scrollListSetTop(l, 0);
    EXPECT_EQ(scrollListHandleKey(l, keycode::kDown, kListArrowKeys), 1);
    // With nothing selected, the first Down lands on item 0.
    EXPECT_EQ(scrollListGetSelected(l), 0);
    dev->clock.advance(100);
    EXPECT_EQ(scrollListHandleKey(l, keycode::kDown, kListArrowKeys), 0);  // held: waits
    dev->clock.advance(400);
    // 500 ms after the first press the held key repeats.
    EXPECT_EQ(scrollListHandleKey(l, keycode::kDown, kListArrowKeys), 1);
    EXPECT_EQ(scrollListGetSelected(l), 1);
    EXPECT_EQ(scrollListHandleKey(l, keycode::kPageDown, kListPageKeys), 0);
    EXPECT_EQ(scrollListHandleKey(l, -1, kListArrowKeys), 0);
    EXPECT_EQ(scrollListHandleKey(l, keycode::kPageDown, kListPageKeys), 0);
    EXPECT_NE(wintest::debugLog().find(
                  "Why do you wnat to assign the page up/down key to the text region?\n"),
              std::string::npos);
    // The arrow move left an activation pending, so it can be run at once without waiting for the
    // delay.
    EXPECT_EQ(scrollListActivate(l), 1);
    EXPECT_EQ(g_calls.back(), "activate 1");
}

TEST_F(ListTest, AWrappedLastItemTooTallGivesAPageOfNone) {
    scrollListSetFlags(l, kListWrapped);
    // 30 pixels of width hold six letters a line: five words need five
    // lines, 25 rows, in a rectangle of 20.
    scrollListSetRect(l, 10, 10, 30, 20);
    items({"ab", "cd", "abcdef abcdef abcdef abcdef abcdef"});
    EXPECT_EQ(scrollListLayout(l), 0);
    items({"ab", "cd ef", "gh"});
    // Each text fits on one line, and three rows of 6 take 18 of the 20 pixels.
    EXPECT_EQ(scrollListLayout(l), 3);
    // A static can be used in a lambda without a capture, which lets the lambda convert to a plain
    // function pointer.
    static int rows = -1;
    scrollListSetRowsCallback(l, [](int n) { rows = n; });
    scrollListSetTop(l, 0);
    EXPECT_EQ(rows, 3);
}

TEST_F(ListTest, UsedBeforeTheTopIsSetItWorksFromItemZero) {
    items(numbered(6));
    EXPECT_EQ(scrollListGetTop(l), -1);
    scrollListDraw(l);
    EXPECT_EQ(l->rowsShown, 5);
    scrollListClickAt(l, 12);
    EXPECT_EQ(scrollListGetSelected(l), 0);
    EXPECT_EQ(g_calls, std::vector<std::string>{"select 0"});
    // Rows of no height hit nothing and divide by nothing.
    items(numbered(6), -5);
    scrollListClickAt(l, 12);
    // Loading items again also dropped the earlier selection of item 0.
    EXPECT_EQ(scrollListGetSelected(l), -1);
    scrollListDraw(l);
    EXPECT_EQ(scrollListLayout(l), 0);
}

std::vector<int> g_callbackFonts;
void fontOnErase(int, int, int, int) { g_callbackFonts.push_back(text_get_font()); }
// The negated font number tells a refresh from an erase, so one vector checks the order as well.
void fontOnRefresh(int, int, int, int) { g_callbackFonts.push_back(-text_get_font()); }

TEST_F(ListTest, TheEraseAndRefreshCallbacksRunInTheListsFont) {
    items(numbered(3));
    scrollListSetCallbacks(l, nullptr, fontOnErase, fontOnRefresh);
    g_callbackFonts.clear();
    text_set_font(0);
    scrollListSetTop(l, 0);
    EXPECT_EQ(g_callbackFonts, (std::vector<int>{wintest::kWrapFont, -wintest::kWrapFont}));
    // The font that was current before the call is put back afterwards.
    EXPECT_EQ(text_get_font(), 0);
}

// Case is ignored, two texts ending together match even if n is larger, one ending earlier does
// not, and n of zero or less matches anything.
TEST_F(ListTest, PrefixMatchAsATable) {
    struct Case {
        const char* a;
        const char* b;
        int n;
        int match;
    } cases[] = {
        {"Bread", "brown", 2, 1}, {"bread", "brown", 3, 0}, {"ab", "ab", 5, 1},
        {"ab", "abc", 3, 0},      {"x", "y", 0, 1},         {"x", "y", -2, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scrollListPrefixMatch(c.a, c.b, c.n), c.match) << c.a << " " << c.b;
}

}  // namespace

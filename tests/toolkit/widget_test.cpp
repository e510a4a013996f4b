// Labels, edit fields and the text entry, with keys fed directly and by
// the scripted keyboard and mouse on the fake clock.
#include <cstring>
#include <string>

#include "krx/ui/button.h"
#include "toolkit/widget.h"
#include "toolkit/winoutput.h"
#include "window_fixture.h"

namespace {

using wintest::WindowFixture;

class WidgetTest : public WindowFixture {
protected:
    static constexpr int kWinX = 100, kWinY = 100;
    void SetUp() override {
        WindowFixture::SetUp();
        useWrapFont();
        win_widgets_init();
        index = windowCreate("w", kWinX, kWinY, 200, 60, 0, 0);
        windowSelect("w");
        windowFill(0, 0, 0);
        windowRefresh();
        id = windowGetCurrentId();
        ink = static_cast<u32>(windowRgbIndex(31, 31, 31));
    }
    void TearDown() override {
        win_text_entry_end();
        win_widgets_shutdown();
        WindowFixture::TearDown();
    }
    // A label 20 pixels wide (five letters) at (10, 10) in the wrap font.
    int label() { return windowAddTextLabel(10, 10, 20, wintest::kWrapFont, kJustifyLeft, ink, 0); }
    void keys(const std::string& text) {
        for (char c : text) win_text_entry_key(static_cast<unsigned char>(c));
    }
    const EditField& entry() { return *win_text_entry_get(); }
    int index = -1, id = -1;
    u32 ink = 0;
};

TEST_F(WidgetTest, LabelsTakeFreedIdsAndDrawTheirText) {
    const int a = label(), b = label();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(win_label_get(a)->height, 5);
    const int shadowed =
        windowAddTextLabel(0, 30, 20, wintest::kWrapFont, kJustifyLeft, ink | kTextFlagShadow, 0);
    EXPECT_EQ(win_label_get(shadowed)->width, 21);
    EXPECT_EQ(win_label_get(shadowed)->height, 6);
    EXPECT_EQ(windowRemoveLabel(a), 1);
    EXPECT_EQ(windowRemoveLabel(a), 0);
    EXPECT_EQ(win_label_set_text(a, "abc"), 0);
    EXPECT_EQ(label(), 1);
    EXPECT_EQ(win_label_set_text(b, "abcdefgh"), 1);  // cut at the label's width
    EXPECT_EQ(pixel(index, 10, 10), ink);
    EXPECT_EQ(pixel(index, 28, 10), ink);  // the fifth letter
    EXPECT_NE(pixel(index, 30, 10), ink);
    EXPECT_EQ(win_label_refresh(b), 1);
    EXPECT_EQ(screenAt(kWinX + 10, kWinY + 10), ink);
    EXPECT_EQ(win_label_refresh(99), 0);
    // The window's deletion frees its labels.
    windowDelete("w");
    EXPECT_EQ(win_label_get(b), nullptr);
}

TEST_F(WidgetTest, TheEntryScrollsToTheCursor) {
    const int l = label();
    char text[16] = "ab";
    win_text_entry_start(l, text, 10, nullptr, 0);
    ASSERT_TRUE(win_text_entry_active());
    EXPECT_EQ(entry().cursor, 2);
    keys("cdefg");  // seven letters: 28 pixels in 20
    EXPECT_STREQ(text, "abcdefg");
    EXPECT_EQ(entry().displayStart, 2);
    EXPECT_EQ(entry().visibleLength, 5);
    EXPECT_EQ(win_label_get(l)->justification, kJustifyRight);
    win_text_entry_key(keycode::kLeft);
    win_text_entry_key(keycode::kLeft);
    EXPECT_EQ(entry().displayStart, 2);  // still shown
    for (int i = 0; i < 4; ++i) win_text_entry_key(keycode::kLeft);
    EXPECT_EQ(entry().cursor, 1);
    EXPECT_EQ(entry().displayStart, 1);  // left of the first shown: back to the cursor
    EXPECT_EQ(win_label_get(l)->justification, kJustifyLeft);
    win_text_entry_key(keycode::kHome);
    win_text_entry_key(keycode::kLeft);
    EXPECT_EQ(entry().cursor, 0);
    win_text_entry_key(keycode::kEnd);
    win_text_entry_key(keycode::kRight);
    EXPECT_EQ(entry().cursor, 7);
    EXPECT_EQ(win_label_get(l)->justification, kJustifyRight);
}

TEST_F(WidgetTest, AFullTextIgnoresPrintableKeysAndEditingKeysWork) {
    const int l = label();
    char text[8] = {};
    win_text_entry_start(l, text, 5, nullptr, 0);
    keys("abcdefg");
    EXPECT_STREQ(text, "abcde");
    EXPECT_EQ(entry().length, 5);
    win_text_entry_key(keycode::kHome);
    win_text_entry_key(keycode::kDelete);
    win_text_entry_key(keycode::kRight);
    win_text_entry_key(keycode::kBackspace);
    win_text_entry_key(keycode::kBackspace);  // cursor at 0: nothing
    EXPECT_STREQ(text, "cde");
    EXPECT_EQ(entry().cursor, 0);
    keys("xy");
    EXPECT_STREQ(text, "xycde");
    win_text_entry_key(-1);
    win_text_entry_key(-2);
    win_text_entry_key(0x13B);  // F1: only the cursor
    EXPECT_STREQ(text, "xycde");
}

TEST_F(WidgetTest, EnterCommitsAndEscReturnsToTheCommittedText) {
    const int l = label();
    char text[12] = "old";
    win_text_entry_start(l, text, 10, nullptr, 0);
    keys("er");
    win_text_entry_key(keycode::kEnter);
    EXPECT_TRUE(win_text_entry_active());
    EXPECT_EQ(entry().cursor, 0);
    keys("zz");
    EXPECT_STREQ(text, "zzolder");
    win_text_entry_key(keycode::kEscape);
    EXPECT_STREQ(text, "older");
    EXPECT_EQ(entry().cursor, 0);
    EXPECT_EQ(entry().length, 5);
    // Esc with nothing committed: an empty text.
    win_text_entry_end();
    char empty[8] = {};
    win_text_entry_start(label(), empty, 6, nullptr, 0);
    keys("abc");
    win_text_entry_key(keycode::kEscape);
    EXPECT_STREQ(empty, "");
}

TEST_F(WidgetTest, EndingTheEntryFreesItsLabelAndASecondStartIsIgnored) {
    const int l = label();
    char text[8] = "a", other[8] = "b";
    win_text_entry_start(l, text, 6, nullptr, 0);
    win_text_entry_start(label(), other, 6, nullptr, 0);  // ignored
    EXPECT_EQ(entry().text, text);
    win_text_entry_end();
    EXPECT_FALSE(win_text_entry_active());
    EXPECT_EQ(win_label_get(l), nullptr);
    EXPECT_EQ(label(), l);
}

TEST_F(WidgetTest, TheEntryShowsTheWholeHeightOfItsLabelsFont) {
    // The label's font (7 rows) is taller than the current one (5 rows):
    // the entry's drawing sends the label's full height to the screen.
    useGameFonts();
    const int l = windowAddTextLabel(10, 10, 40, 103, kJustifyLeft, ink, 0);
    char text[16] = "ab";
    win_text_entry_start(l, text, 10, nullptr, 0);
    ASSERT_NE(pixel(index, 10, 16), 0);  // the glyphs' bottom row
    EXPECT_EQ(screenAt(kWinX + 10, kWinY + 16), pixel(index, 10, 16));
    win_text_entry_key('c');
    EXPECT_EQ(screenAt(kWinX + 18, kWinY + 16), pixel(index, 18, 16));
}

TEST_F(WidgetTest, TheEntryReadsTheKeyboardAsABackgroundProcess) {
    char text[12] = {};
    win_text_entry_start(label(), text, 10, nullptr, 1);
    type("hi");
    run();
    EXPECT_STREQ(text, "hi");
    win_text_entry_end();
    type("x");
    run();
    EXPECT_STREQ(text, "hi");
}

TEST_F(WidgetTest, InsertAndDeleteInABuffer) {
    char text[8] = "ace";
    win_text_insert_char(text, 'b', 1, 3);
    EXPECT_STREQ(text, "abce");
    win_text_insert_char(text, 'x', 9, 4);  // beyond the length: nothing
    win_text_delete_char(text, 2, 4);
    EXPECT_STREQ(text, "abe");
    win_text_delete_char(text, 3, 3);  // at the end: nothing
    EXPECT_STREQ(text, "abe");
}

// ---- the edit field's modal editor ----

int g_passes = 0;
int g_removeAfter = -1;
int g_field = 0;
std::string g_completed;

// The editor's poll: adds labels, as a frame tick might, so the tables
// move under the editor; may remove the field.
void busyPoll() {
    ++g_passes;
    win_label_add(1, 0, 0, 5, wintest::kWrapFont, 0, 0, 0);
    if (g_passes == g_removeAfter) win_edit_field_remove(g_field);
}

class EditFieldTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        g_passes = 0;
        g_removeAfter = -1;
        g_completed.clear();
        dev->clock.setAutoAdvance(1);
    }
    void clickField() { click(kWinX + 15, kWinY + 12); }
};

TEST_F(EditFieldTest, ClickingEditsInPlaceUntilEnter) {
    char text[12] = "ab";
    const int l = label();
    g_field = windowAddEditField(l, text, 10, busyPoll);
    ASSERT_EQ(g_field, 1);
    EXPECT_EQ(windowAddEditField(99, text, 10, nullptr), 0);
    clickField();
    type("cd");
    key(wmtest::scan::kEnter);
    run();
    EXPECT_STREQ(text, "cdab");  // a new field's cursor is at 0
    EXPECT_GT(g_passes, 10);     // labels were added while it ran
    const EditField* f = win_edit_field_get(g_field);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->length, 4);
    EXPECT_EQ(win_label_get(l)->justification, kJustifyLeft);
}

TEST_F(EditFieldTest, EscPutsBackTheTextAndTheCursor) {
    char text[12] = {};
    g_field = windowAddEditField(label(), text, 10, nullptr);
    clickField();
    type("abc");
    key(wmtest::scan::kEscape);
    run();
    EXPECT_STREQ(text, "");
    EXPECT_EQ(win_edit_field_get(g_field)->cursor, 0);
}

TEST_F(EditFieldTest, AFieldRemovedWhileEditedEndsTheEditor) {
    char text[12] = "keep";
    g_field = windowAddEditField(label(), text, 10, busyPoll);
    g_removeAfter = 5;
    clickField();
    type("zz");
    run();
    EXPECT_EQ(win_edit_field_get(g_field), nullptr);
    EXPECT_EQ(windowRemoveEditFields(g_field), 0);
    // The keys after the editor ended reach the poll's callers.
    EXPECT_EQ(g_passes, 5);
}

TEST_F(EditFieldTest, RemovingTheFieldsOfTheWindow) {
    char a[8] = "a", b[8] = "b";
    const int fa = windowAddEditField(label(), a, 6, nullptr);
    const int fb = windowAddEditField(label(), b, 6, nullptr);
    EXPECT_EQ(windowRemoveEditFields(fa), 1);
    EXPECT_EQ(win_edit_field_get(fa), nullptr);
    EXPECT_EQ(windowRemoveEditFields(-1), 1);
    EXPECT_EQ(win_edit_field_get(fb), nullptr);
    // The removed field's button is gone: clicking there edits nothing.
    clickField();
    type("q");
    run();
    EXPECT_STREQ(a, "a");
}

// A resize puts the window into a new platform window: its labels, fields
// and outputs go along (placed as its buttons are), are edited and drawn
// there, and go with the window when it is deleted. The field's old button
// id, freed with the old window, is not deleted from another window later.
TEST_F(EditFieldTest, AResizedWindowTakesItsLabelsFieldsAndOutputsAlong) {
    char text[12] = "ab";
    const int l = label();
    g_field = windowAddEditField(l, text, 10, nullptr);
    ASSERT_EQ(g_field, 1);
    int variable = 7;
    const int output = win_register_add(id, 40, 30, nullptr, nullptr, &variable, 0x101, 0);
    ASSERT_GE(output, 0);
    ASSERT_EQ(windowResize("w", kWinX, kWinY, 400, 120), 0);
    const int resized = windowSlotAt(index)->windowId;
    ASSERT_NE(resized, id);
    ASSERT_NE(win_label_get(l), nullptr);
    EXPECT_EQ(win_label_get(l)->window, resized);
    EXPECT_EQ(win_label_get(l)->x, 20);  // 10 x 400 / 200
    EXPECT_EQ(win_label_get(l)->y, 20);  // 10 x 120 / 60
    EXPECT_EQ(button_get_window(win_edit_field_get(g_field)->button), resized);
    // Edited from its new place.
    click(kWinX + 25, kWinY + 22);
    type("cd");
    key(wmtest::scan::kEnter);
    run();
    EXPECT_STREQ(text, "cdab");
    // A button of another window, made after the resize.
    ASSERT_GE(windowCreate("other", 300, 300, 60, 30, 0, 0), 0);
    ASSERT_GE(windowSelect("other"), 0);
    ASSERT_EQ(windowAddButton("keep", 0, 0, 20, 10, 0), 1);
    const int kept = windowSlotAt(windowGetCurrent())->buttons[0].buttonId;
    const int otherId = windowGetCurrentId();
    ASSERT_EQ(win_edit_field_remove(g_field), 1);
    EXPECT_EQ(button_get_window(kept), otherId);
    const int l2 = windowAddTextLabel(10, 10, 20, wintest::kWrapFont, kJustifyLeft, ink, 0);
    g_field = windowAddEditField(l2, text, 10, nullptr);  // on the other window
    ASSERT_EQ(windowSelect("w"), index);
    const int l3 = label();
    ASSERT_EQ(windowDelete("w"), 1);
    EXPECT_EQ(win_label_get(l3), nullptr);
    EXPECT_EQ(win_register_variable(output), nullptr);
    EXPECT_NE(win_edit_field_get(g_field), nullptr);
}

}  // namespace

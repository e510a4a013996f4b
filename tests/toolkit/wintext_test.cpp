// Window text: wrapping as a table, lines clipped and justified, printing
// into rectangles with shrinking over the game fonts, the script sink.
#include <cstring>

#include "window_fixture.h"

namespace {

using wintest::WindowFixture;

std::vector<std::string> split(const char* text, int width, int indent) {
    int count = -1;
    char** lines = windowSplitText(text, width, indent, &count);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(lines[i]);
    if (count == 0) {
        EXPECT_EQ(lines, nullptr);
    }
    windowFreeTextLines(lines, count);
    return out;
}

class WintextTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        useWrapFont();
    }
    // A black window, current.
    int blackWindow(int w, int h) {
        const int index = windowCreate("text", 0, 0, w, h, 0, 0);
        windowSelect("text");
        windowFill(0, 0, 0);
        return index;
    }
    // Rows of a window that hold any non-black pixel.
    std::vector<int> inkedRows(int index) {
        const WindowSlot* slot = windowSlotAt(index);
        const std::vector<u8> b = buffer(index);
        const u8 black = static_cast<u8>(windowRgbIndex(0, 0, 0));
        std::vector<int> rows;
        for (int y = 0; y < slot->height; ++y)
            for (int x = 0; x < slot->width; ++x)
                if (b[static_cast<size_t>(y) * slot->width + x] != black) {
                    rows.push_back(y);
                    break;
                }
        return rows;
    }
};

// Letters are 3 wide, the space 2, 'W' 12; one pixel after each.
TEST_F(WintextTest, WrapsAsATable) {
    struct Case {
        const char* what;
        const char* text;
        int width, indent;
        std::vector<std::string> lines;
        int count;  // with every line at the indent
    } cases[] = {
        {"a space breaks", "abc def", 20, 0, {"abc", "def"}, 2},
        {"the space and d fit, e does not", "abc def", 18, 0, {"abc", "def"}, 2},
        {"a long word breaks after the last letter that fits",
         "abcdefgh",
         10,
         0,
         {"ab", "cd", "ef", "gh"},
         4},
        {"the step back leaves out the spacing", "abcdefgh", 11, 0, {"ab", "cd", "ef", "gh"}, 4},
        {"one more pixel, one more letter", "abcdefgh", 12, 0, {"abc", "def", "gh"}, 3},
        {"a newline stays at the end of its line", "abc\n", 50, 0, {"abc\n"}, 2},
        {"a newline breaks", "ab\ncd", 50, 0, {"ab\n", "cd"}, 2},
        {"empty", "", 50, 0, {}, 1},
        {"spaces after a break are skipped", "ab   cd", 12, 0, {"ab", "cd"}, 2},
        {"a glyph wider than the width", "W", 10, 0, {"W"}, 2},
        {"a wide glyph between letters", "aWb", 10, 0, {"a", "W", "b"}, 3},
        {"an indent beyond the width", "ab", 10, 20, {"a", "b"}, 3},
        {"an indent on the first line", "abc def ghi", 20, 8, {"abc", "def", "ghi"}, 3},
        {"a negative width still moves on", "abc", -5, 0, {"a", "b", "c"}, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(split(c.text, c.width, c.indent), c.lines) << c.what;
        EXPECT_EQ(windowCountWrappedLines(c.text, c.width, c.indent), c.count) << c.what;
    }
    int count = -1;
    EXPECT_EQ(windowSplitText(nullptr, 10, 0, &count), nullptr);
    EXPECT_EQ(count, 0);
    windowFreeTextLines(nullptr, 3);
}

TEST_F(WintextTest, LinesAreJustifiedAndClippedAsReferences) {
    const int w = blackWindow(60, 60);
    const int id = windowGetCurrentId();
    const u32 flags =
        static_cast<u32>(windowRgbIndex(31, 31, 31)) | kTextFlagTransparent | kTextFlagShadow;
    const char* text = "abcdefghij";  // 40 pixels and the shadow
    windowDrawTextLine(id, text, 10, 20, 60, 0, 0, flags, kJustifyLeft);
    windowDrawTextLine(id, text, 10, 20, 60, 30, 0, flags, kJustifyRight);
    windowDrawTextLine(id, text, 10, 20, 60, 0, 8, flags, kJustifyCentre);
    windowDrawTextLine(id, "ab", 2, 20, 60, 30, 8, flags, kJustifyRight);
    windowDrawTextLine(id, "ab", 2, 20, 60, 0, 16, flags, kJustifyCentre);
    windowDrawTextLine(id, text, 3, 20, 60, 30, 16, flags, kJustifyLeft);  // three letters
    // Over every edge of the window.
    windowDrawTextLine(id, text, 10, 100, 60, -6, 24, flags, kJustifyLeft);
    windowDrawTextLine(id, text, 10, 100, 60, 40, 32, flags, kJustifyLeft);
    windowDrawTextLine(id, text, 10, 100, 60, 10, -3, flags, kJustifyLeft);
    windowDrawTextLine(id, text, 10, 100, 70, 10, 57, flags, kJustifyLeft);
    // An opaque line: its black background hides what was there.
    windowFillRect(0, 40, 60, 6, 0.5f, 0.5f, 0.5f);
    windowDrawTextLine(id, "abc", 3, 60, 60, 2, 40, flags & ~kTextFlagTransparent, kJustifyLeft);
    // Nothing for a line whose bottom passes the limit, or an empty one.
    windowDrawTextLine(id, text, 10, 60, 53, 0, 49, flags, kJustifyLeft);
    windowDrawTextLine(id, "", 0, 60, 60, 0, 49, flags, kJustifyLeft);
    EXPECT_MATCHES_REFERENCE("game/window_text_lines.png", windowPicture(w));
}

TEST_F(WintextTest, PrintingShrinksOverTheGameFonts) {
    useGameFonts();
    windowSetFont(103);
    windowShrinkFontToFit(1);
    windowSetMinShrinkFont(100);
    const int w = blackWindow(100, 60);
    const int id = windowGetCurrentId();
    const u32 flags = static_cast<u32>(windowRgbIndex(31, 31, 31)) | kTextFlagTransparent;
    // 10 letters: 59 pixels in font 103, 49 in 102, 39 in 101.
    EXPECT_EQ(windowPrintRect(id, "abcdefghij", 45, 20, 0, 0, flags, kJustifyLeft), 1);
    EXPECT_EQ(text_get_font(), 103);
    // Font 101 is 5 rows in a line of 7: one row down.
    EXPECT_EQ(inkedRows(w), (std::vector<int>{1, 2, 3, 4, 5}));
    // Too long for one line even in font 100: wrapped in 103.
    EXPECT_EQ(windowPrintRect(id, "abcdefghij", 20, 40, 50, 20, flags, kJustifyCentre), 4);
    EXPECT_EQ(text_get_font(), 103);
    // Without shrinking the first text wraps in 103.
    windowShrinkFontToFit(0);
    EXPECT_EQ(windowPrintRect(id, "abcdefghij", 45, 20, 0, 40, flags, kJustifyRight), 2);
    EXPECT_MATCHES_REFERENCE("game/window_text_shrink.png", windowPicture(w));
}

TEST_F(WintextTest, AShrunkLineMovesTheRectanglesBottomDownWithIt) {
    useGameFonts();
    windowSetFont(103);
    windowShrinkFontToFit(1);
    windowSetMinShrinkFont(100);
    const int w = blackWindow(100, 60);
    const u32 flags = static_cast<u32>(windowRgbIndex(31, 31, 31)) | kTextFlagTransparent;
    // A box only as high as font 101: the line moves one row down and the
    // bottom with it, so it is still drawn whole.
    EXPECT_EQ(windowPrintRect(windowGetCurrentId(), "abcdefghij", 45, 5, 0, 0, flags, kJustifyLeft),
              1);
    EXPECT_EQ(inkedRows(w), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(WintextTest, OnlyWholeLinesArePrinted) {
    const int w = blackWindow(40, 40);
    const int id = windowGetCurrentId();
    const u32 flags = static_cast<u32>(windowRgbIndex(31, 31, 31)) | kTextFlagTransparent;
    // Three lines of 5 rows in a box of 14 rows: the third would end at 15.
    EXPECT_EQ(windowPrintRect(id, "abc def ghi", 12, 14, 0, 0, flags, kJustifyLeft), 3);
    EXPECT_EQ(inkedRows(w), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    windowFill(0, 0, 0);
    EXPECT_EQ(windowPrintRectEx(id, "abc def", 12, 40, 0, 0, flags, kJustifyLeft, 3), 2);
    EXPECT_EQ(inkedRows(w), (std::vector<int>{0, 1, 2, 3, 4, 8, 9, 10, 11, 12}));
    EXPECT_EQ(windowPrintRect(id, nullptr, 12, 40, 0, 0, flags, kJustifyLeft), 0);
}

TEST_F(WintextTest, TheScriptSinkPrintsAtTheStoredCursor) {
    windowCreate("s", 0, 0, 100, 60, 0, 0);
    EXPECT_EQ(windowScriptPrint("a"), 0);  // no window yet
    windowSelect("s");
    windowFill(0, 0, 0);
    ASSERT_EQ(windowScale("s", 0, 0, 150, 90), 0);  // design 100 x 60, scale 1.5
    windowFill(0, 0, 0);
    windowGotoXY(10, 10);
    windowSetTextFlags(kTextFlagTransparent);
    EXPECT_EQ(windowScriptPrint("a"), 1);
    const u8 black = static_cast<u8>(windowRgbIndex(0, 0, 0));
    const u8 ink = static_cast<u8>(windowGetTextColorIndex());
    EXPECT_EQ(pixel(0, 15, 15), ink);
    EXPECT_EQ(pixel(0, 14, 15), black);
    EXPECT_EQ(pixel(0, 22, 22), black);
    windowGotoXY(1000, 1000);  // outside: nothing, no fault
    EXPECT_EQ(windowScriptPrint("a"), 1);
    EXPECT_EQ(windowDrawText("abc", 2147483647, 0, 0, ink), 1);
}

TEST_F(WintextTest, ColoursAreLookedUpWhenUsed) {
    EXPECT_EQ(windowSetTextColor(1.0f, 0.0f, 0.0f), 1);
    const u8 kept = color_inverse_map[31 << 10];
    EXPECT_EQ(windowGetTextColorIndex(), kept);
    color_inverse_map[31 << 10] = 77;
    EXPECT_EQ(windowGetTextColorIndex(), 77);
    color_inverse_map[31 << 10] = kept;
    windowSetHighlightColor(0.0f, 0.5f, 1.0f);
    EXPECT_EQ(windowGetHighlightColorIndex(), windowRgbIndex(0, 15, 31));
    windowSetTextFlags(5);
    windowResetTextStyle();
    EXPECT_EQ(windowGetTextFlags(), kDefaultTextFlags);
    EXPECT_EQ(windowGetTextColorIndex(), windowRgbIndex(31, 31, 31));
}

TEST_F(WintextTest, DrawTextShrinksOneLineAndRestoresTheFont) {
    useGameFonts();
    windowSetFont(103);
    windowShrinkFontToFit(1);
    windowSetMinShrinkFont(100);
    const int w = blackWindow(100, 40);
    const u32 ink = static_cast<u32>(windowRgbIndex(31, 31, 31)) | kTextFlagTransparent;
    EXPECT_EQ(windowDrawText("abcdefghij", 45, 0, 0, ink), 1);  // drawn in 101
    EXPECT_EQ(text_get_font(), 103);
    EXPECT_EQ(inkedRows(w), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(windowDrawTextFont("ab", 0, 0, 20, ink, 100), 1);
    EXPECT_EQ(text_get_font(), 103);
}

}  // namespace

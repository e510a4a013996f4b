/*
 * Checks text drawing and measuring on 8-bit pictures, with a small font described as text and
 * encoded by fontwriter. Calls such as text_draw and text_height go to the font manager that owns
 * the current font number, so the helper installs a parsed font, registers a manager for its range
 * and then selects a number, in that order. Drawn pixels are compared as rows of characters. Other
 * tests cover the manager table, damaged font files, start-up from files on disk and the scope
 * object that restores the font.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "font/font_writer.h"
#include "host/headless/headless.h"
#include "krx/core/bytes.h"
#include "krx/core/debug.h"
#include "krx/files/db.h"
#include "krx/gfx/color.h"
#include "krx/gfx/text.h"
#include "support/debug_capture.h"
#include "support/reset_all.h"
#include "support/test_support.h"

namespace {

// Glyphs 'A', 'B', 'i' and a blank space; 106 glyphs ('i' is the last).
constexpr const char* kFont = R"(# a small test font
height 5
spacing 1
glyph 'A'
.#.
#.#
###
#.#
#.#
glyph 0x42
##.
#.#
##.
#.#
##.
glyph 'i'
#
.
#
#
#
glyph ' ' width 2
)";

std::vector<u8> writeFont(const char* description = kFont) {
    fontwriter::FontSource source;
    std::string error;
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value.
    EXPECT_TRUE(fontwriter::parse(description, &source, &error)) << error;
    return fontwriter::encode(source);
}

std::string lines(std::initializer_list<const char*> rows) {
    std::string s;
    for (const char* r : rows) s += std::string(r) + "\n";
    return s;
}

// A small picture with a border that drawing must not touch.
class Picture {
public:
    // A write up to four pixels outside the picture lands in this band, still inside the array,
    // where borderIntact finds that a byte is no longer 0xEE.
    static constexpr int kBorder = 4;
    Picture(int width, int height)
        : width_(width),
          height_(height),
          pitch_(width + 2 * kBorder),
          bytes_(size_t(pitch_) * size_t(height + 2 * kBorder), 0xEE) {
        for (int y = 0; y < height; ++y) std::memset(at(0, y), 0, size_t(width));
    }
    u8* at(int x, int y) { return bytes_.data() + (y + kBorder) * pitch_ + x + kBorder; }
    int pitch() const { return pitch_; }
    std::string art() {
        std::string s;
        for (int y = 0; y < height_; ++y) {
            // Shows a color by its last digit, so 1 and 11 look alike and 10 reads as '0'; the
            // tests here draw in colors below 10.
            for (int x = 0; x < width_; ++x) s += *at(x, y) ? char('0' + *at(x, y) % 10) : '.';
            s += '\n';
        }
        return s;
    }
    bool borderIntact() const {
        for (int y = 0; y < height_ + 2 * kBorder; ++y)
            for (int x = 0; x < pitch_; ++x) {
                const bool inside =
                    x >= kBorder && x < kBorder + width_ && y >= kBorder && y < kBorder + height_;
                if (!inside && bytes_[size_t(y * pitch_ + x)] != 0xEE) return false;
            }
        return true;
    }
    // Drawn width: one past the rightmost inked column.
    int inkedWidth() {
        int w = 0;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                if (*at(x, y)) w = std::max(w, x + 1);
        return w;
    }

private:
    int width_, height_, pitch_;
    // Must stay after pitch_: members are initialised in the order declared, and the size of this
    // array uses pitch_.
    std::vector<u8> bytes_;
};

class TextTest : public testsupport::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        testsupport::captureDebugOutput();
    }
    // Installs the test font as built-in font 0 and selects it.
    void useTestFont() {
        BuiltinFont font;
        // A failed ASSERT leaves just this helper and not the test that called it, which would go
        // on without the font selected.
        ASSERT_TRUE(textParseFont(writeFont(), &font));
        ASSERT_TRUE(textInstallFont(0, std::move(font)));
        FontManager builtin = {0,
                               9,
                               text_builtin_set_font,
                               text_builtin_draw,
                               text_builtin_height,
                               text_builtin_width,
                               text_builtin_char_width,
                               text_builtin_mono_width,
                               text_builtin_spacing,
                               text_builtin_size,
                               text_builtin_max_width};
        ASSERT_EQ(text_add_font_manager(&builtin), 0);
        text_set_font(0);
        ASSERT_EQ(text_get_font(), 0);
    }
};

TEST_F(TextTest, WrittenFontDrawsPixelExactly) {
    useTestFont();
    Picture p(16, 6);
    // 'A' covers columns 0 to 2 plus one of spacing, so 'B' starts at 4, the blank at 8 and 'i' at
    // 8 + 2 + 1 = 11. '~' is past the last glyph and draws nothing. The sixth row shows that no
    // ink falls below the font's height.
    text_draw(p.at(0, 0), "AB i~", 16, p.pitch(), 1);
    EXPECT_EQ(p.art(), lines({
                           ".1..11.....1....",
                           "1.1.1.1.........",
                           "111.11.....1....",
                           "1.1.1.1....1....",
                           "1.1.11.....1....",
                           "................",
                       }));
    EXPECT_TRUE(p.borderIntact());
}

TEST_F(TextTest, Measuring) {
    useTestFont();
    EXPECT_EQ(text_height(), 5);
    EXPECT_EQ(text_spacing(), 1);
    EXPECT_EQ(text_char_width('A'), 3);
    EXPECT_EQ(text_char_width('i'), 1);
    EXPECT_EQ(text_char_width('~'), 0);  // beyond the glyph count
    EXPECT_EQ(text_char_width(0xE9), 0);
    EXPECT_EQ(text_width(""), 0);
    EXPECT_EQ(text_width("AB i"), 4 + 4 + 3 + 2);
    EXPECT_EQ(text_width("A~\xE9"), 4);
    EXPECT_EQ(text_max_width(), 4);
    // Monospaced width is the byte count times the widest advance, 2 * 4, so '~' counts here
    // although it adds 0 to text_width.
    EXPECT_EQ(text_mono_width("A~"), 8);  // every byte counts
    EXPECT_EQ(text_size("AB"), 8 * 5);
}

// Underlining marks exactly the measured width, proportional and monospaced.
TEST_F(TextTest, MeasuringAgreesWithDrawing) {
    useTestFont();
    for (const char* s : {"A", "AB", "i i", "BiAiB", "  A", "iiii"}) {
        Picture plain(40, 5), mono(40, 5);
        text_draw(plain.at(0, 0), s, 40, plain.pitch(), 2 | kTextUnderline);
        text_draw(mono.at(0, 0), s, 40, mono.pitch(), 2 | kTextUnderline | kTextMono);
        EXPECT_EQ(plain.inkedWidth(), text_width(s)) << s;
        EXPECT_EQ(mono.inkedWidth(), text_mono_width(s)) << s;
        // Without the underline, ink stops short of the last spacing only.
        Picture bare(40, 5);
        text_draw(bare.at(0, 0), s, 40, bare.pitch(), 2);
        const int last = text_char_width(s[std::strlen(s) - 1]);
        // The underline runs on under the trailing spacing and bare ink doesn't: "AB" measures 8,
        // but its ink ends at 7. Text ending in a blank would be skipped, as a blank has no ink to
        // measure.
        if (last > 0 && s[std::strlen(s) - 1] != ' ') {
            EXPECT_EQ(bare.inkedWidth(), text_width(s) - text_spacing()) << s;
        }
    }
}

TEST_F(TextTest, MaximumWidthStopsAtTheFirstGlyphThatDoesNotFit) {
    useTestFont();
    struct Case {
        const char* text;
        int maxWidth;
        bool mono;
        const char* top;        // the top row
        const char* underline;  // the bottom row
    };
    // A glyph needs room for its whole advance, spacing included: 'A' takes 4 columns, so it is
    // left out at 3 though its ink is 3 wide. In the fifth row the 'i' would start at 4 + 1 = 5,
    // so the underline has five columns.
    const Case cases[] = {
        {"AB", 8, false, ".2..22..", "22222222"},  // both advances fit exactly
        {"AB", 7, false, ".2......", "2222...."},  // "B" would end at 8
        {"AB", 3, false, "........", "........"},  // not even "A"
        {"AB", 8, true, ".2..22..", "22222222"},
        {"Ai", 5, true, ".2......", "22222..."},  // stops where the centred "i" would start
        {"Ai", 4, true, ".2......", "2222...."},  // ... but never past the maximum width
    };
    for (const Case& c : cases) {
        Picture p(8, 5);
        text_draw(p.at(0, 0), c.text, c.maxWidth, p.pitch(),
                  2 | kTextUnderline | (c.mono ? kTextMono : 0));
        // A row of art is 8 characters and a newline, so row 4, the bottom one, starts at 4 * 9 =
        // 36.
        EXPECT_EQ(p.art().substr(4 * 9, 8), c.underline)
            << c.text << " " << c.maxWidth << (c.mono ? " mono" : "");
        EXPECT_EQ(p.art().substr(0, 8), c.top) << c.text << " " << c.maxWidth;
        EXPECT_TRUE(p.borderIntact());
    }
    Picture empty(8, 5);
    text_draw(empty.at(0, 0), "", 8, empty.pitch(), 2 | kTextUnderline);
    EXPECT_EQ(empty.inkedWidth(), 0);
}

TEST_F(TextTest, MonospacedCentresNarrowGlyphs) {
    useTestFont();
    Picture p(12, 5);
    // Cell of 4 with spacing 1: "i" (width 1) starts 1 pixel into its cell.
    text_draw(p.at(0, 0), "iAi", 12, p.pitch(), 3 | kTextMono);
    // The glyph's offset in its cell is (4 - 1 - 1) / 2 = 1 for 'i' and (4 - 1 - 3) / 2 = 0 for
    // 'A', so they start at columns 1, 4 and 9.
    EXPECT_EQ(p.art(), lines({
                           ".3...3...3..",
                           "....3.3.....",
                           ".3..333..3..",
                           ".3..3.3..3..",
                           ".3..3.3..3..",
                       }));
}

TEST_F(TextTest, ShadowIsBlackOneDownAndRight) {
    useTestFont();
    color_inverse_map[0] = 9;  // the entry nearest to black
    // The sixth row has room for the shadow of the glyph's bottom row. Where letter and shadow
    // meet, the letter's 4 wins over the shadow's 9.
    Picture p(5, 6);
    text_draw(p.at(0, 0), "A", 5, p.pitch(), 4 | kTextShadow);
    EXPECT_EQ(p.art(), lines({
                           ".4...",
                           "4.4..",
                           "4449.",
                           "4949.",
                           "4949.",
                           ".9.9.",
                       }));
}

TEST_F(TextTest, FontManagers) {
    // Static so that the lambda can write it without a capture; a lambda with a capture doesn't
    // convert to the plain function pointer in FontManager. It outlives one run of the test, hence
    // the assignment below.
    static int s_selected;
    s_selected = -1;
    auto height = []() { return 42; };
    FontManager game = {100,     200,     [](int f) { s_selected = f; },
                        nullptr, height,  nullptr,
                        nullptr, nullptr, nullptr,
                        nullptr, nullptr};
    useTestFont();
    EXPECT_EQ(text_add_font_manager(&game), 0);
    FontManager overlap = game;
    overlap.first = 150;
    overlap.last = 160;
    EXPECT_EQ(text_add_font_manager(&overlap), -1);
    overlap.first = overlap.last = 300;  // a single number is refused
    EXPECT_EQ(text_add_font_manager(&overlap), -1);
    EXPECT_EQ(text_add_font_manager(nullptr), -1);

    text_set_font(150);
    EXPECT_EQ(text_get_font(), 150);
    EXPECT_EQ(s_selected, 150);
    EXPECT_EQ(text_height(), 42);
    text_set_font(555);  // nobody owns it: nothing changes
    EXPECT_EQ(text_get_font(), 150);
    EXPECT_EQ(text_height(), 42);
    // Any number in a manager's range names it for removal, here 120 out of 100 to 200. Font 0 has
    // to be selected before game could go.
    EXPECT_EQ(text_remove_font_manager(120), -1);  // owns the current font
    text_set_font(0);
    EXPECT_EQ(text_height(), 5);

    // Fill the table: ten managers in all, the eleventh is refused.
    for (int i = 0; i < 8; ++i) {
        // With the built-in manager and game this makes ten. The ranges are 1000 to 1005, 1010 to
        // 1015 and so on, so none of them overlap.
        FontManager m = game;
        m.first = 1000 + i * 10;
        m.last = m.first + 5;
        ASSERT_EQ(text_add_font_manager(&m), 0) << i;
    }
    FontManager eleventh = game;
    eleventh.first = 5000;
    eleventh.last = 5001;
    EXPECT_EQ(text_add_font_manager(&eleventh), -1);

    // Removing one closes the gap; the others keep their places.
    EXPECT_EQ(text_remove_font_manager(1013), 0);
    EXPECT_EQ(text_remove_font_manager(1013), -1);
    EXPECT_EQ(text_add_font_manager(&eleventh), 0);
    // 1025 and 5001 are the last numbers of their ranges, so the upper end belongs to the range.
    text_set_font(1025);
    EXPECT_EQ(text_get_font(), 1025);
    text_set_font(5001);
    EXPECT_EQ(text_get_font(), 5001);
}

// A valid font file with a few fields changed.
std::vector<u8> damaged(int field, u32 value) {
    std::vector<u8> file = writeFont();
    // `field` is a byte offset into the file, not a field's number, and the four bytes there are
    // replaced.
    storeLe32(file.data() + field, value);
    return file;
}

TEST_F(TextTest, DamagedFontsAreRefused) {
    const std::vector<u8> good = writeFont();
    BuiltinFont font;
    ASSERT_TRUE(textParseFont(good, &font));
    // After a header of 20 bytes each glyph has 8: the width, then the offset of its rows. So 'A'
    // is at 20 + 8 * 65 = 540 and 'i' at 20 + 8 * 105 = 860.
    const size_t table = 20;
    const size_t glyphI = table + 8 * 'i';  // the last glyph's entry
    const size_t glyphA = table + 8 * 'A';
    struct Case {
        const char* what;
        std::vector<u8> file;
    };
    // Values such as 0xFFFFFFFF are negative when read as signed, and the huge ones can overflow a
    // sum or product, so the parser's bounds checks have to cope with both.
    const Case cases[] = {
        {"empty", {}},
        {"header cut", std::vector<u8>(good.begin(), good.begin() + 19)},
        {"glyph table cut", std::vector<u8>(good.begin(), good.begin() + long(glyphI) + 4)},
        {"rows cut", std::vector<u8>(good.begin(), good.end() - 1)},
        {"no glyphs", damaged(0, 0)},
        {"negative count", damaged(0, 0xFFFFFFFF)},
        {"count beyond the data", damaged(0, 4000)},
        {"huge count", damaged(0, 0x7FFFFFFF)},
        {"zero height", damaged(4, 0)},
        {"huge height", damaged(4, 0x40000000)},
        {"negative spacing", damaged(8, 0xFFFFFFFE)},
        {"negative width", damaged(int(glyphA), 0xFFFFFFFF)},
        {"wide glyph runs past the rows", damaged(int(glyphA), 40)},
        {"offset past the rows", damaged(int(glyphA) + 4, 400)},
        {"negative offset", damaged(int(glyphA) + 4, 0xFFFFFFF0)},
        {"last offset past the file", damaged(int(glyphI) + 4, 0x10000000)},
        {"huge last width", damaged(int(glyphI), 0x7FFFFFFF)},
    };
    for (const Case& c : cases) EXPECT_FALSE(textParseFont(c.file, &font)) << c.what;
    // Bytes after the last glyph's rows are not part of the font.
    std::vector<u8> longer = good;
    longer.push_back(0xAB);
    EXPECT_TRUE(textParseFont(longer, &font));
    // The rows begin after the header and 106 table entries, at 20 + 848 = 868, and run to the end
    // of `good`; the added byte isn't counted.
    EXPECT_EQ(font.rows.size(), good.size() - table - 8 * 106);
}

TEST_F(TextTest, StartUpLoadsTheFontsThatExist) {
    testsupport::TempDir dir;
    ASSERT_TRUE(host::process().setCurrentDirectory(dir.path()));
    ASSERT_GT(db_open_database(nullptr, nullptr, ""), 0);
    EXPECT_EQ(text_init(), -1);  // no font at all
    EXPECT_EQ(text_get_font(), -1);

    dir.write("FONT2.FON", writeFont());
    std::vector<u8> bad = writeFont();
    bad.resize(30);
    dir.write("font1.fon", bad);
    EXPECT_EQ(text_init(), 0);
    EXPECT_EQ(text_get_font(), 2);
    EXPECT_EQ(text_height(), 5);
    EXPECT_EQ(testsupport::debugLog(), "text: font1.fon is damaged and not loaded\n");
    // Font numbers without a file are passed over in silence, so the one message is for font 1.
    // Font 2, the one that did load, has become current.
    EXPECT_EQ(testsupport::debugMessageCount(), 1);
    text_builtin_set_font(1);  // not loaded: ignored
    text_builtin_set_font(12);
    EXPECT_EQ(text_width("A"), 4);

    text_exit();
    // After text_exit the calls still work without a font: width and height are 0, and drawing
    // leaves the picture as it was.
    EXPECT_EQ(text_width("A"), 0);
    EXPECT_EQ(text_height(), 0);
    Picture p(4, 5);
    text_draw(p.at(0, 0), "A", 4, p.pitch(), 1);
    EXPECT_EQ(p.inkedWidth(), 0);
}

}  // namespace

TEST_F(TextTest, AFontScopePutsTheFontBackOnEveryWayOut) {
    auto height = []() { return 7; };
    FontManager game = {100,     200,     [](int) {}, nullptr, height, nullptr,
                        nullptr, nullptr, nullptr,    nullptr, nullptr};
    useTestFont();
    ASSERT_EQ(text_add_font_manager(&game), 0);
    text_set_font(120);

    // Selects `font` for a scope left early or after a change of font.
    auto drawIn = [](int font, bool early) {
        // The destructor puts the old font back on return, so the font that was current inside the
        // scope is handed out as a value in `selected`.
        const FontScope scope(font);
        const int selected = text_get_font();
        if (early) return selected;
        text_set_font(0);
        return selected;
    };
    EXPECT_EQ(drawIn(150, true), 150);
    EXPECT_EQ(text_get_font(), 120) << "an early return";
    EXPECT_EQ(drawIn(130, false), 130);
    EXPECT_EQ(text_get_font(), 120) << "a change inside the scope";
    // The 7 comes from the game manager, so the scope restored the owner and not just the number.
    EXPECT_EQ(text_height(), 7);

    {
        // Scopes nest like a stack: inner gives back 140, the font at its own start, and outer
        // then gives back 120, whatever was selected in between.
        const FontScope outer;  // keeps the font without selecting one
        EXPECT_EQ(outer.previous(), 120);
        text_set_font(140);
        {
            const FontScope inner(0);
            EXPECT_EQ(inner.previous(), 140);
            EXPECT_EQ(text_get_font(), 0);
            EXPECT_EQ(text_height(), 5);
        }
        EXPECT_EQ(text_get_font(), 140);
        EXPECT_EQ(text_height(), 7);
    }
    EXPECT_EQ(text_get_font(), 120);

    {
        const FontScope unowned(555);  // nobody owns it: nothing changes
        EXPECT_EQ(text_get_font(), 120);
    }
    EXPECT_EQ(text_get_font(), 120);
}

/*
 * Builds small fonts from a text description, stores them as numbered files and checks what the
 * font manager measures and draws against pixels and sums worked out by hand. The fixture writes
 * font 0, and a test then calls fontmgrInit before it measures or draws, so it can first add,
 * patch or remove a file. Drawing goes into plain byte canvases, compared with mix table values, a
 * reference picture or a second canvas. Damaged files are made by patching the encoded bytes at
 * fixed big-endian offsets.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "krx/core/bytes.h"
#include "krx/gfx/color.h"
#include "krx/gfx/text.h"
#include "owm/owm_writer.h"
#include "png/png_writer.h"
#include "shell/picture_fixture.h"
#include "support/test_support.h"
#include "toolkit/fontmgr.h"

namespace {

using Bytes = std::vector<u8>;

// Glyphs shorter than the font stand on its bottom row.
const char* const kFontText = R"(# test font
height 6
spacing 1
space 3
gap 2
glyph 'A'
.7f7.
f...f
fffff
f...f
f...f
glyph 'i'
f
.
f
f
glyph '.'
#
glyph 'W'
f...f
f.f.f
.f.f.
glyph '_' width 4
)";

// Failures are reported with EXPECT, since gtest's ASSERT macros need a function that returns
// void; a bad description therefore still returns whatever bytes came out.
Bytes fontFile(const std::string& text) {
    owmwriter::FontSource source;
    std::string error;
    EXPECT_TRUE(owmwriter::parse(text, &source, &error)) << error;
    Bytes bytes = owmwriter::encode(source, &error);
    EXPECT_FALSE(bytes.empty()) << error;
    return bytes;
}

constexpr int kW = 40, kH = 16;
constexpr u8 kBackground = 230, kInk = 180;

// SetUp writes font0.owm but leaves the manager uninitialised, so that a test can change the set
// of files before fontmgrInit looks for them.
class FontmgrTest : public picturetest::PictureTest {
protected:
    void SetUp() override {
        PictureTest::SetUp();
        put("font0.owm", fontFile(kFontText));
    }
    Bytes canvas() const { return Bytes(size_t(kW) * kH, kBackground); }
    // Draws with (x, y) as the text's top left corner: at (2, 1) the pointer is 1 * 40 + 2 = 42
    // bytes in. The buffer's height is not passed on, so the caller must leave enough rows below
    // y.
    int draw(Bytes& buffer, int x, int y, const char* text, u32 flags, int maxWidth = 1000) {
        return fontmgrDrawString(buffer.data() + y * kW + x, text, maxWidth, kW, flags);
    }
};

TEST(FontmgrSwap, ReversesTheByteOrderInPlace) {
    struct Case16 {
        u16 value, swapped;
    };
    for (const Case16& c : {Case16{0x1234, 0x3412}, Case16{0x00FF, 0xFF00}, Case16{0, 0}}) {
        u16 v = c.value;
        fontmgrSwap16(&v);
        EXPECT_EQ(v, c.swapped) << std::hex << c.value;
        fontmgrSwap16(&v);
        EXPECT_EQ(v, c.value) << std::hex << c.value;
    }
    struct Case32 {
        u32 value, swapped;
    };
    // The last value has its top bit set and differs in its bytes, so a sign-extending shift or
    // two bytes left in place would show.
    for (const Case32& c : {Case32{0x12345678u, 0x78563412u}, Case32{0x000000FFu, 0xFF000000u},
                            Case32{0x80FF0001u, 0x0100FF80u}}) {
        u32 v = c.value;
        fontmgrSwap32(&v);
        EXPECT_EQ(v, c.swapped) << std::hex << c.value;
        fontmgrSwap32(&v);
        EXPECT_EQ(v, c.value) << std::hex << c.value;
    }
}

TEST_F(FontmgrTest, WrittenFontDrawsPixelExactly) {
    ASSERT_EQ(fontmgrInit(), 0);
    Bytes buffer = canvas();
    EXPECT_EQ(draw(buffer, 2, 1, "A", kInk), 1);
    // Every pixel of the glyph is its coverage level mixed over the
    // background through the ink's mix table; 'A' is 5 rows in a font of 6.
    const u8* mix = color_get_mix_table(kInk);
    const char* rows[] = {".7f7.", "f...f", "fffff", "f...f", "f...f"};
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // The text starts at row 1, and 'A' has 5 rows in a font of 6, so its first row lands
            // on row 2. Outside the glyph the level stays 0, which must give the background
            // unchanged.
            int gx = x - 2, gy = y - 2;
            int level = 0;
            if (gx >= 0 && gx < 5 && gy >= 0 && gy < 5) {
                char c = rows[gy][gx];
                level = c == '.' ? 0 : c == '7' ? 7 : 15;
            }
            EXPECT_EQ(buffer[size_t(y) * kW + x], mix[level * 256 + kBackground]) << x << "," << y;
        }
    color_free_mix_table(kInk);
    EXPECT_NE(mix[15 * 256 + kBackground], kBackground);

    Bytes text = canvas();
    draw(text, 1, 1, "Ai. W_A", kInk);
    draw(text, 1, 8, "iA", kInk | 0x10000 | 0x20000);
    EXPECT_MATCHES_REFERENCE("game/fontmgr_text.png",
                             pngwriter::encodeGrey(text.data(), kW, kH, kW));
}

TEST_F(FontmgrTest, MeasuringAgreesWithDrawing) {
    ASSERT_EQ(fontmgrInit(), 0);
    // The line height is height plus gap, 6 + 2. The area below is width times line height: "Ai"
    // is (5 + 1) + (1 + 1) = 8 wide, so 8 * 8.
    EXPECT_EQ(fontmgrLineHeight(), 8);
    EXPECT_EQ(fontmgrSpacing(), 1);
    EXPECT_EQ(fontmgrStringWidth(" "), 4);  // spacing + space width
    EXPECT_EQ(fontmgrCharWidth(' '), 3);
    EXPECT_EQ(fontmgrCharWidth('A'), 5);
    EXPECT_EQ(fontmgrMaxCharWidth(), 6);  // widest glyph + spacing
    EXPECT_EQ(fontmgrStringWidth(""), 0);
    EXPECT_EQ(fontmgrStringArea("Ai"), 8 * 8);
    for (const char* s : {"A", "Ai", "A i.", "WWi", "_._"}) {
        SCOPED_TRACE(s);
        Bytes b = canvas();
        // The underline flag 0x20000 makes the result the width drawn, where a plain draw returns
        // the number of characters.
        int width = draw(b, 0, 0, s, kInk | 0x20000);
        EXPECT_EQ(width, fontmgrStringWidth(s));
        Bytes plain = canvas();
        EXPECT_EQ(draw(plain, 0, 0, s, kInk), static_cast<int>(std::strlen(s)));
        // Nothing may be drawn to the right of the measured width, or a caller that reserves just
        // that width would have its neighbour overwritten.
        for (int y = 0; y < kH; ++y)
            for (int x = width; x < kW; ++x) ASSERT_EQ(plain[size_t(y) * kW + x], kBackground);
        Bytes mono = canvas();
        // Monospaced text advances by the widest cell: "WWi" takes 3 * 6 = 18, against 6 + 6 + 2 =
        // 14 when proportional.
        EXPECT_EQ(draw(mono, 0, 0, s, kInk | 0x20000 | 0x40000), fontmgrMaxStringWidth(s));
    }
}

TEST_F(FontmgrTest, MaximumWidthStopsAtTheLastWholeCharacter) {
    ASSERT_EQ(fontmgrInit(), 0);
    Bytes b = canvas();
    // 'A' takes 5 + 1 = 6 of the 7 pixels. The spacing counts too, so 'i' needs 2 more and fits
    // only from a maximum of 8.
    EXPECT_EQ(draw(b, 0, 0, "Ai", kInk, 7), 1);  // 'i' would end at 8
    Bytes one = canvas();
    draw(one, 0, 0, "A", kInk);
    EXPECT_EQ(b, one);
    Bytes c = canvas();
    EXPECT_EQ(draw(c, 0, 0, "Ai", kInk, 8), 2);
    EXPECT_EQ(draw(c, 0, 0, "Ai", kInk | 0x20000, 4), 0);  // nothing fits, no underline
}

TEST_F(FontmgrTest, MonospacedUnderlinedAndShadowed) {
    ASSERT_EQ(fontmgrInit(), 0);
    const u8* mix = color_get_mix_table(kInk);
    // Monospaced: 'i' (width 1) is centred in a cell of 6: (6 - 1 - 1) / 2.
    Bytes mono = canvas();
    draw(mono, 0, 0, "ii", kInk | 0x40000);
    // Row 5 is the font's bottom row, where the four-row 'i' has ink. The second cell begins at 6,
    // which puts its ink at 6 + 2 = 8.
    for (int x = 0; x < 12; ++x) {
        bool ink = x == 2 || x == 8;
        EXPECT_EQ(mono[size_t(5) * kW + x], ink ? mix[15 * 256 + kBackground] : kBackground) << x;
    }
    color_free_mix_table(kInk);

    // Underline: the font's last row over the drawn cells, in the ink.
    Bytes under = canvas();
    EXPECT_EQ(draw(under, 0, 0, ".", kInk | 0x20000), 2);
    EXPECT_EQ(under[size_t(5) * kW + 0], kInk);
    EXPECT_EQ(under[size_t(5) * kW + 1], kInk);
    EXPECT_EQ(under[size_t(5) * kW + 2], kBackground);

    // Shadow: black one pixel right and one row down, the text on top.
    Bytes shadow = canvas(), byHand = canvas();
    draw(shadow, 1, 1, "AW", kInk | 0x10000);
    // The shadow has to go first, because the two copies overlap and the text must win there.
    draw(byHand, 2, 2, "AW", color_inverse_map[0]);
    draw(byHand, 1, 1, "AW", kInk);
    EXPECT_EQ(shadow, byHand);
}

TEST_F(FontmgrTest, SelectionStaysInsideTheTable) {
    put("font2.owm", fontFile("height 9\nspacing 2\nspace 5\nglyph 'A'\n##\n"));
    ASSERT_EQ(fontmgrInit(), 0);
    EXPECT_EQ(fontmgrCurrentSlot(), 0);
    fontmgrSetFont(102);
    EXPECT_EQ(fontmgrCurrentSlot(), 2);
    EXPECT_EQ(fontmgrStringWidth("A"), 4);
    // Font numbers are 100 plus the slot: 101, 103 and 115 are slots without a font, the others
    // lie outside the 16 slots. A refused number leaves the earlier selection in force.
    for (int refused : {99, 101, 103, 115, 116, 200, -5}) {
        fontmgrSetFont(refused);
        EXPECT_EQ(fontmgrCurrentSlot(), 2) << refused;
    }
    fontmgrSetFont(100);
    EXPECT_EQ(fontmgrCurrentSlot(), 0);

    // Through the text layer as the manager of fonts 100 to 200.
    ASSERT_EQ(text_add_font_manager(&fontmgrManager()), 0);
    text_set_font(102);
    EXPECT_EQ(text_get_font(), 102);
    EXPECT_EQ(text_width("AA"), 8);
    EXPECT_EQ(text_height(), 9);
    // The space counts as a glyph here: 5 + 2 = 7 beats the 'A' at 2 + 2 = 4.
    EXPECT_EQ(text_max_width(), 7);
    Bytes b = canvas();
    text_draw(b.data(), "A", 100, kW, kInk);
    // The one-row 'A' stands on the bottom row of a font 9 high, hence row 8.
    EXPECT_NE(b[size_t(8) * kW], kBackground);

    fontmgrShutdown();
    EXPECT_EQ(fontmgrStringWidth("A"), 0);
    EXPECT_EQ(draw(b, 0, 0, "A", kInk), 0);
}

TEST_F(FontmgrTest, NoFontsMeansNothingMeasuredOrDrawn) {
    ASSERT_TRUE(std::remove(dir.file("font0.owm").c_str()) == 0);
    EXPECT_EQ(fontmgrInit(), -1);
    fontmgrSetFont(100);
    EXPECT_EQ(fontmgrLineHeight(), 0);
    EXPECT_EQ(fontmgrMaxCharWidth(), 0);
    Bytes b = canvas();
    EXPECT_EQ(draw(b, 0, 0, "A", kInk), 0);
    EXPECT_EQ(b, canvas());
}

// Glyph widths are 16-bit and unsigned: a glyph 36864 wide (one row, so its
// pixels fit the file) must widen the monospaced cell and keep the sums of
// metrics inside the int range.
TEST_F(FontmgrTest, VeryWideGlyphStaysInsideTheCellAndTheSums) {
    constexpr u16 kWide = 0x9000;
    Bytes f = fontFile(kFontText);
    // A glyph's record is 8 bytes, after 12 bytes of header fields: width at 0, height at 2, pixel
    // offset at 4. 'W' is 87, so its record starts at 12 + 696 = 708.
    const size_t w = 12 + 8 * size_t('W');
    storeBe16(f.data() + w, kWide);
    storeBe16(f.data() + w + 2, 1);
    // Taken before the resize, so the offset points at the first of the bytes appended next.
    storeBe32(f.data() + w + 4, static_cast<u32>(f.size() - kOwmHeaderSize));
    f.resize(f.size() + kWide, 3);
    storeBe16(f.data() + 10, 0x7FFF);  // line gap
    put("font0.owm", f);
    ASSERT_EQ(fontmgrInit(), 0);
    const int cell = fontmgrMaxCharWidth();
    EXPECT_EQ(cell, kWide + 1);
    // Monospaced: every glyph is drawn inside its own cell.
    Bytes b(size_t(2 * cell) * kH, kBackground);
    EXPECT_EQ(fontmgrDrawString(b.data(), "iW", 2 * cell, 2 * cell, kInk | 0x40000), 2);
    EXPECT_EQ(fontmgrStringWidth("WWWWWWWWWWWWWWWWWWWW"), 20 * (kWide + 1));
    // The line height is 6 + 32767 = 32773 and the width 737300; their product is far above the
    // int range, so the area stops at INT_MAX.
    EXPECT_EQ(fontmgrStringArea("WWWWWWWWWWWWWWWWWWWW"), INT_MAX);
}

TEST_F(FontmgrTest, DamagedFontsAreRefused) {
    const Bytes good = fontFile(kFontText);
    // Works on a copy of the good file, so each case carries just its own damage. The bytes are
    // overwritten in place and must fit inside the file.
    auto patched = [&](size_t at, std::vector<u8> bytes) {
        Bytes f = good;
        std::memcpy(f.data() + at, bytes.data(), bytes.size());
        return f;
    };
    auto glyph = [](int c) { return size_t(12 + 8 * c); };
    struct Damage {
        const char* what;
        Bytes file;
    };
    const Damage damaged[] = {
        {"wrong magic", patched(0, {'O', 'W', 'M', 'X'})},
        {"header cut short", Bytes(good.begin(), good.begin() + 1000)},
        {"negative height", patched(4, {0xFF, 0xFA})},
        {"negative spacing", patched(6, {0x80, 0x00})},
        {"glyph rows beyond the pixel block", patched(glyph('A') + 4, {0, 0, 0x10, 0})},
        {"glyph taller than the font", patched(glyph('A') + 2, {0, 7})},
        {"glyph wider than the block", patched(glyph('W'), {0x80, 0x00})},
        {"space wider than glyph 32's rows",
         [&] {
             Bytes f = patched(glyph(' '), {0, 1, 0, 1});  // one row of one byte
             // Points glyph 32 at the file's last byte. Its own single pixel fits there, but a
             // space 2 wide would read one byte past the end.
             storeBe32(f.data() + glyph(' ') + 4, static_cast<u32>(f.size() - 2060 - 1));
             storeBe16(f.data() + 8, 2);  // but the space is 2 wide
             return f;
         }()},
        {"pixel block cut short", Bytes(good.begin(), good.end() - 1)},
    };
    for (const Damage& d : damaged) {
        SCOPED_TRACE(d.what);
        GameFont font;
        EXPECT_FALSE(fontmgrParse(d.file, &font));
        put("font3.owm", d.file);
        EXPECT_EQ(fontmgrLoadFont(3), -1);
        EXPECT_FALSE(fontmgrSlot(3)->loaded);
    }
    GameFont font;
    EXPECT_TRUE(fontmgrParse(good, &font));
    // Slots run from 0 to 15, so these are the nearest numbers outside on either side.
    EXPECT_EQ(fontmgrLoadFont(16), -1);
    EXPECT_EQ(fontmgrLoadFont(-1), -1);
}

TEST_F(FontmgrTest, LevelsAboveFifteenDrawAsFifteen) {
    Bytes file = fontFile("height 1\nspacing 0\nspace 1\nglyph 'x'\n#f\n");
    // The pixel block ends the file, so the second byte from the end is the glyph's first pixel.
    // At 200 it must look like its neighbour, which is level 15.
    file[file.size() - 2] = 200;
    put("font0.owm", file);
    ASSERT_EQ(fontmgrInit(), 0);
    Bytes b = canvas();
    draw(b, 0, 0, "x", kInk);
    EXPECT_EQ(b[0], b[1]);
}

}  // namespace

/*
 * Checks the writers that turn text descriptions of palettes and fonts into binary data. Each test
 * parses a short description into a source struct, then compares its fields, or the bytes built
 * from it, with values worked out by hand. Parsing returns false on bad input and puts the reason
 * in an error string, whose exact wording is tested for fonts and for one palette case. Fonts can
 * also be merged, one source laid over another.
 */
#include <gtest/gtest.h>

#include <string>

#include "font/font_writer.h"
#include "krx/core/bytes.h"
#include "krx/gfx/color.h"
#include "palette/palette_writer.h"
#include "support/reset_all.h"

namespace {

class PaletteWriter : public testsupport::ModuleTest {};

TEST_F(PaletteWriter, ParsesEntriesBlanksAndSixBitComponents) {
    palettewriter::PaletteSource p;
    std::string error;
    ASSERT_TRUE(palettewriter::parse("# greys\n0 0 0\n-\n255 128 7\nbits 6\n63 1 2\n", &p, &error))
        << error;
    EXPECT_EQ(p.exclude[0], 0);
    EXPECT_EQ(p.exclude[1], 1);
    // A "-" line uses up an entry, so the third colour line is entry 2 and its red is at 2 * 3 =
    // 6.
    EXPECT_EQ(p.rgb[6], 255);
    EXPECT_EQ(p.rgb[7], 128);
    EXPECT_EQ(p.rgb[8], 7);
    // "bits 6" affects only the lines after it: 63 << 2 is 252, while the earlier 255 and 128 stay
    // as given.
    EXPECT_EQ(p.rgb[9], 252);  // 63 as 8-bit, reads back as 63
    EXPECT_EQ(p.exclude[3], 0);
    EXPECT_EQ(p.exclude[4], 1);  // not given
    EXPECT_EQ(p.exclude[255], 1);

    const char* bad[] = {"1 2\n",    "1 2 3 4\n",        "256 0 0\n",
                         "bits 5\n", "bits 6\n64 0 0\n", "red green blue\n"};
    for (const char* text : bad) EXPECT_FALSE(palettewriter::parse(text, &p, &error)) << text;
    std::string many;
    for (int i = 0; i < 257; ++i) many += "1 1 1\n";
    EXPECT_FALSE(palettewriter::parse(many, &p, &error));
    EXPECT_EQ(error, "line 257: more than 256 entries");
}

TEST_F(PaletteWriter, BlankEntriesAreWrittenBlank) {
    palettewriter::PaletteSource p;
    ASSERT_TRUE(palettewriter::parse("10 20 30\n-\n40 50 60\n", &p, nullptr));
    const std::vector<u8> file = palettewriter::buildTableFile(p, false);
    ASSERT_EQ(file.size(), kColorFilePlainSize);
    // The file holds 6-bit components, so 10 becomes 2. That leaves 64, one past the largest 6-bit
    // value, free to mark a blank entry.
    EXPECT_EQ(file[0], 10 >> 2);
    EXPECT_EQ(file[3], 64);
    EXPECT_EQ(file[6], 40 >> 2);
    EXPECT_EQ(file[255 * 3], 64);
    // Every cell maps to entry 0 or 2.
    for (size_t i = kColorFileMapOffset; i < file.size(); ++i)
        ASSERT_TRUE(file[i] == 0 || file[i] == 2);
}

TEST(FontWriter, RefusesBadDescriptions) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Faults in a line name that line, counted from 1; a missing height or glyph list has no line
    // to name. Rows that run out are reported at the last line read.
    const Case cases[] = {
        {"glyph 65 width 2\n", "line 1: height must come before the glyphs"},
        {"height 2\n", "no glyphs"},
        {"# nothing\n", "no height given"},
        {"height 0\n", "line 1: bad height"},
        {"height 2\nspacing -1\n", "line 2: bad spacing"},
        {"height 2\nglyph 256 width 1\n", "line 2: bad glyph code"},
        {"height 2\nglyph 'A'\n#.\n#\n", "line 4: rows differ in length"},
        {"height 2\nglyph 'A'\n#.\n", "line 3: glyph rows missing"},
        {"height 1\nglyph 'A'\n#x\n", "line 3: a glyph row holds only '#' and '.'"},
        {"height 1\nglyph 1 width 1\nglyph 1 width 2\n", "line 3: glyph 1 given twice"},
        {"height 1\nwidth 3\n", "line 2: unknown keyword 'width'"},
        {"height 1\nglyph 1 width -3\n", "line 2: bad width"},
    };
    for (const Case& c : cases) {
        fontwriter::FontSource font;
        std::string error;
        EXPECT_FALSE(fontwriter::parse(c.text, &font, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(FontWriter, EncodesTheFileLayout) {
    fontwriter::FontSource font;
    ASSERT_TRUE(fontwriter::parse(
        "height 2\nspacing 3\nglyph 1\n#........\n........#\nglyph 3 width 4\n", &font, nullptr));
    const std::vector<u8> file = fontwriter::encode(font);
    ByteReader in(file);
    EXPECT_EQ(in.le32(), 4u);  // glyphs 0 to 3
    // The table is indexed by glyph code, so the highest code, 3, gives four entries, with width 0
    // for codes not described.
    EXPECT_EQ(in.le32(), 2u);
    EXPECT_EQ(in.le32(), 3u);
    in.skip(8);
    // Glyph 1 is 9 pixels wide, so each row takes two bytes and its two rows take four; glyph 3
    // therefore starts at offset 4. Absent glyph 2 has the same offset because it adds no bytes.
    const u32 table[8] = {0, 0, 9, 0, 0, 4, 4, 4};  // width, offset of each glyph
    for (u32 v : table) EXPECT_EQ(in.le32(), v);
    // Glyph 1: two rows of two bytes; glyph 3: two blank rows of one byte.
    const u8 rows[6] = {0x80, 0x00, 0x00, 0x80, 0, 0};
    for (u8 v : rows) EXPECT_EQ(in.u8v(), v);
    EXPECT_TRUE(in.atEnd());
    EXPECT_TRUE(in.ok());
}

TEST(FontWriter, AnOverlayReplacesAndAddsGlyphs) {
    fontwriter::FontSource base, over, tall;
    ASSERT_TRUE(
        fontwriter::parse("height 1\nspacing 1\nglyph 1\n###\nglyph 2\n#.#\n", &base, nullptr));
    ASSERT_TRUE(
        fontwriter::parse("height 1\nspacing 2\nglyph 2\n#\nglyph 3\n##\n", &over, nullptr));
    ASSERT_TRUE(fontwriter::parse("height 2\nglyph 1 width 1\n", &tall, nullptr));
    std::string error;
    // The height check must come before any merging, since the same base is used again below.
    EXPECT_FALSE(fontwriter::overlay(&base, tall, &error));
    EXPECT_EQ(error, "height 2 differs from the base's 1");
    EXPECT_EQ(base.glyphs.size(), 2u);  // unchanged

    ASSERT_TRUE(fontwriter::overlay(&base, over, &error));
    // The overlay's spacing wins over the base's 1.
    EXPECT_EQ(base.spacing, 2);
    EXPECT_EQ(base.glyphs[1].rows, std::vector<std::string>{"###"});  // kept
    EXPECT_EQ(base.glyphs[2].rows, std::vector<std::string>{"#"});    // replaced
    EXPECT_EQ(base.glyphs[2].width, 1);
    EXPECT_EQ(base.glyphs[3].width, 2);  // added
}

}  // namespace

/*
 * Checks the writers that turn plain input into the game's picture, font and pointer formats.
 * Input and output stay in memory: a test passes text or bytes to a writer and compares the result
 * with bytes worked out by hand. The font test goes one step further and feeds the encoded file to
 * the game's own parser, so writer and reader must agree. Refused input shows as false or as an
 * empty result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "owm/owm_writer.h"
#include "pcx/pcx_writer.h"
#include "pointer/pointer_writer.h"
#include "toolkit/fontmgr.h"

namespace {

using Bytes = std::vector<u8>;

TEST(PictureToolsTest, PnmInputBecomesIndicesAndPalette) {
    std::string error;
    pcxwriter::Picture p;
    // A PPM: colours numbered in order of first appearance.
    std::string ppm = "P6\n# comment\n3 1\n255\n";
    // The length is given because the pixel data contains zero bytes, at which a plain C string
    // would end. The nine bytes are three pixels, the first and last of the same colour.
    ppm += std::string("\x10\x20\x30\xff\x00\x00\x10\x20\x30", 9);
    ASSERT_TRUE(pcxwriter::readPnm(ppm, nullptr, &p, &error)) << error;
    EXPECT_EQ(p.pixels, (Bytes{0, 1, 0}));
    EXPECT_EQ(p.palette[0], 0x10);
    EXPECT_EQ(p.palette[3], 0xFF);

    // With a fixed palette every colour must be in it.
    u8 fixed[768];
    // Comment and blank lines take no palette entry, so 16 32 48, which is 0x10 0x20 0x30, becomes
    // entry 2 and red entry 1. The same picture therefore now reads 2, 1, 2 instead of 0, 1, 0.
    ASSERT_TRUE(pcxwriter::parsePalette("# test\n0 0 0\n255 0 0\n\n16 32 48\n", fixed, &error))
        << error;
    ASSERT_TRUE(pcxwriter::readPnm(ppm, fixed, &p, &error)) << error;
    EXPECT_EQ(p.pixels, (Bytes{2, 1, 2}));
    std::string stray = "P6 1 1 255\n" + std::string("\x01\x02\x03", 3);
    EXPECT_FALSE(pcxwriter::readPnm(stray, fixed, &p, &error));

    // A PGM holds the indices themselves.
    std::string pgm = "P5 2 1 255\n" + std::string("\x05\x09", 2);
    ASSERT_TRUE(pcxwriter::readPnm(pgm, nullptr, &p, &error));
    EXPECT_EQ(p.pixels, (Bytes{5, 9}));

    // In order: too few bytes for two pixels, the text form of PPM, a width of zero, and samples
    // wider than one byte.
    for (const char* bad :
         {"P6 2 1 255\n\x01", "P3 1 1 255\n1 2 3", "P5 0 1 255\n", "P5 1 1 65535\n\x01\x01"}) {
        EXPECT_FALSE(pcxwriter::readPnm(bad, nullptr, &p, &error)) << bad;
    }
    EXPECT_FALSE(pcxwriter::parsePalette("1 2\n", fixed, &error));
    EXPECT_FALSE(pcxwriter::parsePalette("1 2 300\n", fixed, &error));
}

TEST(PictureToolsTest, RunsAreSplitAtSixtyThree) {
    Bytes out;
    Bytes data(130, 5);
    data.push_back(0xC3);
    data.push_back(7);
    pcxwriter::encodeRuns(data.data(), data.size(), &out);
    // A count byte is 0xC0 plus a length of at most 63, so 130 fives split into 63 + 63 + 4: 0xFF,
    // 0xFF, 0xC4. The single 0xC3 needs the count 0xC1 in front, since it would itself read as a
    // count. The 7 is below 0xC0 and stands alone.
    EXPECT_EQ(out, (Bytes{0xFF, 5, 0xFF, 5, 0xC4, 5, 0xC1, 0xC3, 7}));
}

TEST(PictureToolsTest, FontDescriptionsAndTheirErrors) {
    owmwriter::FontSource font;
    std::string error;
    // A glyph's code may be a quoted character, a decimal or a hex number. In the rows '.' is
    // level 0, '#' is level 15 and a hex digit is its own value, so "#." and "3a" give 15, 0, 3,
    // 10.
    ASSERT_TRUE(
        owmwriter::parse("height 3\nspacing 0\nspace 2\nglyph ' '\n..\nglyph 65\n#.\n3a\n"
                         "# a comment between glyphs\nglyph 0x42 width 3\n",
                         &font, &error))
        << error;
    EXPECT_EQ(font.glyphs.at(' ').width, 2);
    EXPECT_EQ(font.glyphs.at('A').levels, (Bytes{15, 0, 3, 10}));
    EXPECT_EQ(font.glyphs.at('B').width, 3);
    EXPECT_EQ(font.glyphs.at('B').height, 0);

    Bytes file = owmwriter::encode(font, &error);
    GameFont parsed;
    ASSERT_TRUE(fontmgrParse(file, &parsed));
    EXPECT_EQ(parsed.glyphs[u8{'A'}].width, 2);
    EXPECT_EQ(parsed.glyphs[u8{'A'}].height, 2);
    // The widest glyph is 'B', which has a width but no rows: a glyph without ink still counts.
    EXPECT_EQ(parsed.widest, 3);

    const char* bad[] = {
        "height 3\nglyph 'A'\n##\n#\n",      // ragged rows
        "height x\n",                        // not a number
        "height 3\nglyph 300\n",             // code out of range
        "height 3\nglyph 'A'\nglyph 'A'\n",  // twice
        "height 3\nkerning 2\n",             // unknown keyword
        "height 3\nglyph 'A' width\n",       // width without a number
    };
    for (const char* text : bad) EXPECT_FALSE(owmwriter::parse(text, &font, &error)) << text;
    // The parser accepts two rows in a font of height 1. The height is checked only on encoding,
    // so a successful parse does not mean the font can be written.
    ASSERT_TRUE(owmwriter::parse("height 1\nglyph 'A'\n#\n#\n", &font, &error));
    EXPECT_TRUE(owmwriter::encode(font, &error).empty());  // taller than the font
}

TEST(PictureToolsTest, GlyphSheetsAreCutIntoCells) {
    // Two 3 x 3 cells: 'a' inked at its bottom-left two pixels, 'b' empty.
    Bytes sheet = {0,   0,   0, 0, 0, 0,  //
                   0,   0,   0, 0, 0, 0,  //
                   255, 136, 0, 0, 0, 0};
    owmwriter::FontSource font;
    std::string error;
    // The braces hold the cell width and height, the first character code and the glyph count,
    // where -1 takes as many whole cells as fit. Blank rows and columns are trimmed from 'a',
    // leaving 2 x 1, and its grey values shrink to 16 levels: 255 becomes 15 and 136 becomes 8.
    ASSERT_TRUE(owmwriter::fromSheet(sheet.data(), 6, 3, {3, 3, 'a', -1}, &font, &error)) << error;
    EXPECT_EQ(font.height, 3);
    EXPECT_EQ(font.glyphs.at('a').width, 2);
    EXPECT_EQ(font.glyphs.at('a').height, 1);
    EXPECT_EQ(font.glyphs.at('a').levels, (Bytes{15, 8}));
    EXPECT_EQ(font.glyphs.at('b').width, 0);
    ASSERT_TRUE(owmwriter::fromSheet(sheet.data(), 6, 3, {4, 3, 'a', -1}, &font, &error));
    // The size also shows that the sheet replaces the font's old glyphs: 'b' from the call before
    // is gone.
    EXPECT_EQ(font.glyphs.size(), 1u);  // one whole cell
    // The three refusals: three glyphs asked of a sheet with two cells, a cell wider than the
    // sheet, and a second glyph whose code would be 256.
    EXPECT_FALSE(owmwriter::fromSheet(sheet.data(), 6, 3, {3, 3, 'a', 3}, &font, &error));
    EXPECT_FALSE(owmwriter::fromSheet(sheet.data(), 6, 3, {7, 3, 'a', -1}, &font, &error));
    EXPECT_FALSE(owmwriter::fromSheet(sheet.data(), 6, 3, {3, 3, 255, 2}, &font, &error));
}

TEST(PictureToolsTest, PointerDescriptions) {
    std::string error;
    EXPECT_EQ(pointerwriter::writeStill({"arrow.mou", 3, 2}, &error), "arrow.mou 3 2\r\n");
    EXPECT_EQ(pointerwriter::writeAnimation({{"a.mou", 0, 1}, {"b.mou", 2, 3}}, 1.5, &error),
              "anim 2 1.5\r\na.mou 0 1\r\nb.mou 2 3\r\n");
    // Fields are separated by spaces, so a name containing one could not be read back. The
    // 80-character name is refused for its length.
    EXPECT_TRUE(pointerwriter::writeStill({"two words.mou", 0, 0}, &error).empty());
    EXPECT_TRUE(pointerwriter::writeStill({std::string(80, 'x'), 0, 0}, &error).empty());
    EXPECT_TRUE(pointerwriter::writeAnimation({}, 1.0, &error).empty());
    EXPECT_TRUE(pointerwriter::writeAnimation({{"a.mou", 0, 0}}, -1.0, &error).empty());

    pointerwriter::Frame f;
    // The form is picture:x:y. All three parts are required, and a hot spot may be negative.
    ASSERT_TRUE(pointerwriter::parseFrame("ring00.mou:15:-2", &f));
    EXPECT_EQ(f.picture, "ring00.mou");
    EXPECT_EQ(f.hotX, 15);
    EXPECT_EQ(f.hotY, -2);
    for (const char* bad : {"ring.mou", "ring.mou:1", ":1:2", "ring.mou:x:2", "ring.mou:1:"})
        EXPECT_FALSE(pointerwriter::parseFrame(bad, &f)) << bad;
}

}  // namespace

// Stroke fonts: the description, the small letters made from capitals, the
// glyph boxes, and the game fonts rasterised from them.
#include "stroke/stroke_font.h"

#include <gtest/gtest.h>

#include "owm/owm_writer.h"

namespace {

TEST(StrokeFont, ParsesGlyphsAndRefusesBadLines) {
    strokefont::Font font;
    std::string error;
    // The entries cover a glyph of two strokes split by ';', one given by its code with no
    // strokes, and a quoted ':' that must not be taken for the one ending the header.
    ASSERT_TRUE(strokefont::parse(
        "# c\nglyph 'A' 5: 0,8 2.5,0 5,8 ; 1,5 4,5\nglyph 32 3:\nglyph ':' 0.5: 0.25,2\n", &font,
        &error))
        << error;
    ASSERT_EQ(font.glyphs.size(), 3u);
    EXPECT_EQ(font.glyphs['A'].strokes.size(), 2u);
    // Code 32 in the text and ' ' here are the same key.
    EXPECT_TRUE(font.glyphs[' '].strokes.empty());
    EXPECT_EQ(font.glyphs[':'].strokes[0].size(), 1u);

    struct Case {
        const char* text;
        const char* error;
    };
    // "0;0" fails because ';' ends a stroke and leaves "0" without a second coordinate. In the
    // last case 65 is the code of 'A', so the quoted and the numeric form collide.
    const Case cases[] = {
        {"glyf 'A' 5: 0,0\n", "line 1: expected \"glyph\""},
        {"glyph 300 5: 0,0\n", "line 1: bad code"},
        {"glyph 'A' 5 0,0\n", "line 1: missing ':'"},
        {"glyph 'A' -1: 0,0\n", "line 1: bad advance width"},
        {"glyph 'A' 5: 0;0\n", "line 1: bad point"},
        {"glyph 'A' 5: 0,0\nglyph 65 5: 1,1\n", "line 2: glyph described twice"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(strokefont::parse(c.text, &font, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(StrokeFont, SmallLettersArePressedCapitals) {
    strokefont::Font font;
    std::string error;
    ASSERT_TRUE(strokefont::parse("glyph 'T' 6: 0,0 6,0 ; 3,0 3,8\n", &font, &error));
    strokefont::Glyph scratch;
    // Only 'T' is described, so 't' is derived from it: the width shrinks from 6 to 4.8 and the
    // height from 8 units to 5, as y 0 moves to 3 while 8 stays.
    const strokefont::Glyph* t = font.find('t', &scratch);
    ASSERT_NE(t, nullptr);
    EXPECT_FLOAT_EQ(t->advance, 6 * 0.8f);
    EXPECT_FLOAT_EQ(t->strokes[0][0].y, 3.0f) << "the top at the small letters' height";
    EXPECT_FLOAT_EQ(t->strokes[1][1].y, 8.0f) << "still on the baseline";
    EXPECT_EQ(font.find('u', &scratch), nullptr);
    EXPECT_EQ(font.find('!', &scratch), nullptr);
}

TEST(StrokeFont, AGameFontHasOneBoxHeightAndInkLevelsUpToSeven) {
    strokefont::Font font;
    std::string error;
    ASSERT_TRUE(strokefont::parse("glyph 'I' 0: 0,0 0,8\nglyph 32 2:\n", &font, &error));
    owmwriter::FontSource owm;
    ASSERT_TRUE(owmwriter::fromStrokes(font, 8, 2, &owm, &error)) << error;
    EXPECT_EQ(owm.height, strokefont::glyphBoxHeight(8, 2));
    EXPECT_EQ(owm.height, 13) << "11 grid units at 1 pixel each, plus the stroke";
    const owmwriter::Glyph& i = owm.glyphs['I'];
    EXPECT_EQ(i.width, 2);
    EXPECT_EQ(i.height, owm.height);
    // Rows 1-8 lie on the stroke; the descender rows are empty.
    EXPECT_EQ(i.levels[4 * 2], 7);
    // Levels are stored row by row, so row 12, the last of 13, starts at 12 * 2 = 24.
    EXPECT_EQ(i.levels[12 * 2], 0);
    // In both refusals the stroke is wider than the size.
    EXPECT_FALSE(owmwriter::fromStrokes(font, 0.5f, 1, &owm, &error));
    EXPECT_FALSE(owmwriter::fromStrokes(font, 8, 9, &owm, &error));
}

}  // namespace

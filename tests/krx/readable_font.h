// A small readable font for pictures of dialogs: 3 x 5 capitals, digits
// and common punctuation on 7-pixel lines (lower case drawn as capitals),
// plus the arrow glyphs 0x18 and 0x19.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "font/font_writer.h"

namespace wmtest {

// One character's picture. The string must be 19 characters long, five rows of three and four
// separators, because the rows are cut out by position and the separators are not checked.
struct ReadableGlyph {
    int code;
    const char* rows;  // five rows of three, '#' ink, separated by '|'
};

// The table is built on the first call and shared afterwards. Capitals stand here once; their
// lower case is added when the description is written.
inline const std::vector<ReadableGlyph>& readableGlyphs() {
    static const std::vector<ReadableGlyph> glyphs = {
        {'A', ".#.|#.#|###|#.#|#.#"},  {'B', "##.|#.#|##.|#.#|##."},  {'C', ".##|#..|#..|#..|.##"},
        {'D', "##.|#.#|#.#|#.#|##."},  {'E', "###|#..|##.|#..|###"},  {'F', "###|#..|##.|#..|#.."},
        {'G', ".##|#..|#.#|#.#|.##"},  {'H', "#.#|#.#|###|#.#|#.#"},  {'I', "###|.#.|.#.|.#.|###"},
        {'J', "..#|..#|..#|#.#|.#."},  {'K', "#.#|#.#|##.|#.#|#.#"},  {'L', "#..|#..|#..|#..|###"},
        {'M', "#.#|###|###|#.#|#.#"},  {'N', "##.|#.#|#.#|#.#|#.#"},  {'O', ".#.|#.#|#.#|#.#|.#."},
        {'P', "##.|#.#|##.|#..|#.."},  {'Q', ".#.|#.#|#.#|##.|.##"},  {'R', "##.|#.#|##.|#.#|#.#"},
        {'S', ".##|#..|.#.|..#|##."},  {'T', "###|.#.|.#.|.#.|.#."},  {'U', "#.#|#.#|#.#|#.#|###"},
        {'V', "#.#|#.#|#.#|#.#|.#."},  {'W', "#.#|#.#|###|###|#.#"},  {'X', "#.#|#.#|.#.|#.#|#.#"},
        {'Y', "#.#|#.#|.#.|.#.|.#."},  {'Z', "###|..#|.#.|#..|###"},  {'0', "###|#.#|#.#|#.#|###"},
        {'1', ".#.|##.|.#.|.#.|###"},  {'2', "##.|..#|.#.|#..|###"},  {'3', "##.|..#|.#.|..#|##."},
        {'4', "#.#|#.#|###|..#|..#"},  {'5', "###|#..|##.|..#|##."},  {'6', ".##|#..|###|#.#|###"},
        {'7', "###|..#|.#.|.#.|.#."},  {'8', "###|#.#|###|#.#|###"},  {'9', "###|#.#|###|..#|##."},
        {'.', "...|...|...|...|.#."},  {',', "...|...|...|.#.|#.."},  {':', "...|.#.|...|.#.|..."},
        {'!', ".#.|.#.|.#.|...|.#."},  {'?', "##.|..#|.#.|...|.#."},  {'-', "...|...|###|...|..."},
        {'_', "...|...|...|...|###"},  {'(', "..#|.#.|.#.|.#.|..#"},  {')', "#..|.#.|.#.|.#.|#.."},
        {'/', "..#|..#|.#.|#..|#.."},  {'=', "...|###|...|###|..."},  {'%', "#.#|..#|.#.|#..|#.#"},
        {'\'', ".#.|.#.|...|...|..."}, {0x18, ".#.|###|.#.|.#.|.#."}, {0x19, ".#.|.#.|.#.|###|.#."},
    };
    return glyphs;
}

// Writes the table as the text the font writer parses. An empty row above and below the five drawn
// ones makes up the stated height of 7, and the space has a width but no rows.
inline std::string readableFontDescription() {
    std::string d = "height 7\nspacing 1\nglyph ' ' width 3\n";
    auto add = [&d](int code, const char* rows) {
        d += "glyph " + std::to_string(code) + "\n...\n";
        const std::string all(rows);
        // A row and its separator take 4 characters, so row 2 starts at 8 and covers 8 to 10.
        for (int r = 0; r < 5; ++r) d += all.substr(static_cast<size_t>(r) * 4, 3) + "\n";
        d += "...\n";
    };
    for (const ReadableGlyph& g : readableGlyphs()) {
        add(g.code, g.rows);
        // Lower case lies 32 above the capitals in ASCII: 'A' is 65 and 'a' 97.
        if (g.code >= 'A' && g.code <= 'Z') add(g.code + 32, g.rows);
    }
    return d;
}

// Parsed and encoded once, on the first call, so a mistake in the description is reported in
// whichever test asks first.
inline const std::vector<u8>& readableFontFile() {
    static const std::vector<u8> bytes = [] {
        fontwriter::FontSource source;
        std::string error;
        EXPECT_TRUE(fontwriter::parse(readableFontDescription(), &source, &error)) << error;
        return fontwriter::encode(source);
    }();
    return bytes;
}

}  // namespace wmtest

// Writer of the game's anti-aliased fonts "font%d.owm" (big-endian, magic
// "OWMM"), from a text description or from a rasterised glyph sheet.
//
// Text description:
//
//   # comment
//   height 9            font height in pixels (rows of the tallest glyph)
//   spacing 1           pixels after every character
//   space 4             width of the space character
//   gap 2               extra line gap
//   glyph 'A'           then the glyph's rows, all of one length (its width);
//   ..7f7..             fewer rows than the height stand on the bottom row.
//   .f...f.             Each character a coverage level: '.' 0, '0'-'9',
//   #######             'a'-'f' 10-15, '#' 15. Levels 1-7 blend toward
//                       the ink (7 is the ink), 8-15 lighten it toward white.
//   glyph 0x69 width 2  a glyph of that width with no rows
//
// Codes are decimal, 0x hexadecimal or a quoted character. The rows of a
// glyph end at the next keyword line or blank line.
//
// Glyph sheet: a grey picture cut into cells of equal size, row by row,
// from a first character code on. A grey value v becomes the level
// (v * 15 + 127) / 255. Each glyph is as wide as its rightmost inked
// column and as tall as the rows from its topmost inked row to the bottom
// of the cell; an empty cell gives an empty glyph.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/types.h"
#include "stroke/stroke_font.h"

namespace owmwriter {

struct Glyph {
    int width = 0;
    int height = 0;
    std::vector<u8> levels;  // height rows of width levels 0-15
};

struct FontSource {
    int height = 0;
    int spacing = 0;
    int spaceWidth = 0;
    int lineGap = 0;
    std::map<int, Glyph> glyphs;  // codes 0-255
};

bool parse(std::string_view text, FontSource* out, std::string* error);

struct SheetLayout {
    int cellWidth = 0;
    int cellHeight = 0;
    int firstCode = 32;
    int count = -1;  // cells to read; -1 for every whole cell of the sheet
};
// `grey` holds width * height bytes.
bool fromSheet(const u8* grey, int width, int height, const SheetLayout& layout, FontSource* out,
               std::string* error);

// A font rasterised from a stroke font at a size (capital height in
// pixels) and stroke weight: every coverage becomes a level 0-7 (7 the
// ink); every glyph box spans the whole font height. Metrics other than
// the height are left to the caller.
bool fromStrokes(const strokefont::Font& strokes, float size, float weight, FontSource* out,
                 std::string* error);

// The file's bytes; empty with a message when a glyph is taller than the
// font or a metric is out of range.
std::vector<u8> encode(const FontSource& font, std::string* error);

}  // namespace owmwriter

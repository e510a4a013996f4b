// Writer of the platform library's bitmap fonts "font%d.fon" from a text
// description:
//
//   # comment
//   height 7            rows of every glyph
//   spacing 1           pixels after every glyph
//   glyph 'A'           then `height` rows of '#' (ink) and '.' (blank),
//   .##.                all of the same length, which is the glyph's width
//   #..#
//   ...
//   glyph 32 width 3    a blank glyph of the given width (no rows follow)
//
// Codes are decimal, 0x hexadecimal or a quoted character. The font gets
// glyphs 0 to the highest code; codes not described are blank, width 0.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/types.h"

namespace fontwriter {

struct Glyph {
    int width = 0;
    std::vector<std::string> rows;  // '#' ink; empty for a blank glyph
};

struct FontSource {
    int height = 0;
    int spacing = 0;
    std::map<int, Glyph> glyphs;
};

// Parses a description; false with a message naming the line on error.
bool parse(std::string_view text, FontSource* out, std::string* error);
// A font made from another: the glyphs of `over` replace or join those of
// `base`, and its spacing holds. False (base unchanged) when the heights
// differ.
bool overlay(FontSource* base, const FontSource& over, std::string* error);
// The font file: little-endian header, glyph table, 1-bit rows.
std::vector<u8> encode(const FontSource& font);

}  // namespace fontwriter

// Stroke fonts: glyphs drawn as polylines on a small grid, rasterised with
// smooth edges at any size. The sample data's game fonts and the painted
// pictures' texts are made from one such description.
//
// Description, one glyph a line ('#' comments):
//   glyph 'A' 6: 0,8 3,0 6,8 ; 1.2,5 4.8,5
// the code (decimal, 0x hexadecimal or a quoted character), the advance
// width in grid units, then strokes separated by ';', each a polyline of
// "x,y" points. The grid's y runs down: 0 is the top of the capitals, 8 the
// baseline, 11 the bottom of the descenders. A glyph with no points is a
// space of its width. Small letters that are not described are drawn as
// their capitals at the height of the small letters (5 units).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/types.h"

namespace strokefont {

constexpr float kCapHeight = 8.0f;    // grid units from the top to the baseline
constexpr float kDescent = 3.0f;      // grid units below the baseline
constexpr float kSmallHeight = 5.0f;  // height of derived small letters

struct Point {
    float x = 0, y = 0;
};

struct Glyph {
    float advance = 0;
    std::vector<std::vector<Point>> strokes;
};

struct Font {
    std::map<int, Glyph> glyphs;
    // The glyph for a code: its own, a small letter derived from its
    // capital, or null.
    const Glyph* find(int code, Glyph* scratch) const;
};

bool parse(std::string_view text, Font* out, std::string* error);

// A coverage map (0.0 - 1.0 per pixel), `width` x `height`, row by row.
struct Coverage {
    int width = 0;
    int height = 0;
    std::vector<float> values;
};

// Size: pixels from the top of the capitals to the baseline; weight: the
// stroke's width in pixels. The glyph's box spans the whole font height
// (capitals and descenders, plus the stroke's width), its width is the
// advance at that size plus the stroke's width.
Coverage renderGlyph(const Glyph& glyph, float size, float weight);
// Pixel height of every glyph box at a size and weight.
int glyphBoxHeight(float size, float weight);
// Distance in pixels between the box's top and the baseline.
float baselineOffset(float size, float weight);

// A text laid out on one line: each glyph's box placed after the previous
// one's advance plus `spacing` pixels.
Coverage renderText(const Font& font, std::string_view text, float size, float weight,
                    float spacing);

}  // namespace strokefont

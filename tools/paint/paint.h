// Pictures painted from a text description: the sample data's interface
// pictures, textures, sprites and pointers. The picture is drawn in full
// colour, then each pixel takes the nearest entry (1-255) of a given
// palette, through a 4 x 4 ordered dither; transparent pixels take index 0.
//
// Description, one command a line ('#' comments). Colours are "#rrggbb",
// "#rrggbbaa" (aa the opacity) or "none" (transparent). Any number or colour
// may be written "A..B": over a sequence of frames it runs from A (first
// frame) to B (last frame).
//
//   size W H                    the canvas, transparent at first (first)
//   frames N                    a sequence of N pictures (default 1)
//   seed N                      the random generator's seed (noise, stars)
//   dither on|off               ordered dither (on)
//   output palette|coverage     palette entries (the default), or coverage
//                               levels 0-15 from each pixel's brightest
//                               channel (sprites drawn in one colour:
//                               1-7 fade in, 8 the colour, 15 white)
//   clear COLOUR
//   rect X Y W H COLOUR
//   box X Y W H COLOUR          a one-pixel outline
//   bevel X Y W H WIDTH LIGHT DARK   light top and left edges, dark others
//   gradient X Y W H h|v|r COLOUR COLOUR   left-right, top-bottom, radial
//   disc CX CY R COLOUR [SOFT]  a disc with a smooth edge SOFT pixels wide
//   ring CX CY R WIDTH COLOUR
//   glow CX CY R COLOUR [POWER] adds COLOUR x (1 - d/R)^POWER (2)
//   line X1 Y1 X2 Y2 WIDTH COLOUR
//   poly COLOUR X Y X Y X Y ... a filled polygon (smooth edges)
//   noise X Y W H PX PY OCTAVES V:COLOUR...   fractal noise through a
//                               colour ramp; PX, PY whole periods across
//                               the area, so the pattern wraps round
//   spots COUNT RMIN RMAX COLOUR  random soft discs (craters, blobs), radii
//                               up to 4096
//   stars COUNT COLOUR          random points of random brightness
//   shade CX CY R LX LY LZ AMBIENT  lights the pixels inside the disc as a
//                               sphere lit from direction L (x right, y
//                               down, z toward the viewer)
//   clip rect X Y W H | clip disc CX CY R | clip none
//                               later drawing changes only pixels inside
//   font FILE                   a stroke font (path from the description's
//                               folder), for text
//   text X Y SIZE WEIGHT COLOUR left|centre|right "TEXT"
//                               Y is the top of the capitals
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/types.h"

namespace paint {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<u8> pixels;  // palette indices, row by row
};

struct Options {
    u8 palette[768] = {};       // 8-bit components
    u8 exclude[256] = {};       // non-zero: never chosen
    std::string baseDirectory;  // where "font" paths start
};

// Paints every frame of a description; false with a message naming the
// line on error.
bool paint(std::string_view description, const Options& options, std::vector<Picture>* frames,
           std::string* error);

}  // namespace paint

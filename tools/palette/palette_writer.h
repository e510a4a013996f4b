// Writer of colour table files ("color.pal"): the palette, the inverse
// colour map and optionally the "CWEN" intensity, add and multiply tables,
// all built by the colour module's own table builder for the palette.
//
// Text description, one entry per line in index order ('#' comments):
//   r g b      components 0-255 (or 0-63 after a line "bits 6")
//   -          a blank entry: black, excluded from every table
// Entries not given up to 256 are blank.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/types.h"

namespace palettewriter {

struct PaletteSource {
    u8 rgb[768] = {};      // 8-bit components
    u8 exclude[256] = {};  // non-zero: blank entry
};

bool parse(std::string_view text, PaletteSource* out, std::string* error);

// Builds the tables for the palette (this replaces the colour module's
// current tables) and returns them as a colour table file.
std::vector<u8> buildTableFile(const u8* palette8, const u8* exclude, bool withTables);
std::vector<u8> buildTableFile(const PaletteSource& source, bool withTables);

}  // namespace palettewriter

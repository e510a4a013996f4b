// Writer of 8-bit PCX pictures (the game's pictures and ".mou" pointers)
// and the reader of the portable pixmaps they are made from.
//
// The picture is written as version 5, one plane of 8 bits, lines padded
// to an even byte count, run-length encoded, with the 256-colour palette
// after the 12 marker at the end. Options write the variants other image
// tools produce (no palette, another version, runs that continue from one
// line into the next, unpadded lines).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/types.h"

namespace pcxwriter {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<u8> pixels;  // width * height palette indices, rows top to bottom
    u8 palette[768] = {};    // 8-bit red, green, blue
};

struct Options {
    int version = 5;
    bool palette = true;      // append the 256-colour palette
    bool evenLines = true;    // pad lines to an even byte count
    bool crossLines = false;  // let runs continue into the next line
    u8 padValue = 0;          // value of the pad bytes
};

// The encoded file; empty with a message when the picture's size is out
// of range (1 to 65535 on each side) or the pixel count is wrong.
std::vector<u8> encode(const Picture& picture, const Options& options, std::string* error);
// Run-length encodes bytes: runs of up to 63, single bytes below 0xC0 as
// they stand.
void encodeRuns(const u8* data, size_t n, std::vector<u8>* out);

// Reads a binary PGM (P5, palette indices) or PPM (P6, colours) with a
// maximum value of 255. A PPM's colours become palette entries: with
// `fixed` (non-null) each pixel must equal one of its 256 entries, else the
// palette is made of the distinct colours in order of first appearance
// (at most 256). A PGM takes `fixed` as its palette, or a grey ramp.
bool readPnm(std::string_view bytes, const u8* fixed, Picture* out, std::string* error);

// A palette as text: up to 256 lines "r g b" (0-255), '#' comments and
// blank lines skipped; entries not given are black.
bool parsePalette(std::string_view text, u8 palette[768], std::string* error);

}  // namespace pcxwriter

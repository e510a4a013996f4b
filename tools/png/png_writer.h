// A PNG writer for the pictures the project shows (the README's flight
// frame) and the tests' reference pictures: 8-bit RGB or grey, compressed
// with a small deflate encoder of our own (LZ77 with fixed Huffman codes),
// so no library is needed.
#pragma once

#include <vector>

#include "host/types.h"

namespace pngwriter {

// `rgb` holds width * height * 3 bytes, rows top to bottom.
std::vector<u8> encodeRgb(const u8* rgb, int width, int height);
// 8-bit grey pixels (an 8-bit buffer's indices), `pitch` bytes apart from
// row to row.
std::vector<u8> encodeGrey(const u8* pixels, int width, int height, int pitch);
// RGB 565 pixels, `pitch` pixels apart from row to row.
std::vector<u8> encode565(const u16* pixels, int width, int height, int pitch);
// Raw deflate data (RFC 1951) of some bytes; exposed for tests.
std::vector<u8> deflate(const std::vector<u8>& data);

}  // namespace pngwriter

// Scaling and blending copies of 8-bit pictures, shared by the script
// windows, the station screens, the dialogs and the movie player:
// nearest-neighbour resizing (with whole-row duplication when enlarging),
// the 3 x 3 tiler for resizable frames, and the alpha blend of two 8-bit
// images through the palette driven by a blend stream.
//
// Every buffer holds palette indices; a pitch is the number of bytes from
// one row to the next.
//
// The blend stream, per row, is a sequence of runs, each starting with a
// big-endian 16-bit header h:
//   bit 15 set:          h & 0x7FFF pixels left unchanged
//   bit 14 set:          h & 0x3FFF pixels copied from image A
//   neither:             h pixels blended, one weight byte each, plus a pad
//                        byte when h is odd
// The runs of a row add up to its width. The stream comes from data files,
// so its length is passed along: a run that overshoots its row is cut at
// the row's end (its weight bytes still consumed) and the blend stops when
// the stream ends.
#pragma once

#include <cstddef>
#include <span>

#include "host/types.h"

constexpr int kShadeRows = 64;

// The shade table: entry [c][k] = (k * c) >> 9, a 6-bit component scaled
// by k / 256 to 5 bits. Built once by the window system's start-up.
void windowBuildShadeTable();
const u8* windowShadeTable();  // 64 rows of 256

// Copies n bytes and returns destination + n.
u8* windowCopyBytes(u8* destination, const u8* source, size_t n);

// Resizes a packed sw x sh image into a packed dw x dh buffer.
void windowScaleImage(u8* destination, int dw, int dh, const u8* source, int sw, int sh);
// The same between buffers with their own pitches.
void windowScaleBlit(u8* destination, int dw, int dh, int destinationPitch, const u8* source,
                     int sw, int sh, int sourcePitch);
// Fills a packed dw x dh buffer with the 3 x 3 frame picture (sw x sh):
// centre tiled, edges tiled along the sides, corners at the corners.
void windowDraw3x3(const u8* source, int sw, int sh, u8* destination, int dw, int dh);

struct BlendClip {
    int left, top, right, bottom;  // inclusive
};

// Blends image B (packed, width x height) over image A into the output,
// following the stream. Uses the colour module's current palette and
// inverse map.
void windowBlitAlpha(const u8* a, int width, int height, int aPitch, const u8* b,
                     std::span<const u8> stream, u8* output, int outputPitch);
// The same for images of pitch = width, writing only inside the clip.
void windowBlitAlphaRect(const u8* a, int width, const u8* b, std::span<const u8> stream,
                         u8* output, int outputPitch, const BlendClip& clip);

// The cores of both, against a given palette (6-bit components) and
// 32768-byte inverse colour table. The image covers rows 0 to
// `rows` - 1; with a clip only its pixels are written.
struct BlendColours {
    const u8* palette;     // 768 bytes, components 0-63
    const u8* inverseMap;  // 32768 bytes, RGB15 index
};
void blendImages(const u8* a, int width, int rows, int aPitch, const u8* b,
                 std::span<const u8> stream, u8* output, int outputPitch, const BlendClip* clip,
                 const BlendColours& colours);
// One blended pixel: weight 255 gives (almost) A, 0 gives B.
u8 blendPixel(u8 p, u8 q, u8 weight, const BlendColours& colours);

// Forgets the shade table (for tests).
void scaleReset();

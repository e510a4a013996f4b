// The frame decoders of the RPF movie player: they turn the frame data
// records (block-code, map-first and change-bit forms) into pixels of the
// current frame buffer, using the previous frame buffer and parts of the
// current one as motion sources. Frames are grids of 8x8 blocks of 8-bit
// palette indices or 16-bit RGB 555 words.
//
// Nothing in a record is trusted: the rectangle must lie in the frame,
// every motion source block in its buffer, skip runs in the rectangle, and
// every operand, motion byte, map word and change bit in its payload. A
// block that breaks a rule stops the decode with kRpfBadData before it is
// written; the blocks before it stay decoded, nothing outside the buffers
// is touched.
#pragma once

#include <cstddef>

#include "host/types.h"

constexpr int kRpfBadData = -8;

// The two locked frame buffers of one decode and their geometry. Lines are
// `pitch` bytes apart (the row bytes: width x 8 pixels of 1 or 2 bytes).
struct RpfFrameBuffers {
    u8* current = nullptr;
    u8* previous = nullptr;
    int pitch = 0;
    int widthBlocks = 0;
    int heightBlocks = 0;  // block rows of one field
    int fields = 1;
    bool hiColour = false;

    int bytesPerPixel() const { return hiColour ? 2 : 1; }
    int rowBytes() const { return widthBlocks * 8 * bytesPerPixel(); }
    int lines() const { return heightBlocks * 8 * fields; }
};

// A record's rectangle, in blocks.
struct RpfRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The area a record covered: x and width in bytes of a frame row, y and
// height in lines.
struct RpfDirty {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct RpfBytes {
    const u8* data = nullptr;
    size_t size = 0;
};

// Block-code form (opcode 17): a map byte per pair of blocks (low nibble
// the left block's code), operands from the data. 8- or 16-bit by the
// buffers; field count 1.
int rpfDecodeBlockCode(const RpfFrameBuffers& frame, const RpfRect& rect, RpfBytes map,
                       RpfBytes data, RpfDirty* dirty);
// Map-first form (opcode 6): a map word per block of the rectangle for each
// field, then the raw pixels of the blocks whose word is 0.
int rpfDecodeMapFirst(const RpfFrameBuffers& frame, const RpfRect& rect, RpfBytes data,
                      RpfDirty* dirty);
// Change-bit form (opcode 16): as map-first over the blocks the change bits
// mark, with the map from opcode 15.
int rpfDecodeChangeBits(const RpfFrameBuffers& frame, const RpfRect& rect, RpfBytes bits,
                        RpfBytes map, RpfBytes data, RpfDirty* dirty);

// The motion tables of codes 2 and 3 (near) and 4 (short).
void rpfNearOffset(u8 b, int* dx, int* dy);
void rpfShortOffset(u8 b, int* dx, int* dy);

// Writer of FLC animations, the format the game's FLC player reads: a
// 128-byte header (frame count, size, delay in ms, the offsets of the first
// two frames), then frames of a 16-byte header and sub-chunks, all fields
// little-endian. Chunks: 4 and 11 (colours, 8-bit and 6-bit components),
// 7 (word-oriented delta), 13 (black), 15 (byte runs), 16 (copy).
#pragma once

#include <string>
#include <vector>

#include "host/types.h"

namespace flcwriter {

struct Chunk {
    u16 type = 0;
    std::vector<u8> data;  // without the 6-byte chunk header
};

struct Frame {
    std::vector<Chunk> chunks;
};

// Colours `first` .. `first + count - 1` of an 8-bit palette (768 bytes):
// type 4 stores them as they are (the player keeps the top 6 bits), type
// 11 stores the top 6 bits. Packets of at most 255 colours.
Chunk colours(u16 type, const u8* palette, int first, int count);
Chunk black();
Chunk byteRun(const u8* pixels, int width, int height);
// The changes from `before` to `after`: line skips, last bytes of odd
// lines, packets of literal and repeated words.
Chunk delta(const u8* before, const u8* after, int width, int height);
Chunk copy(const u8* pixels, int width, int height);

// The whole file. `frameCount` overrides the header's count when >= 0.
std::vector<u8> build(int width, int height, u32 delayMs, const std::vector<Frame>& frames,
                      int frameCount = -1);

enum class FrameKind { Auto, ByteRun, Copy };

struct Options {
    u32 delayMs = 70;
    bool sixBitColours = false;        // chunk 11 instead of 4
    FrameKind kind = FrameKind::Auto;  // Auto: byte runs first, then deltas
};

// An animation of pictures (width x height palette indices each) with the
// palette in the first frame. Empty with a message when sizes disagree.
std::vector<u8> fromPictures(const std::vector<std::vector<u8>>& pictures, int width, int height,
                             const u8* palette768, const Options& options, std::string* error);

}  // namespace flcwriter

// Writer of ".rpf" movies (and of the ".mra" alpha files of movie
// sprites), the formats the game's movie player reads: a 26-byte header,
// then chunks of opcode records, all little-endian (the alpha files are
// big-endian).
//
// Records are built one by one (every opcode the player knows), frames in
// the three data forms either from explicit block codes or from pictures,
// sound blocks from PCM (plain, compressed or silent).
#pragma once

#include <string>
#include <vector>

#include "host/types.h"

namespace rpfwriter {

struct Record {
    u8 opcode = 0;
    u8 version = 0;
    std::vector<u8> payload;
};

struct Chunk {
    u16 type = 0;
    std::vector<Record> records;
};

// The header, the chunks, and the 4 bytes after the last chunk's body that
// the reader fetches with it (left out with `trailing` false).
std::vector<u8> build(const std::vector<Chunk>& chunks, bool trailing = true);
std::vector<u8> header();

// ---- Records ----
Record endMovie();
Record endChunk();
Record timer(u32 rate, u16 subdivision);
Record soundSetup(u16 flags, u16 rate, u32 minimumBytes, u8 version = 1);
Record sync();
Record buffers(u16 widthBlocks, u16 heightBlocks, u16 fields = 1, bool hiColour = false,
               u8 version = 2);
// A frame record (opcode 6, 16 or 17) over a rectangle of blocks.
Record frame(u8 opcode, int x, int y, int width, int height, bool swap, const std::vector<u8>& data,
             u8 version = 3);
Record show(u16 first = 0, u16 count = 0, u16 directDraw = 0, u8 version = 1);
Record soundData(u16 tracks, u16 length, const std::vector<u8>& data);
Record silence(u16 tracks, u16 length);
Record mode(u16 mode);
Record ramps(u8 firstA, u8 rowsA, u8 columnsA, u8 firstB, u8 rowsB, u8 columnsB);
// Entries of 3 six-bit components each.
Record paletteEntries(u16 first, const std::vector<u8>& rgb);
// The entries whose flag is set, from a 256 x 3 palette.
Record packedPalette(const u8* palette768, const bool* changed256);
Record changeBits(const std::vector<u16>& words);
Record blockMap(const std::vector<u8>& bytes);
Record raw(u8 opcode, u8 version, const std::vector<u8>& payload);

// ---- Frame data ----

// One block of the block-code form in map order (pairs of blocks share a
// map byte, low nibble first). `operands` go to the main stream; for 16-bit
// frames the byte of codes 2, 3 and 4 goes to the motion stream. A skip
// run (8-bit code 6) is one entry standing for 2 x (run + 2) blocks.
struct Block {
    int code = 1;
    std::vector<u8> operands;
    int run = 0;  // code 6 in 8-bit frames
};

struct BlockFrame {
    std::vector<u8> map;   // opcode 15's payload
    std::vector<u8> data;  // the frame record's data
};

// Lays the blocks out: map bytes and data (16-bit: the motion-stream offset
// word, the main stream, the motion stream; the offset is 16 bits, so the
// main stream holds at most 65533 bytes).
BlockFrame blockCodes(const std::vector<Block>& blocks, bool hiColour);

// A picture (8-bit indices, or 16-bit RGB 555 words as 2 bytes each) as
// block codes against the frame shown before it (empty for none): code 1
// for unchanged blocks, 14 for flat ones, 0 when the previous frame has the
// block, else 11.
BlockFrame blockCodesFromPicture(const std::vector<u8>& picture, const std::vector<u8>& before,
                                 int widthBlocks, int heightBlocks, bool hiColour);

// The map-first form of a whole picture of `fields` fields: raw blocks,
// and blocks equal to the previous frame copied from it.
std::vector<u8> mapFirstFromPicture(const std::vector<u8>& picture, const std::vector<u8>& before,
                                    int widthBlocks, int heightBlocks, int fields, bool hiColour);

// The change-bit form of a picture: changed blocks raw.
struct ChangeFrame {
    std::vector<u16> bits;  // opcode 14's words
    std::vector<u8> map;    // opcode 15's payload
    std::vector<u8> data;
};
ChangeFrame changeBitsFromPicture(const std::vector<u8>& picture, const std::vector<u8>& before,
                                  int widthBlocks, int heightBlocks, int fields, bool hiColour);
// The change-bit words for a list of flags, one per block.
std::vector<u16> packChangeBits(const std::vector<bool>& changed);

// ---- Sound ----

// The compressed form of 16-bit samples: the first sample of each channel,
// then the delta byte nearest to each next sample (decoded as it will be).
std::vector<u8> compressSound(const std::vector<i16>& samples, int channels);
// The value the delta table gives a byte.
u16 soundDelta(u8 index);

// ---- Alpha files (".mra", big-endian) ----

// A mask of one frame: runs per row (transparent, opaque, blended with
// their alpha bytes).
struct MaskRun {
    enum Kind { Transparent, Opaque, Blended } kind = Opaque;
    int count = 0;
    std::vector<u8> alpha;  // blended runs: one byte per pixel
};
std::vector<u8> maskBytes(const std::vector<std::vector<MaskRun>>& rows);
// "MRA0", 0, the largest mask, width, height, then per frame the length and
// the mask.
std::vector<u8> alphaFile(int width, int height, const std::vector<std::vector<u8>>& masks);

}  // namespace rpfwriter

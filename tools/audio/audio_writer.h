// Writer of compressed-audio streams (and their "ZORD" wrapper), the
// format the game's audio decoder reads.
//
// A stream: a 14-byte header (magic 0x032897, version 1, sample count,
// channels, rate, level, rows), then blocks of rows x 2^level values, each
// a 4-bit power, a 16-bit scale and per column a 5-bit packing code with
// the column's packed values. All bit fields are written lowest bit first.
//
// The encoder writes level 0 losslessly (scale 1, each column with the
// cheapest code that holds its values, or a chosen code). Higher levels
// invert the decoder's transform stages exactly; that succeeds only while
// every value it yields stays a 16-bit number (the transform's exact
// inverse grows quickly, so only quiet, short signals fit): otherwise the
// encoder refuses with a message.
#pragma once

#include <string>
#include <vector>

#include "host/types.h"

namespace audiowriter {

// Bits lowest first, as the decoder takes them.
class BitWriter {
public:
    void put(u32 value, int bits);
    // The bytes so far, the last one padded with zero bits.
    std::vector<u8> bytes() const;

private:
    std::vector<u8> out_;
    u32 acc_ = 0;
    int count_ = 0;
};

struct Header {
    u32 samples = 0;  // 16-bit samples of all channels
    int channels = 1;
    int rate = 22050;
    int level = 0;    // 0..15: 2^level columns
    int rows = 1024;  // 1..4095
};

void writeHeader(BitWriter& w, const Header& h);

// One block given value by value: the amplitude table is index x scale
// for indices -2^power .. 2^power - 1, and `indices` (rows x columns, row
// by row) name the entries; `codes` holds one packing code per column.
struct Block {
    int power = 0;
    int scale = 1;
    std::vector<int> codes;
    std::vector<int> indices;
};

// Packs one column with a code; false (nothing written) when the code
// cannot hold one of the values or is not a valid code.
bool packColumn(BitWriter& w, int code, const int* values, int rows, int stride);
// Bits the column takes with the code, or -1 when it cannot hold it.
long columnCost(int code, const int* values, int rows, int stride);
// The cheapest valid code for a column.
int cheapestCode(const int* values, int rows, int stride);

bool writeBlock(BitWriter& w, const Header& h, const Block& block, std::string* error);

struct EncodeOptions {
    int level = 0;
    int rows = 0;      // 0: 1024 / 2^level (at least 1)
    int code = -1;     // -1: the cheapest per column; else this code everywhere
    int channels = 1;  // the samples are interleaved this way
    int rate = 22050;
};

// Encodes 16-bit samples. Empty with a message when it cannot.
std::vector<u8> encode(const std::vector<i16>& samples, const EncodeOptions& options,
                       std::string* error);

// "ZORD", the big-endian prefix length, the prefix, then the stream.
std::vector<u8> wrap(const std::vector<u8>& prefix, const std::vector<u8>& stream);

}  // namespace audiowriter

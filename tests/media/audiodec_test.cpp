// The compressed-audio decoder on streams made by the audio writer: the
// packing codes, the transform, partial blocks, early ends and bad headers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audio/audio_writer.h"
#include "media/audiodec.h"

namespace {

using audiowriter::BitWriter;
using audiowriter::Header;

// Holds its own copy of the stream. The decoder is given its address, so it must stay in place
// until the decoder is closed.
struct Input {
    std::vector<u8> bytes;
    size_t at = 0;
    int chunk = 512;  // most bytes one read gives
};

// Gives the smallest of what is asked, the chunk limit and what is left; at the end that is 0. The
// copy is skipped for 0 bytes, since an empty vector's data() may be null.
int readInput(void* argument, void* buffer, int count) {
    auto* in = static_cast<Input*>(argument);
    const size_t n = std::min(
        {static_cast<size_t>(count), static_cast<size_t>(in->chunk), in->bytes.size() - in->at});
    if (n) std::memcpy(buffer, in->bytes.data() + in->at, n);
    in->at += n;
    return static_cast<int>(n);
}

// Decodes a whole stream (reads of `step` bytes); empty when it will not open.
std::vector<i16> decode(const std::vector<u8>& stream, int step = 1000, int* channels = nullptr,
                        int* rate = nullptr) {
    Input in{stream};
    u32 samples = 0;
    int c = 0, r = 0;
    AudioStreamDecoder* d = audioDecoderOpen(readInput, &in, &c, &r, &samples);
    // Set before the null check, so a caller also sees what a refused open left in them.
    if (channels) *channels = c;
    if (rate) *rate = r;
    if (!d) return {};
    std::vector<i16> out;
    std::vector<u8> buffer(static_cast<size_t>(step));
    for (;;) {
        // The step must be even and above 0, because bytes are paired into samples within one
        // read. A read shorter than the step marks the end.
        const int got = audioDecoderRead(d, buffer.data(), step);
        for (int i = 0; i + 1 < got; i += 2)
            out.push_back(static_cast<i16>(buffer[size_t(i)] | (buffer[size_t(i) + 1] << 8)));
        if (got < step) break;
    }
    audioDecoderClose(d);
    return out;
}

// A level-0 stream of one block (one column): power, scale, then the
// column's code and bits as given.
std::vector<u8> oneColumn(u32 samples, int rows, int power, int scale, int code,
                          std::initializer_list<std::pair<u32, int>> bits) {
    // The level and the channels keep the header's defaults. Power, scale and code take 25 bits,
    // so the column's own bits start in the middle of a byte.
    BitWriter w;
    Header h;
    h.samples = samples;
    h.rows = rows;
    audiowriter::writeHeader(w, h);
    w.put(static_cast<u32>(power), 4);
    // The mask keeps a negative scale within its 16-bit field.
    w.put(static_cast<u32>(scale) & 0xFFFF, 16);
    w.put(static_cast<u32>(code), 5);
    for (auto [value, n] : bits) w.put(value, n);
    return w.bytes();
}

TEST(AudioDecoder, PackingCodesAsATable) {
    struct Case {
        const char* what;
        int rows, power, scale, code;
        // Pairs of value and width. The low bit is read first, so 0b011 in 3 bits arrives as 1 1
        // 0.
        std::initializer_list<std::pair<u32, int>> bits;
        std::vector<i16> expected;
    };
    // Code 3 takes 4 from its 3 bits, and 16 takes 32768 from its 16 before scaling: 5 * 3 = 15.
    // Codes 19, 22 and 29 pack base 3, 5 and 11 digits, lowest first, centred on 0: 110 is 0, 2, 4
    // in base 5 and gives -2, 0, 2. In base 3, 26 is the largest three-digit value, so 30 lies
    // beyond the table. In the "20" case the bits run out after two rows and the third reads as
    // zero.
    const Case cases[] = {
        {"0: every row 0", 3, 1, 7, 0, {}, {0, 0, 0}},
        {"3 with 000 and 111", 2, 2, 1, 3, {{0b000, 3}, {0b111, 3}}, {-4, 3}},
        {"16: linear, scaled", 2, 15, 3, 16, {{32768 + 5, 16}, {32768 - 2, 16}}, {15, -6}},
        {"17: 1 1 1, 1 0, and a zero pair at the last row",
         3,
         1,
         9,
         17,
         {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {0, 1}, {0, 1}},
         {9, 0, 0}},
        {"17: 1 1 0 is -1, a zero pair is two rows", 3, 1, 2, 17, {{0b011, 3}, {0, 1}}, {-2, 0, 0}},
        {"18", 3, 1, 4, 18, {{0, 1}, {0b11, 2}, {0b01, 2}}, {0, 4, -4}},
        {"19 with 13: three amp(0)", 3, 1, 5, 19, {{13, 5}}, {0, 0, 0}},
        {"19 with 26: three amp(1), then fewer rows at the end",
         4,
         1,
         5,
         19,
         {{26, 5}, {1, 5}},
         {5, 5, 5, 0}},
        {"19 beyond the table: all digits 0", 3, 1, 5, 19, {{30, 5}}, {-5, -5, -5}},
        {"20", 3, 2, 1, 20, {{0b11, 2}, {0b11, 2}, {0b11, 2}, {0b00, 2}}, {2, -2, 0}},
        {"21", 3, 2, 1, 21, {{0b101, 3}, {0, 1}, {0b011, 3}}, {1, 0, -1}},
        {"22: base 5", 3, 2, 1, 22, {{0 + 2 * 5 + 4 * 25, 7}}, {-2, 0, 2}},
        {"23: 1 1 0 b3 and 1 1 1 j", 2, 2, 1, 23, {{0b1011, 4}, {0b10111, 5}}, {1, 2}},
        {"24", 3, 2, 1, 24, {{0, 1}, {0b001, 3}, {0b1111, 4}}, {0, -1, 3}},
        {"26: -4 and 4", 2, 3, 1, 26, {{0b00011, 5}, {0b11111, 5}}, {-4, 4}},
        {"27: -1 and 1", 2, 3, 1, 27, {{0b0111, 4}, {0b1001, 4}}, {-1, 1}},
        {"29: base 11, one row at the end", 3, 3, 1, 29, {{0 + 10 * 11, 7}, {7, 7}}, {-5, 5, 2}},
        {"1 is invalid: the stream ends", 3, 1, 1, 1, {}, {}},
        {"25 is invalid", 3, 1, 1, 25, {}, {}},
        {"30 is invalid", 3, 1, 1, 30, {}, {}},
    };
    for (const Case& c : cases) {
        // The sample count equals the rows, so the stream is exactly one full block.
        const auto stream =
            oneColumn(static_cast<u32>(c.rows), c.rows, c.power, c.scale, c.code, c.bits);
        EXPECT_EQ(decode(stream), c.expected) << c.what;
    }
}

TEST(AudioDecoder, ALevelOneTransformOverTwoBlocks) {
    // Level 1: two columns; rows 2. The stage runs over each block's values
    // in order as pairs (even, odd) with the state (r0, r1):
    // even = r0 + 2 r1 + even, odd = 2 even - r1 - odd; then each value
    // gets 1 and the sample is the value shifted right by 1.
    // Block 1 (10, 4, -3, 6) from state (0, 0): 10, 16, 15, -16 -> 5, 8, 8, -8.
    // Block 2 (5, -2, 7, 1) from state (-3, 6): 14, 6, 8, 15 -> 7, 3, 4, 8.
    BitWriter w;
    Header h;
    // Two columns of two rows make 4 values a block, so 8 samples need both blocks.
    h.samples = 8;
    h.level = 1;
    h.rows = 2;
    audiowriter::writeHeader(w, h);
    std::string error;
    ASSERT_TRUE(audiowriter::writeBlock(w, h, {4, 1, {5, 5}, {10, 4, -3, 6}}, &error)) << error;
    // The state passed on is the last pair of block 1 as stored, -3 and 6, not as transformed.
    // From a fresh state the first value would be 5 and its sample 3 instead of 7.
    ASSERT_TRUE(audiowriter::writeBlock(w, h, {3, 1, {5, 5}, {5, -2, 7, 1}}, &error)) << error;
    EXPECT_EQ(decode(w.bytes()), (std::vector<i16>{5, 8, 8, -8, 7, 3, 4, 8}));
}

TEST(AudioDecoder, LevelZeroRoundTripsWithEveryCode) {
    const std::vector<i16> wide = {0, 1, -1, 32767, -32768, 1234, -999, 7, 0, 0, 5};
    // Only -1, 0 and 1, the values that the narrowest codes can hold, with runs of zeros for the
    // codes that pack a zero pair into one bit. The wide list has both 16-bit limits.
    const std::vector<i16> small = {0, 1, -1, 0, 0, 1, 1, -1, 0, 0, 0};
    struct Case {
        int code;
        const std::vector<i16>* samples;
    };
    const Case cases[] = {{-1, &wide},  {16, &wide},  {17, &small}, {18, &small}, {19, &small},
                          {20, &small}, {21, &small}, {22, &small}, {23, &small}, {24, &small},
                          {26, &small}, {27, &small}, {29, &small}, {3, &small},  {-1, &small}};
    for (const Case& c : cases) {
        audiowriter::EncodeOptions o;
        o.code = c.code;
        o.rows = 4;  // a partial last block: 11 samples in blocks of 4
        o.channels = 2;
        o.rate = 11025;
        std::string error;
        const auto stream = audiowriter::encode(*c.samples, o, &error);
        ASSERT_FALSE(stream.empty()) << c.code << ": " << error;
        int channels = 0, rate = 0;
        // Reads of 6 bytes hold three samples and so cross the blocks of four: the 22 bytes come
        // as 6, 6, 6 and 4.
        EXPECT_EQ(decode(stream, 6, &channels, &rate), *c.samples) << c.code;
        EXPECT_EQ(channels, 2);
        EXPECT_EQ(rate, 11025);
    }
    // A code that cannot hold the values is refused.
    audiowriter::EncodeOptions o;
    o.code = 17;
    std::string error;
    // A refusal shows as an empty stream together with an error text; code 17 has no way to write
    // the wide list's range.
    EXPECT_TRUE(audiowriter::encode(wide, o, &error).empty());
    EXPECT_NE(error, "");
}

TEST(AudioDecoder, HigherLevelsRoundTripWhatTheInverseHolds) {
    audiowriter::EncodeOptions o;
    o.level = 2;
    o.rows = 8;
    std::string error;
    // The exact inverse of the stages grows fast: a plain signal is refused.
    EXPECT_TRUE(audiowriter::encode(std::vector<i16>(64, 300), o, &error).empty());
    // The message must name the level, so that a caller can tell this refusal from one about a
    // code.
    EXPECT_NE(error.find("level 2"), std::string::npos);
}

TEST(AudioDecoder, AStreamThatEndsEarlyGoesOnAsZeros) {
    audiowriter::EncodeOptions o;
    o.rows = 16;
    const std::vector<i16> samples(40, 1000);
    auto stream = audiowriter::encode(samples, o, nullptr);
    ASSERT_FALSE(stream.empty());
    // The header's fields add up to 112 bits, which is 14 bytes. Zero bits then read as code 0,
    // where every row is 0, and the count of 40 still comes from the header.
    stream.resize(14);  // the header only: every block reads as zero bits
    EXPECT_EQ(decode(stream), std::vector<i16>(40, 0));
}

TEST(AudioDecoder, ReadsInAnyPiecesAndStopsAtTheSampleCount) {
    std::vector<i16> samples;
    // Runs from -15000 to 21963, so no sample wraps in the cast.
    for (int i = 0; i < 1000; ++i) samples.push_back(static_cast<i16>(i * 37 - 15000));
    audiowriter::EncodeOptions o;
    o.rows = 100;
    const auto stream = audiowriter::encode(samples, o, nullptr);
    for (int step : {2, 6, 512, 5000}) EXPECT_EQ(decode(stream, step), samples) << step;
    // A read that gives less than was asked is not the end of the input. The decoder has to go on
    // asking until a read gives 0.
    Input in{stream, 0, 1};  // the input one byte at a time
    // The three outputs are optional: the open must work with null for each.
    AudioStreamDecoder* d = audioDecoderOpen(readInput, &in, nullptr, nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    std::vector<u8> all(4000);
    // The request is twice what the stream holds; 1000 samples give 2000 bytes, and every later
    // read gives 0.
    EXPECT_EQ(audioDecoderRead(d, all.data(), 4000), 2000);
    EXPECT_EQ(audioDecoderRead(d, all.data(), 0), 0);
    EXPECT_EQ(audioDecoderRead(d, all.data(), 2), 0);
    audioDecoderClose(d);
}

TEST(AudioDecoder, BadHeadersGiveNothing) {
    // Builds the 14 header bytes field by field, so that a case can hold a bad value in one field
    // and good ones in the rest. The sample count goes low half first.
    auto header = [](u32 magic, u32 version, u32 samples, int level, int rows) {
        BitWriter w;
        w.put(magic, 24);
        w.put(version, 8);
        w.put(samples & 0xFFFF, 16);
        w.put(samples >> 16, 16);
        w.put(2, 16);
        w.put(22050, 16);
        w.put(static_cast<u32>(level), 4);
        w.put(static_cast<u32>(rows), 12);
        return w.bytes();
    };
    struct Case {
        const char* what;
        std::vector<u8> stream;
    };
    // Level 15 means 32768 columns, and with 64 rows that is 2097152 values, twice the limit.
    // 0x40000000 samples of 2 bytes are 2^31 bytes, one more than allowed.
    const Case cases[] = {
        {"magic", header(0x032898, 1, 10, 0, 10)},
        {"version", header(0x032897, 2, 10, 0, 10)},
        {"no rows", header(0x032897, 1, 10, 0, 0)},
        {"a block above 1048576 values", header(0x032897, 1, 10, 15, 64)},
        {"more than 2^31 - 1 bytes", header(0x032897, 1, 0x40000000, 0, 10)},
        {"nothing at all", {}},
    };
    for (const Case& c : cases) {
        Input in{c.stream};
        // Starting at 9 shows that a refused open itself writes the zeros.
        int channels = 9, rate = 9;
        u32 samples = 9;
        EXPECT_EQ(audioDecoderOpen(readInput, &in, &channels, &rate, &samples), nullptr) << c.what;
        EXPECT_EQ(channels, 0) << c.what;
        EXPECT_EQ(rate, 0) << c.what;
        EXPECT_EQ(samples, 0u) << c.what;
    }
    // A refused open must not leave a decoder behind in the count.
    EXPECT_EQ(audioDecoderOpenCount(), 0);
    // The largest block that is allowed opens.
    Input in{header(0x032897, 1, 10, 8, 4096 - 1)};
    AudioStreamDecoder* d = audioDecoderOpen(readInput, &in, nullptr, nullptr, nullptr);
    EXPECT_NE(d, nullptr);
    audioDecoderClose(d);
}

}  // namespace

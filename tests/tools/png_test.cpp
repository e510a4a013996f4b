// The PNG writer: its deflate stream decoded by a small inflater of fixed
// Huffman blocks gives the bytes back; the file's chunks and checks.
#include "png/png_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Reads RFC 1951 data made only of fixed-code blocks.
class Inflater {
public:
    // Compressed data goes in through the constructor and run() appends the decoded bytes, pulling
    // symbols from literal() and plain numbers from bits(), which share one bit position. The
    // tests use it to undo the writer's deflate stream and compare the result with the input. The
    // data is held by reference, so a temporary vector lasts just long enough for a run() in the
    // same expression.
    explicit Inflater(const std::vector<u8>& in) : in_(in) {}
    // out must start empty, because distances are checked against its whole size. On false it may
    // hold part of the data.
    bool run(std::vector<u8>* out) {
        for (;;) {
            const int last = bits(1);
            if (bits(2) != 1) return false;  // only fixed codes are written
            for (;;) {
                // Below 256 a symbol is a byte, 256 ends the block, and above that it starts a
                // match of a length and a distance.
                const int symbol = literal();
                if (symbol < 0) return false;
                if (symbol < 256) {
                    out->push_back(static_cast<u8>(symbol));
                    continue;
                }
                if (symbol == 256) break;
                // Shortest length for each symbol from 257 up; extra bits are added to it. Symbol
                // 266 has base 13 and one extra bit, so it means 13 or 14.
                static const int base[] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                           15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                           67, 83, 99, 115, 131, 163, 195, 227, 258};
                static const int extra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                            2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
                static const int dbase[] = {1,    2,    3,    4,     5,     7,    9,    13,
                                            17,   25,   33,   49,    65,    97,   129,  193,
                                            257,  385,  513,  769,   1025,  1537, 2049, 3073,
                                            4097, 6145, 8193, 12289, 16385, 24577};
                const int l = symbol - 257;
                // Symbols 286 and 287 have codes but no length, so they would index past the
                // tables.
                if (l > 28) return false;
                const int length = base[l] + bits(extra[l]);
                int d = 0;
                // Distance codes are five bits, highest first, unlike the extra bits after them.
                for (int i = 0; i < 5; ++i) d = (d << 1) | bits(1);
                if (d > 29) return false;
                // From code 4 on, each pair of codes has one more extra bit: code 10 starts at 33
                // and has 4, covering 33 to 48.
                const int distance = dbase[d] + bits(d < 4 ? 0 : d / 2 - 1);
                if (distance > static_cast<int>(out->size())) return false;
                // Copied byte by byte because a match may overlap its own output: distance 1
                // repeats the last byte. The size grows with each push, so the index moves along
                // by itself.
                for (int i = 0; i < length; ++i) out->push_back((*out)[out->size() - distance]);
            }
            // bits() gives zeros past the end instead of failing, so an overrun is caught here.
            if (last) return pos_ <= in_.size() * 8;
        }
    }

private:
    // Lowest bit first, as deflate packs its numbers.
    int bits(int n) {
        int v = 0;
        for (int i = 0; i < n; ++i, ++pos_)
            if (pos_ / 8 < in_.size() && (in_[pos_ / 8] >> (pos_ % 8) & 1)) v |= 1 << i;
        return v;
    }
    int code(int n) {
        int v = 0;
        for (int i = 0; i < n; ++i) v = (v << 1) | bits(1);
        return v;
    }
    int literal() {
        // Code lengths are tried from 7 to 9 bits, each range being distinct. Byte 65 has the
        // 8-bit code 0x30 + 65 = 0x71.
        int c = code(7);
        if (c <= 0x17) return 256 + c;
        c = (c << 1) | bits(1);
        if (c >= 0x30 && c <= 0xBF) return c - 0x30;
        if (c >= 0xC0 && c <= 0xC7) return 280 + c - 0xC0;
        c = (c << 1) | bits(1);
        if (c >= 0x190 && c <= 0x1FF) return 144 + c - 0x190;
        return -1;
    }
    const std::vector<u8>& in_;
    size_t pos_ = 0;
};

u32 be32(const std::vector<u8>& b, size_t at) {
    // The caller makes sure four bytes exist. The casts come before the shifts so that a high
    // first byte cannot overflow int.
    return (u32(b[at]) << 24) | (u32(b[at + 1]) << 16) | (u32(b[at + 2]) << 8) | b[at + 3];
}

TEST(PngWriter, DeflateGivesTheBytesBack) {
    struct Case {
        const char* what;
        std::vector<u8> data;
    };
    std::vector<u8> noise(5000), runs(70000, 7), ramp(40000);
    u32 x = 1;
    // The low bits of such a generator repeat quickly, so bits 16 to 23 are used.
    for (u8& b : noise) b = static_cast<u8>((x = x * 1103515245u + 12345u) >> 16);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<u8>(i % 251);
    // Breaks the run every 997 bytes, so literals and matches alternate.
    for (size_t i = 0; i < runs.size(); i += 997) runs[i] = 200;
    const Case cases[] = {
        {"nothing", {}},
        {"one byte", {42}},
        {"noise: literals only", noise},
        {"long runs: the longest matches", runs},
        {"a repeating ramp: distances past 32 KB are not used", ramp},
    };
    for (const Case& c : cases) {
        std::vector<u8> back;
        EXPECT_TRUE(Inflater(pngwriter::deflate(c.data)).run(&back)) << c.what;
        EXPECT_EQ(back, c.data) << c.what;
    }
}

TEST(PngWriter, TheFileHasItsChunksAndTheImageRows) {
    const u16 pixels[] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0x8410};
    const std::vector<u8> png = pngwriter::encode565(pixels, 3, 2, 3);
    // 57 is the signature's 8, the header chunk's 25 and 12 each for an empty IDAT and IEND.
    ASSERT_GT(png.size(), 57u);
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
    EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
    EXPECT_EQ(be32(png, 16), 3u);
    EXPECT_EQ(be32(png, 20), 2u);
    EXPECT_EQ(png[24], 8);
    EXPECT_EQ(png[25], 2);
    // The 8 signature bytes plus the 25 of the header chunk.
    const size_t idat = 33;
    EXPECT_EQ(std::string(png.begin() + idat + 4, png.begin() + idat + 8), "IDAT");
    const u32 length = be32(png, idat);
    const std::vector<u8> z(png.begin() + idat + 8, png.begin() + idat + 8 + length);
    ASSERT_GT(z.size(), 6u);
    EXPECT_EQ(z[0], 0x78);
    std::vector<u8> raw;
    // Cuts the two-byte zlib header and the four-byte checksum, leaving the bare deflate data.
    ASSERT_TRUE(Inflater(std::vector<u8>(z.begin() + 2, z.end() - 4)).run(&raw));
    // Row 0 unfiltered, row 1 likewise (it shares no bytes with row 0).
    const std::vector<u8> rows = {0, 255, 0,   0,   0, 255, 0, 0,   0,   255,
                                  0, 255, 255, 255, 0, 0,   0, 132, 130, 132};
    EXPECT_EQ(raw, rows);
    EXPECT_EQ(std::string(png.end() - 8, png.end() - 4), "IEND");
}

TEST(PngWriter, GreyPicturesKeepTheIndicesAndFilterRowsUp) {
    // Two rows of a buffer three pixels wide, four apart; the second row
    // repeats the first but for one pixel, so it is filtered "up".
    const u8 pixels[] = {7, 0, 200, 99, 7, 5, 200, 99};
    // The width is 3 and the stride 4, so the 99s are padding and must not reach the file.
    const std::vector<u8> png = pngwriter::encodeGrey(pixels, 3, 2, 4);
    ASSERT_GT(png.size(), 57u);
    EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
    EXPECT_EQ(be32(png, 16), 3u);
    EXPECT_EQ(be32(png, 20), 2u);
    EXPECT_EQ(png[24], 8);
    EXPECT_EQ(png[25], 0) << "grey";
    const size_t idat = 33;
    ASSERT_EQ(std::string(png.begin() + idat + 4, png.begin() + idat + 8), "IDAT");
    const u32 length = be32(png, idat);
    const std::vector<u8> z(png.begin() + idat + 8, png.begin() + idat + 8 + length);
    std::vector<u8> raw;
    ASSERT_TRUE(Inflater(std::vector<u8>(z.begin() + 2, z.end() - 4)).run(&raw));
    // Filter 2 stores differences from the row above: 7 - 7, 5 - 0 and 200 - 200 give 0, 5, 0.
    EXPECT_EQ(raw, (std::vector<u8>{0, 7, 0, 200, 2, 0, 5, 0}));
}

}  // namespace

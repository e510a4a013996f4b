/*
 * Turns pixel buffers into complete PNG files held in memory. encodeGrey and encode565 first bring
 * their input to tightly packed rows; encodePixels then filters each row, compresses them all with
 * deflate, wraps the result as a zlib stream and writes the chunks. Inside deflate, hash chains
 * find earlier copies of the coming bytes, and literal and match turn each step into fixed Huffman
 * codes that BitWriter packs. The writer's finish must come last, as it pushes out the part-filled
 * byte.
 */
#include "png/png_writer.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace pngwriter {
namespace {

constexpr int kWindow = 32768;
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 258;
constexpr int kHashBits = 15;
constexpr int kMaxChain = 64;  // candidates tried per position

// Fills current_ from bit 0 upward and appends it to the vector once eight bits are in. The vector
// belongs to the caller and must outlive the writer.
class BitWriter {
public:
    explicit BitWriter(std::vector<u8>* out) : out_(out) {}
    void bits(u32 value, int count) {  // least significant bit first
        for (int i = 0; i < count; ++i) {
            if (value & (1u << i)) current_ |= static_cast<u8>(1u << used_);
            if (++used_ == 8) flush();
        }
    }
    // Huffman codes go most significant bit first.
    void code(u32 code, int length) {
        // Sending single bits from the top down gives the opposite order to bits: the code 6 of
        // length 3 goes out as 1, 1, 0, while bits(6, 3) sends 0, 1, 1.
        for (int i = length - 1; i >= 0; --i) bits((code >> i) & 1u, 1);
    }
    void finish() {
        if (used_) flush();
    }

private:
    void flush() {
        out_->push_back(current_);
        current_ = 0;
        used_ = 0;
    }
    std::vector<u8>* out_;
    u8 current_ = 0;
    int used_ = 0;
};

// The fixed literal/length code of RFC 1951, 3.2.6.
void literal(BitWriter& w, int symbol) {
    // Symbols below 256 are bytes, 256 ends the block and 257 upward stand for match lengths. The
    // byte 65 becomes 0x71 in 8 bits; 256 is seven zero bits.
    if (symbol < 144)
        w.code(0x30 + symbol, 8);
    else if (symbol < 256)
        w.code(0x190 + symbol - 144, 9);
    else if (symbol < 280)
        w.code(symbol - 256, 7);
    else
        w.code(0xC0 + symbol - 280, 8);
}

constexpr std::array<int, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                             15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                             67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<int, 30> kDistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<int, 30> kDistanceExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Length 20 at distance 300: base 19 is entry 12, so symbol 269 goes out with 1 in 2 extra bits;
// base 257 is entry 16, sent as a 5-bit code with 43 in 7 extra bits.
void match(BitWriter& w, int length, int distance) {
    // Both searches walk down to the first base that fits, so they end only if length is at least
    // 3 and distance at least 1.
    int l = 28;
    while (kLengthBase[l] > length) --l;
    literal(w, 257 + l);
    w.bits(static_cast<u32>(length - kLengthBase[l]), kLengthExtra[l]);
    int d = 29;
    while (kDistanceBase[d] > distance) --d;
    w.code(static_cast<u32>(d), 5);
    w.bits(static_cast<u32>(distance - kDistanceBase[d]), kDistanceExtra[d]);
}

// Different triples can share a hash, so deflate compares the bytes themselves before it uses a
// candidate.
u32 hash3(const u8* p) { return ((p[0] << 10) ^ (p[1] << 5) ^ p[2]) & ((1u << kHashBits) - 1); }

u32 crc32(const u8* data, size_t n, u32 crc = 0) {
    static u32 table[256];
    static bool ready = false;
    if (!ready) {
        for (u32 i = 0; i < 256; ++i) {
            u32 c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        ready = true;
    }
    // Inverting at both ends lets an earlier result be passed in as crc to continue over further
    // bytes.
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void be32(std::vector<u8>* out, u32 v) {
    out->push_back(static_cast<u8>(v >> 24));
    out->push_back(static_cast<u8>(v >> 16));
    out->push_back(static_cast<u8>(v >> 8));
    out->push_back(static_cast<u8>(v));
}

void chunk(std::vector<u8>* out, const char* type, const std::vector<u8>& data) {
    be32(out, static_cast<u32>(data.size()));
    // The checksum covers the type and the data but not the length, hence the joined copy.
    std::vector<u8> typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out->insert(out->end(), typed.begin(), typed.end());
    be32(out, crc32(typed.data(), typed.size()));
}

}  // namespace

std::vector<u8> deflate(const std::vector<u8>& data) {
    std::vector<u8> out;
    BitWriter w(&out);
    w.bits(1, 1);  // the last block
    w.bits(1, 2);  // fixed Huffman codes
    const int n = static_cast<int>(data.size());
    // head holds the latest position for each hash, and previous links a position to the one
    // before it with the same hash; -1 ends a chain.
    std::vector<int> head(1u << kHashBits, -1), previous(static_cast<size_t>(n), -1);
    auto insert = [&](int at) {
        if (at + kMinMatch > n) return;
        const u32 h = hash3(&data[static_cast<size_t>(at)]);
        previous[static_cast<size_t>(at)] = head[h];
        head[h] = at;
    };
    int i = 0;
    while (i < n) {
        int bestLength = 0, bestDistance = 0;
        if (i + kMinMatch <= n) {
            int candidate = head[hash3(&data[static_cast<size_t>(i)])];
            // Candidates come newest first, so the first one beyond the window ends the search:
            // the rest lie further back still.
            for (int tries = 0; candidate >= 0 && tries < kMaxChain && i - candidate <= kWindow;
                 ++tries) {
                const int limit = std::min(kMaxMatch, n - i);
                int length = 0;
                // The copy may run past i into the bytes it produces itself: of five equal bytes
                // the first is a literal and the other four are one match at distance 1.
                while (length < limit && data[static_cast<size_t>(candidate + length)] ==
                                             data[static_cast<size_t>(i + length)])
                    ++length;
                // Being strict keeps the nearest of equally long matches, which never needs more
                // distance bits.
                if (length > bestLength) {
                    bestLength = length;
                    bestDistance = i - candidate;
                    if (length == limit) break;
                }
                candidate = previous[static_cast<size_t>(candidate)];
            }
        }
        if (bestLength >= kMinMatch) {
            match(w, bestLength, bestDistance);
            // Positions inside the match are entered too, so that later data can match from its
            // middle. Entering them after the search keeps a position from finding itself.
            for (int k = 0; k < bestLength; ++k) insert(i + k);
            i += bestLength;
        } else {
            literal(w, data[static_cast<size_t>(i)]);
            insert(i);
            ++i;
        }
    }
    literal(w, 256);
    w.finish();
    return out;
}

namespace {

// `channels` bytes a pixel, rows top to bottom; the colour type of IHDR.
std::vector<u8> encodePixels(const u8* pixels, int width, int height, int channels, u8 colourType) {
    // Rows with filter 0 (none) or 2 (up), whichever leaves more zeros.
    std::vector<u8> raw;
    const size_t row = static_cast<size_t>(width) * static_cast<size_t>(channels);
    for (int y = 0; y < height; ++y) {
        const u8* line = pixels + static_cast<size_t>(y) * row;
        size_t zerosUp = 0, zerosNone = 0;
        for (size_t x = 0; x < row; ++x) {
            zerosNone += line[x] == 0;
            zerosUp += y > 0 && line[x] == line[x - row];
        }
        // A tie keeps filter 0, and the first row has no row above to compare with. With filter 2
        // the difference wraps to a byte, so 3 under a 5 is stored as 254.
        const bool up = y > 0 && zerosUp > zerosNone;
        raw.push_back(up ? 2 : 0);
        for (size_t x = 0; x < row; ++x)
            raw.push_back(up ? static_cast<u8>(line[x] - line[x - row]) : line[x]);
    }
    std::vector<u8> z = {0x78, 0x01};  // deflate, 32 KB window, no dictionary
    const std::vector<u8> compressed = deflate(raw);
    z.insert(z.end(), compressed.begin(), compressed.end());
    // Adler-32 of the filtered rows, taken before compression. A single grey pixel of 5 gives the
    // bytes 0 and 5, so a = 6, b = 7 and the sum is 0x00070006.
    u32 a = 1, b = 0;
    for (u8 byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    be32(&z, (b << 16) | a);

    std::vector<u8> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<u8> header;
    be32(&header, static_cast<u32>(width));
    be32(&header, static_cast<u32>(height));
    // 8 bits, the colour type, deflate, filters, no interlace
    header.insert(header.end(), {8, colourType, 0, 0, 0});
    chunk(&out, "IHDR", header);
    chunk(&out, "IDAT", z);
    chunk(&out, "IEND", {});
    return out;
}

}  // namespace

std::vector<u8> encodeRgb(const u8* rgb, int width, int height) {
    return encodePixels(rgb, width, height, 3, 2);
}

std::vector<u8> encodeGrey(const u8* pixels, int width, int height, int pitch) {
    std::vector<u8> grey;
    grey.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        const u8* line = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch);
        grey.insert(grey.end(), line, line + width);
    }
    return encodePixels(grey.data(), width, height, 1, 0);
}

std::vector<u8> encode565(const u16* pixels, int width, int height, int pitch) {
    std::vector<u8> rgb;
    rgb.reserve(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const u16 p = pixels[static_cast<size_t>(y) * pitch + x];
            // Repeating the top bits in the low ones stretches each channel over the full range: a
            // red of 31 becomes 255 where a plain shift stops at 248, and 16 becomes 132.
            const int r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
            rgb.push_back(static_cast<u8>((r << 3) | (r >> 2)));
            rgb.push_back(static_cast<u8>((g << 2) | (g >> 4)));
            rgb.push_back(static_cast<u8>((b << 3) | (b >> 2)));
        }
    return encodeRgb(rgb.data(), width, height);
}

}  // namespace pngwriter

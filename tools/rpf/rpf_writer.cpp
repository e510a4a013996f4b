/*
 * Builds RPF movie files and their parts in memory. One group of functions lays out the payload of
 * a single record each, and build writes the header, then the chunks and their records in the
 * order given, adding the sizes. Another group compares a picture with the one before it, block by
 * block of 8 by 8 pixels, and returns maps and pixel data for the caller. The sound and mask
 * encoders stand beside this path; the masks and their file use big-endian numbers, the movie
 * little-endian ones.
 */
#include "rpf/rpf_writer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace rpfwriter {

namespace {

// Keeps the low 16 bits only, so a negative int cast to u32 goes out in two's complement: -2
// becomes FE FF.
void le16(std::vector<u8>& out, u32 v) {
    out.push_back(static_cast<u8>(v));
    out.push_back(static_cast<u8>(v >> 8));
}

void le32(std::vector<u8>& out, u32 v) {
    le16(out, v & 0xFFFF);
    le16(out, v >> 16);
}

void be16(std::vector<u8>& out, u32 v) {
    out.push_back(static_cast<u8>(v >> 8));
    out.push_back(static_cast<u8>(v));
}

void be32(std::vector<u8>& out, u32 v) {
    be16(out, v >> 16);
    be16(out, v & 0xFFFF);
}

Record make(u8 opcode, u8 version, std::vector<u8> payload) {
    return Record{opcode, version, std::move(payload)};
}

// The pixels of block (col, row) of field `field`: 8 lines of 8 pixels.
std::vector<u8> blockOf(const std::vector<u8>& picture, int widthBlocks, int fields, int field,
                        int row, int col, int bpp) {
    std::vector<u8> out;
    // Bytes from one line to the next, with no padding; the picture must hold whole blocks for all
    // fields.
    const size_t pitch = size_t(widthBlocks) * 8 * size_t(bpp);
    for (int k = 0; k < 8; ++k) {
        const size_t line = size_t(field) + size_t(fields) * size_t(8 * row + k);
        const u8* p = picture.data() + line * pitch + size_t(col) * 8 * size_t(bpp);
        out.insert(out.end(), p, p + 8 * bpp);
    }
    return out;
}

// Steps for the indices 44 to 127 of soundDelta, hence 84 entries. They are added modulo 65536, so
// the last one, 65535, acts as -1.
constexpr u16 kDeltaHigh[84] = {
    47,    51,    56,    61,    66,    72,    79,    86,    94,    102,   112,   122,
    133,   145,   158,   173,   189,   206,   225,   245,   267,   292,   318,   348,
    379,   414,   452,   493,   538,   587,   640,   699,   763,   832,   908,   991,
    1081,  1180,  1288,  1405,  1534,  1673,  1826,  1993,  2175,  2373,  2590,  2826,
    3084,  3365,  3672,  4008,  4373,  4772,  5208,  5683,  6202,  6767,  7385,  8059,
    8794,  9597,  10472, 11428, 12471, 13609, 14851, 16206, 17685, 19298, 21060, 22981,
    25078, 27367, 29864, 32589, 35563, 38808, 42350, 46214, 50431, 55033, 60055, 65535};

}  // namespace

std::vector<u8> header() {
    const char signature[] = "Morvandel RPF File";
    // Copies the 18 characters without the terminating zero. With the two bytes and three words
    // after them the header is 26 bytes long, the value of its first word.
    std::vector<u8> out(signature, signature + 18);
    out.push_back(0x1A);
    out.push_back(0x00);
    le16(out, 26);
    le16(out, 0x0100);
    le16(out, 0x1133);
    return out;
}

std::vector<u8> build(const std::vector<Chunk>& chunks, bool trailing) {
    std::vector<u8> out = header();
    for (const Chunk& c : chunks) {
        // The chunk's size stands before its records, so they are gathered first. The size counts
        // the 4-byte head of each record, while a record's own size counts its payload alone: a
        // chunk with just endChunk has a body of 4 bytes. Both are 16-bit fields, so each must
        // stay within 65535.
        std::vector<u8> body;
        for (const Record& r : c.records) {
            le16(body, static_cast<u32>(r.payload.size()));
            body.push_back(r.opcode);
            body.push_back(r.version);
            body.insert(body.end(), r.payload.begin(), r.payload.end());
        }
        le16(out, static_cast<u32>(body.size()));
        le16(out, c.type);
        out.insert(out.end(), body.begin(), body.end());
    }
    // Four zero bytes have the form of a chunk head with size 0 and type 0.
    if (trailing) out.insert(out.end(), 4, 0);
    return out;
}

Record endMovie() { return make(0, 0, {}); }
Record endChunk() { return make(1, 0, {}); }

Record timer(u32 rate, u16 subdivision) {
    std::vector<u8> p;
    le32(p, rate);
    le16(p, subdivision);
    return make(2, 0, p);
}

Record soundSetup(u16 flags, u16 rate, u32 minimumBytes, u8 version) {
    std::vector<u8> p;
    le16(p, 0);
    le16(p, flags);
    le16(p, rate);
    // The version sets the width of the last field: 10 bytes of payload from version 1 on, 8
    // before, where just the low 16 bits of minimumBytes are kept.
    if (version >= 1)
        le32(p, minimumBytes);
    else
        le16(p, minimumBytes);
    return make(3, version, p);
}

Record sync() { return make(4, 0, {}); }

Record buffers(u16 widthBlocks, u16 heightBlocks, u16 fields, bool hiColour, u8 version) {
    std::vector<u8> p;
    le16(p, widthBlocks);
    le16(p, heightBlocks);
    // Each version extends the payload, from 4 bytes to 6 and then 8; fields and hiColour have no
    // effect when the version is too low to hold them.
    if (version >= 1) le16(p, fields);
    if (version >= 2) le16(p, hiColour ? 1 : 0);
    return make(5, version, p);
}

Record frame(u8 opcode, int x, int y, int width, int height, bool swap, const std::vector<u8>& data,
             u8 version) {
    std::vector<u8> p;
    // Seven words, 14 bytes in all, come before the frame's data.
    le16(p, 0);
    le16(p, 0);
    le16(p, static_cast<u32>(x));
    le16(p, static_cast<u32>(y));
    le16(p, static_cast<u32>(width));
    le16(p, static_cast<u32>(height));
    le16(p, swap ? 1 : 0);
    p.insert(p.end(), data.begin(), data.end());
    return make(opcode, version, p);
}

Record show(u16 first, u16 count, u16 directDraw, u8 version) {
    std::vector<u8> p;
    le16(p, first);
    le16(p, count);
    if (version >= 1) le16(p, directDraw);
    return make(7, version, p);
}

Record soundData(u16 tracks, u16 length, const std::vector<u8>& data) {
    std::vector<u8> p;
    le16(p, 0);
    le16(p, tracks);
    // The length is written as the caller gives it and is not taken from the size of data.
    le16(p, length);
    p.insert(p.end(), data.begin(), data.end());
    return make(8, 0, p);
}

Record silence(u16 tracks, u16 length) {
    std::vector<u8> p;
    le16(p, 0);
    le16(p, tracks);
    le16(p, length);
    return make(9, 0, p);
}

Record mode(u16 value) {
    std::vector<u8> p;
    le16(p, 0);
    le16(p, 0);
    le16(p, value);
    return make(10, 0, p);
}

Record ramps(u8 firstA, u8 rowsA, u8 columnsA, u8 firstB, u8 rowsB, u8 columnsB) {
    return make(11, 0, {firstA, rowsA, columnsA, firstB, rowsB, columnsB});
}

Record paletteEntries(u16 first, const std::vector<u8>& rgb) {
    std::vector<u8> p;
    le16(p, first);
    // Counts entries of three bytes, so rgb must hold whole colours.
    le16(p, static_cast<u32>(rgb.size() / 3));
    p.insert(p.end(), rgb.begin(), rgb.end());
    return make(12, 0, p);
}

// Each of the 32 groups is a mask byte followed by the colours whose bits are set, lowest bit
// first. A change to entry 10 alone sets bit 2 in group 1, so that mask is 4 and three colour
// bytes follow it; with no changes the payload is 32 zero bytes.
Record packedPalette(const u8* palette768, const bool* changed256) {
    std::vector<u8> p;
    for (int group = 0; group < 32; ++group) {
        u8 mask = 0;
        for (int bit = 0; bit < 8; ++bit)
            if (changed256[group * 8 + bit]) mask = static_cast<u8>(mask | (1 << bit));
        p.push_back(mask);
        for (int bit = 0; bit < 8; ++bit)
            if (mask & (1 << bit))
                p.insert(p.end(), palette768 + (group * 8 + bit) * 3,
                         palette768 + (group * 8 + bit) * 3 + 3);
    }
    return make(13, 0, p);
}

Record changeBits(const std::vector<u16>& words) {
    std::vector<u8> p;
    for (u16 w : words) le16(p, w);
    return make(14, 0, p);
}

Record blockMap(const std::vector<u8>& bytes) { return make(15, 0, bytes); }

Record raw(u8 opcode, u8 version, const std::vector<u8>& payload) {
    return make(opcode, version, payload);
}

// Packs the block codes two to a byte into map and gathers their operands in block order for data.
// The blocks must come in the order they are to be read, as neither part stores a position.
BlockFrame blockCodes(const std::vector<Block>& blocks, bool hiColour) {
    BlockFrame out;
    std::vector<u8> main, motion;
    auto operands = [&](const Block& b) {
        // With hiColour, the first operand byte of codes 2 to 4 goes to a list of its own, which
        // is put behind all the other operands at the end.
        if (hiColour && b.code >= 2 && b.code <= 4 && !b.operands.empty()) {
            motion.push_back(b.operands[0]);
            main.insert(main.end(), b.operands.begin() + 1, b.operands.end());
        } else {
            main.insert(main.end(), b.operands.begin(), b.operands.end());
        }
    };
    size_t i = 0;
    while (i < blocks.size()) {
        const Block& left = blocks[i];
        // Here one Block fills a whole map byte, with its run in the high four bits: a run of 3
        // gives 0x36. So the index moves on by one, not two, and the next block starts a new byte.
        if (!hiColour && left.code == 6) {
            out.map.push_back(static_cast<u8>(6 | (left.run << 4)));
            ++i;
            continue;
        }
        const Block* right = i + 1 < blocks.size() ? &blocks[i + 1] : nullptr;
        // The left block takes the low four bits: codes 14 and 11 give 0xBE. An odd block at the
        // end is paired with code 1, which has no operands in blockCodesFromPicture, so 14 alone
        // gives 0x1E.
        out.map.push_back(
            static_cast<u8>((left.code & 15) | ((right ? right->code & 15 : 1) << 4)));
        operands(left);
        if (right) operands(*right);
        i += 2;
    }
    if (hiColour) {
        // The first word is the offset of the motion bytes from the start of data, counting the
        // word itself: after 10 bytes in main it is 12.
        le16(out.data, static_cast<u32>(2 + main.size()));
        out.data.insert(out.data.end(), main.begin(), main.end());
        out.data.insert(out.data.end(), motion.begin(), motion.end());
    } else {
        out.data = main;
    }
    return out;
}

BlockFrame blockCodesFromPicture(const std::vector<u8>& picture, const std::vector<u8>& before,
                                 int widthBlocks, int heightBlocks, bool hiColour) {
    const int bpp = hiColour ? 2 : 1;
    std::vector<Block> blocks;
    for (int row = 0; row < heightBlocks; ++row) {
        for (int col = 0; col < widthBlocks; ++col) {
            const std::vector<u8> now = blockOf(picture, widthBlocks, 1, 0, row, col, bpp);
            Block b;
            // An empty before means there is no earlier picture, so no block counts as unchanged.
            // The test comes before the one for a single colour because code 1 needs no operands
            // at all.
            if (!before.empty() && now == blockOf(before, widthBlocks, 1, 0, row, col, bpp)) {
                b.code = 1;
            } else {
                bool flat = true;
                // Compares whole pixels with the first one; with hiColour a pixel is two bytes,
                // which need not equal each other.
                for (size_t k = bpp; k < now.size(); k += size_t(bpp))
                    flat = flat && std::memcmp(&now[k], &now[0], size_t(bpp)) == 0;
                if (flat) {
                    b.code = 14;
                    // One pixel stands for the whole block, against 64 pixels for code 11.
                    b.operands.assign(now.begin(), now.begin() + bpp);
                } else {
                    b.code = 11;
                    b.operands = now;
                }
            }
            blocks.push_back(std::move(b));
        }
    }
    return blockCodes(blocks, hiColour);
}

std::vector<u8> mapFirstFromPicture(const std::vector<u8>& picture, const std::vector<u8>& before,
                                    int widthBlocks, int heightBlocks, int fields, bool hiColour) {
    const int bpp = hiColour ? 2 : 1;
    // Kept apart until the end because the whole map comes before the first pixel. Two 8-bit
    // blocks, one of them unchanged, give 4 map bytes and 64 pixel bytes.
    std::vector<u8> map, pixels;
    for (int field = 0; field < fields; ++field) {
        for (int row = 0; row < heightBlocks; ++row) {
            for (int col = 0; col < widthBlocks; ++col) {
                const auto now = blockOf(picture, widthBlocks, fields, field, row, col, bpp);
                if (!before.empty() &&
                    now == blockOf(before, widthBlocks, fields, field, row, col, bpp)) {
                    le16(map, 0xC000);  // the previous frame at the same place (offset 0)
                } else {
                    le16(map, 0);
                    pixels.insert(pixels.end(), now.begin(), now.end());
                }
            }
        }
    }
    map.insert(map.end(), pixels.begin(), pixels.end());
    return map;
}

std::vector<u16> packChangeBits(const std::vector<bool>& changed) {
    std::vector<u16> words;
    // Each word takes up to 15 flags from bit 15 downward, leaving room for the end mark below the
    // last one.
    for (size_t at = 0; at < changed.size(); at += 15) {
        const size_t n = std::min<size_t>(15, changed.size() - at);
        u16 w = 0;
        for (size_t k = 0; k < n; ++k)
            if (changed[at + k]) w = static_cast<u16>(w | (1u << (15 - k)));
        // The mark separates real flags from unused bits: the flags 1, 0, 1 give 0xB000, with the
        // mark at bit 12. A full word has it at bit 0.
        w = static_cast<u16>(w | (1u << (15 - n)));  // the end mark
        words.push_back(w);
    }
    return words;
}

ChangeFrame changeBitsFromPicture(const std::vector<u8>& picture, const std::vector<u8>& before,
                                  int widthBlocks, int heightBlocks, int fields, bool hiColour) {
    const int bpp = hiColour ? 2 : 1;
    ChangeFrame out;
    std::vector<bool> changed;
    for (int field = 0; field < fields; ++field) {
        for (int row = 0; row < heightBlocks; ++row) {
            for (int col = 0; col < widthBlocks; ++col) {
                const auto now = blockOf(picture, widthBlocks, fields, field, row, col, bpp);
                const bool same = !before.empty() &&
                                  now == blockOf(before, widthBlocks, fields, field, row, col, bpp);
                // Every block gets a flag, but only a changed one gets a map word and pixels. All
                // three lists follow the same order of field, row and column, which is what ties
                // them together.
                changed.push_back(!same);
                if (!same) {
                    le16(out.map, 0);
                    out.data.insert(out.data.end(), now.begin(), now.end());
                }
            }
        }
    }
    out.bits = packChangeBits(changed);
    return out;
}

// Turns an index into a step modulo 65536. Up to 43 the step is the index itself, and those above
// 128 mirror the ones below: 212 gives 65536 - 47, which acts as -47. The recursion goes one level
// deep, as 256 - index is then 1 to 127.
u16 soundDelta(u8 index) {
    if (index < 44) return index;
    if (index < 128) return kDeltaHigh[index - 44];
    if (index == 128) return 1;
    return static_cast<u16>(65536 - soundDelta(static_cast<u8>(256 - index)));
}

std::vector<u8> compressSound(const std::vector<i16>& samples, int channels) {
    std::vector<u8> out;
    // One running value for each channel, so channels must be 1 or 2; the samples are interleaved.
    u16 running[2] = {0, 0};
    for (size_t i = 0; i < samples.size(); ++i) {
        const int ch = static_cast<int>(i % size_t(channels));
        const u16 target = static_cast<u16>(samples[i]);
        // The first sample of each channel is stored whole, as the starting point for the steps.
        if (i < size_t(channels)) {
            le16(out, target);
            running[ch] = target;
            continue;
        }
        int best = 0, bestError = 1 << 30;
        for (int d = 0; d < 256; ++d) {
            const u16 got = static_cast<u16>(running[ch] + soundDelta(static_cast<u8>(d)));
            // The difference is taken modulo 65536 and read as signed, so a step that wraps round
            // is judged by where it lands.
            const int error = std::abs(static_cast<i16>(static_cast<u16>(target - got)));
            // From 100 to a target of 150, index 44 lands on 147 and index 45 on 151, so 45 wins
            // with an error of 1. A tie keeps the lower index.
            if (error < bestError) {
                best = d;
                bestError = error;
            }
        }
        out.push_back(static_cast<u8>(best));
        // Follows the value the steps really reach, not the target, so that errors do not add up
        // from sample to sample.
        running[ch] = static_cast<u16>(running[ch] + soundDelta(static_cast<u8>(best)));
    }
    return out;
}

// Writes the runs of all rows one after another, with no mark between rows. The top two bits of a
// run's word tell its kind, so a count must stay below 0x4000; an opaque run of 5 is 0x4005.
std::vector<u8> maskBytes(const std::vector<std::vector<MaskRun>>& rows) {
    std::vector<u8> out;
    for (const auto& row : rows) {
        for (const MaskRun& r : row) {
            switch (r.kind) {
                case MaskRun::Transparent:
                    be16(out, 0x8000u | u32(r.count));
                    break;
                case MaskRun::Opaque:
                    be16(out, 0x4000u | u32(r.count));
                    break;
                case MaskRun::Blended:
                    be16(out, u32(r.count));
                    out.insert(out.end(), r.alpha.begin(), r.alpha.end());
                    // Pads an odd number of alpha bytes so that the next word starts at an even
                    // offset.
                    if (r.count & 1) out.push_back(0);
                    break;
            }
        }
    }
    return out;
}

std::vector<u8> alphaFile(int width, int height, const std::vector<std::vector<u8>>& masks) {
    std::vector<u8> out = {'M', 'R', 'A', '0'};
    size_t largest = 0;
    // Found in a first pass because it stands in the 16-byte head, before the masks; it is 0 when
    // there are none.
    for (const auto& m : masks) largest = std::max(largest, m.size());
    be32(out, 0);
    be32(out, static_cast<u32>(largest));
    be16(out, static_cast<u32>(width));
    be16(out, static_cast<u32>(height));
    for (const auto& m : masks) {
        be32(out, static_cast<u32>(m.size()));
        out.insert(out.end(), m.begin(), m.end());
    }
    return out;
}

}  // namespace rpfwriter

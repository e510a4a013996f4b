/*
 * Packs pictures of palette indices into the bytes of an FLC animation. The chunk encoders return
 * a type and its data without any size, and build() wraps them in chunk, frame and file headers.
 * fromPictures() drives both: it picks an encoder for each picture, gathers the results as frames
 * and hands them to build(). No state is kept between calls, but a delta only makes sense on top
 * of the picture it was made from, so frames must stay in picture order.
 */
#include "flc/flc_writer.h"

#include <algorithm>
#include <cstring>

namespace flcwriter {

namespace {

constexpr int kHeaderSize = 128;
constexpr u16 kMagic = 0xAF12;
constexpr u16 kFrameType = 0xF1FA;

void le16(std::vector<u8>& out, u32 v) {
    out.push_back(static_cast<u8>(v));
    out.push_back(static_cast<u8>(v >> 8));
}

void le32(std::vector<u8>& out, u32 v) {
    le16(out, v & 0xFFFF);
    le16(out, v >> 16);
}

void put16(u8* p, u32 v) {
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
}

void put32(u8* p, u32 v) {
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

// The length of the run of equal bytes at `p` (at most `limit`).
int runLength(const u8* p, int left, int limit) {
    int n = 1;
    while (n < left && n < limit && p[n] == p[0]) ++n;
    return n;
}

u16 wordAt(const u8* row, int k) { return static_cast<u16>(row[2 * k] | (row[2 * k + 1] << 8)); }

}  // namespace

// A packet is a skip byte, a count byte and the colours. All 256 colours from 0 give two packets,
// headed 0, 255 and 0, 1, so with the leading packet count the data is 2 + 767 + 5 = 774 bytes.
Chunk colours(u16 type, const u8* palette, int first, int count) {
    Chunk c;
    c.type = type;
    std::vector<u8> packets;
    int n = 0;
    int at = first;
    int left = count;
    while (left > 0) {
        const int take = std::min(left, 255);
        // A skip counts from the end of the packet before, so just the first packet has to move to
        // `first`.
        packets.push_back(static_cast<u8>(at == first ? first : 0));
        packets.push_back(static_cast<u8>(take));
        for (int i = 0; i < take; ++i)
            for (int k = 0; k < 3; ++k) {
                const u8 v = palette[(at + i) * 3 + k];
                packets.push_back(type == 11 ? static_cast<u8>(v >> 2) : v);
            }
        at += take;
        left -= take;
        ++n;
    }
    le16(c.data, static_cast<u32>(n));
    c.data.insert(c.data.end(), packets.begin(), packets.end());
    return c;
}

Chunk black() {
    Chunk c;
    c.type = 13;
    return c;
}

Chunk byteRun(const u8* pixels, int width, int height) {
    Chunk c;
    c.type = 15;
    for (int y = 0; y < height; ++y) {
        const u8* row = pixels + size_t(y) * size_t(width);
        c.data.push_back(0);  // the packet count, which readers ignore
        int x = 0;
        while (x < width) {
            const int run = runLength(row + x, width - x, 127);
            if (run >= 2) {
                c.data.push_back(static_cast<u8>(run));
                c.data.push_back(row[x]);
                x += run;
                continue;
            }
            // A pair inside literals stays there: 1 2 2 3 takes five bytes as one packet, but six
            // when split around the pair.
            int n = 1;  // literals until a run of 3 begins
            while (x + n < width && n < 128 && runLength(row + x + n, width - x - n, 3) < 3) ++n;
            c.data.push_back(static_cast<u8>(256 - n));
            c.data.insert(c.data.end(), row + x, row + x + n);
            x += n;
        }
    }
    return c;
}

// The top two bits of a line's words tell them apart: 11 skips lines, 10 carries the last byte of
// an odd line, and a plain count introduces the packets. Unchanged lines at the bottom are not
// written, because `skip` is flushed just before a changed line.
Chunk delta(const u8* before, const u8* after, int width, int height) {
    Chunk c;
    c.type = 7;
    std::vector<u8> body;
    int lines = 0;
    int skip = 0;
    const int words = width / 2;
    for (int y = 0; y < height; ++y) {
        const u8* was = before + size_t(y) * size_t(width);
        const u8* now = after + size_t(y) * size_t(width);
        if (std::memcmp(was, now, size_t(width)) == 0) {
            ++skip;
            continue;
        }
        while (skip > 0) {
            // 16384 is the largest skip that keeps both top bits set: it is stored as 0xC000, and
            // a skip of 1 as 0xFFFF.
            const int n = std::min(skip, 16384);
            le16(body, 0x10000u - static_cast<u32>(n));
            skip -= n;
        }
        // The words cover an even number of bytes, so the last byte of an odd line travels by
        // itself. If it alone changed, a packet count of 0 follows it.
        if ((width & 1) && was[width - 1] != now[width - 1]) le16(body, 0x8000u | now[width - 1]);
        std::vector<u8> packets;
        int count = 0;
        int x = 0;
        int k = 0;
        while (k < words) {
            if (wordAt(was, k) == wordAt(now, k)) {
                ++k;
                continue;
            }
            // Gaps are in bytes from the end of the last packet. A gap of 600 becomes 255, 255 and
            // 90, the first two in empty packets.
            int gap = 2 * k - x;
            while (gap > 255) {  // an empty packet carries the column on
                packets.push_back(255);
                packets.push_back(0);
                ++count;
                gap -= 255;
                x += 255;
            }
            // Repeats are sought in the new line alone, so a run may also cover unchanged words.
            // Going from 0 0 0 0 0 0 to 0 0 9 9 9 9 gives one packet: 2, 254, 9 9.
            int n = 1;
            while (k + n < words && n < 128 && wordAt(now, k + n) == wordAt(now, k)) ++n;
            packets.push_back(static_cast<u8>(gap));
            if (n >= 2) {
                packets.push_back(static_cast<u8>(-n));
                packets.push_back(now[2 * k]);
                packets.push_back(now[2 * k + 1]);
            } else {
                // Literal words while they change and no repeat of 3 starts.
                n = 1;
                while (k + n < words && n < 127 && wordAt(was, k + n) != wordAt(now, k + n) &&
                       !(k + n + 2 < words && wordAt(now, k + n) == wordAt(now, k + n + 1) &&
                         wordAt(now, k + n) == wordAt(now, k + n + 2)))
                    ++n;
                packets.push_back(static_cast<u8>(n));
                packets.insert(packets.end(), now + 2 * k, now + 2 * (k + n));
            }
            ++count;
            k += n;
            x = 2 * k;
        }
        le16(body, static_cast<u32>(count));
        body.insert(body.end(), packets.begin(), packets.end());
        ++lines;
    }
    le16(c.data, static_cast<u32>(lines));
    c.data.insert(c.data.end(), body.begin(), body.end());
    return c;
}

Chunk copy(const u8* pixels, int width, int height) {
    Chunk c;
    c.type = 16;
    c.data.assign(pixels, pixels + size_t(width) * size_t(height));
    return c;
}

std::vector<u8> build(int width, int height, u32 delayMs, const std::vector<Frame>& frames,
                      int frameCount) {
    // Room for the header is reserved first and filled in last, when the file size and the frame
    // offsets are known.
    std::vector<u8> out(kHeaderSize, 0);
    std::vector<u32> offsets;
    for (const Frame& f : frames) {
        offsets.push_back(static_cast<u32>(out.size()));
        // The size counts the frame's own header, so a frame with no chunks is 16 bytes long.
        u32 size = 16;
        for (const Chunk& c : f.chunks) size += 6 + static_cast<u32>(c.data.size());
        le32(out, size);
        le16(out, kFrameType);
        le16(out, static_cast<u32>(f.chunks.size()));
        out.insert(out.end(), 8, 0);
        for (const Chunk& c : f.chunks) {
            le32(out, 6 + static_cast<u32>(c.data.size()));
            le16(out, c.type);
            out.insert(out.end(), c.data.begin(), c.data.end());
        }
    }
    // Taken after the last insert, because growing the vector may move its bytes.
    u8* h = out.data();
    put32(h, static_cast<u32>(out.size()));
    put16(h + 4, kMagic);
    put16(h + 6, frameCount >= 0 ? static_cast<u32>(frameCount) : static_cast<u32>(frames.size()));
    put16(h + 8, static_cast<u32>(width));
    put16(h + 10, static_cast<u32>(height));
    put16(h + 12, 8);  // bits per pixel
    put32(h + 16, delayMs);
    put32(h + 80, offsets.empty() ? kHeaderSize : offsets[0]);
    put32(h + 84, offsets.size() > 1 ? offsets[1] : 0);
    return out;
}

// An empty result means failure: even for no pictures at all, build() returns the 128-byte header.
std::vector<u8> fromPictures(const std::vector<std::vector<u8>>& pictures, int width, int height,
                             const u8* palette768, const Options& o, std::string* error) {
    const size_t pixels = size_t(width) * size_t(height);
    if (width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF) {
        if (error) *error = "bad size";
        return {};
    }
    std::vector<Frame> frames;
    for (size_t i = 0; i < pictures.size(); ++i) {
        if (pictures[i].size() != pixels) {
            if (error)
                *error = "picture " + std::to_string(i) + " is not " + std::to_string(width) + "x" +
                         std::to_string(height);
            return {};
        }
        Frame f;
        if (i == 0) f.chunks.push_back(colours(o.sixBitColours ? 11 : 4, palette768, 0, 256));
        const u8* now = pictures[i].data();
        if (o.kind == FrameKind::Copy) {
            f.chunks.push_back(copy(now, width, height));
        } else if (i == 0 || o.kind == FrameKind::ByteRun) {
            f.chunks.push_back(byteRun(now, width, height));
        } else if (pictures[i] != pictures[i - 1]) {
            // A picture equal to the one before becomes a frame with no chunks, so the frame count
            // still matches the number of pictures.
            f.chunks.push_back(delta(pictures[i - 1].data(), now, width, height));
        }
        frames.push_back(std::move(f));
    }
    return build(width, height, o.delayMs, frames);
}

}  // namespace flcwriter

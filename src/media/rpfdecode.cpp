#include "media/rpfdecode.h"

#include <cstdint>
#include <cstring>

#include "krx/core/bytes.h"

namespace {

constexpr int kBlock = 8;
constexpr u16 kSelector = 0x8000;  // 16-bit colours: the bit the sub-form tests use

// A bounds-checked run of operand bytes.
struct Stream {
    const u8* p = nullptr;
    const u8* end = nullptr;
    const u8* take(size_t n) {
        if (static_cast<size_t>(end - p) < n) return nullptr;
        const u8* at = p;
        p += n;
        return at;
    }
};

Stream streamOf(RpfBytes b) { return Stream{b.data, b.data + b.size}; }

template <class P>
inline P colourAt(const u8* p) {
    if constexpr (sizeof(P) == 1)
        return p[0];
    else
        return loadLe16(p);
}

template <class P>
inline void put(u8* at, P v) {
    std::memcpy(at, &v, sizeof v);
}

// Whether the first colour of a pair asks for the second sub-form: the
// larger byte in 8-bit frames, bit 15 in 16-bit frames.
template <class P>
inline bool selects(const u8* pair) {
    if constexpr (sizeof(P) == 1)
        return pair[0] > pair[1];
    else
        return (loadLe16(pair) & kSelector) != 0;
}

// A selector colour is painted without its selector bit.
template <class P>
inline P plain(P c) {
    if constexpr (sizeof(P) == 1)
        return c;
    else
        return static_cast<P>(c & 0x7FFF);
}

// Paints cols x rows cells of cw x ch pixels from (ox, oy) of the block,
// each with the colour its index picks; indices of `bits` bits are read
// lowest first from the pattern, cell rows top to bottom, cells left to
// right.
template <class P>
void paintIndexed(u8* block, int pitch, int ox, int oy, int cols, int rows, int cw, int ch,
                  const P* colours, int bits, const u8* pattern) {
    const unsigned mask = (1u << bits) - 1;
    unsigned acc = 0;
    int have = 0;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            if (have < bits) {
                acc |= unsigned(*pattern++) << have;
                have += 8;
            }
            const P colour = colours[acc & mask];
            acc >>= bits;
            have -= bits;
            u8* cell =
                block + size_t(oy + r * ch) * size_t(pitch) + size_t(ox + c * cw) * sizeof(P);
            for (int y = 0; y < ch; ++y, cell += pitch)
                for (int x = 0; x < cw; ++x) put<P>(cell + size_t(x) * sizeof(P), colour);
        }
    }
}

// Paints cols x rows cells of cw x ch pixels in the colours given in order.
template <class P>
void paintCells(u8* block, int pitch, int cols, int rows, int cw, int ch, const u8* colours) {
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const P colour = colourAt<P>(colours + size_t(r * cols + c) * sizeof(P));
            u8* cell = block + size_t(r * ch) * size_t(pitch) + size_t(c * cw) * sizeof(P);
            for (int y = 0; y < ch; ++y, cell += pitch)
                for (int x = 0; x < cw; ++x) put<P>(cell + size_t(x) * sizeof(P), colour);
        }
    }
}

// Copies an 8x8 block line by line, each line 4 bytes at a time from its
// left: a source that overlaps the block reads what was just written, as
// the movies were made to expect.
void copyBlock(u8* dst, const u8* src, int lineStep, int lineBytes) {
    for (int y = 0; y < kBlock; ++y, dst += lineStep, src += lineStep) {
        const uintptr_t d = reinterpret_cast<uintptr_t>(dst), s = reinterpret_cast<uintptr_t>(src);
        if (d + uintptr_t(lineBytes) <= s || s + uintptr_t(lineBytes) <= d) {
            std::memcpy(dst, src, size_t(lineBytes));
            continue;
        }
        for (int x = 0; x < lineBytes; x += 4) {
            u8 unit[4];
            std::memcpy(unit, src + x, 4);
            std::memcpy(dst + x, unit, 4);
        }
    }
}

bool rectInFrame(const RpfFrameBuffers& f, const RpfRect& r) {
    return r.x >= 0 && r.y >= 0 && r.width >= 0 && r.height >= 0 &&
           r.x + r.width <= f.widthBlocks && r.y + r.height <= f.heightBlocks;
}

RpfDirty dirtyOf(const RpfFrameBuffers& f, const RpfRect& r) {
    const int b = kBlock * f.bytesPerPixel();
    return RpfDirty{r.x * b, r.y * kBlock * f.fields, r.width * b, r.height * kBlock * f.fields};
}

// ---- Block-code form ----

template <class P>
struct BlockCoder {
    const RpfFrameBuffers& f;
    Stream main;
    Stream motion;  // 16-bit frames: the motion bytes of codes 2, 3, 4

    // Copies from (px + dx, line + dy) of a frame when that block lies in it.
    bool copyFrom(u8* base, u8* dst, int px, int line, int dx, int dy) {
        const int sx = px + dx, sy = line + dy;
        if (sx < 0 || sy < 0 || sx > f.widthBlocks * kBlock - kBlock || sy > f.lines() - kBlock)
            return false;
        copyBlock(dst, base + size_t(sy) * size_t(f.pitch) + size_t(sx) * sizeof(P), f.pitch,
                  kBlock * int(sizeof(P)));
        return true;
    }

    const u8* motionByte() { return sizeof(P) == 2 ? motion.take(1) : main.take(1); }

    static constexpr int C = sizeof(P);  // bytes of a colour

    // Decodes one block; false for damaged data.
    bool block(int code, int px, int line) {
        u8* dst = f.current + size_t(line) * size_t(f.pitch) + size_t(px) * C;
        switch (code) {
            case 0:
                return copyFrom(f.previous, dst, px, line, 0, 0);
            case 1:
                return true;
            case 2:
            case 3:
            case 4:
            case 5:
            case 6:
                return moved(code, dst, px, line);
            case 7:
                return twoColours(dst);
            case 8:
                return twoColourParts(dst);
            case 9:
                return fourColours(dst);
            case 10:
                return fourColourParts(dst);
            case 11:
                return rawPixels(dst);
            case 12:
                return cells(dst, 4, 2);
            case 13:
                return cells(dst, 2, 4);
            case 14:
                return cells(dst, 1, 8);
            default:  // 15
                return dither(dst);
        }
    }

    // Codes 2 to 6: the block copied from elsewhere in this frame or the
    // previous one.
    bool moved(int code, u8* dst, int px, int line) {
        if (code == 2 || code == 3) {
            const u8* b = motionByte();
            if (!b) return false;
            int dx, dy;
            rpfNearOffset(*b, &dx, &dy);
            if (code == 3) dx = -dx, dy = -dy;
            return copyFrom(f.current, dst, px, line, dx, dy);
        }
        if (code == 4) {
            const u8* b = motionByte();
            if (!b) return false;
            int dx, dy;
            rpfShortOffset(*b, &dx, &dy);
            return copyFrom(f.previous, dst, px, line, dx, dy);
        }
        if (C == 1 && code == 6) return true;  // (a high nibble: malformed, left alone)
        const u8* d = main.take(2);
        if (!d) return false;
        return copyFrom(code == 5 ? f.previous : f.current, dst, px, line, static_cast<i8>(d[0]),
                        static_cast<i8>(d[1]));
    }

    // Code 7: two colours over the block, per pixel or per 2x2 cell.
    bool twoColours(u8* dst) {
        const u8* pair = main.take(2 * C);
        if (!pair) return false;
        const bool perCell = selects<P>(pair);
        const P colours[2] = {plain<P>(colourAt<P>(pair)), colourAt<P>(pair + C)};
        const u8* pattern = main.take(perCell ? 2 : 8);
        if (!pattern) return false;
        if (perCell)
            paintIndexed<P>(dst, f.pitch, 0, 0, 4, 4, 2, 2, colours, 1, pattern);
        else
            paintIndexed<P>(dst, f.pitch, 0, 0, 8, 8, 1, 1, colours, 1, pattern);
        return true;
    }

    // Code 8: two colours in each quadrant, or in each half.
    bool twoColourParts(u8* dst) {
        if (static_cast<size_t>(main.end - main.p) < size_t(2 * C)) return false;
        if (!selects<P>(main.p)) {
            // Four 4x4 quadrants: top-left, bottom-left, top-right, bottom-right.
            const u8* d = main.take(4 * (2 * C + 2));
            if (!d) return false;
            for (int q = 0; q < 4; ++q, d += 2 * C + 2) {
                const P colours[2] = {colourAt<P>(d), colourAt<P>(d + C)};
                paintIndexed<P>(dst, f.pitch, (q / 2) * 4, (q % 2) * 4, 4, 4, 1, 1, colours, 1,
                                d + 2 * C);
            }
            return true;
        }
        const u8* d = main.take(2 * (2 * C + 4));
        if (!d) return false;
        const u8* second = d + 2 * C + 4;
        const bool rows = selects<P>(second);
        for (int h = 0; h < 2; ++h) {
            const u8* half = h == 0 ? d : second;
            const P colours[2] = {plain<P>(colourAt<P>(half)), plain<P>(colourAt<P>(half + C))};
            paintHalf(dst, h, rows, colours, 1, half + 2 * C);
        }
        return true;
    }

    // Code 9: four colours over the block, per pixel or per cell of 2x2,
    // 2x1 or 1x2 pixels.
    bool fourColours(u8* dst) {
        const u8* p = main.take(4 * C);
        if (!p) return false;
        const bool a = selects<P>(p), b = selects<P>(p + 2 * C);
        const P colours[4] = {plain<P>(colourAt<P>(p)), colourAt<P>(p + C),
                              plain<P>(colourAt<P>(p + 2 * C)), colourAt<P>(p + 3 * C)};
        const u8* pattern = main.take(!a && !b ? 16 : !a ? 4 : 8);
        if (!pattern) return false;
        if (!a && !b)
            paintIndexed<P>(dst, f.pitch, 0, 0, 8, 8, 1, 1, colours, 2, pattern);
        else if (!a)
            paintIndexed<P>(dst, f.pitch, 0, 0, 4, 4, 2, 2, colours, 2, pattern);
        else if (!b)
            paintIndexed<P>(dst, f.pitch, 0, 0, 4, 8, 2, 1, colours, 2, pattern);
        else
            paintIndexed<P>(dst, f.pitch, 0, 0, 8, 4, 1, 2, colours, 2, pattern);
        return true;
    }

    // Code 10: four colours in each quadrant, or in each half.
    bool fourColourParts(u8* dst) {
        if (static_cast<size_t>(main.end - main.p) < size_t(2 * C)) return false;
        if (!selects<P>(main.p)) {
            const u8* d = main.take(4 * (4 * C + 4));
            if (!d) return false;
            for (int q = 0; q < 4; ++q, d += 4 * C + 4) {
                const P colours[4] = {colourAt<P>(d), colourAt<P>(d + C), colourAt<P>(d + 2 * C),
                                      colourAt<P>(d + 3 * C)};
                paintIndexed<P>(dst, f.pitch, (q / 2) * 4, (q % 2) * 4, 4, 4, 1, 1, colours, 2,
                                d + 4 * C);
            }
            return true;
        }
        const u8* d = main.take(2 * (4 * C + 8));
        if (!d) return false;
        const u8* second = d + 4 * C + 8;
        const bool rows = selects<P>(second);
        for (int h = 0; h < 2; ++h) {
            const u8* half = h == 0 ? d : second;
            const P colours[4] = {plain<P>(colourAt<P>(half)), colourAt<P>(half + C),
                                  colourAt<P>(half + 2 * C), colourAt<P>(half + 3 * C)};
            paintHalf(dst, h, rows, colours, 2, half + 4 * C);
        }
        return true;
    }

    // Half h of the block (the top or bottom 8x4 with `rows`, else the left
    // or right 4x8), one pixel per index.
    void paintHalf(u8* dst, int h, bool rows, const P* colours, int bits, const u8* pattern) {
        if (rows)
            paintIndexed<P>(dst, f.pitch, 0, h * 4, 8, 4, 1, 1, colours, bits, pattern);
        else
            paintIndexed<P>(dst, f.pitch, h * 4, 0, 4, 8, 1, 1, colours, bits, pattern);
    }

    // Code 11: the 64 pixels as they are.
    bool rawPixels(u8* dst) {
        const u8* d = main.take(64 * C);
        if (!d) return false;
        for (int y = 0; y < kBlock; ++y)
            std::memcpy(dst + size_t(y) * size_t(f.pitch), d + y * 8 * C, 8 * C);
        return true;
    }

    // Codes 12 to 14: n x n cells of size x size pixels, a colour each.
    bool cells(u8* dst, int n, int size) {
        const u8* d = main.take(size_t(n * n * C));
        if (!d) return false;
        paintCells<P>(dst, f.pitch, n, n, size, size, d);
        return true;
    }

    // Code 15: two colours in a checkerboard (8-bit frames only).
    bool dither(u8* dst) {
        if (C == 2) return true;  // no meaning in 16-bit frames: left alone
        const u8* d = main.take(2);
        if (!d) return false;
        for (int y = 0; y < kBlock; ++y) {
            u8* row = dst + size_t(y) * size_t(f.pitch);
            for (int x = 0; x < kBlock; ++x) row[x] = ((x + y) & 1) ? d[1] : d[0];
        }
        return true;
    }
};

template <class P>
int decodeBlocks(const RpfFrameBuffers& f, const RpfRect& r, RpfBytes map, RpfBytes data) {
    BlockCoder<P> coder{f, streamOf(data), {}};
    if constexpr (sizeof(P) == 2) {
        // The data begins with the offset of the motion-byte stream.
        if (data.size < 2) return kRpfBadData;
        const size_t offset = loadLe16(data.data);
        if (offset < 2 || offset > data.size) return kRpfBadData;
        coder.main = Stream{data.data + 2, data.data + offset};
        coder.motion = Stream{data.data + offset, data.data + data.size};
    }
    Stream m = streamOf(map);
    const int pairs = r.width / 2;
    int skip = 0;  // pairs still to skip in a skip run
    for (int by = r.y; by < r.y + r.height; ++by) {
        for (int k = 0; k < pairs; ++k) {
            if (skip > 0) {
                --skip;
                continue;
            }
            const u8* mb = m.take(1);
            if (!mb) return kRpfBadData;
            const int left = *mb & 15, right = *mb >> 4;
            if (sizeof(P) == 1 && left == 6) {
                // A skip run: this pair and `right` + 1 more, within the rectangle.
                const long after = long(r.y + r.height - 1 - by) * pairs + (pairs - 1 - k);
                if (right + 1 > after) return kRpfBadData;
                skip = right + 1;
                continue;
            }
            const int px = (r.x + 2 * k) * kBlock, line = by * kBlock;
            if (!coder.block(left, px, line)) return kRpfBadData;
            if (sizeof(P) == 1 && right == 6) continue;  // malformed: left alone
            if (!coder.block(right, px + kBlock, line)) return kRpfBadData;
        }
    }
    return 0;
}

// ---- Map-first and change-bit forms ----

// The blocks of a rectangle in map order: each field, each block row, each
// block. `visit(field, row, column)` returns false to stop.
template <class Visit>
bool eachBlock(const RpfFrameBuffers& f, const RpfRect& r, Visit visit) {
    for (int field = 0; field < f.fields; ++field)
        for (int row = r.y; row < r.y + r.height; ++row)
            for (int col = r.x; col < r.x + r.width; ++col)
                if (!visit(field, row, col)) return false;
    return true;
}

// The change bits: a 16-bit register shifted left once per block, loaded
// with the next word when it runs empty; the lowest set bit of a word only
// marks its end.
struct ChangeBits {
    Stream words;
    u16 reg = 0;
    int next() {  // 1, 0, or -1 when the words ran out
        for (;;) {
            const int out = reg >> 15;
            reg = static_cast<u16>(reg << 1);
            if (reg != 0) return out;
            const u8* w = words.take(2);
            if (!w) return -1;
            reg = loadLe16(w);
        }
    }
};

template <class P>
struct MapCoder {
    const RpfFrameBuffers& f;
    size_t total;  // bytes of a frame buffer

    size_t offsetOf(int field, int row, int col) const {
        const size_t line = size_t(field) + size_t(f.fields) * size_t(kBlock * row);
        return line * size_t(f.pitch) + size_t(col) * kBlock * sizeof(P);
    }
    int lineStep() const { return f.pitch * f.fields; }

    // Pass 1: a block whose word is 0 takes its raw pixels.
    bool raw(size_t at, Stream& pixels) {
        const int lineBytes = kBlock * int(sizeof(P));
        const u8* d = pixels.take(size_t(kBlock * lineBytes));
        if (!d) return false;
        for (int y = 0; y < kBlock; ++y)
            std::memcpy(f.current + at + size_t(y * lineStep()), d + y * lineBytes,
                        size_t(lineBytes));
        return true;
    }

    // Pass 2: a nonzero word copies from the current frame (below 0x8000)
    // or the previous one, at a byte offset from the block's top-left.
    bool copy(size_t at, u16 w) {
        i64 offset;
        if (sizeof(P) == 1)
            offset = w < 0x8000 ? i64(w) - 0x4000 : i64(w) - 0xC000;
        else
            offset = w < 0x8000 ? 2 * i64(w) - 0x8000 : 2 * i64(w) - 0x18000;
        const i64 from = i64(at) + offset;
        const int lineBytes = kBlock * int(sizeof(P));
        const i64 last = from + i64(kBlock - 1) * lineStep() + lineBytes;
        if (from < 0 || last > i64(total)) return false;
        u8* base = w < 0x8000 ? f.current : f.previous;
        copyBlock(f.current + at, base + from, lineStep(), lineBytes);
        return true;
    }
};

template <class P>
int decodeMapFirst(const RpfFrameBuffers& f, const RpfRect& r, RpfBytes data) {
    MapCoder<P> coder{f, size_t(f.pitch) * size_t(f.lines())};
    const size_t words = size_t(f.fields) * size_t(r.width) * size_t(r.height);
    if (data.size < 2 * words) return kRpfBadData;
    const u8* map = data.data;
    Stream pixels{data.data + 2 * words, data.data + data.size};
    size_t i = 0;
    bool ok = eachBlock(f, r, [&](int field, int row, int col) {
        return loadLe16(map + 2 * i++) != 0 || coder.raw(coder.offsetOf(field, row, col), pixels);
    });
    if (!ok) return kRpfBadData;
    i = 0;
    ok = eachBlock(f, r, [&](int field, int row, int col) {
        const u16 w = loadLe16(map + 2 * i++);
        return w == 0 || coder.copy(coder.offsetOf(field, row, col), w);
    });
    return ok ? 0 : kRpfBadData;
}

template <class P>
int decodeChangeBits(const RpfFrameBuffers& f, const RpfRect& r, RpfBytes bits, RpfBytes map,
                     RpfBytes data) {
    MapCoder<P> coder{f, size_t(f.pitch) * size_t(f.lines())};
    Stream pixels = streamOf(data);
    for (int pass = 0; pass < 2; ++pass) {
        ChangeBits changes{streamOf(bits)};
        Stream words = streamOf(map);
        const bool ok = eachBlock(f, r, [&](int field, int row, int col) {
            const int changed = changes.next();
            if (changed < 0) return false;
            if (!changed) return true;
            const u8* w = words.take(2);
            if (!w) return false;
            const u16 word = loadLe16(w);
            const size_t at = coder.offsetOf(field, row, col);
            if (pass == 0) return word != 0 || coder.raw(at, pixels);
            return word == 0 || coder.copy(at, word);
        });
        if (!ok) return kRpfBadData;
    }
    return 0;
}

bool usable(const RpfFrameBuffers& f) {
    return f.current && f.previous && f.widthBlocks > 0 && f.heightBlocks > 0 && f.fields > 0 &&
           f.pitch >= f.rowBytes();
}

}  // namespace

void rpfNearOffset(u8 b, int* dx, int* dy) {
    if (b < 56) {
        *dx = 8 + b % 7;
        *dy = b / 7;
    } else {
        *dx = -14 + (b - 56) % 29;
        *dy = 8 + (b - 56) / 29;
    }
}

void rpfShortOffset(u8 b, int* dx, int* dy) {
    *dx = -8 + (b & 15);
    *dy = -8 + (b >> 4);
}

int rpfDecodeBlockCode(const RpfFrameBuffers& f, const RpfRect& r, RpfBytes map, RpfBytes data,
                       RpfDirty* dirty) {
    if (dirty) *dirty = dirtyOf(f, r);
    if (!usable(f) || f.fields != 1 || !rectInFrame(f, r)) return kRpfBadData;
    return f.hiColour ? decodeBlocks<u16>(f, r, map, data) : decodeBlocks<u8>(f, r, map, data);
}

int rpfDecodeMapFirst(const RpfFrameBuffers& f, const RpfRect& r, RpfBytes data, RpfDirty* dirty) {
    if (dirty) *dirty = dirtyOf(f, r);
    if (!usable(f) || !rectInFrame(f, r)) return kRpfBadData;
    return f.hiColour ? decodeMapFirst<u16>(f, r, data) : decodeMapFirst<u8>(f, r, data);
}

int rpfDecodeChangeBits(const RpfFrameBuffers& f, const RpfRect& r, RpfBytes bits, RpfBytes map,
                        RpfBytes data, RpfDirty* dirty) {
    if (dirty) *dirty = dirtyOf(f, r);
    if (!usable(f) || !rectInFrame(f, r)) return kRpfBadData;
    return f.hiColour ? decodeChangeBits<u16>(f, r, bits, map, data)
                      : decodeChangeBits<u8>(f, r, bits, map, data);
}

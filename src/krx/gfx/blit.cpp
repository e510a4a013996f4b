#include "krx/gfx/blit.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "krx/gfx/color.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define ZOR_BLIT_SSE2 1
#endif

namespace {

inline u8* rowAt(u8* base, int row, int pitch) { return base + std::ptrdiff_t(row) * pitch; }
inline const u8* rowAt(const u8* base, int row, int pitch) {
    return base + std::ptrdiff_t(row) * pitch;
}

// Writes the non-zero bytes of src[0..n) over dst.
inline void copyNonZero(u8* dst, const u8* src, int n) {
    for (int i = 0; i < n; ++i)
        if (src[i]) dst[i] = src[i];
}

// Merges 8 source bytes into the destination: every non-zero source byte
// replaces the destination byte, zero bytes keep it. The byte mask of the
// non-zero source bytes is formed without a branch per byte.
inline void mergeUnit(u8* dst, const u8* src) {
    u64 s;
    std::memcpy(&s, src, 8);
    if (s == 0) return;
    constexpr u64 kLow7 = 0x7F7F7F7F7F7F7F7Full;
    constexpr u64 kHigh = 0x8080808080808080ull;
    const u64 nonZero = (((s & kLow7) + kLow7) | s) & kHigh;  // high bit of each non-zero byte
    const u64 mask = (nonZero >> 7) * 0xFF;
    u64 d;
    std::memcpy(&d, dst, 8);
    d = (s & mask) | (d & ~mask);
    std::memcpy(dst, &d, 8);
}

#if ZOR_BLIT_SSE2
// Sixteen source bytes over the destination: a compare with zero gives the
// mask of the bytes to keep, and the merge is two logical operations (the
// source is zero wherever the destination is kept).
inline __m128i merge16(__m128i s, __m128i d) {
    const __m128i keep = _mm_cmpeq_epi8(s, _mm_setzero_si128());
    return _mm_or_si128(_mm_and_si128(keep, d), s);
}
#endif

// Merges the non-zero bytes of src[0..n) over dst: sixteen at a time where
// the processor allows (four such units a round, with the destination
// aligned to 16 bytes), the rest eight at a time and bytewise.
inline void mergeRow(u8* dst, const u8* src, int n) {
    int k = 0;
#if ZOR_BLIT_SSE2
    if (n >= 32 && (reinterpret_cast<std::uintptr_t>(dst) & 8)) {
        mergeUnit(dst, src);
        k = 8;
    }
    for (; k + 64 <= n; k += 64) {
        __m128i* d = reinterpret_cast<__m128i*>(dst + k);
        const __m128i* s = reinterpret_cast<const __m128i*>(src + k);
        const __m128i s0 = _mm_loadu_si128(s), s1 = _mm_loadu_si128(s + 1);
        const __m128i s2 = _mm_loadu_si128(s + 2), s3 = _mm_loadu_si128(s + 3);
        _mm_storeu_si128(d, merge16(s0, _mm_loadu_si128(d)));
        _mm_storeu_si128(d + 1, merge16(s1, _mm_loadu_si128(d + 1)));
        _mm_storeu_si128(d + 2, merge16(s2, _mm_loadu_si128(d + 2)));
        _mm_storeu_si128(d + 3, merge16(s3, _mm_loadu_si128(d + 3)));
    }
    for (; k + 16 <= n; k += 16) {
        __m128i* d = reinterpret_cast<__m128i*>(dst + k);
        _mm_storeu_si128(d, merge16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k)),
                                    _mm_loadu_si128(d)));
    }
#endif
    for (; k + 8 <= n; k += 8) mergeUnit(dst + k, src + k);
    copyNonZero(dst + k, src + k, n - k);
}

}  // namespace

BlitRowSplit blitRowSplit(const void* dst, int width) {
    if (width <= 0) return {0, 0, 0};
    const auto address = reinterpret_cast<std::uintptr_t>(dst);
    const int head = std::min(width, static_cast<int>((8 - (address & 7)) & 7));
    const int body = (width - head) / 8;
    return {head, body, width - head - body * 8};
}

void asm_copy_block(u8* dst, int dstPitch, const u8* src, int srcPitch, int width, int height) {
    if (width <= 0 || height <= 0) return;
    for (int y = 0; y < height; ++y) {
        u8* d = rowAt(dst, y, dstPitch);
        const u8* s = rowAt(src, y, srcPitch);
        const BlitRowSplit split = blitRowSplit(d, width);
        std::memcpy(d, s, split.head);
        d += split.head;
        s += split.head;
        for (int i = 0; i < split.body; ++i, d += 8, s += 8) std::memcpy(d, s, 8);
        std::memcpy(d, s, split.tail);
    }
}

void asm_copy_block_mmx(u8* dst, int dstPitch, const u8* src, int srcPitch, int width, int height) {
    asm_copy_block(dst, dstPitch, src, srcPitch, width, height);
}

void asm_copy_block_trans(u8* dst, int dstPitch, const u8* src, int srcPitch, int width,
                          int height) {
    if (width <= 0 || height <= 0) return;
    for (int y = 0; y < height; ++y) {
        u8* d = rowAt(dst, y, dstPitch);
        const u8* s = rowAt(src, y, srcPitch);
        // The head brings the destination to an 8-byte boundary, as a copier
        // by whole quadwords needs; the merge itself does not depend on it.
        const BlitRowSplit split = blitRowSplit(d, width);
        copyNonZero(d, s, split.head);
        mergeRow(d + split.head, s + split.head, width - split.head);
    }
}

void blit_copy(const u8* src, int width, int height, int srcPitch, u8* dst, int dstPitch) {
    asm_copy_block(dst, dstPitch, src, srcPitch, width, height);
}

void blit_copy_trans(const u8* src, int width, int height, int srcPitch, u8* dst, int dstPitch) {
    asm_copy_block_trans(dst, dstPitch, src, srcPitch, width, height);
}

void blit_fill(u8* dst, int width, int height, int pitch, int colour) {
    if (width <= 0 || height <= 0) return;
    for (int y = 0; y < height; ++y) std::memset(rowAt(dst, y, pitch), colour & 0xFF, width);
}

void blit_fill_pattern(u8* dst, int width, int height, int pitch, const PatternPicture* pattern,
                       int xOffset, int yOffset) {
    if (width <= 0 || height <= 0 || !pattern) return;
    const int pw = pattern->width;
    const int ph = pattern->height;
    if (pw <= 0 || ph <= 0) return;
    // Negative offsets continue the tiling to the left and upward.
    int c0 = xOffset % pw;
    if (c0 < 0) c0 += pw;
    int r = yOffset % ph;
    if (r < 0) r += ph;
    const u8* pixels = patternPixels(pattern);
    for (int y = 0; y < height; ++y) {
        u8* d = rowAt(dst, y, pitch);
        const u8* prow = pixels + std::ptrdiff_t(r) * pw;
        int column = c0;
        for (int x = 0; x < width;) {
            const int n = std::min(pw - column, width - x);
            std::memcpy(d + x, prow + column, n);
            x += n;
            column = 0;
        }
        if (++r == ph) r = 0;
    }
}

void blit_shade(u8* dst, int width, int height, int pitch) {
    if (width <= 0 || height <= 0) return;
    for (int y = 0; y < height; ++y) {
        u8* d = rowAt(dst, y, pitch);
        for (int x = 0; x < width; ++x) d[x] = color_intensity_table[d[x]][147];
    }
}

void blit_swap_colors(u8* dst, int width, int height, int pitch, int a, int b) {
    if (width <= 0 || height <= 0) return;
    const u8 ca = static_cast<u8>(a);
    const u8 cb = static_cast<u8>(b);
    for (int y = 0; y < height; ++y) {
        u8* d = rowAt(dst, y, pitch);
        for (int x = 0; x < width; ++x) {
            if (d[x] == ca)
                d[x] = cb;
            else if (d[x] == cb)
                d[x] = ca;
        }
    }
}

void blit_line(u8* buffer, int pitch, int x0, int y0, int x1, int y1, int colour) {
    const u8 c = static_cast<u8>(colour);
    auto plot = [&](int x, int y) { rowAt(buffer, y, pitch)[x] = c; };

    if (x0 == x1) {
        int a = std::min(y0, y1);
        int b = std::max(y0, y1);
        for (; a <= b; ++a, --b) {
            plot(x0, a);
            plot(x0, b);
        }
        return;
    }
    if (x0 > x1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    const int dx = x1 - x0;
    if (y0 == y1) {
        std::memset(rowAt(buffer, y0, pitch) + x0, c, std::size_t(dx) + 1);
        return;
    }
    const int dy = std::abs(y1 - y0);
    const int s = y1 > y0 ? 1 : -1;

    // Four cursors: from the start forward, from the end backward, and from
    // the midpoint both ways, all following one mirrored error sequence.
    int sx = x0, sy = y0;
    int ex = x1, ey = y1;
    int fx = x0 + (dx >> 1), fy = y0 + s * (dy >> 1);
    int bx = fx, by = fy;
    plot(sx, sy);
    plot(ex, ey);
    plot(fx, fy);

    const bool shallow = dx > dy;
    const int major = shallow ? dx : dy;
    const int minor = shallow ? dy : dx;
    int err = minor - (major >> 1);
    const int n = major >> 2;
    // One step of the forward cursors (and, mirrored, of the backward ones).
    auto minorStep = [&](bool both) {
        if (shallow) {
            sy += s, fy += s;
            if (both) ey -= s, by -= s;
        } else {
            ++sx, ++fx;
            if (both) --ex, --bx;
        }
    };
    auto majorStep = [&](bool both) {
        if (shallow) {
            ++sx, ++fx;
            if (both) --ex, --bx;
        } else {
            sy += s, fy += s;
            if (both) ey -= s, by -= s;
        }
    };
    for (int i = 0; i < n; ++i) {
        if (err >= 0) {
            minorStep(true);
            err -= major;
        }
        majorStep(true);
        plot(sx, sy);
        plot(fx, fy);
        plot(ex, ey);
        plot(bx, by);
        err += minor;
    }
    // With a major difference of 4n + 3 one column (row) between the middle
    // and the end is still empty: the forward middle cursor takes one more
    // step. This also holds for n = 0, so that a 4-pixel line is complete.
    if ((major & 3) == 3) {
        if (err >= 0) {
            if (shallow)
                fy += s;
            else
                ++fx;
        }
        if (shallow)
            ++fx;
        else
            fy += s;
        plot(fx, fy);
    }
}

void blit_draw_box(u8* buffer, int pitch, int left, int top, int right, int bottom, int colour) {
    blit_draw_shaded_box(buffer, pitch, left, top, right, bottom, colour, colour);
}

void blit_draw_shaded_box(u8* buffer, int pitch, int left, int top, int right, int bottom,
                          int colour1, int colour2) {
    blit_line(buffer, pitch, left, top, right, top, colour1);
    blit_line(buffer, pitch, left, bottom, right, bottom, colour2);
    blit_line(buffer, pitch, left, top, left, bottom, colour1);
    blit_line(buffer, pitch, right, top, right, bottom, colour2);
}

namespace {

template <bool kTransparent>
void scaleCopy(const u8* src, int sw, int sh, int spitch, u8* dst, int dw, int dh, int dpitch) {
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    const i64 xs = (i64(dw) << 16) / sw;
    const i64 ys = (i64(dh) << 16) / sh;
    for (int i = 0; i < sh; ++i) {
        const int r0 = static_cast<int>((i * ys) >> 16);
        const int r1 = static_cast<int>(((i + 1) * ys) >> 16);
        if (r0 == r1) continue;
        const u8* s = rowAt(src, i, spitch);
        for (int r = r0; r < r1; ++r) {
            u8* d = rowAt(dst, r, dpitch);
            for (int j = 0; j < sw; ++j) {
                const u8 p = s[j];
                if (kTransparent && p == 0) continue;
                const int c0 = static_cast<int>((j * xs) >> 16);
                const int c1 = static_cast<int>(((j + 1) * xs) >> 16);
                for (int c = c0; c < c1; ++c) d[c] = p;
            }
        }
    }
}

}  // namespace

void blit_scale_copy(const u8* src, int srcWidth, int srcHeight, int srcPitch, u8* dst,
                     int dstWidth, int dstHeight, int dstPitch) {
    scaleCopy<false>(src, srcWidth, srcHeight, srcPitch, dst, dstWidth, dstHeight, dstPitch);
}

void blit_scale_copy_trans(const u8* src, int srcWidth, int srcHeight, int srcPitch, u8* dst,
                           int dstWidth, int dstHeight, int dstPitch) {
    scaleCopy<true>(src, srcWidth, srcHeight, srcPitch, dst, dstWidth, dstHeight, dstPitch);
}

void blit_copy_masked(const u8* src, int width, int height, int srcPitch, const u8* mask,
                      int maskPitch, u8* dst, int dstPitch) {
    if (width <= 0 || height <= 0) return;
    for (int y = 0; y < height; ++y) {
        const u8* s = rowAt(src, y, srcPitch);
        const u8* m = rowAt(mask, y, maskPitch);
        u8* d = rowAt(dst, y, dstPitch);
        int x = 0;
#if ZOR_BLIT_SSE2
        const __m128i zero = _mm_setzero_si128();
        for (; x + 16 <= width; x += 16) {
            const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
            const __m128i mv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + x));
            const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x));
            // A zero mask byte makes the source byte count as transparent.
            const __m128i shown = _mm_andnot_si128(_mm_cmpeq_epi8(mv, zero), sv);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), merge16(shown, dv));
        }
#endif
        for (; x < width; ++x)
            if (m[x] && s[x]) d[x] = s[x];
    }
}

void blit_copy_mirrored(const u8* src, int width, int height, int srcPitch, u8* dst, int dstPitch) {
    if (width <= 0 || height <= 0) return;
    for (int y = 0; y < height; ++y) {
        const u8* s = rowAt(src, y, srcPitch);
        u8* d = rowAt(dst, y, dstPitch);
        int x = 0;
#if ZOR_BLIT_SSE2
        // Sixteen source bytes ending at width - x, reversed: swap the words,
        // the pairs of words, the halves and the bytes within each word.
        for (; x + 16 <= width; x += 16) {
            __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + width - x - 16));
            sv = _mm_shuffle_epi32(sv, _MM_SHUFFLE(0, 1, 2, 3));
            sv = _mm_shufflelo_epi16(_mm_shufflehi_epi16(sv, _MM_SHUFFLE(2, 3, 0, 1)),
                                     _MM_SHUFFLE(2, 3, 0, 1));
            sv = _mm_or_si128(_mm_slli_epi16(sv, 8), _mm_srli_epi16(sv, 8));
            const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), merge16(sv, dv));
        }
#endif
        for (; x < width; ++x) {
            const u8 p = s[width - 1 - x];
            if (p) d[x] = p;
        }
    }
}

void blit_circle(int cx, int pitch, u8* buffer, int cy, int radius, int colour) {
    const u8 c = static_cast<u8>(colour);
    auto plot = [&](int x, int y) { rowAt(buffer, y, pitch)[x] = c; };
    int x = 0;
    int y = radius;
    int d = 2 * (1 - radius);
    plot(cx, cy + radius);
    plot(cx, cy - radius);
    // A circle of radius 0 is its centre: the steps below would also plot
    // the pixels above and below it, outside the circle's square.
    if (radius <= 0) return;
    while (y >= 0) {
        if (d < 0 && 2 * (d + y) - 1 <= 0) {
            ++x;
            d += 2 * x + 1;
        } else if (d <= 0 || 2 * (d - x) - 1 <= 0) {
            ++x;
            --y;
            d += 2 * (x - y) + 2;
        } else {
            --y;
            d += 1 - 2 * y;
        }
        plot(cx + x, cy + y);
        plot(cx + x, cy - y);
        plot(cx - x, cy - y);
        plot(cx - x, cy + y);
    }
}

/*
 * Resizes and blends palette-index pictures for the rest of the shell. Both scalers check the
 * sizes, copy equal-sized pictures directly and send the rest through scaleRows, which steps
 * source positions in 16.16 fixed point with integers only. Both alpha blits end in blendImages,
 * which decodes the run stream row by row and mixes pixels through the shade table and an inverse
 * colour map. That table is the module's only state; it is built on first need and must exist
 * before blendPixel runs.
 */
#include "shell/scale.h"

#include <algorithm>
#include <cstring>

#include "krx/core/bytes.h"
#include "krx/gfx/blit.h"
#include "krx/gfx/color.h"

namespace {

struct ScaleState {
    u8 shade[kShadeRows][256] = {};
    bool built = false;
};
ScaleState g_scale;

// Lets the readers of the table work whether or not start-up has built it; the flag keeps later
// calls cheap.
void ensureShadeTable() {
    if (!g_scale.built) windowBuildShadeTable();
}

// One destination row from one source row, stepping the source column in
// 16.16 fixed point.
void scaleRow(u8* destination, int dw, const u8* source, u32 xs) {
    u32 column = 0, fraction = 0;
    u32 whole = xs >> 16, part = xs & 0xFFFF;
    for (int x = 0; x < dw; ++x) {
        destination[x] = source[column];
        column += whole;
        fraction += part;
        // Both addends are below 0x10000, so their sum is below 0x20000 and a single carry is
        // enough.
        if (fraction >= 0x10000) {
            fraction -= 0x10000;
            ++column;
        }
    }
}

void scaleRows(u8* destination, int dw, int dh, int dPitch, const u8* source, int sw, int sh,
               int sPitch) {
    // The shift is done in 64 bits so that large sizes do not overflow. The division rounds down,
    // which keeps the last position inside the source: 3 columns into 2 give a step of 0x18000,
    // reading columns 0 and 1. Callers must have refused zero sizes already.
    u32 xs = static_cast<u32>((static_cast<u64>(sw) << 16) / static_cast<u64>(dw));
    u32 ys = static_cast<u32>((static_cast<u64>(sh) << 16) / static_cast<u64>(dh));
    auto destRow = [&](int y) { return destination + static_cast<ptrdiff_t>(y) * dPitch; };
    auto sourceRow = [&](u32 y) { return source + static_cast<ptrdiff_t>(y) * sPitch; };
    u32 row = 0, fraction = 0;
    // The whole part is 0 exactly when dh is greater than sh. Equal heights take the loop at the
    // end with a step of exactly one row.
    if ((ys >> 16) == 0) {
        // Enlarging: a row is resampled once and copied while the source
        // row stays the same.
        int y = 0;
        while (y < dh) {
            scaleRow(destRow(y), dw, sourceRow(row), xs);
            ++y;
            while (y < dh) {
                // The step is added once per finished row, and a carry ends the copying. With sh =
                // 2 and dh = 4 the step is 0x8000, so the destination rows come from source rows
                // 0, 0, 1, 1.
                fraction += ys & 0xFFFF;
                if (fraction >= 0x10000) {
                    fraction -= 0x10000;
                    ++row;
                    break;
                }
                windowCopyBytes(destRow(y), destRow(y - 1), static_cast<size_t>(dw));
                ++y;
            }
        }
        return;
    }
    // Here the step is at least one source row, so no row repeats and there is nothing to copy
    // from the row above.
    for (int y = 0; y < dh; ++y) {
        scaleRow(destRow(y), dw, sourceRow(row), xs);
        row += ys >> 16;
        fraction += ys & 0xFFFF;
        if (fraction >= 0x10000) {
            fraction -= 0x10000;
            ++row;
        }
    }
}

}  // namespace

void windowBuildShadeTable() {
    // The largest entry is (255 * 63) >> 9 = 31, so every entry fits in 5 bits.
    for (int c = 0; c < kShadeRows; ++c)
        for (int k = 0; k < 256; ++k) g_scale.shade[c][k] = static_cast<u8>((k * c) >> 9);
    g_scale.built = true;
}

const u8* windowShadeTable() {
    ensureShadeTable();
    return &g_scale.shade[0][0];
}

u8* windowCopyBytes(u8* destination, const u8* source, size_t n) {
    // The two ranges must not overlap, as memcpy requires; the row duplication in scaleRows
    // therefore needs a pitch of at least dw.
    std::memcpy(destination, source, n);
    return destination + n;
}

void windowScaleImage(u8* destination, int dw, int dh, const u8* source, int sw, int sh) {
    // A size of zero or less leaves the destination untouched and protects the divisions in
    // scaleRows.
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
    if (dw == sw && dh == sh) {
        windowCopyBytes(destination, source, static_cast<size_t>(sw) * static_cast<size_t>(sh));
        return;
    }
    scaleRows(destination, dw, dh, dw, source, sw, sh, sw);
}

void windowScaleBlit(u8* destination, int dw, int dh, int destinationPitch, const u8* source,
                     int sw, int sh, int sourcePitch) {
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
    if (dw == sw && dh == sh) {
        blit_copy(source, sw, sh, sourcePitch, destination, destinationPitch);
        return;
    }
    scaleRows(destination, dw, dh, destinationPitch, source, sw, sh, sourcePitch);
}

void windowDraw3x3(const u8* source, int sw, int sh, u8* destination, int dw, int dh) {
    // Sizes that are not multiples of 3 lose their remainder: a picture 32 wide has cells of 10
    // and its last two columns are not used.
    int cw = sw / 3, ch = sh / 3;
    if (cw <= 0 || ch <= 0 || dw <= 0 || dh <= 0) return;
    // Copies one cell at (x, y), cut at the destination's right and bottom
    // edges. A cell that would start left of or above the destination (a
    // buffer narrower or shorter than one cell) is left out, so a tiny
    // buffer shows the clipped top-left corner only.
    auto put = [&](int column, int row, int x, int y) {
        if (x < 0 || y < 0 || x >= dw || y >= dh) return;
        // The cell's rows lie sw bytes apart, since it is read in place from the whole picture.
        const u8* cell = source + static_cast<ptrdiff_t>(row) * ch * sw + column * cw;
        blit_copy(cell, std::min(cw, dw - x), std::min(ch, dh - y), sw,
                  destination + static_cast<ptrdiff_t>(y) * dw + x, dw);
    };
    // The order matters: the centre covers the whole buffer, the edges are laid over it and the
    // corners over the edges. With cells of 10 and dw = 25, the right-hand cells start at 15 and
    // cover part of the tile begun at 10.
    for (int y = 0; y < dh; y += ch)
        for (int x = 0; x < dw; x += cw) put(1, 1, x, y);
    for (int x = 0; x < dw; x += cw) {
        put(1, 0, x, 0);
        put(1, 2, x, dh - ch);
    }
    for (int y = 0; y < dh; y += ch) {
        put(0, 1, 0, y);
        put(2, 1, dw - cw, y);
    }
    put(0, 0, 0, 0);
    put(2, 0, dw - cw, 0);
    put(0, 2, 0, dh - ch);
    put(2, 2, dw - cw, dh - ch);
}

// Scales each 6-bit component of both colours to 5 bits and adds them. The two weights total 255,
// so a sum stays within 31 and cannot spill into the next field of the index. Components 40 and 20
// at weight 128 give 10 + 4 = 14. The shade table must be built first, as blendImages does.
u8 blendPixel(u8 p, u8 q, u8 weight, const BlendColours& colours) {
    const u8* pal = colours.palette;
    auto shade = [&](u8 colour, int component, int k) {
        // The mask keeps the row below 64 even if a palette byte is larger than 63.
        return g_scale.shade[pal[colour * 3 + component] & 63][k];
    };
    int inverse = 255 - weight;
    int r = shade(p, 0, weight) + shade(q, 0, inverse);
    int g = shade(p, 1, weight) + shade(q, 1, inverse);
    int b = shade(p, 2, weight) + shade(q, 2, inverse);
    return colours.inverseMap[(r << 10) | (g << 5) | b];
}

void blendImages(const u8* a, int width, int rows, int aPitch, const u8* b,
                 std::span<const u8> stream, u8* output, int outputPitch, const BlendClip* clip,
                 const BlendColours& colours) {
    if (width <= 0 || rows <= 0) return;
    ensureShadeTable();
    int left = 0, right = width - 1, top = 0;
    if (clip) {
        left = std::max(clip->left, 0);
        right = std::min(clip->right, width - 1);
        top = clip->top;
        // Rows below the clip are not decoded at all. Rows above it must be, because the stream
        // has no row index and only reading their runs finds the start of the next row.
        rows = std::min(rows, clip->bottom + 1);
    }
    ByteReader in(stream);
    for (int y = 0; y < rows; ++y) {
        const u8* aRow = a + static_cast<ptrdiff_t>(y) * aPitch;
        const u8* bRow = b + static_cast<ptrdiff_t>(y) * width;
        u8* outRow = output + static_cast<ptrdiff_t>(y) * outputPitch;
        bool rowShown = y >= top;
        int x = 0;
        while (x < width) {
            if (in.remaining() < 2) return;
            u16 h = in.be16();
            int n;
            const u8* weights = nullptr;
            // Bit 15 is tested first, so a header with both top bits set leaves its pixels
            // unchanged. A header of 0 does not advance x, but it uses up stream bytes, so the
            // loop still ends.
            if (h & 0x8000) {
                n = h & 0x7FFF;
            } else if (h & 0x4000) {
                n = h & 0x3FFF;
            } else {
                n = h;
                // Five weights take 6 bytes with the pad. The full count is taken before the run
                // is cut, which keeps the reader on the next header.
                weights = in.take(static_cast<size_t>(n + (n & 1)));
                if (!weights) return;
            }
            int used = std::min(n, width - x);
            if (rowShown && !(h & 0x8000)) {
                // Clipping narrows the pixel range only; weights are still counted from the run's
                // start x, so a run cut on the left keeps each weight with its pixel.
                int from = std::max(x, left), to = std::min(x + used - 1, right);
                for (int px = from; px <= to; ++px)
                    outRow[px] = weights ? blendPixel(aRow[px], bRow[px], weights[px - x], colours)
                                         : aRow[px];
            }
            x += used;
        }
    }
}

void windowBlitAlpha(const u8* a, int width, int height, int aPitch, const u8* b,
                     std::span<const u8> stream, u8* output, int outputPitch) {
    blendImages(a, width, height, aPitch, b, stream, output, outputPitch, nullptr,
                BlendColours{color_current_palette, color_inverse_map});
}

void windowBlitAlphaRect(const u8* a, int width, const u8* b, std::span<const u8> stream,
                         u8* output, int outputPitch, const BlendClip& clip) {
    // An empty clip has no pixels to write, so the stream is not read.
    if (clip.left > clip.right || clip.top > clip.bottom) return;
    // No height is passed in, so the clip's bottom decides how many rows are read; it must lie
    // inside both images.
    blendImages(a, width, clip.bottom + 1, width, b, stream, output, outputPitch, &clip,
                BlendColours{color_current_palette, color_inverse_map});
}

void scaleReset() { g_scale = ScaleState{}; }

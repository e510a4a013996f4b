/*
 * Runs the window scaling, frame drawing and alpha blending routines on small byte pictures and
 * compares the output byte by byte or with a stored reference picture. The scaling and frame tests
 * use source pixels that differ from each other, so a wrong source index shows as a wrong value.
 * The blend tests build a run stream with Stream, pass it to the blit with two pictures A and B,
 * and get the wanted pixel from BlendTest::expected. Many output buffers start as 0xEE, which
 * tells an untouched byte from a written one.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "krx/core/bytes.h"
#include "krx/gfx/color.h"
#include "picture_fixture.h"
#include "png/png_writer.h"
#include "shell/scale.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<u8>;

// The row goes into the high four bits and the column plus one into the low four, so (2, 1) holds
// 0x13. The values stay distinct and non-zero while w is at most 15 and the last one fits a byte;
// the largest used here is 0x82, from the 2 x 9 picture.
Bytes numbered(int w, int h) {
    Bytes b(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b[size_t(y) * w + x] = static_cast<u8>(y * 16 + x + 1);
    return b;
}

TEST(ScaleTest, DoublingAndHalving) {
    const Bytes src = {1, 2, 3, 4};
    Bytes big(16);
    // Doubling steps by half a source pixel, so x = 0 to 3 reads columns 0, 0, 1, 1, and rows
    // repeat in the same way.
    windowScaleImage(big.data(), 4, 4, src.data(), 2, 2);
    EXPECT_EQ(big, (Bytes{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));

    const Bytes four = numbered(4, 4);
    Bytes small(4);
    windowScaleImage(small.data(), 2, 2, four.data(), 4, 4);
    EXPECT_EQ(small, (Bytes{0x01, 0x03, 0x21, 0x23}));  // even rows and columns

    Bytes same(16);
    windowScaleImage(same.data(), 4, 4, four.data(), 4, 4);
    EXPECT_EQ(same, four);
}

TEST(ScaleTest, UnevenRatiosPickTheSteppedSourcePixels) {
    // 3 x 2 to 7 x 5: the 16.16 steps are 0x6DB6 across and 0x6666 down.
    const Bytes src = numbered(3, 2);
    Bytes out(35);
    // Across, x * 0x6DB6 >> 16 gives 0 0 0 1 1 2 2: x = 3 is the first to pass one whole pixel, at
    // 0x14922. Down, the rows come out as 0 0 0 1 1.
    windowScaleImage(out.data(), 7, 5, src.data(), 3, 2);
    const Bytes row0 = {1, 1, 1, 2, 2, 3, 3}, row1 = {0x11, 0x11, 0x11, 0x12, 0x12, 0x13, 0x13};
    Bytes expect;
    for (const Bytes* r : {&row0, &row0, &row0, &row1, &row1})
        expect.insert(expect.end(), r->begin(), r->end());
    EXPECT_EQ(out, expect);

    // Every size pair: destination (x, y) shows source (x * xs >> 16, y * ys >> 16).
    const int sizes[][4] = {{7, 5, 3, 2}, {5, 1, 2, 4}, {1, 1, 3, 2}, {9, 7, 4, 11}, {2, 9, 5, 3}};
    // An entry is source width and height, then destination width and height. 5 x 1 to 2 x 4
    // shrinks across while it grows down, so the two steps have to be independent.
    for (const auto& s : sizes) {
        const int sw = s[0], sh = s[1], dw = s[2], dh = s[3];
        SCOPED_TRACE(testing::Message() << sw << "x" << sh << " to " << dw << "x" << dh);
        const Bytes source = numbered(sw, sh);
        // The pitched copy has three spare bytes per row. 0xEE is above any source value here, so
        // the last loop can tell that they were not written.
        Bytes packed(size_t(dw) * dh), pitched(size_t(dw + 3) * dh, 0xEE);
        windowScaleImage(packed.data(), dw, dh, source.data(), sw, sh);
        windowScaleBlit(pitched.data(), dw, dh, dw + 3, source.data(), sw, sh, sw);
        // The steps are rounded down, so (dw - 1) * xs stays below sw << 16 and the last column
        // still reads inside the source. For 7 to 3 the step is 0x25555, and x = 2 reads column 4.
        const u64 xs = (u64(sw) << 16) / u64(dw), ys = (u64(sh) << 16) / u64(dh);
        for (int y = 0; y < dh; ++y)
            for (int x = 0; x < dw; ++x) {
                u8 want = source[size_t((y * ys) >> 16) * sw + size_t((x * xs) >> 16)];
                EXPECT_EQ(packed[size_t(y) * dw + x], want) << x << "," << y;
                EXPECT_EQ(pitched[size_t(y) * (dw + 3) + x], want);
            }
        for (int y = 0; y < dh; ++y)
            for (int x = dw; x < dw + 3; ++x) EXPECT_EQ(pitched[size_t(y) * (dw + 3) + x], 0xEE);
    }
}

TEST(ScaleTest, EqualSizesBetweenPitchesCopy) {
    const Bytes src = {1, 2, 9, 3, 4, 9};  // 2 x 2 at pitch 3
    Bytes out(8, 0);                       // pitch 4
    // The 9s are source padding and must not appear; the zeros left in the output are its own
    // padding.
    windowScaleBlit(out.data(), 2, 2, 4, src.data(), 2, 2, 3);
    EXPECT_EQ(out, (Bytes{1, 2, 0, 0, 3, 4, 0, 0}));
}

// A 6 x 6 frame picture of 2 x 2 cells: cell k (row-major) holds
// 10 k + 2 j + i + 1 at (i, j).
Bytes framePicture() {
    // The tens name the cell and the units, 1 to 4, the place in it: (3, 2) lies in cell 4 at i =
    // 1, j = 0 and holds 42.
    Bytes b(36);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            b[size_t(y) * 6 + x] =
                static_cast<u8>(10 * ((y / 2) * 3 + x / 2) + 2 * (y % 2) + x % 2 + 1);
    return b;
}

TEST(ScaleTest, ThreeByThreeFrame) {
    const Bytes src = framePicture();
    Bytes out(35, 0);
    windowDraw3x3(src.data(), 6, 6, out.data(), 7, 5);
    // Corner cells keep their size and the others are repeated, not stretched. In 7 x 5 the middle
    // is 3 wide, so cell 1 shows as 11 12 11, cut after half a tile, and 1 high, so only the upper
    // row of cells 3 to 5 is seen.
    const Bytes expect = {
        1,  2,  11, 12, 11, 21, 22,  //
        3,  4,  13, 14, 13, 23, 24,  //
        31, 32, 41, 42, 41, 51, 52,  //
        61, 62, 71, 72, 71, 81, 82,  //
        63, 64, 73, 74, 73, 83, 84,  //
    };
    EXPECT_EQ(out, expect);

    // Smaller than one cell: only the clipped top-left corner.
    Bytes tiny(1, 0);
    windowDraw3x3(src.data(), 6, 6, tiny.data(), 1, 1);
    EXPECT_EQ(tiny[0], 1);

    // A larger frame against its reference picture.
    Bytes large(size_t(11) * 9, 0);
    windowDraw3x3(src.data(), 6, 6, large.data(), 11, 9);
    EXPECT_MATCHES_REFERENCE("game/frame3x3_11x9.png",
                             pngwriter::encodeGrey(large.data(), 11, 9, 11));
}

class BlendTest : public picturetest::PictureTest {
protected:
    // What one blended pixel must be: each component of A scaled by a/256
    // plus that of B by (255 - a)/256, in 5 bits, through the inverse map.
    static u8 expected(u8 p, u8 q, int a) {
        // The shift by 9 is 8 bits for the weight and one to halve the component. Components up to
        // 63 keep a sum within 31, so the three fields of the map index cannot overlap. The terms
        // are shifted separately and each loses its fraction: 63 and 63 at a = 128 give 15 + 15 =
        // 30, where one shift of the sum would give 31.
        const u8* pal = color_current_palette;
        int c[3];
        for (int k = 0; k < 3; ++k)
            c[k] = ((pal[p * 3 + k] * a) >> 9) + ((pal[q * 3 + k] * (255 - a)) >> 9);
        return color_inverse_map[(c[0] << 10) | (c[1] << 5) | c[2]];
    }
    static constexpr u8 kWhite = 215, kRed = 180, kBlue = 5, kGreen = 30, kGrey = 230;
};

// Blend stream: runs of a row, as written by the movie sprites.
struct Stream {
    ByteWriter w;
    // A run starts with a big-endian 16-bit header: 0x8000 marks a skip, 0x4000 a copy from A, and
    // neither bit a blend. The count shares the word, so it must stay below 0x4000.
    Stream& skip(int n) { return w.be16(static_cast<u16>(0x8000 | n)), *this; }
    Stream& copy(int n) { return w.be16(static_cast<u16>(0x4000 | n)), *this; }
    Stream& blend(std::vector<u8> weights) {
        w.be16(static_cast<u16>(weights.size()));
        w.bytes(weights.data(), weights.size());
        // The header counts the weights without the pad, which keeps the next header on an even
        // offset: three weights 255, 0, 128 are written as 00 03 FF 00 80 77.
        if (weights.size() & 1) w.u8v(0x77);  // pad
        return *this;
    }
    const std::vector<u8>& bytes() const { return w.data(); }
};

TEST_F(BlendTest, RunsSkipCopyAndBlend) {
    const Bytes a = {kWhite, kWhite, kWhite, kWhite, kWhite, 0, 0,   //
                     kGrey,  kBlue,  kBlue,  kGreen, kWhite, 0, 0};  // pitch 7
    const Bytes b = {kRed, kRed, kRed,  kRed,  kRed,                 //
                     kRed, kRed, kGrey, kBlue, kRed};
    Stream s;
    // The counts 1 + 1 + 3 fill the width of 5, and that is what ends a row; the stream has no row
    // marker.
    s.skip(1).copy(1).blend({255, 0, 128});  // odd run: a pad byte follows
    s.blend({200, 100, 64, 32, 0});
    Bytes out(12, 0xEE);  // pitch 6
    windowBlitAlpha(a.data(), 5, 2, 7, b.data(), s.bytes(), out.data(), 6);
    EXPECT_EQ(out[0], 0xEE);    // skipped
    EXPECT_EQ(out[1], kWhite);  // copied from A
    EXPECT_EQ(out[2], kWhite);  // weight 255: A
    EXPECT_EQ(out[3], kRed);    // weight 0: B
    EXPECT_EQ(out[4], expected(kWhite, kRed, 128));
    EXPECT_NE(out[4], kWhite);
    EXPECT_EQ(out[5], 0xEE);  // beyond the width
    const int weights[] = {200, 100, 64, 32, 0};
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(out[6 + x], expected(a[7 + x], b[5 + x], weights[x])) << x;
    EXPECT_EQ(out[10], kRed);
}

TEST_F(BlendTest, ClippedBlendWritesOnlyInsideTheRectangle) {
    const int w = 5, h = 3;
    Bytes a(size_t(w) * h, kWhite), b(size_t(w) * h, kBlue);
    Stream s;
    for (int y = 0; y < h; ++y) s.blend({10, 60, 110, 160, 210});
    Bytes out(size_t(w) * h, 0xEE);
    // Both corners of the clip are inclusive, so this is x = 1 to 3 of row 1. Runs outside it must
    // still be stepped over, pads included, and weights stay tied to their column: x = 1 takes 60,
    // not 10.
    windowBlitAlphaRect(a.data(), w, b.data(), s.bytes(), out.data(), w, BlendClip{1, 1, 3, 1});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool inside = y == 1 && x >= 1 && x <= 3;
            EXPECT_EQ(out[size_t(y) * w + x], inside ? expected(kWhite, kBlue, 10 + 50 * x) : 0xEE)
                << x << "," << y;
        }
}

TEST_F(BlendTest, GradientMatchesReference) {
    const int w = 16, h = 4;
    Bytes a(size_t(w) * h), b(size_t(w) * h);
    for (int i = 0; i < w * h; ++i) {
        a[size_t(i)] = static_cast<u8>(i % 216);
        b[size_t(i)] = static_cast<u8>(215 - i % 216);
    }
    Stream s;
    for (int y = 0; y < h; ++y) {
        std::vector<u8> weights(w);
        for (int x = 0; x < w; ++x) weights[size_t(x)] = static_cast<u8>(x * 17);
        // Row 2 mixes all three runs, 4 + 4 + 8 = 16 pixels. Its weights start at element 8 so
        // that the gradient lines up with the other rows.
        if (y == 2)
            s.copy(4).skip(4).blend(std::vector<u8>(weights.begin() + 8, weights.end()));
        else
            s.blend(weights);
    }
    Bytes out(size_t(w) * h, 0);
    windowBlitAlpha(a.data(), w, h, w, b.data(), s.bytes(), out.data(), w);
    EXPECT_MATCHES_REFERENCE("game/blend_gradient_16x4.png",
                             pngwriter::encodeGrey(out.data(), w, h, w));
}

TEST_F(BlendTest, DamagedStreamsStayInBounds) {
    const int w = 4, h = 2;
    Bytes a(size_t(w) * h, kWhite), b(size_t(w) * h, kRed);
    // A run longer than its row is cut there; the next row still starts on
    // the next header.
    Stream over;
    over.copy(9).blend({255, 255, 0, 0});
    Bytes out(size_t(w) * h, 0xEE);
    windowBlitAlpha(a.data(), w, h, w, b.data(), over.bytes(), out.data(), w);
    EXPECT_EQ(out, (Bytes{kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kRed, kRed}));

    // A stream cut short anywhere stops the blend without reading on.
    Stream full;
    full.blend({1, 2, 3}).copy(1).blend({9, 9, 9, 9});
    // The stream is 6 + 2 + 6 = 14 bytes, so the 15 cuts fall inside headers, weights and the pad
    // as well as between runs.
    for (size_t n = 0; n <= full.bytes().size(); ++n) {
        std::vector<u8> cut(full.bytes().begin(), full.bytes().begin() + static_cast<long>(n));
        Bytes o(size_t(w) * h, 0xEE);
        windowBlitAlpha(a.data(), w, h, w, b.data(), cut, o.data(), w);
        windowBlitAlphaRect(a.data(), w, b.data(), cut, o.data(), w, BlendClip{0, 0, w - 1, h - 1});
    }
}

}  // namespace

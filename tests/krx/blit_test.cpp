/*
 * Checks the 8-bit drawing routines: copies, fills, patterns, lines, circles and scaling. Small
 * cases draw on a Canvas, whose picture is turned into text and compared with rows written out in
 * the test, and whose border shows writes outside the picture. Routines with fast paths for whole
 * words are run over many widths and alignments against plain byte loops. Random sources use fixed
 * seeds, so a failure comes back on the next run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "krx/gfx/blit.h"
#include "krx/gfx/color.h"
#include "support/reset_all.h"

namespace {

// An 8-bit buffer with a guard border that no routine may touch.
class Canvas {
public:
    // The border is 8 pixels wide on each side. A write that lands further out, or that happens to
    // write the guard value itself, is not noticed.
    static constexpr int kGuard = 8;
    static constexpr u8 kGuardValue = 0xEE;
    Canvas(int width, int height, u8 fill = 0)
        : width_(width),
          height_(height),
          pitch_(width + 2 * kGuard),
          bytes_(static_cast<size_t>(pitch_) * (height + 2 * kGuard), kGuardValue) {
        // The whole block starts as guard bytes and the picture is then cleared inside it. A
        // picture of 6 by 4 has a pitch of 22 and takes 22 * 20 = 440 bytes.
        for (int y = 0; y < height; ++y) std::memset(at(0, y), fill, static_cast<size_t>(width));
    }
    // Coordinates count from the picture's corner, so (0, 0) is 8 rows and 8 bytes into the block,
    // and -1 falls in the guard.
    u8* at(int x, int y) { return bytes_.data() + (y + kGuard) * pitch_ + x + kGuard; }
    u8* origin() { return at(0, 0); }
    // Includes the guard on both sides; a routine that steps by the width instead would run into
    // it.
    int pitch() const { return pitch_; }
    bool guardIntact() const {
        for (int y = 0; y < height_ + 2 * kGuard; ++y)
            for (int x = 0; x < pitch_; ++x) {
                const bool inside =
                    x >= kGuard && x < kGuard + width_ && y >= kGuard && y < kGuard + height_;
                if (!inside && bytes_[static_cast<size_t>(y * pitch_ + x)] != kGuardValue)
                    return false;
            }
        return true;
    }
    // Rows of the picture: '.' for 0, digits and letters for colours.
    std::string art() {
        std::string s;
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                const u8 p = *at(x, y);
                // Colours 1 to 9 give digits and 10 gives 'a'. From 36 on the letters repeat, so
                // colours 26 apart look the same: 10 and 36 are both 'a'.
                s += p == 0 ? '.' : p < 10 ? char('0' + p) : char('a' + (p - 10) % 26);
            }
            s += '\n';
        }
        return s;
    }

private:
    int width_, height_, pitch_;
    std::vector<u8> bytes_;
};

// Ends each row with a newline, the form art() returns.
std::string lines(std::initializer_list<const char*> rows) {
    std::string s;
    for (const char* r : rows) s += std::string(r) + "\n";
    return s;
}

TEST(BlitCopy, MatchesPlainCopyAtEveryAlignmentAndWidth) {
    std::mt19937 rng(7);
    std::vector<u8> src(64 * 4);
    for (u8& p : src) p = (rng() % 3 == 0) ? 0 : static_cast<u8>(1 + rng() % 250);
    // Each destination alignment from 0 to 7 meets widths from nothing to five 8-byte words. The
    // source starts at an odd offset, so source and destination are seldom aligned together.
    for (int align = 0; align < 8; ++align) {
        for (int width = 0; width <= 40; ++width) {
            alignas(8) u8 dst[2][4 * 64];
            alignas(8) u8 ref[2][4 * 64];
            for (int i = 0; i < 4 * 64; ++i)
                dst[0][i] = dst[1][i] = ref[0][i] = ref[1][i] = static_cast<u8>(i * 7 + 3);
            blit_copy(src.data() + 1, width, 3, 64, dst[0] + align, 64);
            blit_copy_trans(src.data() + 1, width, 3, 64, dst[1] + align, 64);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < width; ++x) {
                    const u8 s = src[static_cast<size_t>(y * 64 + x + 1)];
                    ref[0][y * 64 + x + align] = s;
                    // The transparent copy leaves the background where the source is 0; the opaque
                    // one above writes the zeros too.
                    if (s) ref[1][y * 64 + x + align] = s;
                }
            ASSERT_EQ(0, std::memcmp(dst[0], ref[0], sizeof dst[0]))
                << "align " << align << " width " << width;
            ASSERT_EQ(0, std::memcmp(dst[1], ref[1], sizeof dst[1]))
                << "align " << align << " width " << width;
        }
    }
}

// The MMX-only copier is an opaque copy too: zeros are copied, the pitches
// are kept, nothing outside the block is touched, and an empty block
// draws nothing.
TEST(BlitCopy, TheMmxCopierCopiesOpaqueBlocks) {
    std::vector<u8> src(24 * 4);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<u8>(i % 5 == 0 ? 0 : i);
    struct Case {
        const char* what;
        int x, width, height;
    };
    // For the width of 0 and the height of -1 the reference loops below do not run, so the canvas
    // must keep its fill of 9.
    const Case cases[] = {
        {"aligned, one row", 0, 16, 1},    {"a head and a tail", 3, 19, 3},
        {"narrower than a word", 5, 5, 4}, {"no width", 2, 0, 3},
        {"a negative height", 2, 8, -1},
    };
    for (const Case& c : cases) {
        Canvas canvas(24, 4, 9);
        Canvas expected(24, 4, 9);
        // The destination comes first here, unlike blit_copy, which takes the source first.
        asm_copy_block_mmx(canvas.at(c.x, 0), canvas.pitch(), src.data(), 24, c.width, c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                *expected.at(c.x + x, y) = src[static_cast<size_t>(y * 24 + x)];
        EXPECT_EQ(canvas.art(), expected.art()) << c.what;
        EXPECT_TRUE(canvas.guardIntact()) << c.what;
    }
}

TEST(BlitCopy, TransparentZeroSourceLeavesDestination) {
    const std::vector<u8> zeros(32 * 5, 0);
    Canvas c(32, 5, 9);
    const std::string before = c.art();
    blit_copy_trans(zeros.data(), 32, 5, 32, c.origin(), c.pitch());
    EXPECT_EQ(c.art(), before);
    EXPECT_TRUE(c.guardIntact());
}

TEST(BlitCopy, RowSplitFollowsDestinationAlignment) {
    alignas(8) u8 row[32] = {};
    // The head runs up to the next 8-byte boundary, the body counts whole 8-byte words and the
    // tail is the rest. From offset 3 with 13 bytes that is 5, one word and 0.
    const BlitRowSplit s = blitRowSplit(row + 3, 13);
    EXPECT_EQ(s.head, 5);
    EXPECT_EQ(s.body, 1);
    EXPECT_EQ(s.tail, 0);
    // The boundary is 7 bytes away but the row has just 4, so the head is cut to the row and
    // nothing is left for body or tail.
    const BlitRowSplit small = blitRowSplit(row + 1, 4);
    EXPECT_EQ(small.head, 4);
    EXPECT_EQ(small.body, 0);
    EXPECT_EQ(small.tail, 0);
    const BlitRowSplit aligned = blitRowSplit(row, 21);
    EXPECT_EQ(aligned.head, 0);
    EXPECT_EQ(aligned.body, 2);
    EXPECT_EQ(aligned.tail, 5);
}

TEST(BlitCopy, MaskedAndMirrored) {
    const u8 src[] = {1, 0, 3, 4};
    const u8 mask[] = {1, 1, 0, 1};
    Canvas c(4, 2, 9);
    blit_copy_masked(src, 4, 1, 4, mask, 4, c.origin(), c.pitch());
    blit_copy_mirrored(src, 4, 1, 4, c.at(0, 1), c.pitch());
    // A masked pixel is drawn where source and mask are both nonzero, so the two in the middle
    // keep the 9. Mirrored, the row reads 4, 3, 0, 1, and its zero is transparent as well.
    EXPECT_EQ(c.art(), lines({"1994", "4391"}));
    EXPECT_TRUE(c.guardIntact());
}

// The sixteen-byte paths and the bytewise rest meet at every width.
TEST(BlitCopy, MaskedAndMirroredMatchBytewiseCopiesAtEveryWidth) {
    std::mt19937 rng(11);
    std::vector<u8> src(48 * 2), mask(48 * 2);
    for (u8& p : src) p = (rng() % 3 == 0) ? 0 : static_cast<u8>(1 + rng() % 250);
    // About half the mask is 0 and the rest random, since any nonzero value must count as set, not
    // just 1 or 255.
    for (u8& m : mask) m = static_cast<u8>(rng() % 2 ? 0 : rng() % 256);
    for (int width = 0; width <= 40; ++width) {
        // Rows are 48 bytes apart and at most 40 wide, so at least 8 bytes of the 5 remain after
        // each row to show an overrun.
        std::vector<u8> masked(48 * 2, 5), mirrored(48 * 2, 5), refMasked(48 * 2, 5),
            refMirrored(48 * 2, 5);
        blit_copy_masked(src.data(), width, 2, 48, mask.data(), 48, masked.data(), 48);
        blit_copy_mirrored(src.data(), width, 2, 48, mirrored.data(), 48);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < width; ++x) {
                // The mirrored source counts back from the end of the block's width, not of the
                // pitch: at width 5, column 0 takes source column 4.
                const u8 s = src[y * 48 + x], m = mask[y * 48 + x], r = src[y * 48 + width - 1 - x];
                if (s && m) refMasked[y * 48 + x] = s;
                if (r) refMirrored[y * 48 + x] = r;
            }
        ASSERT_EQ(masked, refMasked) << "width " << width;
        ASSERT_EQ(mirrored, refMirrored) << "width " << width;
    }
}

class BlitFill : public testsupport::ModuleTest {};

TEST_F(BlitFill, FillSwapAndShade) {
    Canvas c(6, 4);
    blit_fill(c.at(1, 1), 4, 2, c.pitch(), 0x1203);  // low byte only
    blit_fill(c.at(0, 0), 0, 4, c.pitch(), 5);       // nothing
    // The swap works both ways at once: the 0 around the filled block becomes 3 and the block's 3
    // becomes 0. Swapping a colour with itself, below, must change nothing.
    blit_swap_colors(c.origin(), 6, 4, c.pitch(), 0, 3);
    EXPECT_EQ(c.art(), lines({"333333", "3....3", "3....3", "333333"}));
    blit_swap_colors(c.origin(), 6, 4, c.pitch(), 3, 3);
    EXPECT_EQ(c.art(), lines({"333333", "3....3", "3....3", "333333"}));

    // The shade looks up each pixel's colour as the first index, with 147 as the second. In the 2
    // by 2 corner the three pixels of colour 3 become 7 and the single 0 becomes 1.
    color_intensity_table[3][147] = 7;
    color_intensity_table[0][147] = 1;
    blit_shade(c.at(0, 0), 2, 2, c.pitch());
    EXPECT_EQ(c.art(), lines({"773333", "71...3", "3....3", "333333"}));
    EXPECT_TRUE(c.guardIntact());
}

// A 3 x 2 pattern: row 0 = 1 2 3, row 1 = 4 5 6.
std::vector<u8> smallPattern(i16 width = 3, i16 height = 2) {
    // The pixels follow the header in one block of bytes. Six are stored whatever size is claimed,
    // so a test can claim an empty or negative one. Pointers into the block hold as long as the
    // vector does.
    std::vector<u8> block(sizeof(PatternPicture) + 6);
    auto* p = reinterpret_cast<PatternPicture*>(block.data());
    p->width = width;
    p->height = height;
    for (int i = 0; i < 6; ++i) patternPixels(p)[i] = static_cast<u8>(i + 1);
    return block;
}

TEST_F(BlitFill, PatternTilesFromItsOffsets) {
    const std::vector<u8> block = smallPattern();
    const auto* pattern = reinterpret_cast<const PatternPicture*>(block.data());
    struct Case {
        int ox, oy;
        std::string art;
    };
    const std::string atZero = lines({"1231231", "4564564", "1231231"});
    const std::string atOne = lines({"5645645", "2312312", "5645645"});
    // Offsets wrap at the pattern's size, also below zero: -2 in a width of 3 and -1 in a height
    // of 2 both come to 1. The % of C++ alone would give -2 and -1 and read before the pattern.
    // Offset (1, 1) starts at the pixel 5.
    const Case cases[] = {
        {0, 0, atZero}, {3, 2, atZero}, {-3, -2, atZero},
        {1, 1, atOne},  {4, 3, atOne},  {-2, -1, atOne},
    };
    for (const Case& k : cases) {
        Canvas c(7, 3);
        blit_fill_pattern(c.origin(), 7, 3, c.pitch(), pattern, k.ox, k.oy);
        EXPECT_EQ(c.art(), k.art) << k.ox << "," << k.oy;
        EXPECT_TRUE(c.guardIntact());
    }
}

TEST_F(BlitFill, EmptyPatternDrawsNothing) {
    // A size of 0 has to be turned away before an offset is wrapped by it, as that would divide by
    // zero.
    for (auto [w, h] : {std::pair<i16, i16>{0, 2}, {3, 0}, {-1, 2}, {3, -4}}) {
        const std::vector<u8> block = smallPattern(w, h);
        Canvas c(5, 3);
        blit_fill_pattern(c.origin(), 5, 3, c.pitch(),
                          reinterpret_cast<const PatternPicture*>(block.data()), 1, 1);
        EXPECT_EQ(c.art(), lines({".....", ".....", "....."}));
    }
}

TEST(BlitLine, HorizontalVerticalAndDiagonal) {
    Canvas c(12, 10);
    // The lines run right to left, downwards and upwards, and both ends are drawn. Later lines
    // cover earlier ones, so (5, 5) shows the diagonal's 2. The last call has equal ends and must
    // still plot its one pixel.
    blit_line(c.origin(), c.pitch(), 10, 5, 2, 5, 1);
    blit_line(c.origin(), c.pitch(), 0, 0, 8, 8, 2);
    blit_line(c.origin(), c.pitch(), 11, 9, 11, 0, 3);
    blit_line(c.origin(), c.pitch(), 0, 9, 0, 9, 4);
    EXPECT_EQ(c.art(), lines({
                           "2..........3",
                           ".2.........3",
                           "..2........3",
                           "...2.......3",
                           "....2......3",
                           "..1112111113",
                           "......2....3",
                           ".......2...3",
                           "........2..3",
                           "4..........3",
                       }));
    EXPECT_TRUE(c.guardIntact());
}

TEST(BlitLine, ShortLinesAreComplete) {
    Canvas c(6, 8);
    // Four columns over two rows split evenly, two pixels in each row.
    blit_line(c.origin(), c.pitch(), 0, 0, 3, 1, 1);  // 4 wide
    blit_line(c.origin(), c.pitch(), 5, 2, 4, 7, 2);  // 6 tall, steep
    blit_line(c.origin(), c.pitch(), 0, 7, 2, 5, 3);  // 45 degrees up
    EXPECT_EQ(c.art(), lines({
                           "11....",
                           "..11..",
                           ".....2",
                           ".....2",
                           "....2.",
                           "..3.2.",
                           ".3..2.",
                           "3...2.",
                       }));
}

// Every line between two points of a grid: both ends plotted, every column
// (shallow) or row (steep) in between holds a pixel, and every pixel lies
// within one pixel of the true line.
TEST(BlitLine, EveryLineIsContinuousAndClose) {
    constexpr int kSize = 17;
    // Points are numbered row by row, 0 to 288. The steps of 2 and 3 take a sample of pairs, 145
    // starts by 97 ends, which still covers all directions and single points.
    for (int a = 0; a < kSize * kSize; a += 2) {
        for (int b = 0; b < kSize * kSize; b += 3) {
            const int x0 = a % kSize, y0 = a / kSize, x1 = b % kSize, y1 = b / kSize;
            Canvas c(kSize, kSize);
            blit_line(c.origin(), c.pitch(), x0, y0, x1, y1, 1);
            ASSERT_EQ(*c.at(x0, y0), 1);
            ASSERT_EQ(*c.at(x1, y1), 1);
            const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
            // An exact 45 degree line counts as steep here, and so does a single point.
            const bool shallow = dx > dy;
            std::vector<int> hits(kSize, 0);
            for (int y = 0; y < kSize; ++y)
                for (int x = 0; x < kSize; ++x) {
                    if (!*c.at(x, y)) continue;
                    ++hits[static_cast<size_t>(shallow ? x : y)];
                    // Distance along the minor axis to the ideal line.
                    double off = 0;
                    if (shallow)
                        off = std::abs(y0 + double(y1 - y0) * (x - x0) / (x1 - x0) - y);
                    else if (dy)
                        off = std::abs(x0 + double(x1 - x0) * (y - y0) / (y1 - y0) - x);
                    ASSERT_LE(off, 1.0)
                        << x0 << "," << y0 << " - " << x1 << "," << y1 << " at " << x << "," << y;
                }
            const int lo = shallow ? std::min(x0, x1) : std::min(y0, y1);
            const int hi = shallow ? std::max(x0, x1) : std::max(y0, y1);
            // The test goes both ways: a column or row between the ends without a pixel is a gap,
            // and one with a pixel outside them is an overshoot.
            for (int i = 0; i < kSize; ++i)
                ASSERT_EQ(hits[static_cast<size_t>(i)] > 0, i >= lo && i <= hi)
                    << x0 << "," << y0 << " - " << x1 << "," << y1 << " at " << i;
            ASSERT_TRUE(c.guardIntact());
        }
    }
}

TEST(BlitLine, BoxesTouchEveryEdge) {
    Canvas c(7, 5);
    blit_draw_shaded_box(c.origin(), c.pitch(), 0, 0, 6, 4, 1, 2);
    blit_draw_box(c.origin(), c.pitch(), 2, 1, 4, 3, 3);
    // The first colour takes the top and left edges, the second the right and bottom. The second
    // also gets the top right corner, while the bottom left one stays with the first. Box corners
    // are inclusive, and the inside is left alone.
    EXPECT_EQ(c.art(), lines({"1111112", "1.333.2", "1.3.3.2", "1.333.2", "1222222"}));
    EXPECT_TRUE(c.guardIntact());
}

TEST(BlitCircle, SmallCircles) {
    Canvas c(17, 9);
    // The arguments are centre x, pitch, buffer, centre y, radius and colour, so the two centre
    // coordinates do not stand together.
    blit_circle(4, c.pitch(), c.origin(), 4, 4, 1);
    blit_circle(12, c.pitch(), c.origin(), 4, 2, 2);
    blit_circle(12, c.pitch(), c.origin(), 4, 0, 3);
    // Radius 0 is a single pixel, here in the very last corner of the canvas, where one step too
    // far would hit the guard.
    blit_circle(16, c.pitch(), c.origin(), 8, 0, 4);
    EXPECT_EQ(c.art(), lines({
                           "...111...........",
                           ".11...11.........",
                           ".1.....1...222...",
                           "1.......1.2...2..",
                           "1.......1.2.3.2..",
                           "1.......1.2...2..",
                           ".1.....1...222...",
                           ".11...11.........",
                           "...111..........4",
                       }));
}

// A circle fills exactly its bounding square's edges and stays near its radius.
TEST(BlitCircle, StaysInsideItsSquareAndNearItsRadius) {
    for (int r = 0; r <= 30; ++r) {
        // The canvas fits the circle exactly, 2r + 1 on a side, so a pixel beyond the radius lands
        // in the guard. At radius 0 the four edge checks below look at the same pixel.
        const int size = 2 * r + 1;
        Canvas c(size, size);
        blit_circle(r, c.pitch(), c.origin(), r, r, 1);
        ASSERT_TRUE(c.guardIntact()) << "radius " << r;
        EXPECT_EQ(*c.at(r, 0), 1);
        EXPECT_EQ(*c.at(r, size - 1), 1);
        EXPECT_EQ(*c.at(0, r), 1);
        EXPECT_EQ(*c.at(size - 1, r), 1);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                if (!*c.at(x, y)) continue;
                EXPECT_EQ(*c.at(size - 1 - x, y), 1);  // mirror images
                EXPECT_EQ(*c.at(x, size - 1 - y), 1);
                EXPECT_LT(std::abs(std::hypot(x - r, y - r) - r), 1.0) << "radius " << r;
            }
    }
}

TEST(BlitScale, EnlargeShrinkAndUnevenSpans) {
    const u8 two[] = {1, 2, 3, 4};
    Canvas big(4, 4);
    blit_scale_copy(two, 2, 2, 2, big.origin(), 4, 4, big.pitch());
    EXPECT_EQ(big.art(), lines({"1122", "1122", "3344", "3344"}));
    EXPECT_TRUE(big.guardIntact());

    u8 four[16];
    for (int i = 0; i < 16; ++i) four[i] = static_cast<u8>(i + 1);
    Canvas small(2, 2);
    // Halving takes the second pixel of each pair, not the first and not an average: values 6, 8,
    // 14 and 16, which art() shows as 6, 8, e and g.
    blit_scale_copy(four, 4, 4, 4, small.origin(), 2, 2, small.pitch());
    // Source pixels (1,1), (3,1), (1,3), (3,3).
    EXPECT_EQ(small.art(), lines({"68", "eg"}));
    EXPECT_TRUE(small.guardIntact());

    // 3 onto 7: spans of 2, the last column stays unwritten.
    const u8 three[] = {1, 0, 3};
    Canvas wide(7, 2, 9);
    // 7 / 3 gives spans of 2 with one column left over, which keeps its 9. The source's zero is
    // written by the plain copy and skipped by the transparent one, so columns 2 and 3 differ
    // between the rows.
    blit_scale_copy(three, 3, 1, 3, wide.origin(), 7, 1, wide.pitch());
    blit_scale_copy_trans(three, 3, 1, 3, wide.at(0, 1), 7, 1, wide.pitch());
    EXPECT_EQ(wide.art(), lines({"11..339", "1199339"}));
    EXPECT_TRUE(wide.guardIntact());
}

TEST(BlitScale, ZeroSizesDrawNothing) {
    const u8 src[] = {5};
    Canvas c(3, 3);
    // An empty source has no pixel to read and no size to divide by, so the call must return
    // early; an empty destination draws nothing either.
    blit_scale_copy(src, 0, 1, 1, c.origin(), 3, 3, c.pitch());
    blit_scale_copy(src, 1, 0, 1, c.origin(), 3, 3, c.pitch());
    blit_scale_copy_trans(src, 0, 0, 1, c.origin(), 3, 3, c.pitch());
    blit_scale_copy(src, 1, 1, 1, c.origin(), 0, 3, c.pitch());
    EXPECT_EQ(c.art(), lines({"...", "...", "..."}));
    // The smallest real source, one pixel, spreads over the whole canvas, which shows that the
    // calls above drew nothing because of their sizes.
    blit_scale_copy(src, 1, 1, 1, c.origin(), 3, 3, c.pitch());
    EXPECT_EQ(c.art(), lines({"555", "555", "555"}));
    EXPECT_TRUE(c.guardIntact());
}

}  // namespace

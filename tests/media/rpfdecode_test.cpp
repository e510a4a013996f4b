// The RPF frame decoders on frames of 2 x 1 to 4 x 2 blocks, every code and
// sub-form checked against blocks drawn by hand (letters name colours),
// the motion tables, the map-first and change-bit forms, and damaged
// records.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "media/rpfdecode.h"

namespace {

// A frame of w x h blocks in one depth, with recognisable contents: the
// current buffer (x * 3 + y * 7) & 0x7F, the previous one 0x80 | ((x + y * 5) & 0x7F).
struct Frame {
    // Width and height count 8x8 blocks, not pixels. Two fields double the number of lines, and
    // bpp is bytes per pixel, 1 or 2.
    int w, h, fields, bpp;
    std::vector<u8> current, previous;
    // The four numbers are set in the initialiser list because pitch() and lines(), which size the
    // buffers in the body, read them.
    Frame(int wBlocks, int hBlocks, int bytesPerPixel, int fieldCount = 1)
        : w(wBlocks), h(hBlocks), fields(fieldCount), bpp(bytesPerPixel) {
        const size_t n = size_t(pitch()) * size_t(lines());
        current.resize(n);
        previous.resize(n);
        // The current buffer stays at or below 0x7F and the previous one at or above 0x80, so a
        // block copied from the wrong buffer can never match by chance. At (8, 0) the current
        // pixel is 24 and the previous one 0x88. In two-byte frames the high byte is 0.
        for (int y = 0; y < lines(); ++y)
            for (int x = 0; x < w * 8; ++x) {
                set(current, x, y, static_cast<u16>((x * 3 + y * 7) & 0x7F));
                set(previous, x, y, static_cast<u16>(0x80 | ((x + y * 5) & 0x7F)));
            }
    }
    // Bytes per line with no padding: 4 blocks at two bytes a pixel give 64.
    int pitch() const { return w * 8 * bpp; }
    // The lines of two fields lie interleaved in one buffer, so a frame 1 block high with 2 fields
    // has 16 lines.
    int lines() const { return h * 8 * fields; }
    // Two-byte pixels are stored low byte first, whatever the host's byte order. Coordinates are
    // not checked, so callers must stay inside the frame.
    u16 get(const std::vector<u8>& b, int x, int y) const {
        const u8* p = b.data() + size_t(y) * size_t(pitch()) + size_t(x) * size_t(bpp);
        return bpp == 1 ? p[0] : static_cast<u16>(p[0] | (p[1] << 8));
    }
    // With one byte per pixel the high byte of v is dropped; writing it would spill into the next
    // pixel.
    void set(std::vector<u8>& b, int x, int y, u16 v) {
        u8* p = b.data() + size_t(y) * size_t(pitch()) + size_t(x) * size_t(bpp);
        p[0] = static_cast<u8>(v);
        if (bpp == 2) p[1] = static_cast<u8>(v >> 8);
    }
    // The result holds raw pointers into this frame's vectors, so it is good only while the frame
    // lives and its vectors keep their size. Each decode call takes a new one. Copying a Frame
    // copies the pixels too, which is why the tests can keep a copy as a snapshot.
    RpfFrameBuffers buffers() {
        RpfFrameBuffers f;
        f.current = current.data();
        f.previous = previous.data();
        f.pitch = pitch();
        f.widthBlocks = w;
        f.heightBlocks = h;
        f.fields = fields;
        f.hiColour = bpp == 2;
        return f;
    }
    // The 8x8 block at pixel (bx, by) of a buffer, row by row.
    std::vector<u16> block(const std::vector<u8>& b, int bx, int by) const {
        // The corner may be any pixel, not just a multiple of 8, since motion sources such as (13,
        // 3) fall between blocks. Eight successive lines are read, so in a two-field frame this
        // mixes both fields.
        std::vector<u16> out;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) out.push_back(get(b, bx + x, by + y));
        return out;
    }
};

// A block drawn as 8 rows of 8 letters, each letter a colour.
std::vector<u16> art(const std::vector<std::string>& rows, const std::map<char, u16>& colours) {
    // at() throws on a letter that has no colour, so a slip in a drawing fails the test instead of
    // painting 0. A missing row or letter shows up as a size mismatch against the 64 pixels of
    // block().
    std::vector<u16> out;
    for (const std::string& r : rows)
        for (char c : r) out.push_back(colours.at(c));
    return out;
}

// Packs 16-bit values low byte first, as the records hold them: {6, 1} becomes 06 00 01 00.
std::vector<u8> words(std::initializer_list<u16> ws) {
    std::vector<u8> out;
    for (u16 w : ws) {
        out.push_back(static_cast<u8>(w));
        out.push_back(static_cast<u8>(w >> 8));
    }
    return out;
}

// Runs the block-code decoder on the whole map and data and passes its result on: 0 on success,
// kRpfBadData for a refused record. The frame's current buffer is changed in place, so a test that
// compares against old pixels must copy the frame first.
int decode(Frame& f, const RpfRect& r, const std::vector<u8>& map, const std::vector<u8>& data,
           RpfDirty* dirty = nullptr) {
    return rpfDecodeBlockCode(f.buffers(), r, {map.data(), map.size()}, {data.data(), data.size()},
                              dirty);
}

struct PatternCase {
    const char* what;
    // The 4-bit code of the left block, without the right block's half of the map byte.
    int code;
    // Only this code's operands; the loop appends the byte for the block beside it.
    std::vector<u8> data;
    std::vector<std::string> rows;
    std::map<char, u16> colours;
};

// Pattern bits run from the lowest bit at the left. In code 7 the byte 0x01 gives baaaaaaa and
// 0x80 gives aaaaaaab. Codes 9 and 10 take two bits a cell, lowest pair first: 0xE4 is 11 10 01 00
// in binary, which reads as indices 0, 1, 2, 3 and draws abcd.
TEST(RpfDecode, EightBitPatternCodesAsATable) {
    // The order of the colours selects the sub-form, so swapping two operands changes how many
    // bytes follow. In code 9, (1, 2, 3, 4) takes 16 index bytes, (1, 2, 4, 3) takes 4 for 2x2
    // cells, (2, 1, 3, 4) takes 8 for wide cells and (2, 1, 4, 3) takes 8 for high ones. In codes
    // 8 and 10 a rising first pair means quadrants; a falling one means halves, left and right if
    // the second half's first pair rises, top and bottom if it falls.
    const std::vector<PatternCase> cases = {
        {"7: one pattern byte per line",
         7,
         {0x10, 0x20, 0x01, 0x80, 0xFF, 0x00, 0x0F, 0xF0, 0x55, 0xAA},
         {"baaaaaaa", "aaaaaaab", "bbbbbbbb", "aaaaaaaa", "bbbbaaaa", "aaaabbbb", "babababa",
          "abababab"},
         {{'a', 0x10}, {'b', 0x20}}},
        {"7: c0 = c1 takes the 8-byte form",
         7,
         {0x33, 0x33, 1, 2, 3, 4, 5, 6, 7, 8},
         {"aaaaaaaa", "aaaaaaaa", "aaaaaaaa", "aaaaaaaa", "aaaaaaaa", "aaaaaaaa", "aaaaaaaa",
          "aaaaaaaa"},
         {{'a', 0x33}}},
        {"7: c0 > c1, 2x2 cells; a set bit paints c1",
         7,
         {0x20, 0x10, 0x21, 0x84},
         {"bbaaaaaa", "bbaaaaaa", "aabbaaaa", "aabbaaaa", "aaaabbaa", "aaaabbaa", "aaaaaabb",
          "aaaaaabb"},
         {{'a', 0x20}, {'b', 0x10}}},
        {"8: quadrants top-left, bottom-left, top-right, bottom-right",
         8,
         {1, 2, 0x0F, 0x00, 3, 4, 0xF0, 0x01, 5, 6, 0x00, 0xFF, 7, 8, 0x33, 0x33},
         {"bbbbeeee", "aaaaeeee", "aaaaffff", "aaaaffff", "cccchhgg", "ddddhhgg", "dccchhgg",
          "cccchhgg"},
         {{'a', 1}, {'b', 2}, {'c', 3}, {'d', 4}, {'e', 5}, {'f', 6}, {'g', 7}, {'h', 8}}},
        {"8: left and right halves",
         8,
         {9, 2, 0x0F, 0xF0, 0x00, 0xFF, 3, 4, 0x01, 0x10, 0x80, 0x08},
         {"bbbbdccc", "aaaacccc", "aaaacccc", "bbbbdccc", "aaaacccc", "aaaacccd", "bbbbcccd",
          "bbbbcccc"},
         {{'a', 9}, {'b', 2}, {'c', 3}, {'d', 4}}},
        {"8: top and bottom halves",
         8,
         {9, 2, 0x01, 0x02, 0x04, 0x08, 7, 3, 0xFF, 0x00, 0x80, 0x01},
         {"baaaaaaa", "abaaaaaa", "aabaaaaa", "aaabaaaa", "dddddddd", "cccccccc", "cccccccd",
          "dccccccc"},
         {{'a', 9}, {'b', 2}, {'c', 7}, {'d', 3}}},
        {"9: two index bytes per line",
         9,
         {1, 2, 3, 4, 0xE4, 0x1B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF},
         {"abcddcba", "aaaaaaaa", "aaaaaaaa", "aaaaaaaa", "aaaaaaaa", "aaaaaaaa", "aaaaaaaa",
          "dddddddd"},
         {{'a', 1}, {'b', 2}, {'c', 3}, {'d', 4}}},
        {"9: 2x2 cells",
         9,
         {1, 2, 4, 3, 0xE4, 0, 0, 0x55},
         {"aabbccdd", "aabbccdd", "aaaaaaaa", "aaaaaaaa", "aaaaaaaa", "aaaaaaaa", "bbbbbbbb",
          "bbbbbbbb"},
         {{'a', 1}, {'b', 2}, {'c', 4}, {'d', 3}}},
        {"9: cells 2 wide",
         9,
         {2, 1, 3, 4, 0xE4, 0, 0, 0, 0, 0, 0, 0xFF},
         {"aabbccdd", "aaaaaaaa", "aaaaaaaa", "aaaaaaaa", "aaaaaaaa", "aaaaaaaa", "aaaaaaaa",
          "dddddddd"},
         {{'a', 2}, {'b', 1}, {'c', 3}, {'d', 4}}},
        {"9: cells 2 high",
         9,
         {2, 1, 4, 3, 0xE4, 0x1B, 0, 0, 0, 0, 0xFF, 0},
         {"abcddcba", "abcddcba", "aaaaaaaa", "aaaaaaaa", "aaaaaaaa", "aaaaaaaa", "ddddaaaa",
          "ddddaaaa"},
         {{'a', 2}, {'b', 1}, {'c', 4}, {'d', 3}}},
        {"10: quadrants",
         10,
         {1, 2,  3,  4,  0xE4, 0, 0, 0, 5,  6,  7,  8,  0xFF, 0, 0, 0,
          9, 10, 11, 12, 0x1B, 0, 0, 0, 13, 14, 15, 16, 0x55, 0, 0, 0},
         {"abcdlkji", "aaaaiiii", "aaaaiiii", "aaaaiiii", "hhhhnnnn", "eeeemmmm", "eeeemmmm",
          "eeeemmmm"},
         {{'a', 1},
          {'b', 2},
          {'c', 3},
          {'d', 4},
          {'e', 5},
          {'h', 8},
          {'i', 9},
          {'j', 10},
          {'k', 11},
          {'l', 12},
          {'m', 13},
          {'n', 14}}},
        {"10: left and right halves",
         10,
         {2, 1, 3, 4, 0xE4, 0, 0, 0, 0, 0, 0, 0xFF, 5, 6, 7, 8, 0x1B, 0, 0, 0, 0, 0, 0, 0},
         {"abcdhgfe", "aaaaeeee", "aaaaeeee", "aaaaeeee", "aaaaeeee", "aaaaeeee", "aaaaeeee",
          "ddddeeee"},
         {{'a', 2}, {'b', 1}, {'c', 3}, {'d', 4}, {'e', 5}, {'f', 6}, {'g', 7}, {'h', 8}}},
        {"10: top and bottom halves",
         10,
         {2, 1, 3, 4, 0xE4, 0x1B, 0, 0, 0, 0, 0, 0, 6, 5, 7, 8, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0},
         {"abcddcba", "aaaaaaaa", "aaaaaaaa", "aaaaaaaa", "hhhhhhhh", "eeeeeeee", "eeeeeeee",
          "eeeeeeee"},
         {{'a', 2}, {'b', 1}, {'c', 3}, {'d', 4}, {'e', 6}, {'h', 8}}},
        {"12: 2x2 cells in their colours",
         12,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
         {"aabbccdd", "aabbccdd", "eeffgghh", "eeffgghh", "iijjkkll", "iijjkkll", "mmnnoopp",
          "mmnnoopp"},
         {{'a', 1},
          {'b', 2},
          {'c', 3},
          {'d', 4},
          {'e', 5},
          {'f', 6},
          {'g', 7},
          {'h', 8},
          {'i', 9},
          {'j', 10},
          {'k', 11},
          {'l', 12},
          {'m', 13},
          {'n', 14},
          {'o', 15},
          {'p', 16}}},
        {"13: four 4x4 cells",
         13,
         {1, 2, 3, 4},
         {"aaaabbbb", "aaaabbbb", "aaaabbbb", "aaaabbbb", "ccccdddd", "ccccdddd", "ccccdddd",
          "ccccdddd"},
         {{'a', 1}, {'b', 2}, {'c', 3}, {'d', 4}}},
        {"14: one colour",
         14,
         {0x42},
         {"aaaaaaaa", "aaaaaaaa", "aaaaaaaa", "aaaaaaaa", "aaaaaaaa", "aaaaaaaa", "aaaaaaaa",
          "aaaaaaaa"},
         {{'a', 0x42}}},
        {"15: checkerboard",
         15,
         {0x61, 0x62},
         {"abababab", "babababa", "abababab", "babababa", "abababab", "babababa", "abababab",
          "babababa"},
         {{'a', 0x61}, {'b', 0x62}}},
    };
    for (const PatternCase& c : cases) {
        // Two blocks is the least a map byte can describe, as each byte holds the codes of a pair.
        Frame f(2, 1, 1);
        const Frame before = f;
        // The left block takes the code; the right one fills with 0x7E from
        // the next byte, which shows the operands were used up exactly.
        std::vector<u8> data = c.data;
        // No operand in the table is 0x7E, so a leftover byte used as the fill colour would show.
        data.push_back(0x7E);
        // The low nibble codes the left block and the high nibble the right: code 7 gives 0xE7,
        // with 14 on the right. ASSERT ends the whole test here because the pixel checks mean
        // nothing after a failed decode.
        ASSERT_EQ(decode(f, {0, 0, 2, 1}, {static_cast<u8>(c.code | 0xE0)}, data), 0) << c.what;
        EXPECT_EQ(f.block(f.current, 0, 0), art(c.rows, c.colours)) << c.what;
        EXPECT_EQ(f.block(f.current, 8, 0), std::vector<u16>(64, 0x7E)) << c.what;
        // Decoding may write to the current buffer only; the previous frame must come through
        // unchanged.
        EXPECT_EQ(f.previous, before.previous) << c.what;
    }
    // 11: the pixels as they stand.
    Frame f(2, 1, 1);
    // Code 11 sits outside the table because its 64 different pixels would need 64 letters. In
    // 0x1B the right block has code 1, which takes no operand, so 64 bytes are enough.
    std::vector<u8> raw(64);
    // Values 1 to 64 differ at every pixel, so swapped rows and columns would be caught.
    for (int i = 0; i < 64; ++i) raw[size_t(i)] = static_cast<u8>(i + 1);
    ASSERT_EQ(decode(f, {0, 0, 2, 1}, {0x1B}, raw), 0);
    const auto b = f.block(f.current, 0, 0);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(b[size_t(i)], i + 1);
}

// The offset functions are checked first, at the ends of their ranges, and then the copies that
// rely on them.
TEST(RpfDecode, MotionTablesAndCopies) {
    int dx, dy;
    rpfNearOffset(0, &dx, &dy);
    EXPECT_EQ(std::make_pair(dx, dy), std::make_pair(8, 0));
    // 55 and 56 sit on either side of the switch between the two parts of the table. The first
    // part fits 7 columns starting at x = 8: 55 % 7 = 6 gives 14, and 55 / 7 = 7 gives the row.
    rpfNearOffset(55, &dx, &dy);
    EXPECT_EQ(std::make_pair(dx, dy), std::make_pair(14, 7));
    rpfNearOffset(56, &dx, &dy);
    EXPECT_EQ(std::make_pair(dx, dy), std::make_pair(-14, 8));
    // Past 56 the rows are 29 wide. Here 255 - 56 = 199, so the offset works out as (11, 14).
    rpfNearOffset(255, &dx, &dy);
    EXPECT_EQ(std::make_pair(dx, dy), std::make_pair(-14 + 199 % 29, 8 + 199 / 29));
    // Each nibble is an offset plus 8, x in the low one and y in the high one. So 0x88 is no
    // motion, and 0x0F is 15 - 8 = 7 across and 0 - 8 = -8 down.
    rpfShortOffset(0x88, &dx, &dy);
    EXPECT_EQ(std::make_pair(dx, dy), std::make_pair(0, 0));
    rpfShortOffset(0x0F, &dx, &dy);
    EXPECT_EQ(std::make_pair(dx, dy), std::make_pair(7, -8));

    struct Case {
        const char* what;
        std::vector<u8> map, data;
        int bx, by;  // the block that changes
        bool fromCurrent;
        // An absolute pixel position, the block's corner plus the motion: for the block at (16, 0)
        // and offset (-14, 8) it is (2, 8).
        int sx, sy;  // where its pixels come from
    };
    // Four map bytes cover the 4 x 2 blocks row by row, and nibble 1 leaves a block alone. Code 3
    // uses the near table with both signs turned, so B = 0 at (8, 0) reads from (0, 0). Code 5
    // takes signed x and y bytes: (16, 8) with -3 and -5 reads from (13, 3).
    const Case cases[] = {
        {"0: the previous frame's block", {0x10, 0x11, 0x11, 0x11}, {}, 0, 0, false, 0, 0},
        {"2, B = 0: 8 pixels to the right", {0x12, 0x11, 0x11, 0x11}, {0}, 0, 0, true, 8, 0},
        {"2, B = 56: (-14, 8)", {0x11, 0x12, 0x11, 0x11}, {56}, 16, 0, true, 2, 8},
        {"3, B = 0: 8 pixels to the left", {0x31, 0x11, 0x11, 0x11}, {0}, 8, 0, true, 0, 0},
        {"4, B = 0x88: the co-located previous block",
         {0x11, 0x14, 0x11, 0x11},
         {0x88},
         16,
         0,
         false,
         16,
         0},
        {"4, B = 0x8F: 7 pixels right", {0x14, 0x11, 0x11, 0x11}, {0x8F}, 0, 0, false, 7, 0},
        {"5: signed offsets",
         {0x11, 0x11, 0x11, 0x15},
         {static_cast<u8>(-3), static_cast<u8>(-5)},
         16,
         8,
         false,
         13,
         3},
    };
    for (const Case& c : cases) {
        Frame f(4, 2, 1);
        const Frame before = f;
        ASSERT_EQ(decode(f, {0, 0, 4, 2}, c.map, c.data), 0) << c.what;
        // Codes 2 and 3 read from the frame being built. The snapshot can stand in for it because
        // just one block changes in each case and its source does not overlap it.
        const auto& source = c.fromCurrent ? before.current : before.previous;
        EXPECT_EQ(f.block(f.current, c.bx, c.by), before.block(source, c.sx, c.sy)) << c.what;
        // Every other block kept its pixels.
        for (int by = 0; by < 16; by += 8)
            for (int bx = 0; bx < 32; bx += 8)
                if (bx != c.bx || by != c.by) {
                    EXPECT_EQ(f.block(f.current, bx, by), before.block(before.current, bx, by))
                        << c.what;
                }
    }
}

// The rectangle is given in blocks, while the dirty area comes back in bytes across and lines
// down.
TEST(RpfDecode, SkipRunsAndTheDirtyRectangle) {
    // 0x16: a run of 6 blocks (this pair and two more), no data read; the
    // next map byte paints the last pair.
    Frame f(4, 2, 1);
    const Frame before = f;
    // Two map bytes are enough for eight blocks: the run covers the first row and half of the
    // second, and 0xEE fills the last two blocks with one data byte each.
    ASSERT_EQ(decode(f, {0, 0, 4, 2}, {0x16, 0xEE}, {0x55, 0x66}), 0);
    // Turns a running block number into a pixel corner: block 5 is column 1 of row 1, at (8, 8).
    // The run must carry on across the end of the first row.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(f.block(f.current, (i % 4) * 8, (i / 4) * 8),
                  before.block(before.current, (i % 4) * 8, (i / 4) * 8));
    EXPECT_EQ(f.block(f.current, 16, 8), std::vector<u16>(64, 0x55));
    EXPECT_EQ(f.block(f.current, 24, 8), std::vector<u16>(64, 0x66));
    // An odd width leaves the last column; a rectangle away from the corner.
    Frame g(4, 2, 1);
    RpfDirty dirty;
    // One column makes no pair, so no map or data byte is needed and the empty record decodes. The
    // dirty area still covers the requested block: column 2 is x = 16 and row 1 is y = 8.
    ASSERT_EQ(decode(g, {2, 1, 1, 1}, {}, {}, &dirty), 0);
    EXPECT_EQ(dirty.x, 16);
    EXPECT_EQ(dirty.y, 8);
    EXPECT_EQ(dirty.width, 8);
    EXPECT_EQ(dirty.height, 8);
    Frame h(4, 2, 2);
    // The first word, 6, is where the motion bytes would start: 2 for the word itself plus 4 for
    // the two fill colours. At two bytes a pixel, block column 2 begins at byte 2 * 8 * 2 = 32,
    // and two blocks are 32 bytes wide.
    ASSERT_EQ(decode(h, {2, 1, 2, 1}, {0xEE}, words({6, 1, 2}), &dirty), 0);
    EXPECT_EQ(dirty.x, 32);
    EXPECT_EQ(dirty.width, 32);
}

TEST(RpfDecode, SixteenBitCodesAsATable) {
    // None of these has bit 15 set, as the decoder uses that bit to select forms and clears it
    // before painting.
    const std::map<char, u16> c16 = {{'a', 0x1234}, {'b', 0x0421}, {'c', 0x7FFF}, {'d', 0x0001}};
    struct Case {
        const char* what;
        int code;
        // The main stream alone; the loop adds the leading offset word and the neighbour's fill
        // colour.
        std::vector<u8> main;
        std::vector<std::string> rows;
        std::map<char, u16> colours;
    };
    // In two-byte pixels bit 15 of a colour does the job that colour order does in the 8-bit
    // forms. The colour words of a group come first, low byte first, and its pattern bytes follow.
    const std::vector<Case> cases = {
        {"7: bit 15 clear, a byte per line",
         7,
         [] {
             auto d = words({0x1234, 0x0421});
             for (u8 b : {0x01, 0, 0, 0, 0, 0, 0, 0x80}) d.push_back(b);
             return d;
         }(),
         {"baaaaaaa", "aaaaaaaa", "aaaaaaaa", "aaaaaaaa", "aaaaaaaa", "aaaaaaaa", "aaaaaaaa",
          "aaaaaaab"},
         c16},
        {"7: bit 15 set selects cells and is not painted",
         7,
         [] {
             // 0x9234 without bit 15 is 0x1234, letter a. The set bit cuts the pattern from 8
             // bytes to 2: the low nibble of 0x21 paints cell 0 of the first cell row, its high
             // nibble cell 1 of the second.
             auto d = words({0x9234, 0x0421});
             d.push_back(0x21);
             d.push_back(0x84);
             return d;
         }(),
         {"bbaaaaaa", "bbaaaaaa", "aabbaaaa", "aabbaaaa", "aaaabbaa", "aaaabbaa", "aaaaaabb",
          "aaaaaabb"},
         c16},
        {"8: halves clear bit 15 of both colours",
         8,
         [] {
             // Bit 15 of the first colour asks for halves, and the clear bit in 0x7FFF makes them
             // left and right. Each half is two colours and four pattern bytes, a nibble per line.
             auto d = words({0x9234, 0x8421});
             for (u8 b : {0x0F, 0, 0, 0}) d.push_back(b);
             auto r = words({0x7FFF, 0x0001});
             d.insert(d.end(), r.begin(), r.end());
             for (u8 b : {0, 0, 0, 0x80}) d.push_back(b);
             return d;
         }(),
         {"bbbbcccc", "aaaacccc", "aaaacccc", "aaaacccc", "aaaacccc", "aaaacccc", "aaaacccc",
          "aaaacccd"},
         c16},
        {"9: 0x8001 selects the p0 > p1 forms and paints 0x0001",
         9,
         [] {
             // 0x8001 paints as 0x0001, letter d, at index 0. With bit 15 clear in the third
             // colour the cells are 2 wide, so 0xE4 draws ddaabbcc and 8 index bytes follow the
             // colours.
             auto d = words({0x8001, 0x1234, 0x0421, 0x7FFF});
             for (u8 b : {0xE4, 0, 0, 0, 0, 0, 0, 0}) d.push_back(b);
             return d;
         }(),
         {"ddaabbcc", "dddddddd", "dddddddd", "dddddddd", "dddddddd", "dddddddd", "dddddddd",
          "dddddddd"},
         c16},
        {"12: colour words",
         12,
         words({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0x7FFF}),
         {"aabbccdd", "aabbccdd", "eeffgghh", "eeffgghh", "iijjkkll", "iijjkkll", "mmnnoopp",
          "mmnnoopp"},
         {{'a', 1},
          {'b', 2},
          {'c', 3},
          {'d', 4},
          {'e', 5},
          {'f', 6},
          {'g', 7},
          {'h', 8},
          {'i', 9},
          {'j', 10},
          {'k', 11},
          {'l', 12},
          {'m', 13},
          {'n', 14},
          {'o', 15},
          {'p', 0x7FFF}}},
        {"13",
         13,
         words({0x1234, 0x0421, 0x7FFF, 0x0001}),
         {"aaaabbbb", "aaaabbbb", "aaaabbbb", "aaaabbbb", "ccccdddd", "ccccdddd", "ccccdddd",
          "ccccdddd"},
         c16},
    };
    for (const Case& c : cases) {
        Frame f(2, 1, 2);
        std::vector<u8> main = c.main;
        const auto fill = words({0x2222});
        main.insert(main.end(), fill.begin(), fill.end());
        // The offset of the motion bytes counts from the start of the record and includes its own
        // two bytes. For code 13 the main stream is 8 + 2 = 10 bytes, so the word is 12, the end
        // of the data, and the motion stream is empty.
        std::vector<u8> data = words({static_cast<u16>(2 + main.size())});
        data.insert(data.end(), main.begin(), main.end());
        ASSERT_EQ(decode(f, {0, 0, 2, 1}, {static_cast<u8>(c.code | 0xE0)}, data), 0) << c.what;
        EXPECT_EQ(f.block(f.current, 0, 0), art(c.rows, c.colours)) << c.what;
        EXPECT_EQ(f.block(f.current, 8, 0), std::vector<u16>(64, 0x2222)) << c.what;
    }
}

TEST(RpfDecode, SixteenBitMotionAndCodesSixAndFifteen) {
    // Codes 2 and 4 take their byte from the motion stream; 6 copies from
    // the current frame; 15 leaves the block.
    Frame f(4, 2, 2);
    const Frame before = f;
    // Code 6 reads its signed x and y from the main stream, unlike codes 2 and 4: (8, 0) plus (-8,
    // 8) is (0, 8).
    std::vector<u8> main = {static_cast<u8>(-8),
                            static_cast<u8>(8)};  // code 6 at block (1, 0): from (0, 8)
    std::vector<u8> motion = {0, 0x88};           // code 2 then code 4
    std::vector<u8> data = words({static_cast<u16>(2 + main.size())});
    data.insert(data.end(), main.begin(), main.end());
    data.insert(data.end(), motion.begin(), motion.end());
    // Row 0: (2, 6), (4, 15); row 1: (1, 1), (1, 1).
    ASSERT_EQ(decode(f, {0, 0, 4, 2}, {0x62, 0xF4, 0x11, 0x11}, data), 0);
    // This also pins the decoding order. Block 0 copies from block 1, which code 6 then
    // overwrites, so block 0 must be done first to get the old pixels.
    EXPECT_EQ(f.block(f.current, 0, 0), before.block(before.current, 8, 0));
    EXPECT_EQ(f.block(f.current, 8, 0), before.block(before.current, 0, 8));
    EXPECT_EQ(f.block(f.current, 16, 0), before.block(before.previous, 16, 0));
    // In 16-bit frames code 15 takes no operand and leaves the block, where the 8-bit code 15
    // draws a checkerboard.
    EXPECT_EQ(f.block(f.current, 24, 0), before.block(before.current, 24, 0));
}

// This form puts one word per block and field ahead of all the pixel data. A zero word takes 64
// raw bytes, 0x4000 marks a copy from the current frame and 0xC000 one from the previous frame,
// with the low bits as a byte offset.
TEST(RpfDecode, MapFirstWithTwoFields) {
    // One block, two fields: field 0 raw, field 1 copied from the previous
    // frame (0xC000: offset 0 from the block's top-left, line 1).
    Frame f(1, 1, 1, 2);
    const Frame before = f;
    std::vector<u8> data = words({0x0000, 0xC000});
    // The remainder keeps the values within 200 to 249, so they fit a byte and stay clear of the
    // current buffer's old contents.
    for (int i = 0; i < 64; ++i) data.push_back(static_cast<u8>(200 + i % 50));
    RpfDirty dirty;
    ASSERT_EQ(rpfDecodeMapFirst(f.buffers(), {0, 0, 1, 1}, {data.data(), data.size()}, &dirty), 0);
    for (int k = 0; k < 8; ++k) {
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(f.get(f.current, x, 2 * k), 200 + (k * 8 + x) % 50) << k;
            EXPECT_EQ(f.get(f.current, x, 2 * k + 1), before.get(before.previous, x, 2 * k + 1))
                << k;
        }
    }
    // One block row over two fields spans 8 * 2 lines.
    EXPECT_EQ(dirty.height, 16);
    // A current-frame copy: 0x4008 is 8 bytes to the right of the block.
    Frame g(2, 1, 1);
    const Frame gb = g;
    // The second word has offset 0, so block 1 copies onto itself and keeps its pixels.
    data = words({0x4008, 0x4000});
    ASSERT_EQ(rpfDecodeMapFirst(g.buffers(), {0, 0, 2, 1}, {data.data(), data.size()}, nullptr), 0);
    EXPECT_EQ(g.block(g.current, 0, 0), gb.block(gb.current, 8, 0));
    EXPECT_EQ(g.block(g.current, 8, 0), gb.block(gb.current, 8, 0));
}

TEST(RpfDecode, ChangeBitsMarkTheBlocksThatTakePart) {
    // 0x8000 carries no bit; 0xA000 marks block 0 changed, block 1 not.
    Frame f(2, 1, 1);
    const Frame before = f;
    // Neither of the first two words uses up a block: the flag for block 0 is the top bit of
    // 0xA000 and the flag for block 1 is the 0 after it.
    const auto bits = words({0x8000, 0x0000, 0xA000});
    // Map words are stored for changed blocks only, so one word and 64 pixels serve a two-block
    // rectangle.
    const auto map = words({0x0000});
    std::vector<u8> pixels(64, 0x3C);
    ASSERT_EQ(
        rpfDecodeChangeBits(f.buffers(), {0, 0, 2, 1}, {bits.data(), bits.size()},
                            {map.data(), map.size()}, {pixels.data(), pixels.size()}, nullptr),
        0);
    EXPECT_EQ(f.block(f.current, 0, 0), std::vector<u16>(64, 0x3C));
    EXPECT_EQ(f.block(f.current, 8, 0), before.block(before.current, 8, 0));
}

// Each record breaks one rule and must return kRpfBadData; the pixels left behind are not checked.
TEST(RpfDecode, DamagedRecordsAreRefused) {
    struct Case {
        const char* what;
        int bpp;
        RpfRect rect;
        std::vector<u8> map, data;
    };
    // The copies miss the frame narrowly. Near offset 6 is (14, 0), so the block at x = 16 would
    // read up to pixel 38 of 32. The short offset 0x00 is (-8, -8) from the corner. The signed (0,
    // 1) at y = 8 needs 17 lines of 16. In the 16-bit cases a lone byte cannot hold the offset
    // word, 9 lies beyond a 2-byte record, and 2 is its very end, leaving code 2 no byte.
    const Case cases[] = {
        {"a rectangle past the frame", 1, {1, 0, 2, 1}, {0x11}, {}},
        {"a negative rectangle", 1, {-1, 0, 2, 1}, {0x11}, {}},
        {"the map runs out", 1, {0, 0, 4, 2}, {0x11, 0x11}, {}},
        {"operands run out", 1, {0, 0, 2, 1}, {0x1B}, std::vector<u8>(63, 1)},
        {"a near copy from past the right edge", 1, {0, 0, 4, 2}, {0x11, 0x12}, {6}},
        {"a short copy from above the frame", 1, {0, 0, 4, 2}, {0x14}, {0x00}},
        {"a signed copy from past the bottom", 1, {0, 0, 4, 2}, {0x11, 0x11, 0x11, 0x15}, {0, 1}},
        {"a skip run past the rectangle", 1, {0, 0, 4, 2}, {0x11, 0x11, 0x26}, {}},
        {"16-bit: no motion offset", 2, {0, 0, 2, 1}, {0x11}, {1}},
        {"16-bit: a motion offset past the data", 2, {0, 0, 2, 1}, {0x11}, {9, 0}},
        {"16-bit: motion bytes run out", 2, {0, 0, 2, 1}, {0x12}, {2, 0}},
    };
    for (const Case& c : cases) {
        // Rectangles wider than 2 blocks get a 4 x 2 frame, the others 2 x 1. The first case,
        // starting at column 1 with width 2, therefore ends at column 3 of 2.
        Frame f(c.rect.x < 0 ? 2 : (c.rect.width > 2 ? 4 : 2), c.rect.width > 2 ? 2 : 1, c.bpp);
        EXPECT_EQ(decode(f, c.rect, c.map, c.data), kRpfBadData) << c.what;
    }
    Frame f(2, 1, 1);
    // One map word for two blocks.
    std::vector<u8> shortMap = words({0});
    EXPECT_EQ(
        rpfDecodeMapFirst(f.buffers(), {0, 0, 2, 1}, {shortMap.data(), shortMap.size()}, nullptr),
        kRpfBadData);
    // Both words ask for raw pixels, but no data follows them.
    std::vector<u8> noPixels = words({0, 0});
    EXPECT_EQ(
        rpfDecodeMapFirst(f.buffers(), {0, 0, 2, 1}, {noPixels.data(), noPixels.size()}, nullptr),
        kRpfBadData);
    // A current-frame copy whose offset leads outside a buffer of just 128 bytes.
    std::vector<u8> farCopy = words({0x7FFF, 0x7FFF});
    EXPECT_EQ(
        rpfDecodeMapFirst(f.buffers(), {0, 0, 2, 1}, {farCopy.data(), farCopy.size()}, nullptr),
        kRpfBadData);
    std::vector<u8> bits = words({0xC000});  // one changed block, then the words run out
    // A valid copy for block 0, as in the map-first test, so the refusal must come from the
    // missing flag for block 1.
    std::vector<u8> map = words({0x4008});
    EXPECT_EQ(rpfDecodeChangeBits(f.buffers(), {0, 0, 2, 1}, {bits.data(), bits.size()},
                                  {map.data(), map.size()}, {nullptr, 0}, nullptr),
              kRpfBadData);
    // Now both flags are there, and the single map word is used up by block 0.
    bits = words({0xE000});
    EXPECT_EQ(rpfDecodeChangeBits(f.buffers(), {0, 0, 2, 1}, {bits.data(), bits.size()},
                                  {map.data(), map.size()}, {nullptr, 0}, nullptr),
              kRpfBadData);  // two changed blocks, one map word
}

}  // namespace

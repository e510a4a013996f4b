// Window drawing and the colour scheme: colour words, fills, printing,
// outlines and the dialog frame, the scheme file and the IFF pattern
// picture with its damaged forms.
#include "krx/core/bytes.h"
#include "png/png_writer.h"
#include "wm_fixture.h"

namespace {

using wmtest::WmFixture;

// ---- pattern pictures written by the test
// ------------------------------------------------------------

struct Iff {
    int width = 4;
    int height = 3;
    int compression = 0;
    std::vector<u8> body;
    int cmapEntries = 256;
    bool bmhd = true;
    bool cmap = true;
    bool bodyChunk = true;
    int bmhdBytes = 20;  // a shorter header is cut off at the end of the file
};

// CMAP entry i is the grey (i, i, i) with its low three bits set, so it
// maps to the palette's grey for i / 8.
std::vector<u8> writeIff(const Iff& p) {
    ByteWriter w;
    w.text("FORM");
    w.be32(0);
    w.text("ILBM");
    if (p.bmhd) {
        ByteWriter h;
        h.be16(static_cast<u16>(p.width));
        h.be16(static_cast<u16>(p.height));
        h.be16(0);
        h.be16(0);
        h.u8v(8);
        h.u8v(0);
        h.u8v(static_cast<u8>(p.compression));
        h.u8v(0);
        h.be16(0);
        h.u8v(1);
        h.u8v(1);
        h.be16(static_cast<u16>(p.width));
        h.be16(static_cast<u16>(p.height));
        w.text("BMHD");
        w.be32(20);
        w.bytes(h.data().data(), static_cast<size_t>(p.bmhdBytes));
        if (p.bmhdBytes < 20) return w.data();
    }
    if (p.cmap) {
        w.text("CMAP");
        w.be32(static_cast<u32>(p.cmapEntries * 3));
        for (int i = 0; i < p.cmapEntries; ++i)
            for (int k = 0; k < 3; ++k) w.u8v(static_cast<u8>(i | 7));
    }
    if (p.bodyChunk) {
        w.text("BODY");
        w.be32(static_cast<u32>(p.body.size()));
        w.bytes(p.body.data(), p.body.size());
    }
    return w.data();
}

u8 mapped(int cmapIndex) {
    const int c = (cmapIndex | 7) >> 3;
    return color_inverse_map[c << 10 | c << 5 | c];
}

std::vector<u8> pixelsOf(const PatternPicture* p) {
    const u8* px = patternPixels(p);
    return std::vector<u8>(px, px + p->width * p->height);
}

TEST_F(WmFixture, PatternPictureUncompressed) {
    Iff iff;
    iff.body = {0, 8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88};
    PatternPicture* p = wmParsePattern(writeIff(iff));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->width, 4);
    EXPECT_EQ(p->height, 3);
    std::vector<u8> expected;
    for (u8 b : iff.body) expected.push_back(mapped(b));
    EXPECT_EQ(pixelsOf(p), expected);
    mem_free(p);
}

TEST_F(WmFixture, PatternPictureByteRun1) {
    Iff iff;
    iff.width = 5;
    iff.height = 2;
    iff.compression = 1;
    iff.body = {
        2,   8,  16, 24,  // copy three
        255, 40,          // repeat twice
        128,              // nothing
        252, 80,          // repeat five times
        250, 96,          // beyond the picture: dropped
    };
    PatternPicture* p = wmParsePattern(writeIff(iff));
    ASSERT_NE(p, nullptr);
    const std::vector<u8> expected = {mapped(8),  mapped(16), mapped(24), mapped(40), mapped(40),
                                      mapped(80), mapped(80), mapped(80), mapped(80), mapped(80)};
    EXPECT_EQ(pixelsOf(p), expected);
    mem_free(p);
}

TEST_F(WmFixture, PatternBodiesThatEndEarlyLeaveTheRestAtZero) {
    for (int compression : {0, 1}) {
        Iff iff;
        iff.compression = compression;
        iff.body = compression ? std::vector<u8>{5, 8, 16}
                               : std::vector<u8>{8, 16};  // a copy of 6 cut at 2
        PatternPicture* p = wmParsePattern(writeIff(iff));
        ASSERT_NE(p, nullptr) << compression;
        std::vector<u8> expected(12, 0);
        expected[0] = mapped(8);
        expected[1] = mapped(16);
        EXPECT_EQ(pixelsOf(p), expected) << compression;
        mem_free(p);
    }
}

TEST_F(WmFixture, DamagedPatternPicturesAreRefused) {
    struct Case {
        const char* name;
        Iff iff;
    };
    auto with = [](auto change) {
        Iff iff;
        iff.body.assign(12, 8);
        change(iff);
        return iff;
    };
    const Case cases[] = {
        {"no BMHD", with([](Iff& i) { i.bmhd = false; })},
        {"short header", with([](Iff& i) { i.bmhdBytes = 7; })},
        {"width 0", with([](Iff& i) { i.width = 0; })},
        {"height 0", with([](Iff& i) { i.height = 0; })},
        {"width past 16 bits signed", with([](Iff& i) { i.width = 40000; })},
        {"a gigabyte of pixels", with([](Iff& i) { i.width = i.height = 0x7FFF; })},
        {"just past the pixel limit", with([](Iff& i) { i.width = 2048, i.height = 2049; })},
        {"no CMAP", with([](Iff& i) { i.cmap = false; })},
        {"255 palette entries", with([](Iff& i) { i.cmapEntries = 255; })},
        {"no BODY", with([](Iff& i) { i.bodyChunk = false; })},
    };
    for (const Case& c : cases) {
        PatternPicture* p = wmParsePattern(writeIff(c.iff));
        EXPECT_EQ(p, nullptr) << c.name;
        if (p) mem_free(p);
    }
    // The tag with no length after it.
    std::vector<u8> file = writeIff(with([](Iff& i) { i.bodyChunk = false; }));
    file.insert(file.end(), {'B', 'O', 'D', 'Y', 0, 0});
    EXPECT_EQ(wmParsePattern(file), nullptr);
    EXPECT_EQ(wmParsePattern({}), nullptr);
    EXPECT_EQ(wm_load_pattern("missing.iff"), nullptr);
}

// A scheme whose pattern is the 3 x 2 picture of CMAP entries 8, 16, ... 48.
void loadThreeByTwoPattern(testsupport::TempDir& dir) {
    Iff iff;
    iff.width = 3;
    iff.height = 2;
    iff.body = {8, 16, 24, 32, 40, 48};
    dir.write("p.iff", writeIff(iff));
    dir.write("s.txt", std::string("p.iff\n1 1 1\n2 2 2\n3 3 3\n4 4 4\n5 5 5\n6 6 6\n"));
    ASSERT_EQ(wm_load_colors("s.txt"), 0);
}

// ---- the scheme file
// -----------------------------------------------------------------------------------

TEST_F(WmFixture, SchemeFileReplacesColoursAndPattern) {
    Iff iff;
    iff.width = 2;
    iff.height = 2;
    iff.body = {8, 16, 24, 32};
    dir.write("dots.iff", writeIff(iff));
    dir.write("scheme.txt", std::string("dots.iff\r\n"
                                        "100 100 100\n"
                                        "0 0 0\n"
                                        "50 25 75\n"
                                        "150 -20 100\n"  // held to 0-100
                                        "10 20 30\n"
                                        "1 2 3\n"));
    ASSERT_EQ(wm_load_colors("scheme.txt"), 0);
    const u16 expected[] = {0x7FFF, 0, 15 << 10 | 7 << 5 | 23, 0x7C1F, 3 << 10 | 6 << 5 | 9, 0};
    for (int n = 1; n <= 6; ++n) EXPECT_EQ(wmSchemeColour(n), expected[n - 1]) << n;
    ASSERT_NE(wmPattern(), nullptr);
    EXPECT_EQ(wmPattern()->width, 2);
    EXPECT_EQ(wm_convert_color(0x102), color_inverse_map[0]);
    EXPECT_EQ(wm_convert_color(0x101 | 0x30000), 0x30000u | color_inverse_map[0x7FFF]);

    // Damaged files change nothing.
    dir.write("short.txt", std::string("dots.iff\n1 1 1\n2 2 2\n3 3 3\n4 4 4\n5 5 5\n"));
    dir.write("words.txt", std::string("\n1 1 1\n2 2 2\nred green blue\n4 4 4\n5 5 5\n6 6 6\n"));
    EXPECT_EQ(wm_load_colors("short.txt"), -1);
    EXPECT_EQ(wm_load_colors("words.txt"), -1);
    EXPECT_EQ(wm_load_colors("missing.txt"), -1);
    EXPECT_EQ(wmSchemeColour(1), 0x7FFF);
    EXPECT_NE(wmPattern(), nullptr);

    // A pattern that cannot be read leaves none; the colours are taken.
    dir.write("bad.txt", std::string("missing.iff\n1 1 1\n2 2 2\n3 3 3\n4 4 4\n5 5 5\n100 0 0\n"));
    EXPECT_EQ(wm_load_colors("bad.txt"), 0);
    EXPECT_EQ(wmPattern(), nullptr);
    EXPECT_EQ(wmSchemeColour(6), 0x7C00);

    // Numbers past an int are held at its limits, not wrapped.
    dir.write("huge.txt", std::string("\n4294967346 0 -4294967346\n99999999999999999999 1 1\n"
                                      "3 3 3\n4 4 4\n5 5 5\n6 6 6\n"));
    EXPECT_EQ(wm_load_colors("huge.txt"), 0);
    EXPECT_EQ(wmSchemeColour(1), 0x7C00);
    EXPECT_EQ(wmSchemeColour(2), 0x7C00);

    wm_reset_colors();
    for (int n = 1; n <= 6; ++n) EXPECT_EQ(wmSchemeColour(n), kDefaultScheme[n - 1]);
}

TEST_F(WmFixture, ColourWords) {
    struct Case {
        u32 word;
        u32 expected;
    };
    const Case cases[] = {
        {5, 5},
        {0x20005, 0x20005},
        {0x100, 0x100},
        {0x101, color_inverse_map[0x294A]},
        {0x103, color_inverse_map[0x2108]},
        {0x106 | 0x10000, 0x10000u | color_inverse_map[0x7C00]},
        {0x107, 0x107},
        {0x2FF, 0x2FF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wm_convert_color(c.word), c.expected) << std::hex << c.word;
}

// ---- fills and printing
// -----------------------------------------------------------------------------

std::vector<u8> bufferOf(int id) {
    const u8* b = wm_get_buffer(id);
    return std::vector<u8>(b, b + wm_get_width(id) * wm_get_height(id));
}

TEST_F(WmFixture, FillsWithColoursAndThePattern) {
    const int id = wm_create(0, 0, 8, 6, 0x100, 0);  // no pattern: scheme colour 1
    EXPECT_EQ(wm_get(id)->fillColour, color_inverse_map[0x294A]);
    EXPECT_EQ(bufferOf(id), std::vector<u8>(48, color_inverse_map[0x294A]));
    wm_fill(id, -2, 4, 5, 10, 9);  // clipped to the buffer
    EXPECT_EQ(wm_get_buffer(id)[4 * 8 + 2], 9);
    EXPECT_EQ(wm_get_buffer(id)[4 * 8 + 3], color_inverse_map[0x294A]);
    EXPECT_EQ(wm_get_buffer(id)[5 * 8 + 0], 9);
    std::vector<u8> before = bufferOf(id);
    wm_fill(id, 0, 0, 8, 6, 0x107);    // not a colour
    wm_fill(id, 0, 0, 8, 6, 0x10005);  // flags make it 256 or more
    EXPECT_EQ(bufferOf(id), before);

    ASSERT_NO_FATAL_FAILURE(loadThreeByTwoPattern(dir));
    const int patterned = wm_create(0, 0, 7, 5, 0x100, 0);
    const WinRecord* w = wm_get(patterned);
    EXPECT_EQ(w->fillColour, 0x100);
    EXPECT_EQ(w->patternX % 2, 0);
    EXPECT_EQ(w->patternY % 2, 0);
    const PatternPicture* p = wmPattern();
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(w->buffer[y * 7 + x],
                      patternPixels(p)[((w->patternY + y) % 2) * 3 + (w->patternX + x) % 3]);
}

TEST_F(WmFixture, PrintingFitsOrCutsOrDrawsNothing) {
    const int id = wm_create(0, 0, 20, 12, 50, 0);
    const std::vector<u8> blank = bufferOf(id);
    // "ABCD" is 4 x 4 = 16 pixels wide, 5 high.
    wm_print(id, "ABCDE", 0, 0, 0, 200);  // 20 wide at x 0: fits exactly
    EXPECT_EQ(wm_get_buffer(id)[0], 200);
    EXPECT_EQ(wm_get_buffer(id)[16], 200);
    wm_fill(id, 0, 0, 20, 12, 50);
    wm_print(id, "ABCDE", 0, 1, 0, 200);  // one pixel too wide
    EXPECT_EQ(bufferOf(id), blank);
    wm_print(id, "ABC", 0, 0, 8, 200);  // 5 rows do not fit below row 7
    EXPECT_EQ(bufferOf(id), blank);
    wm_print(id, "ABCDE", 0, 5, 0, 200 | kPrintCut);  // cut at the edge: "ABC" and a bit
    EXPECT_EQ(wm_get_buffer(id)[5], 200);
    EXPECT_EQ(wm_get_buffer(id)[13], 200);
    EXPECT_EQ(wm_get_buffer(id)[4], 50);
    wm_print(id, "A", 0, -1, 0, 200);
    wm_print(id, nullptr, 0, 0, 0, 200);
}

TEST_F(WmFixture, PrintingClearsTheCellUnlessAsked) {
    const int id = wm_create(0, 0, 20, 12, 50, 0);
    wm_fill(id, 0, 0, 20, 12, 7);
    wm_print(id, "A", 6, 2, 3, 200);
    const u8* b = wm_get_buffer(id);
    EXPECT_EQ(b[4 * 20 + 3], 50);  // the hole of the A: the window's fill colour
    EXPECT_EQ(b[3 * 20 + 7], 50);  // the cell is 6 wide
    EXPECT_EQ(b[3 * 20 + 8], 7);
    EXPECT_EQ(b[8 * 20 + 2], 7);  // and 5 high
    wm_fill(id, 0, 0, 20, 12, 7);
    wm_print(id, "A", 6, 2, 3, 200 | kPrintNoClear);
    EXPECT_EQ(b[4 * 20 + 3], 7);
    EXPECT_EQ(b[3 * 20 + 2], 200);
}

TEST_F(WmFixture, PrintingOverThePatternKeepsItAligned) {
    ASSERT_NO_FATAL_FAILURE(loadThreeByTwoPattern(dir));
    const int id = wm_create(0, 0, 20, 12, 0x100, 0);
    const std::vector<u8> before = bufferOf(id);
    wm_fill(id, 0, 0, 20, 12, 3);
    wm_print(id, "A", 8, 5, 4, 200);
    const u8* b = wm_get_buffer(id);
    EXPECT_EQ(b[5 * 20 + 6], before[5 * 20 + 6]);  // the A's hole shows the pattern
    EXPECT_EQ(b[4 * 20 + 12], before[4 * 20 + 12]);
    EXPECT_EQ(b[4 * 20 + 13], 3);
}

TEST_F(WmFixture, PrintingWithTheRefreshFlagShowsTheCell) {
    const int id = wm_create(30, 40, 40, 20, 50, 0);
    wm_print(id, "AB", 0, 4, 2, 200 | kPrintRefresh);
    EXPECT_EQ(at(34, 42), 200);
    EXPECT_EQ(at(33, 42), 0);  // the rest of the window is not shown
}

TEST_F(WmFixture, PrintingLinesAndSeparators) {
    const int id = wm_create(0, 0, 30, 24, 50, 0);
    const char* lines[] = {"A", "", "B", ""};
    wm_print_lines(id, lines, 4, 20, 2, 1, 200);
    const u8* b = wm_get_buffer(id);
    EXPECT_EQ(b[1 * 30 + 2], 200);   // A at row 1
    EXPECT_EQ(b[11 * 30 + 2], 200);  // B two lines lower
    const int h = 5;
    EXPECT_EQ(b[(6 + h / 2) * 30 + 2], color_inverse_map[0x2108]);       // dark line
    EXPECT_EQ(b[(6 + h / 2 + 1) * 30 + 21], color_inverse_map[0x3DEF]);  // light line
    EXPECT_EQ(b[(6 + h / 2) * 30 + 22], 50);
    const int other = wm_create(0, 0, 30, 24, 50, 0);
    wm_print_lines(other, lines, 3, 0, 2, 1, 200);  // width 0: no separator, still a line lower
    EXPECT_EQ(wm_get_buffer(other)[(6 + h / 2) * 30 + 2], 50);
    EXPECT_EQ(wm_get_buffer(other)[11 * 30 + 2], 200);
}

TEST_F(WmFixture, OutlinesAndTheDialogFrame) {
    const int box = wm_create(0, 0, 10, 8, 50, 0);
    wm_draw_box_outline(box, 7, 6, 2, 1, 9);        // corners in any order
    wm_draw_shaded_box(box, -3, -3, 4, 4, 20, 30);  // partly outside: clipped
    EXPECT_MATCHES_REFERENCE("krx/wm_boxes.png",
                             pngwriter::encodeGrey(wm_get_buffer(box), 10, 8, 10));

    const int frame = wm_create(0, 0, 20, 20, 100, 0);
    wm_draw_frame(frame);
    const u8* b = wm_get_buffer(frame);
    const u8 shaded = color_intensity_table[100][147];
    EXPECT_EQ(b[2 * 20 + 3], shaded);
    EXPECT_EQ(b[17 * 20 + 10], shaded);
    for (int y = 6; y <= 13; ++y)
        for (int x = 6; x <= 13; ++x) EXPECT_EQ(b[y * 20 + x], 100);
    EXPECT_EQ(b[0], color_inverse_map[0]);
    EXPECT_EQ(b[1 * 20 + 5], color_inverse_map[0x3DEF]);   // raised: light top
    EXPECT_EQ(b[18 * 20 + 5], color_inverse_map[0x2108]);  // dark bottom
    EXPECT_EQ(b[5 * 20 + 9], color_inverse_map[0x2108]);   // sunken: dark top
    EXPECT_MATCHES_REFERENCE("krx/wm_frame.png", pngwriter::encodeGrey(b, 20, 20, 20));
    // Frames of windows too small for the bands stay inside the buffer.
    wm_draw_frame(wm_create(0, 0, 3, 2, 100, 0));
}

}  // namespace

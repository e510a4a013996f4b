/*
 * Builds PCX files in memory, well formed and damaged, and checks what the picture code makes of
 * them. Some tests decode the bytes directly, while others put the file into the game directory
 * and load it by name, which adds the name hook, the extension check and the current palette. A
 * returned pixel block belongs to the caller, who frees it with TRACKED_FREE. The loader keeps the
 * last palette it read, so some checks depend on the order of loading.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "krx/core/alloc.h"
#include "krx/core/bytes.h"
#include "krx/gfx/color.h"
#include "pcx/pcx_writer.h"
#include "picture_fixture.h"
#include "shell/pcx.h"

namespace {

using picturetest::gameIndexOf;
using picturetest::gamePalette;

// Tests fill this by position, as in {2, 2, 2, 5, 8, 1, 100, 7}, so reordering the fields would
// silently change their cases. bytesPerLine is the stored length of a line and may exceed the
// width; the surplus is padding.
struct Header {
    int width = 1, height = 1;
    int bytesPerLine = 2;
    int version = 5;
    int bits = 8;
    int planes = 1;
    int xmin = 0, ymin = 0;
};

// A PCX file from a header, raw encoded data and an optional palette
// (marker byte included when given).
std::vector<u8> pcxFile(const Header& h, const std::vector<u8>& data, const u8* palette = nullptr,
                        u8 marker = 12) {
    ByteWriter w;
    w.u8v(10);
    w.u8v(static_cast<u8>(h.version));
    w.u8v(1);
    w.u8v(static_cast<u8>(h.bits));
    w.le16(static_cast<u16>(h.xmin));
    w.le16(static_cast<u16>(h.ymin));
    // The format stores the last column and row, not the size: width 4 from xmin 0 is written as
    // 3.
    w.le16(static_cast<u16>(h.xmin + h.width - 1));
    w.le16(static_cast<u16>(h.ymin + h.height - 1));
    w.le16(72);
    w.le16(72);
    for (int i = 0; i < 49; ++i) w.u8v(0);
    w.u8v(static_cast<u8>(h.planes));
    w.le16(static_cast<u16>(h.bytesPerLine));
    w.le16(1);
    for (int i = 0; i < 58; ++i) w.u8v(0);
    // Pixel data must start at byte 128. The parts add up as 4 + 8 + 4 + 49 + 1 + 2 + 2 + 58, so a
    // field added above must shorten one of the zero fills.
    EXPECT_EQ(w.size(), 128u);
    w.bytes(data.data(), data.size());
    // The palette goes last, which puts its marker 769 bytes before the end of the file, the place
    // where PCX readers look for it.
    if (palette) {
        w.u8v(marker);
        w.bytes(palette, 768);
    }
    return w.data();
}

std::vector<u8> rampPalette(int seed) {
    std::vector<u8> p(768);
    // Values wrap at 256. Seeds 1 and 2 give palettes that differ in every byte, so a comparison
    // tells them apart.
    for (int i = 0; i < 768; ++i) p[size_t(i)] = static_cast<u8>(i * 7 + seed);
    return p;
}

// Decodes and returns the pixels (empty when refused).
std::vector<u8> decode(const std::vector<u8>& file, int* w, int* h, u8* palette) {
    // Copies the block into a vector and frees it here, so callers need no clean-up. The size is
    // read only after success, as a refused file has no pixels.
    u8* block = pcxDecode(file, w, h, palette);
    if (!block) return {};
    std::vector<u8> pixels(block, block + size_t(*w) * size_t(*h));
    TRACKED_FREE(block);
    return pixels;
}

class PcxTest : public picturetest::PictureTest {};

// The data holds whole stored lines including padding, while pixels holds width times height bytes
// without it.
struct RunCase {
    const char* what;
    Header header;
    std::vector<u8> data;
    std::vector<u8> pixels;
};

TEST_F(PcxTest, EveryRunLengthCaseDecodes) {
    // A byte with both top bits set is a run whose length is in the low six bits: 0xC4, 9 gives
    // four nines. Runs count stored bytes, not pixels. In the line-end case 1, 0xC5, 6, 0xC2, 7
    // expands to 1 6 6 6 and 6 6 7 7, and dropping the fourth byte of each line leaves 1 6 6 6 6
    // 7.
    const RunCase cases[] = {
        {"literal bytes", {4, 1, 4}, {1, 2, 3, 0xBF}, {1, 2, 3, 0xBF}},
        {"a run fills a line", {4, 2, 4}, {0xC4, 9, 0xC4, 8}, {9, 9, 9, 9, 8, 8, 8, 8}},
        {"bytes from 0xC0 up are runs of one",
         {3, 1, 4},
         {0xC1, 0xC0, 0xC1, 0xFF, 0xC2, 7},
         {0xC0, 0xFF, 7}},
        {"a run of length 0 writes nothing", {3, 1, 4}, {0xC0, 5, 1, 0xC3, 2}, {1, 2, 2}},
        {"the longest run", {63, 1, 64}, {0xFF, 4, 0xC1, 0}, std::vector<u8>(63, 4)},
        {"an odd width drops the pad byte of every line",
         {3, 3, 4},
         {1, 2, 3, 0x3E, 4, 5, 6, 0x3E, 7, 8, 9, 0x3E},
         {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"a run crosses a line end", {3, 2, 4}, {1, 0xC5, 6, 0xC2, 7}, {1, 6, 6, 6, 6, 7}},
        {"a run crosses several lines", {2, 3, 2}, {0xC5, 3, 4}, {3, 3, 3, 3, 3, 4}},
        {"corners need not start at 0", {2, 2, 2, 5, 8, 1, 100, 7}, {1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.what);
        int w = 0, h = 0;
        std::vector<u8> pixels = decode(pcxFile(c.header, c.data), &w, &h, nullptr);
        EXPECT_EQ(w, c.header.width);
        EXPECT_EQ(h, c.header.height);
        EXPECT_EQ(pixels, c.pixels);
    }
}

TEST_F(PcxTest, PaletteOnlyFromVersion5WithItsMarker) {
    // Only with.pcx carries the first palette. The files whose palette must be ignored carry the
    // second, so using it by mistake would show up in the comparison.
    const std::vector<u8> first = rampPalette(1), second = rampPalette(2);
    const Header v5{2, 1, 2, 5}, v3{2, 1, 2, 3};
    put("with.pcx", pcxFile(v5, {1, 2}, first.data()));
    put("nomarker.pcx", pcxFile(v5, {1, 2}, second.data(), 11));
    put("v3.pcx", pcxFile(v3, {1, 2}, second.data()));
    put("none.pcx", pcxFile(v5, {1, 2}));

    int w, h;
    // The order matters: with.pcx has to load first, because the other three are checked for
    // leaving its palette in place.
    for (const char* name : {"with.pcx", "nomarker.pcx", "v3.pcx", "none.pcx"}) {
        SCOPED_TRACE(name);
        u8* pixels = pictureLoad(name, &w, &h);
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(pixels[0], 1);
        EXPECT_EQ(pixels[1], 2);
        TRACKED_FREE(pixels);
        // Only the first file carries a palette; the others leave it.
        EXPECT_EQ(0, std::memcmp(pictureGetPalette(), first.data(), 768));
    }
}

TEST_F(PcxTest, NamesGoThroughTheHookAndNeedThePcxExtension) {
    put("Pics/Panel.PCX", pcxFile({1, 1, 2}, {0xC2, 42}));
    int w, h;
    u8* pixels = pictureLoad("pics\\panel.pcx", &w, &h);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels[0], 42);
    TRACKED_FREE(pixels);

    // The contents are a valid PCX picture, so it is the name alone that gets this file refused.
    put("panel.bmp", pcxFile({1, 1, 2}, {0xC2, 42}));
    EXPECT_EQ(pictureLoad("panel.bmp", &w, &h), nullptr);
    EXPECT_EQ(pictureLoad("panel", &w, &h), nullptr);
    EXPECT_EQ(pictureLoad("missing.pcx", &w, &h), nullptr);

    // The string is static so that the returned pointer outlives the call. The hook acts before
    // the extension check: panel, refused above, becomes pics\panel.pcx and loads.
    pictureSetNameHook([](const char* name) -> const char* {
        static std::string path;
        path = std::string("pics\\") + name + ".pcx";
        return path.c_str();
    });
    pixels = pictureLoad("panel", &w, &h);
    ASSERT_NE(pixels, nullptr);
    TRACKED_FREE(pixels);
}

TEST_F(PcxTest, WriterOutputLoadsInEveryVariant) {
    // A fixed seed makes a failure repeatable, as the standard defines the sequence of mt19937.
    std::mt19937 rng(7);
    const std::pair<int, int> sizes[] = {{1, 1}, {7, 3}, {64, 5}, {129, 2}};
    for (auto [width, height] : sizes) {
        pcxwriter::Picture picture;
        picture.width = width;
        picture.height = height;
        // Nine neighbouring pixels share a value, and roughly one in five is replaced by a random
        // byte, so the encoder meets both runs and single bytes, some from 0xC0 up.
        for (int i = 0; i < width * height; ++i)
            picture.pixels.push_back(static_cast<u8>(rng() % 5 == 0 ? rng() : (i / 9) * 0x31));
        std::vector<u8> pal = rampPalette(width);
        std::memcpy(picture.palette, pal.data(), 768);
        // Bit 0 turns crossLines on and bit 1 turns evenLines off, so the four variants cover each
        // combination.
        for (int variant = 0; variant < 4; ++variant) {
            SCOPED_TRACE(testing::Message() << width << "x" << height << " variant " << variant);
            pcxwriter::Options options;
            options.crossLines = variant & 1;
            options.evenLines = !(variant & 2);
            // Has both top bits set, so wherever padding is written it must be stored as a run of
            // one; as a plain byte it would start a run of seven.
            options.padValue = 0xC7;
            std::string error;
            std::vector<u8> file = pcxwriter::encode(picture, options, &error);
            ASSERT_FALSE(file.empty()) << error;
            int w = 0, h = 0;
            u8 palette[768] = {};
            EXPECT_EQ(decode(file, &w, &h, palette), picture.pixels);
            EXPECT_EQ(0, std::memcmp(palette, picture.palette, 768));
        }
    }
}

TEST_F(PcxTest, RemappingOntoTheGamePalette) {
    // The picture's palette: colour 0 white (stays 0 all the same), then
    // colours that lie exactly on and near the game palette's cube.
    std::vector<u8> pal(768, 0);
    const int colours[][3] = {{255, 255, 255}, {255, 0, 0},  {0, 51, 102},
                              {250, 250, 5},   {20, 20, 20}, {104, 150, 200}};
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 3; ++k) pal[size_t(i) * 3 + k] = static_cast<u8>(colours[i][k]);
    put("remap.pcx", pcxFile({6, 1, 6}, {0, 1, 2, 3, 4, 5}, pal.data()));

    int w, h;
    u8* pixels = pictureLoadRemapped("remap.pcx", &w, &h);
    ASSERT_NE(pixels, nullptr);
    // Indices of the cube: 36 r + 6 g + b, components in steps of 51.
    EXPECT_EQ(pixels[0], 0);
    EXPECT_EQ(pixels[1], 180);  // pure red
    EXPECT_EQ(pixels[2], 8);    // (0, 1, 2)
    EXPECT_EQ(pixels[3], 210);  // yellow
    // The grey 20 is itself ramp entry 218, but the inverse map sees only the top five bits of
    // each component, so the expected index is taken from that map instead of being written out.
    EXPECT_EQ(pixels[4], gameIndexOf(20, 20, 20));
    EXPECT_GE(pixels[4], 216);  // nearest is a grey of the ramp
    EXPECT_EQ(pixels[5], 2 * 36 + 3 * 6 + 4);
    TRACKED_FREE(pixels);

    // The same through pictureRemap with the loaded palette.
    u8 again[6] = {0, 1, 2, 3, 4, 5};
    // Remaps the array in place; 3 by 2 covers its six pixels.
    pictureRemap(again, pictureGetPalette(), 3, 2);
    EXPECT_EQ(again[1], 180);
    EXPECT_EQ(again[0], 0);
}

TEST_F(PcxTest, DamagedFilesAreRefused) {
    const std::vector<u8> pal = rampPalette(3);
    struct Damage {
        const char* what;
        std::vector<u8> file;
    };
    // 3.6 billion pixels, more than a signed 32-bit int can count, against data that expands to 63
    // bytes.
    std::vector<u8> tooLarge = pcxFile({60000, 60000, 60000}, {0xFF, 1});
    const Damage damaged[] = {
        {"no header", {10, 5, 1, 8}},
        {"width above the line length", pcxFile({5, 1, 4}, {1, 2, 3, 4, 5})},
        {"four bits per pixel",
         [] {
             // Each of these headers is valid but for one field, so the refusal can be put down to
             // that field.
             Header h{2, 1, 2};
             h.bits = 4;
             return pcxFile(h, {1, 2});
         }()},
        {"three planes",
         [] {
             Header h{2, 1, 2};
             h.planes = 3;
             return pcxFile(h, {1, 2, 3, 4, 5, 6});
         }()},
        {"no bytes per line", pcxFile({2, 1, 0}, {1, 2})},
        {"corners the wrong way round", pcxFile({0, 1, 2}, {1, 2})},
        {"a size no data could fill", tooLarge},
        {"pixel data ends early", pcxFile({4, 4, 4}, {0xC8, 1, 2})},
        {"a run without its byte", pcxFile({4, 1, 4}, {1, 2, 0xC2})},
    };
    for (const Damage& d : damaged) {
        SCOPED_TRACE(d.what);
        // Start at -1 so that the zeros checked below must have been written by the refusing call.
        int w = -1, h = -1;
        EXPECT_EQ(pcxDecode(d.file, &w, &h, nullptr), nullptr);
        EXPECT_EQ(w, 0);
        EXPECT_EQ(h, 0);
    }
    // Every cut of a good file: refused while pixel data is missing, the
    // full picture once it is all there, never a read past the end.
    const std::vector<u8> good =
        pcxFile({5, 3, 6}, {1, 0xC7, 2, 3, 4, 5, 6, 7, 0xC4, 8, 9, 9}, pal.data());
    const std::vector<u8> expect = {1, 2, 2, 2, 2, 2, 2, 3, 4, 5, 7, 8, 8, 8, 8};
    for (size_t n = 0; n < good.size(); ++n) {
        std::vector<u8> cut(good.begin(), good.begin() + static_cast<long>(n));
        int w, h;
        std::vector<u8> pixels = decode(cut, &w, &h, nullptr);
        // The first eleven data bytes expand to 18, which is three stored lines of six; the last 9
        // is surplus. From 128 + 11 bytes on the picture is therefore complete, even when the cut
        // falls inside the palette.
        if (n < 128 + 11)
            EXPECT_TRUE(pixels.empty()) << n;
        else
            EXPECT_EQ(pixels, expect) << n;
    }
    // Random damage under the sanitizers.
    std::mt19937 rng(11);
    for (int i = 0; i < 400; ++i) {
        std::vector<u8> bad = good;
        // Positions may repeat, so up to four bytes change, in the header, the pixel data or the
        // palette.
        for (int k = 0; k < 4; ++k) bad[rng() % bad.size()] = static_cast<u8>(rng());
        int w, h;
        u8 palette[768];
        u8* pixels = pcxDecode(bad, &w, &h, palette);
        // Either outcome is accepted, since random damage can leave a readable picture; one that
        // decodes still has to be freed.
        if (pixels) {
            EXPECT_LE(w, 65535);
            TRACKED_FREE(pixels);
        }
    }
}

}  // namespace

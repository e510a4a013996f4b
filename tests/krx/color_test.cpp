/*
 * Tests the colour module, which turns a 256-entry palette into an inverse map and into tables for
 * shading, adding, multiplying and mixing colours. The tables are compared with an exhaustive
 * search or with formulas that go through the map, and the palette stack, fades, gamma and table
 * files are checked on top of that. The module's state is global: ColorTest records the palettes
 * the screen receives in g_screen through a hook, and ColorFileTest adds file hooks over a
 * temporary directory. After colorReset the file hooks have to be installed again before a file is
 * loaded.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host/files.h"
#include "host/headless/headless.h"
#include "krx/core/debug.h"
#include "krx/gfx/color.h"
#include "krx/gfx/screen.h"
#include "palette/palette_writer.h"
#include "support/debug_capture.h"
#include "support/reset_all.h"
#include "support/test_support.h"

namespace {

using Palette = std::vector<u8>;  // 768 bytes, 8-bit components

// The nearest valid entry of every cell by exhaustive search: the distance
// is the squared distance to the cell's centre, less the part of the
// colour's offset from its own cell centre that the map does not count.
std::vector<u8> bruteForceMap(const Palette& pal, const u8* exclude) {
    // The largest u32 lets the first valid entry win every cell. When all entries are excluded
    // nothing replaces the zeros in the map.
    std::vector<u32> best(kInverseMapSize, 0xFFFFFFFFu);
    std::vector<u8> map(kInverseMapSize, 0);
    for (int i = 0; i < 256; ++i) {
        if (exclude && exclude[i]) continue;
        const int c[3] = {pal[size_t(i) * 3], pal[size_t(i) * 3 + 1], pal[size_t(i) * 3 + 2]};
        int off[3];
        // The offset from the centre of the colour's own cell runs from -4 to 3. A component of 77
        // lies in cell 9, whose centre is 76, so its offset is 1.
        for (int k = 0; k < 3; ++k) off[k] = c[k] - 8 * (c[k] >> 3) - 4;
        // This is the part of the offset that still counts. The divisions are integer divisions on
        // each component, so they must stay separate: a red offset of 2 gives 4 / 9 = 0.
        const u32 home =
            u32(off[0] * off[0]) / 9 + u32(off[1] * off[1]) / 36 + u32(off[2] * off[2]);
        const int homeSquare = off[0] * off[0] + off[1] * off[1] + off[2] * off[2];
        for (int cell = 0; cell < kInverseMapSize; ++cell) {
            // A cell number holds five bits each of red, green and blue, red on top. Cell 1057 is
            // (1, 1, 1), with its centre at (12, 12, 12).
            const int p[3] = {8 * (cell >> 10) + 4, 8 * ((cell >> 5) & 31) + 4,
                              8 * (cell & 31) + 4};
            int square = 0;
            for (int k = 0; k < 3; ++k) square += (c[k] - p[k]) * (c[k] - p[k]);
            // No cell centre is nearer to a colour than that of its own cell, so the difference is
            // never negative and the cast cannot wrap.
            const u32 d = home + u32(square - homeSquare);
            // The strict comparison keeps the earlier entry on a tie, which gives duplicates the
            // lower index.
            if (d < best[size_t(cell)]) {
                best[size_t(cell)] = d;
                map[size_t(cell)] = static_cast<u8>(i);
            }
        }
    }
    return map;
}

// Both bounds are inclusive. The generator is seeded on each call, so equal arguments give equal
// palettes within one build.
Palette randomPalette(u32 seed, int lo = 0, int hi = 255) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> comp(lo, hi);
    Palette p(768);
    for (u8& c : p) c = static_cast<u8>(comp(rng));
    return p;
}

// Entries 0 to 215 are a 6 x 6 x 6 cube in steps of 51, with blue changing fastest: entry 43 is
// (51, 51, 51) and entry 215 is white. The last 40 entries are greys from 8 to 242.
Palette greyAndCube() {
    Palette p(768);
    for (int i = 0; i < 216; ++i) {
        p[size_t(i) * 3] = static_cast<u8>((i / 36) * 51);
        p[size_t(i) * 3 + 1] = static_cast<u8>((i / 6 % 6) * 51);
        p[size_t(i) * 3 + 2] = static_cast<u8>((i % 6) * 51);
    }
    for (int i = 216; i < 256; ++i)
        for (int k = 0; k < 3; ++k) p[size_t(i) * 3 + k] = static_cast<u8>((i - 216) * 6 + 8);
    return p;
}

Palette withDuplicates() {
    Palette p = randomPalette(5);
    // Each source index is below its target, and going upwards makes chains: 7 copies 3, then 15
    // copies 7, then 31 copies 15, so all of them hold the colour of entry 3.
    for (int i = 7; i < 256; i += 4) std::memcpy(&p[size_t(i) * 3], &p[size_t(i / 2) * 3], 3);
    std::memcpy(&p[7 * 3], &p[3 * 3], 3);
    return p;
}

Palette greyRamp() {
    Palette p(768);
    // Entry n is grey level n, so eight neighbouring entries share one cell of the map, for
    // example 8 to 15.
    for (int i = 0; i < 768; ++i) p[size_t(i)] = static_cast<u8>(i / 3);
    return p;
}

std::vector<Palette> g_screen;  // the screen's palette after each change
void recordScreenPalette() {
    const u8* shown = video_get_palette();
    // The bytes are copied, so each recorded step keeps its own colours when the palette changes
    // again.
    g_screen.emplace_back(shown, shown + 768);
}

// An 8-bit screen receives the palettes.
class ColorTest : public testsupport::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        testsupport::captureDebugOutput();
        ASSERT_EQ(video_mode_320x200(), 0);
        video_set_palette_hook(recordScreenPalette);
        // g_screen outlives a test, so it is emptied here. Clearing it last also drops whatever
        // the setup itself recorded.
        g_screen.clear();
    }
};

TEST_F(ColorTest, InverseMapEqualsExhaustiveSearch) {
    // Entry 0 is among the excluded ones. A map that falls back to 0 for a cell it missed would
    // then differ from the search.
    u8 everyThird[256] = {};
    for (int i = 0; i < 256; i += 3) everyThird[i] = 1;
    u8 allButTwo[256];
    std::memset(allButTwo, 1, sizeof allButTwo);
    // With only entries 40 and 200 left, each cell has to be reached from one of two colours,
    // however far away they are.
    allButTwo[40] = allButTwo[200] = 0;
    struct Case {
        const char* name;
        Palette palette;
        const u8* exclude;
    };
    const Case cases[] = {
        {"random", randomPalette(1), nullptr},
        {"duplicates", withDuplicates(), nullptr},
        {"grey ramp", greyRamp(), nullptr},
        {"cube and greys", greyAndCube(), nullptr},
        {"clustered", randomPalette(2, 96, 140), nullptr},
        {"random, every third excluded", randomPalette(3), everyThird},
        {"two entries", randomPalette(4), allButTwo},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(color_build_inverse_map(c.palette.data(), c.exclude), 0);
        const std::vector<u8> expected = bruteForceMap(c.palette, c.exclude);
        // Differences are counted, so a wrong map gives one failure for its case and not one for
        // each cell.
        int differences = 0;
        for (int i = 0; i < kInverseMapSize; ++i)
            differences += color_inverse_map[i] != expected[size_t(i)];
        EXPECT_EQ(differences, 0) << c.name;
        for (int i = 0; i < 256; ++i) {
            const bool valid = !(c.exclude && c.exclude[i]);
            EXPECT_EQ(color_valid[i], valid ? 1 : 0) << c.name << " entry " << i;
            // The colour stored for an excluded entry is not checked, because the build leaves it
            // as it was.
            if (!valid) continue;
            // The table palette holds 6-bit components, so 255 is stored as 63.
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(color_table_palette[i * 3 + k], c.palette[size_t(i) * 3 + k] >> 2);
        }
    }
}

TEST_F(ColorTest, DuplicateEntriesMapToTheLowerIndex) {
    const Palette p = withDuplicates();
    ASSERT_EQ(color_build_inverse_map(p.data(), nullptr), 0);
    // Bytes 9 to 11 are the colour of entry 3, which entry 7 shares. Both are equally far from
    // this cell, and the lower index has to win.
    const int cell = ((p[9] >> 3) << 10) | ((p[10] >> 3) << 5) | (p[11] >> 3);
    EXPECT_EQ(color_inverse_map[cell], 3);
}

TEST_F(ColorTest, EverythingExcluded) {
    const Palette p = randomPalette(8);
    // The map starts full of 9s, so the zeros checked below must come from the build and not from
    // an earlier state.
    std::memset(color_inverse_map, 9, kInverseMapSize);
    u8 all[256];
    std::memset(all, 1, sizeof all);
    ASSERT_EQ(color_build_inverse_map(p.data(), all), 0);
    for (int i = 0; i < kInverseMapSize; ++i) ASSERT_EQ(color_inverse_map[i], 0);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(color_valid[i], 0);
}

// 5-bit components of a table entry.
struct Rgb5 {
    int r, g, b;
};
// Table components have 6 bits, and dropping the lowest gives the 5 bits that the map is indexed
// by: 63 becomes 31.
Rgb5 rgb5(int i) {
    return {color_table_palette[i * 3] >> 1, color_table_palette[i * 3 + 1] >> 1,
            color_table_palette[i * 3 + 2] >> 1};
}
// Each component must be within 0 to 31. A larger one would spill into the bits of its neighbour,
// as nothing is clamped here.
int lookup(int r, int g, int b) { return color_inverse_map[(r << 10) | (g << 5) | b]; }

TEST_F(ColorTest, DerivedTables) {
    Palette p = greyAndCube();
    p[255 * 3] = p[255 * 3 + 1] = p[255 * 3 + 2] = 255;  // white at 255
    u8 exclude[256] = {};
    exclude[17] = 1;
    ASSERT_EQ(color_build_inverse_map(p.data(), exclude), 0);

    for (int c : {0, 43, 129, 215, 255}) {
        const Rgb5 e = rgb5(c);
        // Columns 0 to 127 run from black up to just below the colour, and columns 128 to 255 from
        // the colour itself towards white. Neither half reaches its far end: a component of 31
        // gives (127 * 31) >> 7 = 30 in column 127, and a component of 0 gives 30 in column 255.
        for (int k = 0; k < 128; ++k) {
            ASSERT_EQ(color_intensity_table[c][k],
                      lookup((k * e.r) >> 7, (k * e.g) >> 7, (k * e.b) >> 7));
            ASSERT_EQ(color_intensity_table[c][128 + k],
                      lookup(e.r + ((k * (31 - e.r)) >> 7), e.g + ((k * (31 - e.g)) >> 7),
                             e.b + ((k * (31 - e.b)) >> 7)));
        }
    }
    // The row of an excluded entry is all zeros.
    for (int k = 0; k < 256; ++k) EXPECT_EQ(color_intensity_table[17][k], 0);

    // White added to itself is white lightened by the overflow.
    const int base = lookup(31, 31, 31);
    // 31 + 31 passes the top by 31, and column 159 is 128 + 31.
    EXPECT_EQ(color_add_table[255][255], color_intensity_table[base][159]);
    // Multiplying by white darkens by 31/32.
    for (int a : {1, 50, 100, 200}) {
        const Rgb5 e = rgb5(a);
        // White is 31 in five bits while the shift divides by 32. Entry 200 is (31, 19, 12) and
        // comes out as (30, 18, 11).
        EXPECT_EQ(color_multiply_table[a][255],
                  lookup((e.r * 31) >> 5, (e.g * 31) >> 5, (e.b * 31) >> 5));
    }
    // A small sum stays below the overflow.
    const Rgb5 x = rgb5(1), y = rgb5(6);
    EXPECT_EQ(color_add_table[1][6], lookup(x.r + y.r, x.g + y.g, x.b + y.b));
    // An entry that is not valid copies the other colour.
    for (int b : {0, 5, 255}) {
        EXPECT_EQ(color_add_table[17][b], b);
        EXPECT_EQ(color_add_table[b][17], b);
        EXPECT_EQ(color_multiply_table[17][b], b);
        EXPECT_EQ(color_multiply_table[b][17], b);
    }
    EXPECT_EQ(color_add_table[17][17], 17);
    EXPECT_EQ(color_blend(3, 4), color_multiply_table[3][4]);
    EXPECT_EQ(color_add(3, 4), color_add_table[3][4]);
    // Level 65536 reads column 128, the first of the lighter half, where nothing has been added to
    // the colour yet.
    EXPECT_EQ(color_intensity(65536, 50), color_intensity_table[50][128]);
    EXPECT_EQ(color_index_to_rgb15(200), (rgb5(200).r << 10) | (rgb5(200).g << 5) | rgb5(200).b);
}

// Setting the table palette copies it whole and marks every entry valid,
// without rebuilding the derived tables; the single lookups read it back.
TEST_F(ColorTest, TheTablePaletteIsSetWholeAndReadBackByEntry) {
    u8 exclude[256] = {};
    exclude[9] = 1;
    ASSERT_EQ(color_build_inverse_map(greyAndCube().data(), exclude), 0);
    EXPECT_EQ(color_is_valid(9), 0);
    EXPECT_EQ(color_is_valid(10), 1);
    // The map is kept to show that the call below leaves it as it was, even though it no longer
    // matches the new table palette.
    const std::vector<u8> mapBefore(color_inverse_map, color_inverse_map + kInverseMapSize);

    Palette table(768);
    // Neighbouring components differ by 5 modulo 64, so reading the wrong component or the wrong
    // entry gives a different value. Entry 7 is (41, 46, 51).
    for (int i = 0; i < 768; ++i) table[size_t(i)] = static_cast<u8>((i * 5) % 64);  // 6-bit
    color_set_table_palette(table.data());
    for (int i = 0; i < 256; ++i) ASSERT_EQ(color_is_valid(i), 1) << i;
    EXPECT_EQ(std::vector<u8>(color_inverse_map, color_inverse_map + kInverseMapSize), mapBefore);

    struct Case {
        const char* what;
        int index;
        int entry;  // the entry read
    };
    const Case cases[] = {
        {"the first entry", 0, 0},
        {"an entry that was excluded", 9, 9},
        {"the last entry", 255, 255},
        {"an index above 255 wraps", 256 + 7, 7},
    };
    for (const Case& c : cases) {
        // No component can be -1, so an output that was not written shows up.
        int r = -1, g = -1, b = -1;
        color_get_table_rgb(c.index, &r, &g, &b);
        EXPECT_EQ(r, table[size_t(c.entry) * 3]) << c.what;
        EXPECT_EQ(g, table[size_t(c.entry) * 3 + 1]) << c.what;
        EXPECT_EQ(b, table[size_t(c.entry) * 3 + 2]) << c.what;
        EXPECT_EQ(color_is_valid(c.index), 1) << c.what;
    }
    int g = -1;
    color_get_table_rgb(3, nullptr, &g, nullptr);  // any output may be left out
    // Green of entry 3 is byte 3 * 3 + 1 = 10, which holds 50.
    EXPECT_EQ(g, table[10]);
    // An index above 255 is not wrapped here, unlike in the lookups above: 300 stays 300.
    for (int c : {0, 1, 128, 255, 300}) EXPECT_EQ(color_identity(c), c);
}

TEST_F(ColorTest, MixTables) {
    const Palette p = greyAndCube();
    ASSERT_EQ(color_build_inverse_map(p.data(), nullptr), 0);
    const int c = 100;
    // The table has 16 rows of 256. Rows 0 to 7 mix colour c in sevenths into the column's colour,
    // and rows 8 to 15 take shades of c alone from the intensity table.
    u8* table = color_get_mix_table(c);
    ASSERT_NE(table, nullptr);
    const Rgb5 e = rgb5(c);
    // These are steps of 128 / 7 above 127, rounded up: step 4 is 200.14 and gives 201.
    const int columns[8] = {127, 146, 164, 182, 201, 219, 237, 255};
    for (int k = 0; k < 256; ++k) {
        // Row 0 keeps the index itself and does not go through the map. Entries 43 and 223 share a
        // cell, so a lookup could not return both.
        EXPECT_EQ(table[k], k);
        EXPECT_EQ(table[7 * 256 + k], lookup(e.r, e.g, e.b));
        const Rgb5 f = rgb5(k);
        EXPECT_EQ(table[3 * 256 + k], lookup((3 * e.r + 4 * f.r) / 7, (3 * e.g + 4 * f.g) / 7,
                                             (3 * e.b + 4 * f.b) / 7));
        for (int n = 8; n < 16; ++n)
            EXPECT_EQ(table[n * 256 + k], color_intensity_table[c][columns[n - 8]]);
    }
    // The module keeps its own reference: freeing leaves the table, and a
    // second request returns it as it is, without building it again.
    EXPECT_EQ(colorMixTableReferences(c), 1);
    color_free_mix_table(c);
    EXPECT_EQ(colorMixTableReferences(c), 0);
    // 77 is a mark that a rebuild would overwrite, since row 0 holds 5 in this place.
    table[5] = 77;
    EXPECT_EQ(color_get_mix_table(c), table);
    EXPECT_EQ(table[5], 77);
    EXPECT_EQ(colorMixTableReferences(c), 1);
    EXPECT_EQ(colorMixTableReferences(c + 1), 0);  // none taken
    // A new palette rebuilds every existing mix table.
    ASSERT_EQ(color_build_inverse_map(greyRamp().data(), nullptr), 0);
    EXPECT_EQ(table[5], 5);
}

// The hooks are plain functions without a context argument, so their counts live in globals, which
// the test sets to zero before use.
int g_allocs = 0, g_frees = 0;
void* countingMalloc(size_t n) {
    ++g_allocs;
    return std::malloc(n);
}
void countingFree(void* p) {
    ++g_frees;
    std::free(p);
}

TEST_F(ColorTest, ExitReleasesTheModulesReference) {
    g_allocs = g_frees = 0;
    // The hooks go in before the first table is requested, so both allocations are counted.
    color_set_alloc_hooks(countingMalloc, nullptr, countingFree);
    color_get_mix_table(4);
    color_get_mix_table(9);
    color_free_mix_table(9);
    EXPECT_EQ(g_allocs, 2);
    color_exit();  // 9 is freed; 4 is still held by its caller
    EXPECT_EQ(g_frees, 1);
    // The caller's reference is the last one on table 4. Giving it back frees the table even
    // though color_exit has already run.
    color_free_mix_table(4);
    EXPECT_EQ(g_frees, 2);
}

TEST_F(ColorTest, PaletteStack) {
    const Palette first = randomPalette(11), second = greyRamp();
    ASSERT_EQ(color_build_inverse_map(first.data(), nullptr), 0);
    // These copies are what the pops must restore. They are taken before the pushes, and nothing
    // changes the tables until the stack is full.
    std::vector<u8> savedMap(color_inverse_map, color_inverse_map + kInverseMapSize);
    std::vector<u8> savedAdd(&color_add_table[0][0], &color_add_table[0][0] + 65536);
    std::vector<u8> savedIntensity(&color_intensity_table[0][0],
                                   &color_intensity_table[0][0] + 65536);
    for (int i = 0; i < kPaletteStackDepth; ++i) ASSERT_EQ(color_push_palette(), 1) << i;
    EXPECT_EQ(color_push_palette(), 0);
    // Messages are compared exactly: the overflow text ends in a newline and the underflow text
    // further down does not.
    EXPECT_STREQ(color_get_error(), "color.c: colorpalettestack overflow\n");

    // Excluding entry 0 makes the validity flags differ as well, so the pops have to restore them
    // along with the tables.
    u8 exclude[256] = {};
    exclude[0] = 1;
    ASSERT_EQ(color_build_inverse_map(second.data(), exclude), 0);
    ASSERT_EQ(color_valid[0], 0);
    for (int i = 0; i < kPaletteStackDepth; ++i) ASSERT_EQ(color_pop_palette(), 1) << i;
    EXPECT_EQ(std::vector<u8>(color_inverse_map, color_inverse_map + kInverseMapSize), savedMap);
    EXPECT_EQ(std::vector<u8>(&color_add_table[0][0], &color_add_table[0][0] + 65536), savedAdd);
    EXPECT_EQ(std::vector<u8>(&color_intensity_table[0][0], &color_intensity_table[0][0] + 65536),
              savedIntensity);
    EXPECT_EQ(color_valid[0], 1);
    EXPECT_EQ(color_pop_palette(), 0);
    EXPECT_STREQ(color_get_error(), "color.c: colorpalettestack underflow");
    EXPECT_TRUE(g_screen.empty());  // the screen palette is the caller's business
}

// The tables a colour table file brought come back as they were, not as a
// rebuild would make them.
TEST_F(ColorTest, PoppingGivesBackTheTablesOfAFile) {
    ASSERT_EQ(color_build_inverse_map(randomPalette(5).data(), nullptr), 0);
    // The encoded file also serves as a full copy of the state for comparison. Only the bytes from
    // kColorFileTablesOffset on are replaced, so the palette stays valid.
    std::vector<u8> file = colorEncodeTableFile(true);
    for (size_t i = kColorFileTablesOffset; i < file.size(); ++i)
        file[i] = static_cast<u8>(i * 7 + 3);  // nothing a rebuild makes
    ASSERT_TRUE(colorApplyTableFile(file));
    const std::vector<u8> before = colorEncodeTableFile(true);
    ASSERT_EQ(color_push_palette(), 1);
    ASSERT_EQ(color_build_inverse_map(greyRamp().data(), nullptr), 0);
    // If the new palette had left the state unchanged, the last check would pass even without a
    // working pop.
    ASSERT_NE(colorEncodeTableFile(true), before);
    ASSERT_EQ(color_pop_palette(), 1);
    EXPECT_EQ(colorEncodeTableFile(true), before);
}

// A byte of any table that differs from what a rebuild makes comes back.
TEST_F(ColorTest, PoppingGivesBackAChangedTableByte) {
    u8* const tables[] = {&color_intensity_table[0][0], &color_add_table[0][0],
                          &color_multiply_table[0][0]};
    for (u8* table : tables) {
        ASSERT_EQ(color_build_inverse_map(randomPalette(9).data(), nullptr), 0);
        // Byte 300 is row 1, column 44. The cast wraps 255 to 0, so the new value differs from the
        // old one in every case.
        table[300] = static_cast<u8>(table[300] + 1);
        const std::vector<u8> before = colorEncodeTableFile(true);
        ASSERT_EQ(color_push_palette(), 1);
        ASSERT_EQ(color_build_inverse_map(greyRamp().data(), nullptr), 0);
        ASSERT_EQ(color_pop_palette(), 1);
        EXPECT_EQ(colorEncodeTableFile(true), before) << table - tables[0];
    }
}

TEST_F(ColorTest, FadesReachTheirTarget) {
    Palette from(768), to(768);
    for (int i = 0; i < 768; ++i) {
        from[size_t(i)] = static_cast<u8>(i % 64);
        to[size_t(i)] = static_cast<u8>(63 - i % 64);
    }
    // A gamma of 1.0 sends components to the screen unchanged, so the recorded palettes can be
    // compared with the inputs directly.
    color_set_gamma(1.0);
    g_screen.clear();
    color_fade_palette(from.data(), to.data(), 4);
    // Four steps show five palettes, because the starting palette is shown as step 0.
    ASSERT_EQ(g_screen.size(), 5u);
    EXPECT_EQ(g_screen[0], from);
    // Step 1 of 4 at component 0: 0 + 63 * 1 / 4.
    EXPECT_EQ(g_screen[1][0], 15);
    // Component 1 goes from 1 to 62: 61 * 3 / 4 is 45 in integers, so step 3 shows 46.
    EXPECT_EQ(g_screen[3][1], 1 + (62 - 1) * 3 / 4);
    EXPECT_EQ(g_screen[4], to);
    EXPECT_EQ(Palette(color_get_palette(), color_get_palette() + 768), to);

    // No steps: the target at once. Fading from the current palette works.
    g_screen.clear();
    color_fade_palette(color_get_palette(), from.data(), 0);
    ASSERT_EQ(g_screen.size(), 1u);
    EXPECT_EQ(g_screen[0], from);
    g_screen.clear();
    // The source is the module's own current palette, which the fade changes as it goes. Later
    // steps must still start from the original colours for the middle of the fade to come out
    // right.
    color_fade_palette(color_get_palette(), to.data(), 2);
    ASSERT_EQ(g_screen.size(), 3u);
    EXPECT_EQ(g_screen[0], from);
    EXPECT_EQ(g_screen[2], to);
}

TEST_F(ColorTest, GammaAndPaletteSetters) {
    color_set_gamma(1.0);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(color_gamma_table[i], i);
    color_set_gamma(2.0);
    EXPECT_EQ(color_get_gamma(), 2.0);
    // At gamma 2.0 the value 7 becomes 7 * 7 = 49, while 8 would become 64 and is held at 63, the
    // top of the 6-bit range.
    EXPECT_EQ(color_gamma_table[7], 49);
    EXPECT_EQ(color_gamma_table[8], 63);

    Palette p(768, 7);
    g_screen.clear();
    color_set_palette(p.data());
    ASSERT_EQ(g_screen.size(), 1u);
    EXPECT_EQ(g_screen[0][0], 49);         // through gamma
    EXPECT_EQ(color_get_palette()[0], 7);  // kept as given

    // Ranges and single entries; indices out of range change nothing.
    color_set_gamma(1.0);
    g_screen.clear();
    const u8 entries[6] = {1, 2, 3, 4, 5, 6};
    // Both ends of a range are included, so 254 to 255 takes all six bytes. The next two calls
    // have one end outside 0 to 255 and are refused whole, without a screen update.
    color_set_palette_range(entries, 254, 255);
    color_set_palette_range(entries, 255, 256);
    color_set_palette_range(entries, -1, 0);
    ASSERT_EQ(g_screen.size(), 1u);
    EXPECT_EQ(Palette(g_screen[0].begin() + 254 * 3, g_screen[0].end()),
              Palette(entries, entries + 6));
    // The other entries are sent again through the new gamma, so 7 appears as 7 and no longer as
    // 49.
    EXPECT_EQ(g_screen[0][253 * 3], 7);  // the rest as before
    color_set_palette_entry(3, 60, 61, 62);
    color_set_palette_entry(256, 1, 1, 1);
    ASSERT_EQ(g_screen.size(), 2u);
    EXPECT_EQ(Palette(g_screen[1].begin() + 3 * 3, g_screen[1].begin() + 4 * 3),
              (Palette{60, 61, 62}));
    // A single entry is set on top of the earlier range, which must still be there.
    EXPECT_EQ(Palette(g_screen[1].begin() + 254 * 3, g_screen[1].end()),
              Palette(entries, entries + 6));
    EXPECT_EQ(color_get_palette()[254 * 3 + 5], 6);
    EXPECT_EQ(color_get_palette()[3 * 3 + 2], 62);
    color_set_black_palette();
    EXPECT_EQ(color_get_palette()[3 * 3 + 2], 0);
}

// File hooks over the host's files, handles from a small table.
std::vector<std::FILE*> g_files;
int hookOpen(const char* name, int flags) {
    if (flags != kColorOpenReadBinary) return -1;
    std::FILE* f = host::openFile(name, "rb");
    if (!f) return -1;
    g_files.push_back(f);
    return static_cast<int>(g_files.size() - 1);
}
int hookRead(int handle, void* buffer, int count) {
    // At the end of the file this returns fewer bytes than asked for, or 0, which is how the
    // loader can notice a short file.
    return static_cast<int>(
        std::fread(buffer, 1, static_cast<size_t>(count), g_files[size_t(handle)]));
}
void hookClose(int handle) {
    std::fclose(g_files[size_t(handle)]);
    g_files[size_t(handle)] = nullptr;
}

class ColorFileTest : public ColorTest {
protected:
    void SetUp() override {
        ColorTest::SetUp();
        // The tests use relative names, so the current directory has to be the temporary one
        // before a file is opened.
        ASSERT_TRUE(host::process().setCurrentDirectory(dir.path()));
        color_set_file_hooks(hookOpen, hookRead, hookClose);
    }
    void TearDown() override {
        for (std::FILE* f : g_files) EXPECT_EQ(f, nullptr) << "file left open";
        g_files.clear();
        ColorTest::TearDown();
    }
    // Collects the map, table palette, validity flags and the three 256 x 256 tables. Mix tables
    // and the screen palette are not part of it.
    std::vector<u8> snapshot() {
        std::vector<u8> s(color_inverse_map, color_inverse_map + kInverseMapSize);
        s.insert(s.end(), color_table_palette, color_table_palette + 768);
        s.insert(s.end(), color_valid, color_valid + 256);
        s.insert(s.end(), &color_intensity_table[0][0], &color_intensity_table[0][0] + 65536);
        s.insert(s.end(), &color_add_table[0][0], &color_add_table[0][0] + 65536);
        s.insert(s.end(), &color_multiply_table[0][0], &color_multiply_table[0][0] + 65536);
        return s;
    }
    testsupport::TempDir dir;
};

TEST_F(ColorFileTest, WrittenTablesLoadBackExactly) {
    u8 exclude[256] = {};
    exclude[9] = 1;
    const Palette p = randomPalette(21);
    for (bool withTables : {true, false}) {
        const std::vector<u8> file = palettewriter::buildTableFile(p.data(), exclude, withTables);
        ASSERT_EQ(file.size(), withTables ? kColorFileFullSize : kColorFilePlainSize);
        // 64 is above the 6-bit range, which is how a file marks an entry as blank.
        EXPECT_EQ(file[9 * 3], 64);  // the excluded entry is blank
        // buildTableFile leaves its result in the module's tables, so the state right after it is
        // what loading must reproduce, whether the tables are read from the file or computed.
        const std::vector<u8> built = snapshot();
        dir.write("Color.PAL", file);
        // The reset clears the tables, so the comparison below sees only what the file brought. It
        // also drops the file hooks.
        colorReset();
        color_set_file_hooks(hookOpen, hookRead, hookClose);
        ASSERT_EQ(color_load_table("color.pal"), 1);
        // The excluded entry reads back as black, which the builder left alone.
        std::vector<u8> loaded = snapshot();
        EXPECT_EQ(color_valid[9], 0);
        EXPECT_EQ(color_table_palette[27], 0);
        EXPECT_EQ(loaded, built) << (withTables ? "with" : "without") << " tables";
        colorReset();
        color_set_file_hooks(hookOpen, hookRead, hookClose);
        ASSERT_EQ(color_build_inverse_map(p.data(), exclude), 0);
        // Prepares the next pass: a build does not touch the colour of an excluded entry, so entry
        // 9 has to be black already when the next snapshot is taken.
        color_table_palette[27] = color_table_palette[28] = color_table_palette[29] = 0;
    }
}

TEST_F(ColorFileTest, ShortOrDamagedFilesAreRefused) {
    ASSERT_EQ(color_build_inverse_map(randomPalette(30).data(), nullptr), 0);
    const std::vector<u8> full = colorEncodeTableFile(true);
    // The current palette differs from the one in the file, so even a partly applied file would
    // change the snapshot.
    ASSERT_EQ(color_build_inverse_map(greyRamp().data(), nullptr), 0);
    const std::vector<u8> before = snapshot();
    // The cuts fall inside the palette, at its end, inside the tag and inside the tables. A cut at
    // kColorFileTagOffset itself is not listed, because a file without tables ends there and
    // loads.
    const size_t cuts[] = {0,
                           10,
                           767,
                           768,
                           kColorFileTagOffset - 1,
                           kColorFileTagOffset + 1,
                           kColorFileTagOffset + 3,
                           kColorFileTablesOffset,
                           kColorFileTablesOffset + 65536,
                           kColorFileFullSize - 1};
    for (size_t cut : cuts) {
        dir.write("bad.pal", std::vector<u8>(full.begin(), full.begin() + long(cut)));
        // The log is emptied for each cut, so the count below shows one message per refused file.
        testsupport::clearDebugLog();
        EXPECT_EQ(color_load_table("bad.pal"), 0) << cut;
        EXPECT_STREQ(color_get_error(), "color.c: color table damaged\n");
        EXPECT_EQ(testsupport::debugMessageCount(), 1);
        ASSERT_EQ(snapshot(), before) << "changed by a file of " << cut << " bytes";
    }
}

TEST_F(ColorFileTest, BlankEntriesAndOtherTags) {
    ASSERT_EQ(color_build_inverse_map(greyRamp().data(), nullptr), 0);
    std::vector<u8> file = colorEncodeTableFile(false);
    // One component above 63 is enough to blank the whole entry. Entry 5 would otherwise read 1
    // for each component, since 5 >> 2 is 1.
    file[5 * 3] = 64;                                        // red above 63
    file[6 * 3 + 2] = 200;                                   // blue above 63
    file.insert(file.end(), {'X', 'Y', 'Z', 'W', 1, 2, 3});  // not the tag: tables computed
    dir.write("tag.pal", file);
    ASSERT_EQ(color_load_table("tag.pal"), 1);
    for (int i : {5, 6}) {
        EXPECT_EQ(color_valid[i], 0);
        EXPECT_EQ(color_table_palette[i * 3], 0);
        EXPECT_EQ(color_table_palette[i * 3 + 2], 0);
        EXPECT_EQ(color_add_table[i][40], 40);
        EXPECT_EQ(color_multiply_table[40][i], 40);
    }
    EXPECT_EQ(color_valid[7], 1);
}

TEST_F(ColorFileTest, MissingFileAndLoadHook) {
    ASSERT_EQ(color_build_inverse_map(greyRamp().data(), nullptr), 0);
    const std::vector<u8> before = snapshot();
    EXPECT_EQ(color_load_table("none.pal"), 0);
    EXPECT_STREQ(color_get_error(), "color.c: color table not found\n");
    EXPECT_EQ(snapshot(), before);

    dir.write("PAL/real.pal", colorEncodeTableFile(false));
    // The name the hook returns replaces the requested one, and it is found despite its backslash
    // and different case.
    color_set_load_hook([](const char*) { return "pal\\REAL.PAL"; });
    EXPECT_EQ(color_load_table("anything"), 1);
}

TEST_F(ColorFileTest, InitLoadsColorPalOnce) {
    EXPECT_EQ(color_init(), 0);  // no colour table yet
    EXPECT_STREQ(color_get_error(), "color.c: color table not found\n");
    color_exit();

    dir.write("color.pal", palettewriter::buildTableFile(greyAndCube().data(), nullptr, true));
    colorReset();
    color_set_file_hooks(hookOpen, hookRead, hookClose);
    g_screen.clear();
    EXPECT_EQ(color_init(), 1);
    // Palettes recorded by the second color_init call would raise this count, so the same number
    // is checked again after it.
    ASSERT_EQ(g_screen.size(), 2u);  // black first, then the table palette
    EXPECT_EQ(g_screen[0], Palette(768, 0));
    EXPECT_EQ(g_screen[1], Palette(color_table_palette, color_table_palette + 768));
    EXPECT_EQ(color_table_palette[215 * 3], 255 >> 2);
    EXPECT_EQ(color_init(), 1);
    EXPECT_EQ(g_screen.size(), 2u);
}

}  // namespace

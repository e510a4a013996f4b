/*
 * Prepares the surroundings of the picture tests: a temporary game directory opened as the
 * database, and colour tables built from a known palette whose indices can be worked out by hand.
 */
#include "picture_fixture.h"

#include "host/process.h"
#include "krx/files/db.h"
#include "krx/gfx/color.h"
#include "support/debug_capture.h"

namespace picturetest {

std::string& PictureTest::log = testsupport::debugLog();

std::vector<u8> gamePalette() {
    std::vector<u8> p(768);
    for (int i = 0; i < 216; ++i) {
        p[size_t(i) * 3] = static_cast<u8>((i / 36) * 51);
        p[size_t(i) * 3 + 1] = static_cast<u8>((i / 6 % 6) * 51);
        p[size_t(i) * 3 + 2] = static_cast<u8>((i % 6) * 51);
    }
    for (int i = 216; i < 256; ++i) {
        // Greys run from 8 in steps of 6 up to 242 at entry 255.
        u8 v = static_cast<u8>(8 + (i - 216) * 6);
        p[size_t(i) * 3] = p[size_t(i) * 3 + 1] = p[size_t(i) * 3 + 2] = v;
    }
    return p;
}

int gameIndexOf(int r, int g, int b) {
    // The key packs the top five bits of each component: 20, 20, 20 becomes 2, 2, 2, or 2048 + 64
    // + 2 = 2114.
    return color_inverse_map[((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)];
}

void PictureTest::SetUp() {
    ModuleTest::SetUp();
    testsupport::captureDebugOutput();
    ASSERT_TRUE(host::process().setCurrentDirectory(dir.path()));
    ASSERT_GT(db_open_database(nullptr, nullptr, ""), 0);
    useGamePalette(gamePalette());
}

void PictureTest::TearDown() { ModuleTest::TearDown(); }

void PictureTest::put(const std::string& name, const std::vector<u8>& bytes) {
    dir.write(name, bytes);
}
void PictureTest::put(const std::string& name, const std::string& text) { dir.write(name, text); }

void PictureTest::useGamePalette(const std::vector<u8>& palette8) {
    // Must succeed before the table palette is fetched below. A failure returns from this helper
    // only, not from its caller.
    ASSERT_EQ(color_build_inverse_map(palette8.data(), nullptr), 0);
    color_set_palette(color_get_table_palette());
}

}  // namespace picturetest

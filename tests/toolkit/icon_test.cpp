// The icon manager: loading, remapping after a palette change, freeing,
// leftovers at close and the name patterns.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine3d/lib3d.h"
#include "engine3d/sprite3d.h"
#include "krx/core/alloc.h"
#include "krx/gfx/color.h"
#include "pcx/pcx_writer.h"
#include "shell/pcx.h"
#include "shell/picture_fixture.h"
#include "toolkit/icon.h"

namespace {

// These three adapters hand the 3D library's allocations to the tracked allocator, so
// trackedGetTotal() counts them too and a block made on one side can be released on the other.
void* allocHook(size_t size, const char* file, int line) { return trackedMalloc(size, file, line); }
void* reallocHook(void* block, size_t size, const char* file, int line) {
    return trackedRealloc(block, size, file, line);
}
void freeHook(void* block, const char* file, int line) {
    // A null block is dropped here, as free() does, and never reaches trackedFree.
    if (block) trackedFree(block, file, line);
}

class IconTest : public picturetest::PictureTest {
protected:
    void SetUp() override {
        PictureTest::SetUp();
        // The icon list is shared by the whole process, so it is emptied before and after each
        // test. Otherwise an icon left by a failed test would upset the iconCount() checks of the
        // next one.
        iconReset();
        // As in the game: the sprite frees the pictures the loader made.
        lib3dSetAllocHooks(allocHook, reallocHook, freeHook);
    }
    void TearDown() override {
        iconReset();
        PictureTest::TearDown();
    }
    // A 4 x 2 picture in its own palette: index i is the colour (i * 40, 0, 255 - i * 40).
    std::vector<u8> icon(const std::string& file) {
        pcxwriter::Picture p;
        p.width = 4;
        p.height = 2;
        p.pixels = {0, 1, 2, 3, 4, 5, 6, 1};
        // The clamps make the colours from index 7 up identical: 7 * 40 = 280 becomes 255, and 255
        // - 280 becomes 0. The pixels use only indices 0 to 6, whose colours all differ (6 gives
        // 240, 0, 15).
        for (int i = 0; i < 256; ++i) {
            p.palette[i * 3] = static_cast<u8>(std::min(255, i * 40));
            p.palette[i * 3 + 2] = static_cast<u8>(std::max(0, 255 - i * 40));
        }
        std::string error;
        put(file, pcxwriter::encode(p, {}, &error));
        // Kept for remapped(), which needs the palette of the picture written last to work out the
        // expected pixels.
        palette.assign(p.palette, p.palette + 768);
        return p.pixels;
    }
    // Takes the pixels by value, so the caller's pristine copy survives. The result depends on the
    // game palette in force at the time of the call, which is why the same pixels give two
    // different answers in the palette test.
    std::vector<u8> remapped(std::vector<u8> pixels) {
        pictureRemap(pixels.data(), palette.data(), 4, 2);
        return pixels;
    }
    std::vector<u8> frame(Sprite3D* s) {
        return std::vector<u8>(s->frames[0].image, s->frames[0].image + 8);
    }
    std::vector<u8> palette;
};

TEST_F(IconTest, APaletteChangeRestoresThenRemaps) {
    const std::vector<u8> pixels = icon("ic00.pcx");
    Sprite3D* s = iconMgrLoad(1, "ic%02d.pcx", 1.0f, 2.0f, 3.0f, 0.5f);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->flags, 1u | kIconSpriteFlags);
    EXPECT_EQ(s->position.y, 2.0f);
    EXPECT_EQ(s->frames[0].scale, 0.5f);
    EXPECT_EQ(frame(s), pixels);  // as loaded until the first step
    // The remap happens in the step callback, not in the load, so the test calls it by hand in
    // place of the engine.
    EXPECT_EQ(s->stepCallback(s, s->stepArgument), 1);
    const std::vector<u8> first = remapped(pixels);
    EXPECT_EQ(frame(s), first);
    // Another game palette: remapping starts again from the pristine copy.
    std::vector<u8> reversed = picturetest::gamePalette();
    // This reverses single bytes rather than triples, so red and blue change places as well. The
    // test only needs a palette that differs from the first.
    std::reverse(reversed.begin(), reversed.end());
    useGamePalette(reversed);
    s->stepCallback(s, s->stepArgument);
    EXPECT_EQ(frame(s), remapped(pixels));
    // Guards the check above: if both palettes gave the same indices, a callback that did nothing
    // would pass.
    EXPECT_NE(frame(s), first);
    iconMgrFree(s);
    EXPECT_EQ(iconCount(), 0);
}

TEST_F(IconTest, AMissingPictureAllocatesNothing) {
    // Comparing the tracked total finds a block left behind on the failure path, which the icon
    // count alone would not show.
    const i64 before = trackedGetTotal();
    EXPECT_EQ(iconMgrLoad(1, "none%d.pcx", 0, 0, 0, 1), nullptr);
    EXPECT_EQ(iconCount(), 0);
    EXPECT_EQ(trackedGetTotal(), before);
}

TEST_F(IconTest, LeftoversAreNamedAtClose) {
    icon("averyverylongiconname0.pcx");
    icon("b0.pcx");
    Sprite3D* a = iconMgrLoad(0, "averyverylongiconname%d.pcx", 0, 0, 0, 1);
    Sprite3D* b = iconMgrLoad(0, "b%d.pcx", 0, 0, 0, 1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    log.clear();
    iconMgrClose();
    // The icon loaded last is listed first, and a name is cut to 15 characters, so
    // "averyverylongiconname0.pcx" appears as "averyverylongic".
    EXPECT_EQ(log,
              "iconMgrClose: data still in icon heap!!! this shouldn't "
              "happen\nb0.pcx\naveryverylongic\n");
    EXPECT_EQ(iconCount(), 2);  // nothing freed
    iconMgrFree(a);
    iconMgrFree(b);
    log.clear();
    iconMgrClose();
    EXPECT_EQ(log, "");
}

// A pattern may hold at most one %d, either plain or zero-padded to a width, besides the literal
// %%. The number put in is 0. Refusing everything else keeps %s and %n from reading arguments that
// were not passed.
TEST_F(IconTest, NamePatternsAsATable) {
    struct Case {
        const char* pattern;
        const char* name;  // null: refused
    } cases[] = {
        {"ic%02d", "ic00"},
        {"plain", "plain"},
        {"%d.pcx", "0.pcx"},
        {"100%%", "100%"},
        {"%s%n", nullptr},
        {"%x", nullptr},
        {"%d%d", nullptr},
        {"%5d", nullptr},
        {"a%", nullptr},
        {"%015d", "000000000000000"},  // as wide as a kept name
        {"%016d", nullptr},            // wider than a name is kept
        {"%0999999999d", nullptr},     // would pad for seconds
        {"%099999999999999999999d", nullptr},
    };
    for (const Case& c : cases) {
        char out[32] = "unchanged";
        log.clear();
        EXPECT_EQ(iconFormatName(c.pattern, out, sizeof out), c.name != nullptr) << c.pattern;
        if (c.name) {
            EXPECT_STREQ(out, c.name) << c.pattern;
        } else {
            EXPECT_NE(log.find("iconMgrLoad: bad name pattern"), std::string::npos) << c.pattern;
        }
    }
    // The loader goes through the same check, so a refused pattern yields null just as a missing
    // picture does.
    EXPECT_EQ(iconMgrLoad(0, "%s%n", 0, 0, 0, 1), nullptr);
}

}  // namespace

// Render bitmaps: tile maps through frame clears and copies, run images and
// backgrounds, shaded copies, rectangle clipping.
#include "engine3d/bitmap.h"

#include <cstring>
#include <string>
#include <vector>

#include "colour_tables.h"
#include "engine3d/hwpoly.h"
#include "engine3d/render.h"
#include "engine3d_fixture.h"

namespace {

using e3dtest::Engine3dTest;

// One copy request as the view issued it, in screen coordinates. The defaulted equality lets the
// tests compare whole lists of calls.
struct BlitCall {
    u32 context;
    int x0, y0, x1, y1;
    bool operator==(const BlitCall&) const = default;
};

std::vector<BlitCall> g_blits;

// The copy callback that make() gives its view: it notes the request and moves no pixels, so a
// test can read exactly what a flush asked for.
int recordBlit(u32 context, int x0, int y0, int x1, int y1) {
    g_blits.push_back({context, x0, y0, x1, y1});
    return 0;
}

// Writes a tile map as text, one digit per counter and a slash between tile rows, so a failed
// comparison shows the map's layout. It relies on the counters staying below 10.
std::string tiles(const u8* map, const View3D* v) {
    std::string s;
    for (int ty = 0; ty < v->tilesDown; ++ty) {
        if (ty) s += '/';
        for (int tx = 0; tx < v->tilesAcross; ++tx)
            s += static_cast<char>('0' + map[ty * v->tilesAcross + tx]);
    }
    return s;
}

// Owns one view over a buffer with spare bytes around it. Tests call make() first when they need a
// current view; those that don't leave the view null.
class BitmapTest : public Engine3dTest {
protected:
    static constexpr int kGuard = 4;  // spare bytes after each row and rows after the bitmap

    void SetUp() override {
        Engine3dTest::SetUp();
        colours.install();
        g_blits.clear();
    }
    void TearDown() override {
        // The view goes before the count, so that its own blocks are not taken for leaks. A run
        // image that a test forgot to free still fails here.
        viewFree(view);
        EXPECT_EQ(e3dtest::liveBlocks(), 0) << "bitmap blocks left behind";
        Engine3dTest::TearDown();
    }
    // A current view over a buffer with a guard band right and below.
    View3D* make(int width, int height) {
        // For a 100 by 40 view the pitch is 104 and the buffer 104 x 44 = 4576 bytes, all 0xEE.
        // The view sits at 100,50 on the screen, which is why the recorded copies start there and
        // not at 0,0.
        pitch = width + kGuard;
        pixels.assign(static_cast<size_t>(pitch) * static_cast<size_t>(height + kGuard), 0xEE);
        view = viewCreate(3, pixels.data(), 100, 50, width, height, pitch, recordBlit, width / 2,
                          height / 2, 1.5707964f, 1.0f, 1.0f, 100.0f, 1.0f, 0.0f);
        // The frame calls such as bitmapEndFrame and bitmapFlush take no view argument and work on
        // the current one.
        viewSetCurrent(view);
        return view;
    }
    u8 at(int x, int y) const { return pixels[static_cast<size_t>(y) * pitch + x]; }
    // A failed ASSERT leaves only this helper; the calling test goes on.
    void expectGuardUntouched() const {
        for (int y = 0; y < view->height + kGuard; ++y)
            for (int x = 0; x < pitch; ++x) {
                if (x >= view->width || y >= view->height) {
                    ASSERT_EQ(at(x, y), 0xEE) << x << "," << y;
                }
            }
    }

    e3dtest::SyntheticColours colours;
    std::vector<u8> pixels;
    int pitch = 0;
    View3D* view = nullptr;
};

TEST_F(BitmapTest, ClearsAndCopiesOfA100By40ViewStayInside) {
    // Tiles are 16 pixels square and partial ones count: 100 pixels need 7 columns, the last
    // starting at 96, and 40 lines need 3 rows, the last starting at 32.
    View3D* v = make(100, 40);
    EXPECT_EQ(v->tilesAcross, 7);
    EXPECT_EQ(v->tilesDown, 3);
    v->backgroundColour = 0x55;
    // Depths start at a value other than empty, so the check below proves that the clear reached
    // them as well as the colours.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x) v->zRows[y][x] = 5;

    bitmapEndFrame();  // a new bitmap clears everything once
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x) {
            ASSERT_EQ(at(x, y), 0x55);
            ASSERT_EQ(v->zRows[y][x], kDepthEmpty);
        }
    expectGuardUntouched();

    bitmapFlush();
    // Tile runs: one per tile row, the last column 4 pixels and the last
    // row 8 pixels wide, given as last pixel column and row.
    const std::vector<BlitCall> expected = {
        {3, 100, 50, 199, 65}, {3, 100, 66, 199, 81}, {3, 100, 82, 199, 89}};
    EXPECT_EQ(g_blits, expected);
}

TEST_F(BitmapTest, TileCountersFollowTheFrames) {
    View3D* v = make(100, 40);
    // A new bitmap has every tile due for two frames. Two frame ends use that up, so the marks
    // below start from a map of zeros.
    bitmapEndFrame();
    bitmapEndFrame();
    EXPECT_EQ(tiles(v->redrawMap, v), "0000000/0000000/0000000");

    // Drawn in frame N: cleared at the start of N+1 and copied in N and N+1.
    bitmapMarkRedraw(20, 20, 40, 20);
    EXPECT_EQ(tiles(v->redrawMap, v), "0000000/0220000/0000000");
    g_blits.clear();
    bitmapFlush();
    ASSERT_EQ(g_blits.size(), 1u);
    EXPECT_EQ(g_blits[0], (BlitCall{3, 116, 66, 147, 81}));
    // The pixel is written straight into the buffer without a mark, so its fate depends only on
    // the counter: at 2 the next frame end clears it.
    pixels[static_cast<size_t>(20) * pitch + 20] = 0x77;
    bitmapEndFrame();
    EXPECT_EQ(at(20, 20), v->backgroundColour);
    EXPECT_EQ(tiles(v->redrawMap, v), "0000000/0110000/0000000");
    g_blits.clear();
    bitmapFlush();
    EXPECT_EQ(g_blits.size(), 1u);
    // The same pixel again, now with its tile's counter at 1: the frame end takes the counter to 0
    // and leaves the pixel alone.
    pixels[static_cast<size_t>(20) * pitch + 20] = 0x77;
    bitmapEndFrame();
    EXPECT_EQ(at(20, 20), 0x77) << "a count of 1 is copied, not cleared";
    g_blits.clear();
    bitmapFlush();
    EXPECT_TRUE(g_blits.empty());
}

// The frame steps of the render module are the bitmap's: the copy takes
// the marked tiles, and two frame starts later nothing is left to copy.
TEST_F(BitmapTest, TheRenderStepsCopyWhatTheBitmapMarks) {
    make(100, 40);
    renderEndFrame();
    renderEndFrame();
    bitmapMarkRedraw(20, 20, 40, 20);
    g_blits.clear();
    renderFlush();
    EXPECT_EQ(g_blits, (std::vector<BlitCall>{{3, 116, 66, 147, 81}}));
    renderEndFrame();
    renderEndFrame();
    g_blits.clear();
    renderFlush();
    EXPECT_TRUE(g_blits.empty());
}

TEST_F(BitmapTest, InvalidateCopiesTheWholeViewTwiceThenTiles) {
    make(100, 40);
    bitmapEndFrame();
    bitmapEndFrame();
    bitmapInvalidate();
    // A whole-view copy gives its end one past the last pixel (100 + 100 = 200, 50 + 40 = 90),
    // unlike a tile run, which would end at 199 and 89.
    const BlitCall whole{3, 100, 50, 200, 90};
    for (int frame = 0; frame < 2; ++frame) {
        g_blits.clear();
        bitmapFlush();
        ASSERT_EQ(g_blits.size(), 1u);
        EXPECT_EQ(g_blits[0], whole) << "frame " << frame;
        // Each frame end uses up one of the two whole copies, after which flushing goes back to
        // tile runs.
        bitmapEndFrame();
    }
    bitmapMarkRedraw(0, 0, 0, 0);
    g_blits.clear();
    bitmapFlush();
    const std::vector<BlitCall> tile = {{3, 100, 50, 115, 65}};
    EXPECT_EQ(g_blits, tile);
}

TEST_F(BitmapTest, MarkingCoversTheTilesOfARectangle) {
    View3D* v = make(100, 40);
    bitmapEndFrame();
    bitmapEndFrame();
    struct Case {
        const char* name;
        int x0, y0, x1, y1;
        const char* redraw;
    };
    const Case cases[] = {
        {"negative start", -5, -5, 3, 3, "2000000/0000000/0000000"},
        {"end past the view", 90, 30, 500, 500, "0000000/0000022/0000022"},
        {"wholly left", -40, 0, -20, 10, "0000000/0000000/0000000"},
        {"wholly below", 0, 48, 10, 60, "0000000/0000000/0000000"},
        {"one pixel on a tile edge", 16, 16, 16, 16, "0000000/0200000/0000000"},
    };
    for (const Case& c : cases) {
        // The map holds 7 x 3 = 21 counters, zeroed so that no case sees the marks of the one
        // before.
        std::fill(v->redrawMap, v->redrawMap + 21, 0);
        bitmapMarkRedraw(c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(tiles(v->redrawMap, v), c.redraw) << c.name;
    }
    // Dirty marks skip tiles that will be redrawn anyway.
    std::fill(v->redrawMap, v->redrawMap + 21, 0);
    // Tile 0 is due for redraw, so the dirty mark over pixels 0 to 31 takes effect on tile 1
    // alone.
    bitmapMarkRedraw(0, 0, 15, 15);
    bitmapMarkDirty(0, 0, 31, 15);
    EXPECT_EQ(tiles(v->dirtyMap, v), "0200000/0000000/0000000");
    // Merging gives a dirty count of 2 to the tiles not due for redraw and leaves fullRedrawCount
    // at 2. Tile 0 keeps its dirty count of 0 because its redraw counter is still set.
    bitmapMergeDirty();
    EXPECT_EQ(tiles(v->dirtyMap, v), "0222222/2222222/2222222");
    EXPECT_EQ(v->fullRedrawCount, 2);
}

TEST_F(BitmapTest, DirtyTilesAreClearedWithoutTheirDepths) {
    View3D* v = make(32, 16);
    bitmapEndFrame();
    bitmapEndFrame();
    // The depth and the pixel are planted at 20,3, inside the tile that starts at 16,0. Marking
    // that one corner pixel is enough to clear the whole tile's colours, while a redraw tile would
    // lose its depths too.
    v->zRows[3][20] = 1234;
    pixels[static_cast<size_t>(3) * pitch + 20] = 0x77;
    bitmapMarkDirty(16, 0, 16, 0);
    bitmapEndFrame();
    EXPECT_EQ(at(20, 3), v->backgroundColour);
    EXPECT_EQ(v->zRows[3][20], 1234u);
}

// Draws a run image into a cleared bitmap and gives back what it wrote.
std::vector<u8> drawnRuns(const std::vector<u8>& image, int width, int height) {
    std::vector<u8> out(image.size(), 0xEE);
    View3D* v = viewCreate(0, out.data(), 0, 0, width, height, width, nullptr, 0, 0, 1.5707964f,
                           1.0f, 1.0f, 10.0f, 1.0f, 0.0f);
    // Filled again after the view is made, so the result shows only what drawing the background
    // wrote, whatever creating the view did to the buffer.
    std::fill(out.begin(), out.end(), 0xEE);
    bitmapSetBackground(v, image.data(), width, height);
    // The earlier current view is put back before the temporary one is freed, or the current view
    // would be left pointing at freed memory.
    View3D* before = viewCurrent();
    viewSetCurrent(v);
    bitmapDrawBackground();
    viewSetCurrent(before);
    viewFree(v);
    return out;
}

TEST_F(BitmapTest, RunImagesKeepEveryOpaquePixel) {
    struct Case {
        const char* name;
        int width, height;
        std::vector<u8> image;
    };
    std::vector<u8> wide(4001 * 3);
    // Every third pixel is transparent, and so is any whose index is a multiple of 256, since the
    // cast makes it 0. Three pixels mostly take a skip (4 bytes), a copy header (4) and two padded
    // pixels (4), so the 12003 pixels need about 48000 bytes against a first buffer of about 2000.
    for (size_t i = 0; i < wide.size(); ++i) wide[i] = (i % 3 == 0) ? 0 : static_cast<u8>(i);
    const Case cases[] = {
        {"transparent row", 5, 1, {0, 0, 0, 0, 0}},
        {"opaque row", 5, 1, {1, 2, 3, 4, 5}},
        {"mixed rows", 6, 3, {0, 1, 0, 2, 3, 0, 9, 9, 9, 0, 0, 0, 0, 0, 7, 7, 7, 8}},
        // Many short records outgrow the first buffer of width x height / 6.
        {"wide, outgrowing the first buffer", 4001, 3, wide},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<u8> out = drawnRuns(c.image, c.width, c.height);
        // A source byte of 0 is transparent and must leave the 0xEE fill showing; any other value
        // must arrive unchanged.
        for (size_t i = 0; i < c.image.size(); ++i)
            ASSERT_EQ(out[i], c.image[i] ? c.image[i] : 0xEE) << i;
    }
}

TEST_F(BitmapTest, RunRecordsAreSkipsAndPaddedCopies) {
    const u8 transparent[5] = {};
    RunImage* r = bitmapMakeRuns(transparent, 5, 1);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->size, 4u);
    // A record begins with a 32-bit word. With the top bit set it skips as many pixels as the low
    // bits say; without it, that many pixels follow, padded to a multiple of 4 bytes.
    u32 word;
    std::memcpy(&word, r->data, 4);
    EXPECT_EQ(word, 0x80000005u) << "one skip record of the row's width";
    runImageFree(r);

    const u8 mixed[6] = {0, 0, 7, 8, 9, 0};
    r = bitmapMakeRuns(mixed, 6, 1);
    ASSERT_EQ(r->size, 4u + 4u + 4u + 4u);  // skip 2, copy 3 (+1 pad), skip 1
    // The skip of 2 fills bytes 0 to 3, the copy's count 4 to 7, its pixels 8 to 10 with a pad
    // byte at 11, and the last skip starts at 12.
    std::memcpy(&word, r->data + 4, 4);
    EXPECT_EQ(word, 3u);
    EXPECT_EQ(r->data[8], 7);
    EXPECT_EQ(r->data[10], 9);
    std::memcpy(&word, r->data + 12, 4);
    EXPECT_EQ(word, 0x80000001u);
    runImageFree(r);
    EXPECT_EQ(bitmapMakeRuns(nullptr, 6, 1), nullptr);
}

TEST_F(BitmapTest, BackgroundIsClearedToBlackAndCanBeRemoved) {
    View3D* v = make(8, 2);
    const u8 image[16] = {0, 5, 5, 0, 0, 0, 0, 6, 1, 0, 0, 0, 0, 0, 0, 0};
    bitmapSetBackground(v, image, 8, 2);
    // A fill that is neither transparent nor an image colour, so that pixels the background passes
    // over can be told from those it writes.
    std::fill(pixels.begin(), pixels.end(), 0x33);
    bitmapClearBackground();
    const u8 black = lib3dBlackColour();
    EXPECT_EQ(at(0, 0), 0x33);
    EXPECT_EQ(at(1, 0), black);
    EXPECT_EQ(at(7, 0), black);
    EXPECT_EQ(at(0, 1), black);
    EXPECT_EQ(at(1, 1), 0x33);
    bitmapDrawBackground();
    EXPECT_EQ(at(2, 0), 5);
    EXPECT_EQ(at(0, 1), 1);
    // A null image removes the background. The old run image has to be freed in this call, since
    // the view no longer points at it and TearDown counts the blocks left.
    bitmapSetBackground(v, nullptr, 8, 2);
    EXPECT_EQ(v->background, nullptr);
    bitmapDrawBackground();  // nothing to draw
}

TEST_F(BitmapTest, ShadedCopiesTakeHalfTheSourceAsTheLevel) {
    const u8 source[6] = {0, 1, 2, 255, 128, 0};
    std::vector<u8> out(4 * 2, 0xEE);
    // The source is 3 wide and the target's pitch 4, so the fourth byte of each row must stay as
    // it was. A source byte of 0 is still written here, as level 0, and 255 gives level 127.
    bitmapCopyShaded(source, 3, 2, out.data(), 4, 9);
    for (int i = 0; i < 6; ++i) {
        const int x = i % 3, y = i / 3;
        EXPECT_EQ(out[static_cast<size_t>(y) * 4 + x], e3dtest::synthShade(9, source[i] >> 1)) << i;
    }
    EXPECT_EQ(out[3], 0xEE);

    const u8 runSource[4] = {0, 200, 0, 40};
    RunImage* runs = bitmapMakeRuns(runSource, 4, 1);
    std::vector<u8> out2(4, 0xEE);
    // Through runs a source byte of 0 is skipped, not shaded, so its target pixel keeps the fill;
    // 200 and 40 give levels 100 and 20.
    bitmapCopyRLEShaded(runs, 4, 1, out2.data(), 4, 3);
    EXPECT_EQ(out2[0], 0xEE);
    EXPECT_EQ(out2[1], e3dtest::synthShade(3, 100));
    EXPECT_EQ(out2[2], 0xEE);
    EXPECT_EQ(out2[3], e3dtest::synthShade(3, 20));
    runImageFree(runs);
}

TEST_F(BitmapTest, ClipRectCutsToTheBitmap) {
    struct Case {
        const char* name;
        int x, y, w, h;
        int cut, ex, ey, ew, eh;
    };
    // The result is 1 as soon as anything was cut. At x = -2 a width of 4 becomes x = 0 and width
    // 2; at x = 8 it ends at the edge of 10, again width 2. Wholly outside at x = 12 the width
    // stops at 0 and does not go negative, while x and the height stay.
    const Case cases[] = {
        {"inside", 2, 3, 4, 5, 0, 2, 3, 4, 5},
        {"left and top", -2, -3, 4, 5, 1, 0, 0, 2, 2},
        {"right and bottom", 8, 8, 4, 5, 1, 8, 8, 2, 2},
        {"exactly the bitmap", 0, 0, 10, 10, 0, 0, 0, 10, 10},
        {"wholly outside", 12, 0, 4, 4, 1, 12, 0, 0, 4},
    };
    for (const Case& c : cases) {
        int x = c.x, y = c.y, w = c.w, h = c.h;
        EXPECT_EQ(bitmapClipRect(&x, &y, &w, &h, 10, 10), c.cut) << c.name;
        EXPECT_EQ(x, c.ex) << c.name;
        EXPECT_EQ(y, c.ey) << c.name;
        EXPECT_EQ(w, c.ew) << c.name;
        EXPECT_EQ(h, c.eh) << c.name;
    }
}

TEST_F(BitmapTest, APitchNarrowerThanTheWidthEndsTheProgram) {
    std::vector<u8> buffer(64);
    View3D* v = viewAlloc();
    // A pitch of 6 cannot hold rows of 8 pixels. The exit happens in the death test's child
    // process, so this process still owns the view, never initialised here, and has to free it.
    EXPECT_EXIT(bitmapInit(v, buffer.data(), 0, 0, 8, 4, 6, nullptr), testing::ExitedWithCode(1),
                "");
    viewFree(v);
}

}  // namespace

// The cloak shimmer: the ripple tables, the queue, the displacement map and
// areas distorted in an 8-bit software view and in the 16-bit back buffer.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine3d/d3d_fixture.h"
#include "engine3d/hwpoly.h"
#include "engine3d/view.h"
#include "png/png_writer.h"
#include "space/effects/cloak.h"
#include "space_fixture.h"

namespace {

// Larger depths are farther away, so pixels at kNearDepth stand in front of the ship and those at
// kDepthEmpty behind it.
constexpr u32 kShipDepth = 1000000;
constexpr u32 kNearDepth = 1000;

// Thin diagonal lines over a gradient: a displacement shows as a kink.
u8 stripes(int x, int y) {
    // Background values run from 30 to 30 + 31 + 15 = 76, so the lines at 220 stand out clearly
    // wherever they are shifted.
    return static_cast<u8>((x + y) % 6 == 0 ? 220 : 30 + (y & 31) + (x & 15));
}

// An 8-bit view with a z-buffer, current, its pixels striped and its depths
// empty.
struct SoftView {
    // The view works on the vector's own memory, so pixels must never be resized while it lives.
    // The tests only write into it or copy over it at the same size.
    SoftView(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w * h)) {
        view = viewCreate(0, pixels.data(), 0, 0, w, h, w, nullptr, w / 2, h / 2, 1.5707964f, 0.75f,
                          1.0f, 1000.0f, 1.0f, 0.0f);
        zbufferCreate(view, w, h);
        viewSetCurrent(view);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                at(x, y) = stripes(x, y);
                view->zRows[y][x] = kDepthEmpty;
            }
        original = pixels;
    }
    ~SoftView() {
        viewSetCurrent(nullptr);
        viewFree(view);
    }
    u8& at(int x, int y) { return pixels[static_cast<size_t>(y * width + x)]; }
    // Counts pixels whose value differs, not pixels that were moved: one replaced by a neighbour
    // of equal value goes uncounted, so the result is a lower bound.
    int changed() const {
        int n = 0;
        for (size_t i = 0; i < pixels.size(); ++i) n += pixels[i] != original[i];
        return n;
    }

    int width, height;
    std::vector<u8> pixels, original;
    View3D* view = nullptr;
};

class CloakTest : public spacetest::SpaceTest {
protected:
    void SetUp() override {
        SpaceTest::SetUp();
        cloakInit();
    }
};

TEST_F(CloakTest, RippleTablesHaveTheirExtremesAndAPeriodOf24) {
    struct Case {
        int strength;
        int highest, lowest;
    };
    // The values the tables' formula gives: a cosine scaled by 3(k+1)/4,
    // truncated toward zero and shifted right by 16 (so strength 3 never
    // reaches 3).
    const Case cases[] = {{0, 0, -1}, {1, 1, -2}, {2, 2, -3}, {3, 2, -3}, {4, 3, -4}};
    // For strength 1 the factor is 1.5, so the table runs from 1 to -2: the right shift rounds
    // down, which puts the lowest value one step farther from zero than the highest. Strength 0
    // gives 0 and -1 in the same way.
    for (const Case& c : cases) {
        const int* t = cloakRippleTable(c.strength);
        ASSERT_NE(t, nullptr);
        int high = t[0], low = t[0];
        for (int j = 0; j < kCloakRippleEntries; ++j) {
            high = std::max(high, t[j]);
            low = std::min(low, t[j]);
            if (j + kCloakPeriod < kCloakRippleEntries) {
                ASSERT_EQ(t[j], t[j + kCloakPeriod]) << "strength " << c.strength << " entry " << j;
            }
        }
        EXPECT_EQ(high, c.highest) << "strength " << c.strength;
        EXPECT_EQ(low, c.lowest) << "strength " << c.strength;
        EXPECT_EQ(t[0], c.highest) << "a cosine: the top at 0";
        EXPECT_EQ(t[kCloakPeriod / 2], c.lowest) << "and the bottom half a period on";
    }
    // The strengths end at 4, and a table beyond them is null. After cloakExit even a valid
    // strength has none, so callers must be ready for null in both cases.
    EXPECT_EQ(cloakRippleTable(5), nullptr);
    cloakExit();
    EXPECT_EQ(cloakRippleTable(0), nullptr);
}

TEST_F(CloakTest, TheThirtyThirdEffectIsDroppedWithItsMessage) {
    SoftView v(64, 64);
    for (int i = 0; i < kCloakMaxEffects; ++i) cloakQueueEffect(20, 20, 30, 30, kShipDepth, 1);
    EXPECT_FALSE(logHas("too many cloak effects"));
    // The queue is full at this point. The new effect is dropped and the queued ones stay, as the
    // unchanged count shows.
    cloakQueueEffect(20, 20, 30, 30, kShipDepth, 1);
    EXPECT_TRUE(logHas("Couldn't cloak ships, too many cloak effects already."));
    EXPECT_EQ(cloakQueuedCount(), kCloakMaxEffects);
    cloakDrawAll();
    EXPECT_EQ(cloakQueuedCount(), 0);
    // Once per ship and frame: 32 maps.
    EXPECT_EQ(cloakAnimationCounter(), kCloakMaxEffects % kCloakPeriod);
    EXPECT_GT(v.changed(), 0);
}

TEST_F(CloakTest, WithoutAViewTheQueueIsEmptiedAndNothingDrawn) {
    // No view has been made current here. The queue must still be emptied, or old effects would
    // turn up in a later frame, while the counter stays put because no area was drawn.
    cloakQueueEffect(20, 20, 30, 30, kShipDepth, 1);
    cloakDrawAll();
    EXPECT_EQ(cloakQueuedCount(), 0);
    EXPECT_EQ(cloakAnimationCounter(), 0);
}

TEST_F(CloakTest, DisplacementsStayWithinTheStrengthsSteps) {
    SoftView v(200, 160);
    struct Case {
        int strength;
        int lowest, highest;  // of each step
    };
    // Strengths outside the range are clamped: -3 gives the steps of strength 0 and 9 those of
    // strength 4. The limits are the same extremes the ripple tables have.
    const Case cases[] = {{0, -1, 0}, {1, -2, 1}, {4, -4, 3}, {-3, -1, 0}, {9, -4, 3}};
    for (const Case& c : cases) {
        cloakRipple(v.view, 40, 24, 60, 50, kShipDepth, c.strength);
        int a = 0, b = 0;
        const CloakShift* map = cloakLastDisplacement(&a, &b);
        ASSERT_NE(map, nullptr);
        // Half sizes 40 x 24 become 50 x 30. The map has one entry for each pixel of that grown
        // half size, so it describes a quarter of the area.
        ASSERT_EQ(a, 50);  // grown by a quarter
        ASSERT_EQ(b, 30);
        int inside = 0;
        for (int i = 0; i < a * b; ++i) {
            const CloakShift d = map[i];
            if (d.dx == 0 && d.dy == 0) continue;
            ++inside;
            ASSERT_TRUE(d.dx >= c.lowest && d.dx <= c.highest) << "strength " << c.strength;
            ASSERT_TRUE(d.dy >= c.lowest && d.dy <= c.highest) << "strength " << c.strength;
        }
        // A quarter ellipse fills about 79 percent of its box. Asking for more than half leaves
        // room for entries inside it whose wave happens to be zero.
        EXPECT_GT(inside, a * b / 2) << "strength " << c.strength;
        // The corner lies outside the ellipse.
        EXPECT_EQ(map[0].dx, 0);
        EXPECT_EQ(map[0].dy, 0);
    }
}

TEST_F(CloakTest, TheWaveRepeatsEvery24Areas) {
    SoftView v(120, 120);
    std::vector<std::vector<int>> maps;
    for (int i = 0; i < kCloakPeriod + 1; ++i) {
        cloakRipple(v.view, 40, 40, 20, 20, kShipDepth, 2);
        int a = 0, b = 0;
        const CloakShift* map = cloakLastDisplacement(&a, &b);
        std::vector<int> steps;
        // Packs both shifts into one number for comparing. At strength 2 they stay between -3 and
        // 2, so a factor of 16 keeps different pairs apart.
        for (int k = 0; k < a * b; ++k) steps.push_back(map[k].dx * 16 + map[k].dy);
        maps.push_back(steps);
    }
    EXPECT_EQ(maps[0], maps[kCloakPeriod]);
    for (int i = 1; i < kCloakPeriod; ++i) EXPECT_NE(maps[0], maps[i]) << i;
    // 25 areas were drawn and the counter wraps at 24, which leaves 1. It also explains why the
    // first and the last map are equal.
    EXPECT_EQ(cloakAnimationCounter(), 1);
}

TEST_F(CloakTest, NearerPixelsAreNeverMoved) {
    SoftView v(96, 64);
    // The left half holds something nearer than the ship.
    for (int y = 0; y < v.height; ++y)
        for (int x = 0; x < v.width / 2; ++x) v.view->zRows[y][x] = kNearDepth;
    // Thirty frames cover more than the wave's 24, so each phase is tried against the edge. The
    // area is centred on x 48, right where near and far pixels meet, so shifts there would reach
    // across if depth were ignored.
    for (int frame = 0; frame < 30; ++frame) cloakRipple(v.view, 32, 20, 16, 12, kShipDepth, 4);
    int movedBehind = 0;
    for (int y = 0; y < v.height; ++y)
        for (int x = 0; x < v.width; ++x) {
            const bool moved = v.at(x, y) != v.original[static_cast<size_t>(y * v.width + x)];
            if (x < v.width / 2)
                ASSERT_FALSE(moved) << x << "," << y;
            else
                movedBehind += moved;
        }
    // Without this a ripple that moved nothing would pass, since the other half is only checked
    // for staying still.
    EXPECT_GT(movedBehind, 100);
}

TEST_F(CloakTest, LargeAreasAtTheBitmapsEdges) {
    struct Case {
        const char* name;
        int a, b, x, y;
        bool drawn;
    };
    // The view is 160 x 120; half sizes grow by a quarter first.
    const Case cases[] = {
        {"wide, off the left", 400, 30, -500, 40, true},
        {"wide, off the right", 400, 30, 100, 40, true},
        {"tall, off the top", 30, 400, 50, -600, true},
        {"tall, off the bottom", 30, 400, 50, 90, true},
        {"both, off every side", 409, 409, -400, -400, true},
        {"a corner only", 100, 100, -190, -190, true},
        {"too wide after growth", 411, 10, 0, 0, false},
        {"too tall after growth", 10, 411, 0, 0, false},
        {"wholly left", 20, 20, -60, 10, false},
        {"wholly below", 20, 20, 10, 130, false},
        {"empty", 0, 20, 10, 10, false},
    };
    for (const Case& c : cases) {
        SoftView v(160, 120);
        const int counter = cloakAnimationCounter();
        cloakRipple(v.view, c.a, c.b, c.x, c.y, kShipDepth, 4);
        // The counter only moves when an area is drawn, so it tells a refused area from a drawn
        // one even if no pixel value changed.
        EXPECT_EQ(cloakAnimationCounter() != counter, c.drawn) << c.name;
        if (!c.drawn) {
            EXPECT_EQ(v.changed(), 0) << c.name;
        }
    }
}

TEST_F(CloakTest, EachQuadrantIsRewrittenFromItsOwnPixelsOnly) {
    // Four plain quadrants around the area's centre (48, 32): a read across
    // a centre line would bring another quadrant's value over it.
    SoftView v(96, 64);
    auto value = [](int x, int y) {
        // With one value per quadrant, a shift inside a quadrant changes nothing that can be seen.
        // A changed pixel therefore means that a value came from across a centre line.
        return static_cast<u8>(x < 48 ? (y < 32 ? 10 : 20) : (y < 32 ? 30 : 40));
    };
    for (int y = 0; y < v.height; ++y)
        for (int x = 0; x < v.width; ++x) v.at(x, y) = value(x, y);
    v.original = v.pixels;
    // Half sizes 32 x 20 grow to 40 x 25 around the same centre.
    for (int frame = 0; frame < kCloakPeriod; ++frame) {
        cloakRipple(v.view, 32, 20, 16, 12, kShipDepth, 4);
        for (int y = 0; y < v.height; ++y)
            for (int x = 0; x < v.width; ++x)
                ASSERT_EQ(v.at(x, y), value(x, y)) << "frame " << frame << " at " << x << "," << y;
    }
}

TEST_F(CloakTest, ASoftwareFrameMatchesItsReference) {
    SoftView v(96, 64);
    // A nearer block in front of the ship's middle stays sharp.
    for (int y = 28; y < 36; ++y)
        for (int x = 40; x < 56; ++x) {
            v.view->zRows[y][x] = kNearDepth;
            v.at(x, y) = 255;
        }
    // Every frame is drawn afresh: one area at the counter's fourth step.
    const std::vector<u8> scene = v.pixels;
    // These small areas only move the counter on to 4, so that the reference shows a wave in
    // mid-motion. They scribble on the corner, so the scene is copied back before the area that is
    // compared.
    for (int frame = 0; frame < 4; ++frame) cloakRipple(v.view, 8, 8, 0, 0, kShipDepth, 4);
    std::copy(scene.begin(), scene.end(), v.pixels.begin());
    cloakRipple(v.view, 28, 18, 20, 14, kShipDepth, 4);
    EXPECT_MATCHES_REFERENCE("space/cloak_shimmer.png",
                             pngwriter::encodeGrey(v.pixels.data(), v.width, v.height, v.width));
}

// ---- the 16-bit path ------------------------------------------------------

class CloakHardwareTest : public d3dtest::D3DTest {
protected:
    // The view is smaller than the back buffer, with a margin of 8 pixels left and right and 4
    // above and below. Writes that ignore the view's position or size land in that margin, where
    // the tests look for them.
    static constexpr int kBackW = 112, kBackH = 72;
    static constexpr int kViewX = 8, kViewY = 4, kViewW = 96, kViewH = 64;

    void SetUp() override {
        D3DTest::SetUp();
        // The order matters: the device has to be running before a frame can begin, and the 16-bit
        // path is only taken while that frame is active.
        ASSERT_TRUE(start(kBackW, kBackH));
        hwpolyBeginFrame();
        ASSERT_TRUE(hwpolyIsActive());
        view = viewCreate(0, bitmap.data(), kViewX, kViewY, kViewW, kViewH, kViewW, nullptr,
                          kViewW / 2, kViewH / 2, 1.5707964f, 0.75f, 1.0f, 1000.0f, 1.0f, 0.0f);
        zbufferCreate(view, kViewW, kViewH);
        viewSetCurrent(view);
        cloakInit();
    }
    void TearDown() override {
        // Undone in reverse: the frame ends and the view is freed while the device still exists,
        // and the base class takes the device down last.
        hwpolyEndFrame();
        viewSetCurrent(nullptr);
        viewFree(view);
        D3DTest::TearDown();
    }

    // Stripes in the back buffer, every depth far except `near` (in view
    // coordinates).
    void fill(int nearX0, int nearY0, int nearX1, int nearY1) {
        ASSERT_TRUE(hwpolyLockBackBuffer(1));
        int pitch = 0, zPitch = 0;
        u16* back = hwpolyBackBuffer(&pitch);
        u16* z = hwpolyZBuffer(&zPitch);
        for (int y = 0; y < kBackH; ++y)
            for (int x = 0; x < kBackW; ++x) {
                const int vx = x - kViewX, vy = y - kViewY;
                const bool near = vx >= nearX0 && vx < nearX1 && vy >= nearY0 && vy < nearY1;
                // The pitch is in bytes and the pixels are 16 bits wide, hence the division by 2.
                // Multiplying by 0x0101 puts the stripe value into both bytes, so each shade stays
                // a distinct pixel value.
                back[y * pitch / 2 + x] = near ? 0xFFFF : static_cast<u16>(stripes(x, y) * 0x0101u);
                z[y * zPitch / 2 + x] = near ? 10 : 0xFFFF;
            }
        hwpolyUnlockBackBuffer();
        // Taken after unlocking, from the surface itself, as the state that later comparisons
        // start from. A fill with an empty rectangle, as in the edge test, leaves every depth far.
        before = backBuffer();
    }

    std::vector<u16> backBuffer() {
        const std::vector<u8> bytes = display().pixels(d3dState().renderSurface);
        std::vector<u16> out(bytes.size() / 2);
        std::memcpy(out.data(), bytes.data(), out.size() * 2);
        return out;
    }
    // In pixels, unlike the byte pitch used while filling: the whole surface in 16-bit units
    // divided by its rows. It can be wider than kBackW, so indices must use it and not the width.
    int pitch() { return static_cast<int>(backBuffer().size()) / kBackH; }

    std::vector<u8> bitmap = std::vector<u8>(kViewW * kViewH, 0);
    View3D* view = nullptr;
    std::vector<u16> before;
};

TEST_F(CloakHardwareTest, NearerPixelsAreNeverMovedByTheirSixteenBitDepth) {
    fill(0, 0, kViewW / 2, kViewH);
    for (int frame = 0; frame < 30; ++frame) cloakRipple(view, 32, 20, 16, 12, kShipDepth, 4);
    const std::vector<u16> after = backBuffer();
    const int p = pitch();
    int movedBehind = 0;
    for (int y = 0; y < kBackH; ++y)
        for (int x = 0; x < kBackW; ++x) {
            const bool moved = after[y * p + x] != before[y * p + x];
            // Still pixels are the margin on all four sides and the near left half of the view.
            // The view's offset is added because these are back buffer coordinates, while the area
            // was given in view coordinates.
            if (x < kViewX + kViewW / 2 || y < kViewY || x >= kViewX + kViewW ||
                y >= kViewY + kViewH)
                ASSERT_FALSE(moved) << x << "," << y;
            else
                movedBehind += moved;
        }
    EXPECT_GT(movedBehind, 100);
    // The view does have an 8-bit bitmap, filled with zeros. It must stay that way while a
    // hardware frame is active, because the ripple then works on the back buffer.
    for (u8 b : bitmap) ASSERT_EQ(b, 0) << "nothing goes to the 8-bit bitmap";
}

TEST_F(CloakHardwareTest, AreasOverTheBackBuffersEdges) {
    fill(0, 0, 0, 0);
    // The first area grows to half sizes of 500 around (100, 100) and covers the view past every
    // edge. The second is centred at (110, 80), outside the view, and reaches in from the lower
    // right, so clipping is tried from both situations.
    cloakRipple(view, 400, 400, -300, -300, kShipDepth, 4);
    cloakRipple(view, 60, 60, 50, 20, kShipDepth, 4);
    const std::vector<u16> after = backBuffer();
    const int p = pitch();
    for (int y = 0; y < kBackH; ++y)
        for (int x = 0; x < kBackW; ++x)
            if (x < kViewX || y < kViewY || x >= kViewX + kViewW || y >= kViewY + kViewH) {
                ASSERT_EQ(after[y * p + x], before[y * p + x])
                    << "outside the view " << x << "," << y;
            }
}

TEST_F(CloakHardwareTest, ASixteenBitFrameMatchesItsReference) {
    // The near block lies inside the area, above its centre at (40, 28), so the reference shows
    // sharp white pixels within the shimmer.
    fill(32, 14, 48, 22);
    cloakRipple(view, 28, 18, 12, 10, kShipDepth, 4);
    const std::vector<u16> after = backBuffer();
    EXPECT_MATCHES_REFERENCE("space/cloak_shimmer_16bit.png",
                             pngwriter::encode565(after.data(), kBackW, kBackH, pitch()));
}

}  // namespace

// Movie sprites on the headless 8-bit screen: frames due by the rate,
// masks composited over the window, the handle table, chaining, the
// option gate, end callbacks, flush strips, redraws, and damaged alpha
// files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "krx/wm_fixture.h"
#include "media/movie.h"
#include "media/moviesprite.h"
#include "rpf/rpf_writer.h"
#include "shell/config.h"
#include "shell/scale.h"
#include "shell/settings.h"
#include "support/debug_capture.h"

namespace {

using rpfwriter::MaskRun;
using rpfwriter::Record;
using wmtest::kHeight;
using wmtest::kWidth;

// Lies below the values pixelOf gives for the early frames, which start at 100, so a background
// pixel can't be taken for a drawn one.
constexpr u8 kBackground = 30;

// The same place differs by 20 from one frame to the next, so a single pixel tells which frame was
// drawn: (5, 0) is 105 in frame 0 and 125 in frame 1. The sum wraps at 256, which a 16 x 8 picture
// first reaches in frame 7 (100 + 140 + 22 = 262).
u8 pixelOf(int x, int y, int frame) { return static_cast<u8>(100 + frame * 20 + x + y); }

std::vector<u8> spritePicture(int w, int h, int frame) {
    std::vector<u8> p(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p[size_t(y) * size_t(w) + size_t(x)] = pixelOf(x, y, frame);
    return p;
}

// A sprite movie of `frames` block-code pictures in one chunk.
std::vector<u8> spriteMovie(int wBlocks, int hBlocks, int frames) {
    std::vector<Record> r = {
        rpfwriter::buffers(static_cast<u16>(wBlocks), static_cast<u16>(hBlocks), 1, false, 1)};
    // Empty for the first picture; after that each picture is encoded against the one before it,
    // so the frames must be stepped in order.
    std::vector<u8> before;
    for (int f = 0; f < frames; ++f) {
        const auto pic = spritePicture(wBlocks * 8, hBlocks * 8, f);
        const auto data = rpfwriter::blockCodesFromPicture(pic, before, wBlocks, hBlocks, false);
        r.push_back(rpfwriter::blockMap(data.map));
        r.push_back(rpfwriter::frame(17, 0, 0, wBlocks, hBlocks, false, data.data));
        r.push_back(rpfwriter::show(0, 0, 0, 0));
        before = pic;
    }
    r.push_back(rpfwriter::endMovie());
    return rpfwriter::build({{0, r}});
}

// Every row: 5 transparent, 5 opaque, 3 blended (0, 128, 255), 3 opaque.
const std::vector<u8> kWeights = {0, 128, 255};
// The runs add up to 5 + 5 + 3 + 3 = 16 pixels, so this mask fits only sprites 16 pixels wide.
// Tests probe column 0 for transparent, 5 for opaque and 10 to 12 for blended.
std::vector<u8> standardMask(int height) {
    std::vector<std::vector<MaskRun>> rows;
    for (int y = 0; y < height; ++y)
        rows.push_back({{MaskRun::Transparent, 5, {}},
                        {MaskRun::Opaque, 5, {}},
                        {MaskRun::Blended, 3, kWeights},
                        {MaskRun::Opaque, 3, {}}});
    return rpfwriter::maskBytes(rows);
}

// One run covers the whole row, so every pixel of the frame shows and the sprite's corners can be
// checked, which the transparent columns of standardMask don't allow.
std::vector<u8> opaqueMask(int width, int height) {
    std::vector<std::vector<MaskRun>> rows(size_t(height), {{MaskRun::Opaque, width, {}}});
    return rpfwriter::maskBytes(rows);
}

// The milliseconds each update is told have passed. The value stays until a test changes it, so
// with 100 left here every further update adds another 100 ms.
u32 g_delta = 0;
u32 testDelta() { return g_delta; }

// Gives each test a window filled with kBackground, the movie sprite option on and a clock that
// stands still until g_delta is set. Tests write a sprite's two files, create it, run updates and
// then read the window's buffer through win().
class MovieSpriteTest : public wmtest::WmFixture {
protected:
    void SetUp() override {
        WmFixture::SetUp();
        movieInit();
        movieSpriteSetSurface();
        movieSpriteSetTimeSource(testDelta);
        // With this flag clear, updates step and draw nothing, so every test that expects a frame
        // depends on it.
        optionsSetFlag(kOptMovieSprite);
        g_delta = 0;
        testsupport::captureDebugOutput();
        window = solid(0, 0, kWidth, kHeight, kBackground);
    }
    void TearDown() override {
        debug_set_output(nullptr);
        // Sprites are freed while the window they draw into still exists; the base fixture is
        // taken down only after that.
        movieSpriteFreeAll();
        WmFixture::TearDown();
    }
    bool logHas(const std::string& s) { return testsupport::debugLogHas(s); }

    // "name.rpf" and "name.mra": a 16 x 8 sprite of `frames` frames, all
    // with the same mask.
    void writeSprite(const std::string& name, int frames, const std::vector<u8>& mask,
                     int wBlocks = 2, int hBlocks = 1) {
        // The movie and the alpha file get the same number of frames, as each movie frame is shown
        // through a mask of its own.
        dir.write(name + ".rpf", spriteMovie(wBlocks, hBlocks, frames));
        dir.write(name + ".mra",
                  rpfwriter::alphaFile(wBlocks * 8, hBlocks * 8,
                                       std::vector<std::vector<u8>>(size_t(frames), mask)));
    }
    // A rate of -1 leaves the choice to the sprite, which then runs at 10 frames a second; 0 is a
    // real rate, at which no frame falls due.
    MovieSprite* create(const std::string& name, int x, int y, int layer = 0, int rate = -1) {
        return movieSpriteCreate((name + ".rpf").c_str(), (name + ".mra").c_str(), x, y, layer,
                                 rate, window);
    }
    // Reads the window's own buffer, not the screen, so a sprite's pixels can be checked without
    // wm_draw. The window is kWidth wide, which makes kWidth the length of a row.
    u8 win(int x, int y) { return wm_get_buffer(window)[size_t(y) * kWidth + size_t(x)]; }
    // Walks the sprite list, so it also shows that a refused or freed sprite has left no entry
    // behind.
    int count() {
        int n = 0;
        for (MovieSprite* s = movieSpriteFirst(); s; s = movieSpriteNext(s)) ++n;
        return n;
    }

    int window = 0;
};

// At 10 frames a second a frame takes 100 ms. An update adds the delta to the carried time, steps
// one frame for each full 100 ms and carries the rest.
TEST_F(MovieSpriteTest, FramesAreDueByTheRateAndTheRestCarriesOver) {
    writeSprite("a", 40, standardMask(8));
    MovieSprite* s = create("a", 10, 20);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(movieSpriteView(s).rate, 10);
    EXPECT_EQ(movieSpriteView(s).time, 100u);  // creation's time: one frame due
    struct Step {
        u32 delta;
        int stepped;  // frames stepped so far
        u32 time;     // carried
    };
    // Starting from the 100 ms of creation: 0 steps 1 frame; 250 steps 2 and leaves 50; 40 makes
    // 90, too little; 10 makes 100 and steps the fourth; 99 waits; 501 makes 600 and steps 6 more,
    // 10 in all.
    const Step steps[] = {{0, 1, 0},  {250, 3, 50}, {40, 3, 90},
                          {10, 4, 0}, {99, 4, 99},  {501, 10, 0}};
    for (const Step& step : steps) {
        g_delta = step.delta;
        movieSpriteUpdateAll();
        EXPECT_EQ(movieSpriteView(s).framesStepped, step.stepped) << step.delta;
        EXPECT_EQ(movieSpriteView(s).time, step.time) << step.delta;
    }
    // Of the frames due at once only the last is drawn.
    g_delta = 0;
    // Opaque, so that the sprite's top left pixel shows the frame; under the standard mask that
    // pixel is transparent.
    writeSprite("b", 10, opaqueMask(16, 8));
    MovieSprite* b = create("b", 40, 20, 0, 20);
    g_delta = 100;  // 200 ms at 20 frames a second: 4 frames
    movieSpriteUpdateAll();
    EXPECT_EQ(movieSpriteView(b).framesStepped, 4);
    // Four frames stepped means that frames 0 to 3 were passed, so the window shows the one with
    // index 3: 100 + 3 * 20 = 160.
    EXPECT_EQ(win(40, 20), pixelOf(0, 0, 3));
    // Rate 0: never due; the timer reset gives 1000 / rate, 100 at rate 0.
    MovieSprite* z = create("b", 80, 20, 0, 0);
    // This also makes 50 frames due for s and 100 for b, more than their movies hold, so both end
    // here. An ended sprite is freed only by the next update, and none follows, so their views can
    // still be read below.
    g_delta = 5000;
    movieSpriteUpdateAll();
    EXPECT_EQ(movieSpriteView(z).framesStepped, 0);
    movieSpriteResetTimers();
    EXPECT_EQ(movieSpriteView(z).time, 100u);
    // 1000 / 20 = 50 ms, one frame's time at this sprite's rate; s at rate 10 gets 100.
    EXPECT_EQ(movieSpriteView(b).time, 50u);
    EXPECT_EQ(movieSpriteView(s).time, 100u);
}

TEST_F(MovieSpriteTest, MaskRunsAreCompositedOverTheBackground) {
    writeSprite("a", 2, standardMask(8));
    MovieSprite* s = create("a", 10, 20);
    ASSERT_NE(s, nullptr);
    movieSpriteUpdateAll();
    // A copy of the state right after the first draw; the updates further down don't change it.
    const MovieSpriteView v = movieSpriteView(s);
    EXPECT_TRUE(v.updated);
    EXPECT_TRUE(v.backgroundSaved);
    windowShadeTable();
    const BlendColours colours{color_current_palette, color_inverse_map};
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 5; ++x) EXPECT_EQ(win(10 + x, 20 + y), kBackground) << x << ", " << y;
        for (int x = 5; x < 10; ++x)
            EXPECT_EQ(win(10 + x, 20 + y), pixelOf(x, y, 0)) << x << ", " << y;
        // Columns 10, 11 and 12 take the weights 0, 128 and 255. The expected value comes from
        // blendPixel with the current palette and inverse map, so the test checks that the run's
        // weights reach the right pixels, not the blending arithmetic itself.
        for (int x = 10; x < 13; ++x)
            EXPECT_EQ(win(10 + x, 20 + y),
                      blendPixel(pixelOf(x, y, 0), kBackground, kWeights[size_t(x - 10)], colours))
                << x << ", " << y;
        for (int x = 13; x < 16; ++x)
            EXPECT_EQ(win(10 + x, 20 + y), pixelOf(x, y, 0)) << x << ", " << y;
    }
    // The sprite covers columns 10 to 25, so 9 and 26 are its neighbours and must be untouched.
    EXPECT_EQ(win(9, 20), kBackground);
    EXPECT_EQ(win(26, 20), kBackground);
    wm_draw(window);
    EXPECT_MATCHES_REFERENCE("media/moviesprite_runs.png", png());
    // The next frame goes over the restored background.
    g_delta = 100;
    // Creation's 100 ms were used up by the first update, so these 100 ms make exactly one frame
    // due, the second and last of the movie.
    movieSpriteUpdateAll();
    EXPECT_EQ(win(10, 20), kBackground);
    EXPECT_EQ(win(15, 20), pixelOf(5, 0, 1));
    // Flushing clears the mark.
    movieSpriteFlushAll();
    EXPECT_FALSE(movieSpriteView(s).updated);
}

// An alpha file made byte by byte from the layout: runs of no pixels (of
// each kind; a blended one has no alpha bytes) are read and change nothing.
TEST_F(MovieSpriteTest, RunsOfNoPixelsAreReadAndChangeNothing) {
    std::vector<u8> row = {0x80, 0x00, 0x80, 0x05, 0x40, 0x00, 0x40, 0x05, 0x00,
                           0x00, 0x00, 0x03, 0,    128,  255,  0,    0x40, 0x03};
    std::vector<u8> mask;
    // All eight rows are alike, 18 bytes each, 144 in all. The lengths below are written into a
    // single byte, so a mask of 256 bytes or more would need the higher bytes too.
    for (int y = 0; y < 8; ++y) mask.insert(mask.end(), row.begin(), row.end());
    std::vector<u8> file = {'M', 'R', 'A', '0', 0, 0, 0, 0, 0, 0, 0, u8(mask.size()), 0, 16, 0, 8};
    // Two masks, one for each frame of the movie written below.
    for (int frame = 0; frame < 2; ++frame) {
        file.insert(file.end(), {0, 0, 0, u8(mask.size())});
        file.insert(file.end(), mask.begin(), mask.end());
    }
    dir.write("a.rpf", spriteMovie(2, 1, 2));
    dir.write("a.mra", file);
    MovieSprite* s = create("a", 10, 20);
    ASSERT_NE(s, nullptr);
    movieSpriteUpdateAll();
    // The sprite neither ended nor logged damage, so an empty run isn't taken for a broken mask.
    EXPECT_FALSE(movieSpriteView(s).flags & kMovieSpriteEnded);
    EXPECT_FALSE(logHas("Damaged movie sprite frame\n"));
    windowShadeTable();
    const BlendColours colours{color_current_palette, color_inverse_map};
    // The pixels must be the same as with the standard mask. An empty run that moved the column or
    // used up an alpha byte would shift everything after it.
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 5; ++x) EXPECT_EQ(win(10 + x, 20 + y), kBackground) << x << ", " << y;
        for (int x = 5; x < 10; ++x)
            EXPECT_EQ(win(10 + x, 20 + y), pixelOf(x, y, 0)) << x << ", " << y;
        for (int x = 10; x < 13; ++x)
            EXPECT_EQ(win(10 + x, 20 + y),
                      blendPixel(pixelOf(x, y, 0), kBackground, kWeights[size_t(x - 10)], colours))
                << x << ", " << y;
        for (int x = 13; x < 16; ++x)
            EXPECT_EQ(win(10 + x, 20 + y), pixelOf(x, y, 0)) << x << ", " << y;
    }
}

TEST_F(MovieSpriteTest, RunsAreClippedToTheWindow) {
    writeSprite("a", 2, opaqueMask(16, 8));
    // Three columns and two rows lie outside the window, so the window's corner shows the sprite's
    // pixel (3, 2), and its last pixel (15, 7) lands at (12, 5).
    MovieSprite* left = create("a", -3, -2);
    // Only 4 columns and 3 rows fit here. The buffer's rows lie end to end, so a run that wasn't
    // clipped on the right would spill into the start of the next row.
    MovieSprite* right = create("a", kWidth - 4, kHeight - 3);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    movieSpriteUpdateAll();
    EXPECT_EQ(win(0, 0), pixelOf(3, 2, 0));
    EXPECT_EQ(win(12, 5), pixelOf(15, 7, 0));
    EXPECT_EQ(win(13, 5), kBackground);
    EXPECT_EQ(win(kWidth - 4, kHeight - 3), pixelOf(0, 0, 0));
    EXPECT_EQ(win(kWidth - 1, kHeight - 1), pixelOf(3, 2, 0));
    EXPECT_EQ(win(kWidth - 5, kHeight - 1), kBackground);
    g_delta = 100;
    movieSpriteUpdateAll();  // restoring is clipped too
    // Frame 1 at (3, 2): 100 + 20 + 3 + 2 = 125.
    EXPECT_EQ(win(0, 0), pixelOf(3, 2, 1));
}

TEST_F(MovieSpriteTest, SpritesAreKeptInLayerOrder) {
    writeSprite("a", 2, standardMask(8));
    MovieSprite* one = create("a", 0, 0, 1);
    MovieSprite* zero = create("a", 0, 0, 0);
    MovieSprite* two = create("a", 0, 0, 2);
    // A second sprite on layer 1, made last: it goes in front of the older one of its layer, so
    // the list can't be a plain append within a layer.
    MovieSprite* newOne = create("a", 0, 0, 1);
    const MovieSprite* order[] = {zero, newOne, one, two};
    const MovieSprite* s = movieSpriteFirst();
    for (const MovieSprite* want : order) {
        EXPECT_EQ(s, want);
        s = movieSpriteNext(s);
    }
    EXPECT_EQ(s, nullptr);
}

TEST_F(MovieSpriteTest, ASeventeenthSpriteIsRefused) {
    writeSprite("a", 2, standardMask(8));
    std::vector<MovieSprite*> sprites;
    // Fills the handle table with sprites 16 pixels apart; the assertion stops the test at the
    // first that fails, before sprites[3] is used.
    for (int i = 0; i < kMovieSpriteMax; ++i) {
        sprites.push_back(create("a", i * 16, 0));
        ASSERT_NE(sprites.back(), nullptr) << i;
    }
    EXPECT_EQ(create("a", 0, 100), nullptr);
    EXPECT_TRUE(logHas("Couldn't allocate handle for movie sprite\n"));
    EXPECT_EQ(count(), kMovieSpriteMax);
    // One freed entry from the middle of the table is enough for a new sprite; it needn't be the
    // last one.
    movieSpriteFree(sprites[3]);
    EXPECT_NE(create("a", 0, 100), nullptr);
    // Missing files.
    EXPECT_EQ(movieSpriteCreate("none.rpf", "a.mra", 0, 0, 0, -1, window), nullptr);
    EXPECT_TRUE(logHas("Couldn't open movie file none.rpf\n"));
    EXPECT_EQ(movieSpriteCreate("a.rpf", "none.mra", 0, 0, 0, -1, window), nullptr);
    EXPECT_TRUE(logHas("Couldn't open alpha channel none.mra\n"));
    // Neither failed creation changed the list.
    EXPECT_EQ(count(), kMovieSpriteMax);
}

TEST_F(MovieSpriteTest, TheOptionOffFreezesEverySprite) {
    writeSprite("a", 1, standardMask(8));
    MovieSprite* s = create("a", 10, 20);
    optionsClearFlag(kOptMovieSprite);
    // Would be ten frames' time at the default rate, but nothing is stepped or drawn while the
    // option is off.
    g_delta = 1000;
    movieSpriteUpdateAll();
    EXPECT_EQ(movieSpriteView(s).framesStepped, 0);
    EXPECT_EQ(win(15, 20), kBackground);
    optionsSetFlag(kOptMovieSprite);
    g_delta = 0;
    movieSpriteUpdateAll();
    // Drawn with a delta of 0: the 100 ms given at creation were still waiting when the option
    // came back on.
    EXPECT_EQ(win(15, 20), pixelOf(5, 0, 0));
    g_delta = 100;
    // The movie holds one frame, already shown, so the next one due meets the end. The sprite is
    // only marked here; freeing it is left to a later update.
    movieSpriteUpdateAll();  // the end met
    EXPECT_TRUE(movieSpriteView(s).flags & kMovieSpriteEnded);
    // Ended sprites stay while the option is off; their mark too.
    optionsClearFlag(kOptMovieSprite);
    movieSpriteUpdateAll();
    movieSpriteFlushAll();
    EXPECT_EQ(count(), 1);
    // Flushing normally clears this mark; with the option off it does nothing, so the mark from
    // the last draw stays.
    EXPECT_TRUE(movieSpriteView(s).updated);
    optionsSetFlag(kOptMovieSprite);
    movieSpriteUpdateAll();
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(win(15, 20), kBackground);  // the background put back
}

int g_calls = 0;
// What countingEnd returns: nonzero keeps the ended sprite, 0 lets the update free it.
int g_keep = 0;
MovieSprite* g_other = nullptr;
int countingEnd(void*) {
    ++g_calls;
    return g_keep;
}
// Frees the sprite that the walk would visit next, then stops its own and returns 1 to keep it.
// Takes its own sprite as the callback's argument and needs g_other set beforehand.
int freeingOther(void* self) {
    ++g_calls;
    movieSpriteFree(g_other);
    movieSpriteStop(static_cast<MovieSprite*>(self));
    return 1;
}
// Returns 0, which asks for the sprite to be freed, after having freed it already; the update must
// notice that it is gone and not touch it again.
int freeingSelf(void* self) {
    ++g_calls;
    movieSpriteFree(static_cast<MovieSprite*>(self));
    return 0;
}

TEST_F(MovieSpriteTest, TheEndCallbackKeepsOrFreesTheSprite) {
    writeSprite("a", 1, standardMask(8));
    MovieSprite* s = create("a", 10, 20);
    g_calls = 0;
    g_keep = 1;
    movieSpriteSetCallback(s, countingEnd, nullptr);
    movieSpriteUpdateAll();
    g_delta = 100;
    // Meets the end and sets the flag, but makes no call yet; the callback runs at the start of
    // the sprite's next update.
    movieSpriteUpdateAll();
    EXPECT_TRUE(movieSpriteView(s).flags & kMovieSpriteEnded);
    EXPECT_EQ(g_calls, 0);
    movieSpriteUpdateAll();
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(win(15, 20), pixelOf(5, 0, 0));  // the last frame stays
    g_keep = 0;
    // The callback is asked again on each update while the sprite stays ended, so a changed answer
    // takes effect: this 0 frees it and puts the background back.
    movieSpriteUpdateAll();
    EXPECT_EQ(g_calls, 2);
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(win(15, 20), kBackground);

    // A stopped sprite stays on screen and is not updated.
    s = create("a", 10, 20);
    g_delta = 0;
    movieSpriteUpdateAll();
    movieSpriteStop(s);
    // An exact comparison: stopping sets its own flag and doesn't mark the sprite as ended.
    EXPECT_EQ(movieSpriteView(s).flags, kMovieSpriteStopped);
    const int stepped = movieSpriteView(s).framesStepped;
    movieSpriteUpdateAll();
    movieSpriteUpdateAll();
    EXPECT_EQ(movieSpriteView(s).framesStepped, stepped);
    EXPECT_EQ(count(), 1);
    movieSpriteFree(s);
}

// The layers 0, 1 and 2 fix the order of the walk: first, g_other, third. Only the first has a
// one-frame movie, so it alone reaches its end while the others still play.
TEST_F(MovieSpriteTest, ACallbackMayFreeAnotherSpriteOrItself) {
    writeSprite("a", 1, standardMask(8));
    writeSprite("long", 10, standardMask(8));
    MovieSprite* first = create("a", 10, 20, 0);
    g_other = create("long", 40, 20, 1);
    MovieSprite* third = create("long", 80, 20, 2);
    movieSpriteSetCallback(first, freeingOther, first);
    g_calls = 0;
    movieSpriteUpdateAll();
    g_delta = 100;
    movieSpriteUpdateAll();
    movieSpriteUpdateAll();  // the callback frees the next sprite of the walk
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(movieSpriteFirst(), first);
    EXPECT_EQ(movieSpriteNext(first), third);
    // One frame for each of the three updates, so the walk went on to the third sprite in the very
    // update that lost the second.
    EXPECT_EQ(movieSpriteView(third).framesStepped, 3);
    movieSpriteFree(first);
    movieSpriteSetCallback(third, freeingSelf, third);
    // The third sprite has stepped 3 of 10 frames. Seven updates step the rest, the eighth meets
    // the end and the ninth runs the callback, so 10 is enough and still stops a loop that would
    // never end.
    for (int i = 0; i < 10 && count() > 0; ++i) movieSpriteUpdateAll();
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(g_calls, 2);
}

// Opens the next movie in the same sprite and returns 1, since a 0 would free the sprite that has
// just been given new files.
int chainNext(void* self) {
    movieSpriteOpen(static_cast<MovieSprite*>(self), "b.rpf", "b.mra");
    return 1;
}

TEST_F(MovieSpriteTest, ChainingShowsTheNextMoviesFirstFrame) {
    writeSprite("a", 1, standardMask(8));
    writeSprite("b", 3, opaqueMask(16, 8));
    MovieSprite* s = create("a", 10, 20, 0, 0);
    // Opening draws the new movie's first frame at once, with no update in between. Pixel (0, 0)
    // proves that the new mask is in use as well: it is transparent in the old one.
    movieSpriteOpen(s, "b.rpf", "b.mra");
    EXPECT_EQ(movieSpriteView(s).flags, 0u);
    EXPECT_EQ(movieSpriteView(s).time, 100u);  // rate 0 chains with 100 ms
    EXPECT_EQ(win(10, 20), pixelOf(0, 0, 0));
    EXPECT_EQ(win(25, 27), pixelOf(15, 7, 0));
    // From the end callback.
    MovieSprite* t = create("a", 100, 20);
    movieSpriteSetCallback(t, chainNext, t);
    g_delta = 100;
    // Creation's 100 ms and the delta make 200 ms, two frames at rate 10: the first steps the only
    // picture, the second finds the end.
    movieSpriteUpdateAll();  // frame 0 stepped over, the end met
    EXPECT_TRUE(movieSpriteView(t).flags & kMovieSpriteEnded);
    g_delta = 0;
    // Even with a delta of 0 a frame is due, because chaining gives the sprite one frame's time
    // again. The first frame of b is drawn by the open and frame 1 replaces it in the same update.
    movieSpriteUpdateAll();  // chained, then one more frame due
    EXPECT_FALSE(movieSpriteView(t).flags & kMovieSpriteEnded);
    EXPECT_EQ(win(100, 20), pixelOf(0, 0, 1));
    // A chain that cannot open its files frees the sprite.
    movieSpriteOpen(t, "none.rpf", "b.mra");
    EXPECT_TRUE(logHas("Couldn't open movie file none.rpf\n"));
    EXPECT_EQ(count(), 1);
}

TEST_F(MovieSpriteTest, AChainedMovieOfAnotherSizeEndsTheProgram) {
    writeSprite("a", 1, standardMask(8));
    // Still 16 pixels wide but 16 high instead of 8, so only the height differs.
    writeSprite("big", 1, opaqueMask(16, 16), 2, 2);
    MovieSprite* s = create("a", 10, 20);
    ASSERT_NE(s, nullptr);
    // The statement runs in a child process, so the exit with code 1 doesn't end the test program,
    // and s stays as it was here.
    EXPECT_EXIT(movieSpriteOpen(s, "big.rpf", "big.mra"), testing::ExitedWithCode(1), "");
}

// Rectangles include their right and bottom edges and count from the sprite's corner. The strips
// come in the order top, left, right, bottom; the top and bottom ones take the full width, the
// side ones only the drawn rows, so none overlap. For the second case they hold 32 + 16 + 16 + 32
// = 96 pixels, and with the 32 drawn that makes all 128 of the 16 x 8 sprite. A right edge of -1
// means nothing was drawn, and the whole sprite is one strip.
TEST_F(MovieSpriteTest, FlushStripsLieAroundTheDrawnRectangle) {
    struct Case {
        Rect drawn;
        std::vector<Rect> strips;
    };
    const Case cases[] = {
        {{0, 0, 15, 7}, {}},
        {{4, 2, 11, 5}, {{0, 0, 15, 1}, {0, 2, 3, 5}, {12, 2, 15, 5}, {0, 6, 15, 7}}},
        {{0, 0, 7, 7}, {{8, 0, 15, 7}}},
        {{0, 3, 15, 7}, {{0, 0, 15, 2}}},
        {{0, 0, -1, -1}, {{0, 0, 15, 7}}},
    };
    for (const Case& c : cases) {
        // A rectangle can leave at most one strip on each side, so four entries are enough.
        Rect out[4];
        const int n = movieSpriteStrips(16, 8, c.drawn, out);
        // Stops before the loop on a wrong count, which would otherwise read past the expected
        // strips.
        ASSERT_EQ(n, int(c.strips.size())) << c.drawn.left << " " << c.drawn.top;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(out[i].left, c.strips[size_t(i)].left);
            EXPECT_EQ(out[i].top, c.strips[size_t(i)].top);
            EXPECT_EQ(out[i].right, c.strips[size_t(i)].right);
            EXPECT_EQ(out[i].bottom, c.strips[size_t(i)].bottom);
        }
    }
}

TEST_F(MovieSpriteTest, ARedrawnRectangleIsCompositedAgain) {
    writeSprite("a", 2, standardMask(8));
    MovieSprite* s = create("a", 10, 20);
    movieSpriteRedrawRect({0, 0, kWidth - 1, kHeight - 1});  // nothing saved yet: nothing done
    EXPECT_EQ(win(15, 20), kBackground);
    movieSpriteUpdateAll();
    // The window beneath is redrawn in another colour, left half only.
    u8* buffer = wm_get_buffer(window);
    // Overwrites columns 0 to 17, and with them sprite columns 0 to 7, as a window drawing beneath
    // the sprite would. The call that follows names the same area, its right edge being included.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < 18; ++x) buffer[size_t(y) * kWidth + size_t(x)] = 60;
    movieSpriteRedrawRect({0, 0, 17, kHeight - 1});
    EXPECT_EQ(win(10, 20), 60);                // transparent: the new background
    EXPECT_EQ(win(15, 20), pixelOf(5, 0, 0));  // opaque: the frame again
    EXPECT_EQ(win(18, 20), pixelOf(8, 0, 0));  // outside the rectangle
    EXPECT_EQ(win(19, 20), pixelOf(9, 0, 0));
    // The next frame restores the new background.
    g_delta = 100;
    movieSpriteUpdateAll();
    // The redraw must have replaced the saved background under this pixel as well; with the old
    // copy, restoring would bring back 30 here.
    EXPECT_EQ(win(10, 20), 60);
    EXPECT_EQ(win(15, 20), pixelOf(5, 0, 1));
    // Relative to the sprite and inclusive: the last of 16 columns.
    EXPECT_EQ(movieSpriteView(s).drawn.right, 15);  // Direct3D off: drawn as created
}

// A damaged movie changes its frame size mid-stream: the sprite ends and
// keeps showing its last good frame, also when a rectangle beneath it is
// redrawn.
TEST_F(MovieSpriteTest, AFrameOfAnotherSizeKeepsTheLastGoodFrame) {
    std::vector<Record> r = {rpfwriter::buffers(2, 1, 1, false, 1)};
    const auto first = rpfwriter::blockCodesFromPicture(spritePicture(16, 8, 0), {}, 2, 1, false);
    r.push_back(rpfwriter::blockMap(first.map));
    r.push_back(rpfwriter::frame(17, 0, 0, 2, 1, false, first.data));
    r.push_back(rpfwriter::show(0, 0, 0, 0));
    r.push_back(rpfwriter::buffers(1, 1, 1, false, 1));  // 8 x 8 from here on
    // Encoded with no earlier picture, because the one before it has another size and can't serve
    // as its base.
    const auto small = rpfwriter::blockCodesFromPicture(spritePicture(8, 8, 1), {}, 1, 1, false);
    r.push_back(rpfwriter::blockMap(small.map));
    r.push_back(rpfwriter::frame(17, 0, 0, 1, 1, false, small.data));
    r.push_back(rpfwriter::show(0, 0, 0, 0));
    r.push_back(rpfwriter::endMovie());
    dir.write("a.rpf", rpfwriter::build({{0, r}}));
    dir.write("a.mra", rpfwriter::alphaFile(16, 8, {opaqueMask(16, 8), opaqueMask(16, 8)}));
    MovieSprite* s = create("a", 10, 20);
    ASSERT_NE(s, nullptr);
    movieSpriteUpdateAll();
    ASSERT_EQ(win(25, 27), pixelOf(15, 7, 0));
    g_delta = 100;
    // Steps the 8 x 8 frame. Its size doesn't match the sprite's 16 x 8, so it is refused as
    // damaged and never drawn.
    movieSpriteUpdateAll();
    EXPECT_TRUE(movieSpriteView(s).flags & kMovieSpriteEnded);
    EXPECT_TRUE(logHas("Damaged movie sprite frame\n"));
    u8* buffer = wm_get_buffer(window);
    // Wipes the last good frame from the window, so what the redraw shows can't be left over from
    // the earlier drawing.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) buffer[size_t(y) * kWidth + size_t(x)] = 60;
    movieSpriteRedrawRect({0, 0, kWidth - 1, kHeight - 1});
    // All 128 pixels are compared, and columns 8 to 15 don't exist in the small frame, so they can
    // match only if the first frame was kept whole.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(win(10 + x, 20 + y), pixelOf(x, y, 0)) << x << ", " << y;
}

TEST_F(MovieSpriteTest, DamagedAlphaFilesAreRefused) {
    writeSprite("a", 2, standardMask(8));
    const std::vector<u8> good = rpfwriter::alphaFile(16, 8, {standardMask(8), standardMask(8)});
    // Makes a copy of the good file with another mask size in its header, highest byte first, and
    // leaves everything else alone.
    auto withCapacity = [&](u32 capacity) {
        std::vector<u8> f = good;
        f[8] = u8(capacity >> 24), f[9] = u8(capacity >> 16), f[10] = u8(capacity >> 8),
        f[11] = u8(capacity);
        return f;
    };
    // Refused at creation.
    struct Created {
        const char* what;
        std::vector<u8> file;
        const char* message;
    };
    std::vector<u8> badTag = good;
    badTag[3] = '1';
    // The movie file is sound in each case, so the refusal comes from the alpha file. The third
    // case claims one byte more for a mask than the whole file holds.
    const Created created[] = {
        {"another tag", badTag, "Invalid alpha channel file bad.mra\n"},
        {"a short header", std::vector<u8>(good.begin(), good.begin() + 10),
         "Invalid alpha channel file bad.mra\n"},
        {"a mask larger than the file", withCapacity(u32(good.size()) + 1),
         "Couldn't allocate memory for alpha channel"},
        {"no width", rpfwriter::alphaFile(0, 8, {}), "Couldn't allocate memory for background"},
    };
    for (const Created& c : created) {
        // Without this a message logged by an earlier case would satisfy the check; two cases
        // expect the same text.
        testsupport::debugLog().clear();
        dir.write("bad.mra", c.file);
        EXPECT_EQ(movieSpriteCreate("a.rpf", "bad.mra", 0, 0, 0, -1, window), nullptr) << c.what;
        EXPECT_TRUE(logHas(c.message)) << c.what << ": " << testsupport::debugLog();
    }
    // A creation that fails halfway leaves no sprite in the list.
    EXPECT_EQ(count(), 0);

    // Refused at the first frame: the sprite ends, nothing drawn.
    auto rows = [](std::vector<std::vector<MaskRun>> r) { return rpfwriter::maskBytes(r); };
    const std::vector<u8> mask = standardMask(8);
    struct Stepped {
        const char* what;
        std::vector<u8> file;
    };
    // These files pass creation and fail only when a mask is read. The first claims room for 4
    // bytes, less than its mask needs. In the third the runs make 10 + 10 = 20 pixels in a row of
    // 16. The fourth has 4 rows for a picture of 8, and the last is a header with no mask behind
    // it.
    const Stepped stepped[] = {
        {"a mask longer than the alpha buffer", withCapacity(4)},
        {"another size", rpfwriter::alphaFile(8, 8, {opaqueMask(8, 8)})},
        {"a run past the row",
         rpfwriter::alphaFile(
             16, 8,
             {rows(std::vector<std::vector<MaskRun>>(
                 8, {{MaskRun::Opaque, 10, {}}, {MaskRun::Transparent, 10, {}}}))})},
        {"rows missing", rpfwriter::alphaFile(16, 8, {opaqueMask(16, 4)})},
        {"alpha bytes missing",
         rpfwriter::alphaFile(16, 8, {std::vector<u8>(mask.begin(), mask.end() - 5)})},
        {"no mask", rpfwriter::alphaFile(16, 8, {})},
    };
    for (const Stepped& c : stepped) {
        testsupport::debugLog().clear();
        dir.write("bad.mra", c.file);
        MovieSprite* s = movieSpriteCreate("a.rpf", "bad.mra", 10, 20, 0, -1, window);
        ASSERT_NE(s, nullptr) << c.what;
        // Creation's 100 ms make the first frame due with a delta of 0, so this one update is
        // enough to read the bad mask.
        movieSpriteUpdateAll();
        EXPECT_TRUE(movieSpriteView(s).flags & kMovieSpriteEnded) << c.what;
        EXPECT_TRUE(logHas("Damaged movie sprite frame\n")) << c.what;
        EXPECT_EQ(win(15, 20), kBackground) << c.what;
        // With no callback set, the ended sprite is freed here, so the next case writes bad.mra
        // anew with no sprite left from this one.
        movieSpriteUpdateAll();
        EXPECT_EQ(count(), 0) << c.what;
    }

    // A movie image cut short: its stream fails, the sprite ends.
    const std::vector<u8> movie = spriteMovie(2, 1, 2);
    // The last 10 bytes are missing. Both frames share one chunk with the end record, and the
    // sprite ends at its first step although the cut is at the tail.
    dir.write("cut.rpf", std::vector<u8>(movie.begin(), movie.end() - 10));
    MovieSprite* s = movieSpriteCreate("cut.rpf", "a.mra", 10, 20, 0, -1, window);
    ASSERT_NE(s, nullptr);
    movieSpriteUpdateAll();
    EXPECT_TRUE(movieSpriteView(s).flags & kMovieSpriteEnded);
}

}  // namespace

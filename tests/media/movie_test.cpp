// The movie playback module on the headless screen: starting and refusing,
// aborting, errors, subtitles, the last frame copy, and written movies
// played one frame per tick into a 640 x 480 window (buffered 8-bit and
// direct 16-bit), the whole screens compared with the pictures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine3d/d3d.h"
#include "krx/wm_fixture.h"
#include "media/movie.h"
#include "media/rpf.h"
#include "rpf/rpf_writer.h"
#include "support/debug_capture.h"

namespace {

using rpfwriter::Record;

// A picture of w x h blocks: bands and a diagonal, different per frame.
std::vector<u8> picture(int wBlocks, int hBlocks, int bpp, int frame) {
    const int w = wBlocks * 8, h = hBlocks * 8;
    std::vector<u8> p(size_t(w) * size_t(h) * size_t(bpp));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = ((x / 16 + y / 12 + frame) % 8) * 20 + (x == y + frame * 4 ? 100 : 0);
            u8* at = p.data() + (size_t(y) * size_t(w) + size_t(x)) * size_t(bpp);
            if (bpp == 1) {
                at[0] = static_cast<u8>(v);
            } else {
                const u16 rgb =
                    static_cast<u16>(((v / 8) << 10) | (((x * 31) / w) << 5) | ((y * 31) / h));
                at[0] = static_cast<u8>(rgb);
                at[1] = static_cast<u8>(rgb >> 8);
            }
        }
    return p;
}

// A movie of `frames` block-code pictures, with a palette record in 8 bits.
std::vector<u8> movie(int wBlocks, int hBlocks, bool hi, int frames) {
    std::vector<Record> r = {
        rpfwriter::buffers(static_cast<u16>(wBlocks), static_cast<u16>(hBlocks), 1, hi)};
    if (!hi) {
        std::vector<u8> grey;
        for (int i = 0; i < 256; ++i)
            for (int k = 0; k < 3; ++k) grey.push_back(static_cast<u8>(i / 4));
        r.push_back(rpfwriter::paletteEntries(0, grey));
    }
    std::vector<u8> before;
    for (int f = 0; f < frames; ++f) {
        const auto pic = picture(wBlocks, hBlocks, hi ? 2 : 1, f);
        const auto data = rpfwriter::blockCodesFromPicture(pic, before, wBlocks, hBlocks, hi);
        r.push_back(rpfwriter::blockMap(data.map));
        r.push_back(rpfwriter::frame(17, 0, 0, wBlocks, hBlocks, false, data.data));
        r.push_back(rpfwriter::show(0, hi || f > 0 ? 0 : 256));
        r.push_back(rpfwriter::endChunk());
        before = pic;
    }
    std::vector<rpfwriter::Chunk> chunks;
    rpfwriter::Chunk c;
    for (const Record& rec : r) {
        c.records.push_back(rec);
        if (rec.opcode == 1) {
            chunks.push_back(c);
            c = {};
        }
    }
    c.records.push_back(rpfwriter::endMovie());
    chunks.push_back(c);
    return rpfwriter::build(chunks);
}

class MovieTest : public wmtest::WmFixture {
protected:
    WmModeFunction mode() override { return video_mode_640x480; }
    void SetUp() override {
        WmFixture::SetUp();
        movieInit();
        testsupport::captureDebugOutput();
    }
    void TearDown() override {
        debug_set_output(nullptr);
        movieClose();
        WmFixture::TearDown();
    }
    bool logHas(const std::string& s) { return testsupport::debugLogHas(s); }
    // Steps until the movie ends; the number of steps.
    int playOut(int limit = 50) {
        int steps = 0;
        while (movieIsPlaying() && steps < limit) {
            movieStep();
            ++steps;
        }
        return steps;
    }
};

TEST_F(MovieTest, StartsAndRefusals) {
    const int w = solid(0, 0, 640, 480, 0);
    dir.write("a.rpf", movie(2, 1, false, 2));
    EXPECT_EQ(moviePlay(w, "a.rpf"), 0);
    EXPECT_TRUE(logHas("Buffered not scaled\n"));
    EXPECT_EQ(moviePlay(w, "a.rpf"), 1);  // one at a time
    EXPECT_EQ(moviePlayRect(w, "a.rpf", 0, 0, 10, 10), 1);
    EXPECT_EQ(movieView().window, w);
    EXPECT_EQ(playOut(), 3);  // two frames, then the end
    EXPECT_TRUE(logHas("Frames 2, dropped 0\n"));
    EXPECT_EQ(moviePlay(w, "missing.rpf"), 1);
    EXPECT_TRUE(logHas("Couldn't find movie file missing.rpf\n"));
    EXPECT_FALSE(movieIsPlaying());
    // The flags hold for one movie.
    movieSetFlags(kMovieDirect | kMovieScaled);
    EXPECT_EQ(moviePlayRect(w, "a.rpf", 10, 20, 100, 50), 0);
    EXPECT_TRUE(logHas("Direct Playing at (10, 20)  scaled\n"));
    playOut();
    EXPECT_EQ(movieView().state, 0);
}

TEST_F(MovieTest, AbortAndErrors) {
    const int w = solid(0, 0, 640, 480, 0);
    movieAbort();  // nothing plays: nothing happens
    dir.write("a.rpf", movie(2, 1, false, 5));
    ASSERT_EQ(moviePlay(w, "a.rpf"), 0);
    movieStep();
    movieAbort();
    movieStep();
    EXPECT_TRUE(logHas("Movie aborted\n"));
    EXPECT_FALSE(movieIsPlaying());
    // A scaled buffered movie of 320-byte rows does not fill a 640-pixel
    // window 4/3 wide (640 x 3 / 4 = 480).
    dir.write("b.rpf", movie(40, 2, false, 3));
    movieSetFlags(kMovieScaled);
    ASSERT_EQ(moviePlay(w, "b.rpf"), 0);
    movieStep();
    EXPECT_TRUE(movieView().state & 0x1);
    movieStep();
    EXPECT_TRUE(logHas("Movie error\n"));
    EXPECT_FALSE(movieIsPlaying());
    // A damaged movie ends at the step that meets it.
    dir.write("c.rpf", std::vector<u8>(40, 0));
    ASSERT_EQ(moviePlay(w, "c.rpf"), 0);
    movieStep();
    EXPECT_FALSE(movieIsPlaying());
}

// A rectangle from a script that does not lie in the window is refused
// like a stretch that does not fit: nothing is written outside the
// window's buffer, and the next step ends the movie with "Movie error".
TEST_F(MovieTest, ABufferedRectangleOutsideTheWindowIsRefused) {
    const int w = solid(0, 0, 100, 80, 0);
    dir.write("a.rpf", movie(2, 1, false, 3));
    struct Case {
        const char* what;
        int flags, x, y, width, height;
    } cases[] = {
        {"past the right edge", 0, 60, 0, 64, 20},
        {"past the bottom edge", 0, 0, 70, 32, 20},
        {"left of the window", 0, -8, 0, 32, 20},
        {"above the window", 0, 0, -4, 32, 20},
        {"stretched past the right edge", kMovieScaled, 90, 0, 30, 20},
        {"stretched past the bottom edge", kMovieScaled, 0, 76, 30, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::debugLog().clear();
        movieSetFlags(c.flags);
        ASSERT_EQ(moviePlayRect(w, "a.rpf", c.x, c.y, c.width, c.height), 0);
        movieStep();
        EXPECT_TRUE(movieView().state & 0x1);
        movieStep();
        EXPECT_TRUE(logHas("Movie error\n"));
        EXPECT_FALSE(movieIsPlaying());
    }
    // A rectangle inside the window still plays.
    ASSERT_EQ(moviePlayRect(w, "a.rpf", 68, 72, 32, 8), 0);
    EXPECT_EQ(playOut(), 4);
    EXPECT_TRUE(logHas("Frames 3, dropped 0\n"));
}

TEST_F(MovieTest, Subtitles) {
    const int w = solid(0, 0, 640, 480, 0);
    dir.write("s.rpf", movie(2, 1, false, 4));
    dir.write("s.sub",
              "0:first\nno colon here\n2:second\n2:third\n" + std::string(300, 'x') + ":long\n");
    movieSetSubtitleNameFunc([](const char*) { return "s.sub"; });
    movieSetFlags(kMovieSubtitles);
    ASSERT_EQ(moviePlay(w, "s.rpf"), 0);
    EXPECT_TRUE(logHas("Opening subtitle file s.sub\n"));
    EXPECT_TRUE(logHas("subtitle: couldn't parse no colon here\n"));
    EXPECT_EQ(movieView().subtitles, 3);  // the too-long line is cut before its colon
    movieStep();                          // frame 1 shown: the frame-0 line
    EXPECT_EQ(movieView().subtitles, 2);
    movieStep();  // frame 2: both, the second stays
    EXPECT_EQ(movieView().subtitles, 0);
    playOut();
    // A missing subtitle file only drops the subtitles.
    movieSetSubtitleNameFunc([](const char*) { return "none.sub"; });
    movieSetFlags(kMovieSubtitles);
    ASSERT_EQ(moviePlay(w, "s.rpf"), 0);
    EXPECT_TRUE(logHas("Couldn't open subtitle file none.sub\n"));
    EXPECT_FALSE(movieView().state & 0x10);
}

TEST_F(MovieTest, TheLastFrameIsKeptUntilTheNextStart) {
    const int w = solid(0, 0, 640, 480, 0);
    dir.write("a.rpf", movie(2, 1, false, 3));
    ASSERT_EQ(moviePlay(w, "a.rpf"), 0);
    u8* buffer = nullptr;
    EXPECT_EQ(movieGetSpriteInfo(&buffer, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    playOut();
    int width = 0, height = 0;
    ASSERT_EQ(movieGetSpriteInfo(&buffer, &width, &height, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 8);
    EXPECT_EQ(std::vector<u8>(buffer, buffer + 128), picture(2, 1, 1, 2));
    ASSERT_EQ(moviePlay(w, "a.rpf"), 0);
    EXPECT_EQ(movieGetSpriteInfo(&buffer, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST_F(MovieTest, ABufferedMovieFillsItsWindow) {
    const int w = solid(0, 0, 640, 480, 0);
    dir.write("a.rpf", movie(40, 30, false, 3));
    ASSERT_EQ(moviePlay(w, "a.rpf"), 0);
    for (int i = 0; i < 3; ++i) movieStep();  // one frame per tick
    // The whole screen: the 320 x 240 frame doubled both ways.
    const std::vector<u8> last = picture(40, 30, 1, 2);
    std::vector<u8> expected(size_t(640) * 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            expected[size_t(y) * 640 + size_t(x)] = last[size_t(y / 2) * 320 + size_t(x / 2)];
    EXPECT_TRUE(screen() == expected);
    playOut();
}

class Movie16Test : public MovieTest {
protected:
    WmModeFunction mode() override { return video_mode_640x480x16; }
    void SetUp() override {
        d3dRegisterWithScreen();
        MovieTest::SetUp();
    }
    void TearDown() override {
        MovieTest::TearDown();
        video_set_layer_hooks(nullptr);
    }
};

TEST_F(Movie16Test, ADirectMovieDrawsToTheScreenCentred) {
    const int w = solid(0, 0, 640, 480, 0);
    // A record's length is 16 bits: a 16-bit picture of 160 x 120.
    dir.write("a.rpf", movie(20, 15, true, 3));
    movieSetFlags(kMovieDirect | kMovieCentred);
    ASSERT_EQ(moviePlay(w, "a.rpf"), 0);
    for (int i = 0; i < 3; ++i) movieStep();
    const std::vector<u8> bytes = dev->display.display()->pixels(screenView().drawSurface);
    std::vector<u16> pixels(bytes.size() / 2);
    std::memcpy(pixels.data(), bytes.data(), pixels.size() * 2);
    // The whole screen: black, and the 160 x 120 frame in the middle, each
    // 5-bit component widened.
    const std::vector<u8> last = picture(20, 15, 2, 2);
    std::vector<u16> expected(size_t(640) * 480, 0);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            const u32 p = last[size_t(y * 160 + x) * 2] | (last[size_t(y * 160 + x) * 2 + 1] << 8);
            const u32 r = (p >> 10) & 31, g = (p >> 5) & 31, b = p & 31;
            expected[size_t(180 + y) * 640 + size_t(240 + x)] =
                static_cast<u16>((r << 11) | (((g << 1) | (g >> 4)) << 5) | b);
        }
    EXPECT_TRUE(pixels == expected);
    playOut();
}

}  // namespace

// The picture painter: pixels land on the nearest palette entry (index 0
// stays for transparent ones), sequences interpolate, clipping holds, and
// bad descriptions name their line.
#include "paint/paint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Entry 1 red, 2 green, 3 blue, 4 white, 5 dark grey; the rest blank.
paint::Options smallPalette() {
    // The tests paint tiny pictures with a six-colour palette and read the pixels back as rows of
    // digits, one palette index each. Expected pictures can then be written as short strings.
    paint::Options o;
    const u8 colours[][3] = {{0, 0, 0},   {255, 0, 0},     {0, 255, 0},
                             {0, 0, 255}, {255, 255, 255}, {64, 64, 64}};
    // Excluding entries from 6 up keeps them from being chosen as the nearest colour, and keeps
    // indices to the single digit that row() can show.
    for (int i = 0; i < 256; ++i) o.exclude[i] = i >= 6;
    for (int i = 0; i < 6; ++i)
        for (int c = 0; c < 3; ++c) o.palette[i * 3 + c] = colours[i][c];
    return o;
}

std::vector<paint::Picture> paintAll(const std::string& text, std::string* error = nullptr) {
    std::vector<paint::Picture> frames;
    std::string message;
    const bool ok = paint::paint(text, smallPalette(), &frames, &message);
    // Cleared on success, so a description that should have been refused shows up as an empty
    // message.
    if (error) *error = ok ? "" : message;
    return frames;
}

std::string row(const paint::Picture& p, int y) {
    std::string s;
    for (int x = 0; x < p.width; ++x)
        s += static_cast<char>('0' + p.pixels[static_cast<size_t>(y) * p.width + x]);
    return s;
}

TEST(Paint, PixelsTakeTheNearestEntryAndTransparentOnesIndexZero) {
    // Dithering is off so that equal colours give equal indices. #101010 is nearer to the black of
    // entry 0 than to the grey of 64, but entry 0 means transparent, so the pixel becomes 5. The
    // pixel at x 4 is never drawn and stays 0.
    const auto frames = paintAll(
        "size 6 2\ndither off\nrect 0 0 2 2 #f01010\nrect 2 0 2 1 #3030e0\nrect 2 1 2 1 #505050\n"
        "rect 5 0 1 2 #101010\n");
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(row(frames[0], 0), "113305") << "red, blue, nothing, the darkest grey for near black";
    EXPECT_EQ(row(frames[0], 1), "115505");
}

TEST(Paint, ASequenceRunsItsNumbersFromTheFirstFrameToTheLast) {
    // 1..3 over three frames gives widths 1, 2 and 3: both ends are reached.
    const auto frames = paintAll("size 4 1\nframes 3\ndither off\nrect 0 0 1..3 1 #ffffff\n");
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(row(frames[0], 0), "4000");
    EXPECT_EQ(row(frames[1], 0), "4400");
    EXPECT_EQ(row(frames[2], 0), "4440");
}

TEST(Paint, DrawingStaysInsideTheClip) {
    // The clip covers x 1 to 3, so clear fills just those. Lifting it lets the blue pixel land at
    // x 4, while x 0 stays transparent.
    const auto frames = paintAll(
        "size 5 1\ndither off\nclip rect 1 0 3 1\nclear #00ff00\nclip none\n"
        "rect 4 0 1 1 #0000ff\n");
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(row(frames[0], 0), "02223");
}

TEST(Paint, ADiscIsRoundAndShadingDarkensItsFarSide) {
    // The disc spans 1 to 8 both ways, so row 0 is outside it. The light comes from the left; the
    // two pixels checked below, in columns 1 and 7 of row 4, have their centres 3 to either side
    // of the middle.
    const auto frames =
        paintAll("size 9 9\ndither off\ndisc 4.5 4.5 3.5 #ffffff\nshade 4.5 4.5 3.5 -1 0 0 0\n");
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(row(frames[0], 0), "000000000") << "corners and the edge stay transparent";
    EXPECT_EQ(frames[0].pixels[4 * 9 + 1], 4) << "lit side white";
    EXPECT_EQ(frames[0].pixels[4 * 9 + 7], 5) << "far side the dark grey";
}

TEST(Paint, ShapesFarBeyondTheCanvasStillCoverIt) {
    // 5e9 is above int's largest value, 2147483647, so the extent has to be cut to the canvas
    // before it becomes an int.
    const auto frames = paintAll("size 4 1\ndither off\ndisc 2 0.5 5e9 #ffffff\n");
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(row(frames[0], 0), "4444") << "a radius beyond int's range";
}

TEST(Paint, BadDescriptionsNameTheirLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    // A missing size is the one fault here reported without a line. The unterminated text also
    // lacks a font, which shows that the quotes are checked first.
    const Case cases[] = {
        {"rect 0 0 1 1 #ffffff\n", "the description must begin with \"size W H\""},
        {"size 0 5\n", "line 1: size out of range"},
        {"size 4 4\nframes 300\n", "line 2: frame count out of range"},
        {"size 4 4\nrect 0 0 1 1 red\n", "line 2: bad colour \"red\""},
        {"size 4 4\n\n# note\nsplash 1\n", "line 4: unknown command \"splash\""},
        {"size 4 4\nrect 0 0 x 1 #ffffff\n", "line 2: bad number \"x\""},
        {"size 4 4\nnoise 0 0 4 4 0 1 1 0:#000000\n",
         "line 2: noise periods or octaves out of range"},
        {"size 4 4\ntext 0 0 8 1 #ffffff left \"A\"\n", "line 2: text before a font"},
        {"size 4 4\ntext 0 0 8 1 #ffffff left \"A\n", "line 2: unterminated text"},
        {"size 4 4\nclip circle 1 1 1\n",
         "line 2: clip none, clip rect X Y W H or clip disc CX CY R"},
        // Each command reads its arguments in order and stops at the first bad one.
        {"size 4 4\nbevel 0 0 4 4 1 #ffffff\n", "line 2: missing colour"},
        {"size 4 4\ngradient 0 0 4 4\n", "line 2: missing direction"},
        {"size 4 4\nring 2 2 1 #ffffff #ffffff\n", "line 2: bad number \"#ffffff\""},
        {"size 4 4\ndisc 2 2 1 #ffffff soft\n", "line 2: bad number \"soft\""},
        {"size 4 4\npoly #ffffff 0 0 1 1\n", "line 2: poly COLOUR X Y X Y X Y ..."},
        {"size 4 4\nspots 3 1 1e9 #ffffff\n", "line 2: spot radius out of range"},
    };
    for (const Case& c : cases) {
        std::string error;
        paintAll(c.text, &error);
        EXPECT_EQ(error, c.error) << c.text;
    }
}

}  // namespace

// The credits: the directive blocks, the nested splits, the music levels,
// the dissolve's coverage and the scrolling text as parts; then whole runs
// on a running window system with small pictures written by the test, a
// fake clock that moves with every read, and the game's pause watched
// through the front end's hook.
#include "frontend/credits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "frontend/hooks.h"
#include "krx/core/random.h"
#include "krx/files/db.h"
#include "media/music.h"
#include "owm/owm_writer.h"
#include "pack/archive_writer.h"
#include "script/intrpret.h"
#include "toolkit/fontmgr.h"
#include "toolkit/window_fixture.h"

namespace {

using wintest::debugLog;

// ---- the parts ----

TEST(CreditsDirectives, BlocksSetTheStyleAndTheRestIsText) {
    // The last six fields are the style and hold expected after the line. A hold of -1 means that
    // the line set none; an untouched style is white (31, 31, 31), font 101, justification 0.
    struct Case {
        const char* what;
        const char* line;
        const char* text;  // what shows
        int red, green, blue, font, justify, hold;
    };
    // Segments take effect as they are read, which is why a block that turns out bad can still
    // leave a mark: in "@clr:31,0,0#oops@Text" the colour is already red when "oops" is found to
    // have no colon, so the whole line shows, in red. A block with no closing '@' or one that is
    // too long changes nothing.
    const Case cases[] = {
        {"no block", "plain", "plain", 31, 31, 31, 101, 0, -1},
        {"colour and centring", "@clr:31,0,0#jfy:ctr@Red", "Red", 31, 0, 0, 101, 2, -1},
        {"keys in any case", "@CLR:1,2,3#Fon:102#JFY:rgt@x", "x", 1, 2, 3, 102, 1, -1},
        {"another justification is left", "@jfy:middle@x", "x", 31, 31, 31, 101, 0, -1},
        {"a hold alone, no text", "@hld:5000@", "", 31, 31, 31, 101, 0, 5000},
        {"the first hold of a block counts", "@hld:100#hld:200@x", "x", 31, 31, 31, 101, 0, 100},
        {"unknown keys are ignored", "@size:3#clr:0,31,0@x", "x", 0, 31, 0, 101, 0, -1},
        {"colours are kept to 0-31", "@clr:99,-5,7@x", "x", 31, 0, 7, 101, 0, -1},
        {"a colour without three numbers is ignored", "@clr:1,2@x", "x", 31, 31, 31, 101, 0, -1},
        {"empty segments are skipped", "@#clr:1,1,1##@x", "x", 1, 1, 1, 101, 0, -1},
        {"a segment without a colon: the whole line shows", "@clr:31,0,0#oops@Text",
         "@clr:31,0,0#oops@Text", 31, 0, 0, 101, 0, -1},
        {"no closing '@': the whole line shows", "@clr:0,0,0 no end", "@clr:0,0,0 no end", 31, 31,
         31, 101, 0, -1},
        {"an '@' later in the line is text", "mail@home", "mail@home", 31, 31, 31, 101, 0, -1},
        {"63 characters are a block",
         "@clr:1,1,1#aaaaaaaaa:bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb@x", "x", 1, 1, 1, 101, 0,
         -1},
        {"64 are ignored, the text after them shows",
         "@clr:1,1,1#aaaaaaaaa:bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb@x", "x", 31, 31, 31,
         101, 0, -1},
    };
    for (const Case& c : cases) {
        // A style carries over from line to line, so each case needs a new one. The hold starts at
        // 0 so that an expected -1 must have been written by the call.
        CreditsStyle style;
        int hold = 0;
        EXPECT_EQ(creditsApplyDirectives(c.line, &style, &hold), c.text) << c.what;
        EXPECT_EQ(style.red, c.red) << c.what;
        EXPECT_EQ(style.green, c.green) << c.what;
        EXPECT_EQ(style.blue, c.blue) << c.what;
        EXPECT_EQ(style.font, c.font) << c.what;
        EXPECT_EQ(style.justify, c.justify) << c.what;
        EXPECT_EQ(hold, c.hold) << c.what;
    }
}

TEST(CreditsDirectives, ColourAndCentringPersistUntilChanged) {
    CreditsStyle style;
    int hold = 0;
    // One style goes through all four lines in order. The second line has no block, the third sets
    // only the font and the fourth only the justification, so red has to last to the end and
    // centring through the third.
    const char* lines[] = {"@clr:31,0,0#jfy:ctr@one", "two", "@fon:103@three", "@jfy:lft@four"};
    const int justify[] = {kCreditsCentre, kCreditsCentre, kCreditsCentre, kCreditsLeft};
    for (int i = 0; i < 4; ++i) {
        creditsApplyDirectives(lines[i], &style, &hold);
        EXPECT_EQ(style.red, 31) << lines[i];
        EXPECT_EQ(style.green, 0) << lines[i];
        EXPECT_EQ(style.justify, justify[i]) << lines[i];
    }
    EXPECT_EQ(style.font, 103);
}

TEST(CreditsSplits, EachSplitHalvesItsBoxAndTheyNest) {
    using P = CreditsPiece;
    constexpr int L = kCreditsLeft, R = kCreditsRight, C = kCreditsCentre;
    // The justification given here is the line's own and counts only when the text has no split;
    // otherwise each piece takes the one its innermost split gives it.
    struct Case {
        const char* what;
        const char* text;
        int justify;
        std::vector<P> pieces;
    };
    // In "a|b~c^d" the '|' gives "b~c^d" the box from 320 to 640. The '^' halves that into 320-480
    // and 480-640, and the '~' then halves the first of these into two pieces 80 wide. The order
    // of the marks in the text does not matter here, only their rank: '|', then '^', then '~'.
    const Case cases[] = {
        {"no split keeps the line's justification", "abc", C, {{"abc", 0, 640, C}}},
        {"'|': left, then right", "a|b", C, {{"a", 0, 320, L}, {"b", 320, 320, R}}},
        {"'^': right, then left", "a^b", L, {{"a", 0, 320, R}, {"b", 320, 320, L}}},
        {"'~': both centred", "a~b", L, {{"a", 0, 320, C}, {"b", 320, 320, C}}},
        {"'|' is split first, then '^' inside its left half",
         "a^b|c",
         L,
         {{"a", 0, 160, R}, {"b", 160, 160, L}, {"c", 320, 320, R}}},
        {"in the right half '^' before '~', which splits the quarter it is in",
         "a|b~c^d",
         L,
         {{"a", 0, 320, L}, {"b", 320, 80, C}, {"c", 400, 80, C}, {"d", 480, 160, L}}},
        {"three deep: '|', '|', '^', '~'",
         "a|b~c^d|e",
         L,
         {{"a", 0, 320, L},
          {"b", 320, 40, C},
          {"c", 360, 40, C},
          {"d", 400, 80, L},
          {"e", 480, 160, R}}},
        {"an empty side is a piece with no text", "|b", L, {{"", 0, 320, L}, {"b", 320, 320, R}}},
    };
    for (const Case& c : cases) {
        const std::vector<P> got = creditsSplitLine(c.text, 0, 640, c.justify);
        // The sizes must agree before the loop, which uses one index for both lists.
        ASSERT_EQ(got.size(), c.pieces.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].text, c.pieces[i].text) << c.what << " piece " << i;
            EXPECT_EQ(got[i].x, c.pieces[i].x) << c.what << " piece " << i;
            EXPECT_EQ(got[i].width, c.pieces[i].width) << c.what << " piece " << i;
            EXPECT_EQ(got[i].justify, c.pieces[i].justify) << c.what << " piece " << i;
        }
    }
}

TEST(CreditsMusic, LevelsRunInTheirCycleFromEitherBase) {
    struct Case {
        int base;
        std::vector<int> levels;  // from the first, each the next of the one before
    };
    // The base level is played once and then left out: from 1 the music goes to 3, 2, 4 and round
    // again through those three. A level outside the range still leads back into the cycle, as 9
    // does to 6 with base 5.
    const Case cases[] = {
        {1, {1, 3, 2, 4, 3, 2, 4, 3}},
        {5, {5, 7, 6, 8, 7, 6, 8, 7}},
        {1, {0, 2, 4, 3}},  // a start below the base goes one up
        {5, {9, 6, 8}},
    };
    // The level passed in is the expected one, not the last result, so one wrong step does not
    // make the later ones fail too.
    for (const Case& c : cases)
        for (size_t i = 1; i < c.levels.size(); ++i)
            EXPECT_EQ(creditsNextMusicLevel(c.base, c.levels[i - 1]), c.levels[i])
                << "base " << c.base << " after " << c.levels[i - 1];
}

TEST(CreditsDissolve, EveryPixelIsCopiedExactlyOnce) {
    for (const auto& [width, height] : {std::pair{640, 480}, std::pair{320, 200}}) {
        const u32 size = static_cast<u32>(width * height);
        std::vector<u8> current(size, 0);
        const std::vector<u8> next(size, 1);
        CreditsDissolve d;
        u32 steps = 0;
        bool done = false;
        // A step copies 3000 pixels and the last one what remains: 640 x 480 = 307200 takes 103
        // steps, the last of 1200 pixels. The call that copies the final pixel is also the one
        // that returns true.
        while (!done) {
            done = creditsDissolveStep(&d, current.data(), next.data(), size);
            ++steps;
            // No pixel is copied twice: every copy adds a new one.
            const u32 ones = static_cast<u32>(std::count(current.begin(), current.end(), 1));
            ASSERT_EQ(ones, std::min<u32>(steps * 3000, size)) << width << " x " << height;
        }
        EXPECT_EQ(steps, (size + 2999) / 3000) << width << " x " << height;
    }
    // The order: each index a stride on from the last, modulo the size.
    std::vector<u8> current(64000, 0);
    std::vector<u8> next(64000);
    // The values run from 1 to 7 and never reach 0, so a pixel still at 0 in the current picture
    // has not been copied.
    for (size_t i = 0; i < next.size(); ++i) next[i] = static_cast<u8>(1 + i % 7);
    CreditsDissolve d;
    creditsDissolveStep(&d, current.data(), next.data(), 64000);
    // Modulo 64000 the stride is 40323, so after 3000 pixels the position is 9000. The stride
    // shares no factor with either size tested here, and so the walk meets each index once before
    // it returns to its start.
    EXPECT_EQ(d.next, (3000ull * 296323) % 64000);
    EXPECT_EQ(current[296323 % 64000], next[296323 % 64000]);
    EXPECT_EQ(current[1], 0) << "not among the first 3000";
}

// ---- the window system with the game fonts ----

class CreditsTest : public wintest::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        useGameFonts();  // 101: letters 3 pixels wide, 5 rows, spacing 1
        // The table is static because its address is handed to the front end and must stay valid
        // after SetUp returns. For the same reason the hook captures nothing and reaches its list
        // through a static function; that list is shared by the tests and so is emptied for each.
        static FrontendGameHooks game = frontendGameHooks();
        game.pause = [](int on) { pauses().push_back(on); };
        pauses().clear();
        frontendSetGameHooks(&game);
    }
    static std::vector<int>& pauses() {
        static std::vector<int> p;
        return p;
    }

    // A picture of one grey.
    void picture(const std::string& name, int grey, int w = 64, int h = 48) {
        // Files are written with forward slashes, while the credits name them with backslashes, as
        // path() does.
        putPicture("gfx/credits/" + name, w, h,
                   std::vector<u8>(static_cast<size_t>(w * h), static_cast<u8>(grey)));
    }
    void files(const std::string& list, const std::string& text) {
        dir.write("gfx/credits/credits.lst", list);
        dir.write("gfx/credits/credits.txt", text);
    }
    // The clock moves `step` ms at every read.
    void runCredits(int hold, int level = 1, u32 step = 1) {
        // Time passes only because the code reads the clock, so a run lasting minutes on this
        // clock takes little real time. The watchdog's deadline has to lie beyond the longest run
        // on the same clock, the 230 seconds of the music test.
        dev->clock.setAutoAdvance(step);
        wmtest::watchdogDeadline() = dev->clock.now() + 600000;
        start = dev->clock.now();
        creditsRun(hold, "gfx\\credits", "credits.txt", "credits.lst", level);
        end = dev->clock.now();
        // The clock is stopped again so that what a test does after the run does not move it.
        dev->clock.setAutoAdvance(0);
    }
    // The shuffle of the C runtime's generator from a seed, after the two
    // draws of the credits window's creation.
    static std::vector<std::string> shuffled(std::vector<std::string> list, u32 seed) {
        u32 state = seed;
        auto rand = [&state] {
            state = state * 214013u + 2531011u;
            return static_cast<int>((state >> 16) & 0x7FFF);
        };
        // These two draws are thrown away to stay in step with the window's creation; without them
        // each swap below would use the wrong number.
        rand();
        rand();
        const int n = static_cast<int>(list.size());
        // Each position is swapped with one drawn from the whole list, not just from the part
        // still to come, and the expected order depends on that. For seed 1 the draws after the
        // first two are 6334, 26500, 19169 and 15724, modulo 4 that is 2, 0, 1, 0, and a, b, c, d
        // becomes d, a, c, b.
        for (int i = 0; i < n; ++i) std::swap(list[i], list[rand() % n]);
        return list;
    }
    static std::string path(const std::string& name) { return "gfx\\credits\\" + name; }
    int windows() {
        int ids[kWmMaxWindows];
        return wmZOrder(ids, kWmMaxWindows);
    }

    // Rows of a drawn text window.
    std::vector<u8> drawn(const std::vector<std::string>& lines, int height, int firstY) {
        // The window starts at zero, so a byte that is not zero afterwards is ink.
        std::vector<u8> window(static_cast<size_t>(640 * height), 0);
        std::vector<u8> line;
        CreditsScroll s = creditsStartScroll(lines, height, 0);
        // The scroll starts at time 0 and is drawn at time 0, so the text does not move and the
        // row set here is the one drawn.
        s.firstY = firstY;
        creditsDrawText(&s, window.data(), 640, height, &line, 0);
        return window;
    }
    // Searching column by column finds the leftmost ink whichever row it is in; -1 means that the
    // range holds none.
    static int firstLitColumn(const std::vector<u8>& w, int from, int to, int height) {
        for (int x = from; x < to; ++x)
            for (int y = 0; y < height; ++y)
                if (w[static_cast<size_t>(y * 640 + x)]) return x;
        return -1;
    }

    u32 start = 0, end = 0;
};

TEST_F(CreditsTest, SplitsAndJustificationPlaceTheWords) {
    // "ab" is 2 x (3 + 1) = 8 wide, 10 with the margin of 2.
    struct Case {
        const char* what;
        const char* line;
        int from, to;  // columns searched
        int first;     // the first lit column there
    };
    // A word takes 10 columns, so right-justified it starts at 640 - 10 = 630 and centred at (640
    // - 10) / 2 = 315. Against the middle from the left half it is 320 - 10 = 310. In "ab~cd|" the
    // '|' leaves a half of 320 and the '~' a quarter of 160, so "ab" starts at (160 - 10) / 2 =
    // 75.
    const Case cases[] = {
        {"'|': the first word at the left edge", "ab|cd", 0, 320, 0},
        {"and the second ending at the right edge", "ab|cd", 320, 640, 630},
        {"centred", "@jfy:ctr@ab", 0, 640, 315},
        {"right-justified", "@jfy:rgt@ab", 0, 640, 630},
        {"'^': the first word against the middle", "ab^cd", 0, 320, 310},
        {"and the second just after it", "ab^cd", 320, 640, 320},
        {"'~' nested in a '|' half: centred in its quarter", "ab~cd|", 0, 160, 75},
    };
    for (const Case& c : cases) {
        const std::vector<u8> w = drawn({c.line}, 20, 5);
        EXPECT_EQ(firstLitColumn(w, c.from, c.to, 20), c.first) << c.what;
    }
}

TEST_F(CreditsTest, TheColourAndFontOfADirectiveHoldForTheLinesBelow) {
    text_set_font(kCreditsFont);
    // The height belongs to the font in use, so the credits font is selected first; the 2 is the
    // gap between lines.
    const int step = text_height() + 2;
    const std::vector<u8> w =
        drawn({"@clr:31,0,0#jfy:ctr@ab", "ab", "@clr:31,31,31@ab"}, 3 * step, 0);
    const std::vector<u8> white = drawn({"@jfy:ctr@ab"}, step, 0);
    // Row 2 of each line is ink, in the glyphs' middle rows, at the first
    // column of a centred "ab".
    const u8 red = w[2 * 640 + 315];
    // Red must be ink and must differ from white, or the comparisons below would prove nothing.
    EXPECT_NE(red, 0);
    EXPECT_NE(red, white[2 * 640 + 315]);
    EXPECT_EQ(w[static_cast<size_t>((step + 2) * 640 + 315)], red)
        << "the second line keeps the colour and centring";
    // Column 315 also checks the centring: a third line that had gone back to the left edge would
    // have no ink there.
    EXPECT_EQ(w[static_cast<size_t>((2 * step + 2) * 640 + 315)], white[2 * 640 + 315])
        << "the third changes the colour only";
}

TEST_F(CreditsTest, AFontTallerThanTheLineBufferIsClipped) {
    owmwriter::FontSource source;
    std::string error;
    std::string tall = "height 40\nspacing 1\nspace 3\ngap 0\nglyph 'a'\n";
    for (int y = 0; y < 40; ++y) tall += "777\n";
    ASSERT_TRUE(owmwriter::parse(tall, &source, &error)) << error;
    dir.write("font5.owm", owmwriter::encode(source, &error));
    // The file numbered 5 is the font that a directive calls 105.
    ASSERT_EQ(fontmgrLoadFont(5), 0);
    const std::vector<u8> w = drawn({"@fon:105@a"}, 100, 10);
    EXPECT_NE(w[10 * 640], 0);
    // The glyph has ink in all its 40 rows and starts at row 10, so row 35 is the 26th and row 36
    // the first one cut off.
    EXPECT_NE(w[35 * 640], 0) << "26 rows show";
    EXPECT_EQ(w[36 * 640], 0) << "the rest is cut";
}

TEST_F(CreditsTest, TextMovesAt30PixelsASecondKeepingTheRemainder) {
    std::vector<u8> window(640 * 100, 0);
    std::vector<u8> line;
    CreditsScroll s = creditsStartScroll({"a", "b"}, 100, 1000);
    // The text enters on the window's bottom row, 100 - 1.
    EXPECT_EQ(s.firstY, 99);
    struct Case {
        u32 now;
        int y;
    };
    const Case cases[] = {
        {2000, 69},  // a second: 30 pixels
        {2050, 68},  // 1.5 pixels: one, the half carried
        {2066, 68},  // 0.98: none yet
        {2067, 67},  // 1.01
        {3066, 38},  // 2066 ms from the start: 61.98 pixels
        {3067, 37},  // 62.01: no fraction was lost on the way
    };
    // One scroll goes through all the cases, so each builds on the position and remainder left by
    // the one before, and their order matters.
    for (const Case& c : cases) {
        EXPECT_FALSE(creditsDrawText(&s, window.data(), 640, 100, &line, c.now));
        EXPECT_EQ(s.firstY, c.y) << c.now;
    }
    // A line 7 rows high leaves once it is wholly above the top.
    s.firstY = -6;
    // With the last move set to the time of the draw and no remainder, the text stays still, and
    // only the rule for dropping lines is at work.
    s.lastMove = 3000;
    s.carry = 0;
    EXPECT_FALSE(creditsDrawText(&s, window.data(), 640, 100, &line, 3000));
    EXPECT_EQ(s.first, 0);
    s.firstY = -7;
    EXPECT_FALSE(creditsDrawText(&s, window.data(), 640, 100, &line, 3000));
    EXPECT_EQ(s.first, 1);
    // The second line takes over the place it already had, -7 + 7 = 0, so the text does not jump
    // when the first one goes.
    EXPECT_EQ(s.firstY, 0);
    s.firstY = -7;
    // No line is left after this one, and the return value reports the end of the text.
    EXPECT_TRUE(creditsDrawText(&s, window.data(), 640, 100, &line, 3000));
}

TEST_F(CreditsTest, OnlyTheFirstHoldCountsAndItStopsTheText) {
    std::vector<u8> window(640 * 100, 0);
    std::vector<u8> line;
    CreditsScroll s = creditsStartScroll({"@hld:2000@a", "@hld:9000@b"}, 100, 0);
    s.firstY = 50;
    // The 500 ms since the start would move the text 15 rows, yet it is still at 50 below: the
    // hold already counts in the call that finds it, and runs from that call's time, 500 + 2000.
    creditsDrawText(&s, window.data(), 640, 100, &line, 500);
    EXPECT_TRUE(s.holdBegun);
    EXPECT_EQ(s.holdEnd, 2500u);
    creditsDrawText(&s, window.data(), 640, 100, &line, 1500);
    // The second line is in the window too, but its hold of 9000 must not push the end back.
    EXPECT_EQ(s.holdEnd, 2500u);
    EXPECT_EQ(s.firstY, 50) << "no move during the hold";
    // A hold below the window's bottom has not begun.
    CreditsScroll later = creditsStartScroll({"a", "@hld:2000@b"}, 100, 0);
    // The first line is on row 99, so the one with the hold would start at 106, outside the 100
    // rows.
    creditsDrawText(&later, window.data(), 640, 100, &line, 0);
    EXPECT_FALSE(later.holdBegun);
}

// ---- whole runs ----

TEST_F(CreditsTest, ShuffledPicturesDissolveInUntilTheTextHasGone) {
    const std::vector<std::string> list = {"a.pcx", "b.pcx", "c.pcx", "d.pcx"};
    for (int i = 0; i < 4; ++i) picture(list[static_cast<size_t>(i)], 10 * (i + 1));
    files("a.pcx\nb.pcx\nc.pcx\nd.pcx\n", "one\ntwo\nthree\n");
    const int before = windows();
    // The seed is set just before the run, since any other draw in between would shift the shuffle
    // away from the one worked out by shuffled().
    crtSeed(1);
    runCredits(500);
    const std::vector<std::string> order = shuffled(list, 1);
    const std::vector<std::string>& shown = creditsLastRun().pictures;
    // With at least five pictures shown the list has wrapped, so the loop also checks that it
    // starts over in the same order and is not shuffled again.
    ASSERT_GE(shown.size(), 5u);
    for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], path(order[i % 4])) << i;
    // From the bottom row until all three lines are above the top, at 30
    // rows a second.
    text_set_font(kCreditsFont);
    const u32 rows = 479 + 3 * static_cast<u32>(text_height() + 2);
    EXPECT_GE(end - start, rows * 1000 / 30);
    EXPECT_LT(end - start, rows * 1000 / 30 + 1000);
    // The game is paused once and released once, and the expectations that follow check that the
    // run put back the other things it changed.
    EXPECT_EQ(pauses(), (std::vector<int>{1, 0}));
    EXPECT_TRUE(interpretEnabled());
    EXPECT_FALSE(mouse_is_hidden());
    EXPECT_EQ(windows(), before);
    EXPECT_NE(debugLog().find("Music play returned 1\n"), std::string::npos);
}

TEST_F(CreditsTest, AFinalHoldBlacksThePicturesOutAndEndsTheRun) {
    picture("a.pcx", 10);
    picture("b.pcx", 20);
    files("a.pcx\nb.pcx\n", "@hld:5000@\nnever\nseen\n");
    runCredits(500);
    // Pictures change after 500 ms, so a hold of 5000 leaves time for many more; that just one is
    // recorded shows that the hold stops them.
    EXPECT_EQ(creditsLastRun().pictures.size(), 1u) << "only black after the hold began";
    EXPECT_GE(end - start, 5000u);
    // The hold line is on the bottom row from the start, so its 5 seconds begin at once. Scrolling
    // the other two lines away would take over 16 seconds, so the limit shows that the run ends
    // with the hold.
    EXPECT_LT(end - start, 6000u);
}

namespace {
struct FadeWatch {
    int window = -1;
    std::vector<u8> last;  // the credits window's pixels at the last poll
    std::vector<int> volumes;
};
// The watcher is a plain function with no argument, so what it sees has to be kept in a global.
FadeWatch g_fade;
void watchFade() {
    int ids[kWmMaxWindows];
    const int n = wmZOrder(ids, kWmMaxWindows);
    for (int i = 1; i < n; ++i)
        if (wm_get_width(ids[i]) == 640 && wm_get_height(ids[i]) == 480) {
            const u8* b = wm_get_buffer(ids[i]);
            // The pixels are copied because the window is gone when the test looks at them; the
            // copy from the last poll before that is the one that stays.
            g_fade.last.assign(b, b + 640 * 480);
        }
    // Only changes are recorded, so neighbouring entries differ and each is one step of the fade.
    if (g_fade.volumes.empty() || g_fade.volumes.back() != musicGetVolume())
        g_fade.volumes.push_back(musicGetVolume());
}
}  // namespace

TEST_F(CreditsTest, EscDuringADissolveFadesToBlackWithTheMusic) {
    picture("a.pcx", 10, 320, 200);
    files("a.pcx\n", "\n");
    musicSetVolume(20000);
    // The global may still hold an earlier run's record, so it is cleared before the watcher is
    // added.
    g_fade = FadeWatch{};
    input_add_background(watchFade);
    // The clock moves 1 ms a read, so a key 20 ms from now comes while the first picture is still
    // dissolving in.
    script().press(dev->clock.now() + 20, wmtest::scan::kEscape);
    runCredits(500);
    input_remove_background(watchFade);
    EXPECT_LT(end - start, 2000u);
    ASSERT_EQ(g_fade.last.size(), 640u * 480);
    int black = 0;
    // The picture is 320 x 200 in the corner of a 640-wide window, so only the first 320 bytes of
    // each of the first 200 rows are counted.
    for (int y = 0; y < 200; ++y)
        black += static_cast<int>(
            std::count(g_fade.last.begin() + y * 640, g_fade.last.begin() + y * 640 + 320, 0));
    EXPECT_EQ(black, 320 * 200) << "the last picture is black";
    // 3000 x 20000 / 64000 = 937 less each step, down to nothing.
    ASSERT_GE(g_fade.volumes.size(), 3u);
    EXPECT_EQ(g_fade.volumes.front(), 20000);
    EXPECT_EQ(g_fade.volumes[1], 20000 - 937);
    // Sorted when read backwards means that the volume never rises during the fade. Setting it
    // back to 20000 comes after the last poll and is checked on its own.
    EXPECT_TRUE(std::is_sorted(g_fade.volumes.rbegin(), g_fade.volumes.rend()));
    EXPECT_EQ(g_fade.volumes.back(), 0);
    EXPECT_EQ(musicGetVolume(), 20000) << "and set back";
}

TEST_F(CreditsTest, MissingFilesEndTheRunBeforeAnythingShows) {
    struct Case {
        const char* what;
        const char* list;  // null: no file
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"no list", nullptr, "x\n", "Couldn't find file gfx\\credits\\credits.lst\n"},
        {"an empty list", "", "x\n", "Couldn't find file gfx\\credits\\credits.lst\n"},
        {"no text", "a.pcx\n", nullptr, "Couldn't find file gfx\\credits\\credits.txt\n"},
        {"no first picture", "gone.pcx\n", "x\n", "Couldn't find file gfx\\credits\\gone.pcx\n"},
    };
    picture("a.pcx", 10);
    // Popping an empty stack returns 0, which makes it a test for a palette that a run pushed and
    // left behind.
    ASSERT_EQ(color_pop_palette(), 0) << "the palette stack starts empty";
    for (const Case& c : cases) {
        // The directory is shared by all the cases, so the files of the one before must go, or a
        // missing file would be found.
        std::remove(dir.file("gfx/credits/credits.lst").c_str());
        std::remove(dir.file("gfx/credits/credits.txt").c_str());
        if (c.list) dir.write("gfx/credits/credits.lst", c.list);
        if (c.text) dir.write("gfx/credits/credits.txt", c.text);
        debugLog().clear();
        const int before = windows();
        runCredits(500);
        // The whole log is compared, so the message must also be the only one.
        EXPECT_EQ(debugLog(), c.message) << c.what;
        EXPECT_EQ(windows(), before) << c.what;
        // The game is not paused at all in these cases, so there is no pause to undo.
        EXPECT_TRUE(pauses().empty()) << c.what;
        EXPECT_EQ(color_pop_palette(), 0) << c.what << ": the palette stack is as it was";
    }
}

TEST_F(CreditsTest, PicturesThatCannotDissolveInAreSkipped) {
    const std::vector<std::string> list = {"a.pcx", "gone.pcx", "small.pcx", "b.pcx"};
    picture("a.pcx", 10);
    picture("b.pcx", 20);
    picture("small.pcx", 30, 32, 24);
    files("a.pcx\ngone.pcx\nsmall.pcx\nb.pcx\n", "one\n");
    // A seed whose shuffle starts with a picture that loads.
    u32 seed = 1;
    while (shuffled(list, seed)[0] != "a.pcx" && shuffled(list, seed)[0] != "b.pcx") ++seed;
    // The seed has to put a good picture first: a missing one there ends the run, as the test
    // above shows, and small.pcx there would set the size that the others are measured against.
    crtSeed(seed);
    runCredits(200);
    std::vector<std::string> expected;
    for (const std::string& name : shuffled(list, seed))
        if (name == "a.pcx" || name == "b.pcx") expected.push_back(path(name));
    const std::vector<std::string>& shown = creditsLastRun().pictures;
    ASSERT_GE(shown.size(), 2u);
    // Only the first two are compared, since the list starts over after them.
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 2), expected);
    EXPECT_NE(debugLog().find("Couldn't find file gfx\\credits\\gone.pcx\n"), std::string::npos);
    EXPECT_NE(debugLog().find("Credits: gfx\\credits\\small.pcx is 32 x 24, not 64 x 48: skipped"),
              std::string::npos);
}

TEST_F(CreditsTest, TheLastLineOfAFileIsKeptInAnArchiveOrWithoutALineEnd) {
    picture("a.pcx", 10);
    picture("b.pcx", 20);
    const std::vector<u8> a = testsupport::readFile(dir.file("gfx/credits/a.pcx"));
    const std::vector<u8> b = testsupport::readFile(dir.file("gfx/credits/b.pcx"));
    struct Case {
        const char* what;
        bool archived;
        const char* list;
    };
    const Case cases[] = {
        {"on disk without a line end", false, "a.pcx\nb.pcx"},
        {"in an archive, with a line end", true, "a.pcx\nb.pcx\n"},
    };
    // The database in use is remembered so that each case can go back to it.
    const int main = db_current();
    for (const Case& c : cases) {
        int database = -1;
        if (c.archived) {
            std::string error;
            // The length comes from strlen, so the archived text ends at its last character,
            // without a closing zero.
            auto text = [](const char* s) { return std::vector<u8>(s, s + std::strlen(s)); };
            const std::vector<u8> archive =
                pack::buildArchive({{"gfx\\credits\\credits.lst", text(c.list)},
                                    {"gfx\\credits\\credits.txt", text("one\ntwo\n")},
                                    {"gfx\\credits\\a.pcx", a},
                                    {"gfx\\credits\\b.pcx", b}},
                                   &error);
            ASSERT_EQ(error, "");
            testsupport::TempDir other;
            other.write("credits.dat", archive);
            // The archive is opened by its bare name from a directory of its own, and the current
            // directory is set back before the run.
            ASSERT_TRUE(dev->process.setCurrentDirectory(other.path()));
            database = db_open_database("credits.dat", nullptr, nullptr);
            ASSERT_GE(database, 0) << c.what;
            ASSERT_EQ(db_select(database), 0);
            ASSERT_TRUE(dev->process.setCurrentDirectory(dir.path()));
        } else {
            files(c.list, "one\ntwo");
        }
        runCredits(100);
        const std::vector<std::string>& shown = creditsLastRun().pictures;
        // A set hides the shuffle and the repeats. If the last line were lost, b.pcx would be
        // missing from it.
        EXPECT_EQ(std::set<std::string>(shown.begin(), shown.end()),
                  (std::set<std::string>{path("a.pcx"), path("b.pcx")}))
            << c.what;
        if (database >= 0) db_close_database(database);
        db_select(main);
    }
}

class CreditsMusicRun : public CreditsTest, public testing::WithParamInterface<int> {};

TEST_P(CreditsMusicRun, LevelsChangeAfter90SecondsThenAfterEachHoldAnd30More) {
    const int base = GetParam();
    picture("a.pcx", 10);
    // The hold alone keeps the run going for 230 seconds. Changes come at 90 seconds and then
    // every 3 + 30, so at about 90, 123, 156, 189 and 222; the next, at 255, is too late. With the
    // first level that makes six.
    files("a.pcx\n", "@hld:230000@\n");
    runCredits(3000, base, 20);
    const CreditsRunRecord& r = creditsLastRun();
    ASSERT_EQ(r.musicLevels.size(), 6u);
    EXPECT_EQ(r.musicLevels,
              (std::vector<int>{base, base + 2, base + 1, base + 3, base + 2, base + 1}));
    // Checked once a picture, a few passes of 20 ms reads apart.
    EXPECT_GE(r.musicTimes[1] - r.musicTimes[0], 90000u);
    EXPECT_LT(r.musicTimes[1] - r.musicTimes[0], 90500u);
    // The first gap is the long one checked above, so the loop starts with the second.
    for (size_t i = 2; i < r.musicTimes.size(); ++i) {
        EXPECT_GE(r.musicTimes[i] - r.musicTimes[i - 1], 33000u) << i;
        EXPECT_LT(r.musicTimes[i] - r.musicTimes[i - 1], 33500u) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Bases, CreditsMusicRun, testing::Values(1, 5));

}  // namespace

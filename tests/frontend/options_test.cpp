// The option word and the options: toggling and testing bits, the
// difficulty that reaches the AI (also from "options.cfg"), and opening
// and closing the options inside and outside space flight.
#include <gtest/gtest.h>

#include "ai/kernel/agent.h"
#include "frontend/hooks.h"
#include "frontend/options.h"
#include "frontend_fixture.h"
#include "media/movie.h"
#include "shell/config.h"
#include "shell/hooks.h"
#include "shell/settings.h"
#include "ship/core/ship.h"

namespace fronttest {
namespace {

using OptionWord = FrontendTest;

TEST_F(OptionWord, ToggleSetClearAndTestAsATable) {
    // 0x7341 contains 0x200, the bit of difficulty 0, which the next check relies on.
    EXPECT_EQ(optionsWord(), 0x7341u);
    EXPECT_EQ(optionsTestFlag(0x200), 1) << "difficulty 0 at start";
    EXPECT_EQ(optionsGetEfxVolume(), 32767);
    enum Op { Toggle, Set, Clear };
    struct Case {
        u32 before;
        Op op;
        u32 bits;
        u32 after;
        const char* what;
    } cases[] = {
        {0x1, Toggle, 0x3, 0x3, "not all set: all set"},
        {0x3, Toggle, 0x3, 0x0, "all set: all cleared"},
        {0x7341, Toggle, 0x80, 0x73C1, "one bit on"},
        {0x73C1, Toggle, 0x80, 0x7341, "and off"},
        {0x0, Set, 0x1004, 0x1004, "set"},
        {0x1004, Clear, 0x1000, 0x4, "clear"},
    };
    for (const Case& c : cases) {
        // Setting only adds bits, so the word is emptied first; otherwise bits of the previous
        // case would leak into this one.
        optionsClearFlag(~0u);
        optionsSetFlag(c.before);
        // The toggle treats its bits as a group: 0x1 toggled with 0x3 becomes 0x3, where a plain
        // exclusive or would give 0x2. Only a group that is fully set is cleared.
        if (c.op == Toggle) optionsToggleFlag(c.bits);
        if (c.op == Set) optionsSetFlag(c.bits);
        if (c.op == Clear) optionsClearFlag(c.bits);
        EXPECT_EQ(optionsWord(), c.after) << c.what;
    }
    // A test succeeds only when all the asked bits are set: 0x7341 has 0x200 but not 0x2, so 0x202
    // gives 0. An empty mask asks for nothing and gives 1, even on an empty word.
    struct Test {
        u32 word, bits;
        int result;
    } tests[] = {{0x7341, 0x200, 1}, {0x7341, 0x201, 1}, {0x7341, 0x202, 0}, {0x0, 0x0, 1}};
    for (const Test& t : tests) {
        optionsClearFlag(~0u);
        optionsSetFlag(t.word);
        EXPECT_EQ(optionsTestFlag(t.bits), t.result) << t.bits;
    }
}

TEST_F(OptionWord, TheDifficultyReachesTheAI) {
    struct Case {
        u32 bit;
        int ai;
    } cases[] = {{0x400, 1}, {0x800, 2}, {0x200, 0}, {0x1000, 0}};
    for (const Case& c : cases) {
        // 7 is a value no case expects, so a difficulty that never reached the AI would show, also
        // in the cases that expect 0.
        SetAIDifficulty(7);
        optionsSetDifficulty(c.bit);
        // 0xE00 covers the three difficulty bits 0x200, 0x400 and 0x800. For 0x1000, which lies
        // outside them, the expected value is 0: none of the three stays set, and the AI gets 0.
        EXPECT_EQ(optionsWord() & 0xE00, c.bit & 0xE00) << c.bit;
        EXPECT_EQ(GetAIDifficulty(), c.ai) << c.bit;
    }
    // From "options.cfg": 2 is hard, 7 is none of the three and counts as 0.
    struct File {
        const char* line;
        u32 bit;
        int ai;
    } files[] = {{"difficulty = 2\n", 0x800, 2},
                 {"difficulty = 7\n", 0x200, 0},
                 {"difficulty = 1\n", 0x400, 1}};
    // The order matters: the loop above ends with the AI at 0, and the files then expect 2, 0 and
    // 1. Each expectation differs from the state before it, so a file that was ignored would fail.
    for (const File& f : files) {
        dir.write("options.cfg", f.line);
        readConfigFile("options.cfg");
        EXPECT_EQ(optionsWord() & 0xE00, f.bit) << f.line;
        EXPECT_EQ(GetAIDifficulty(), f.ai) << f.line;
    }
    // Only the hook's target is compared; no movie is played.
    EXPECT_EQ(shellFrontendHooks().setMovieVolume, &movieSetVolume)
        << "the effects volume reaches the movie sound";
}

class OptionsTest : public FrontendTest {
protected:
    void SetUp() override {
        FrontendTest::SetUp();
        // The label slots do not follow the text numbers one by one: 194 shows up as label 0 and
        // 214 as label 11.
        writeStrings("194=Specular\n214=Calibrate\n");
        writeClass(shipClass("KVS Orvessa"));
        static constexpr FrontendGameHooks kHooks = {.inSpace = [] { return flying; },
                                                     .enterSpace = [] { ++entered; },
                                                     .leaveSpace = [] { ++left; },
                                                     .quit = [] {},
                                                     .joystickEnabled = [] { return 0; },
                                                     .pause = [](int) {},
                                                     .closeSpaceView = [] {},
                                                     .toggleJoystick = [](int) {},
                                                     .savedGameLoadable = [](int) { return 1; }};
        // The members are static so that the captureless hooks can use them. They outlive a single
        // test and must be zeroed for each one.
        flying = entered = left = 0;
        frontendSetGameHooks(&kHooks);
    }
    static int flying, entered, left;
};
int OptionsTest::flying = 0;
int OptionsTest::entered = 0;
int OptionsTest::left = 0;

TEST_F(OptionsTest, OutsideAMissionTheOptionsEnterAndLeaveSpaceFlightOnce) {
    optionsOpen();
    EXPECT_EQ(entered, 1);
    ShipRecord* preview = optionsPreviewShip();
    ASSERT_NE(preview, nullptr);
    // While the options are open outside a mission, the preview ship also stands in as the
    // player's ship.
    EXPECT_EQ(shipGetPlayer(), preview);
    EXPECT_STREQ(preview->defName, "kbd");
    EXPECT_STREQ(optionsLabel(0), "Specular");
    EXPECT_STREQ(optionsLabel(11), "Calibrate");
    // Labels run from 0 to 11; an index past the last gives null.
    EXPECT_EQ(optionsLabel(12), nullptr);
    optionsClosing();
    // Closing must only leave space flight, not enter it a second time.
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(left, 1);
    EXPECT_TRUE(logHas("optionsClosing: from outside sim.\n"));
    EXPECT_EQ(optionsLabel(0), nullptr) << "the labels are freed";
}

TEST_F(OptionsTest, InFlightThePlayersShipIsThePreview) {
    // The flag has to be set before the options open, as the expected preview depends on it.
    flying = 1;
    ShipRecord* player = playerShip();
    optionsOpen();
    EXPECT_EQ(optionsPreviewShip(), player);
    optionsClosing();
    // Space flight was already running, so the options neither start nor end it.
    EXPECT_EQ(entered, 0);
    EXPECT_EQ(left, 0);
    EXPECT_TRUE(logHas("optionsClosing: from sim.\n"));
}

}  // namespace
}  // namespace fronttest

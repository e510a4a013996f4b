// Script movies on the movie player, and script sounds on the sound layer
// over the null sound device.
#include "scriptops_fixture.h"

#include <string>

#include "frontend/dialog.h"
#include "game/scriptops/intsound.h"
#include "host/null_sound.h"
#include "media/media_fixture.h"
#include "media/movie.h"
#include "media/sound.h"
#include "rpf/rpf_writer.h"

namespace scriptopstest {

namespace {

using IntmovieTest = GameOpsTest;

// A movie of two frames the player can open.
void writeMovie(const testsupport::TempDir& dir, const std::string& name) {
    dir.write(name, rpfwriter::build(
                        {{0, {rpfwriter::show(), rpfwriter::show(), rpfwriter::endMovie()}}}));
}

// None of the movies in the table exist, so every lookup fails and the player's "Couldn't find
// movie file" message shows which name it tried. Both a missing file and a name that does not fit
// give "Error playing movie"; only the debug text tells them apart.
TEST_F(IntmovieTest, MovieNamesGetTheirExtensionAndFitTheBuffers) {
    const std::string long227(223, 'm');  // with ".rpf": 227 characters
    const std::string long99(95, 'm');    // with ".rpf": 99
    struct Case {
        std::string body;
        std::string opened;  // the name the player looked for ("" none)
        std::string error;
    };
    // The long rows sit on both sides of each limit. For playmovie 223 + 4 = 227 characters are
    // looked up and 228 are not; for playmovierect 95 + 4 = 99 are looked up and 100 are not. A
    // name that has an extension already keeps it.
    const Case cases[] = {
        {"push \"intro\"\nplaymovie", "intro.rpf", "Error playing movie"},
        {"push \"intro.flc\"\nplaymovie", "intro.flc", "Error playing movie"},
        {"push \"" + long227 + "\"\nplaymovie", long227 + ".rpf", "Error playing movie"},
        {"push \"" + long227 + "m\"\nplaymovie", "", "Error playing movie"},
        {"push 3\nplaymovie", "", "Invalid arg given to playmovie"},
        {"push \"intro\"\npush 1\npush 2\npush 3\npush 4\nplaymovierect", "intro.rpf",
         "Error playing movie"},
        {"push \"" + long99 + "\"\npush 1\npush 2\npush 3\npush 4\nplaymovierect", long99 + ".rpf",
         "Error playing movie"},
        {"push \"" + long99 + "m\"\npush 1\npush 2\npush 3\npush 4\nplaymovierect", "",
         "Error playing movie"},
        {"push 5\nsetmovieflags", "", ""},
        {"stopmovie", "", ""},
    };
    for (const Case& c : cases) {
        // Each row must see its own messages only, since a leftover from an earlier row would
        // break the rows that expect no lookup.
        clearDebug();
        EXPECT_EQ(errorOf(c.body), c.error) << c.body;
        EXPECT_EQ(debugHas("Couldn't find movie file"), !c.opened.empty()) << c.body;
        if (!c.opened.empty()) {
            // The newline pins the end of the name: "intro.flc.rpf" would not pass for
            // "intro.flc".
            EXPECT_TRUE(debugHas("Couldn't find movie file " + c.opened + "\n")) << c.body;
        }
    }
    // A movie that is there starts.
    writeMovie(dir, "intro.rpf");
    // The same script as the first row, now without an error because the file exists.
    EXPECT_EQ(errorOf("push \"intro\"\nplaymovie"), "");
    EXPECT_TRUE(movieIsPlaying());
    movieEnd(1);
}

TEST_F(IntmovieTest, TheProgramWaitsWhileAMoviePlaysOrASecondDialogLevelIsOpen) {
    writeMovie(dir, "intro.rpf");
    ScriptProgram* p = start(R"(
.main
    push "intro"
    playmovie
    push "after"
    trace
.end
)");
    for (int i = 0; i < 3; ++i) frames(1);
    EXPECT_TRUE(movieIsPlaying());
    EXPECT_TRUE(traces().empty());
    movieEnd(1);
    // Both levels are opened before the next frame runs. A frame between movieEnd and here would
    // let the program go on and trace.
    sayStart(p);
    sayStart(p);  // a second level
    frames(2);
    EXPECT_TRUE(traces().empty());
    // This takes the count from two levels to one. The trace then appears with one level still
    // open, so a single level does not hold the program.
    sayQuit();  // outside a run: the top level goes
    frames(1);
    EXPECT_EQ(traces(), std::vector<std::string>{"s:after"});
    // Waiting over several frames must not count as a failure of the program.
    EXPECT_FALSE(p->flags & kProgFailed);
}

// No movie is playing here, so the pause comes from the operation itself: start() runs up to
// stopmovie, and the trace needs another frame.
TEST_F(IntmovieTest, StopMovieEndsTheSlice) {
    start(R"(
.main
    stopmovie
    push "next"
    trace
.end
)");
    EXPECT_TRUE(traces().empty());
    frames(1);
    EXPECT_EQ(traces(), std::vector<std::string>{"s:next"});
}

}  // namespace

}  // namespace scriptopstest

namespace scriptopstest {

namespace {

// 8-bit mono at 8000 Hz: 8 bytes a millisecond; slots of 160 bytes.
constexpr int kRate = 8000;
// At 8 bytes a millisecond a slot holds 20 ms.
constexpr int kSlot = 160;

// Runs script sounds on files held in memory. The file table is shared between tests, so it is
// emptied both before and after each one.
class IntsoundTest : public GameOpsTest {
protected:
    void SetUp() override {
        GameOpsTest::SetUp();
        mediatest::memoryFiles().clear();
        mediatest::useMemoryFiles();
        // A fatal failure here keeps the test body from running without a sound layer.
        ASSERT_EQ(soundInit(4, kSlot, kRate), 0);
        // 100 ms of sound.
        mediatest::memoryFiles()["beep.raw"] = {std::vector<u8>(800, 0x90), false};
    }
    void TearDown() override {
        mediatest::memoryFiles().clear();
        GameOpsTest::TearDown();
    }
    // Plays through the operation; its result.
    i32 play(const std::string& file, i32 flags) {
        // The size check below relies on this: just the trace of this play may be counted.
        traces().clear();
        start(".main\n    push \"" + file + "\"\n    push " + std::to_string(flags) +
              "\n    soundplay\n    trace\n.end\n");
        // -99 means the program did not trace exactly one value. It differs from -1, which is the
        // operation's own answer for a failed play.
        if (traces().size() != 1) return -99;
        // Drops the two-character type prefix of a trace, like the "s:" of strings.
        return std::stoi(traces()[0].substr(2));
    }
    std::string run(const std::string& body) { return errorOf(body); }
    // Scripts take handles as signed numbers, so 0xA0000000 is pushed as -1610612736.
    static std::string handleText(u32 handle) { return std::to_string(static_cast<i32>(handle)); }
};

TEST_F(IntsoundTest, HandlesNameTheirSlotAndTheThirtyThirdPlayGivesMinusOne) {
    for (int i = 0; i < kScriptSoundSlots; ++i)
        EXPECT_EQ(static_cast<u32>(play("beep.raw", 1)), kScriptSoundTag | static_cast<u32>(i));
    EXPECT_EQ(play("beep.raw", 1), -1);
    EXPECT_EQ(play("missing.raw", 1), -1);
}

// Flag 0x1 takes 4 off the type and adds 32 to the mode, 0x2 swaps mode 16 for 8, and 0x200 turns
// the type's 1 into a 2. So 0x0003 gives type 1 and mode 8 + 32 = 40.
TEST_F(IntsoundTest, TypesAndModesFollowThePlayFlags) {
    struct Case {
        i32 flags;
        u32 type;
        u32 mode;  // as given, without the bits the layer adds
    };
    const Case cases[] = {
        {0x0000, 5, 16}, {0x0001, 1, 48}, {0x0002, 5, 8}, {0x0003, 1, 40},
        {0x0200, 6, 16}, {0x0201, 2, 48}, {0x0202, 6, 8},
    };
    for (const Case& c : cases) {
        const u32 handle = static_cast<u32>(play("beep.raw", c.flags));
        // Must stop the test: -1 with the tag masked off would be used as a huge slot number.
        ASSERT_NE(handle, 0xFFFFFFFFu) << c.flags;
        SoundRecord* s = intlibSoundInSlot(static_cast<int>(handle & ~kScriptSoundTag));
        ASSERT_NE(s, nullptr);
        // The layer marks a sound loaded whole with type bit 0x1.
        EXPECT_EQ(s->type & ~1u, c.type & ~1u) << c.flags;
        // Extra mode bits are allowed, but all the expected ones must be set.
        EXPECT_EQ(s->mode & c.mode, c.mode) << c.flags;
        EXPECT_EQ(intlibSoundStop(handle), 1);
    }
}

// Flag 0x200 makes the difference: soundstop only pauses such a sound, while one without it is
// stopped and is started again by soundresume.
TEST_F(IntsoundTest, PausableSoundsPauseAndResumeOthersStopAndStartAgain) {
    const u32 pausable = static_cast<u32>(play("beep.raw", 0x201));
    const u32 plain = static_cast<u32>(play("beep.raw", 0x1));
    SoundRecord* a = intlibSoundInSlot(0);
    SoundRecord* b = intlibSoundInSlot(1);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(run("push " + handleText(pausable) + "\nsoundstop\npush " + handleText(plain) +
                  "\nsoundstop"),
              "");
    EXPECT_TRUE(soundIsPaused(a));
    EXPECT_FALSE(soundIsPlaying(b));
    EXPECT_FALSE(soundIsPaused(b));
    EXPECT_EQ(intlibSoundInSlot(1), b);  // stopping keeps the slot
    ASSERT_EQ(run("push " + handleText(pausable) + "\nsoundresume\npush " + handleText(plain) +
                  "\nsoundresume"),
              "");
    EXPECT_TRUE(soundIsPlaying(a));
    EXPECT_FALSE(soundIsPaused(a));
    EXPECT_TRUE(soundIsPlaying(b));
    ASSERT_EQ(run("push " + handleText(plain) + "\nsoundpause"), "");
    EXPECT_FALSE(soundIsPlaying(b));
    ASSERT_EQ(run("push " + handleText(plain) + "\nsoundrewind"), "");  // not playing: untouched
    EXPECT_FALSE(soundIsPlaying(b));
    // A playing sound goes on playing after a rewind.
    ASSERT_EQ(run("push " + handleText(pausable) + "\nsoundrewind"), "");
    EXPECT_TRUE(soundIsPlaying(a));
    // Unlike stop and pause, deleting gives up the slot.
    ASSERT_EQ(run("push " + handleText(plain) + "\nsounddelete"), "");
    EXPECT_EQ(intlibSoundInSlot(1), nullptr);
}

TEST_F(IntsoundTest, HandlesThatNameNoSound) {
    EXPECT_EQ(run("push -1\nsounddelete\npush -1\nsoundpause\npush -1\nsoundresume"), "");
    // -1, the result of a failed play, is accepted as a handle and stopping it counts as success,
    // unlike the bad handles below.
    EXPECT_EQ(intlibSoundStop(0xFFFFFFFF), 1);
    play("beep.raw", 1);
    struct Row {
        u32 handle;
        const char* what;
    };
    // Slot 32 is one past the last. The last two handles give slot 0 once the tag bits are masked
    // off, and that slot holds a sound, so only a check of the whole tag can refuse them.
    for (const Row r : {Row{0xA0000020, "slot 32"}, Row{0xA0000001, "empty slot"},
                        Row{0x20000000, "no tag"}, Row{0x80000000, "half the tag"}}) {
        EXPECT_EQ(intlibSoundPause(r.handle), 0) << r.what;
        EXPECT_EQ(intlibSoundResume(r.handle), 0) << r.what;
        EXPECT_EQ(intlibSoundRewind(r.handle), 0) << r.what;
        EXPECT_EQ(intlibSoundStop(r.handle), 0) << r.what;
        // Through the script a bad handle is ignored without an error.
        EXPECT_EQ(run("push " + handleText(r.handle) + "\nsoundpause"), "") << r.what;
    }
    EXPECT_NE(intlibSoundInSlot(0), nullptr);
}

TEST_F(IntsoundTest, AFailedPlayIsReportedAndFreesItsSlot) {
    // The file loads, and the failure comes only when the device is told to play.
    dev->sound.failAt(host::NullSoundOp::Play, host::SoundResult::Failed);
    EXPECT_EQ(play("beep.raw", 0), -1);
    EXPECT_TRUE(debugHas("soundPlay error: SOUND_ERROR\n")) << debugText();
    EXPECT_EQ(intlibSoundInSlot(0), nullptr);
    EXPECT_EQ(soundFirst(), nullptr);  // the sound was deleted
}

TEST_F(IntsoundTest, ASoundThatEndsEmptiesItsSlot) {
    ASSERT_NE(play("beep.raw", 0), -1);
    ASSERT_NE(intlibSoundInSlot(0), nullptr);
    // 800 bytes last 100 ms, or five steps of 20 ms. The limit of 20 steps leaves room for the
    // layer to notice the end and keeps a failure from looping forever.
    for (int i = 0; i < 20 && intlibSoundInSlot(0); ++i) {
        devices->clock.advance(20);
        soundUpdate();
    }
    EXPECT_EQ(intlibSoundInSlot(0), nullptr);
    // The slot is taken again by the next play.
    EXPECT_EQ(static_cast<u32>(play("beep.raw", 1)), kScriptSoundTag);
}

TEST_F(IntsoundTest, WithBothArgumentsBadTheFileIsReported) {
    // Arguments are numbered in push order, so the file is 1 and the flags are 2.
    EXPECT_EQ(run("push 0\npush 1.0\nsoundplay"), "Invalid arg 1 given to soundplay");
}

TEST_F(IntsoundTest, ArgumentsAndStoppingEverySound) {
    EXPECT_EQ(run("push 1\npush 0\nsoundplay"), "Invalid arg 1 given to soundplay");
    // Flags and handles must be integers; even the whole number 1.0 is refused.
    EXPECT_EQ(run("push \"beep.raw\"\npush 1.0\nsoundplay"), "Invalid arg 2 given to soundplay");
    EXPECT_EQ(run("push 1.0\nsoundpause"), "Invalid arg 1 given to soundpause");
    EXPECT_EQ(run("push \"h\"\nsoundresume"), "Invalid arg 1 given to soundresume");
    EXPECT_EQ(run("push 1.0\nsoundstop"), "Invalid arg 1 given to soundstop");
    EXPECT_EQ(run("push 1.0\nsoundrewind"), "Invalid arg 1 given to soundrewind");
    EXPECT_EQ(run("push 1.0\nsounddelete"), "Invalid arg 1 given to sounddelete");
    play("beep.raw", 1);
    play("beep.raw", 0x201);
    // Stopping everything deletes plain and pausable sounds alike, where soundstop would have kept
    // their slots.
    intlibStopAllSounds();
    EXPECT_EQ(intlibSoundInSlot(0), nullptr);
    EXPECT_EQ(intlibSoundInSlot(1), nullptr);
    EXPECT_EQ(soundFirst(), nullptr);
}

}  // namespace

}  // namespace scriptopstest

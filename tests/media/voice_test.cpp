// Voice playback on the null device and the fake clock: priorities, the
// timed stand-in for unheard lines, callbacks that start lines, and the
// mission-database rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "krx/files/db.h"
#include "media/audio.h"
#include "media/hooks.h"
#include "media/sound.h"
#include "media/voice.h"
#include "media_fixture.h"
#include "shell/config.h"
#include "shell/event.h"

namespace {

using mediatest::MediaTest;

std::vector<std::string> g_calls;

// Space flight as the game reports it to the media layer.
int g_inSpace = 0;
int inSpace() { return g_inSpace; }

void noteEnd(void* data, int reason) {
    g_calls.push_back(std::string(static_cast<const char*>(data)) + ":" + std::to_string(reason));
}

// Each test runs on a fresh null device and a clock that moves only when the test advances it, so
// the end of a line falls on an exact millisecond.
class VoiceTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        ASSERT_GE(db_open_database(nullptr, nullptr, ""), 0);
        ASSERT_EQ(soundInit(8, 16384, 22050), 0);
        audioInit(nullptr);
        voiceInit();
        // The hook table is static, so the address handed over stays valid after SetUp returns.
        static constexpr MediaGameHooks kGame = {.inSpace = inSpace};
        mediaSetGameHooks(&kGame);
        g_inSpace = 1;
        g_calls.clear();
        // At 22050 samples a second, 44100 bytes last one second at two bytes a sample.
        dir.write("line.raw", std::string(44100, '\x01'));  // 1 s
    }
    // Callback data is a plain void pointer, hence the cast; noteEnd only reads the tag. The
    // fixture's sound pointer is the output, so the tests can tell a line with a sound from one
    // that is only timed.
    int play(const char* tag, int priority, const char* name = "line.raw") {
        return voicePlay(name, &sound, 6, 8, priority, noteEnd, const_cast<char*>(tag));
    }
    SoundRecord* sound = nullptr;
};

TEST_F(VoiceTest, PrioritiesAsATable) {
    struct Case {
        const char* what;
        int priority;
        int accepted;
        std::vector<std::string> calls;  // callbacks run by the call
    };
    const Case cases[] = {
        {"the same priority is refused", 5, 0, {}},
        {"a less urgent one is refused", 9, 0, {}},
        {"a more urgent one cuts it off, the old callback first", 3, 1, {"playing:1"}},
        {"0 always cuts it off", 0, 1, {"playing:1"}},
    };
    for (const Case& c : cases) {
        // Ends the line left by the previous case. Its callback is noted too, which is why g_calls
        // is cleared again before the call under test.
        voiceStop();
        ASSERT_EQ(play("playing", 5), 1) << c.what;
        ASSERT_NE(sound, nullptr) << c.what;
        EXPECT_EQ(voiceGetPriority(), 5);
        g_calls.clear();
        EXPECT_EQ(play("new", c.priority), c.accepted) << c.what;
        EXPECT_EQ(g_calls, c.calls) << c.what;
        // A lower number is more urgent: against 5, a 3 takes over and becomes the current
        // priority, while a 9 leaves the 5 in place.
        EXPECT_EQ(voiceGetPriority(), c.accepted ? c.priority : 5) << c.what;
    }
    // A refused line never calls back; an accepted one exactly once.
    g_calls.clear();
    voiceStop();
    EXPECT_EQ(g_calls, std::vector<std::string>{"new:1"});
    EXPECT_EQ(voiceGetPriority(), kVoiceIdle);
    voiceStop();
    EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(VoiceTest, APlayedLineEndsWithItsSound) {
    optionsSetEfxVolume(1234);
    ASSERT_EQ(play("a", 1), 1);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->volume, 1234);  // the effects volume of the options
    // At most 120 steps of 10 ms, 1.2 s for a 1 s file, so a callback that never comes fails the
    // test instead of hanging it.
    for (int t = 0; t < 120 && g_calls.empty(); ++t) {
        dev->clock.advance(10);
        soundUpdate();
    }
    EXPECT_EQ(g_calls, std::vector<std::string>{"a:1"});
    EXPECT_EQ(voiceGetPriority(), kVoiceIdle);
    EXPECT_EQ(soundFirst(), nullptr);  // type 4: deleted at its end
}

TEST_F(VoiceTest, OutsideSpaceFlightOrWithVoicesOffEveryLineIsRefused) {
    g_inSpace = 0;
    EXPECT_EQ(play("a", 0), 0);
    g_inSpace = 1;
    voiceEnable(0);
    EXPECT_EQ(play("a", 0), 0);
    voiceEnable(1);
    EXPECT_EQ(play("a", 0), 1);
    voiceEnable(0);  // stops the line
    // The two refused calls used the same tag, so a single entry shows that refusal makes no
    // callback, even at priority 0.
    EXPECT_EQ(g_calls, std::vector<std::string>{"a:1"});
}

TEST_F(VoiceTest, WithSpeechOffALineTakesItsFilesTime) {
    configTarget().setDialogFlag(4, true);
    dir.write("long.raw", std::string(441000, '\0'));
    struct Case {
        const char* name;
        u32 ms;
        const char* log;
    };
    // 441000 bytes at 44100 bytes a second give 10000 ms. A file that can't be found gets 2000 ms,
    // and its log is not checked.
    const Case cases[] = {
        {"long.raw", 10000, "Setting audio end time to 10.000000\n"},
        {"missing.raw", 2000, nullptr},
    };
    for (const Case& c : cases) {
        g_calls.clear();
        mediatest::debugLog().clear();
        ASSERT_EQ(play("timed", 0, c.name), 1) << c.name;
        EXPECT_EQ(sound, nullptr);
        EXPECT_EQ(soundFirst(), nullptr);
        if (c.log) {
            EXPECT_TRUE(logHas(c.log)) << c.name;
        }
        // Stopping 1 ms short and then adding the last one pins the end exactly: at 9999 ms
        // nothing is called, at 10000 ms the callback runs.
        dev->clock.advance(c.ms - 1);
        eventUpdate();
        EXPECT_TRUE(g_calls.empty()) << c.name;
        dev->clock.advance(1);
        eventUpdate();
        EXPECT_EQ(g_calls, std::vector<std::string>{"timed:1"}) << c.name;
    }
    // Cut off before its time: the timer goes with the line.
    ASSERT_EQ(play("timed", 4, "long.raw"), 1);
    EXPECT_EQ(eventCount(), 1);
    ASSERT_EQ(play("next", 0, "long.raw"), 1);
    // One event, not two: a timer left over from the cut-off line would later end a line that is
    // already gone.
    EXPECT_EQ(eventCount(), 1);
}

TEST_F(VoiceTest, AFileThatWillNotLoadIsTimed) {
    // Speech is on here, yet a failed load still accepts the line and falls back to the 2000 ms
    // timer, so the caller gets its callback either way.
    ASSERT_EQ(play("a", 0, "gone.raw"), 1);
    EXPECT_EQ(sound, nullptr);
    EXPECT_EQ(eventCount(), 1);
    dev->clock.advance(2000);
    eventUpdate();
    EXPECT_EQ(g_calls, std::vector<std::string>{"a:1"});
}

// The crew-message queue's way: the end of one line starts the next.
void startFollower(void* data, int reason) {
    // The end is noted before the follower starts, which keeps the log in order. The follower's
    // own callback is noteEnd, so the chain stops after one.
    noteEnd(data, reason);
    if (std::string(static_cast<const char*>(data)) == "first")
        voicePlay("line.raw", nullptr, 6, 8, 0, noteEnd, const_cast<char*>("follower"));
}

TEST_F(VoiceTest, ALineStartedByTheCutOffLinesCallbackIsEndedOrWins) {
    struct Case {
        const char* what;
        int priority;
        int accepted;
        std::vector<std::string> calls;
        int current;
    };
    // Both calls first cut off "first" at priority 5, whose callback starts the follower at 0. A
    // new 0 then cuts the follower off as well; a new 3 loses to it, although "first" has already
    // ended.
    const Case cases[] = {
        {"priority 0 ends the follower too", 0, 1, {"first:1", "follower:1"}, 0},
        {"the follower (priority 0) refuses a line of priority 3", 3, 0, {"first:1"}, 0},
    };
    for (const Case& c : cases) {
        voiceStop();
        g_calls.clear();
        ASSERT_EQ(
            voicePlay("line.raw", nullptr, 6, 8, 5, startFollower, const_cast<char*>("first")), 1);
        EXPECT_EQ(play("new", c.priority), c.accepted) << c.what;
        EXPECT_EQ(g_calls, c.calls) << c.what;
        EXPECT_EQ(voiceGetPriority(), c.current) << c.what;
        g_calls.clear();
        voiceStop();
        // Both cases report priority 0, so only the tag of the line stopped here tells whether the
        // new line or the follower was current.
        EXPECT_EQ(g_calls, std::vector<std::string>{c.accepted ? "new:1" : "follower:1"}) << c.what;
    }
}

// The cases accept a name whose part after the last slash or backslash starts with m or n, in
// either case, followed by two digits; more may follow. Without a separator, as in "m01", the
// answer is false.
TEST(VoiceNames, TheMissionDatabaseRuleAsATable) {
    const std::pair<const char*, bool> cases[] = {
        {"x\\m01a", true},  {"sounds/N12xyz.ozx", true},
        {"a/b\\M99", true}, {"x\\ma1", false},
        {"x\\m1a", false},  {"m01", false},
        {"x\\a01", false},  {"x\\m0", false},
        {"x\\", false},
    };
    for (auto [name, mission] : cases) EXPECT_EQ(voiceInMissionDatabase(name), mission) << name;
}

}  // namespace

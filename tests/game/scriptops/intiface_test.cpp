// The interface operations without windows: scored and media dialog calls
// with their busy marks, the message queue and history, the music levels
// and their changes by kind, and the combat music.
#include "scriptops_fixture.h"

#include <string>
#include <vector>

#include "frontend/dialog.h"
#include "media/music.h"
#include "ship/control/combatmusic.h"
#include "ship/core/ship.h"

namespace scriptopstest {

namespace {

class IntifaceTest : public GameOpsTest {
protected:
    // Eight songs, each a level of the music: 1-4 the first set, 5-8 the
    // second. Starting the music sets the level that plays at once.
    void eightSongs() {
        musicOpenDatabase();
        std::string list = "8\n";
        for (int i = 1; i <= 8; ++i) {
            const std::string song = "s" + std::to_string(i);
            list += song + ".jmp\n";
            dir.write(song + ".jmp", song + "\n1\nx\n");
        }
        dir.write("songs.txt", list);
        musicLoadList("songs.txt");
        ASSERT_EQ(musicSongCount(), 8);
    }
};

struct Case {
    std::string body;
    std::string call;   // the dialog stand-in's last log line, "" for none
    std::string error;  // the script error, "" for none
};

TEST_F(IntifaceTest, DialogArgumentsBecomeCallsOrErrors) {
    const Case cases[] = {
        {"push \"Yes\"\npush \"r2\"\npush 5\nsayOptScored", "sayAddScoredOptionGoto(Yes,r2,5)", ""},
        {"push \"Yes\"\npush 3\npush -5\nsayOptScored", "sayAddScoredOptionProc(Yes,3,-5)", ""},
        {"push 1\npush 3\npush 5\nsayOptScored", "sayAddScoredOptionProc(-,3,5)", ""},
        {"push \"Yes\"\npush 1.0\npush 5\nsayOptScored", "", "Invalid arg 2 to sayOptScored"},
        {"push \"Yes\"\npush 1.0\npush 5.0\nsayOptScored", "",
         "Error in sayOptScored: non-integer score."},
        {"push \"Kirk\"\npush \"Hello\"\npush \"hello.wav\"\nmmSayMessage",
         "mmSayMessage(Kirk,Hello,hello.wav,0)", ""},
        {"push 0\npush \"Hello\"\npush 0\nmmSayMessage", "mmSayMessage(-,Hello,-,0)", ""},
        {"push \"a\"\npush \"b\"\npush \"c\"\nmmsayReply", "mmDialogOption(a,b,c)", ""},
        {"push \"a\"\npush \"r\"\npush \"c\"\nmmsayOption", "mmDialogOptionGoto(a,r,c)", ""},
        {"push \"a\"\npush 4\npush \"c\"\nmmsayOption", "mmDialogOptionProc(a,4,c)", ""},
        {"push \"a\"\npush 4.0\npush \"c\"\nmmsayOption", "", "Invalid arg 2 to mmsayOption"},
        {"push \"a\"\npush \"r\"\npush 2\npush \"m\"\nmmsayOptScored",
         "mmDialogScoredOptionGoto(a,r,2,m)", ""},
        {"push \"a\"\npush 6\npush 2\npush 0\nmmsayOptScored", "mmDialogScoredOptionProc(a,6,2,-)",
         ""},
        {"push \"a\"\npush 6.0\npush 2\npush 0\nmmsayOptScored", "",
         "Invalid arg 2 to mmsayOptScored"},
        {"push \"a\"\npush 6\npush \"2\"\npush 0\nmmsayOptScored", "",
         "Error in mmsayOptScored: non-integer score."},
        {"push \"a\"\npush \"b\"\npush \"c\"\nmmqmessage", "mmQueueMessage(a,b,c)", ""},
        {"push \"a\"\npush \"b\"\npush 3\nmmqmessage", "", "Invalid arg 3 passed to mmqmessage."},
        {"push 1\npush 2\npush \"c\"\nmmqmessage", "", "Invalid arg 2 passed to mmqmessage."},
        {"mmqueueclear", "mmQueueClear()", ""},
        {"push 9\nsetDiaMediaCallback", "dialogSetMediaCallback(9)", ""},
        {"push \"p\"\nsetDiaMediaCallback", "", "Invalid arg1 to setDiaMediaCallback"},
        {"push -1\nop_history", "mmSetHistoryMode(-1)", ""},
        {"push 1.0\nop_history", "", "Invalid arg given to op_history."},
    };
    for (const Case& c : cases) {
        dialogStandIn().calls.clear();
        EXPECT_EQ(errorOf(c.body), c.error) << c.body;
        const auto& calls = dialogStandIn().calls;
        EXPECT_EQ(calls.empty() ? "" : calls.back(), c.call) << c.body;
    }
}

TEST_F(IntifaceTest, DialogRoutinesRunBusyAndTheirFailuresAreErrors) {
    std::vector<std::string> busyIn;
    dialogStandIn().onCall = [&](const char* routine) {
        const ScriptProgram* p = interpretCurrentProgram();
        if (p && (p->flags & kProgBusy)) busyIn.push_back(routine);
    };
    EXPECT_EQ(errorOf("push \"a\"\npush \"r\"\npush 1\nsayOptScored\npush \"a\"\npush \"b\"\n"
                      "push \"c\"\nmmSayMessage\npush \"a\"\npush \"b\"\npush \"c\"\nmmsayReply\n"
                      "push \"a\"\npush \"r\"\npush \"c\"\nmmsayOption\npush \"a\"\npush \"r\"\n"
                      "push 1\npush \"c\"\nmmsayOptScored\npush \"a\"\npush \"b\"\npush \"c\"\n"
                      "mmqmessage"),
              "");
    EXPECT_EQ(busyIn,
              (std::vector<std::string>{"sayAddScoredOptionGoto", "mmSayMessage", "mmDialogOption",
                                        "mmDialogOptionGoto", "mmDialogScoredOptionGoto"}));

    dialogStandIn().result = 1;
    const struct {
        const char* body;
        const char* error;
    } failures[] = {
        {"push \"a\"\npush \"r\"\npush 1\nsayOptScored", "Error setting option (in sayOptScored)."},
        {"push \"a\"\npush \"b\"\npush \"c\"\nmmSayMessage",
         "mmSayMessage:  Error setting option."},
        {"push \"a\"\npush \"b\"\npush \"c\"\nmmsayReply", "Error setting option."},
        {"push \"a\"\npush 2\npush \"c\"\nmmsayOption", "Error setting option."},
        {"push \"a\"\npush 2\npush 1\npush \"c\"\nmmsayOptScored",
         "Error setting option (mmsayOptScored)."},
    };
    for (const auto& f : failures) EXPECT_EQ(errorOf(f.body), f.error) << f.body;
    for (ScriptProgram* p : interpretPrograms()) EXPECT_FALSE(p->flags & kProgBusy);
}

TEST_F(IntifaceTest, MusicSetSongMapsItsIndexToALevel) {
    eightSongs();
    // Indices 0-8 name the levels none, then explore, loose, tie and win of
    // the two sets in turn; 9 asks for -1, which the music clamps to 0.
    const int levels[] = {0, 1, 5, 2, 6, 3, 7, 4, 8, 0};
    for (int index = 0; index <= 9; ++index) {
        musicSetLevel(3);
        EXPECT_EQ(errorOf("push " + std::to_string(index) + "\nmusicsetsong"), "");
        EXPECT_EQ(musicGetLevel(), levels[index]) << index;
    }
    EXPECT_EQ(errorOf("push \"1\"\nmusicsetsong"), "Invalid arg 1 given to musicsetsong");
}

TEST_F(IntifaceTest, MusicTransSongStaysInTheSetThatPlays) {
    eightSongs();
    const struct {
        int playing;
        int kind;
        int level;  // afterwards; the playing level when nothing changes
        const char* line;
    } cases[] = {
        {0, 1, 0, "No song currently playing.\n"},
        {1, 0, 0, "Chose none\n"},
        {1, 1, 1, "Chose explore\n"},
        {1, 2, 2, "Chose loose\n"},
        {1, 3, 3, "Chose tie\n"},
        {1, 4, 4, "Chose win\n"},
        {1, 5, 1, "No song of specified type.\n"},
        {3, 2, 3, "Song currently tie1 can't change.\n"},
        {5, 1, 5, "Chose explore\n"},
        {5, 2, 6, "Chose loose\n"},
        {5, 4, 8, "Chose win\n"},
        {7, 1, 7, "Song currently tie2 can't change.\n"},
    };
    for (const auto& c : cases) {
        musicSetLevel(c.playing);
        ASSERT_EQ(musicGetCurrentLevel(), c.playing);
        EXPECT_EQ(errorOf("push " + std::to_string(c.kind) + "\nmusictranssong"), "");
        EXPECT_EQ(musicGetLevel(), c.level) << c.playing << " " << c.kind;
        EXPECT_TRUE(debugHas(c.line)) << c.playing << " " << c.kind;
        const bool changed = std::string(c.line).rfind("Chose", 0) == 0;
        EXPECT_EQ(debugHas("Invalid Song type passed to musictranssong.\n"), !changed);
        if (changed) {
            EXPECT_TRUE(debugHas("musictransong: index " + std::to_string(c.level) + "\n"));
        }
    }
    EXPECT_EQ(errorOf("push 1.0\nmusictranssong"), "Invalid arg 1 given to musictransong");
}

TEST_F(IntifaceTest, CombatMusic) {
    EXPECT_EQ(errorOf("push 2500\nshipsetcombatmusicdelay"), "");
    EXPECT_EQ(shipGetCombatMusicDelay(), 2500);
    EXPECT_EQ(errorOf("push 2.5\nshipsetcombatmusicdelay"),
              "Invalid arg1 passed to shipsetcombatmusicdelay.");
    ScriptProgram* p = start(".main\ngetcombatmusic\ntrace\n.end\n");
    ASSERT_FALSE(p->flags & kProgFailed);
    shipSetPlayerPointer(shipAlloc());
    shipCombatAdd(shipAlloc());  // a fight with one ship
    p = start(".main\ngetcombatmusic\ntrace\n.end\n");
    ASSERT_FALSE(p->flags & kProgFailed);
    EXPECT_EQ(traces(), (std::vector<std::string>{"i:0", "i:1"}));
}

}  // namespace

}  // namespace scriptopstest

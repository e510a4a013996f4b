// The interface operations without windows: scored and media dialog
// options, messages said and queued with the busy mark of the waiting
// ones, the history mode and the media callback, the music levels and
// their changes by kind, and the combat music.
#include "scriptops_fixture.h"

#include <string>
#include <vector>

#include "frontend/dialog.h"
#include "frontend/dialogmedia.h"
#include "frontend/message.h"
#include "media/music.h"
#include "ship/control/combatmusic.h"
#include "ship/core/ship.h"
#include "toolkit/history.h"

namespace scriptopstest {

namespace {

// Runs short script bodies through the fixture and compares what the dialog, message, music and
// ship modules hold afterwards with a written expectation. The dialog rows pair a body with the
// script error it must give and a view, a function that boils module state down to one string; the
// music rows compare a level number and debug lines instead. Module state outlives a script, so
// the loops put it into a known condition before they run the next body. The music tests first
// load a list of eight songs, since the song operations choose among its levels.
class IntifaceTest : public GameOpsTest {
protected:
    // Eight songs, each a level of the music: 1-4 the first set, 5-8 the
    // second. Starting the music sets the level that plays at once.
    void eightSongs() {
        musicOpenDatabase();
        // The list file starts with the number of songs and then names one file to a line: "8",
        // "s1.jmp", "s2.jmp" and so on. A change to the loop's bound has to change this count as
        // well.
        std::string list = "8\n";
        for (int i = 1; i <= 8; ++i) {
            const std::string song = "s" + std::to_string(i);
            list += song + ".jmp\n";
            dir.write(song + ".jmp", song + "\n1\nx\n");
        }
        dir.write("songs.txt", list);
        musicLoadList("songs.txt");
        // ASSERT_EQ returns from this helper alone. On a wrong count the failure is recorded, but
        // the calling test still goes on with whatever was loaded.
        ASSERT_EQ(musicSongCount(), 8);
    }
};

// What the dialog and message modules keep: the top level's last reply and
// its last option, the queue, the history mode, the media callback.
std::string ifaceLastReply() {
    // The views are held in a local vector because the reference taken below points into it. The
    // string is name, text and media, with a dash for an empty name or text; "none" covers both no
    // level and a level without replies.
    const std::vector<SayLevelView> levels = sayLevels();
    if (levels.empty() || levels.back().replies.empty()) return "none";
    const SayReplyView& r = levels.back().replies.back();
    return orDash(r.name) + "," + orDash(r.text) + "," + r.media;
}
std::string ifaceLastOption() {
    const std::vector<SayLevelView> levels = sayLevels();
    if (levels.empty() || levels.back().replies.empty()) return "none";
    const SayReplyView& r = levels.back().replies.back();
    if (r.options.empty()) return "none";
    const SayOptionView& o = r.options.back();
    // An option leads either to a procedure or to a named reply, and its kind decides which field
    // counts: `push 3` shows as "proc 3", `push "r2"` as "r2".
    const std::string target =
        o.kind == kOptionCallsProcedure ? "proc " + std::to_string(o.procedure) : orDash(o.target);
    return orDash(o.text) + "," + target + "," + std::to_string(o.score) + "," + o.media;
}
std::string queue() { return "queued " + std::to_string(mmQueueLength()); }
std::string history() {
    int count = 0;
    // The array comes back together with its count, and both are needed to give it back. The
    // newest line is copied into the string before the lines are freed.
    char** lines = historyGetAll(&count);
    std::string out = count ? lines[count - 1] : "none";
    historyFreeLines(lines, count);
    return out;
}
std::string mode() {
    return "mode " + std::to_string(mmGetHistoryMode()) + " on " + std::to_string(mmIsEnabled());
}
std::string callback() {
    u32 program = 0;
    return "proc " + std::to_string(dialogMediaCallback(&program));
}

// The view is taken after a failed body too, so the expected state of an error row shows that the
// refused call left nothing behind, such as "queued 0" or an option of "none".
struct IfaceCase {
    std::string body;
    std::string error;      // the script error, "" for none
    std::string (*view)();  // what the modules keep afterwards
    std::string expected;
};

// A level with a reply for the option operations.
const std::string kReply = "saystart\npush 0\npush \"t\"\nsayreply\n";

TEST_F(IntifaceTest, DialogArgumentsBecomeWhatTheModulesKeepOrErrors) {
    // The rows with two bad operands fix which one is reported. With 1.0 as the target and 5.0 as
    // the score, sayOptScored complains of the score, while 1.0 with a good score gives "Invalid
    // arg 2". An integer in place of the option text is no error: the text is then empty and shows
    // as a dash.
    const IfaceCase cases[] = {
        {kReply + "push \"Yes\"\npush \"r2\"\npush 5\nsayOptScored", "", ifaceLastOption,
         "Yes,r2,5,empty"},
        {kReply + "push \"Yes\"\npush 3\npush -5\nsayOptScored", "", ifaceLastOption,
         "Yes,proc 3,-5,empty"},
        {kReply + "push 1\npush 3\npush 5\nsayOptScored", "", ifaceLastOption, "-,proc 3,5,empty"},
        {kReply + "push \"Yes\"\npush 1.0\npush 5\nsayOptScored", "Invalid arg 2 to sayOptScored",
         ifaceLastOption, "none"},
        {kReply + "push \"Yes\"\npush 1.0\npush 5.0\nsayOptScored",
         "Error in sayOptScored: non-integer score.", ifaceLastOption, "none"},
        // Said in history mode: logged as "speaker:  text" (no media found).
        {"push \"Kirk\"\npush \"Hello\"\npush \"hello\"\nmmSayMessage", "", history,
         "Kirk:  Hello"},
        {"push 0\npush \"Hello\"\npush 0\nmmSayMessage", "", history, ":  Hello"},
        {"saystart\npush \"a\"\npush \"b\"\npush \"c\"\nmmsayReply", "", ifaceLastReply, "a,b,c"},
        {"saystart\npush \"a\"\npush \"b\"\npush 0\nmmsayReply", "", ifaceLastReply, "a,b,empty"},
        {kReply + "push \"a\"\npush \"r\"\npush \"c\"\nmmsayOption", "", ifaceLastOption,
         "a,r,0,c"},
        {kReply + "push \"a\"\npush 4\npush \"c\"\nmmsayOption", "", ifaceLastOption,
         "a,proc 4,0,c"},
        {kReply + "push \"a\"\npush 4.0\npush \"c\"\nmmsayOption", "Invalid arg 2 to mmsayOption",
         ifaceLastOption, "none"},
        {kReply + "push \"a\"\npush \"r\"\npush 2\npush \"m\"\nmmsayOptScored", "", ifaceLastOption,
         "a,r,2,m"},
        {kReply + "push \"a\"\npush 6\npush 2\npush 0\nmmsayOptScored", "", ifaceLastOption,
         "a,proc 6,2,empty"},
        {kReply + "push \"a\"\npush 6.0\npush 2\npush 0\nmmsayOptScored",
         "Invalid arg 2 to mmsayOptScored", ifaceLastOption, "none"},
        {kReply + "push \"a\"\npush 6\npush \"2\"\npush 0\nmmsayOptScored",
         "Error in mmsayOptScored: non-integer score.", ifaceLastOption, "none"},
        {"push \"a\"\npush \"b\"\npush \"c\"\nmmqmessage", "", queue, "queued 1"},
        {"push \"a\"\npush \"b\"\npush 3\nmmqmessage", "Invalid arg 3 passed to mmqmessage.", queue,
         "queued 0"},
        {"push 1\npush 2\npush \"c\"\nmmqmessage", "Invalid arg 2 passed to mmqmessage.", queue,
         "queued 0"},
        {"push \"a\"\npush \"b\"\npush \"c\"\nmmqmessage\nmmqueueclear", "", queue, "queued 0"},
        {"push 9\nsetDiaMediaCallback", "", callback, "proc 9"},
        {"push \"p\"\nsetDiaMediaCallback", "Invalid arg1 to setDiaMediaCallback", callback,
         "proc 0"},
        {"push -1\nop_history", "", mode, "mode -1 on 0"},
        {"push 0\nop_history", "", mode, "mode 0 on 1"},
        {"push 1.0\nop_history", "Invalid arg given to op_history.", mode, "mode 1 on 1"},
    };
    for (const IfaceCase& c : cases) {
        dialogModuleReset();
        dialogSetMediaCallback(nullptr, 0);
        mmQueueClear();
        // Mode 1 is the start of each row. The mmSayMessage rows need it to have their text
        // logged, and the refused op_history row expects to find it unchanged.
        mmSetHistoryMode(1);
        EXPECT_EQ(errorOf(c.body), c.error) << c.body;
        EXPECT_EQ(c.view(), c.expected) << c.body;
    }
}

TEST_F(IntifaceTest, DialogFailuresAreErrorsAndLeaveNoProgramBusy) {
    // Options and media replies need a level and a reply.
    const struct {
        const char* body;
        const char* error;
    } failures[] = {
        {"push \"a\"\npush \"r\"\npush 1\nsayOptScored", "Error setting option (in sayOptScored)."},
        {"push \"a\"\npush \"b\"\npush \"c\"\nmmsayReply", "Error setting option."},
        {"saystart\npush \"a\"\npush 2\npush \"c\"\nmmsayOption", "Error setting option."},
        {"saystart\npush \"a\"\npush 2\npush 1\npush \"c\"\nmmsayOptScored",
         "Error setting option (mmsayOptScored)."},
    };
    for (const auto& f : failures) {
        dialogModuleReset();
        EXPECT_EQ(errorOf(f.body), f.error) << f.body;
    }
    // The check runs over the interpreter's whole program list after the four failures, so a busy
    // mark left by an earlier body would still be seen here.
    for (ScriptProgram* q : interpretPrograms()) EXPECT_FALSE(q->flags & kProgBusy);
}

TEST_F(IntifaceTest, MusicSetSongMapsItsIndexToALevel) {
    eightSongs();
    // Indices 0-8 name the levels none, then explore, loose, tie and win of
    // the two sets in turn; 9 asks for -1, which the music clamps to 0.
    const int levels[] = {0, 1, 5, 2, 6, 3, 7, 4, 8, 0};
    // An odd index i up to 7 gives level (i + 1) / 2 and an even one from 2 gives i / 2 + 4, so 3
    // gives 2 and 4 gives 6. The level is put back to 3 each time, which makes a call that changed
    // nothing show up, except at index 5, whose own level is 3.
    for (int index = 0; index <= 9; ++index) {
        musicSetLevel(3);
        EXPECT_EQ(errorOf("push " + std::to_string(index) + "\nmusicsetsong"), "");
        EXPECT_EQ(musicGetLevel(), levels[index]) << index;
    }
    EXPECT_EQ(errorOf("push \"1\"\nmusicsetsong"), "Invalid arg 1 given to musicsetsong");
}

TEST_F(IntifaceTest, MusicTransSongStaysInTheSetThatPlays) {
    eightSongs();
    // The new level is the kind itself while levels 1 to 4 play and the kind plus 4 while 5 to 8
    // play: win (4) during level 5 gives 8. A tie, level 3 or 7, refuses the change, and so do
    // silence and a kind above 4.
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
        // Whether a song was chosen is read from the expected line, not from the level, because
        // explore chosen during explore leaves the level at 1 or 5 and still counts as a choice.
        const bool changed = std::string(c.line).rfind("Chose", 0) == 0;
        // The refusals print this second line after their own. The first row prints it and the
        // second expects it absent, so the debug text of one row must be gone before the next is
        // judged.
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
    // The same program runs twice, before there is a player ship and again once a ship has been
    // added to the combat. Its traces gather in one list, hence 0 and then 1 at the end.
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

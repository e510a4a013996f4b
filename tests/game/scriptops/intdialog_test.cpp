// The dialog operations over the dialog module: arguments to what the
// module keeps or to errors, the busy mark while the modal routines poll,
// the wait after sayend, the start position it hands on and the one-option
// pause bit.
#include "scriptops_fixture.h"

#include <string>

#include "frontend/dialog.h"
#include "frontend/dialogmedia.h"
#include "game/scriptops/intdialog.h"
#include "krx/input/input.h"
#include "media/movie.h"
#include "rpf/rpf_writer.h"
#include "script/intlib.h"
#include "shell/event.h"
#include "station/systems.h"

namespace scriptopstest {

namespace {

using IntdialogTest = GameOpsTest;

// The top level's last reply: name, text, title, media.
std::string lastReply() {
    // Reads the newest level only, and in it the reply added last, which need not be the current
    // one. Both guards answer "none", because back() on an empty vector is undefined.
    const std::vector<SayLevelView> levels = sayLevels();
    if (levels.empty() || levels.back().replies.empty()) return "none";
    const SayReplyView& r = levels.back().replies.back();
    // An unnamed reply prints "-" for its name, so a script that pushes 0 as the name gives
    // "-,Hi,-,empty" when there is no title either.
    return (r.named ? r.name : "-") + "," + orDash(r.text) + "," + orDash(r.title) + "," + r.media;
}

// The current reply's last option: text, kind, target, score, media.
std::string lastOption() {
    const std::vector<SayLevelView> levels = sayLevels();
    // A negative current means that no reply is selected. It must be caught before the cast below,
    // which would turn -1 into a huge index.
    if (levels.empty() || levels.back().current < 0) return "none";
    const SayReplyView& r = levels.back().replies[static_cast<size_t>(levels.back().current)];
    // This is the result the bad-argument case of sayOption expects: the reply exists, but the
    // refused option was not added to it.
    if (r.options.empty()) return "none";
    const SayOptionView& o = r.options.back();
    // The kind decides which of the two target fields counts: a procedure number prints as "proc
    // 4", a reply name as it is.
    const std::string target =
        o.kind == kOptionCallsProcedure ? "proc " + std::to_string(o.procedure) : orDash(o.target);
    return orDash(o.text) + "," + target + "," + std::to_string(o.score) + "," + o.media;
}

// sayGetLevel gives the index of the top level, -1 when none is open, so adding one turns it into
// a count.
std::string levelCount() { return std::to_string(sayGetLevel() + 1); }

// Prints both windows whichever one a case sets, so values stored in the wrong window would show
// up as a mismatch.
std::string windows() {
    const SaySettingsView s = saySettings();
    auto four = [](const int(&v)[4]) {
        return std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]) +
               "," + std::to_string(v[3]);
    };
    return "reply " + four(s.reply) + "," + orDash(s.replyFrame) + " option " + four(s.option) +
           "," + orDash(s.optionFrame);
}

// After a module reset this reads "7,7 spacing 5", which is what the cases with refused arguments
// expect to find unchanged.
std::string border() {
    const SaySettingsView s = saySettings();
    return std::to_string(s.marginX) + "," + std::to_string(s.marginY) + " spacing " +
           std::to_string(s.spacing);
}

// The third number of a scroll position is printed last, after the four texts. It becomes 1 when
// the script passes -1 as its final argument, and stays 0 when that argument is a text or 0.
std::string scrolls() {
    const SaySettingsView s = saySettings();
    auto one = [](const std::string(&p)[4], const int(&at)[3]) {
        return std::to_string(at[0]) + "," + std::to_string(at[1]) + "," + orDash(p[0]) + "," +
               orDash(p[1]) + "," + orDash(p[2]) + "," + orDash(p[3]) + "," + std::to_string(at[2]);
    };
    return "up " + one(s.scrollUp, s.scrollUpAt) + " down " + one(s.scrollDown, s.scrollDownAt);
}

// The option's value comes before the reply's in both pairs, so sayreplyflags 2 with
// sayoptionflags 1 reads "flags 1,2".
std::string colours() {
    const SaySettingsView s = saySettings();
    return std::to_string(s.optionColour) + "," + std::to_string(s.replyColour) + " flags " +
           std::to_string(s.optionJustification) + "," + std::to_string(s.replyJustification);
}

// One script and the state it must leave. The view is a function pointer because it has to be
// called after the body has run, not while the table is built.
struct DialogCase {
    const char* body;
    const char* error;      // the script error, "" for none
    std::string (*view)();  // what the module keeps afterwards
    const char* expected;
};

TEST_F(IntdialogTest, ArgumentsBecomeWhatTheDialogModuleKeepsOrErrors) {
    const DialogCase cases[] = {
        {"saystart", "", levelCount, "1"},
        {"push 3\nsaystartpos", "", levelCount, "1"},
        // The title goes into the replies added after it; not a text: none.
        {"saystart\npush \"Hail\"\nsaytitle\npush \"r1\"\npush \"Hello\"\nsayreply", "", lastReply,
         "r1,Hello,Hail,empty"},
        {"saystart\npush 1\nsaytitle\npush 0\npush \"Hi\"\nsayreply", "", lastReply,
         "-,Hi,-,empty"},
        {"saystart\npush 0\npush \"t\"\nsayreply\npush \"Yes\"\npush \"r2\"\nsayOption", "",
         lastOption, "Yes,r2,0,empty"},
        {"saystart\npush 0\npush \"t\"\nsayreply\npush \"Yes\"\npush 4\nsayOption", "", lastOption,
         "Yes,proc 4,0,empty"},
        {"saystart\npush 0\npush \"t\"\nsayreply\npush \"Yes\"\npush 1.0\nsayOption",
         "Invalid arg 2 to sayOption", lastOption, "none"},
        {"push 10\npush 20\npush 30\npush 40\npush \"dlg.gfx\"\nsayreplywindow", "", windows,
         "reply 10,20,30,40,dlg.gfx option 0,0,0,0,-"},
        {"push 10\npush 20\npush 30\npush 40\npush 0\nsayoptionwindow", "", windows,
         "reply 0,0,0,0,- option 10,20,30,40,-"},
        {"push 1\npush 2\npush 3\npush 4\npush 5\nsayreplywindow",
         "Invalid arg 5 given to sayreplywindow", windows, "reply 0,0,0,0,- option 0,0,0,0,-"},
        {"push 1\npush 2\npush 3\npush 4\npush 1.5\nsayoptionwindow",
         "Invalid arg 5 given to sayoptionwindow", windows, "reply 0,0,0,0,- option 0,0,0,0,-"},
        {"push 6\npush 7\nsayborder", "", border, "6,7 spacing 5"},
        {"push 6\npush \"7\"\nsayborder", "Invalid arg 2 given to sayborder", border,
         "7,7 spacing 5"},
        {"push 6.0\npush 7\nsayborder", "Invalid arg 1 given to sayborder", border,
         "7,7 spacing 5"},
        {"push 12\nsaysetspacing", "", border, "7,7 spacing 12"},
        {"push \"12\"\nsaysetspacing", "Invalid arg 1 given to saysetspacing", border,
         "7,7 spacing 5"},
        {"push 1\npush 2\npush \"u1\"\npush 0\npush \"u3\"\npush -1\nsayscrollup", "", scrolls,
         "up 1,2,u1,-,u3,-,1 down 0,0,-,-,-,-,0"},
        {"push 1\npush 2\npush 0\npush 0\npush 0\npush \"u4\"\nsayscrollup", "", scrolls,
         "up 1,2,-,-,-,u4,0 down 0,0,-,-,-,-,0"},
        {"push 1\npush 2\npush 0\npush 0\npush 0\npush 2\nsayscrollup",
         "Invalid arg 4 given to sayscrollup", scrolls, "up 0,0,-,-,-,-,0 down 0,0,-,-,-,-,0"},
        {"push 1\npush 2\npush 0\npush 0\npush -1\npush 0\nsayscrollup",
         "Invalid arg 3 given to sayscrollup", scrolls, "up 0,0,-,-,-,-,0 down 0,0,-,-,-,-,0"},
        {"push 1\npush 2\npush 0\npush 0\npush 0\npush -2\nsayscrolldown",
         "Invalid arg 4 given to sayscrollup", scrolls, "up 0,0,-,-,-,-,0 down 0,0,-,-,-,-,0"},
        {"push 1\npush 2\npush 0\npush 0\npush 0\npush -1\nsayscrolldown", "", scrolls,
         "up 0,0,-,-,-,-,0 down 1,2,-,-,-,-,1"},
        // 1.0 x 31 = 31, 0, 0.5 x 31 = 15: RGB15 31 << 10 | 15.
        {"push 1.0\npush 0\npush 0.5\nsayoptioncolor", "", colours, "31759,-1 flags 0,0"},
        {"push 1.0\npush 1\npush 0.5\nsayoptioncolor", "Invalid type given to sayoptioncolor",
         colours, "-1,-1 flags 0,0"},
        {"push 0\npush 0\npush 0.25\nsayreplycolor", "", colours, "-1,7 flags 0,0"},
        {"push \"red\"\npush 0\npush 0\nsayreplycolor", "Invalid type given to sayreplycolor",
         colours, "-1,-1 flags 0,0"},
        {"push 2\nsayreplyflags\npush 1\nsayoptionflags", "", colours, "-1,-1 flags 1,2"},
        {"push 5.0\nsayreplyflags", "Invalid arg 1 given to sayreplyflags", colours,
         "-1,-1 flags 0,0"},
        {"push 0.0\nsayoptionflags", "Invalid arg 1 given to sayoptionflags", colours,
         "-1,-1 flags 0,0"},
    };
    for (const DialogCase& c : cases) {
        // Levels, windows and colours outlast the program that set them. Without the reset the
        // levels opened by earlier cases would add up, and the "1" expected of levelCount would
        // fail.
        dialogModuleReset();
        EXPECT_EQ(errorOf(c.body), c.error) << c.body;
        // Checked after errors too: an operation that refuses one argument must not have stored
        // the others.
        EXPECT_EQ(c.view(), c.expected) << c.body;
    }
}

// The argument numbers in the scroll messages count from the third value pushed, since the first
// two are the position. With 0, 0, 5, 0, 5, 5 the texts are 5, 0, 5, 5, so arguments 1, 3 and 4
// are bad and only 1 is named.
TEST_F(IntdialogTest, WithSeveralBadArgumentsTheFirstListedMessageWins) {
    const struct {
        const char* body;
        const char* error;
    } cases[] = {
        {"push 1.0\npush 1.0\nsayborder", "Invalid arg 1 given to sayborder"},
        {"push 0\npush 0\npush 5\npush 0\npush 5\npush 5\nsayscrollup",
         "Invalid arg 1 given to sayscrollup"},
        {"push 0\npush 0\npush 0\npush 5\npush 5\npush 5\nsayscrolldown",
         "Invalid arg 2 given to sayscrolldown"},
    };
    for (const auto& c : cases) EXPECT_EQ(errorOf(c.body), c.error) << c.body;
}

// Four levels may be open at once: the fifth start fails, whether it comes from saystart or from
// saystartpos.
TEST_F(IntdialogTest, FailuresOfTheDialogRoutinesBecomeTheirMessages) {
    const struct {
        const char* body;
        const char* error;
    } cases[] = {
        {"saystart\nsaystart\nsaystart\nsaystart\nsaystart", "Error starting dialog."},
        {"saystart\nsaystart\nsaystart\nsaystart\npush 2\nsaystartpos", "Error starting dialog."},
        {"push \"r\"\npush \"t\"\nsayreply", "Error setting option."},         // no level
        {"saystart\npush \"t\"\npush 3\nsayOption", "Error setting option."},  // no reply
        {"saystart\npush \"r\"\npush \"t\"\nsayreply\npush \"nowhere\"\nsaygotoreply",
         "Error during goto, couldn't find reply target nowhere\n"},
        {"sayrestart", "Error restarting option"},
        {"sayquit", "Error quitting option."},
    };
    for (const auto& c : cases) {
        // The first two cases leave four levels open, while the third needs none at all to get its
        // error.
        dialogModuleReset();
        EXPECT_EQ(errorOf(c.body), c.error) << c.body;
    }
    // Found in any case; sayrestart and saygotoreply with none go back to
    // the first reply.
    dialogModuleReset();
    EXPECT_EQ(errorOf("saystart\npush \"One\"\npush \"a\"\nsayreply\npush \"Two\"\npush "
                      "\"b\"\nsayreply\npush \"two\"\nsaygotoreply"),
              "");
    // toRun is the index of the reply to run next; "Two" was added second, so it is 1.
    EXPECT_EQ(sayLevels().back().toRun, 1);
    // This program opens no level of its own: it works on the one the program before it left open,
    // so there must be no reset between them.
    EXPECT_EQ(errorOf("push 0\nsaygotoreply"), "");
    EXPECT_EQ(sayLevels().back().toRun, 0);
}

// The program whose modal routine polls, seen from the frame tick.
ScriptProgram* g_polling = nullptr;
int g_busyPolls = 0, g_freePolls = 0;
// Runs as an input background function, that is, from inside the polling loops of the modal
// routines, which is the only place where the busy mark can be observed during the run.
void notePoll() {
    if (!g_polling) return;
    ((g_polling->flags & kProgBusy) ? g_busyPolls : g_freePolls)++;
    input_push_key(27);  // Escape ends a box at once
}

TEST_F(IntdialogTest, TheProgramIsBusyWhileTheModalRoutinesPoll) {
    g_busyPolls = g_freePolls = 0;
    // Loaded but not yet run, because g_polling has to point at the program before its first poll.
    ScriptProgram* p = load(R"(
.proc chosen()
    push "chosen"
    trace
    ret 0
.end
.main
    push "a"
    push "b"
    saymessage
    saystart
    push 0
    push "t"
    sayreply
    push "t"
    push 1
    sayOption
    sayend
    push "t"
    saytitle
.end
)");
    ASSERT_NE(p, nullptr);
    g_polling = p;
    input_add_background(notePoll);
    interpretAddProgram(p);
    interpretRun(p, -1);
    // Removed before g_polling is cleared and before the test ends; left registered, it would go
    // on pressing Escape in later tests.
    input_remove_background(notePoll);
    g_polling = nullptr;
    EXPECT_GE(g_busyPolls, 2);  // the box and the reply
    // One free poll would mean that the mark is set too late or dropped too early around a modal
    // routine.
    EXPECT_EQ(g_freePolls, 0);
    EXPECT_EQ(traces(), std::vector<std::string>{"s:chosen"});  // the one option, taken
    EXPECT_FALSE(p->flags & kProgBusy);
    EXPECT_EQ(sayGetLevel(), -1);
}

TEST_F(IntdialogTest, AfterSayEndGivesMinusTwoTheProgramWaitsForTheDialogToClose) {
    // This flag is what makes sayend wait: while it is set, the conversation is not run and the
    // program stays at sayend.
    systemsState().systemsActiveFlag = 1;  // a station is up
    ScriptProgram* p = start(R"(
.main
    saystart
    push 0
    push "t"
    sayreply
    sayend
    push "after"
    trace
.end
)");
    EXPECT_TRUE(p->flags & kProgWaiting);
    // Asked to close.
    EXPECT_EQ(systemsState().systemsLeaveFlag, 1);
    EXPECT_EQ(systemsState().systemsScreenExitFlag, 1);
    // Several rounds, to show that each retry goes back to waiting as long as the station is up.
    for (int i = 0; i < 3; ++i) {
        frames(1, 20);
        eventUpdate();
        EXPECT_TRUE(traces().empty()) << i;
    }
    // Closed: the next retry runs the conversation (its reply has no
    // options) and pops it; then the program goes on.
    systemsState().systemsActiveFlag = 0;
    frames(1, 60);
    eventUpdate();
    EXPECT_EQ(sayGetLevel(), -1);
    // The conversation is already popped above; one more frame gives the program its turn to run
    // the lines after sayend.
    frames(1);
    EXPECT_EQ(traces(), std::vector<std::string>{"s:after"});
    EXPECT_FALSE(p->flags & kProgWaiting);
}

// A position packs the reply into the high 16 bits and the option into the low ones: 65536 is 1 <<
// 16, reply 1, and 131072 is 2 << 16, one past the two replies added here.
TEST_F(IntdialogTest, SayEndStartsWhereSayStartPosSaid) {
    // Reply 1 without options: shown, then the talk ends; the choice
    // names it. Without a position, reply 0.
    const struct {
        const char* start;
        const char* choice;
    } cases[] = {
        {"push 65536\nsaystartpos", "i:65536"},
        {"saystart", "i:0"},
        // Past the replies: popped unseen, with no reply run (-1 << 16).
        {"push 131072\nsaystartpos", "i:-65536"},
    };
    for (const auto& c : cases) {
        // The traces pile up over the programs of one test, so each case starts with an empty
        // list.
        traces().clear();
        EXPECT_EQ(errorOf(std::string(c.start) +
                          "\npush \"a\"\npush \"A\"\nsayreply\npush \"b\"\npush \"B\"\nsayreply\n"
                          "sayend\nsaygetchoice\ntrace"),
                  "")
            << c.start;
        EXPECT_EQ(traces(), std::vector<std::string>{c.choice}) << c.start;
        // Also what lets the cases follow one another without a reset: each leaves no level
        // behind.
        EXPECT_EQ(sayGetLevel(), -1) << c.start;
    }
}

// The argument works in reverse: 0 sets the bit, another integer clears it.
TEST_F(IntdialogTest, OneOptionPauseSetsAndClearsBit8) {
    const u32 kBit8 = 0x100;
    // A second argument of 0 clears the masked bits and 1 sets them, so the test starts from 0x4
    // alone, a neighbouring bit that must survive every call.
    dialogSetFlags(~0u, 0);
    dialogSetFlags(0x4, 1);
    EXPECT_EQ(errorOf("push 0\nSetOneOptPause"), "");
    EXPECT_EQ(dialogGetFlags(), 0x4 | kBit8);
    // Repeated to show that the bit is set, not toggled.
    EXPECT_EQ(errorOf("push 0\nSetOneOptPause"), "");
    EXPECT_EQ(dialogGetFlags(), 0x4 | kBit8);
    EXPECT_EQ(errorOf("push 1\nSetOneOptPause"), "");
    EXPECT_EQ(dialogGetFlags(), 0x4u);
    EXPECT_EQ(errorOf("push -5\nSetOneOptPause"), "");
    EXPECT_EQ(dialogGetFlags(), 0x4u);
    EXPECT_EQ(errorOf("push 1.0\nSetOneOptPause"),
              "SetOneOptPause: invalid arg passed (non-integer).");
}

TEST_F(IntdialogTest, TheMessageTimeoutAndTheChoice) {
    // The box without a key ends once more than 7 whole seconds passed.
    const u32 opened = devices->clock.now();
    EXPECT_EQ(errorOf("push 7\nsayMsgTimeout\npush \"a\"\npush \"b\"\nsaymessage"), "");
    EXPECT_EQ(intlibGetSayMsgTimeout(), 7);
    // Elapsed time counts in whole seconds, so 7999 ms is still 7 and the box ends at 8000 ms at
    // the earliest; the 100 ms above that leave room for the polling step.
    EXPECT_GE(devices->clock.now() - opened, 8000u);
    EXPECT_LT(devices->clock.now() - opened, 8100u);
    EXPECT_EQ(errorOf("push 2.5\nsayMsgTimeout"), "");  // any tag: its payload
    // The bits of 2.5 as a 32-bit float, kept unconverted: 2.5 is 1.25 x 2, giving 0x40000000 for
    // the exponent and 0x00200000 for the quarter.
    EXPECT_EQ(intlibGetSayMsgTimeout(), 0x40200000);

    // A conversation left at reply 2 with its options shown from 3.
    ScriptProgram* p = start(".main\n.end\n");
    sayStart(p);
    // Three replies of five options each, so that reply 2 and option 3 both exist.
    for (const char* name : {"r0", "r1", "r2"}) {
        sayReply(name, "text");
        for (int i = 0; i < 5; ++i) sayAddOptionProc("option", 1);
    }
    EXPECT_EQ(sayEnd((2 << 16) | 3), -1);  // no option window here: nothing chosen
    // A different program reads the choice, which the module keeps after the conversation: 2 x
    // 65536 + 3 = 131075.
    start(".main\n    saygetchoice\n    trace\n.end\n");
    EXPECT_EQ(traces(), std::vector<std::string>{"i:131075"});
}

// Busy means a movie is playing or the level index is above 0; a single open conversation, index
// 0, does not count.
TEST_F(IntdialogTest, DialogOrMovieBusy) {
    ScriptProgram* p = start(".main\n.end\n");
    struct Row {
        int level, playing, busy;
    };
    dir.write("intro.rpf", rpfwriter::build({{0, {rpfwriter::show(), rpfwriter::endMovie()}}}));
    for (const Row r : {Row{-1, 0, 0}, Row{0, 0, 0}, Row{1, 0, 1}, Row{-1, 1, 1}, Row{2, 1, 1}}) {
        sayCloseAll();
        // Opens level + 1 conversations: none for -1, three for 2.
        for (int i = 0; i <= r.level; ++i) sayStart(p);
        // The last two rows both want a movie, so the one started for the first of them is left
        // running.
        if (r.playing && !movieIsPlaying()) {
            ASSERT_EQ(moviePlay(-1, "intro.rpf"), 0);
        } else if (!r.playing) {
            movieEnd(1);
        }
        EXPECT_EQ(intlibDialogOrMovieBusy(p), r.busy) << r.level << " " << r.playing;
    }
    // The last row leaves a movie and three levels open, which must not reach the next test.
    movieEnd(1);
    sayCloseAll();
}

}  // namespace

}  // namespace scriptopstest

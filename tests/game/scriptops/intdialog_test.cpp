// The dialog operations against the dialog module's stand-in: arguments to
// calls or errors, the busy mark around the modal routines, the wait after
// sayend and the one-option pause bit.
#include "scriptops_fixture.h"

#include <algorithm>
#include <string>

#include "frontend/dialog.h"
#include "game/scriptops/intdialog.h"
#include "media/movie.h"
#include "rpf/rpf_writer.h"
#include "script/intlib.h"

namespace scriptopstest {

namespace {

using IntdialogTest = GameOpsTest;

struct Case {
    const char* body;
    const char* call;   // the dialog routine's log line, "" for none
    const char* error;  // the script error, "" for none
};

TEST_F(IntdialogTest, ArgumentsBecomeCallsOrErrors) {
    const Case cases[] = {
        {"saystart", "sayStart()", ""},
        {"push 3\nsaystartpos", "sayStart()", ""},
        {"push \"Hail\"\nsaytitle", "saySetTitle(Hail)", ""},
        {"push 1\nsaytitle", "saySetTitle(-)", ""},  // not a text: none
        {"push \"r1\"\npush \"Hello\"\nsayreply", "sayReply(r1,Hello)", ""},
        {"push \"Yes\"\npush \"r2\"\nsayOption", "sayAddOptionGoto(Yes,r2)", ""},
        {"push \"Yes\"\npush 4\nsayOption", "sayAddOptionProc(Yes,4)", ""},
        {"push \"Yes\"\npush 1.0\nsayOption", "", "Invalid arg 2 to sayOption"},
        {"push \"r1\"\nsaygotoreply", "sayGotoReply(r1)", ""},
        {"sayrestart", "sayRestart()", ""},
        {"sayend", "sayEnd(3)", ""},  // the start mode saystartpos left
        {"sayquit", "sayQuit()", ""},
        {"push \"a\"\npush \"b\"\nsaymessage", "sayMessageBox(a,b,0)", ""},
        {"push 10\npush 20\npush 30\npush 40\npush \"dlg.gfx\"\nsayreplywindow",
         "saySetReplyWindow(10,20,30,40,dlg.gfx)", ""},
        {"push 10\npush 20\npush 30\npush 40\npush 0\nsayoptionwindow",
         "saySetOptionWindow(10,20,30,40,-)", ""},
        {"push 1\npush 2\npush 3\npush 4\npush 5\nsayreplywindow", "",
         "Invalid arg 5 given to sayreplywindow"},
        {"push 1\npush 2\npush 3\npush 4\npush 1.5\nsayoptionwindow", "",
         "Invalid arg 5 given to sayoptionwindow"},
        {"push 6\npush 7\nsayborder", "saySetBorder(6,7)", ""},
        {"push 6\npush \"7\"\nsayborder", "", "Invalid arg 2 given to sayborder"},
        {"push 6.0\npush 7\nsayborder", "", "Invalid arg 1 given to sayborder"},
        {"push 1\npush 2\npush \"u1\"\npush 0\npush \"u3\"\npush -1\nsayscrollup",
         "saySetScrollUp(1,2,u1,-,u3,-,1)", ""},
        {"push 1\npush 2\npush 0\npush 0\npush 0\npush \"u4\"\nsayscrollup",
         "saySetScrollUp(1,2,-,-,-,u4,0)", ""},
        {"push 1\npush 2\npush 0\npush 0\npush 0\npush 2\nsayscrollup", "",
         "Invalid arg 4 given to sayscrollup"},
        {"push 1\npush 2\npush 0\npush 0\npush -1\npush 0\nsayscrollup", "",
         "Invalid arg 3 given to sayscrollup"},
        {"push 1\npush 2\npush 0\npush 0\npush 0\npush -2\nsayscrolldown", "",
         "Invalid arg 4 given to sayscrollup"},
        {"push 1\npush 2\npush 1.0\npush 0\npush 0\npush 0\nsayscrolldown", "",
         "Invalid arg 1 given to sayscrolldown"},
        {"push 1\npush 2\npush 0\npush 0\npush 0\npush -1\nsayscrolldown",
         "saySetScrollDown(1,2,-,-,-,-,1)", ""},
        {"push 12\nsaysetspacing", "saySetOptionSpacing(12)", ""},
        {"push \"12\"\nsaysetspacing", "", "Invalid arg 1 given to saysetspacing"},
        {"push 1.0\npush 0\npush 0.5\nsayoptioncolor", "saySetOptionColor(1,0,0.5)", ""},
        {"push 1.0\npush 1\npush 0.5\nsayoptioncolor", "", "Invalid type given to sayoptioncolor"},
        {"push 0\npush 0\npush 0.25\nsayreplycolor", "saySetReplyColor(0,0,0.25)", ""},
        {"push \"red\"\npush 0\npush 0\nsayreplycolor", "", "Invalid type given to sayreplycolor"},
        {"push 5\nsayreplyflags", "saySetReplyFlags(5)", ""},
        {"push 5.0\nsayreplyflags", "", "Invalid arg 1 given to sayreplyflags"},
        {"push 9\nsayoptionflags", "saySetOptionFlags(9)", ""},
        {"push 0.0\nsayoptionflags", "", "Invalid arg 1 given to sayoptionflags"},
        {"push 1.0\nSetOneOptPause", "", "SetOneOptPause: invalid arg passed (non-integer)."},
    };
    for (const Case& c : cases) {
        dialogStandIn().calls.clear();
        EXPECT_EQ(errorOf(c.body), c.error) << c.body;
        const std::vector<std::string> expected =
            *c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{};
        EXPECT_EQ(dialogStandIn().calls, expected) << c.body;
    }
}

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

TEST_F(IntdialogTest, FailuresOfTheDialogRoutinesBecomeTheirMessages) {
    const Case cases[] = {
        {"saystart", "", "Error starting dialog."},
        {"push 2\nsaystartpos", "", "Error starting dialog."},
        {"push \"t\"\nsaytitle", "", "Error setting title."},
        {"push \"r\"\npush \"t\"\nsayreply", "", "Error setting option."},
        {"push \"t\"\npush 3\nsayOption", "", "Error setting option."},
        {"push \"nowhere\"\nsaygotoreply", "",
         "Error during goto, couldn't find reply target nowhere\n"},
        {"sayrestart", "", "Error restarting option"},
        {"sayquit", "", "Error quitting option."},
        {"push \"a\"\npush \"b\"\nsaymessage", "", "Error setting option."},
        {"push 1\npush 2\npush 3\npush 4\npush 0\nsayreplywindow", "",
         "Error setting reply window"},
        {"push 1\npush 2\npush 3\npush 4\npush 0\nsayoptionwindow", "",
         "Error setting option window"},
        {"push 1\npush 2\nsayborder", "", "Error setting dialog border"},
        {"push 1\npush 2\npush 0\npush 0\npush 0\npush 0\nsayscrollup", "",
         "Error setting scroll up"},
        {"push 1\npush 2\npush 0\npush 0\npush 0\npush 0\nsayscrolldown", "",
         "Error setting scroll down"},
        {"push 3\nsaysetspacing", "", "Error setting option spacing"},
        {"push 0\npush 0\npush 0\nsayoptioncolor", "", "Error setting option color"},
        {"push 0\npush 0\npush 0\nsayreplycolor", "", "Error setting reply color"},
    };
    dialogStandIn().result = 1;
    for (const Case& c : cases) EXPECT_EQ(errorOf(c.body), c.error) << c.body;
    // The flag setters fail on 0; sayend has no failure of its own.
    dialogStandIn().result = 0;
    dialogStandIn().flagsResult = 0;
    EXPECT_EQ(errorOf("push 1\nsayreplyflags"), "Error setting reply flags");
    EXPECT_EQ(errorOf("push 1\nsayoptionflags"), "Error setting option flags");
    dialogStandIn().endResult = 5;
    EXPECT_EQ(errorOf("sayend"), "");
}

TEST_F(IntdialogTest, TheProgramIsBusyExactlyAroundTheModalRoutines) {
    std::vector<std::string> busy;
    dialogStandIn().onCall = [&](const char* routine) {
        ScriptProgram* p = interpretCurrentProgram();
        busy.push_back(std::string(routine) + ((p->flags & kProgBusy) ? " busy" : " free"));
    };
    ScriptProgram* p = start(R"(
.main
    saystart
    push "r"
    push "t"
    sayreply
    push "t"
    push 2
    sayOption
    push "a"
    push "b"
    saymessage
    push 1
    saystartpos
    sayend
    push "t"
    saytitle
    sayrestart
    sayquit
.end
)");
    interpretRun(p, -1);
    EXPECT_EQ(busy,
              (std::vector<std::string>{"sayStart busy", "sayReply busy", "sayAddOptionProc busy",
                                        "sayMessageBox busy", "sayStart busy", "sayEnd busy",
                                        "saySetTitle free", "sayRestart free", "sayQuit free"}));
    EXPECT_FALSE(p->flags & kProgBusy);
    // saystartpos set the start mode that sayend hands on.
    EXPECT_NE(std::find(dialogStandIn().calls.begin(), dialogStandIn().calls.end(), "sayEnd(1)"),
              dialogStandIn().calls.end());
}

TEST_F(IntdialogTest, AfterSayEndGivesMinusTwoTheProgramWaitsForTheDialogToClose) {
    dialogStandIn().endResult = -2;
    dialogStandIn().level = 0;
    ScriptProgram* p = start(R"(
.main
    sayend
    push "after"
    trace
.end
)");
    EXPECT_TRUE(p->flags & kProgWaiting);
    for (int i = 0; i < 3; ++i) {
        frames(1);
        EXPECT_TRUE(traces().empty()) << i;
    }
    dialogStandIn().level = -1;
    frames(1);
    EXPECT_EQ(traces(), std::vector<std::string>{"s:after"});
    EXPECT_FALSE(p->flags & kProgWaiting);
}

TEST_F(IntdialogTest, OneOptionPauseSetsAndClearsBit8) {
    const u32 kBit8 = 0x100;
    dialogStandIn().flags = 0x4;
    EXPECT_EQ(errorOf("push 0\nSetOneOptPause"), "");
    EXPECT_EQ(dialogGetFlags(), 0x4 | kBit8);
    EXPECT_EQ(errorOf("push 0\nSetOneOptPause"), "");
    EXPECT_EQ(dialogGetFlags(), 0x4 | kBit8);
    EXPECT_EQ(errorOf("push 1\nSetOneOptPause"), "");
    EXPECT_EQ(dialogGetFlags(), 0x4u);
    EXPECT_EQ(errorOf("push -5\nSetOneOptPause"), "");
    EXPECT_EQ(dialogGetFlags(), 0x4u);
}

TEST_F(IntdialogTest, TheMessageTimeoutAndTheChoice) {
    EXPECT_EQ(errorOf("push 7\nsayMsgTimeout\npush \"a\"\npush \"b\"\nsaymessage"), "");
    EXPECT_EQ(intlibGetSayMsgTimeout(), 7);
    EXPECT_EQ(dialogStandIn().calls.back(), "sayMessageBox(a,b,7)");
    EXPECT_EQ(errorOf("push 2.5\nsayMsgTimeout"), "");  // any tag: its payload
    EXPECT_EQ(intlibGetSayMsgTimeout(), 0x40200000);
    dialogStandIn().choice = 3 + 2 * 65536;
    start(".main\n    saygetchoice\n    trace\n.end\n");
    EXPECT_EQ(traces(), std::vector<std::string>{"i:131075"});
}

TEST_F(IntdialogTest, DialogOrMovieBusy) {
    ScriptProgram* p = start(".main\n.end\n");
    struct Row {
        int level, playing, busy;
    };
    dir.write("intro.rpf", rpfwriter::build({{0, {rpfwriter::show(), rpfwriter::endMovie()}}}));
    for (const Row r : {Row{-1, 0, 0}, Row{0, 0, 0}, Row{1, 0, 1}, Row{-1, 1, 1}, Row{2, 1, 1}}) {
        dialogStandIn().level = r.level;
        if (r.playing && !movieIsPlaying()) {
            ASSERT_EQ(moviePlay(-1, "intro.rpf"), 0);
        } else if (!r.playing) {
            movieEnd(1);
        }
        EXPECT_EQ(intlibDialogOrMovieBusy(p), r.busy) << r.level << " " << r.playing;
    }
    movieEnd(1);
}

}  // namespace

}  // namespace scriptopstest

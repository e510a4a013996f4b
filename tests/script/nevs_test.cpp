// Named events: one delivery per entry and frame, one-shot entries, the
// busy mark, names cut and compared without case, and clean-up on exit.
#include "script_fixture.h"

#include <string>

#include "script/intlib.h"
#include "script/nevs.h"

namespace scripttest {

namespace {

class NevsTest : public LibraryTest {
protected:
    // A program with the handler "h" (traces "h") bound to the name.
    ScriptProgram* bind(const char* operation, const std::string& name) {
        // The main part runs during start, so the event is already registered when the program is
        // returned. The operation decides whether it is one-shot or stays.
        return start(R"(
.proc h()
    push "h"
    trace
.end
.main
    push ")" + name + R"("
    push h
    )" + operation + R"(
.end
)");
    }
    // A missing entry gives -1, which keeps it apart from an entry with no signals waiting.
    int pending(const char* name) {
        NamedEvent* e = nevs_find(name);
        return e ? e->pending : -1;
    }
};

TEST_F(NevsTest, ThreeSignalsRunTheHandlerInThreeFramesInARow) {
    bind("addnamedhandler", "Alarm");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(nevs_signal("Alarm"), 0);
    // Each frame delivers one signal at its end; the handler runs in the
    // program's next slice.
    const size_t expected[] = {0, 0, 1, 2, 3};
    // The count is read before each frame. After one frame the first signal is delivered but not
    // yet traced; after two, three and four frames the handler has run once, twice and three
    // times.
    for (size_t frame = 0; frame < 5; ++frame) {
        EXPECT_EQ(traces().size(), expected[frame]) << frame;
        frames(1);
    }
    EXPECT_EQ(pending("Alarm"), 0);
    EXPECT_NE(nevs_find("Alarm"), nullptr);  // a handler stays
}

TEST_F(NevsTest, AOneShotEventSignalledTwiceRunsOnceAndFreesItsEntry) {
    bind("addnamedevent", "Once");
    EXPECT_EQ(nevs_signal("Once"), 0);
    EXPECT_EQ(nevs_signal("Once"), 0);
    // Four frames would be enough for both signals, so a single trace means the second was dropped
    // with the entry.
    frames(4);
    EXPECT_EQ(traces(), std::vector<std::string>{"s:h"});
    EXPECT_EQ(nevs_find("Once"), nullptr);
    EXPECT_EQ(nevs_signal("Once"), 1);
}

TEST_F(NevsTest, ProcedureZeroIsNeverRun) {
    start(".main\n    push \"Quiet\"\n    push 0\n    addnamedhandler\n.end\n");
    // The entry exists, since pending gives 0 below and not -1, but without a procedure the signal
    // is refused and not counted.
    EXPECT_EQ(nevs_signal("Quiet"), 1);
    EXPECT_EQ(pending("Quiet"), 0);
}

TEST_F(NevsTest, NamesAreCaseBlindAndCutTo31Characters) {
    const std::string forty(40, 'n');
    struct Case {
        std::string bound;
        std::string signalled;
        int result;
    };
    // The bound name and the signalled one are both cut, so 40 characters match their first 31,
    // while 30 are one short.
    const Case cases[] = {
        {"Alarm", "ALARM", 0}, {"Alarm", "alarm", 0},           {"Alarm", "Alarms", 1},
        {forty, forty, 0},     {forty, forty.substr(0, 31), 0}, {forty, forty.substr(0, 30), 1},
    };
    for (const Case& c : cases) {
        // Each row needs an empty table. The reset drops the old one, and nevs_initonce must
        // follow, because using events without a table ends the process.
        nevsReset();
        nevs_initonce();
        ASSERT_EQ(nevs_addevent(c.bound.c_str(), start(".main\n.end\n"), 1, 1), 0);
        EXPECT_EQ(nevs_signal(c.signalled.c_str()), c.result) << c.bound << " " << c.signalled;
        EXPECT_EQ(std::string(nevs_find(c.bound.c_str())->name).size(),
                  std::min<size_t>(c.bound.size(), 31));
    }
}

TEST_F(NevsTest, ProgramExitClearsItsEvents) {
    ScriptProgram* p = bind("addnamedhandler", "Alarm");
    // Leaves a signal waiting, so the frames at the end would run the handler if removal did not
    // clear the entry.
    EXPECT_EQ(nevs_signal("Alarm"), 0);
    interpretRemoveProgram(p);
    EXPECT_EQ(nevs_find("Alarm"), nullptr);
    EXPECT_EQ(nevs_signal("Alarm"), 1);
    frames(2);
    EXPECT_TRUE(traces().empty());
}

TEST_F(NevsTest, AHandlerSignallingItsOwnEventDuringDeliveryLosesTheSignal) {
    start(R"(
.proc h() critical
    push "h"
    trace
    push "Loop"
    signalnamed
.end
.main
    push "Loop"
    push h
    addnamedhandler
.end
)");
    // Delivering this signal runs the critical handler, which signals the same event while it is
    // still being delivered. That signal is not kept, so three frames give one trace and nothing
    // stays pending.
    EXPECT_EQ(nevs_signal("Loop"), 0);
    frames(3);
    EXPECT_EQ(traces(), std::vector<std::string>{"s:h"});
    EXPECT_EQ(pending("Loop"), 0);
}

// A one-shot entry is cleared before its handler runs: a critical handler
// that registers its event again keeps the new registration, which the
// next signal delivers.
TEST_F(NevsTest, ACriticalOneShotHandlerMayRearmItsEvent) {
    start(R"(
.proc h() critical
    push "h"
    trace
    push "Again"
    push h
    addnamedevent
.end
.main
    push "Again"
    push h
    addnamedevent
.end
)");
    for (int round = 1; round <= 2; ++round) {
        EXPECT_EQ(nevs_signal("Again"), 0) << round;
        frames(2);
        // One more trace per round shows that the new registration was delivered, and not the old
        // one twice.
        EXPECT_EQ(traces().size(), static_cast<size_t>(round));
        ASSERT_NE(nevs_find("Again"), nullptr) << round;
        EXPECT_EQ(nevs_find("Again")->persistent, 0u);
    }
}

TEST_F(NevsTest, ClearingAndAFullTable) {
    bind("addnamedhandler", "Alarm");
    // Another program may clear the event: it goes by name, not by owner.
    start(".main\n    push \"Alarm\"\n    clearnamed\n.end\n");
    EXPECT_EQ(nevs_find("Alarm"), nullptr);
    EXPECT_EQ(nevs_clearevent("Alarm"), 1);

    ScriptProgram* p = start(".main\n.end\n");
    // The table is empty here, so exactly kNamedEvents entries fit.
    for (int i = 0; i < kNamedEvents; ++i)
        EXPECT_EQ(nevs_addevent(("e" + std::to_string(i)).c_str(), p, 1, 1), 0);
    EXPECT_EQ(nevs_addevent("one too many", p, 1, 1), 1);
    // A name already listed is reused, pending signals kept.
    nevs_find("e3")->pending = 2;
    // This succeeds although the table is full, because "E3" matches "e3" without regard to case
    // and needs no new entry. The last argument replaces the persistent mark.
    EXPECT_EQ(nevs_addevent("E3", p, 1, 0), 0);
    EXPECT_EQ(nevs_find("e3")->pending, 2);
    EXPECT_EQ(nevs_find("e3")->persistent, 0u);
}

TEST_F(NevsTest, OperationsWantStringNames) {
    struct Case {
        const char* body;
        const char* error;
    };
    // A number is never taken as a name, not even 0.
    const Case cases[] = {
        {"push 1\npush 1\naddnamedevent", "Invalid type given to addnamedevent"},
        {"push 1\npush 1\naddnamedhandler", "Invalid type given to addnamedhandler"},
        {"push 1.5\nclearnamed", "Invalid type given to clearnamed"},
        {"push 0\nsignalnamed", "Invalid type given to signalnamed"},
    };
    for (const Case& c : cases) {
        clearDebug();
        ScriptProgram* p = start(std::string(".main\n") + c.body + "\n.end\n");
        EXPECT_TRUE(p->flags & kProgFailed) << c.body;
        EXPECT_TRUE(debugHas(std::string("Error during execution: ") + c.error)) << c.body;
    }
}

using NevsDeathTest = LibraryTest;

TEST_F(NevsDeathTest, ATableThatWasNeverMadeEndsTheProcess) {
    nevsReset();
    // googletest runs the statement in a child process, so the exit with code 99 does not end the
    // test run.
    EXPECT_EXIT(nevs_find("x"), testing::ExitedWithCode(99), "");
    EXPECT_EXIT(nevs_alloc(), testing::ExitedWithCode(99), "");
}

}  // namespace

}  // namespace scripttest

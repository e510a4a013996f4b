// The run loop and scheduler: budgets, waits, timed and conditional calls,
// pauses, critical sections and the program instructions.
#include "script_fixture.h"

namespace scripttest {

namespace {

// A plain function handed over as an exit routine has no state of its own, so its count lives in
// this global. Tests that register countExit set it to 0 first, because the value would otherwise
// carry over from an earlier test in the same process.
int g_exitCount = 0;
void countExit(ScriptProgram*) { ++g_exitCount; }

// Tells a program that has finished, failed or exited but is still in the run list from one the
// scheduler has taken out. The pointer is compared but not followed.
bool listed(ScriptProgram* p) {
    for (ScriptProgram* q : interpretPrograms())
        if (q == p) return true;
    return false;
}

TEST_F(ScriptTest, EveryProgramRunsItsBudgetPerFrame) {
    ScriptProgram* p = start(".main\nloop:\npush 1\ntrace\ngoto loop\n.end\n");
    // 24 instructions: 3 of start-up code, then 4 per round.
    EXPECT_EQ(traces().size(), 5u);
    frames(1);
    // Traces fall on instructions 5, 9, 13, 17 and 21, so the first 24 give five. The next three
    // fall on 25, 29 and 33, so a total of eight means the frame added between 9 and 12
    // instructions.
    EXPECT_EQ(traces().size(), 8u);
    EXPECT_EQ(p->startTime, 0u);
}

// A budget of 0 executes nothing, so pc stays at the first start-up instruction, yet the start
// time is already taken from the clock. The clock is set to 1234 beforehand so that a recorded
// time can be told from a plain zero.
TEST_F(ScriptTest, BudgetZeroOnlySetsUp) {
    devices->clock.set(1234);
    ScriptProgram* p = load(".main\npush 1\ntrace\n.end\n");
    interpretAddProgram(p);
    interpretRun(p, 0);
    EXPECT_EQ(p->pc, 0u);
    EXPECT_EQ(p->startTime, 1234u);
    EXPECT_TRUE(traces().empty());
}

TEST_F(ScriptTest, WaitEndsOnceItsTimeHasPassed) {
    ScriptProgram* p = start(
        ".main\npush 500\nwait\npush \"done\"\ntrace\npush 0\nwait\npush \"again\"\ntrace\n.end\n");
    EXPECT_TRUE(p->flags & kProgWaiting);
    // The comparison is strict: a wait of 500 begun at 0 still holds at exactly 500 and ends at
    // 501.
    devices->clock.set(500);
    interpretRun(p, 10);
    EXPECT_TRUE(traces().empty());
    devices->clock.set(501);
    interpretRun(p, 10);
    EXPECT_EQ(traces(), std::vector<std::string>{"s:done"});
    EXPECT_TRUE(p->flags & kProgWaiting);  // the wait of 0 ms
    // The clock still reads 501, so the time passed is 0, which is not more than the 0 asked for.
    // Even a wait of 0 therefore holds the program until the clock moves on.
    interpretRun(p, 10);
    EXPECT_EQ(traces().size(), 1u);
    devices->clock.set(502);
    interpretRun(p, 10);
    EXPECT_EQ(traces().back(), "s:again");
}

// Stands for the game's tick counter. The test moves it by hand, and tickSource hands it out as a
// plain function.
u32 g_ticks = 0;
u32 tickSource() { return g_ticks; }

// The script clock is the time source's ticks in milliseconds at its rate,
// and waits are measured on it; without a source it is the host clock.
TEST_F(ScriptTest, TheTimeSourceIsTheClockOfWaits) {
    g_ticks = 30;
    // At 60 ticks a second, 30 ticks are 30 * 1000 / 60 = 500 ms, which is when the wait below
    // begins. Tick 60 is 1000 ms, exactly 500 later and so not enough; tick 61 is about 1016 ms
    // and ends it.
    interpretSetTimeSource(tickSource, 60);  // 60 ticks a second
    EXPECT_EQ(interpretTime(), 500u);
    ScriptProgram* p = start(".main\npush 500\nwait\npush \"done\"\ntrace\n.end\n");
    EXPECT_TRUE(p->flags & kProgWaiting);
    g_ticks = 60;  // 1000 ms: the wait has not passed yet
    interpretRun(p, 10);
    EXPECT_TRUE(traces().empty());
    g_ticks = 61;
    interpretRun(p, 10);
    EXPECT_EQ(traces(), std::vector<std::string>{"s:done"});
    interpretSetTimeSource(tickSource, 1000);  // milliseconds as they are
    EXPECT_EQ(interpretTime(), 61u);
    interpretSetTimeSource(nullptr, 0);
    devices->clock.set(1234);
    EXPECT_EQ(interpretTime(), 1234u);
}

TEST_F(ScriptTest, WaitWithoutLimitSpinsOnTheClock) {
    ScriptProgram* p = load(".main\npush 300\nwait\npush \"done\"\ntrace\n.end\n");
    interpretAddProgram(p);
    // A budget of -1 sets no limit, so the slice does not yield at the wait but keeps looking at
    // the clock until the time has passed. The clock must move as it is read, or this one call to
    // interpretRun would not return.
    devices->clock.setAutoAdvance(1);
    interpretRun(p, -1);
    EXPECT_EQ(traces(), std::vector<std::string>{"s:done"});
    EXPECT_GT(devices->clock.ticks(), 300u);
}

// The delay of timed_call is in seconds while due times are in milliseconds: 2, armed with the
// clock at 0, gives a due time of 2000. Main ends right after arming, so the tests that use this
// source also rely on a finished program still taking its timed calls.
const char* kTimed = R"(
.proc tick()
    push "tick"
    trace
    ret 0
.end
.main
    push 2
    timed_call tick
.end
)";

TEST_F(ScriptTest, TimedCallRunsOnceItsDueTimeIsPassed) {
    ScriptProgram* p = start(kTimed);
    const u32 tick = static_cast<u32>(interpretFindProc(p, "tick"));
    EXPECT_EQ(interpretProcDueTime(p, tick), 2000u);
    EXPECT_EQ(interpretProcFlags(p, tick), kProcTimed);
    devices->clock.set(2000);
    interpretUpdate();
    interpretUpdate();
    EXPECT_EQ(interpretProcFlags(p, tick), kProcTimed);  // due equals now: not yet
    devices->clock.set(2001);
    interpretUpdate();
    // The timed flag is cleared when the call is taken up, before the procedure has necessarily
    // run; the frames that follow give it time to trace. Nothing arms it again, so ten more frames
    // add no second trace.
    EXPECT_EQ(interpretProcFlags(p, tick), 0u);
    frames(3);
    EXPECT_EQ(traces(), std::vector<std::string>{"s:tick"});
    frames(10);
    EXPECT_EQ(traces().size(), 1u);
}

TEST_F(ScriptTest, PausedTimeShiftsTimedCalls) {
    ScriptProgram* p = start(kTimed);
    const u32 tick = static_cast<u32>(interpretFindProc(p, "tick"));
    devices->clock.set(500);
    // Pauses nest, so the first interpretPauseEnd leaves the interpreter paused. In between, the
    // clock passes the due time of 2000, but interpretRunDueCalls must leave the call armed.
    interpretPauseBegin();
    interpretPauseBegin();
    devices->clock.set(5000);
    interpretRunDueCalls();
    EXPECT_EQ(interpretProcFlags(p, tick), kProcTimed);
    interpretPauseEnd();
    EXPECT_TRUE(interpretPaused());
    interpretPauseEnd();
    // The pause lasted from 500 to 5000, so its 4500 ms are added to the due time: 2000 + 4500 =
    // 6500. The call keeps the 1500 ms it had left when the pause began, which is why 6400 is too
    // early and 6501 is enough.
    EXPECT_EQ(interpretProcDueTime(p, tick), 6500u);
    devices->clock.set(6400);
    interpretRunDueCalls();
    EXPECT_EQ(interpretProcFlags(p, tick), kProcTimed);
    devices->clock.set(6501);
    interpretRunDueCalls();
    EXPECT_EQ(interpretProcFlags(p, tick), 0u);
}

TEST_F(ScriptTest, SwitchingTheInterpreterOffNests) {
    ScriptProgram* p = start(kTimed);
    const u32 tick = static_cast<u32>(interpretFindProc(p, "tick"));
    // Switching off is counted, so two calls with 0 need two calls with 1. At 3000 the due time of
    // 2000 has passed, and only the remaining count holds the call back.
    interpretSetEnabled(0);
    interpretSetEnabled(0);
    devices->clock.set(3000);
    interpretSetEnabled(1);
    interpretUpdate();
    EXPECT_EQ(interpretProcFlags(p, tick), kProcTimed);  // still paused
    interpretSetEnabled(1);
    // 9000 lies past the due time whether or not the 3000 ms spent switched off are added to it,
    // so this step checks that calls resume and not by how much they were shifted.
    devices->clock.set(9000);
    interpretUpdate();
    EXPECT_EQ(interpretProcFlags(p, tick), 0u);
}

TEST_F(ScriptTest, ConditionalCallFiresOnceTheConditionHolds) {
    ScriptProgram* p = start(R"(
.global ready
.cond isready
    get ready
.end
.proc go()
    push "go"
    trace
    ret 0
.end
.proc setready()
    push 1
    set ready
    ret 0
.end
.main
    push isready
    conditional_call go
.end
)");
    const u32 go = static_cast<u32>(interpretFindProc(p, "go"));
    EXPECT_EQ(interpretProcFlags(p, go), kProcConditional);
    frames(3);
    EXPECT_TRUE(traces().empty());
    // One value takes 6 units of the data stack. The condition is evaluated again while it does
    // not hold, so a result left behind would make the stack grow from frame to frame.
    EXPECT_EQ(p->dataTop, 6u);  // the global only: the condition's value is popped
    // The call from the game runs setready without waiting for a frame, so the next check of the
    // condition finds the global at 1 and go is started.
    interpretCallProc(p, static_cast<u32>(interpretFindProc(p, "setready")), nullptr, 0);
    frames(4);
    EXPECT_EQ(traces(), std::vector<std::string>{"s:go"});
    EXPECT_EQ(interpretProcFlags(p, go), 0u);
    frames(4);
    EXPECT_EQ(traces().size(), 1u);
    // The exact comparison also shows that no busy, waiting or critical flag is left over from
    // evaluating the condition or running the call.
    EXPECT_EQ(p->flags, kProgFinished | kProgListed);
}

TEST_F(ScriptTest, ErrorInAConditionFailsTheProgramOnce) {
    ScriptProgram* p = start(R"(
.cond bad
    push 1
    push 0
    div
.end
.proc go()
    ret 0
.end
.main
    push bad
    conditional_call go
.end
)");
    frames(3);
    EXPECT_TRUE(p->flags & kProgFailed);
    const std::string text = debugText();
    const std::string message = "Division (DIV) by zero";
    // A message reported once has the same first and last position. If the failed condition were
    // tried again in later frames, the text would turn up a second time and the two would differ.
    EXPECT_EQ(text.find(message), text.rfind(message));
    EXPECT_TRUE(listed(p));
}

// Main cancels an armed call, then an external procedure that was not armed, then uses cancelall
// on a call armed again, and last passes an index outside the table. The message for 99 thus also
// shows that main got as far as its final step.
TEST_F(ScriptTest, CancelClearsArmedCalls) {
    ScriptProgram* p = start(R"(
.extern ext()
.proc tick()
    push "tick"
    trace
    ret 0
.end
.main
    push 1
    timed_call tick
    push tick
    cancel
    push ext
    cancel
    push 1
    timed_call tick
    cancelall
    push 99
    cancel
.end
)");
    const u32 tick = static_cast<u32>(interpretFindProc(p, "tick"));
    const u32 ext = static_cast<u32>(interpretFindProc(p, "ext"));
    EXPECT_EQ(interpretProcFlags(p, tick), 0u);
    EXPECT_EQ(interpretProcDueTime(p, tick), 0u);
    EXPECT_EQ(interpretProcFlags(p, ext), 0u);
    EXPECT_TRUE(debugHas("Invalid procedure offset given to cancel"));
    // 5000 is well past the 1000 ms at which either timed call would have been due, so a call left
    // armed would trace here.
    devices->clock.set(5000);
    frames(5);
    EXPECT_TRUE(traces().empty());
}

TEST_F(ScriptTest, CriticalSectionIgnoresTheBudget) {
    std::string src = ".main\ncritical_start\n";
    // Twelve rounds of push and trace make 24 instructions, well over the budget of 10. The slice
    // has to go on to critical_end and still have enough left to trace "after", which gives 12 + 1
    // = 13 traces. The closing loop keeps the program from finishing.
    for (int i = 0; i < 12; ++i) src += "push " + std::to_string(i) + "\ntrace\n";
    src += "critical_end\npush \"after\"\ntrace\nloop:\ngoto loop\n.end\n";
    ScriptProgram* p = load(src);
    interpretAddProgram(p);
    interpretRun(p, 10);
    EXPECT_EQ(traces().size(), 13u);
    EXPECT_FALSE(p->flags & kProgCritical);
}

// Slices without a budget (critical sections, calls from the game,
// conditions) that run or spin on a wait for ten seconds of script time
// without yielding are script errors, not a hung game.
struct EndlessCase {
    const char* what;
    const char* source;
    bool callSpin;  // the game calls "spin"
};

constexpr const char* kTooLong = "Script ran 10000 ms without yielding";

// There are two ways of not yielding: a bare loop, and a loop around a wait. The second counts as
// well because a slice without a budget spins on the clock during a wait instead of handing
// control back.
const EndlessCase kEndless[] = {
    {"critical section", ".main\ncritical_start\nloop:\ngoto loop\n.end\n", false},
    {"call from the game", ".proc spin()\nloop:\ngoto loop\n.end\n.main\n.end\n", true},
    {"condition",
     ".cond never\nloop:\ngoto loop\n.end\n.proc go()\nret 0\n.end\n"
     ".main\npush never\nconditional_call go\n.end\n",
     false},
    {"waiting critical section", ".main\ncritical_start\nloop:\npush 1000\nwait\ngoto loop\n.end\n",
     false},
    {"waiting call from the game",
     ".proc spin()\nloop:\npush 1000\nwait\ngoto loop\n.end\n.main\n.end\n", true},
};

class EndlessSliceTest : public ScriptTest, public testing::WithParamInterface<EndlessCase> {};

TEST_P(EndlessSliceTest, EndsTheProgramWithAnError) {
    const EndlessCase& c = GetParam();
    devices->clock.setAutoAdvance(10);  // script time moves as the slice looks at it
    // This program shares the run list with the endless one, so its traces show whether the
    // scheduler still gets round to others after the error.
    ScriptProgram* healthy = start(".main\nloop:\npush 1\ntrace\ngoto loop\n.end\n", "ok.int");
    ScriptProgram* p = start(c.source, "spin.int");
    ASSERT_NE(p, nullptr);
    // A critical section runs into the limit within start, and a condition when the scheduler
    // evaluates it. The remaining cases need the game's call, which has no budget either.
    if (c.callSpin)
        interpretCallProc(p, static_cast<u32>(interpretFindProc(p, "spin")), nullptr, 0);
    frames(2);
    EXPECT_TRUE(p->flags & kProgFailed) << c.what;
    EXPECT_TRUE(debugHas(kTooLong)) << c.what;
    // Drops what was traced before the failure, so that the check below sees output of the later
    // frames only.
    traces().clear();
    frames(2);
    EXPECT_FALSE(traces().empty());
    EXPECT_FALSE(healthy->flags & kProgFailed);
}

// A long call from the game is not a hang: a procedure that sets up a
// mission may run millions of instructions, and it runs to its end.
TEST_F(ScriptTest, ALongCallFromTheGameRunsToItsEnd) {
    ScriptProgram* p = start(
        ".global done\n"
        ".proc work()\n.local i\nloop:\nget i\npush 1\nadd\nset i\nget i\npush 150000\nlt\niftrue "
        "loop\n"
        "push 1\nset done\n.end\n.main\n.end\n");
    ASSERT_NE(p, nullptr);
    // 1.5 million instructions, more than the old instruction limit.
    interpretCallProc(p, static_cast<u32>(interpretFindProc(p, "work")), nullptr, 0);
    // The limit is one of script time, not of instructions. Unlike the endless cases, this test
    // does not make the clock advance as it is read, so a long but finite loop of 150000 rounds
    // passes.
    EXPECT_FALSE(p->flags & kProgFailed);
    // The first global sits at the bottom of the data stack. It becomes 1 in the last statement of
    // work, so the value shows that the procedure was not cut short.
    EXPECT_EQ(p->dataStack[0].word, 1u);  // the global "done"
}

INSTANTIATE_TEST_SUITE_P(Cases, EndlessSliceTest, testing::ValuesIn(kEndless));

// A program that starts itself in its first slice nests slices without
// end; the nesting is refused before the stack runs out.
TEST_F(ScriptTest, SelfStartingProgramsNestOnlySoDeep) {
    for (const char* op : {"callstart", "fork", "spawn"}) {
        // Programs and messages left by the previous opcode would otherwise satisfy or upset the
        // checks for the next one.
        interpretRemoveAllPrograms();
        clearDebug();
        // The program starts its own file from inside a critical section, so the new program's
        // first slice runs within the slice that started it, and so on down.
        writeProgram("self.int",
                     std::string(".main\ncritical_start\npush \"self.int\"\n") + op + "\n.end\n");
        ScriptProgram* p = interpretStartProgram("self.int");
        ASSERT_NE(p, nullptr) << op;
        EXPECT_TRUE(debugHas("Too many nested script slices to run self.int")) << op;
        EXPECT_LE(interpretPrograms().size(), size_t(kMaxRunNesting) + 1) << op;
        frames(1);
    }
}

// Programs that keep starting programs stop at a full run list.
TEST_F(ScriptTest, StartingStopsAtAFullRunList) {
    writeProgram("x.int", ".main\nloop:\ngoto loop\n.end\n");
    const std::vector<u8> idle = assembleOk(".main\n.end\n");
    // Stops one short of the limit, because the forker started next takes the last place. Its
    // first fork then already finds the list full and fails it, while the programs already listed
    // stay.
    while (interpretPrograms().size() + 1 < kMaxPrograms)
        interpretAddProgram(interpretLoadProgramImage("idle.int", idle));
    ScriptProgram* forker = start(".main\npush \"x.int\"\nfork\npush \"x.int\"\nfork\n.end\n");
    EXPECT_EQ(interpretPrograms().size(), kMaxPrograms);
    EXPECT_TRUE(forker->flags & kProgFailed);
    EXPECT_TRUE(debugHas("Too many script programs to start x.int"));
    EXPECT_EQ(interpretStartProgram("x.int"), nullptr);
    EXPECT_EQ(interpretPrograms().size(), kMaxPrograms);
}

TEST_F(ScriptTest, CallstartWaitsForTheChild) {
    writeProgram("child.int", ".main\npush 100\nwait\npush \"child\"\ntrace\n.end\n");
    ScriptProgram* parent =
        start(".main\npush \"child.int\"\ncallstart\npush \"parent\"\ntrace\n.end\n");
    ASSERT_NE(parent->child, nullptr);
    EXPECT_EQ(parent->child->parent, parent);
    EXPECT_TRUE(parent->flags & kProgBusy);
    // No clock is set here: frames also moves the time on, which is what lets the child's wait of
    // 100 ms end. The child simply runs off the end of main, without exit, and that is enough to
    // release the parent.
    frames(20);
    EXPECT_EQ(traces(), (std::vector<std::string>{"s:child", "s:parent"}));
    EXPECT_EQ(parent->child, nullptr);
}

TEST_F(ScriptTest, ChildThatExitsAtOnceReleasesItsParentWhenRemoved) {
    writeProgram("quick.int", ".main\npush \"quick\"\ntrace\nexit\n.end\n");
    ScriptProgram* parent =
        start(".main\npush \"quick.int\"\ncallstart\npush \"parent\"\ntrace\n.end\n");
    EXPECT_TRUE(parent->flags & kProgBusy);
    EXPECT_EQ(traces(), std::vector<std::string>{"s:quick"});
    frames(1);  // the child is removed; the parent is released
    EXPECT_FALSE(parent->flags & kProgBusy);
    // The child exited inside callstart, but the parent is released only when the scheduler
    // removes the child. That frame leaves the parent ready to run, and it takes another for its
    // trace to appear.
    frames(1);
    EXPECT_EQ(traces(), (std::vector<std::string>{"s:quick", "s:parent"}));
    EXPECT_EQ(interpretPrograms().size(), 1u);
}

TEST_F(ScriptTest, SpawnWaitsUntilTheChildExits) {
    writeProgram("kid.int", ".main\npush 50\nwait\npush \"kid\"\ntrace\nexit\n.end\n");
    ScriptProgram* parent = start(".main\npush \"kid.int\"\nspawn\npush \"parent\"\ntrace\n.end\n");
    // A spawning parent is held by kProgSpawned and not by kProgBusy, so code that asks whether a
    // program is held must look at both flags.
    EXPECT_TRUE(parent->flags & kProgSpawned);
    EXPECT_FALSE(parent->flags & kProgBusy);
    frames(10);
    EXPECT_EQ(traces(), (std::vector<std::string>{"s:kid", "s:parent"}));
    EXPECT_FALSE(parent->flags & kProgSpawned);
}

TEST_F(ScriptTest, SpawnFromACriticalSectionRunsTheChildAtOnce) {
    std::string kid = ".main\n";
    // Twenty rounds are 40 instructions, more than the 24 covered by start. The child can trace
    // before start returns only if its slice is not cut off by a budget.
    for (int i = 0; i < 20; ++i) kid += "push 1\npop\n";
    kid += "push \"kid\"\ntrace\nexit\n.end\n";
    writeProgram("kid.int", kid);
    ScriptProgram* parent = start(".main\ncritical_start\npush \"kid.int\"\nspawn\n.end\n");
    EXPECT_EQ(traces(), std::vector<std::string>{"s:kid"});
    EXPECT_FALSE(parent->flags & kProgSpawned);
}

TEST_F(ScriptTest, ForkStartsAnIndependentProgram) {
    writeProgram("f.int", ".main\npush \"forked\"\ntrace\n.end\n");
    ScriptProgram* p = start(".main\npush \"f.int\"\nfork\npush \"parent\"\ntrace\n.end\n");
    // The forked program gets its first slice inside the fork instruction, so its trace comes
    // before the parent's. Neither side is linked to the other, and the parent goes on without
    // waiting.
    EXPECT_EQ(traces(), (std::vector<std::string>{"s:forked", "s:parent"}));
    EXPECT_EQ(p->child, nullptr);
    EXPECT_EQ(interpretPrograms().size(), 2u);
    EXPECT_EQ(interpretPrograms()[0]->parent, nullptr);
}

TEST_F(ScriptTest, ExecHandsTheParentToTheNewProgram) {
    writeProgram("a.int",
                 ".main\npush 20\nwait\npush \"b.int\"\nexec\npush \"never\"\ntrace\n.end\n");
    writeProgram("b.int", ".main\npush 100\nwait\npush \"b\"\ntrace\nexit\n.end\n");
    ScriptProgram* p = start(".main\npush \"a.int\"\ncallstart\npush \"p\"\ntrace\n.end\n");
    ASSERT_NE(p->child, nullptr);
    EXPECT_EQ(p->child->name, "a.int");
    // Four frames are enough for the 20 ms wait of a.int but not for the 100 ms of b.int, so the
    // links are checked while b.int stands in the place of a.int. The parent must stay busy across
    // the change.
    frames(4);
    ASSERT_NE(p->child, nullptr);
    EXPECT_EQ(p->child->name, "b.int");
    EXPECT_EQ(p->child->parent, p);
    EXPECT_TRUE(p->flags & kProgBusy);
    frames(20);
    EXPECT_EQ(traces(), (std::vector<std::string>{"s:b", "s:p"}));
    EXPECT_EQ(interpretPrograms().size(), 1u);
}

TEST_F(ScriptTest, ExitRunsTheExitRoutinesOnceAndTheSchedulerRemovesIt) {
    g_exitCount = 0;
    interpretAddExitRoutine(countExit);
    ScriptProgram* p = start(".main\nexit\n.end\n");
    EXPECT_EQ(g_exitCount, 1);
    // Exit runs the routines at once but leaves the program in the list. The scheduler removes it
    // on its next pass, and the routines must not run again then.
    EXPECT_TRUE(listed(p));
    frames(1);
    EXPECT_EQ(interpretPrograms().size(), 0u);
    EXPECT_EQ(g_exitCount, 1);
}

TEST_F(ScriptTest, FreeingAProgramEndsItsDescendants) {
    g_exitCount = 0;
    interpretAddExitRoutine(countExit);
    writeProgram("c.int", ".main\npush 100\nwait\npush \"c\"\ntrace\n.end\n");
    ScriptProgram* p = start(".main\npush \"c.int\"\ncallstart\n.end\n");
    ScriptProgram* c = p->child;
    ASSERT_NE(c, nullptr);
    interpretRemoveProgram(p);
    // One call for the parent and one for its child. The child is marked as exited and loses its
    // parent link but can still be read here; after the frames below it is gone, so c must not be
    // followed any more.
    EXPECT_EQ(g_exitCount, 2);
    EXPECT_TRUE(c->exited);
    EXPECT_EQ(c->parent, nullptr);
    frames(20);
    EXPECT_TRUE(traces().empty());
    EXPECT_TRUE(interpretPrograms().empty());
}

TEST_F(ScriptTest, DetachLetsTheParentGoOn) {
    writeProgram("c.int",
                 ".main\npush 10\nwait\ndetach\npush 100\nwait\npush \"c\"\ntrace\n.end\n");
    // The child waits before it detaches, so the parent is seen busy first. Afterwards the parent
    // traces while the child is still in its 100 ms wait, hence "p" before "c".
    ScriptProgram* p = start(".main\npush \"c.int\"\ncallstart\npush \"p\"\ntrace\n.end\n");
    EXPECT_TRUE(p->flags & kProgBusy);
    frames(3);
    EXPECT_FALSE(p->flags & kProgBusy);
    frames(20);
    EXPECT_EQ(traces(), (std::vector<std::string>{"s:p", "s:c"}));
}

TEST_F(ScriptTest, StoppedAndHaltedProgramsStayListedUnrun) {
    const char* src = R"(
.proc hello()
    push "hello"
    trace
    ret 0
.end
.main
    %s
    push "never"
    trace
.end
)";
    char buf[256];
    std::snprintf(buf, sizeof buf, src, "stop");
    ScriptProgram* stopped = start(buf, "s.int");
    std::snprintf(buf, sizeof buf, src, "halt");
    ScriptProgram* halted = start(buf, "h.int");
    frames(5);
    EXPECT_TRUE(traces().empty());
    EXPECT_TRUE(listed(stopped));
    EXPECT_TRUE(listed(halted));
    // A halted program can still be called by the game. The flags are compared exactly before and
    // after, since the call must put the halted state back and not leave the program running on to
    // "never".
    EXPECT_EQ(halted->flags, kProgHalted | kProgListed);
    interpretCallProc(halted, static_cast<u32>(interpretFindProc(halted, "hello")), nullptr, 0);
    EXPECT_EQ(traces(), std::vector<std::string>{"s:hello"});
    EXPECT_EQ(halted->flags, kProgHalted | kProgListed);
    interpretRemoveAllPrograms();
    EXPECT_TRUE(interpretPrograms().empty());
}

TEST_F(ScriptTest, ModalOperationSkipsItsProgramAndDefersRemovals) {
    ScriptProgram* c = start(".main\npush 5\nwait\nexit\n.end\n", "c.int");
    ScriptProgram* a = start(
        ".main\npush 5\nwait\npush \"a1\"\ntrace\nbusyloop\npush \"a2\"\ntrace\n.end\n", "a.int");
    (void)c;
    frames(3);
    EXPECT_EQ(traces(), (std::vector<std::string>{"s:a1", "s:a2"}));
    // By now c has exited and been removed, so its pointer must not be followed.
    EXPECT_EQ(interpretPrograms(), std::vector<ScriptProgram*>{a});
}

TEST_F(ScriptTest, RemovalDuringASliceWaitsForTheScheduler) {
    g_exitCount = 0;
    interpretAddExitRoutine(countExit);
    ScriptProgram* other = start(".main\nloop:\npush 1000\nwait\ngoto loop\n.end\n", "o.int");
    // No call target has been set yet, and removetarget ends the program that executes it. That
    // program can still be read afterwards, because its removal is left to the scheduler.
    ScriptProgram* self = start(".main\nremovetarget\npush \"after\"\ntrace\n.end\n", "s.int");
    EXPECT_TRUE(self->exited);
    EXPECT_EQ(g_exitCount, 1);
    EXPECT_TRUE(traces().empty());  // an exited program stops at once
    setCallTarget(other);
    // The wait of 5 ms moves the removal out of start and into a scheduler pass, where the list is
    // being walked while one of its programs is removed.
    start(".main\npush 5\nwait\nremovetarget\n.end\n", "r.int");
    frames(3);
    EXPECT_EQ(g_exitCount, 2);
    frames(1);
    EXPECT_EQ(interpretPrograms().size(), 1u);  // the remover itself remains (stopped)
    EXPECT_EQ(interpretPrograms()[0]->name, "r.int");
}

TEST_F(ScriptTest, ResultOfAProcedureThatDidNotReturnIsNotTaken) {
    start(".proc ext()\nret 7\n.end\n.main\nexport ext\n.end\n", "a.int");
    ScriptProgram* b =
        start(".extern ext()\n.proc slow()\ninvoke ext\nret\n.end\n.main\n.end\n", "b.int");
    // The result starts as -1, which differs from the 7 that ext returns, so a result taken too
    // early or from the wrong place would show.
    ScriptArg r = ScriptArg::integer(-1);
    const u32 before = b->dataTop;
    // The procedure calls into another program and so cannot finish now.
    interpretCallProcWithResult(b, 1, &r, nullptr, 0);
    EXPECT_EQ(r.value, static_cast<u32>(-1));
    EXPECT_TRUE(b->flags & kProgBusy);
    EXPECT_GT(b->dataTop, before);  // its frame is still there, untouched
    frames(10);
    EXPECT_FALSE(b->flags & kProgFailed);
    EXPECT_EQ(b->returnTop, 0u);
    EXPECT_EQ(b->dataTop, before + 6);  // the late result, which nobody takes
}

TEST_F(ScriptTest, MissingProgramIsAScriptErrorOfItsStarter) {
    EXPECT_EQ(interpretStartProgram("missing.int"), nullptr);
    EXPECT_TRUE(debugHas("Couldn't open missing.int for read\n"));
    EXPECT_TRUE(debugHas("No current script"));
    ScriptProgram* p = start(".main\npush \"gone.int\"\ncallstart\n.end\n");
    EXPECT_TRUE(p->flags & kProgFailed);
    EXPECT_TRUE(debugHas("Couldn't open gone.int for read\n"));
    // The starter reports the file that could not be opened and ends there; a second, more general
    // error on top would hide the cause.
    EXPECT_FALSE(debugHas("Error spawning child"));
}

std::string upperName(const char* name) {
    std::string s = name;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char above 127 can have.
    for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}

TEST_F(ScriptTest, StartMapsTheNameOnce) {
    writeProgram("PROG.INT", ".main\ntracepc\n.end\n");
    interpretSetMapNameHook(upperName);
    ScriptProgram* p = interpretStartProgram("prog.int");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->name, "PROG.INT");
    EXPECT_EQ(traces(), std::vector<std::string>{"PROG.INT"});
}

}  // namespace

}  // namespace scripttest

// Procedure calls inside and between programs, every way of returning, and
// the calls that game code makes into scripts.
#include "script_fixture.h"

#include <cstring>

#include "script/intargs.h"

namespace scripttest {

namespace {

// Runs small scripts and checks what they trace, which flags stay set and whether both stacks end
// empty, for calls made by scripts and for calls made by game code. `start` runs a program's first
// slice, `frames` lets time pass for the listed programs, and `proc` turns a procedure's name into
// the index that game calls take, failing the test if there is none. Where one program calls
// another's procedure, the exporter is started first, so that its `export` has run by the time of
// the call. In traces, `s:` marks a constant string and `h:` one on the heap.
u32 proc(ScriptProgram* p, const char* name) {
    const int k = interpretFindProc(p, name);
    EXPECT_GE(k, 0) << name;
    return static_cast<u32>(k);
}

TEST_F(ScriptTest, LocalCallsNestAndLeaveTheStacksBalanced) {
    ScriptProgram* p = start(R"(
.proc fact(n)
    get n
    push 1
    le
    iffalse more
    ret 1
more:
    get n
    get n
    push 1
    sub
    invoke fact
    mul
    ret
.end
.main
    push 6
    invoke fact
    trace
.end
)");
    // The recursion needs more instructions than the first slice allows, so the rest runs here
    // without a limit. Each level leaves its `n` on the data stack during the inner call, for
    // `mul` to use afterwards: 6 * 5 * 4 * 3 * 2 * 1 = 720.
    interpretRun(p, -1);
    EXPECT_EQ(traces(), std::vector<std::string>{"i:720"}) << debugText();
    EXPECT_EQ(p->dataTop, 0u);
    EXPECT_EQ(p->returnTop, 0u);
    // A frame base of -1 means that no procedure's frame is active.
    EXPECT_EQ(p->frameBase, -1);
}

TEST_F(ScriptTest, CriticalProcedureRunsWithoutTheBudgetAndEndsCritical) {
    ScriptProgram* p = start(R"(
.global i
.proc work() critical
loop:
    get i
    push 1
    add
    set i
    get i
    push 50
    lt
    iftrue loop
    get i
    ret
.end
.main
    invoke work
    trace
.end
)");
    // The first slice (24 instructions) reaches the call; the loop of some
    // 500 instructions runs inside it.
    EXPECT_EQ(traces(), std::vector<std::string>{"i:50"}) << debugText();
    // Returning from the critical procedure has to drop the flag, or `main` would go on without a
    // budget too.
    EXPECT_FALSE(p->flags & kProgCritical);
}

TEST_F(ScriptTest, ExternalCallRunsInTheExporterAndCopiesTexts) {
    ScriptProgram* a = start(R"(
.proc greet(name, n)
    get name
    trace
    get name
    push "!"
    add
    get n
    add
    ret
.end
.main
    export greet
.end
)",
                             "a.int");
    ScriptProgram* b = start(R"(
.extern greet(2)
.main
    push "bo"
    push "b"
    add
    push 7
    invoke greet
    trace
    tracepc
.end
)",
                             "b.int");
    // The call has only been handed over: `b` stays busy, and does not go on, until the exporter
    // has run `greet` in the frames that follow.
    EXPECT_TRUE(b->flags & kProgBusy);
    frames(10);
    // `bo` + `b` is built on the heap of `b`, and the result `bob!7` on that of `a`, so both texts
    // have to be copied across. The final `tracepc` shows that control is back in `b`.
    EXPECT_EQ(traces(), (std::vector<std::string>{"h:bob", "h:bob!7", "b.int"})) << debugText();
    EXPECT_FALSE(b->flags & kProgBusy);
    EXPECT_FALSE(a->flags & kProgFailed);
    EXPECT_EQ(a->returnTop, 0u);
    EXPECT_EQ(b->returnTop, 0u);
    EXPECT_EQ(b->dataTop, 0u);
}

TEST_F(ScriptTest, WrongArgumentCountToAnExternalProcedureIsAnError) {
    start(".proc f(x)\nret 0\n.end\n.main\nexport f\n.end\n", "a.int");
    ScriptProgram* b = start(".extern f(2)\n.main\npush 1\npush 2\ninvoke f\n.end\n", "b.int");
    // The two arguments match what `b` declares; the count that decides is the one in the
    // exporter, where `f` takes one.
    EXPECT_TRUE(b->flags & kProgFailed);
    EXPECT_TRUE(debugHas("Wrong number of arguments to external procedure f.Expecting 1, got 2."));
    ScriptProgram* c = start(".extern g()\n.main\ninvoke g\n.end\n", "c.int");
    EXPECT_TRUE(c->flags & kProgFailed);
    EXPECT_TRUE(debugHas("External procedure g not found"));
}

// The body of `main` is empty, so the program finishes in its first slice and the tests call into
// a finished program. `words` returns a constant string, while `joined` builds its result on the
// heap.
const char* kGameProcs = R"(
.proc show(a, b, c)
    get a
    trace
    get b
    trace
    get c
    trace
    ret 0
.end
.proc one()
    ret 1
.end
.proc half()
    ret 0.5
.end
.proc words()
    ret "words"
.end
.proc joined()
    push "a"
    push "b"
    add
    ret
.end
.main
.end
)";

TEST_F(ScriptTest, GameCallsPassArgumentsAndTakeTypedResults) {
    ScriptProgram* p = start(kGameProcs);
    ASSERT_TRUE(p->flags & kProgFinished);
    const ScriptArg args[] = {ScriptArg::integer(3), ScriptArg::real(1.5f), ScriptArg::string("x")};
    interpretCallProc(p, proc(p, "show"), args, 3);
    // The string arrives as `h:`, so text passed in by the game ends up on the program's heap.
    EXPECT_EQ(traces(), (std::vector<std::string>{"i:3", "f:1.5", "h:x"}));
    // A call must leave the flags of a finished program as they were, with nothing such as busy or
    // critical left behind.
    EXPECT_EQ(p->flags, kProgFinished | kProgListed);
    EXPECT_EQ(p->dataTop, 0u);

    ScriptArg r;
    interpretCallProcWithResult(p, proc(p, "one"), &r, nullptr, 0);
    EXPECT_EQ(r.kind, kArgInt);
    EXPECT_EQ(r.value, 1u);
    interpretCallProcWithResult(p, proc(p, "half"), &r, nullptr, 0);
    EXPECT_EQ(r.kind, kArgFloat);
    float f;
    // `value` carries the float's bits in an unsigned integer; copying the bytes reads them
    // without a numeric conversion.
    std::memcpy(&f, &r.value, sizeof f);
    EXPECT_EQ(f, 0.5f);
    interpretCallProcWithResult(p, proc(p, "words"), &r, nullptr, 0);
    EXPECT_EQ(r.kind, kArgText);
    EXPECT_STREQ(r.text, "words");
    // The 77 is a marker: finding it unchanged after the call shows that the result was not
    // written at all, rather than set to zero.
    r = ScriptArg::integer(77);
    interpretCallProcWithResult(p, proc(p, "joined"), &r, nullptr, 0);
    EXPECT_EQ(r.kind, kArgInt);  // a heap string is not handed out
    EXPECT_EQ(r.value, 77u);
    // The heap string that was not handed out must still have been taken off the data stack.
    EXPECT_EQ(p->dataTop, 0u);
    EXPECT_EQ(p->returnTop, 0u);
}

TEST_F(ScriptTest, GameCallWithTheWrongCountRunsNothing) {
    ScriptProgram* p = start(kGameProcs);
    const ScriptArg args[] = {ScriptArg::integer(3), ScriptArg::integer(4)};
    // `show` takes three arguments. The count is checked before anything runs, and both stacks are
    // still empty afterwards.
    interpretCallProc(p, proc(p, "show"), args, 2);
    EXPECT_TRUE(traces().empty());
    EXPECT_TRUE(debugHas("Wrong number of args to procedure show\n"));
    EXPECT_EQ(p->dataTop, 0u);
    EXPECT_EQ(p->returnTop, 0u);
    interpretCallProc(p, 99, nullptr, 0);
    EXPECT_TRUE(debugHas("Invalid procedure 99"));
}

TEST_F(ScriptTest, StartedProcedureRunsInTheNextSliceAndTheWaitGoesOn) {
    ScriptProgram* p = start(R"(
.global n
.proc bump(x)
    get n
    get x
    add
    set n
    get n
    trace
    ret 0
.end
.main
loop:
    push 1000
    wait
    push "woke"
    trace
    goto loop
.end
)");
    ASSERT_TRUE(p->flags & kProgWaiting);
    // Kept for comparison: running a procedure in the middle of a `wait` must bring back both the
    // waiting flag and the same wake time.
    const u32 wake = p->wakeTime;
    const ScriptArg five = ScriptArg::integer(5);
    interpretStartProc(p, proc(p, "bump"), &five, 1);
    EXPECT_TRUE(traces().empty());
    frames(3);
    EXPECT_EQ(traces(), std::vector<std::string>{"i:5"}) << debugText();
    EXPECT_TRUE(p->flags & kProgWaiting);
    EXPECT_EQ(p->wakeTime, wake);
    interpretStartProc(p, proc(p, "bump"), &five, 1);
    // With the 3 frames before, this makes 100 frames of 10 ms. The wait ends only when the clock
    // is past the wake time, not at it, so the script wakes two frames later.
    frames(97);
    EXPECT_EQ(traces(), (std::vector<std::string>{"i:5", "i:10"}));  // 1000 ms: still waiting
    frames(1);  // at 1000 ms: the wake time is not yet passed
    EXPECT_EQ(traces().size(), 2u);
    frames(1);
    EXPECT_EQ(traces().back(), "s:woke");
}

TEST_F(ScriptTest, InterruptsRunBeforeTheCodeOrAtOnceWhenCritical) {
    ScriptProgram* p = start(R"(
.proc later()
    push "later"
    trace
    ret 0
.end
.proc urgent() critical
    push "urgent"
    trace
    ret 0
.end
.main
loop:
    push "m"
    trace
    goto loop
.end
)");
    // The first slice has already traced some `m`, which would hide what comes first after the
    // interrupt.
    traces().clear();
    interpretInterrupt(p, proc(p, "later"));
    EXPECT_TRUE(traces().empty());
    // Thirty instructions are more than `later` needs, so the loop of `main` goes on in the same
    // run; that is why only the first trace is compared.
    interpretRun(p, 30);
    ASSERT_FALSE(traces().empty());
    EXPECT_EQ(traces()[0], "s:later");
    traces().clear();
    interpretInterrupt(p, proc(p, "urgent"));
    // No run or frame comes between the interrupt and this check, so the critical procedure has
    // run inside the call itself.
    ASSERT_FALSE(traces().empty());
    EXPECT_EQ(traces()[0], "s:urgent");
    EXPECT_FALSE(p->flags & kProgCritical);
    traces().clear();
    // `later` is not critical, yet this form runs it to its end before returning, and no `m` from
    // `main` gets in.
    interpretInterruptNow(p, proc(p, "later"));
    EXPECT_EQ(traces(), std::vector<std::string>{"s:later"});
    EXPECT_EQ(p->returnTop, 0u);
}

// A modal operation of the test: the program is busy for its duration; a
// key bound to `keyProc` is pressed at once, then the loop ticks
// `loopFrames` frames and ends.
u32 g_keyProc = 0;
// An operation receives nothing but its program, so the test passes these two in as globals and
// has to set them before the program first runs.
int g_loopFrames = 0;

void opModalKey(ScriptProgram* p) {
    OpBusy busy(p);
    interpretInterrupt(p, g_keyProc);
    // Ticking the interpreter from inside an instruction is what lets the interrupt's procedure
    // run while the operation is still open.
    for (int i = 0; i < g_loopFrames; ++i) interpretUpdate();
    traces().push_back("loop end");
}

TEST_F(ScriptTest, InterruptDuringAModalOperationLeavesTheProgramFreeAfterIt) {
    // The mnemonic has to be registered before the sources below are assembled, or `modalkey`
    // would be an unknown instruction.
    interpretRegisterOperation(0x8186, "modalkey", opModalKey);
    struct Case {
        const char* handler;  // the key's procedure
        int loopFrames;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        // The handler ends inside the loop: the program stays busy until
        // the operation ends, then goes on.
        {"push \"k\"\ntrace\nret 0\n", 3, {"s:k", "loop end", "s:after"}},
        // The handler is still waiting when the loop ends: it finishes in
        // the program's later slices and the program goes on after it.
        {"push \"k1\"\ntrace\npush 20\nwait\npush \"k2\"\ntrace\nret 0\n",
         1,
         {"s:k1", "loop end", "s:k2", "s:after"}},
    };
    for (const Case& c : cases) {
        // Removes the program of the case before, so that the frames below run the new one alone.
        interpretRemoveAllPrograms();
        traces().clear();
        g_loopFrames = c.loopFrames;
        // Loaded without being started: `modalkey` is the first instruction of `main`, and
        // `g_keyProc` needs the loaded table to be filled in before `interpretAddProgram` lets the
        // program run.
        ScriptProgram* p = load(std::string(".proc onkey()\n") + c.handler +
                                ".end\n.main\n    modalkey\n    push \"after\"\n    trace\n.end\n");
        ASSERT_NE(p, nullptr);
        g_keyProc = proc(p, "onkey");
        interpretAddProgram(p);
        frames(10);
        EXPECT_EQ(traces(), c.expected) << c.handler << debugText();
        EXPECT_FALSE(p->flags & kProgBusy) << c.handler;
    }
}

TEST_F(ScriptTest, GameCallsToExternalEntriesRunInTheExporter) {
    ScriptProgram* a = start(R"(
.proc dbl(x)
    get x
    push 2
    mul
    ret
.end
.proc ping()
    tracepc
    ret 0
.end
.main
    export dbl
    export ping
.end
)",
                             "a.int");
    ScriptProgram* b = start(R"(
.extern dbl(1)
.extern ping()
.extern nothere()
.main
.end
)",
                             "b.int");
    ScriptArg r;
    const ScriptArg arg = ScriptArg::integer(21);
    // The value is ready when the call returns, with no frames in between: 21 goes over to `a`,
    // and 42 comes back.
    interpretCallProcWithResult(b, proc(b, "dbl"), &r, &arg, 1);
    EXPECT_EQ(r.kind, kArgInt);
    EXPECT_EQ(r.value, 42u);
    EXPECT_FALSE(b->flags & kProgBusy);

    interpretCallProc(b, proc(b, "ping"), nullptr, 0);
    EXPECT_EQ(traces(), std::vector<std::string>{"a.int"});

    // Unlike the direct call above, this one only queues `ping`: the trace count stays at 1 and
    // `b` stays busy until frames have passed.
    interpretStartProc(b, proc(b, "ping"), nullptr, 0);
    EXPECT_TRUE(b->flags & kProgBusy);
    EXPECT_EQ(traces().size(), 1u);
    frames(5);
    EXPECT_EQ(traces().size(), 2u);
    EXPECT_FALSE(b->flags & kProgBusy);

    interpretInterrupt(b, proc(b, "ping"));
    frames(5);
    EXPECT_EQ(traces().size(), 3u);
    EXPECT_EQ(b->flags, kProgFinished | kProgListed);

    // An interrupt has no way to pass arguments, so `dbl`, which takes one, is refused, while
    // `ping` above was accepted.
    interpretInterrupt(b, proc(b, "dbl"));
    EXPECT_TRUE(debugHas("External procedure cannot take arguments in interrupt context"));
    interpretCallProc(b, proc(b, "dbl"), nullptr, 0);
    EXPECT_TRUE(debugHas("Wrong number of arguments given to dbl\n"));
    interpretCallProc(b, proc(b, "nothere"), nullptr, 0);
    EXPECT_TRUE(debugHas("External procedure nothere not found\n"));
    EXPECT_EQ(a->returnTop, 0u);
    EXPECT_EQ(a->dataTop, 0u);
}

TEST_F(ScriptTest, CallFromInsideAnInstructionReturnsToIt) {
    ScriptProgram* p = start(R"(
.proc inner()
    push "inner"
    trace
    ret 0
.end
.main
    push inner
    callgame
    push "after"
    trace
    push inner
    callfail
    push "never"
    trace
.end
)");
    // `callfail` still runs `inner` before it raises its error, which gives the third trace; the
    // error then ends the program, so `never` is not reached.
    EXPECT_EQ(traces(), (std::vector<std::string>{"s:inner", "s:after", "s:inner"}));
    EXPECT_TRUE(p->flags & kProgFailed);
    EXPECT_TRUE(debugHas("Error during execution: boom\n"));
}

TEST_F(ScriptTest, ErrorInAProgramCalledFromAnotherEndsOnlyThatOne) {
    ScriptProgram* b = start(R"(
.proc bad()
    push 1
    push 0
    div
    ret
.end
.main
.end
)",
                             "b.int");
    // Directs `callgame` at `b`. It has to be set before `a` starts, since `a` makes the call in
    // its first slice; the 1 it pushes is the index of `bad`, the first procedure after `(main)`.
    setCallTarget(b);
    ScriptProgram* a = start(R"(
.main
    push 1
    callgame
    push "a goes on"
    trace
.end
)",
                             "a.int");
    EXPECT_TRUE(b->flags & kProgFailed);
    // The division by zero happens while `a` is still inside its instruction, but the failure
    // stays with `b`, and `a` goes on with its next line.
    EXPECT_FALSE(a->flags & kProgFailed);
    EXPECT_EQ(traces(), std::vector<std::string>{"s:a goes on"});
    EXPECT_TRUE(debugHas("Current script: b.int, procedure bad"));
    // A failed program takes no more calls.
    traces().clear();
    interpretCallProc(b, 1, nullptr, 0);
    EXPECT_TRUE(debugHas("cannot run procedures after an error"));
}

}  // namespace

}  // namespace scripttest

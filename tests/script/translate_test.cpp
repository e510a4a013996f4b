// The translated code against the reference: programs run slice by slice in
// both modes must leave the same state after every slice (stacks, pc,
// flags, frame base, string heap, what they traced) and report the same
// errors. The cases are the kinds of code the translation fuses, with the
// conditions under which a fused entry must fall back to single steps, and
// budgets that end slices in the middle of fused sequences.
//
// (Every other script test also runs in both modes and checked mode: see
// tests/script/CMakeLists.txt.)
#include <sstream>

#include "script_fixture.h"

namespace {

using scripttest::ScriptTest;
using scripttest::traces;

// One program and the way to cut its run into slices. The slice count is an upper limit: the run
// ends earlier once the program finishes, fails or halts.
struct ModeCase {
    const char* what;
    const char* source;
    int budget;  // per slice (-1: one unlimited slice)
    int slices;
    // Names a procedure that is called directly after the slices are done; null skips that step.
    const char* resultOf = nullptr;  // then called from the game for its result
};

// No expected output is stored here: the reference run supplies it, so a new case needs just a
// program, a budget and enough slices to reach the interesting part. Small budgets move the slice
// ends through the code. The numbers in the integer cases sit on the limits: 2147482647 + 1000 is
// exactly the largest 32-bit integer, 2147482648 + 1000 is one past it, and -2147482648 - 1000 is
// exactly the smallest. Labels become test names, so they must stay distinct after caseName has
// replaced their punctuation.
const ModeCase kCases[] = {
    {"loop on locals", R"(
.proc loop(n)
.local s, i
top:
    get i
    get n
    lt
    iffalse done
    get s
    push 3
    add
    set s
    get i
    push 1
    add
    set i
    goto top
done:
    get s
    ret
.end
.main
    push 40
    invoke loop
    trace
.end
)",
     10, 200},
    {"recursion", R"(
.proc fib(n)
    get n
    push 2
    lt
    iffalse rec
    get n
    ret
rec:
    get n
    push 1
    sub
    invoke fib
    get n
    push 2
    sub
    invoke fib
    add
    ret
.end
.main
    push 9
    invoke fib
    trace
.end
)",
     7, 400},
    {"the same without a budget", R"(
.proc fib(n)
    get n
    push 2
    lt
    iffalse rec
    get n
    ret
rec:
    get n
    push 1
    sub
    invoke fib
    get n
    push 2
    sub
    invoke fib
    add
    ret
.end
.main
    push 12
    invoke fib
    trace
.end
)",
     -1, 1},
    {"globals, floats and overflowing integers", R"(
.global g = 2147483000
.global f = 1.5
.main
    get g
    push 1000
    add
    trace
    get f
    push 2
    mul
    set f
    get f
    trace
    push 7
    push 2
    div
    trace
    push -7
    push 2
    mod
    trace
    push 3
    push 2.5
    lt
    trace
.end
)",
     5, 40},
    {"strings: heap strings make fused entries step", R"(
.proc join(a, b)
    get a
    get b
    add
    ret
.end
.main
    push "ab"
    push "cd"
    invoke join
    dup
    trace
    push "ab"
    eq
    trace
.end
)",
     4, 60},
    {"a local slot outside the frame", R"(
.proc bad()
    push 5
    fetch
    ret
.end
.main
    invoke bad
.end
)",
     10, 10},
    {"division by zero inside a fused entry", R"(
.proc f(x)
    get x
    push 0
    div
    ret
.end
.main
    push 4
    invoke f
.end
)",
     10, 10},
    {"a stack that overflows in a loop", R"(
.main
loop:
    push 1
    goto loop
.end
)",
     50, 40},
    {"compare of a string and a number", R"(
.proc f(x)
    get x
    push 3
    lt
    iffalse no
    push 1
    ret
no:
    push 0
    ret
.end
.main
    push "abc"
    invoke f
    trace
.end
)",
     3, 50},
    {"a critical procedure", R"(
.proc work() critical
.local i
top:
    get i
    push 1
    add
    set i
    get i
    push 30
    lt
    iftrue top
    get i
    ret
.end
.main
    invoke work
    trace
    push 1
    trace
.end
)",
     2, 50},
    {"a jump to an address outside the image", R"(
.main
    push 99999
    jmp
.end
)",
     10, 5},
    {"a frame base that is not at a value's boundary", R"(
.main
    push 286331153
    push 2
    to_return
    pop_base
    push 0
    fetch
    trace
.end
)",
     10, 5},
    {"a slot that wraps onto the stack from a base off the values' boundaries", R"(
.main
    push 7
    push 286331153
    to_return
    pop_base
    push -1073741824
    fetch
    trace
.end
)",
     10, 5},
    {"a negative slot below the frame", R"(
.proc below(x)
    push -1
    fetch
    get x
    add
    ret
.end
.main
    push 7
    push 5
    invoke below
    trace
.end
)",
     4, 20},
    {"increments at the edges of the integers", R"(
.proc edges()
.local a, b, c, d, f
    push 2147482647
    set a
    push 2147482648
    set b
    push -2147482647
    set c
    push -2147482648
    set d
    push 1.5
    set f
    get a
    push 1000
    add
    set a
    get b
    push 1000
    add
    set b
    get c
    push -1000
    add
    set c
    get d
    push -1000
    add
    set d
    get f
    push 2
    add
    set f
    get b
    push -2147483647
    add
    set b
    get a
    trace
    get b
    trace
    get c
    trace
    get d
    trace
    get f
    trace
.end
.main
    invoke edges
.end
)",
     6, 40},
    {"results of fused exits going back to the game", R"(
.proc one()
.local x
    push 5
    set x
    get x
    ret
.end
.proc two()
.local x
    push 6
    set x
    get x
    get x
    add
    ret
.end
.proc three()
.local x
    push 7
    set x
    get x
    get x
    mul
    ret
.end
.main
    push one
    callgame
    push two
    callgame
    push three
    callgame
    push 1
    trace
.end
)",
     5, 20, "two"},
    {"a heap string in a fused exit's frame", R"(
.proc join(a, b)
.local s
    get a
    get b
    add
    set s
    get s
    ret
.end
.main
    push "ab"
    push "cd"
    invoke join
    trace
.end
)",
     4, 40},
};

// The parameter interface is mixed in separately because ScriptTest already brings the googletest
// base class.
class TranslateTest : public ScriptTest, public testing::WithParamInterface<ModeCase> {
protected:
    // The program's state after each slice, and what it reported.
    std::string run(InterpretMode mode) {
        // run() is called three times within one test, so programs, log and traces left by the
        // previous mode must go first, or they would show up in the next transcript.
        interpretRemoveAllPrograms();
        // Set before loading, so that the load and all slices happen under the same mode.
        interpretSetMode(mode);
        clearDebug();
        traces().clear();
        const ModeCase& c = GetParam();
        ScriptProgram* p = load(c.source);
        // An ASSERT cannot be used here, since it returns void from a function that returns a
        // string. The empty transcript tells the caller that loading failed.
        EXPECT_NE(p, nullptr);
        if (!p) return {};
        // Listed by hand instead of through start(), which would run a first slice with its own
        // budget before any state is recorded.
        interpretAddProgram(p);
        std::ostringstream out;
        for (int slice = 0; slice < c.slices; ++slice) {
            interpretRun(p, c.budget);
            out << "pc " << p->pc << " flags " << p->flags << " base " << p->frameBase << " data";
            // dataTop advances by 6 for each value, so the division gives the number of values: a
            // top of 18 prints three tag and word pairs.
            for (u32 k = 0; k < p->dataTop / 6; ++k)
                out << ' ' << p->dataStack[k].tag << ':' << p->dataStack[k].word;
            out << " return";
            for (u32 k = 0; k < p->returnTop / 6; ++k)
                out << ' ' << p->returnStack[k].tag << ':' << p->returnStack[k].word;
            // The heap size exposes a string that one mode keeps or releases at a different slice
            // than the other, even when the stacks match.
            out << " heap " << p->stringHeap.size() << '\n';
            // Tested after the line is written, so the final state is part of the comparison too.
            if (p->flags & (kProgFinished | kProgFailed | kProgHalted)) break;
        }
        if (c.resultOf) {
            ScriptArg result;
            // The call comes from outside any slice. For "two" the procedure stores 6 and returns
            // 6 + 6, so the value should read 12; the pc, frame base and value count printed with
            // it show whether the call left the program as it was in both modes.
            interpretCallProcWithResult(p, static_cast<u32>(interpretFindProc(p, c.resultOf)),
                                        &result, nullptr, 0);
            out << "result " << result.kind << ':' << result.value << " pc " << p->pc << " base "
                << p->frameBase << " values " << p->dataTop / 6 << '\n';
        }
        // Traces and debug output are appended once at the end, so they are compared in order but
        // not tied to a slice.
        for (const std::string& t : traces()) out << "trace " << t << '\n';
        out << debugText();
        return out.str();
    }
};

TEST_P(TranslateTest, TranslatedAndReferenceRunsAgree) {
    const std::string reference = run(InterpretMode::Reference);
    const std::string translated = run(InterpretMode::Translated);
    const std::string checked = run(InterpretMode::Checked);
    // Three failed loads would give three empty transcripts that agree with each other; this keeps
    // them from counting as a match.
    EXPECT_FALSE(reference.empty());
    EXPECT_EQ(translated, reference) << GetParam().what;
    EXPECT_EQ(checked, reference) << GetParam().what;
}

// Test names may not contain blanks or punctuation, so every character other than a letter or
// digit becomes an underscore: "division by zero inside a fused entry" turns into
// "division_by_zero_inside_a_fused_entry".
std::string caseName(const testing::TestParamInfo<ModeCase>& info) {
    std::string name;
    // The cast matters because isalnum is undefined for negative values, which a plain char can
    // hold.
    for (const char* c = info.param.what; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Programs, TranslateTest, testing::ValuesIn(kCases), caseName);

}  // namespace

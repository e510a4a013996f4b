/*
 * Runs one small program to its end and checks a global, a procedure call and a string joined to a
 * number.
 */
#include "script_fixture.h"

namespace scripttest {

TEST_F(ScriptTest, Smoke) {
    ScriptProgram* p = start(R"(
.global g = 5
.proc twice(x)
    get x
    push 2
    mul
    ret
.end
.main
    get g
    trace
    push 21
    invoke twice
    trace
    push "hi"
    push 3
    add
    trace
.end
)");
    ASSERT_NE(p, nullptr);
    // start() gave it just one budgeted slice; -1 lifts the limit.
    interpretRun(p, -1);
    EXPECT_EQ(traces(), (std::vector<std::string>{"i:5", "i:42", "h:hi3"})) << debugText();
    EXPECT_TRUE(p->flags & kProgFinished);
    EXPECT_FALSE(p->flags & kProgFailed);
}

}  // namespace scripttest

// The script assembler: the image it lays out, its names and its errors.
#include "script_fixture.h"

#include "krx/core/bytes.h"

namespace scripttest {

namespace {

std::vector<std::string> errorsOf(const std::string& source) {
    return scriptasm::assemble(source, "t.zs").errors;
}

TEST_F(ScriptTest, ImageFollowsTheProgramFormat) {
    const std::vector<u8> image = assembleOk(R"(
.global g
.extern far(2) critical
.proc first(a)
    ret 1
.end
.proc second() critical
    push "str"
    ret
.end
.main
    push "str"
    trace
.end
)");
    // Start-up: globals at the bottom of the data stack, then the body.
    EXPECT_EQ(loadBe16(image.data()), 0x802C);
    EXPECT_EQ(loadBe16(image.data() + 2), kTagInt);
    EXPECT_EQ(loadBe16(image.data() + 8), 0x8004);
    for (int off = 10; off < 42; off += 2) EXPECT_EQ(loadBe16(image.data() + off), 0x8000);

    ScriptProgram* p = interpretLoadProgramImage("layout.int", image);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->procedureCount, 5u);
    EXPECT_STREQ(interpretProcName(p, 0), "(main)");
    EXPECT_STREQ(interpretProcName(p, 1), "first");
    EXPECT_STREQ(interpretProcName(p, 2), "second");
    EXPECT_STREQ(interpretProcName(p, 3), "far");
    EXPECT_STREQ(interpretProcName(p, 4), "(end)");
    EXPECT_EQ(interpretProcAddress(p, 0), 0u);
    EXPECT_EQ(interpretProcFlags(p, 2), kProcCritical);
    EXPECT_EQ(interpretProcFlags(p, 3), kProcExternal | kProcCritical);
    EXPECT_EQ(interpretProcArgCount(p, 1), 1u);
    EXPECT_EQ(interpretProcArgCount(p, 3), 2u);
    EXPECT_EQ(interpretProcAddress(p, 4), image.size());
    EXPECT_EQ(interpretProcAddress(p, 3), image.size());
    for (u32 k = 0; k + 1 < p->procedureCount; ++k)
        EXPECT_LE(interpretProcAddress(p, k), interpretProcAddress(p, k + 1));
    // One shared constant, at offset 0; the first identifier at offset 4.
    EXPECT_EQ(p->stringConstantsSize, 4u);
    EXPECT_STREQ(interpretGetIdentifier(p, 4), "(main)");
    EXPECT_EQ(interpretGetIdentifier(p, 3), nullptr);
    EXPECT_EQ(interpretGetIdentifier(nullptr, 4), nullptr);
    EXPECT_STREQ(interpretGetString(p, kTagString, 0), "str");
    interpretFreeProgram(p);
}

TEST_F(ScriptTest, ProcedureOfAnAddressFollowsTheTable) {
    ScriptProgram* p = load(".proc a()\nret 0\n.end\n.proc b()\nret 0\n.end\n.main\n.end\n");
    p->pc = interpretProcAddress(p, 2);
    EXPECT_STREQ(interpretCurrentProcName(p), "b");
    p->pc = interpretProcAddress(p, 2) - 2;
    EXPECT_STREQ(interpretCurrentProcName(p), "a");
    p->pc = 10;
    EXPECT_STREQ(interpretCurrentProcName(p), "(main)");
    p->pc = interpretProcAddress(p, 3);  // the last entry contains nothing
    EXPECT_STREQ(interpretCurrentProcName(p), "<couldn't find proc>");
    interpretFreeProgram(p);

    // A table of fewer than two entries contains no address.
    ByteWriter w;
    while (w.size() < 42) w.be16(0x8000);
    w.be32(1);
    w.be32(4);
    for (int i = 0; i < 5; ++i) w.be32(0);
    w.be32(2);
    w.text("x");
    w.u8v(0);
    w.be32(0);
    ScriptProgram* one = interpretLoadProgramImage("one.int", w.data());
    ASSERT_NE(one, nullptr);
    EXPECT_STREQ(interpretCurrentProcName(one), "<couldn't find proc>");
    interpretFreeProgram(one);
}

TEST_F(ScriptTest, LookupStringProcSkipsTheReservedEntries) {
    ScriptProgram* p = start(R"src(
.proc Target()
    push "hit"
    trace
    ret 0
.end
.main
    push "TARGET"
    lookup_string_proc
    dup
    trace
    invoke_index 0
    pop
    push "(main)"
    lookup_string_proc
.end
)src");
    interpretRun(p, -1);
    EXPECT_EQ(traces(), (std::vector<std::string>{"i:1", "s:hit"}));
    EXPECT_TRUE(debugHas("Couldn't find string procedure (main)\n"));
    EXPECT_TRUE(p->flags & kProgFailed);
}

TEST_F(ScriptTest, LaterRegistrationsBecomeMnemonics) {
    EXPECT_EQ(errorsOf(".main\nlaterop\n.end\n"),
              std::vector<std::string>{"t.zs:2: unknown instruction 'laterop'"});
    interpretRegisterOperation(0x8150, "laterOp",
                               [](ScriptProgram* p) { interpretPushInt(p, 99); });
    EXPECT_EQ(interpretOpcodeWord("LATEROP"), 0x8150);
    EXPECT_STREQ(interpretOpcodeName(0x8150), "laterOp");
    EXPECT_EQ(interpretOpcodeWord("timed_call"), 0x8006);
    EXPECT_EQ(interpretOpcodeWord("critical_start"), 0x8002);
    start(".main\nlaterop\ntrace\n.end\n");
    EXPECT_EQ(traces(), std::vector<std::string>{"i:99"});
}

TEST_F(ScriptTest, TableHasRoomFor405Operations) {
    interpretAddOpcode(0x8194, [](ScriptProgram*) {});
    EXPECT_TRUE(interpretOpcodeDefined(0x8194));
    EXPECT_EXIT(interpretAddOpcode(0x8195, [](ScriptProgram*) {}), testing::ExitedWithCode(1), "");
}

TEST_F(ScriptTest, ErrorsNameTheirLines) {
    const std::vector<std::string> errors = errorsOf(R"(.main
    push
    frob 3
    push "open
    get nothing
.end
.proc p(a, a)
.end
.proc q()
    invoke nowhere
    goto missing
.end
.cond c
.local x
.end
.global g = other
.global q
label:
.main
)");
    const std::vector<std::string> expected = {
        "t.zs:2: push needs an operand",
        "t.zs:3: unknown instruction 'frob'",
        "t.zs:4: unterminated string",
        "t.zs:5: 'nothing' is not a variable",
        "t.zs:7: parameter 'a' given twice",
        "t.zs:8: .end without a block",
        "t.zs:14: .local outside a procedure",
        "t.zs:16: a global's initial value must be a literal",
        "t.zs:17: 'q' is already defined",
        "t.zs:18: label outside a block",
        "t.zs:19: second .main",
    };
    EXPECT_EQ(errors, expected);
    // Names resolved at the end are reported with their own lines.
    EXPECT_EQ(errorsOf(".proc q()\n    invoke nowhere\n    goto missing\n.end\n"),
              (std::vector<std::string>{"t.zs:2: 'nowhere' is not a procedure"}));
    EXPECT_EQ(errorsOf(".proc q()\n    goto missing\n.end\n"),
              (std::vector<std::string>{"t.zs:2: unknown name 'missing'"}));
    EXPECT_EQ(errorsOf(".main\n"), (std::vector<std::string>{"t.zs:2: block 'main' has no .end"}));
}

TEST_F(ScriptTest, LiteralsOfEveryKind) {
    start(R"(
.main
    push 0x7fffffff
    trace
    push -2147483648
    trace
    push 0xFFFFFFFF
    trace
    push 2.5e-1
    trace
    push "tab\there \"q\" \x41"
    trace
    push -0.0
    trace
.end
)");
    EXPECT_EQ(traces(), (std::vector<std::string>{"i:2147483647", "i:-2147483648", "i:-1", "f:0.25",
                                                  "s:tab\there \"q\" A", "f:-0"}));
}

}  // namespace

}  // namespace scripttest

// The script assembler: the image it lays out, its names and its errors.
#include "script_fixture.h"

#include <map>
#include <optional>

#include "krx/core/bytes.h"

namespace scripttest {

namespace {

// Assembles short script sources and checks the bytes of the image, the tables the interpreter
// reads from it, and the exact error texts. `errorsOf` assembles without an include reader under
// the name `t.zs`, so its messages start with that name and a line number counted from 1. Tests
// that run a script go through the fixture's `start` and compare what the script traced, where a
// prefix tells the kind of value, as in `i:99` for an integer. The include tests hand the
// assembler a reader function that serves file texts from memory, so they need no files on disk.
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
    // The tag word at offset 2 is followed by four operand bytes, 4 to 7, that are not checked
    // here, so the next instruction starts at offset 8.
    EXPECT_EQ(loadBe16(image.data() + 2), kTagInt);
    EXPECT_EQ(loadBe16(image.data() + 8), 0x8004);
    // Sixteen filler words, at offsets 10 to 40, bring the image to offset 42, where the procedure
    // table starts.
    for (int off = 10; off < 42; off += 2) EXPECT_EQ(loadBe16(image.data() + off), 0x8000);

    ScriptProgram* p = interpretLoadProgramImage("layout.int", image);
    ASSERT_NE(p, nullptr);
    // The three declared procedures are framed by two reserved entries, `(main)` at index 0 and
    // `(end)` at the back, so declared ones count from index 1.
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
    // An external procedure has no body in this image, so its address is the image's end, the same
    // as that of `(end)`. That keeps the table's addresses in ascending order, which the loop
    // below checks.
    EXPECT_EQ(interpretProcAddress(p, 3), image.size());
    for (u32 k = 0; k + 1 < p->procedureCount; ++k)
        EXPECT_LE(interpretProcAddress(p, k), interpretProcAddress(p, k + 1));
    // One shared constant, at offset 0; the first identifier at offset 4.
    EXPECT_EQ(p->stringConstantsSize, 4u);
    EXPECT_STREQ(interpretGetIdentifier(p, 4), "(main)");
    // The identifier block opens with its own 4-byte size, so an offset below 4 points into that
    // size and not at a name. It gives null, as does asking without a program.
    EXPECT_EQ(interpretGetIdentifier(p, 3), nullptr);
    EXPECT_EQ(interpretGetIdentifier(nullptr, 4), nullptr);
    EXPECT_STREQ(interpretGetString(p, kTagString, 0), "str");
    interpretFreeProgram(p);
}

TEST_F(ScriptTest, ProcedureOfAnAddressFollowsTheTable) {
    ScriptProgram* p = load(".proc a()\nret 0\n.end\n.proc b()\nret 0\n.end\n.main\n.end\n");
    // The entries are `(main)` 0, `a` 1, `b` 2 and `(end)` 3. An entry covers the addresses from
    // its own up to the next entry's: the first word of `b` belongs to `b`, and the word two bytes
    // before it still to `a`.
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
    // After 42 bytes of filler comes a table by hand: a count of 1, then one entry of six 32-bit
    // fields, whose first is the name's offset, 4, and whose other five are zero.
    w.be32(1);
    w.be32(4);
    for (int i = 0; i < 5; ++i) w.be32(0);
    // The identifiers take two bytes, `x` and its terminator. The last zero is the size of an
    // empty block of string constants.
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
    // The raw string needs its own delimiter, `src`, because the script contains `(main)"`, whose
    // closing characters would end a plain one. `TARGET` finds `Target`, so the lookup ignores
    // case; it leaves index 1, which `dup` keeps for the call after the trace.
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
    // `start` has already run a first slice with a limited number of instructions; -1 lifts the
    // limit, so the script runs on to its failing second lookup.
    interpretRun(p, -1);
    EXPECT_EQ(traces(), (std::vector<std::string>{"i:1", "s:hit"}));
    EXPECT_TRUE(debugHas("Couldn't find string procedure (main)\n"));
    EXPECT_TRUE(p->flags & kProgFailed);
}

TEST_F(ScriptTest, LaterRegistrationsBecomeMnemonics) {
    // This has to come before the registration below, which makes the same source valid.
    EXPECT_EQ(errorsOf(".main\nlaterop\n.end\n"),
              std::vector<std::string>{"t.zs:2: unknown instruction 'laterop'"});
    interpretRegisterOperation(0x8150, "laterOp",
                               [](ScriptProgram* p) { interpretPushInt(p, 99); });
    // Mnemonics are matched without regard to case, while `interpretOpcodeName` gives back the
    // spelling used at registration.
    EXPECT_EQ(interpretOpcodeWord("LATEROP"), 0x8150);
    EXPECT_STREQ(interpretOpcodeName(0x8150), "laterOp");
    EXPECT_EQ(interpretOpcodeWord("timed_call"), 0x8006);
    EXPECT_EQ(interpretOpcodeWord("critical_start"), 0x8002);
    start(".main\nlaterop\ntrace\n.end\n");
    EXPECT_EQ(traces(), std::vector<std::string>{"i:99"});
}

TEST_F(ScriptTest, TableHasRoomFor405Operations) {
    // The slot is the opcode less 0x8000: 0x194 is 404, the last of 405 slots counted from 0, and
    // 0x195 is one past the table.
    interpretAddOpcode(0x8194, [](ScriptProgram*) {});
    EXPECT_TRUE(interpretOpcodeDefined(0x8194));
    // The overrun ends the process with code 1, so it is tried in the child process that
    // `EXPECT_EXIT` makes, and the test run itself goes on.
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
    // The source before this one has the same bad `goto`, yet reports `nowhere` alone, because
    // name lookup stops at its first failure. Without the `invoke`, the `goto` gets its turn.
    EXPECT_EQ(errorsOf(".proc q()\n    goto missing\n.end\n"),
              (std::vector<std::string>{"t.zs:2: unknown name 'missing'"}));
    EXPECT_EQ(errorsOf(".main\n"), (std::vector<std::string>{"t.zs:2: block 'main' has no .end"}));
}

// Included files by name, for the assembler's reader.
scriptasm::IncludeReader filesOf(std::map<std::string, std::string> files) {
    // The map is moved into the returned function, which therefore owns the texts and can outlive
    // the caller's temporary map. An unknown name gives an empty optional, which the assembler
    // reports as a file it cannot read.
    return [files = std::move(files)](const std::string& name) -> std::optional<std::string> {
        auto it = files.find(name);
        if (it == files.end()) return std::nullopt;
        return it->second;
    };
}

TEST_F(ScriptTest, IncludedLinesStandInPlaceOfTheDirective) {
    const std::string menu = ".proc escape()\n    push 27\n    pop\n.end\n";
    const std::string place = ".include \"menu.inc\"\n.proc place(x)\n    get x\n    ret\n.end\n";
    const std::string body = ".main\n    push 27\n    push escape\n    pop\n    pop\n.end\n";
    // The flat source is put together by hand: `substr` cuts the `.include` line off `place`, and
    // the text of `menu` stands where that line was. Equal images then show that including adds
    // and reorders nothing.
    const scriptasm::AsmResult whole = scriptasm::assemble(
        ".global g\n" + menu + place.substr(place.find('\n') + 1) + body, "t.zs");
    // The message is streamed only when the assertion fails, so `front()` is not called on the
    // empty error list of a good result.
    ASSERT_TRUE(whole.ok) << whole.errors.front();
    // Nested: the main file includes place.inc, which includes menu.inc.
    const scriptasm::AsmResult included =
        scriptasm::assemble(".global g\n.include \"place.inc\"\n" + body, "t.zs",
                            filesOf({{"menu.inc", menu}, {"place.inc", place}}));
    ASSERT_TRUE(included.ok) << included.errors.front();
    EXPECT_EQ(included.image, whole.image);
}

TEST_F(ScriptTest, IncludeErrorsNameTheirFiles) {
    const scriptasm::IncludeReader files = filesOf({{"bad.inc", ".proc p()\n    frob\n.end\n"},
                                                    {"loop.inc", ".include \"loop2.inc\"\n"},
                                                    {"loop2.inc", ".include \"loop.inc\"\n"}});
    struct Case {
        const char* source;
        std::vector<std::string> errors;
    } cases[] = {
        // An error inside an included file names that file and its line;
        // the including file's lines count on after it.
        {"\n.include \"bad.inc\"\n.main\n    frob\n.end\n",
         {"bad.inc:2: unknown instruction 'frob'", "t.zs:4: unknown instruction 'frob'"}},
        // A missing file, a name not in quotes, something after the name.
        {".include \"none.inc\"\n", {"t.zs:1: cannot read 'none.inc'"}},
        {".include bad\n", {"t.zs:1: .include needs a file name in quotes"}},
        {".include \"bad.inc\" 2\n", {"t.zs:1: unexpected '2' after .include"}},
        // Files including each other stop at the repeat.
        {".include \"loop.inc\"\n", {"loop2.inc:1: 'loop.inc' includes itself"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scriptasm::assemble(c.source, "t.zs", files).errors, c.errors) << c.source;
    // Without a reader nothing can be included.
    EXPECT_EQ(errorsOf(".include \"bad.inc\"\n"),
              (std::vector<std::string>{"t.zs:1: cannot read 'bad.inc'"}));
}

TEST_F(ScriptTest, IncludeNamesStayInsideTheSourceFolder) {
    // The reader records the paths it is asked for.
    std::vector<std::string> asked;
    const std::map<std::string, std::string> files = {
        {"sub/a.inc", ".include \"b.inc\"\n.include \"../top.inc\"\n"},
        {"sub/b.inc", ".global b\n"},
        {"top.inc", ".global top\n"},
        {"sub/up.inc", ".include \"../../x.inc\"\n"},
    };
    // Captures `asked` by reference, so the list has to be cleared before each case. The paths it
    // gets are already resolved: `./sub/../top.inc` arrives as `top.inc`, and the source's own
    // folder, `dir/`, appears in messages but not in these paths.
    const scriptasm::IncludeReader reader = [&](const std::string& name) {
        asked.push_back(name);
        auto it = files.find(name);
        return it == files.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    struct Case {
        const char* source;
        std::vector<std::string> errors;  // as the source "dir/t.zs" gets them
        std::vector<std::string> asked;   // the paths read, from the source's folder
    } cases[] = {
        // Names are relative to the including file's folder; ".." may
        // climb back to the source's folder.
        {".include \"sub/a.inc\"\n", {}, {"sub/a.inc", "sub/b.inc", "top.inc"}},
        {".include \"./sub/../top.inc\"\n", {}, {"top.inc"}},
        // Nothing above the source's folder, no absolute name, no folder
        // name, and nothing is read for them.
        {".include \"../x.inc\"\n", {"dir/t.zs:1: '../x.inc' is outside the source's folder"}, {}},
        {".include \"sub/../../x.inc\"\n",
         {"dir/t.zs:1: 'sub/../../x.inc' is outside the source's folder"},
         {}},
        {".include \"sub/up.inc\"\n",
         {"dir/sub/up.inc:1: '../../x.inc' is outside the source's folder"},
         {"sub/up.inc"}},
        {".include \"/etc/passwd\"\n",
         {"dir/t.zs:1: '/etc/passwd' is outside the source's folder"},
         {}},
        {".include \"\"\n", {"dir/t.zs:1: '' is outside the source's folder"}, {}},
        {".include \"sub/\"\n", {"dir/t.zs:1: 'sub/' is outside the source's folder"}, {}},
    };
    for (const Case& c : cases) {
        asked.clear();
        EXPECT_EQ(scriptasm::assemble(c.source, "dir/t.zs", reader).errors, c.errors) << c.source;
        // Refused names must not show up here. For `sub/up.inc` the list holds that file alone:
        // from `sub`, one `..` reaches the source's folder and the second would leave it.
        EXPECT_EQ(asked, c.asked) << c.source;
    }
}

TEST_F(ScriptTest, IncludesStopAtSixteenFilesDeep) {
    // Every file includes one a folder deeper: no name repeats, so only the
    // depth cap ends the chain.
    int reads = 0;
    const scriptasm::IncludeReader deeper = [&](const std::string&) {
        ++reads;
        return std::optional<std::string>(".include \"d/x.inc\"\n");
    };
    const std::vector<std::string> errors =
        scriptasm::assemble(".include \"x.inc\"\n", "t.zs", deeper).errors;
    // The source itself does not count. `x.inc` is the first file, and the sixteenth has fifteen
    // `d/` before its name; the seventeenth is refused before it is read, so the message names the
    // sixteenth as the one including it.
    EXPECT_EQ(reads, 16);
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/x.inc:1: 'd/x.inc' is included too "
                          "deep (more than 16 files)"}));
}

TEST_F(ScriptTest, LiteralsOfEveryKind) {
    // The raw string passes the backslashes on untouched, so the assembler decodes these escapes
    // itself. Integers are kept as 32-bit patterns, which turns 0xFFFFFFFF into -1, and negative
    // zero keeps its sign.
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

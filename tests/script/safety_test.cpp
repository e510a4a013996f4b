// Damaged programs and bad values: each ends only the program that did it,
// with a script error, and never reads or writes outside its buffers.
#include "script_fixture.h"

#include "krx/core/bytes.h"

namespace scripttest {

namespace {

// Mixes globals with and without a value, an exported variable, locals, arguments, joined strings,
// calls, a timed call and a wait, so that damage to its image can strike many kinds of code and
// data. The tests below read offsets from the assembled image, so its text can change without
// adjusting them.
const char* kSample = R"(
.global total
.global name = "sample"
.extvar Shared
.proc add(a, b)
.local t
    get a
    get b
    add
    set t
    get t
    ret
.end
.proc greet(who)
    push "hello "
    get who
    add
    ret
.end
.main
    export_var Shared
    push 1
    push 2
    invoke add
    set total
    get name
    invoke greet
    trace
    push 1
    timed_call add
    push 50
    wait
    get total
    set Shared
.end
)";

struct Damage {
    const char* what;
    size_t offset;  // from the start of the image, or from its end when fromEnd
    bool fromEnd;
    u32 value;
    int width;  // 4: a big-endian word; 1: a byte; 0: cut the image to `offset`
    const char* message;
};

// Offsets in an assembled image: 42 start-up bytes, the count at 42, the
// first entry at 46 (name, flags, due, condition, code, arguments).
const Damage kDamages[] = {
    {"shorter than the start-up code", 30, false, 0, 0, "shorter than its start-up code"},
    {"no count", 44, false, 0, 0, "no procedure count"},
    {"huge count", 42, false, 0x10000000, 4, "procedure table runs past the end"},
    {"entry name outside", 46, false, 0x7FFFFFFF, 4, "procedure name outside the identifier block"},
    {"entry name zero", 46, false, 0, 4, "procedure name outside the identifier block"},
    {"code outside", 46 + 16, false, 0x00100000, 4, "procedure code address outside the program"},
    {"condition outside", 46 + 4, false, 0x02, 4, "condition address outside the program"},
};

class ImageTest : public ScriptTest, public testing::WithParamInterface<Damage> {};

TEST_P(ImageTest, MalformedImageIsRefused) {
    const Damage& d = GetParam();
    std::vector<u8> image = assembleOk(kSample);
    if (d.width == 0) {
        // 30 ends the image inside the 42 start-up bytes; 44 ends it halfway through the four
        // bytes of the count at 42.
        image.resize(d.offset);
    } else if (d.width == 4) {
        storeBe32(image.data() + d.offset, d.value);
        // The value 2 goes into the flags of the first entry, at 46 + 4 = 50, and marks it as
        // conditional. The condition address is checked for such an entry, so a bad one is stored
        // 8 bytes further on, at 58.
        if (d.value == 0x02)
            storeBe32(image.data() + d.offset + 8, 0xFFFFFF00);  // condition address
    }
    EXPECT_EQ(interpretLoadProgramImage("bad.int", image), nullptr) << d.what;
    EXPECT_TRUE(debugHas(std::string("Invalid script program bad.int: ") + d.message))
        << debugText();
}

INSTANTIATE_TEST_SUITE_P(Damages, ImageTest, testing::ValuesIn(kDamages));

TEST_F(ScriptTest, BlocksMustFitAndBeTerminated) {
    const std::vector<u8> good = assembleOk(kSample);
    const u32 n = loadBe32(good.data() + 42);
    // Entries are 24 bytes, six fields of four. With three entries, the identifier block would
    // start at 46 + 72 = 118.
    const u32 identAt = 46 + n * 24;
    const u32 l1 = loadBe32(good.data() + identAt);
    // The identifier block is its length, then l1 bytes, and the string block follows with a
    // length of its own. Skipping both lengths gives the first string byte, so the string length
    // is found at stringsAt - 4.
    const u32 stringsAt = identAt + 4 + l1 + 4;
    const u32 l2 = loadBe32(good.data() + stringsAt - 4);
    struct Case {
        u32 at;
        u32 value;
        bool byte;
        const char* message;
    } cases[] = {
        {identAt, 0x7FFFFFF0, false, "identifier block runs past the end"},
        {stringsAt - 4, 0x7FFFFFF0, false, "string block runs past the end"},
        {identAt + 4 + l1 - 1, 'x', true, "identifier block is not terminated"},
        {stringsAt + l2 - 1, 'x', true, "string block is not terminated"},
    };
    for (const Case& c : cases) {
        // Starts from an undamaged copy, so that the message can come only from the change made in
        // this round.
        std::vector<u8> image = good;
        if (c.byte)
            image[c.at] = static_cast<u8>(c.value);
        else
            storeBe32(image.data() + c.at, c.value);
        EXPECT_EQ(interpretLoadProgramImage("bad.int", image), nullptr) << c.message;
        EXPECT_TRUE(debugHas(c.message)) << c.message;
    }
    // A damaged file started by a program ends that program.
    std::vector<u8> image = good;
    // 40 bytes are fewer than the 42 of start-up code, so the loader refuses the file; the error
    // then falls on the program that executed callstart.
    image.resize(40);
    dir.write("broken.int", image);
    ScriptProgram* p = start(".main\npush \"broken.int\"\ncallstart\n.end\n");
    EXPECT_TRUE(p->flags & kProgFailed);
    EXPECT_TRUE(debugHas("Invalid script program broken.int"));
}

TEST_F(ScriptTest, EveryDamagedByteIsSurvived) {
    // Critical mode could make a damaged loop endless; the budget bounds
    // everything else.
    const OpcodeHandler noop = [](ScriptProgram*) {};
    // The handlers are replaced before the damaged images run, so that neither opcode can switch
    // the budget off.
    interpretRegisterOperation(0x8002, "critical_start", noop);
    interpretRegisterOperation(0x804A, "critical_start", noop);
    const std::vector<u8> good = assembleOk(kSample);
    devices->clock.setAutoAdvance(7);
    int loaded = 0;
    for (size_t i = 0; i < good.size(); ++i) {
        // Three changes per byte: all bits set, all clear, and the lowest bit flipped. The last
        // gives a near miss, such as a neighbouring opcode or an address off by one.
        for (u8 value : {u8(0xFF), u8(0x00), u8(good[i] ^ 0x01)}) {
            std::vector<u8> image = good;
            image[i] = value;
            ScriptProgram* p = interpretLoadProgramImage("fuzz.int", image);
            // Being refused by the loader is a good outcome too; only images that load are run.
            if (!p) continue;
            ++loaded;
            // The flags of a procedure entry can also ask for critical mode, and damage may set
            // that bit, so it is cleared here as well as in the opcodes.
            for (u32 k = 0; k < p->procedureCount; ++k)
                interpretSetProcFlags(p, k, interpretProcFlags(p, k) & ~kProcCritical);
            interpretAddProgram(p);
            for (int f = 0; f < 30; ++f) {
                // Thirty rounds of 40 instructions bound a damaged loop at 1200 in these slices.
                // The clock moves on as it is read, so waits and timed calls can come due in
                // between.
                interpretRun(p, 40);
                interpretRunDueCalls();
            }
            interpretRemoveAllPrograms();
        }
    }
    // Without this check the test would also pass if the loader refused nearly everything and no
    // damaged code ever ran.
    EXPECT_GT(loaded, 100);
}

struct BadCase {
    const char* code;
    const char* message;
};

// Addresses, opcodes, types and string offsets appear in hexadecimal in the messages: 99999 is
// 1869f, 12345 is 3039 and 5000 is 1388. Slots and procedure indices appear in decimal.
const BadCase kBadCases[] = {
    {"push 5\nfetch", "No frame slots for fetch"},
    {"push 1\ninvoke one", "Invalid frame slot 3 given to fetch"},
    {"push 7\npush 1\nstore_global", "Invalid global slot 1 given to store_global"},
    {"push 99999\njmp", "Invalid address 1869f given to jmp"},
    {"push 1.5\njmp", "Invalid type given to jmp, a001"},
    {"push 99999\npush 0\njz", "Invalid address 1869f given to jz"},
    {"word 0x1234", "Bad opcode 1234 4 4660."},
    {"op 0x80A3", "Undefined opcode 80a3."},
    {"word 0x83FF", "Undefined opcode 83ff."},
    {"push 42\ncall", "Invalid procedure index 42"},
    {"push 1.0\ncall", "Invalid address given to call"},
    {"word 0x9801\nlong 12345", "Invalid string reference 3039"},
    {"word 0x9001\nlong 5000\npush 1\nadd", "Invalid string constant offset 1388"},
    {"push 0\npush 77\npush 0\nrestore_state", "Invalid wait routine 77 restored"},
    {"push 3\nfetch_external", "Invalid identifier 3 given to fetch_external"},
    {"pop_to_base", "Invalid frame base -1 for pop_to_base"},
    {"push 1000\npush_base", "Invalid frame size 1000 given to push_base"},
    {"push 1.0\ndump", "Invalid type given to dump, a001"},
    {"push 1.0\nto_return\npop_base", "Invalid type given to pop_base: a001"},
    {"push 99999\nconditional_call one", "Invalid address given to conditional call"},
    {"push 1\nlookup_string_proc", "Wrong type given to lookup_string_proc\n"},
    {"push \"none\"\nlookup_string_proc", "Couldn't find string procedure none\n"},
    {"push 1\ncallstart", "Invalid type given to callstart"},
    {"push 1\nspawn", "Invalid type given to spawn"},
    {"push 1\nfork", "couldn't fork script ''"},
    {"push 1.0\nwait", "Invalid type given to wait\n"},
    {"push 1.0\ntimed_call one", "Invalid time given to call"},
    {"push 1\npush 1.0\ntimed_call", "Invalid procedure type given to call"},
    {"push 1.0\nfetch_proc_address", "Invalid type given to fetch_proc_address, a001"},
    {"push 1\npush 2\npush one\nswap\ncheck_arg_count", "Wrong number of args to procedure one\n"},
    {"push 99\nexport_proc one", "Error exporting procedure"},
};

class BadValueTest : public ScriptTest, public testing::WithParamInterface<BadCase> {};

TEST_P(BadValueTest, EndsOnlyTheFailingProgram) {
    const BadCase& c = GetParam();
    ScriptProgram* healthy = start(".main\nloop:\npush 1\ntrace\ngoto loop\n.end\n", "ok.int");
    // This case needs another program that has already exported a procedure called one, so that
    // the name is taken when the failing program exports its own.
    if (std::string(c.message) == "Error exporting procedure")
        start(".proc one(x)\nret 0\n.end\n.main\nexport one\n.end\n", "other.int");
    // The procedure has one argument and no locals, so its fetch of slot 3 lies outside the frame.
    // The code of the row goes into main, followed by a trace that a failed program must not
    // reach.
    ScriptProgram* p = start(std::string(".proc one(x)\npush 3\nfetch\nret\n.end\n.main\n") +
                                 c.code + "\npush \"not reached\"\ntrace\n.end\n",
                             "bad.int");
    EXPECT_EQ(p->flags & (kProgFinished | kProgFailed), kProgFinished | kProgFailed) << c.code;
    EXPECT_TRUE(debugHas(std::string("Error during execution: ") + c.message)) << debugText();
    EXPECT_TRUE(debugHas("Current script: bad.int, procedure "));
    // Clearing here makes the checks below depend on the two frames that follow, in which the
    // healthy program must still trace.
    traces().clear();
    frames(2);
    EXPECT_EQ(std::count(traces().begin(), traces().end(), "s:not reached"), 0);
    EXPECT_FALSE(traces().empty());
    EXPECT_FALSE(healthy->flags & kProgFailed);
}

INSTANTIATE_TEST_SUITE_P(Values, BadValueTest, testing::ValuesIn(kBadCases));

TEST_F(ScriptTest, ProgramCounterMayNotLeaveTheImage) {
    // Start-up code that jumps to a last no-op; the next fetch is past the end.
    ByteWriter w;
    w.be16(kTagInt);
    // The jump target is 54: the 42 start-up bytes plus three zero words of four bytes for the
    // count and the two block lengths. The last no-op stands there, and the next fetch is at 56,
    // which is 38 in hexadecimal.
    w.be32(54);
    w.be16(0x8004);
    while (w.size() < 42) w.be16(0x8000);
    w.be32(0);
    w.be32(0);
    w.be32(0);
    w.be16(0x8000);
    ScriptProgram* p = interpretLoadProgramImage("short.int", w.data());
    ASSERT_NE(p, nullptr);
    interpretAddProgram(p);
    interpretRun(p, 50);
    EXPECT_TRUE(p->flags & kProgFailed);
    EXPECT_TRUE(debugHas("Program counter 38 outside the program"));
    // The image has no procedures, so the report finds no name for the address and prints its
    // substitute text.
    EXPECT_TRUE(debugHas("procedure <couldn't find proc>"));
}

TEST_F(ScriptTest, ErrorOutsideAProgramOnlyReports) {
    interpretError("nothing running %d", 5);
    EXPECT_TRUE(debugHas("Error during execution: nothing running 5\nNo current script"));
}

TEST_F(ScriptTest, ErrorReportGoesToTheErrorWindow) {
    // Lambdas used as plain function hooks cannot capture, so what they record is static. Statics
    // outlive the test, hence the reset before use.
    static std::string shown;
    static int palette = 0;
    shown.clear();
    palette = 0;
    interpretSetErrorHooks([] { ++palette; },
                           [](const char* t) {
                               shown += t;
                               return 1;
                           });
    start(".main\npush 1\npush 0\nmod\n.end\n");
    // One error prepares the palette once, even though the report may reach the window in several
    // pieces, which the second hook joins together.
    EXPECT_EQ(palette, 1);
    EXPECT_NE(shown.find("Error during execution: Division (MOD) by zero\n"), std::string::npos);
    // The window stays the output routine afterwards.
    interpretPrintf("later %d", 1);
    EXPECT_NE(shown.find("later 1"), std::string::npos);
}

}  // namespace

}  // namespace scripttest

// The script library's machinery: every operation word named, stand-ins
// and empty words, start-up and shutdown through the game's hooks, key
// bindings and the program-exit routines.
#include "script_fixture.h"

#include "script/intargs.h"
#include "script/intlib.h"
#include "script/intnames.h"
#include "script/intship.h"
#include "script/nevs.h"

namespace scripttest {

namespace {

// The words the fixture's test operations take over.
bool fixtureWord(u16 word) { return word >= 0x8180 && word <= 0x8185; }

// These ten words lie inside the library's range, 0x804C to 0x8194, yet carry no operation. Giving
// one of them a name fails the name test below, so it has to leave this list in the same change.
constexpr u16 kEmptyWords[] = {0x807D, 0x807E, 0x80A3, 0x80B8, 0x80B9,
                               0x80BA, 0x80BB, 0x80BC, 0x80BD, 0x818C};

class IntlibTest : public LibraryTest {
protected:
    // The message of the script error the program met, or "".
    std::string errorOf(const std::string& body) {
        // The search below takes the first error in the debug text, so output from an earlier body
        // in the same test has to go first.
        clearDebug();
        ScriptProgram* p = start(".main\n" + body + "\n.end\n");
        // A body that runs through gives the empty string, and so does a start that returns no
        // program.
        if (!p || !(p->flags & kProgFailed)) return "";
        const std::string text = debugText();
        const std::string prefix = "Error during execution: ";
        const size_t from = text.find(prefix);
        // A failed program whose message is not in the text gives a question mark, so it cannot
        // pass for one that ran without error.
        if (from == std::string::npos) return "?";
        const size_t to = text.find("\nCurrent script", from);
        // If the closing text is not found, the count becomes larger than what is left, and substr
        // then returns everything up to the end.
        return text.substr(from + prefix.size(), to - from - prefix.size());
    }
};

TEST_F(IntlibTest, EveryWordHasItsNameAndTheUnusedOnesStayEmpty) {
    // The range 0x804C to 0x8194 holds 0x149 = 329 words. Less the ten in kEmptyWords, that leaves
    // 319 names.
    EXPECT_EQ(intlibOperationNames().size(), 319u);
    for (u16 word = 0x804C; word <= 0x8194; ++word) {
        // The fixture registers its own operations over these six words, so the interpreter's
        // names for them need not match the library's.
        if (fixtureWord(word)) continue;
        const char* expected = intlibOperationName(word);
        const char* name = interpretOpcodeName(word);
        // A word without a library name must have neither a name nor a routine in the interpreter.
        // An entry added to one table alone shows up here.
        if (!expected) {
            EXPECT_EQ(name, nullptr) << std::hex << word;
            EXPECT_FALSE(interpretOpcodeDefined(word)) << std::hex << word;
            continue;
        }
        ASSERT_NE(name, nullptr) << std::hex << word;
        EXPECT_STREQ(name, expected) << std::hex << word;
        EXPECT_TRUE(interpretOpcodeDefined(word)) << std::hex << word;
    }
    for (u16 word : kEmptyWords) EXPECT_EQ(intlibOperationName(word), nullptr) << std::hex << word;
    // A few from each end of the range, as the assembler sees them.
    EXPECT_EQ(interpretOpcodeWord("sayquit"), 0x804C);
    EXPECT_EQ(interpretOpcodeWord("tokenize"), 0x80A0);
    EXPECT_EQ(interpretOpcodeWord("createlib"), 0x80A1);
    EXPECT_EQ(interpretOpcodeWord("op_shipmainpower"), 0x80AE);
    EXPECT_EQ(interpretOpcodeWord("netIsHuman"), 0x8153);
    EXPECT_EQ(interpretOpcodeWord("shipenable"), 0x8194);
}

TEST_F(IntlibTest, OperationsNotBuiltRaiseTheirName) {
    EXPECT_EQ(errorOf("push 1\npush 2\nwarp"), "warp not built");
    EXPECT_EQ(errorOf("playmovie"), "playmovie not built");
    EXPECT_EQ(errorOf("netGetNumPlayers"), "netGetNumPlayers not built");
}

TEST_F(IntlibTest, EmptyWordsAreUndefinedOpcodes) {
    for (u16 word : kEmptyWords) {
        if (word == 0x818C) continue;  // not taken by the fixture either
        char expected[40];
        // The message prints the word as lower-case hex without a prefix: 0x807D gives "Undefined
        // opcode 807d."
        std::snprintf(expected, sizeof expected, "Undefined opcode %x.", word);
        // These words have no name to assemble, so the raw value is written into the program in
        // decimal, 32893 for 0x807D.
        EXPECT_EQ(errorOf("word " + std::to_string(word)), expected) << std::hex << word;
    }
}

// The hooks below capture nothing and report here instead. The list is emptied before start-up and
// again before shutdown, so each comparison sees one phase.
std::vector<std::string> g_hookSteps;

TEST_F(IntlibTest, StartsAndClosesThroughTheGamesHooksInOrder) {
    // Interpreter, library and named events all go back to nothing, so that the steps recorded
    // below come from this test's own hooks and not from the fixture's start-up.
    interpretReset();
    intlibReset();
    nevsReset();
    g_hookSteps.clear();
    IntlibGameHooks hooks;
    hooks.addInputFilter = [](IntlibInputFilter filter) {
        g_hookSteps.push_back(filter == intlibKeyDispatch ? "filter" : "other filter");
    };
    hooks.registerOperations = [] {
        g_hookSteps.push_back("operations");
        // Registered after the stand-ins: it sticks.
        interpretRegisterOperation(0x8062, "createwin", [](ScriptProgram* p) { opPushInt(p, 7); });
    };
    // nevs_find ends the process when its table was never made, so reaching "extra" shows that the
    // named events are set up before this hook runs.
    hooks.extraInit = [] { g_hookSteps.push_back(nevs_find("x") == nullptr ? "extra" : "extra?"); };
    hooks.dialogInit = [] { g_hookSteps.push_back("dialog"); };
    hooks.dialogClose = [] { g_hookSteps.push_back("dialog close"); };
    hooks.extraClose = [] { g_hookSteps.push_back("extra close"); };
    hooks.stopAllSounds = [] { g_hookSteps.push_back("sounds"); };
    intlibSetGameHooks(hooks);
    intlibInstall();
    // Keys are switched off beforehand so that the 1 read after interpretInit can only come from
    // start-up itself.
    intlibSetKeysEnabled(0);
    interpretInit();
    EXPECT_EQ(g_hookSteps, (std::vector<std::string>{"filter", "operations", "extra", "dialog"}));
    EXPECT_EQ(intlibKeysEnabled(), 1);
    EXPECT_STREQ(interpretOpcodeName(0x8062), "createwin");
    EXPECT_GE(intlibExitHookCount(), 1);  // the named events' routine

    g_hookSteps.clear();
    interpretClose();
    EXPECT_EQ(g_hookSteps, (std::vector<std::string>{"dialog close", "extra close", "sounds"}));
    // Closing empties the list of exit routines altogether, the named events' own routine
    // included.
    EXPECT_EQ(intlibExitHookCount(), 0);
}

// ---- Keys ----------------------------------------------------------------------

const char* const kKeyProgram = R"(
.proc onkey()
    push "key"
    trace
.end
.proc oncapture()
    push "capture"
    trace
.end
.main
    push 65
    push onkey
    addkey
.end
)";

TEST_F(IntlibTest, KeysReachTheirBindingsOnlyWhileSwitchedOn) {
    start(kKeyProgram);
    struct Case {
        const char* what;
        int key;
        int keysOn;
        int taken;
        size_t traced;
    };
    // A taken key is one the dispatcher reports as used; its procedure traces later, when a frame
    // runs. The last row is 321, which would turn into the bound key 65 if it were cut to eight
    // bits.
    const Case cases[] = {
        {"bound key", 65, 1, 1, 1},
        {"unbound key", 66, 1, 0, 0},
        {"keys off", 65, 0, 0, 0},
        {"no input", -1, 1, 0, 0},
        {"beyond the table", 256 + 65, 1, 0, 0},
    };
    for (const Case& c : cases) {
        traces().clear();
        intlibSetKeysEnabled(c.keysOn);
        EXPECT_EQ(intlibKeyDispatch(c.key), c.taken) << c.what;
        frames(1);
        EXPECT_EQ(traces().size(), c.traced) << c.what;
    }
}

TEST_F(IntlibTest, CaptureWithProcedureZeroSwallowsEveryKey) {
    start(kKeyProgram);
    start(".main\n    push -1\n    push 0\n    addkey\n.end\n", "capture.int");
    // Key 65 is bound by the first program, yet it traces nothing, so a capture comes before
    // ordinary bindings. 0 and 255 are the two ends of the key table.
    for (int key : {0, 65, 255}) EXPECT_EQ(intlibKeyDispatch(key), 1) << key;
    frames(2);
    EXPECT_TRUE(traces().empty());
}

TEST_F(IntlibTest, CaptureWithAProcedureRunsItForEveryKey) {
    ScriptProgram* p = start(std::string(kKeyProgram) + R"(
.proc setcapture()
    push -1
    push oncapture
    addkey
.end
)");
    // The capture is set by the time this call returns: the very next dispatch of 66, which has no
    // binding, is already taken.
    interpretCallProc(p, static_cast<u32>(interpretFindProc(p, "setcapture")), nullptr, 0);
    EXPECT_EQ(intlibKeyDispatch(65), 1);
    EXPECT_EQ(intlibKeyDispatch(66), 1);
    frames(6);
    EXPECT_EQ(traces(), (std::vector<std::string>{"s:capture", "s:capture"}));
}

TEST_F(IntlibTest, KeyOperationsCheckTheirArguments) {
    struct Case {
        const char* body;
        const char* error;
    };
    // Keys run from -1, the capture, to 255; -2 and 256 are the first values refused on either
    // side. Arguments are numbered in the order they are pushed, so the key is 1 and the procedure
    // 2.
    const Case cases[] = {
        {"push 256\npush 1\naddkey", "Key out of range"},
        {"push -2\npush 1\naddkey", "Key out of range"},
        {"push 5\npush 1.0\naddkey", "Invalid arg 2 given to addkey"},
        {"push \"a\"\npush 1\naddkey", "Invalid arg 1 given to addkey"},
        {"push 255\npush 1\naddkey", ""},
        {"push -1\npush 0\naddkey", ""},
        {"push 300\ndeletekey", "Key out of range"},
        {"push 2.0\ndeletekey", "Invalid arg 1 given to deletekey"},
        {"push -1\ndeletekey", ""},
        {"push 0\ndeletekey", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(errorOf(c.body), c.error) << c.body;
}

TEST_F(IntlibTest, DeletedAndExitedBindingsAreFree) {
    ScriptProgram* p = start(std::string(kKeyProgram) + R"(
.proc unbind()
    push 65
    deletekey
.end
)");
    interpretCallProc(p, static_cast<u32>(interpretFindProc(p, "unbind")), nullptr, 0);
    EXPECT_EQ(intlibKeyDispatch(65), 0);

    // A second program binds 65 again after the first gave it up, and a third puts a capture over
    // both.
    ScriptProgram* q = start(kKeyProgram);
    ScriptProgram* capture =
        start(".main\n    push -1\n    push 0\n    addkey\n.end\n", "capture.int");
    interpretRemoveProgram(capture);
    EXPECT_EQ(intlibKeyDispatch(66), 0);  // the capture went with its program
    EXPECT_EQ(intlibKeyDispatch(65), 1);
    interpretRemoveProgram(q);
    EXPECT_EQ(intlibKeyDispatch(65), 0);
}

// ---- Exit routines ---------------------------------------------------------------

std::vector<std::string> g_exits;
void exitA(ScriptProgram*) { g_exits.push_back("A"); }
void exitB(ScriptProgram*) { g_exits.push_back("B"); }
void exitC(ScriptProgram*) { g_exits.push_back("C"); }
// Asks for key 65, which kKeyProgram bound, while that program is being removed. A binding still
// in place would change the recorded text and fail the comparison.
void exitD(ScriptProgram*) {
    // Keys are cleared before the routines run.
    g_exits.push_back(intlibKeyDispatch(65) == 0 ? "D" : "D with keys");
}

TEST_F(IntlibTest, ExitRoutinesReuseFreedSlotsAndRunInArrayOrder) {
    // Other routines, such as the named events' own, may be listed already, so positions are
    // counted from here.
    const int base = intlibExitHookCount();
    intlibAddExitHook(exitA);
    intlibAddExitHook(exitB);
    intlibAddExitHook(exitC);
    intlibRemoveExitHook(exitB);
    // Removing a routine that is no longer listed changes nothing.
    intlibRemoveExitHook(exitB);
    // The count is of slots, not of live routines: the freed one in the middle stays as a null
    // entry and keeps C at base + 2.
    EXPECT_EQ(intlibExitHookCount(), base + 3);
    EXPECT_EQ(intlibExitHook(base + 1), nullptr);
    EXPECT_EQ(intlibExitHook(base + 2), exitC);
    intlibAddExitHook(exitD);
    EXPECT_EQ(intlibExitHook(base + 1), exitD);
    EXPECT_EQ(intlibExitHookCount(), base + 3);

    g_exits.clear();
    ScriptProgram* p = start(kKeyProgram);
    interpretRemoveProgram(p);
    // D was added last but took B's slot, so it runs before C. Nothing may rely on routines
    // running in the order they were added.
    EXPECT_EQ(g_exits, (std::vector<std::string>{"A", "D", "C"}));
}

}  // namespace

}  // namespace scripttest

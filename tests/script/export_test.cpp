// Exported variables and procedures, and saved games.
#include "script_fixture.h"

#include <cstring>

#include "krx/core/bytes.h"
#include "script/export.h"

namespace scripttest {

namespace {

// The table's hash, written out again here so the test does not take the
// slot numbers from the code under test.
u32 homeSlot(const char* name) {
    // Both uses of h on the right read the value before this character. For "p0" the steps are
    // 112, then 9 * 112 + 48 = 1056, and 1056 % 1013 gives slot 43. The term h >> 29 feeds the top
    // three bits back in, and stays 0 while h is below 2^29, as it does for names this short.
    u32 h = 0;
    for (const char* c = name; *c; ++c)
        h = 9 * h + static_cast<u8>(std::tolower(static_cast<unsigned char>(*c))) + (h >> 29);
    return h % 1013;
}

// Three programs share one variable, each spelling its name differently. m1 exports it and stores
// an integer, m2 reads it and overwrites it with a string, and m3 reads that string. The value and
// its tag must therefore both live in the export table and not in the program that set them.
TEST_F(ScriptTest, ExportedVariablesAreFoundWithoutRegardToCase) {
    start(R"(
.extvar Score
.main
    export_var Score
    push 5
    set Score
.end
)",
          "m1.int");
    u16 tag;
    u32 value;
    ASSERT_EQ(exportGetVariable("SCORE", &tag, &value), 1);
    EXPECT_EQ(tag, kTagInt);
    EXPECT_EQ(value, 5u);
    // The trace comes before the set, so it shows the integer left by m1. The set then goes
    // through yet another spelling and changes the type from integer to string.
    start(".extvar score\n.main\nget score\ntrace\npush \"text\"\nset sCoRe\n.end\n", "m2.int");
    EXPECT_EQ(traces(), std::vector<std::string>{"i:5"});
    const char* text = nullptr;
    ASSERT_EQ(exportGetVariable("score", &tag, &value, &text), 1);
    EXPECT_EQ(tag, kTagHeapString);
    EXPECT_STREQ(text, "text");
    // m3 reads a text that m2 stored, so the text has to be usable outside m2's own string heap.
    // Taking back() looks at the newest trace and leaves m2's "i:5" out of the comparison.
    start(".extvar SCORE\n.main\nget SCORE\ntrace\n.end\n", "m3.int");
    EXPECT_EQ(traces().back(), "h:text");
}

// A second program that exports a taken name is marked as failed, and the value 9 stays as the
// owner left it. Merely using a name that nobody exported fails the program as well.
TEST_F(ScriptTest, AVariableBelongsToItsFirstOwner) {
    start(".extvar Score\n.main\nexport_var Score\npush 9\nset Score\n.end\n", "m1.int");
    ScriptProgram* b = start(".extvar score\n.main\nexport_var score\n.end\n", "other.int");
    EXPECT_TRUE(b->flags & kProgFailed);
    EXPECT_TRUE(debugHas("External variable score already exists"));
    u16 tag;
    u32 value;
    exportGetVariable("Score", &tag, &value);
    EXPECT_EQ(value, 9u);
    // The owner may define it again (back to 0); names compare without case.
    start(".extvar Score\n.main\nexport_var Score\n.end\n", "M1.INT");
    exportGetVariable("Score", &tag, &value);
    EXPECT_EQ(value, 0u);
    ScriptProgram* c = start(".extvar nothere\n.main\nget nothere\n.end\n", "c.int");
    EXPECT_TRUE(c->flags & kProgFailed);
    EXPECT_TRUE(debugHas("External variable nothere does not exist\n"));
}

TEST_F(ScriptTest, ProcedureOfAnExitedProgramIsGoneButChainsStillWork) {
    // Two names with the same home slot: the second is stored further on.
    std::string first = "p0", second;
    // Searches p1, p2 and so on until a name shares the slot of "p0". By the hash above this ends
    // at "p156": 112, 1057, 9566, 86148, and 86148 % 1013 is 43 again.
    for (int i = 1; second.empty(); ++i) {
        std::string n = "p" + std::to_string(i);
        if (homeSlot(n.c_str()) == homeSlot(first.c_str())) second = n;
    }
    // a exports its procedure and then waits, so it is still loaded when b exports the colliding
    // name. This order puts a's entry in the home slot and forces b's entry further along.
    ScriptProgram* a = start(".proc " + first + "()\nret 1\n.end\n.main\nexport " + first +
                                 "\npush 10\nwait\nexit\n.end\n",
                             "a.int");
    ScriptProgram* b =
        start(".proc " + second + "()\nret 2\n.end\n.main\nexport " + second + "\n.end\n", "b.int");
    // count starts at 9 so that the check for 0 parameters shows that the lookup really wrote to
    // it.
    u32 address = 0, count = 9;
    EXPECT_EQ(exportFindProcedure(first.c_str(), &address, &count), a);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(exportFindProcedure(second.c_str(), &address, &count), b);
    frames(3);  // a exits and is removed
    EXPECT_EQ(exportFindProcedure(first.c_str(), &address, &count), nullptr);
    // The search for b's name starts at the slot a has just given up. If it stopped there as at a
    // slot never used, b's procedure would be lost, although its entry is intact.
    EXPECT_EQ(exportFindProcedure(second.c_str(), &address, &count), b);
    EXPECT_EQ(address, interpretProcAddress(b, 1));
    // Another program may not take a name that b exports.
    ScriptProgram* c =
        start(".proc " + second + "()\nret 3\n.end\n.main\nexport " + second + "\n.end\n", "c.int");
    EXPECT_TRUE(c->flags & kProgFailed);
    EXPECT_TRUE(debugHas("Error exporting procedure " + second));
}

// Two integer variables with 5-character names and 6-character owners.
std::vector<u8> expectedSave() {
    struct Rec {
        const char* name;
        const char* owner;
        u32 value;
    };
    // 0xFFFFFFFE is -2 as an unsigned 32-bit number, matching the "push -2" of the script that the
    // save test runs.
    std::vector<Rec> recs = {{"Alpha", "m1.int", 7}, {"Bravo", "m2.int", 0xFFFFFFFE}};
    // Records are expected in slot order, not in the order of definition. "Alpha" hashes to 959
    // and "Bravo" to 689, so the swap happens and Bravo is written first.
    if (homeSlot("Bravo") < homeSlot("Alpha")) std::swap(recs[0], recs[1]);
    ByteWriter w;
    // The layout is a 32-bit record count, then per record the slot, a 16-bit tag, the value, and
    // the name and owner, each behind its length. Lengths count the closing zero, so five letters
    // give 6 and six give 7. A record takes 4 + 2 + 4 + 4 + 6 + 4 + 7 = 31 bytes, and the whole
    // save 4 + 2 * 31 = 66.
    w.le32(2);
    for (const Rec& r : recs) {
        w.le32(homeSlot(r.name));
        w.le16(0xC001);
        w.le32(r.value);
        w.le32(6);
        w.bytes(r.name, 6);
        w.le32(7);
        w.bytes(r.owner, 7);
    }
    return w.data();
}

TEST_F(ScriptTest, SavedGameIsWrittenByteForByteAndLoadsBack) {
    // With different home slots neither variable is pushed further along, so the slot written to
    // the save equals homeSlot of its name. With a collision the expected bytes would no longer
    // hold.
    ASSERT_NE(homeSlot("Alpha"), homeSlot("Bravo"));
    start(".extvar Alpha\n.main\nexport_var Alpha\npush 7\nset Alpha\n.end\n", "m1.int");
    start(".extvar Bravo\n.main\nexport_var Bravo\npush -2\nset Bravo\n.end\n", "m2.int");
    const std::vector<u8> bytes = exportSaveBytes();
    EXPECT_EQ(bytes.size(), 66u);
    EXPECT_EQ(bytes, expectedSave());

    const std::vector<std::string> before = exportListVariables();
    EXPECT_EQ(before.size(), 2u);
    exportReset();
    EXPECT_TRUE(exportListVariables().empty());
    EXPECT_EQ(exportLoadBytes(bytes), 2);
    EXPECT_EQ(exportListVariables(), before);
    // The second load meets a table that already holds both names. It still reports 2 records, but
    // must update the variables in place and not add them twice.
    EXPECT_EQ(exportLoadBytes(bytes), 2);
    EXPECT_EQ(exportListVariables(), before);
    EXPECT_EQ(exportSaveBytes(), bytes);
    u16 tag;
    u32 value;
    exportGetVariable("bravo", &tag, &value);
    EXPECT_EQ(static_cast<i32>(value), -2);
}

// A load merges into the table and does not replace it. Alpha exists under another owner, Bravo is
// new and takes the owner from the save, and Other is absent from the save and must survive with
// its text.
TEST_F(ScriptTest, LoadingKeepsOtherVariablesAndOwners) {
    start(".extvar Alpha\n.main\nexport_var Alpha\npush 1\nset Alpha\n.end\n", "mine.int");
    exportDefineVariable("x.int", "Other");
    exportSetVariableC("Other", kTagString, 0, "keep");
    exportLoadBytes(expectedSave());
    const ExportVar* alpha = exportFindVariable("alpha");
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->owner, "mine.int");  // owned by another program: keeps its owner
    EXPECT_EQ(alpha->value, 7u);          // but takes the value
    EXPECT_EQ(exportFindVariable("Bravo")->owner, "m2.int");
    const char* text;
    u16 tag;
    u32 value;
    exportGetVariable("Other", &tag, &value, &text);
    EXPECT_STREQ(text, "keep");
}

int g_polls = 0;
void countPoll() { ++g_polls; }

// The loader polls once for every record it starts, a damaged last record
// included, and not at all without a hook.
TEST_F(ScriptTest, LoadingPollsOncePerRecord) {
    g_polls = 0;
    exportSetLoadPollHook(countPoll);
    EXPECT_EQ(exportLoadBytes(expectedSave()), 2);
    EXPECT_EQ(g_polls, 2);
    const std::vector<u8> save = expectedSave();
    // Three bytes are missing from the owner of the second record. The poll comes before the
    // record is read, so this load adds two polls to the earlier two although only one record
    // counts as loaded.
    std::vector<u8> cut(save.begin(), save.end() - 3);  // the second record broken
    EXPECT_EQ(exportLoadBytes(cut), 1);
    EXPECT_EQ(g_polls, 4);
    // Without the hook a full load still works and the count stays at 4. Clearing it here also
    // keeps countPoll from being called by loads in later tests.
    exportSetLoadPollHook(nullptr);
    EXPECT_EQ(exportLoadBytes(expectedSave()), 2);
    EXPECT_EQ(g_polls, 4);
}

TEST_F(ScriptTest, DamagedSavedGamesEndTheirRecordsEarly) {
    exportDefineVariable("o.int", "Text");
    exportSetVariableC("Text", kTagString, 0, "a string value");
    exportDefineVariable("o.int", "Num");
    exportSetVariableC("Num", kTagFloat, 0x3FC00000, nullptr);
    const std::vector<u8> good = exportSaveBytes();
    // Tries every proper prefix of the save, from no bytes to all but the last. Whatever byte is
    // missing, at least the last record is incomplete, so the result must stay below 2. The reset
    // keeps one prefix's variables from mixing with the next.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        exportReset();
        std::vector<u8> part(good.begin(), good.begin() + static_cast<long>(cut));
        EXPECT_LT(exportLoadBytes(part), 2) << cut;
    }
    // Lengths that point past the end, and a name too long for its field.
    ByteWriter w;
    // The count promises three records. The first is whole, with a name of 60 letters; the second
    // is a string whose length reaches far past the end; the third is absent. Loading must stop at
    // the second and keep the first.
    w.le32(3);
    w.le32(0);
    w.le16(kTagInt);
    w.le32(1);
    const std::string longName(60, 'n');
    w.le32(static_cast<u32>(longName.size() + 1));
    w.text(longName);
    w.u8v(0);
    w.le32(2);
    w.text("o");
    w.u8v(0);
    w.le32(0);
    w.le16(kTagHeapString);
    w.le32(0xFFFFFF00);
    exportReset();
    EXPECT_EQ(exportLoadBytes(w.data()), 1);
    const std::vector<std::string> list = exportListVariables();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], std::string(31, 'n') + ":INT:1");
    // The stored name has 31 letters, yet the full 60-letter name must find it, so lookup has to
    // disregard the same excess letters that storing cuts off.
    EXPECT_NE(exportFindVariable(longName.c_str()), nullptr);
}

// An integer record of a saved game.
void writeRecord(ByteWriter& w, const std::string& name, u32 value) {
    // The slot is 0 in each record made here, whatever the name. Several such records must still
    // load as separate variables, so the loader has to place them by name.
    w.le32(0);
    w.le16(kTagInt);
    w.le32(value);
    w.le32(static_cast<u32>(name.size() + 1));
    w.text(name);
    w.u8v(0);
    w.le32(6);
    w.text("o.int");
    w.u8v(0);
}

// A load stores every record or none: each new name needs a free slot of
// the table (names without regard to case and cut to 31 characters, a
// name the table holds needing none) and every record a name.
TEST_F(ScriptTest, ALoadStoresEveryRecordOrNone) {
    const std::string cut(31, 'n');
    struct Case {
        const char* what;
        int filled;  // variables "v0", "v1", ... defined before the load
        std::vector<std::string> names;
        int loaded;  // exportLoadBytes' result, -1 for a refusal
    };
    // The result counts records, not variables: "Name", "NAME" and "name" give 3 but need a single
    // free slot. A refusal gives -1 even when some of the records would have fitted.
    const Case cases[] = {
        {"room for every new name", kExportSlots - 3, {"a", "b", "c"}, 3},
        {"one new name more than the room", kExportSlots - 2, {"a", "b", "c"}, -1},
        {"a name the full table holds", kExportSlots, {"V5", "v7"}, 2},
        {"a new name beside it", kExportSlots, {"v5", "new"}, -1},
        {"names differing in case take one slot", kExportSlots - 1, {"Name", "NAME", "name"}, 3},
        {"names alike in 31 characters take one slot", kExportSlots - 1, {cut + "a", cut + "b"}, 2},
        {"an empty table", 0, {"a"}, 1},
        {"a record without a name", 0, {"a", ""}, -1},
    };
    for (const Case& c : cases) {
        exportReset();
        for (int i = 0; i < c.filled; ++i)
            exportDefineVariable("o.int", ("v" + std::to_string(i)).c_str());
        ByteWriter w;
        w.le32(static_cast<u32>(c.names.size()));
        for (const std::string& name : c.names) writeRecord(w, name, 9);
        // Taken after the table is filled, so a refused load can be compared with exactly what was
        // there before. The debug text is cleared next, so that a message found afterwards comes
        // from this load and not from an earlier case.
        const std::vector<std::string> before = exportListVariables();
        clearDebug();
        EXPECT_EQ(exportLoadBytes(w.data()), c.loaded) << c.what;
        if (c.loaded < 0) {
            EXPECT_EQ(exportListVariables(), before) << c.what << ": nothing changed";
            EXPECT_TRUE(debugHas("The saved variables are not loaded: ")) << c.what;
            continue;
        }
        u16 tag;
        u32 value = 0;
        // Checks the last name, which for names sharing one slot also shows that the variable can
        // be found by the spelling that came last.
        EXPECT_EQ(exportGetVariable(c.names.back().c_str(), &tag, &value), 1) << c.what;
        EXPECT_EQ(value, 9u) << c.what;
    }
}

TEST_F(ScriptTest, ListingShowsEveryVariableWithItsType) {
    exportDefineVariable("o.int", "i");
    exportSetVariableC("i", kTagInt, static_cast<u32>(-3));
    exportDefineVariable("o.int", "f");
    exportSetVariableC("f", kTagFloat, 0x3FC00000);
    exportDefineVariable("o.int", "s");
    exportSetVariableC("s", kTagHeapString, 0, "hi");
    exportDefineVariable("o.int", "u");
    // 0x1234 is no known tag, so the listing falls back to showing it in decimal, 4660, followed
    // by the raw value.
    exportSetVariableC("u", 0x1234, 5);
    std::vector<std::string> list = exportListVariables();
    // Sorting makes the comparison independent of the order in which the table lists its
    // variables.
    std::sort(list.begin(), list.end());
    EXPECT_EQ(list, (std::vector<std::string>{"f:FLOAT:1.500000", "i:INT:-3", "s:STR:'hi'",
                                              "u:Unkn(4660):5"}));
    EXPECT_EQ(exportDefineVariable("o.int", ""), 1);
}

}  // namespace

}  // namespace scripttest

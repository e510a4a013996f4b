// The data operations: reference libraries and arrays (arguments to calls
// or errors), string-database texts, conversions, random numbers and the
// text seed, appending to and reading lines of files inside the game
// directory, saving and loading the exported variables, and the edited
// lines of the exported-variable editor.
#include "scriptops_fixture.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "game/scriptops/intdata.h"
#include "krx/core/bytes.h"
#include "krx/core/random.h"
#include "krx/files/harray.h"
#include "krx/files/strings.h"
#include "script/export.h"
#include "sdb/sdb_writer.h"
#include "shell/paths.h"
#include "shell/strmgr.h"
#include "station/library.h"

namespace scriptopstest {

namespace {

// The array elements' texts in the string pool, as the game keeps them.
int poolAdd(const char* text) { return strmgrAddString(text); }
const char* poolGet(int index) { return strmgrGetString(static_cast<i16>(index)); }
void poolRelease(int index) { strmgrFreeString(static_cast<i16>(index)); }
const ArrayStringPool kPool{poolAdd, poolGet, poolRelease};

class IntdataTest : public GameOpsTest {
protected:
    void SetUp() override {
        GameOpsTest::SetUp();
        arraySetStringPool(&kPool);
    }
};

// The library "stars" as the operations left it: missing, or the entry of
// its topic "Sol" (text|data|type).
std::string starsState() {
    if (libraryFind("stars") < 0) return "no library";
    const LibraryEntry* entry = libraryLookup("stars", "Sol");
    if (!entry) return "no Sol";
    return entry->text + "|" + (entry->hasData ? entry->data : "-") + "|" +
           std::to_string(entry->type);
}

struct Case {
    bool exists;  // "stars" exists before the call
    std::string body;
    std::string state;  // starsState() afterwards
    std::string error;  // the script error, "" for none
};

TEST_F(IntdataTest, LibraryArgumentsBecomeCallsOrErrors) {
    const std::string add = "push \"stars\"\npush \"Sol\"\npush \"A star\"\n";
    const Case cases[] = {
        {false, "push \"stars\"\ncreatelib", "no Sol", ""},
        {false, "push 3\ncreatelib", "no library", "Invalid type given to createlib"},
        {true, "push \"stars\"\ndeletelib", "no library", ""},
        {true, "push 3.0\ndeletelib", "no Sol", "Invalid type given to deletelib"},
        {true, add + "push \"sol.pcx\"\npush 2\naddlibentry", "A star|sol.pcx|2", ""},
        // Type 0 carries no data, so the data is not tested.
        {true, add + "push 5\npush 0\naddlibentry", "A star|-|0", ""},
        {true, add + "push 5\npush 1\naddlibentry", "no Sol", "Invalid data given to addlibentry"},
        {true, "push \"stars\"\npush \"Sol\"\npush 4\npush \"d\"\npush 1\naddlibentry", "no Sol",
         "Invalid text given to addlibentry"},
        {true, "push 1\npush 2\npush 3\npush \"d\"\npush 1\naddlibentry", "no Sol",
         "Invalid name given to addlibentry"},
        {true, add + "push 0\npush 0\naddlibentry\npush \"stars\"\npush \"Sol\"\ndeletelibentry",
         "no Sol", ""},
        {true, "push \"stars\"\npush 2\ndeletelibentry", "no Sol",
         "Invalid topic given to deletelibentry"},
    };
    for (const Case& c : cases) {
        libraryFreeAll();
        if (c.exists) {
            ASSERT_EQ(libraryCreate("stars"), 1);
        }
        EXPECT_EQ(errorOf(c.body), c.error) << c.body;
        EXPECT_EQ(starsState(), c.state) << c.body;
    }
}

TEST_F(IntdataTest, LibraryFailures) {
    ASSERT_EQ(libraryCreate("stars"), 1);
    EXPECT_EQ(errorOf("push \"stars\"\ncreatelib"), "Error creating library stars\n");
    EXPECT_EQ(errorOf("push \"moons\"\ndeletelib"), "");
    EXPECT_TRUE(debugHas("Error deleting library moons\n"));
    EXPECT_EQ(errorOf("push \"moons\"\npush \"Sol\"\npush \"t\"\npush 0\npush 0\naddlibentry"),
              "Error adding topic Sol to library moons");
}

TEST_F(IntdataTest, Arrays) {
    const struct {
        const char* body;
        const char* result;
    } cases[] = {
        {"arraynew", "i:0"},
        {"push 0\npush \"alpha\"\narrayadd", "i:0"},
        {"push 0\npush 3\narrayadd", "i:1"},  // an empty element, with a warning
        {"push 0\npush 0\narrayadd", "i:2"},
        {"push 0\narraygetnumelements", "i:3"},
        {"push 0\npush 0\narrayquery", "h:alpha"},
        {"push 0\npush 1\narrayquery", "i:0"},
        {"push 0\npush 9\narrayquery", "i:0"},
        {"push 0\npush 1\npush \"beta\"\narraysetelement\npush 0\npush 1\narrayquery", "h:beta"},
        {"push 0\npush 1\npush 0\narraysetelement\npush 0\npush 1\narrayquery", "i:0"},
        {"push 0\narrayclear\npush 0\narraygetnumelements", "i:0"},
        {"push 0\narrayfree\npush 0\narraygetnumelements", "i:-1"},
        {"arraynew\narrayfreeall\npush 0\narraygetnumelements", "i:-1"},
        {"push 0.0\npush \"a\"\narrayadd", "error: Invalid arg 1 passed to arrayadd."},
        {"push 0\npush 1.0\narrayadd", "error: Invalid arg 2 passed to arrayadd."},
        {"push \"a\"\npush 0\npush 0\narraysetelement",
         "error: Invalid arg1 passed to arraysetelement."},
        {"push 0\npush \"a\"\npush 0\narraysetelement",
         "error: Invalid arg2 passed to arraysetelement."},
        {"push 0\npush 0\npush 1.0\narraysetelement", "error: Invalid arg3 passed to arrayadd."},
        {"push 0\npush 1.0\narrayquery", "error: Invalid arg2 passed to arrayquery."},
        {"push \"a\"\narraygetnumelements", "error: Invalid arg1 passed to arraygetnumelements."},
        {"push \"a\"\narrayclear\npush 0", "error: Invalid arg1 passed to arrayclear."},
        {"push \"a\"\narrayfree\npush 0", "error: Invalid arg1 passed to arrayfree."},
    };
    for (const auto& c : cases) EXPECT_EQ(traced(c.body), c.result) << c.body;
    traced("arraynew\npush 5\narrayadd");
    EXPECT_TRUE(
        debugHas("Warning: arg2 passed to arrayadd too high, setting it to zero, old val 5\n"));
}

TEST_F(IntdataTest, TextsAndConversions) {
    std::string error;
    dir.write("missionen.SDB",
              sdbtool::writeStringDatabase({"zero", "Report to the bridge"}, &error));
    ASSERT_EQ(stringsInit(), 1);
    const struct {
        const char* body;
        const char* result;
    } cases[] = {
        {"push \"mission\"\npush 1\nstringsGet", "h:Report to the bridge"},
        {"push \"mission\"\npush 7\nstringsGet", "i:0"},
        {"push \"mission\"\npush \"1\"\nstringsGet",
         "error: Invalid arg 2 to stringsGet.  Must be an integer."},
        {"push 1\npush 1\nstringsGet", "error: Invalid arg 1 to stringsGet.  Must be a string."},
        {"push \"12ab\"\natoi", "i:12"},
        {"push \"  -42\"\natoi", "i:-42"},
        {"push \"99999999999\"\natoi", "i:2147483647"},
        {"push \"-99999999999\"\natoi", "i:-2147483648"},
        {"push \"x\"\natoi", "i:0"},
        {"push 5\natoi", "i:0"},
        {"push \"hello\"\nstrlen", "i:5"},
        {"push 3\nstrlen", "i:0"},
    };
    for (const auto& c : cases) EXPECT_EQ(traced(c.body), c.result) << c.body;
    traced("push \"mission\"\npush 7\nstringsGet");
    EXPECT_TRUE(debugHas("op_stringsGet: WARNING no string for entry 7 in database mission.\n"));
    traced("push 5\natoi");
    EXPECT_TRUE(debugHas("Error: invalid arg1 passed to atoi\n"));
    stringsExit();
}

TEST_F(IntdataTest, RandomNumbersAndSeeds) {
    for (int i = 0; i < 60; ++i) {
        const std::string r = traced("push 6\nop_random");
        const int v = std::stoi(r.substr(2));
        EXPECT_GE(v, 1);
        EXPECT_LE(v, 6);
    }
    EXPECT_EQ(traced("push 0\nop_random"), "error: op_random:  this isn't a valid choice (0).");
    EXPECT_EQ(traced("push 1.0\nop_random"), "error: Invalid arg given to op_random.");
    EXPECT_EQ(errorOf("push 1.0\nsrand"), "Invalid arg type given to srand");

    // srand with a number, and with a text: the same draws as their seeds.
    const auto drawsAfter = [&](const std::string& body) {
        EXPECT_EQ(errorOf(body), "") << body;
        return std::vector<int>{randomNext(), randomNext(), randomNext()};
    };
    const auto drawsOfSeed = [](u32 seed) {
        randomSeed(seed);
        return std::vector<int>{randomNext(), randomNext(), randomNext()};
    };
    EXPECT_EQ(drawsAfter("push 77\nsrand"), drawsOfSeed(77));
    EXPECT_EQ(drawsAfter("push \"abc\"\nsrand"), drawsOfSeed(13368));

    const struct {
        const char* text;
        u32 seed;
    } seeds[] = {
        {"abc", 13368},  // one base-36 number
        {"", 0},
        {"a-b", 10 + '-' + 11 * 2},                    // the byte between, then the next place
        {"1  2", 1 + ' ' + 2 * 2},                     // white space before a number is skipped
        {"\xE9", 0xFFFFFFE9u},                         // a byte taken as signed
        {"-1.", static_cast<u32>(0xFFFFFFFFu + '.')},  // the sign wraps the number
    };
    for (const auto& s : seeds) EXPECT_EQ(intdataTextSeed(s.text), s.seed) << s.text;
    // A long text saturates the conversion: the halves' values decide.
    const double half = 2176782335.0;  // "zzzzzz" in base 36
    EXPECT_EQ(intdataTextSeed("zzzzzzzzzzzz"),
              static_cast<u32>(std::sqrt(half * 100.0) + std::sqrt(half * 1000.0)));
    const double saturated = 4294967295.0;
    EXPECT_EQ(intdataTextSeed("zzzzzzzzzzzzzzzzzzzzzzzzzzzzzz"),
              static_cast<u32>(std::sqrt(saturated * 100.0) + std::sqrt(saturated * 1000.0)));
}

TEST_F(IntdataTest, FilesAreAppendedAndReadInsideTheGameDirectory) {
    EXPECT_EQ(errorOf("push \"log.txt\"\npush \"abc\"\nfilewrite\npush \"log.txt\"\npush 12\n"
                      "filewrite"),
              "");
    EXPECT_EQ(testsupport::readText(dir.file("log.txt")), "abc12");
    EXPECT_EQ(errorOf("push \"..\\\\x.txt\"\npush \"a\"\nfilewrite"), "");
    EXPECT_TRUE(debugHas("Error opening ..\\x.txt for append.\n"));
    EXPECT_FALSE(
        std::filesystem::exists(std::filesystem::path(dir.path()).parent_path() / "x.txt"));
    EXPECT_EQ(errorOf("push 1\npush \"a\"\nfilewrite"), "Invalid arg 1 to filewrite.");
    EXPECT_EQ(errorOf("push \"log.txt\"\npush 1.0\nfilewrite"), "Invalid arg2 to filewrite.");

    dir.write("lines.txt", "first line\r\nKey\nvalue\nlast\n");
    const struct {
        const char* body;
        const char* result;
    } cases[] = {
        {"push \"lines.txt\"\npush 0\nreadlnfile", "h:first line"},
        {"push \"lines.txt\"\npush \"KEY\"\nreadlnfile", "h:value"},
        {"push \"lines.txt\"\npush \"last\"\nreadlnfile", "i:0"},  // no line after it
        {"push \"lines.txt\"\npush \"absent\"\nreadlnfile", "i:0"},
        {"push \"none.txt\"\npush 0\nreadlnfile", "i:0"},
        {"push \"lines.txt\"\npush 1.0\nreadlnfile",
         "error: Error invalid arg2 passed to readlnfile"},
        {"push 3\npush 0\nreadlnfile", "error: Error invalid arg1 passed to readlnfile"},
    };
    for (const auto& c : cases) EXPECT_EQ(traced(c.body), c.result) << c.body;
    traced("push \"none.txt\"\npush 0\nreadlnfile");
    EXPECT_TRUE(debugHas("Error unabled to open none.txt.\n"));
    traced("push \"lines.txt\"\npush \"last\"\nreadlnfile");
    EXPECT_TRUE(debugHas("buffer should be cleared\n"));

    // A blank line is a line: its end is stripped after the test for no
    // result, so it comes back as an empty text, not as 0.
    dir.write("blank.txt", "\nkey\n\nafter\n");
    EXPECT_EQ(traced("push \"blank.txt\"\npush 0\nreadlnfile"), "h:");
    EXPECT_EQ(traced("push \"blank.txt\"\npush \"key\"\nreadlnfile"), "h:");
    dir.write("empty.txt", "");
    EXPECT_EQ(traced("push \"empty.txt\"\npush 0\nreadlnfile"), "i:0");

    // A line longer than 254 bytes comes back in pieces of 254.
    dir.write("long.txt", std::string(300, 'x') + "\n");
    EXPECT_EQ(traced("push \"long.txt\"\npush 0\nreadlnfile"), "h:" + std::string(254, 'x'));
}

// The exported variables through the slot's file: saved byte for byte as
// the table gives them, loaded back, a missing file and a file whose
// records cannot all be stored each reported and changing nothing. The
// program is the main script, for whom a saved game may keep variables.
TEST_F(IntdataTest, ExportedVariablesAreSavedAndLoaded) {
    const std::string saved = slotPath(3);
    dir.mkdir(saved.substr(0, saved.find_last_of('/') + 1));
    const std::string source = R"(
.extvar Level
.main
    export_var Level
    push 7
    set Level
    push 3
    saveexports
    push 9
    set Level
    push 3
    loadexports
    get Level
    trace
    push 4
    loadexports
.end
)";
    writeProgram("main.int", source);
    ScriptProgram* p = start(source, "main.int");
    ASSERT_FALSE(p->flags & kProgFailed) << debugText();
    EXPECT_EQ(traces(), std::vector<std::string>{"i:7"});
    EXPECT_TRUE(debugHas("Error couldn't open "));
    EXPECT_TRUE(debugHas("saveg04.sav for read. op_loadexports\n"));
    const std::vector<u8> bytes = exportSaveBytes();
    EXPECT_EQ(testsupport::readFile(dir.file(saved)), bytes) << "the table's bytes";

    // A second record, without a name: nothing of the file is loaded.
    ByteWriter nameless;
    nameless.le32(0);  // its slot
    nameless.le16(kTagInt);
    nameless.le32(5);
    nameless.le32(1);  // the name: its NUL alone
    nameless.u8v(0);
    nameless.le32(2);
    nameless.text("o");
    nameless.u8v(0);
    std::vector<u8> damaged = bytes;
    damaged[0] = 2;  // the count's low byte
    damaged.insert(damaged.end(), nameless.data().begin(), nameless.data().end());
    dir.write(saved, std::string(damaged.begin(), damaged.end()));
    clearDebug();
    traces().clear();
    start(".extvar Level\n.main\npush 8\nset Level\npush 3\nloadexports\nget Level\ntrace\n.end\n");
    EXPECT_EQ(traces(), std::vector<std::string>{"i:8"});
    EXPECT_TRUE(debugHas("saveg03.sav, nothing is changed. op_loadexports\n")) << debugText();
    EXPECT_EQ(errorOf("push \"3\"\nsaveexports"), "Invalid arg1 passed saveexports.");
    EXPECT_EQ(errorOf("push 3.0\nloadexports"), "Invalid arg1 passed loadexports.");
}

TEST_F(IntdataTest, EditedExportLinesAreStoredByTheirTag) {
    ScriptProgram* p =
        start(".extvar A, B, C\n.main\nexport_var A\nexport_var B\nexport_var C\n.end\n");
    ASSERT_FALSE(p->flags & kProgFailed) << debugText();
    const auto value = [](const char* name) {
        u16 tag;
        u32 v;
        const char* text = nullptr;
        exportGetVariable(name, &tag, &v, &text);
        if ((tag & kTagMask) == kTagString) return std::string("s:") + (text ? text : "");
        return std::to_string(tag) + ":" + std::to_string(v);
    };
    EXPECT_EQ(intdataStoreExportLine("A:INT:-12"), 0);
    EXPECT_EQ(value("A"), std::to_string(kTagInt) + ":" + std::to_string(u32(-12)));
    EXPECT_EQ(intdataStoreExportLine("B:FLOAT:1.5"), 0);
    EXPECT_EQ(value("B"), std::to_string(kTagFloat) + ":" + std::to_string(0x3FC00000u));
    EXPECT_EQ(intdataStoreExportLine("C:STR:'two words'"), 0);
    EXPECT_EQ(value("C"), "s:two words");
    EXPECT_EQ(intdataStoreExportLine("C:STR:x"), 0);  // too short for its quotes: empty
    EXPECT_EQ(value("C"), "s:");
    EXPECT_NE(intdataStoreExportLine("C:BOOL:1"), 0);
    EXPECT_NE(intdataStoreExportLine("nocolons"), 0);
    EXPECT_NE(intdataStoreExportLine("Z:INT:1"), 0);  // no such variable
    EXPECT_TRUE(
        debugHas("Error op_doeditexports, sel_func: exportStoreVariableByTag returned 1\n"));
}

}  // namespace

}  // namespace scriptopstest

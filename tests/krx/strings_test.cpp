/*
 * Drives the string database reader through real .SDB files, from opening a database to fetching
 * one text by number, and checks return values and debug messages. The fixture builds the files in
 * a temporary directory with the sdbtool writer, so writer and reader are tested against each
 * other. The reader tests call stringsInit and then fetch through stringsGet, which opens a
 * database by name if it isn't open yet. The last test leaves the reader out and checks the
 * writer's listing parser and length limit.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/headless/headless.h"
#include "krx/core/bytes.h"
#include "krx/core/debug.h"
#include "krx/files/db.h"
#include "krx/files/strings.h"
#include "krx/input/keyboard.h"
#include "sdb/sdb_writer.h"
#include "support/debug_capture.h"
#include "support/reset_all.h"
#include "support/test_support.h"

namespace {

using testsupport::debugLog;

// Every database resolves into the "strings" directory.
const char* resolve(const char* name) {
    // Static because the caller gets a pointer into this string, which stays good until the next
    // call assigns a new path.
    static std::string path;
    path = std::string("strings\\") + name;
    return path.c_str();
}

class StringsTest : public testsupport::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        testsupport::captureDebugOutput();
        ASSERT_TRUE(host::process().setCurrentDirectory(tmp.path()));
        for (const char* db : {"zor_", "script", "ship", "comm"}) {
            writeDb(std::string(db) + "en",
                    {std::string(db) + " zero", "one", "two", "three", "four"});
        }
        // Fewer entries than the English files, so a test can tell a missing file from a missing
        // entry.
        writeDb("zor_fr", {"zero fr", "un"});
        writeDb("zor_ge", {"null"});
        ASSERT_GT(db_open_database(nullptr, nullptr, ""), 0);
        stringsSetResolveHook(resolve);
    }
    void writeDb(const std::string& base, const std::vector<std::string>& texts) {
        std::string error;
        std::vector<u8> bytes = sdbtool::writeStringDatabase(texts, &error);
        ASSERT_FALSE(bytes.empty()) << error;
        tmp.write("strings/" + base + ".SDB", bytes);
    }
    static std::string text(const char* p) { return p ? p : "(null)"; }
    testsupport::TempDir tmp;
};

TEST_F(StringsTest, FetchesEntriesAtAndPastTheEnds) {
    ASSERT_EQ(stringsInit(), 1);
    EXPECT_EQ(stringsInit(), 0);
    EXPECT_NE(debugLog().find("stringsInit:  FAILED.  Already inited.\n"), std::string::npos);
    // stringsInit has already opened these two, in slots 0 and 1; the upper-case name shows that
    // the lookup ignores case.
    EXPECT_EQ(stringsFindDatabase("ZOR_"), 0);
    EXPECT_EQ(stringsFindDatabase("script"), 1);
    EXPECT_EQ(text(stringsGet("zor_", 0)), "zor_ zero");
    EXPECT_EQ(text(stringsGet("zor_", 4)), "four");
    debugLog().clear();
    EXPECT_EQ(stringsGet("zor_", 5), nullptr);
    EXPECT_EQ(debugLog(), "stringsGet:  numEntries less than specified entry 5.\n");
    EXPECT_EQ(stringsGet("zor_", -1), nullptr);
    EXPECT_EQ(stringsGet("zor_", 0x7FFFFFFF), nullptr);
    EXPECT_EQ(stringsGet("nosuch", 0), nullptr);
    EXPECT_NE(debugLog().find("stringsOpen:  ERROR opening nosuch"), std::string::npos);
    EXPECT_EQ(stringsExit(), 1);
    EXPECT_EQ(stringsExit(), 0);
}

TEST_F(StringsTest, LanguagesFallBackToEnglish) {
    struct Case {
        int language;
        const char* zor0;
        const char* zor1;
        const char* script0;
    };
    // Languages 1 and 2 have their own zor_ file but no script file, so script comes from English.
    // The fallback works by file, not by entry: the language 2 file has one text, so entry 1 gives
    // null rather than the English "one".
    const Case cases[] = {
        {0, "zor_ zero", "one", "script zero"}, {1, "zero fr", "un", "script zero"},
        {2, "null", "(null)", "script zero"},   {3, "zor_ zero", "one", "script zero"},
        {4, "zor_ zero", "one", "script zero"},
    };
    for (const Case& c : cases) {
        stringsReset();
        // Set again after each reset and before stringsInit, which opens databases through it.
        stringsSetResolveHook(resolve);
        kb_set_layout(c.language);
        ASSERT_EQ(stringsInit(), 1);
        EXPECT_EQ(text(stringsGet("zor_", 0)), c.zor0) << c.language;
        EXPECT_EQ(text(stringsGet("zor_", 1)), c.zor1) << c.language;
        EXPECT_EQ(text(stringsGet("script", 0)), c.script0) << c.language;
    }
    EXPECT_STREQ(stringsMakeFileName("zor_", 2), "zor_ge.SDB");
    EXPECT_STREQ(stringsMakeFileName("zor_", 4), "zor_sp.SDB");
}

TEST_F(StringsTest, BuffersRotateAndSlotsCycle) {
    ASSERT_EQ(stringsInit(), 1);
    char* first = stringsGet("ship", 0);
    ASSERT_NE(first, nullptr);
    // These three fetches use the other buffers, so the first text is still whole after them: the
    // rotation is four buffers long.
    for (int i = 1; i <= 3; ++i) stringsGet("ship", i);
    EXPECT_STREQ(first, "ship zero");
    EXPECT_STREQ(stringsGet("ship", 4), "four");
    EXPECT_STREQ(first, "four");  // the fifth text reused the first buffer
    EXPECT_EQ(stringsFindDatabase("ship"), 2);
    EXPECT_NE(stringsGet("comm", 1), nullptr);
    EXPECT_EQ(stringsFindDatabase("comm"), 2);
    // kStringsSlots is the answer for a database that isn't open: comm took slot 2 from ship,
    // while slots 0 and 1 kept theirs.
    EXPECT_EQ(stringsFindDatabase("ship"), kStringsSlots);
    EXPECT_EQ(stringsFindDatabase("zor_"), 0);
    EXPECT_EQ(stringsFindDatabase("script"), 1);
    EXPECT_EQ(text(stringsGet("ship", 2)), "two");  // reopened into slot 2
    EXPECT_EQ(stringsClose(3), 0);
    EXPECT_EQ(stringsClose(2), 1);
}

TEST_F(StringsTest, DamagedFilesAreRefused) {
    ByteWriter w;
    // A header of 12 bytes and four offsets of 4 put entry 0 at 28. An entry is a length, which
    // counts the zero byte, and then the text: 28 + 4 + 2 = 34, and 34 + 4 = 38.
    w.text("SDBA");
    w.be32(1);
    w.be32(4);
    w.be32(28);          // entry 0: fine
    w.be32(34);          // entry 1: longer than a buffer
    w.be32(38);          // entry 2: no terminator
    w.be32(0x7FFFFFF0);  // entry 3: offset past the end
    w.be32(2);
    w.text("a");
    w.u8v(0);
    w.be32(5000);
    w.be32(3);
    w.text("abc");
    tmp.write("strings/brokenen.SDB", w.data());
    tmp.write("strings/shorten.SDB", "SDB");
    ByteWriter v;
    v.text("SDBA");
    v.be32(2);
    v.be32(0);
    tmp.write("strings/futureen.SDB", v.data());

    ASSERT_EQ(stringsInit(), 1);
    EXPECT_STREQ(stringsGet("broken", 0), "a");
    for (int e : {1, 2, 3}) EXPECT_EQ(stringsGet("broken", e), nullptr) << e;
    debugLog().clear();
    EXPECT_EQ(stringsOpen("short"), 0);
    EXPECT_EQ(debugLog(), "stringsOpen:  Invalid filetype for file short.\n");
    debugLog().clear();
    EXPECT_EQ(stringsOpen("future"), 0);
    EXPECT_EQ(debugLog(), "stringsOpen:  Invalid version (2) for file future.\n");
}

TEST_F(StringsTest, WriterParsesListings) {
    std::vector<std::string> texts;
    std::string error;
    ASSERT_TRUE(
        sdbtool::parseListing("# comment\r\n\n3=three\r\n0=zero\\n\\t\\\\\\x41\n", &texts, &error))
        << error;
    // Entries may come in any order, and the numbers skipped, 1 and 2 here, become empty texts.
    EXPECT_EQ(texts, (std::vector<std::string>{"zero\n\t\\A", "", "", "three"}));
    const std::string bad[] = {
        "x=1", "1", "1=a\n1=b", "2=\\q", "3=\\x0", "4=\\x00", "5=" + std::string(1024, 'a')};
    for (const std::string& b : bad) EXPECT_FALSE(sdbtool::parseListing(b, &texts, &error)) << b;
    // The limit is 1024 bytes with the terminator, so 1023 characters are the longest text.
    EXPECT_TRUE(sdbtool::writeStringDatabase({std::string(1024, 'a')}, &error).empty());
    EXPECT_FALSE(sdbtool::writeStringDatabase({std::string(1023, 'a')}, &error).empty());
}

}  // namespace

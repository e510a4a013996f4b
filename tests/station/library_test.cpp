// The reference libraries on index and topic files the tests write: index
// lines as a table (quotes, no colon, an empty file name), topic files as
// a table (types, data, cross-references, continued text, every error
// line), the language's file, added topics hiding disk ones, the one-entry
// cache, the names cut to 31 characters and the sorted topic list.
#include "station/library.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "krx/core/debug.h"
#include "krx/files/db.h"
#include "krx/input/keyboard.h"
#include "support/debug_capture.h"
#include "support/reset_all.h"
#include "support/test_support.h"

namespace librarytest {

using testsupport::debugLog;

// Gives each test a temporary directory as the current one, with the file database opened over it,
// so that paths such as library/sol.dbe lead to files the test has just written. A test usually
// calls indexOf to build the library "lib", writes topic files, then compares the strings made by
// topics and describe. The debug log is shared state, so tests that look for a line in it clear it
// first.
class LibraryTest : public testsupport::ModuleTest {
protected:
    // The order matters: the database is opened after the change of directory, so it works on the
    // temporary files, and capturing starts last, so what opening the database prints stays out of
    // the log.
    void SetUp() override {
        ModuleTest::SetUp();
        ASSERT_TRUE(dev->process.setCurrentDirectory(dir.path()));
        ASSERT_GE(db_open_database(nullptr, nullptr, ""), 0);
        testsupport::captureDebugOutput();
    }
    // The debug output is unhooked before the base class takes down what it set up.
    void TearDown() override {
        debug_set_output(nullptr);
        ModuleTest::TearDown();
    }

    // A library "lib" over the English index of these lines.
    void indexOf(const std::string& lines, const char* directory = nullptr) {
        // A null directory gives library/indexe.dbi, "extra" gives library/extra/indexe.dbi.
        const std::string prefix = directory ? std::string(directory) + "/" : "";
        dir.write("library/" + prefix + "indexe.dbi", lines);
        // Libraries of an earlier call are dropped first. Without this a second call in one test
        // would fail to create "lib", since a name can be created only once.
        libraryFreeAll();
        ASSERT_EQ(libraryCreate("lib"), 1);
        ASSERT_EQ(librarySetDatabaseLocation("lib", directory), 1);
    }
    // The topic list joined by '|'.
    static std::string topics(const char* library = "lib") {
        // Starts at -1 so that a call that returns null without setting the count fails the check
        // below, which wants null exactly when the count is 0.
        int count = -1;
        const char* const* list = libraryListTopics(library, &count);
        std::string joined;
        for (int i = 0; i < count; ++i) joined += (i ? "|" : "") + std::string(list[i]);
        EXPECT_EQ(list == nullptr, count == 0);
        return joined;
    }
    // An entry as "type/data/text/crossref,crossref"; "none" when missing.
    static std::string describe(const LibraryEntry* entry) {
        // A "-" stands for data or text the entry does not have, which keeps that apart from an
        // empty string. Each reference gets its own brackets, so a comma or a trailing blank
        // inside one stays visible: "[A, B],[C ]" is two references.
        if (!entry) return "none";
        std::string refs;
        for (size_t i = 0; i < entry->crossRefs.size(); ++i)
            refs += (i ? "," : "") + std::string("[") + entry->crossRefs[i] + "]";
        return std::to_string(entry->type) + "/" + (entry->hasData ? entry->data : "-") + "/" +
               (entry->hasText ? entry->text : "-") + "/" + refs;
    }

    testsupport::TempDir dir;
};

// Each case replaces the whole library, so no topic carries over from the case before. The first
// one also shows that sorting ignores case: by character code "Beta" would come before "alpha".
// Bad lines are skipped one by one and the lines after them still count.
TEST_F(LibraryTest, IndexLinesAsATable) {
    struct Case {
        const char* what;
        const char* lines;
        const char* topics;
        // Checked only when not empty, so a case with "" does not prove that nothing was logged.
        const char* log;  // a debug line it writes, "" for none
    } cases[] = {
        {"plain lines", "Beta:b.dbx\nalpha:a.dbx\n", "alpha|Beta", ""},
        {"quoted topic keeps its blanks", "\" Gamma \":g.dbx\n", " Gamma ", ""},
        {"no colon: skipped", "Delta g.dbx\nEpsilon:e.dbx\n", "Epsilon",
         "Badly formed line in index library\\indexe.dbi\n"},
        {"carriage returns cut", "Zeta:z.dbx\r\n", "Zeta", ""},
        {"last line without its end", "Eta:e.dbx", "Eta", ""},
        {"empty file name: skipped", "Theta:\nIota:i.dbx\n", "Iota",
         "Index library\\indexe.dbi: no file named for topic Theta\n"},
        {"the first colon splits", "Kappa:dir:k.dbx\n", "Kappa", ""},
    };
    for (const Case& c : cases) {
        debugLog().clear();
        indexOf(c.lines);
        EXPECT_EQ(topics(), c.topics) << c.what;
        if (*c.log) {
            EXPECT_NE(debugLog().find(c.log), std::string::npos) << c.what << debugLog();
        }
    }
    // The file name after the first colon, unchanged.
    dir.write("library/dir:k.dbe", "topic: Kappa\ntype: none\ncrossref:\ntext: k\n");
    // The index says dir:k.dbx but the file read is dir:k.dbe: the last letter of the name gives
    // way to the language letter, here e.
    EXPECT_EQ(describe(libraryLookup("lib", "kappa")), "0/-/k/");
}

// The lines of a topic file are expected in the order topic, type, data, crossref, text, with data
// left out for type none. A line with another key ends the reading with a null entry, and the log
// names the key that was read and the one expected.
TEST_F(LibraryTest, TopicFilesAsATable) {
    struct Case {
        const char* what;
        const char* file;
        const char* entry;  // describe(), "none" with the log line
        const char* log;
    } cases[] = {
        {"text only", "topic: Sol\ntype: none\ncrossref:\ntext: A star.\n", "0/-/A star./", ""},
        {"keys without case, quoted topic",
         "TOPIC: \"sol\"\nType: None\nCrossRef: Luna\nTEXT: Hot.\n", "0/-/Hot./[Luna]", ""},
        {"type none skips a data line", "topic: Sol\ntype: none\ndata: x\ncrossref:\ntext: t\n",
         "0/-/t/", ""},
        {"each type with its data",
         "topic: Sol\ntype: ship\ndata: cruiser\ncrossref: A, B\ntext: t\n", "3/cruiser/t/[A],[B]",
         ""},
        {"an unknown type needs data and gives 0",
         "topic: Sol\ntype: statue\ndata: s.gfx\ncrossref:\ntext: t\n", "0/s.gfx/t/", ""},
        {"an unknown type without data", "topic: Sol\ntype: statue\ncrossref:\ntext: t\n", "none",
         "Badly formed database: read crossref:, expected data\n"},
        {"continued text: one blank between, none before a blank",
         "topic: Sol\ntype: none\ncrossref:\ntext: abc\ndef\n  ghi\n\nnot text\n",
         "0/-/abc def  ghi/", ""},
        {"trailing blanks stripped",
         "topic: Sol   \ntype: image  \ndata: p.gfx \ncrossref:\n"
         "text: t  \n",
         "4/p.gfx/t/", ""},
        {"quoted references hold commas, the rest to the comma dropped",
         "topic: Sol\ntype: none\ncrossref: \"A, B\" x, C ,  D\ntext: t\n", "0/-/t/[A, B],[C ],[D]",
         ""},
        {"an unclosed quote takes the rest",
         "topic: Sol\ntype: none\ncrossref: A, \"B, C\ntext: t\n", "0/-/t/[A],[B, C]", ""},
        {"the wrong topic", "topic: Luna\ntype: none\ncrossref:\ntext: t\n", "none",
         "Error, topic Luna not equal to topic SOL in database file\n"},
        {"a missing line", "topic: Sol\ncrossref:\ntext: t\n", "none",
         "Badly formed database: read crossref:, expected type\n"},
        {"no text", "topic: Sol\ntype: none\ncrossref:\n", "none",
         "Badly formed database: read , expected text\n"},
    };
    // The index is read once for all cases while sol.dbe changes under it. Neighbouring cases
    // expect different entries for the same topic, so each lookup has to read the file again.
    indexOf("Sol:sol.dbx\n");
    for (const Case& c : cases) {
        debugLog().clear();
        dir.write("library/sol.dbe", c.file);
        // Asked for in capitals although the index has "Sol": the lookup ignores case, and the
        // line about the wrong topic repeats the caller's spelling, SOL.
        EXPECT_EQ(describe(libraryLookup("lib", "SOL")), c.entry) << c.what;
        if (*c.log) {
            EXPECT_NE(debugLog().find(c.log), std::string::npos) << c.what << debugLog();
        }
    }
    debugLog().clear();
    EXPECT_EQ(libraryLookup("lib", "Luna"), nullptr);  // not listed: nothing read
    // The index still lists Sol, so the null that follows comes from the missing file, and the log
    // tells this from an unlisted topic.
    std::remove(dir.file("library/sol.dbe").c_str());
    EXPECT_EQ(libraryLookup("lib", "Sol"), nullptr);
    EXPECT_TRUE(
        testsupport::debugLogHas("findDiskEntry: Couldn't find database file library\\sol.dbe\n"))
        << debugLog();
}

TEST_F(LibraryTest, LongLinesAreReadInPieces) {
    // The first line holds 79 characters: its line feed is read as the
    // next line, which is empty.
    const std::string topic(73, 'T');
    // "topic:" is 6 characters, so 73 more make the 79 of the first line. The index line is as
    // long, 73 and the 6 of ":t.dbx", yet the topic is found: the error below comes from its file.
    indexOf(topic + ":t.dbx\nShort:s.dbx\n");
    dir.write("library/t.dbe", "topic:" + topic + "\ntype: none\ncrossref:\ntext: t\n");
    EXPECT_EQ(describe(libraryLookup("lib", topic.c_str())), "none");
    EXPECT_TRUE(testsupport::debugLogHas("Badly formed database: read , expected type\n"))
        << debugLog();
    // A text line of 600 characters is two pieces, joined by a blank.
    dir.write("library/s.dbe",
              "topic: Short\ntype: none\ncrossref:\ntext: a\n" + std::string(600, 'b') + "\n");
    const LibraryEntry* entry = libraryLookup("lib", "Short");
    ASSERT_NE(entry, nullptr);
    // The 600 characters arrive as 510 and 90. The second piece is treated like any continued
    // line, which is why a blank appears in the middle of the run.
    EXPECT_EQ(entry->text, "a " + std::string(510, 'b') + " " + std::string(90, 'b'));
}

// The language letter replaces the last letter of both names: indexf.dbi is read, and alpha.tpx in
// it leads to alpha.tpf.
TEST_F(LibraryTest, TheLanguagesFileWithAndWithoutADirectory) {
    // Set before any location, because the location call reads the index and picks its name by the
    // language letter.
    kb_set_layout(1);  // French
    ASSERT_EQ(libraryLanguageLetter(), 'f');
    struct Case {
        const char* directory;
        const char* index;
        const char* topic;
    } cases[] = {
        {nullptr, "library/indexf.dbi", "alpha.tpf"},
        {"extra", "library/extra/indexf.dbi", "extra/alpha.tpf"},
    };
    for (const Case& c : cases) {
        dir.write(c.index, "Alpha:alpha.tpx\n");
        dir.write(c.topic, "topic: Alpha\ntype: none\ncrossref:\ntext: Bonjour\n");
        libraryFreeAll();
        ASSERT_EQ(libraryCreate("lib"), 1);
        ASSERT_EQ(librarySetDatabaseLocation("lib", c.directory), 1) << debugLog();
        EXPECT_EQ(describe(libraryLookup("lib", "alpha")), "0/-/Bonjour/") << c.topic;
    }
    // The layout is global and decides the language letter, so it is put back for code that
    // expects the English files.
    kb_set_layout(0);
}

TEST_F(LibraryTest, AddedTopicsHideDiskOnesForGood) {
    // No luna.dbe is ever written: listing topics needs only the index, and a topic file is opened
    // by a lookup.
    indexOf("Sol:sol.dbx\nLuna:luna.dbx\n");
    dir.write("library/sol.dbe", "topic: Sol\ntype: none\ncrossref:\ntext: disk\n");
    EXPECT_EQ(topics(), "Luna|Sol");
    ASSERT_EQ(libraryAddEntry("lib", "SOL", "added", "sol.gfx", kLibraryImage), 1);
    ASSERT_EQ(libraryAddEntry("lib", "Comet", "c", nullptr, kLibraryImage), 1);
    // The added topic hides the disk one whatever the case, and the list shows the added spelling.
    EXPECT_EQ(topics(), "Comet|Luna|SOL");
    EXPECT_EQ(describe(libraryLookup("lib", "sol")), "4/sol.gfx/added/");
    // No data: no type.
    EXPECT_EQ(describe(libraryLookup("lib", "comet")), "0/-/c/");
    // Replaced in place.
    ASSERT_EQ(libraryAddEntry("lib", "sol", "again", "x", 0), 1);
    // The data "x" is dropped because the type is 0, so an entry keeps type and data only when it
    // is given both. The list still shows SOL, the spelling of the first add.
    EXPECT_EQ(describe(libraryLookup("lib", "Sol")), "0/-/again/");
    EXPECT_EQ(topics(), "Comet|Luna|SOL");

    ASSERT_EQ(libraryDeleteEntry("lib", "Sol"), 1);
    // A second delete gives 0, as does an unknown library: only added topics can be deleted, not
    // the disk topic of that name.
    EXPECT_EQ(libraryDeleteEntry("lib", "Sol"), 0);
    EXPECT_EQ(libraryDeleteEntry("nothing", "Sol"), 0);
    // The disk topic stays off the list, but can still be looked up.
    EXPECT_EQ(topics(), "Comet|Luna");
    EXPECT_EQ(describe(libraryLookup("lib", "Sol")), "0/-/disk/");
    // Index lines read after a topic was added are hidden too (Sol is no
    // longer added, so its new line shows).
    ASSERT_EQ(libraryAddEntry("lib", "Luna", "moon", nullptr, 0), 1);
    ASSERT_EQ(librarySetDatabaseLocation("lib", nullptr), 1);
    // The second reading appended a Luna and a Sol line. The new Luna is hidden by the added one,
    // and of the two Sol lines only the new one shows, since the old one stays hidden.
    EXPECT_EQ(topics(), "Comet|Luna|Sol");
}

TEST_F(LibraryTest, TheCacheHoldsOneDiskTopic) {
    indexOf("Sol:sol.dbx\nLuna:luna.dbx\n");
    dir.write("library/sol.dbe", "topic: Sol\ntype: none\ncrossref: Luna\ntext: star\n");
    dir.write("library/luna.dbe", "topic: Luna\ntype: none\ncrossref:\ntext: moon\n");
    const LibraryEntry* sol = libraryLookup("lib", "Sol");
    ASSERT_NE(sol, nullptr);
    EXPECT_EQ(sol->text, "star");
    const LibraryEntry* luna = libraryLookup("lib", "Luna");
    // A pointer from a disk lookup stays usable but its contents change with the next one: sol now
    // describes Luna. Copy what must outlast another lookup.
    ASSERT_EQ(luna, sol);  // the same cache
    EXPECT_EQ(luna->text, "moon");
    int count = -1;
    // The cache holds Luna at this point, so this call has to load Sol again by itself.
    const std::string* refs = libraryGetCrossRefs("lib", "Sol", &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(refs[0], "Luna");
    // A topic without references and an unknown topic look the same to the caller: null and a
    // count of 0.
    EXPECT_EQ(libraryGetCrossRefs("lib", "Luna", &count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(libraryGetCrossRefs("lib", "Pluto", &count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST_F(LibraryTest, TheTableOfLibraries) {
    const std::string longName = "A library whose name runs to forty chars";
    ASSERT_EQ(longName.size(), 40u);
    // Creating returns 1 or 0 for success, while libraryFind returns a position counted from 0, or
    // -1.
    EXPECT_EQ(libraryCreate(longName.c_str()), 1);
    // Kept and found by its first 31 characters.
    EXPECT_EQ(libraryFind(longName.c_str()), 0);
    EXPECT_EQ(libraryFind(longName.substr(0, 31).c_str()), 0);
    // The full names differ, but the cut to 31 characters makes them equal, so this counts as a
    // duplicate.
    EXPECT_EQ(libraryCreate((longName.substr(0, 31) + "xyz").c_str()), 0);
    EXPECT_EQ(libraryAddEntry(longName.c_str(), "T", "t", nullptr, 0), 1);

    EXPECT_EQ(libraryCreate("Stars"), 1);
    EXPECT_EQ(libraryCreate("STARS"), 0);
    EXPECT_EQ(libraryFind("stars"), 1);
    EXPECT_EQ(topics("stars"), "");
    // The count pointer may be null here.
    EXPECT_EQ(libraryListTopics("nothing", nullptr), nullptr);
    EXPECT_EQ(libraryAddEntry("nothing", "T", "t", nullptr, 0), 0);

    debugLog().clear();
    EXPECT_EQ(librarySetDatabaseLocation("nothing", nullptr), 0);
    EXPECT_TRUE(
        testsupport::debugLogHas("librarySetDatabaseLocation: Couldn't find library nothing\n"));
    EXPECT_EQ(librarySetDatabaseLocation("stars", "none"), 0);
    EXPECT_TRUE(testsupport::debugLogHas(
        "librarySetDatabaseLocation: Couldn't find index file library\\none\\indexe.dbi\n"))
        << debugLog();
    // Still usable with added topics.
    EXPECT_EQ(libraryAddEntry("stars", "Sol", "t", nullptr, 0), 1);
    EXPECT_EQ(topics("stars"), "Sol");

    // Deleting moves the later ones up.
    EXPECT_EQ(libraryDelete(longName.c_str()), 1);
    EXPECT_EQ(libraryDelete(longName.c_str()), 0);
    // Stars was at position 1 and is now at 0, so a position is good only until the next delete.
    EXPECT_EQ(libraryFind("stars"), 0);
    libraryInit();
    EXPECT_EQ(libraryFind("stars"), -1);
}

// Setting a location adds to the topics already read and does not look for duplicates, so the same
// index read twice lists its topic twice.
TEST_F(LibraryTest, ASecondLocationAppendsTheIndexAgain) {
    indexOf("Sol:sol.dbx\n");
    ASSERT_EQ(librarySetDatabaseLocation("lib", nullptr), 1);
    EXPECT_EQ(topics(), "Sol|Sol");
}

}  // namespace librarytest

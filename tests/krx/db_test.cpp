/*
 * Checks the file database against real files in a temporary directory: selecting databases,
 * reading and writing through handles, directory listings, the name filter, allocation hooks and
 * saved string maps. Most tests share one fixture, which writes a few files, makes the temporary
 * directory current and then opens a database, so the names in a test resolve there. Lookups must
 * match whatever the case of the name. The name filter and the hooks only take hold if set before
 * a database is opened, so tests of them either reset and open again or use a fixture that opens
 * none.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/headless/headless.h"
#include "krx/core/debug.h"
#include "krx/core/memory.h"
#include "krx/files/db.h"
#include "krx/files/strmap.h"
#include "support/reset_all.h"
#include "support/test_support.h"

namespace {

// Opens one database over a small tree whose exact names, sizes and line ends the tests count on;
// a change to the files in SetUp shifts expected values further down.
class DbDiskTest : public testsupport::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        // 23 bytes in all: 8 + 2 for the first line with CR LF, 8 + 1 for the second with a bare
        // LF, and 4 for "last", which has no line end.
        tmp.write("Data/Ships/Falcon.SHP", "line one\r\nline two\nlast");
        tmp.write("Data/Ships/Hawk.shp", "hawk");
        tmp.write("Data/Ships/notes.txt", "n");
        tmp.write("main.int", std::string("\x01\x02\x03\x04\x05", 5));
        tmp.mkdir("Data/Systems");
        // Must come before the open, so that names looked up through the database land in the
        // temporary tree.
        ASSERT_TRUE(host::process().setCurrentDirectory(tmp.path()));
        db = db_open_database(nullptr, nullptr, "");
        ASSERT_GT(db, 0);
    }
    testsupport::TempDir tmp;
    int db = -1;
};

TEST_F(DbDiskTest, DatabaseTableAndSelection) {
    EXPECT_EQ(db_current(), db);
    EXPECT_EQ(db_count(), 1);
    int others[kDbMaxDatabases];
    // Slot counting starts at 1 because SetUp's database already holds one place; others[0] is
    // never filled or read.
    int n = 1;
    for (; n < kDbMaxDatabases; ++n) {
        others[n] = db_open_database(nullptr, nullptr, "Data");
        ASSERT_GT(others[n], 0);
    }
    EXPECT_EQ(db_open_database(nullptr, nullptr, ""), -1);  // all ten in use
    EXPECT_EQ(db_current(), db);                            // later opens do not select
    EXPECT_EQ(db_select(others[3]), 0);
    EXPECT_EQ(db_current(), others[3]);
    // Relative to "Data\": the ships directory is found without the prefix.
    DbFile* f = db_fopen("SHIPS\\HAWK.SHP", "rb");
    ASSERT_NE(f, nullptr);
    db_fclose(f);
    // Neither 0 nor a negative number is a valid database, which is why the opens are checked with
    // a greater-than-zero test.
    EXPECT_EQ(db_select(0), -1);
    EXPECT_EQ(db_select(-1), -1);
    EXPECT_EQ(db_close_database(others[3]), 0);
    // Closing the selected database leaves none selected. It does not fall back to another one,
    // although SetUp's database is still open.
    EXPECT_EQ(db_current(), -1);
    EXPECT_EQ(db_close_database(others[3]), -1);
    EXPECT_EQ(db_select(others[3]), -1);
    EXPECT_EQ(db_fopen("main.int", "rb"), nullptr);  // nothing current
    // The remaining databases go in one call, whether or not one is current.
    db_close_all();
    EXPECT_EQ(db_count(), 0);
}

TEST_F(DbDiskTest, ReadsLooseFilesWithoutRegardToCase) {
    DbFile* f = db_fopen("DATA\\SHIPS\\FALCON.SHP", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(db_filelength(f), 23);
    char buf[64];
    EXPECT_EQ(db_fread(buf, 1, 4, f), 4u);
    EXPECT_EQ(std::string(buf, 4), "line");
    // The four bytes read leave the position on the space after "line". Pushing that space back
    // makes the next read return it again.
    EXPECT_EQ(db_ftell(f), 4);
    EXPECT_EQ(db_fgetc(f), ' ');
    EXPECT_EQ(db_ungetc(' ', f), ' ');
    EXPECT_EQ(db_fgetc(f), ' ');
    // Binary handles keep the carriage return.
    ASSERT_NE(db_fgets(buf, sizeof buf, f), nullptr);
    EXPECT_STREQ(buf, "one\r\n");
    // Origin 2 is the end of the file, so the place becomes 23 - 4 = 19, the first byte of "last".
    EXPECT_EQ(db_fseek(f, -4, 2), 0);
    ASSERT_NE(db_fgets(buf, sizeof buf, f), nullptr);
    EXPECT_STREQ(buf, "last");
    // With nothing left to read the call returns null and the end-of-file state is set; the rewind
    // below must clear that state as well as move to the start.
    EXPECT_EQ(db_fgets(buf, sizeof buf, f), nullptr);
    EXPECT_NE(db_feof(f), 0);
    db_rewind(f);
    EXPECT_EQ(db_feof(f), 0);
    EXPECT_EQ(db_fgetc(f), 'l');
    EXPECT_EQ(db_fclose(f), 0);
    EXPECT_EQ(db_fclose(nullptr), -1);
}

// A length query has to count bytes not yet flushed, and must put the position back where it was
// for both writing and reading handles.
TEST_F(DbDiskTest, ALengthCountsWhatIsWrittenAndLeavesThePlace) {
    DbFile* w = db_fopen("data\\new.dat", "wb");
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(db_fputs("hello", w), 0);  // still in the stream's buffer
    EXPECT_EQ(db_filelength(w), 5);
    EXPECT_EQ(db_ftell(w), 5);
    db_fclose(w);
    DbFile* r = db_fopen("data\\new.dat", "rb");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(db_fgetc(r), 'h');
    // Asked between two single-byte reads: if the query moved the position, the next byte would
    // not be 'e'.
    EXPECT_EQ(db_filelength(r), 5);
    EXPECT_EQ(db_fgetc(r), 'e');
    db_fclose(r);
}

TEST_F(DbDiskTest, TextHandlesFoldLineEnds) {
    DbFile* f = db_fopen("data\\ships\\falcon.shp", "r");
    ASSERT_NE(f, nullptr);
    char buf[64];
    ASSERT_NE(db_fgets(buf, sizeof buf, f), nullptr);
    EXPECT_STREQ(buf, "line one\n");
    // A size of 5 leaves room for four characters and the terminator, so only "line" of "line two"
    // is returned.
    ASSERT_NE(db_fgets(buf, 5, f), nullptr);
    EXPECT_STREQ(buf, "line");
    db_fclose(f);
}

TEST_F(DbDiskTest, NullAndSizeEdgeCases) {
    // Filled beforehand so that the terminator stored by the size 1 call can be told from an
    // untouched buffer.
    char buf[4] = "xyz";
    DbFile* f = db_fopen("main.int", "rb");
    ASSERT_NE(f, nullptr);
    // Size 1 has room for the terminator alone: the result is null, yet buf[0] is set to 0.
    EXPECT_EQ(db_fgets(buf, 1, f), nullptr);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(db_fgets(buf, 0, f), nullptr);
    EXPECT_EQ(db_fread(buf, 0, 4, f), 0u);
    db_fclose(f);
    EXPECT_EQ(db_fopen("main.int", "bt"), nullptr);  // no r, w, a or +
    EXPECT_EQ(db_fopen(nullptr, "rb"), nullptr);
    EXPECT_EQ(db_fopen("main.int", nullptr), nullptr);
    EXPECT_EQ(db_feof(nullptr), -1);
    EXPECT_EQ(db_filelength(nullptr), -1);
    EXPECT_EQ(db_ftell(nullptr), -1);
    EXPECT_EQ(db_fgetc(nullptr), -1);
}

// The last of r, w, a and + in the mode string wins. "wr" therefore ends as a read and keeps
// "12345", while "rw" ends as a write, which truncates the file and leaves just "x".
TEST_F(DbDiskTest, TheLastModeLetterDecides) {
    struct Case {
        const char* mode;
        bool writes;       // a write to the handle lands in the file
        const char* left;  // the file's contents afterwards
    };
    const Case cases[] = {
        {"rb", false, "12345"}, {"wr", false, "12345"},    // read: nothing truncated
        {"rw", true, "x"},                                 // write
        {"r+b", true, "x2345"},                            // update in place
        {"ab", true, "12345x"}, {"rbxe", false, "12345"},  // unknown letters ignored
    };
    for (const Case& c : cases) {
        // Written anew for each mode, because the earlier cases truncate, overwrite or extend the
        // file.
        tmp.write("mode.bin", "12345");
        DbFile* f = db_fopen("mode.bin", c.mode);
        ASSERT_NE(f, nullptr) << c.mode;
        EXPECT_EQ(db_fputc('x', f) == 'x', c.writes) << c.mode;
        db_fclose(f);
        EXPECT_EQ(testsupport::readText(tmp.file("mode.bin")), c.left) << c.mode;
    }
}

TEST_F(DbDiskTest, NamesStayInsideTheGameDirectory) {
    testsupport::TempDir outside;
    outside.write("secret.txt", "s");
    // Builds "..\<last path component>\secret.txt", a name that climbs out of the game directory
    // and down into the other temporary one.
    std::string rel =
        "..\\" + outside.path().substr(outside.path().rfind('/') + 1) + "\\secret.txt";
    EXPECT_EQ(db_fopen(rel.c_str(), "rb"), nullptr);
    // A leading @ does not lift the restriction, neither with an absolute path nor with one that
    // climbs, and opening for writing is refused too.
    EXPECT_EQ(db_fopen(("@" + outside.file("secret.txt")).c_str(), "rb"), nullptr);
    EXPECT_EQ(db_fopen("@..\\escape.txt", "w"), nullptr);
    EXPECT_EQ(db_file_info(rel.c_str(), nullptr), -1);
    std::string tooLong(300, 'a');
    EXPECT_EQ(db_fopen(tooLong.c_str(), "w"), nullptr);
}

TEST_F(DbDiskTest, ADiskListingNamesDirectoriesThatMatchItsPattern) {
    // Listing step 4 adds each matching entry's name: a directory whose name
    // matches the pattern is listed with the files.
    tmp.mkdir("Data/Ships/Escorts.shp");
    char** names = nullptr;
    // Two files and the new directory match; notes.txt does not. The pattern ignores case and the
    // names come back in alphabetical order with their spelling on disk.
    ASSERT_EQ(db_get_file_list("DATA\\SHIPS\\*.SHP", &names), 3);
    EXPECT_STREQ(names[0], "Escorts.shp");
    EXPECT_STREQ(names[1], "Falcon.SHP");
    EXPECT_STREQ(names[2], "Hawk.shp");
    db_free_file_list(&names);
}

TEST_F(DbDiskTest, LinksLeadingOutOfTheGameDirectoryAreRefused) {
    testsupport::TempDir outside;
    outside.write("secret.txt", "s");
    // Three links: a directory outside, a single file outside, and a relative one that stays
    // within the tree.
    ASSERT_EQ(::symlink(outside.path().c_str(), tmp.file("Outdir").c_str()), 0);
    ASSERT_EQ(::symlink(outside.file("secret.txt").c_str(), tmp.file("pw").c_str()), 0);
    ASSERT_EQ(::symlink("Data/Ships", tmp.file("Fleet").c_str()), 0);
    for (const char* name : {"OUTDIR\\SECRET.TXT", "@outdir\\secret.txt", "PW", "@pw"}) {
        EXPECT_EQ(db_fopen(name, "rb"), nullptr) << name;
        EXPECT_EQ(db_file_info(name, nullptr), -1) << name;
    }
    // Opening for writing could create the file behind the link, so a null handle is not enough;
    // the exists check below confirms that nothing was made outside.
    for (const char* name : {"OUTDIR\\NEW.TXT", "@OUTDIR\\NEW.TXT"})
        EXPECT_EQ(db_fopen(name, "wb"), nullptr) << name;
    char** names = nullptr;
    EXPECT_EQ(db_get_file_list("OUTDIR\\*.*", &names), 0);
    db_free_file_list(&names);
    EXPECT_FALSE(std::filesystem::exists(outside.file("NEW.TXT")));
    // A link that stays inside is followed.
    for (const char* name : {"FLEET\\HAWK.SHP", "@fleet\\hawk.shp"}) {
        DbFile* f = db_fopen(name, "rb");
        EXPECT_NE(f, nullptr) << name;
        if (f) db_fclose(f);
    }
}

// Each database has kDbMaxHandles places. A full table refuses the next open, and closing one
// handle makes room for exactly one more.
TEST_F(DbDiskTest, HandleLimitPerDatabase) {
    std::vector<DbFile*> open;
    for (int i = 0; i < kDbMaxHandles; ++i) {
        DbFile* f = db_fopen("main.int", "rb");
        ASSERT_NE(f, nullptr) << i;
        open.push_back(f);
    }
    EXPECT_EQ(db_fopen("main.int", "rb"), nullptr);
    db_fclose(open[7]);
    open[7] = db_fopen("main.int", "rb");
    EXPECT_NE(open[7], nullptr);
    for (DbFile* f : open) db_fclose(f);
}

// Closing a database closes its files; a holder that closes or reads its
// handle afterwards (the game's shutdown closes every database before the
// music closes its section file) meets a closed handle, not freed memory.
TEST_F(DbDiskTest, AHandleOfAClosedDatabaseIsClosed) {
    DbFile* f = db_fopen("main.int", "rb");
    ASSERT_NE(f, nullptr);
    db_close_all();
    u8 byte = 0;
    // The handle is still safe to pass in: a read gives 0 items and a second close gives -1.
    EXPECT_EQ(db_fread(&byte, 1, 1, f), 0u);
    EXPECT_EQ(db_fclose(f), -1);
    // A database opened again has every handle to give.
    ASSERT_GE(db_open_database(nullptr, nullptr, ""), 0);
    // Reaching the full count shows that the file left open before db_close_all no longer takes up
    // a place.
    for (int i = 0; i < kDbMaxHandles; ++i) EXPECT_NE(db_fopen("main.int", "rb"), nullptr) << i;
}

// Writes 1 + 2 + 4 + 12 bytes of numbers and then 3 + 2 of text, compares the raw 24 bytes, and
// reads them back through the matching calls. Comparing the bytes as well catches a byte order
// mistake made the same way in both directions.
TEST_F(DbDiskTest, BigEndianWritersAndReadersRoundTrip) {
    DbFile* w = db_fopen("Data\\out.bin", "wb");
    ASSERT_NE(w, nullptr);
    const u32 words[3] = {0x01020304u, 0xFFFFFFFFu, 0};
    EXPECT_EQ(db_write_u8(w, 0xAB), 0);
    EXPECT_EQ(db_write_be16(w, 0x1234), 0);
    EXPECT_EQ(db_write_be32(w, 0xDEADBEEF), 0);
    EXPECT_EQ(db_write_be32_array(w, words, 3), 0);
    // Returns the number of characters written, 3 for "42!", whereas db_fputs returns 0 on
    // success.
    EXPECT_EQ(db_fprintf(w, "%d!", 42), 3);
    EXPECT_EQ(db_fputs("ok", w), 0);
    db_fclose(w);
    EXPECT_EQ(testsupport::readFile(tmp.file("Data/out.bin")),
              (std::vector<u8>{0xAB, 0x12, 0x34, 0xDE, 0xAD, 0xBE, 0xEF, 1,   2,   3,   4,   0xFF,
                               0xFF, 0xFF, 0xFF, 0,    0,    0,    0,    '4', '2', '!', 'o', 'k'}));

    DbFile* r = db_fopen("DATA\\OUT.BIN", "rb");
    ASSERT_NE(r, nullptr);
    u8 b;
    u16 h;
    u32 v;
    u32 arr[3];
    EXPECT_EQ(db_read_u8(r, &b), 0);
    EXPECT_EQ(b, 0xAB);
    EXPECT_EQ(db_read_be16(r, &h), 0);
    EXPECT_EQ(h, 0x1234);
    EXPECT_EQ(db_read_be32(r, &v), 0);
    EXPECT_EQ(v, 0xDEADBEEFu);
    EXPECT_EQ(db_read_be32_array(r, arr, 3), 0);
    EXPECT_EQ(arr[0], 0x01020304u);
    EXPECT_EQ(arr[1], 0xFFFFFFFFu);
    // A count of 0 succeeds and consumes nothing, so the next read still starts at "42!ok".
    EXPECT_EQ(db_read_be32_array(r, arr, 0), 0);
    u16 pair[2];
    // Takes four of the five remaining bytes, giving 0x3432 and then 0x216F for "!o". The 32-bit
    // read that follows finds too few bytes and fails.
    EXPECT_EQ(db_read_be16_array(r, pair, 2), 0);
    EXPECT_EQ(pair[0], 0x3432);          // "42"
    EXPECT_EQ(db_read_be32(r, &v), -1);  // only "ok" left
    EXPECT_EQ(db_write_be32(nullptr, 1), -1);
    EXPECT_EQ(db_fwrite("x", 1, 1, nullptr), 0u);
    db_fclose(r);
}

TEST_F(DbDiskTest, ListsFilesAndDirectoriesOnDisk) {
    char** names = nullptr;
    ASSERT_EQ(db_get_file_list("data\\ships\\*.shp", &names), 2);
    EXPECT_STREQ(names[0], "Falcon.SHP");
    EXPECT_STREQ(names[1], "Hawk.shp");
    db_free_file_list(&names);
    // Freeing a file list also clears the caller's pointer, hence the address of names is passed.
    EXPECT_EQ(names, nullptr);
    EXPECT_EQ(db_get_file_list("data\\ships\\*.shpx", &names), 0);
    // Only backslashes separate directories in a listing pattern; with forward slashes nothing
    // matches, and the list pointer stays null.
    EXPECT_EQ(db_get_file_list("data/ships/*.shp", &names), 0);
    EXPECT_EQ(names, nullptr);

    ASSERT_EQ(db_list_dir("Data", &names), 2);
    EXPECT_STREQ(names[0], "Ships");
    EXPECT_STREQ(names[1], "Systems");
    // Unlike db_free_file_list this takes the pointer itself and so cannot clear it; names must
    // not be read again until another call sets it.
    db_free_dir_list(names);
    EXPECT_EQ(db_list_dir("", &names), 0);
    EXPECT_EQ(db_list_dir("\\", &names), 0);
}

TEST_F(DbDiskTest, FileInfoOfLooseFiles) {
    ArchiveEntry e{};
    ASSERT_EQ(db_file_info("MAIN.INT", &e), 0);
    EXPECT_EQ(e.kind, kDbDisk);
    EXPECT_EQ(e.size, 5u);
    EXPECT_EQ(db_file_info("nothere.int", &e), -1);
}

TEST_F(DbDiskTest, GameLogAppendsThroughTheDatabase) {
    debug_set_output(debugLogToFile);
    debug_printf("first %d\n", 1);
    debug_printf("second\n");
    // Both lines are there, so each call appends rather than truncates, and the text can be read
    // from disk without closing the log first.
    EXPECT_EQ(testsupport::readText(tmp.file("zordbg.txt")), "first 1\nsecond\n");
    debugSetLogFileName("other.log");
    EXPECT_EQ(debugLogToFile("x"), 1);
    EXPECT_EQ(testsupport::readText(tmp.file("other.log")), "x");
    db_close_all();
    EXPECT_EQ(debugLogToFile("lost"), 1);  // no database: dropped
}

TEST_F(DbDiskTest, NameFilterSkipsNamesNotOnDisk) {
    // SetUp opened its database before the filter was on, so that one has no table; it has to be
    // dropped and opened again.
    dbReset();
    db_enable_name_hash();
    db = db_open_database(nullptr, nullptr, "");
    ASSERT_GT(db, 0);
    EXPECT_EQ(db_hash_lookup("DATA\\SHIPS\\HAWK.SHP"), 1);
    DbFile* f = db_fopen("data\\ships\\hawk.shp", "rb");
    ASSERT_NE(f, nullptr);
    db_fclose(f);
    // A file added behind the filter's back is not seen until a rehash.
    tmp.write("late.txt", "late");
    // The table keeps bits by hashed name, so another file may already have set the bit for
    // "late.txt". The refusal can be checked only while that bit is still clear.
    if (dbNameHashIndex("late.txt") != 0x7FFF && db_hash_lookup("late.txt") == 0) {
        EXPECT_EQ(db_fopen("late.txt", "rb"), nullptr);
        db_rehash_all();
        EXPECT_EQ(db_hash_lookup("late.txt"), 1);
    }
    f = db_fopen("late.txt", "rb");
    ASSERT_NE(f, nullptr);
    db_fclose(f);
    // A write sets the name's bit.
    f = db_fopen("made.txt", "w");
    ASSERT_NE(f, nullptr);
    db_fclose(f);
    EXPECT_EQ(db_hash_lookup("MADE.TXT"), 1);
}

// Refilling one database's table takes in the files added since it was
// opened; a database without a table, or no database, is refused.
TEST_F(DbDiskTest, RehashingOneDatabaseSeesFilesAddedSince) {
    EXPECT_EQ(db_hash_disk_dir(db), -1);  // opened before the filter was on
    dbReset();
    db_enable_name_hash();
    db = db_open_database(nullptr, nullptr, "");
    ASSERT_GT(db, 0);
    // A name whose bit nothing on disk has set yet (names are hashed, so
    // one of a few will do).
    std::string late;
    // Tries "latea.txt" to "latez.txt" and stops at the first whose bit is clear; without such a
    // name the later 0-then-1 check would prove nothing.
    for (char c = 'a'; c <= 'z' && late.empty(); ++c) {
        const std::string name = std::string("late") + c + ".txt";
        if (dbNameHashIndex(name.c_str()) != 0x7FFF && db_hash_lookup(name.c_str()) == 0)
            late = name;
    }
    ASSERT_FALSE(late.empty());
    // Written straight to disk, bypassing the database, so the bit stays clear until the rehash.
    tmp.write(late, "late");
    EXPECT_EQ(db_hash_lookup(late.c_str()), 0);
    EXPECT_EQ(db_hash_disk_dir(db), 0);
    EXPECT_EQ(db_hash_lookup(late.c_str()), 1);
    EXPECT_EQ(db_hash_lookup("DATA\\SHIPS\\HAWK.SHP"), 1);  // the old names stay
    EXPECT_EQ(db_hash_disk_dir(db + 1), -1);                // no such database
}

}  // namespace

namespace {

// Counts calls to both counting hooks together. It is a global because the hooks are plain
// function pointers with nowhere to carry state.
int g_dbAllocs = 0;
void* countingAlloc(size_t n) {
    ++g_dbAllocs;
    return std::malloc(n);
}
char* countingStrdup(const char* t) {
    ++g_dbAllocs;
    return ::strdup(t);
}
void plainFree(void* p) { std::free(p); }
// Would make an open fail if it were ever used, which is how the test tells that the late
// installation had no effect.
void* otherAlloc(size_t) { return nullptr; }

// Opens no database in SetUp, unlike DbDiskTest, since an allocation made there would come before
// the hooks.
class DbHooks : public testsupport::ModuleTest {};

TEST_F(DbHooks, InstalledBeforeTheFirstAllocationOnly) {
    testsupport::TempDir tmp;
    ASSERT_TRUE(host::process().setCurrentDirectory(tmp.path()));
    g_dbAllocs = 0;
    db_set_alloc_hooks(countingAlloc, countingStrdup, plainFree);
    ASSERT_GT(db_open_database(nullptr, nullptr, "sub"), 0);
    EXPECT_EQ(g_dbAllocs, 2);                                   // the record and the disk prefix
    db_set_alloc_hooks(otherAlloc, countingStrdup, plainFree);  // too late: ignored
    EXPECT_GT(db_open_database(nullptr, nullptr, ""), 0);
    // The count rose, so the first set of hooks is still the one in use.
    EXPECT_EQ(g_dbAllocs, 3);
}

}  // namespace

namespace {

TEST_F(DbDiskTest, StringMapsSaveAndLoadThroughTheDatabase) {
    StringMap map;
    // The values are four bytes each, matching the u32 that strmap_insert copies from.
    ASSERT_EQ(strmap_init(&map, 0, 4, nullptr), 0);
    const u32 v = 0x01020304;
    for (const char* k : {"zulu", "Alpha", "mike"}) strmap_insert(&map, k, &v);
    DbFile* w = db_fopen("map.bin", "wb");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(strmap_save_db(w, &map, nullptr), 0);
    db_fclose(w);

    StringMap loaded;
    // Set up with 0 where the saved map had 4; the four value bytes still compare equal after the
    // load.
    ASSERT_EQ(strmap_init(&loaded, 0, 0, nullptr), 0);
    DbFile* r = db_fopen("MAP.BIN", "rb");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(strmap_load_db(r, &loaded, nullptr), 0);
    db_fclose(r);
    ASSERT_EQ(loaded.count, 3);
    // Keys come back in sorted order, not the order of insertion: "Alpha" at 0, "mike" at 1,
    // "zulu" at 2.
    EXPECT_STREQ(strmapKey(&loaded, 0), "Alpha");
    EXPECT_STREQ(strmapKey(&loaded, 2), "zulu");
    EXPECT_EQ(std::memcmp(strmapValue(&loaded, 1), &v, 4), 0);
    strmap_free(&loaded);
    strmap_free(&map);
}

}  // namespace

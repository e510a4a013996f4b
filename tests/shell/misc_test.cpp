/*
 * Exercises the game's support code on real files in a temporary directory: display names from the
 * string database, big-endian and whole-file reads, block copies, and the data of the current
 * mission. For a mission, setCurrentMission picks the number, prepareMissionData then copies that
 * mission's files into Data, leaves a marker with the number and opens the mission's archive if it
 * is one, and selectDatabase switches between main and mission database. The tests share the
 * fixture's directory and open file database, and judge results by files, return values and the
 * debug log.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "krx/core/bytes.h"
#include "krx/files/db.h"
#include "krx/files/strings.h"
#include "krx/input/input.h"
#include "pack/archive_writer.h"
#include "sdb/sdb_writer.h"
#include "shell/gamefile.h"
#include "shell/gamespeed.h"
#include "shell/misc.h"
#include "shell/paths.h"
#include "shell/strmgr.h"

namespace {

using gametest::GameDir;
using testsupport::readText;

using DisplayNames = GameDir;

TEST_F(DisplayNames, StandardSystemsMapToTheLanguagesNames) {
    // Before loading, and for unknown names, the name itself.
    EXPECT_STREQ(systemDisplayName("Impulse"), "Impulse");
    // The names are entries 499 to 517 of the game's database "zor_".
    std::vector<std::string> texts(kCustomStringFirst + kCustomStringCount + 1);
    // Each text carries its own entry number, so a display name tells which entry it was read
    // from.
    for (size_t entry = 0; entry < texts.size(); ++entry)
        texts[entry] = "name" + std::to_string(entry);
    std::string error;
    dir.write("Strings/ZOR_EN.SDB", sdbtool::writeStringDatabase(texts, &error));
    ASSERT_EQ(error, "");
    stringsSetResolveHook(gameResolvePath);
    ASSERT_EQ(stringsInit(), 1);
    loadCustomStrings();
    EXPECT_TRUE(logHas("Number of custom strings 19\n"));
    // "Impulse" has index 2 among the system names, and 499 + 2 = 501. "Comm" is the last at index
    // 18, hence 517.
    EXPECT_STREQ(systemDisplayName("impulse"), "name501");
    EXPECT_STREQ(systemDisplayName("Comm"), "name517");
    EXPECT_STREQ(systemDisplayName("TRACTOR BEAM"), "name506");
    const char* unknown = "Galley";
    // Compares pointers, not text: an unknown name comes back as the caller's own pointer, so it
    // lives only as long as the caller's string.
    EXPECT_EQ(systemDisplayName(unknown), unknown);
    EXPECT_EQ(systemNameIndex("Life Support"), 5);
    // The whole name has to match; sharing the beginning with "Comm" is not enough.
    EXPECT_EQ(systemNameIndex("Communication"), -1);
    EXPECT_EQ(systemNameIndex(nullptr), -1);

    // Drops the loaded names, after which lookups fall back to the name passed in.
    miscShutdown();
    EXPECT_STREQ(systemDisplayName("Comm"), "Comm");
}

TEST_F(DisplayNames, ComeFromTheGamesStringDatabase) {
    // Ends exactly with the last custom string, so entry + 18 is also the database's final one.
    std::vector<std::string> texts(kCustomStringFirst + kCustomStringCount);
    texts[kCustomStringFirst + 2] = "Impulsion";
    texts[kCustomStringFirst + 18] = "Comm.";
    std::string error;
    dir.write("Strings/ZOR_EN.SDB", sdbtool::writeStringDatabase(texts, &error));
    ASSERT_EQ(error, "");
    stringsSetResolveHook(gameResolvePath);
    ASSERT_EQ(stringsInit(), 1);
    loadCustomStrings();
    EXPECT_STREQ(systemDisplayName("IMPULSE"), "Impulsion");
    EXPECT_STREQ(systemDisplayName("comm"), "Comm.");
    EXPECT_STREQ(systemDisplayName("Warp"), "Warp");  // an empty text: the name
}

TEST_F(DisplayNames, ShutdownFreesThePoolAndTheSpeedRegistry) {
    // Gives the pool something to hold, so that a size of 0 afterwards means it was freed.
    strmgrAddString("kept");
    miscShutdown();
    EXPECT_EQ(strmgrBlockSize(), 0u);
    EXPECT_EQ(gameSpeedRegistryCount(), 0);
}

using BigEndian = GameDir;

TEST_F(BigEndian, ReadsThroughTheFileDatabase) {
    // The length is passed explicitly because the data holds zero bytes. The reads take 2 + 4 + 4
    // bytes and leave one for the last.
    dir.write("numbers.bin", std::string("\x12\x34\xDE\xAD\xBE\xEF\x3F\xC0\x00\x00\x01", 11));
    DbFile* f = db_fopen("NUMBERS.BIN", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(readBigEndianU16(f), 0x1234);
    EXPECT_EQ(readBigEndianU32(f), 0xDEADBEEFu);
    // The bytes 3F C0 00 00 are the IEEE single 1.5.
    EXPECT_FLOAT_EQ(readBigEndianFloat(f), 1.5f);
    // One byte, 01, is left. The result is 0, not a value built from that byte, so a caller cannot
    // tell a short read from a stored zero.
    EXPECT_EQ(readBigEndianU32(f), 0u);  // short: nothing valid
    db_fclose(f);
}

// A whole file through the file database: false when it reads short, with
// the bytes the read gave (never padded to the stated length, which a
// parser would take for data), or when it does not open.
using WholeFile = GameDir;
TEST_F(WholeFile, KeepsWhatTheReadGave) {
    std::vector<u8> data(3 * kDbBlockSize + 77);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<u8>(i * 7 + 1);
    std::string error;
    const std::vector<u8> small(data.begin(), data.begin() + 100);
    std::vector<u8> archive = pack::buildArchive({{"whole.bin", small, pack::MemberKind::Stored},
                                                  {"short.bin", data, pack::MemberKind::Blocks}},
                                                 &error);
    ASSERT_EQ(error, "");
    // The second member's entry states five blocks: its read ends after the
    // three it has.
    u8 stated[4];
    storeBe32(stated, static_cast<u32>(data.size()));
    // Finds the entry by its stated size, taking the first place where those four big-endian bytes
    // occur. Overwriting them in place leaves the rest of the archive's layout as it was.
    const auto entry = std::search(archive.begin(), archive.end(), stated, stated + 4);
    ASSERT_NE(entry, archive.end());
    storeBe32(&*entry, 5 * kDbBlockSize);
    dir.write("files.dat", archive);
    const int database = db_open_database("files.dat", nullptr, nullptr);
    ASSERT_GT(database, 0);
    // Opening does not switch databases while the fixture's own is current, so the archive has to
    // be selected before its members can be read.
    ASSERT_EQ(db_select(database), 0);
    // "whole" is the expected return value and "opened" the expected flag. The flag is what
    // separates a short file from a missing one, since both return false.
    const struct {
        const char* name;
        bool whole, opened;
        size_t bytes;
    } cases[] = {
        {"whole.bin", true, true, small.size()},
        {"short.bin", false, true, 3 * kDbBlockSize},
        {"missing.bin", false, false, 0},
    };
    for (const auto& c : cases) {
        // Starts with junk bytes and the wrong flag, so a result that was appended to or never
        // written shows up.
        std::vector<u8> bytes(9, 0xEE);
        bool opened = !c.opened;
        EXPECT_EQ(readWholeFile(c.name, &bytes, &opened), c.whole) << c.name;
        EXPECT_EQ(opened, c.opened) << c.name;
        // For a file that did not open, the contents of the buffer are left unchecked.
        if (!c.opened) continue;
        ASSERT_EQ(bytes.size(), c.bytes) << c.name;
        // One comparison serves both members, because the small one is the first 100 bytes of the
        // same data.
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), data.begin())) << c.name;
    }
}

// ---------------------------------------------------------------------------

class MissionData : public GameDir {
protected:
    // Mission 5 has voices in mixed case and a .DAT that is no archive; mission 6 gives something
    // to switch to. KEEP.TXT belongs to no mission and must survive each clearing.
    void SetUp() override {
        GameDir::SetUp();
        dir.write("Sounds/M05/M05DLG01.OZX", "voice one");
        dir.write("Sounds/M05/m05dlg02.ozx", "voice two");
        dir.write("Sounds/M05/M05.DAT", "not an archive");
        dir.write("Sounds/M06/M06DLG01.OZX", "six");
        dir.write("Data/KEEP.TXT", "kept");
    }
};

TEST_F(MissionData, SetCurrentMissionChecksTheMovies) {
    // The sign is dropped, so -3 makes mission 3 current. The result is 1 on success and 0 when
    // the movies' disc is not provided.
    EXPECT_EQ(setCurrentMission(-3), 1);
    EXPECT_TRUE(logHas("Setting current mission to 3\n"));
    EXPECT_EQ(currentMission(), 3);

    // G04's movies are on disc 2, and the drive holds disc 1.
    parseCdListLine(2, "G04");
    dir.write("VOLUME.LBL", "ZORCD_1");
    // The prompt's events come through the input poll: an Escape.
    InputWindowLink escape;
    // Answers each poll with Escape, which ends the prompt for the disc and makes the call below
    // fail.
    escape.checkButtons = [] { return keycode::kEscape; };
    inputSetWindowLink(escape);
    EXPECT_EQ(setCurrentMission(-4), 0);
    EXPECT_TRUE(logHas("Looking for mission G04\n"));
    // A refused change leaves the earlier mission current.
    EXPECT_EQ(currentMission(), 3);
    resetCurrentMission();
    EXPECT_EQ(currentMission(), -1);
}

TEST_F(MissionData, PreparedOnceAndReusedThroughTheMarker) {
    prepareMissionData();  // no current mission: nothing
    EXPECT_FALSE(host::isDirectory("data\\sounds"));

    ASSERT_EQ(setCurrentMission(5), 1);
    prepareMissionData();
    EXPECT_EQ(readText(dir.file("Data/M05DLG01.OZX")), "voice one");
    EXPECT_EQ(readText(dir.file("Data/m05dlg02.ozx")), "voice two");
    EXPECT_EQ(readText(dir.file("Data/M05.DAT")), "not an archive");
    // The marker is the mission number as four big-endian bytes; the explicit length keeps the
    // leading zeros in the expected string.
    EXPECT_EQ(readText(dir.file("Data/mission.num")), std::string("\0\0\0\5", 4));
    EXPECT_TRUE(logHas("Copying mission 5 data files ..done\n"));
    // Not an archive: no mission database.
    EXPECT_EQ(missionDatabase(), -1);
    EXPECT_EQ(selectDatabase(1), -1);

    // Again for the same mission: the files stay and are not copied again.
    dir.write("Data/M05DLG01.OZX", "changed");
    prepareMissionData();
    EXPECT_TRUE(logHas("Using old data, saved number 5, currentMissionNumber 5\n"));
    EXPECT_EQ(readText(dir.file("Data/M05DLG01.OZX")), "changed");

    // Another mission clears the old files but nothing else.
    ASSERT_EQ(setCurrentMission(6), 1);
    prepareMissionData();
    EXPECT_FALSE(host::fileExists("data\\m05dlg01.ozx"));
    EXPECT_FALSE(host::fileExists("data\\m05.dat"));
    EXPECT_EQ(readText(dir.file("Data/M06DLG01.OZX")), "six");
    EXPECT_EQ(readText(dir.file("Data/mission.num")), std::string("\0\0\0\6", 4));
    EXPECT_TRUE(host::fileExists("data\\keep.txt"));

    // Takes the marker away together with the copied files, so no later run can mistake the
    // emptied directory for prepared data.
    missionDataShutdown();
    EXPECT_EQ(currentMission(), -1);
    EXPECT_FALSE(host::fileExists("data\\m06dlg01.ozx"));
    EXPECT_FALSE(host::fileExists("data\\mission.num"));
    EXPECT_TRUE(host::fileExists("data\\keep.txt"));
}

TEST_F(MissionData, TheMissionArchiveBecomesASecondDatabase) {
    std::string error;
    const auto archive =
        pack::buildArchive({{"scripts\\m05.int", {'m', '5'}, pack::MemberKind::Stored}}, &error);
    ASSERT_EQ(error, "");
    // Replaces the text file from SetUp with a real archive.
    dir.write("Sounds/M05/M05.DAT", archive);
    const int main = db_current();
    // Records the handle that selectDatabase(0) goes back to.
    setMainDatabase(main);
    ASSERT_EQ(setCurrentMission(5), 1);
    prepareMissionData();
    const int mission = missionDatabase();
    ASSERT_GE(mission, 0);
    EXPECT_EQ(db_current(), main);  // not made current while another is

    // Reads the script through whichever database is current; an empty result means it did not
    // open. The zeroed buffer ends the two bytes read as a string.
    auto readScript = []() -> std::string {
        DbFile* f = db_fopen("scripts\\m05.int", "rb");
        if (!f) return "";
        char buf[8] = {};
        db_fread(buf, 1, 2, f);
        db_fclose(f);
        return buf;
    };
    EXPECT_EQ(readScript(), "");
    EXPECT_EQ(selectDatabase(1), 0);
    EXPECT_EQ(readScript(), "m5");
    EXPECT_EQ(selectDatabase(0), 0);
    EXPECT_EQ(db_current(), main);

    // Entering again reopens it; clearing closes it.
    prepareMissionData();
    EXPECT_GE(missionDatabase(), 0);
    clearMissionData();
    EXPECT_EQ(missionDatabase(), -1);
    // Only the main database is left, so preparing twice did not leave an extra one open.
    EXPECT_EQ(db_count(), 1);
}

TEST_F(MissionData, VoicesFromTheDataArchive) {
    std::string error;
    const auto data = pack::buildArchive(
        {{"sounds\\m08\\m08a.ozx", std::vector<u8>(70000, 'v'), pack::MemberKind::Blocks}}, &error);
    ASSERT_EQ(error, "");
    dir.write("data.dat", data);
    // Closes the fixture's loose-file database, so that the archive opened next serves as the main
    // one.
    dbReset();
    const int main = db_open_database("data.dat", nullptr, "");
    ASSERT_GE(main, 0);
    ASSERT_EQ(setCurrentMission(8), 1);
    prepareMissionData();
    EXPECT_TRUE(readText(dir.file("Data/M08A.OZX")) == std::string(70000, 'v'));
    // "\10" is an octal escape, so the last byte is 8.
    EXPECT_EQ(readText(dir.file("Data/mission.num")), std::string("\0\0\0\10", 4));
}

TEST_F(MissionData, VoicesFromAConfiguredDirectory) {
    testsupport::TempDir voices;
    voices.write("SOUNDS/M07/M07A.OZX", "far away");
    // The setting names the directory above SOUNDS, not the one holding the voice files.
    setPathSetting(PathSetting::VoicePath, voices.path());
    ASSERT_EQ(setCurrentMission(7), 1);
    prepareMissionData();
    EXPECT_EQ(readText(dir.file("Data/M07A.OZX")), "far away");
}

TEST_F(MissionData, CopyFileInBlocks) {
    std::string big(150000, 'b');
    // A single odd byte far into the file shows up a block that is dropped, repeated or out of
    // place.
    big[70000] = 'X';
    dir.write("big.bin", big);
    EXPECT_EQ(copyFile("big.bin", "copy.bin", 0.0f, 0.3f), 0);
    EXPECT_EQ(readText(dir.file("copy.bin")), big);

    // An existing destination is kept.
    dir.write("other.bin", "other");
    // Success is reported although nothing was written: 0 does not promise that the destination
    // matches the source.
    EXPECT_EQ(copyFile("other.bin", "copy.bin", 0.0f, 1.0f), 0);
    EXPECT_EQ(readText(dir.file("copy.bin")), big);

    EXPECT_EQ(copyFile("missing.bin", "x.bin", 0.0f, 1.0f), -1);
    EXPECT_TRUE(logHas("copyFile: couldn't open missing.bin for read\n"));
    // Missing directories on the destination path are not created.
    EXPECT_EQ(copyFile("other.bin", "nodir\\x.bin", 0.0f, 1.0f), -1);
    EXPECT_TRUE(logHas("copyFile: couldn't open nodir\\x.bin for write\n"));
}

TEST_F(MissionData, SelectDatabase) {
    const int main = db_current();
    setMainDatabase(main);
    EXPECT_EQ(selectDatabase(0), 0);
    // Without an open mission database, 1 fails just as the unknown number 2 does, and neither
    // failure changes the current database.
    EXPECT_EQ(selectDatabase(1), -1);
    EXPECT_EQ(selectDatabase(2), -1);
    EXPECT_EQ(db_current(), main);
}

}  // namespace

/*
 * Tests the file database, which serves names from an archive and from a disk directory through
 * stdio-like calls. DbArchiveTest builds one archive with compressed, stored and block-wise
 * members, opens it as the current database and compares reads, seeks, lookups and listings with
 * the source data. DbDamageTest starts from an intact one-member archive, patches or cuts its
 * bytes at fixed offsets, and checks how far the open or the read still gets.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/headless/headless.h"
#include "krx/core/bytes.h"
#include "krx/files/db.h"
#include "krx/files/lzss.h"
#include "pack/archive_writer.h"
#include "pack/lzss_encoder.h"
#include "support/reset_all.h"
#include "support/test_support.h"

namespace {

using pack::ArchiveMember;
using pack::MemberKind;

// Text with "\r\n" line ends, long enough to span blocks.
std::vector<u8> textData(size_t n, u32 seed) {
    std::string s;
    u32 x = seed;
    for (int line = 0; s.size() < n; ++line) {
        // The unsigned arithmetic wraps, so a seed gives the same text everywhere.
        x = x * 1103515245u + 12345u;
        s += "line " + std::to_string(line) + " value " + std::to_string((x >> 16) & 0x7FFF) +
             "\r\n";
    }
    // The cut gives exactly n bytes, so the last line may end anywhere, even between '\r' and
    // '\n'.
    s.resize(n);
    return std::vector<u8>(s.begin(), s.end());
}

struct Kind {
    const char* name;
    MemberKind kind;
    u32 flags;
};
// The three members hold the same data and differ only in how it is stored, so one set of
// expectations serves them all.
const Kind kKinds[] = {
    {"COMPRESSED.TXT", MemberKind::Compressed, kDbMember | kDbInMemory},
    {"STORED.TXT", MemberKind::Stored, kDbMember | kDbRaw},
    {"BLOCKS.TXT", MemberKind::Blocks, kDbMember | kDbBlocked},
};
constexpr size_t kBig = 5 * kDbBlockSize + 1234;  // several blocks and a partial one

class DbArchiveTest : public testsupport::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        ASSERT_TRUE(host::process().setCurrentDirectory(tmp.path()));
        big = textData(kBig, 5);
        std::vector<ArchiveMember> members;
        for (const Kind& k : kKinds)
            members.push_back({std::string("data\\") + k.name, big, k.kind});
        members.push_back({"main.int", {'M', 'A', 'I', 'N', '!'}, MemberKind::Stored});
        // These names use '/' while the tests look them up with '\\', so both separators have to
        // lead to the same member.
        members.push_back({"data/ships/falcon.shp", textData(300, 1), MemberKind::Compressed});
        members.push_back({"data/ships/hawk.shp", textData(200, 2), MemberKind::Blocks});
        members.push_back({"data/ships/deep/x.shp", textData(10, 3), MemberKind::Stored});
        members.push_back({"data/systems/sol.sys", textData(50, 4), MemberKind::Compressed});
        // Empty members are included in two kinds, because a member without data has no block or
        // stream to start reading from.
        members.push_back({"movies/empty.rpf", {}, MemberKind::Blocks});
        members.push_back({"movies/zero.bin", {}, MemberKind::Compressed});
        std::string error;
        archive = pack::buildArchive(members, &error);
        ASSERT_FALSE(archive.empty()) << error;
        tmp.write("data.dat", archive);
        // The second argument is a root inside the archive and the third a disk directory. An
        // empty string there means the current directory, and nullptr means no disk side at all.
        db = db_open_database("data.dat", nullptr, "");
        ASSERT_GT(db, 0);
    }

    std::vector<u8> readAll(DbFile* f) {
        // The buffer has 16 bytes to spare, so a read that runs past the member's length would
        // show up as a longer result.
        std::vector<u8> out(static_cast<size_t>(db_filelength(f)) + 16);
        size_t n = db_fread(out.data(), 1, out.size(), f);
        out.resize(n);
        return out;
    }

    testsupport::TempDir tmp;
    std::vector<u8> archive, big;
    int db = -1;
};

TEST_F(DbArchiveTest, RoundTripsEveryMemberKind) {
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        std::string name = std::string("data\\") + k.name;
        ArchiveEntry e{};
        ASSERT_EQ(db_file_info(name.c_str(), &e), 0);
        // Of the listed flags only the bits under 0x70 are expected back, together with kDbMember.
        EXPECT_EQ(e.kind, (k.flags & 0x70) | kDbMember);
        EXPECT_EQ(e.size, kBig);
        DbFile* f = db_fopen(name.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(db_filelength(f), static_cast<long>(kBig));
        EXPECT_EQ(db_feof(f), 0);
        EXPECT_EQ(readAll(f), big);
        EXPECT_EQ(db_ftell(f), static_cast<long>(kBig));
        EXPECT_EQ(db_feof(f), 1);
        EXPECT_EQ(db_fgetc(f), -1);
        db_rewind(f);
        EXPECT_EQ(db_ftell(f), 0);
        EXPECT_EQ(db_fgetc(f), 'l');
        // Writes never reach a member; a write reports a count one short.
        EXPECT_EQ(db_fwrite("x", 1, 1, f), 0u);
        EXPECT_EQ(db_fwrite("xyz", 1, 3, f), 2u);
        EXPECT_EQ(db_fwrite("xyzw", 2, 2, f), 1u);
        // A count of 0 stays 0; taking one off it must not wrap round.
        EXPECT_EQ(db_fwrite("x", 1, 0, f), 0u);
        EXPECT_EQ(db_ftell(f), 1) << "the member's place did not move";
        EXPECT_EQ(db_fputc('x', f), -1);
        EXPECT_EQ(db_fputs("x", f), -1);
        EXPECT_EQ(db_fprintf(f, "x"), -1);
        EXPECT_EQ(db_write_be32(f, 1), -1);
        EXPECT_EQ(db_fclose(f), 0);
    }
    for (const char* empty : {"movies\\empty.rpf", "movies\\zero.bin"}) {
        DbFile* f = db_fopen(empty, "rb");
        ASSERT_NE(f, nullptr) << empty;
        EXPECT_EQ(db_filelength(f), 0);
        // The end is reported before any read has failed, unlike feof in the C library, because
        // the position already equals the length.
        EXPECT_EQ(db_feof(f), 1);
        EXPECT_EQ(db_fgetc(f), -1);
        db_fclose(f);
    }
}

TEST_F(DbArchiveTest, SeeksAndLineReadsInEveryKind) {
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        std::string name = std::string("data\\") + k.name;
        DbFile* f = db_fopen(name.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        // Into the middle of the fourth block, then within it, then back.
        for (long at : {3 * 16384L + 5000, 3 * 16384L + 100, 3 * 16384L + 16383, 10L, 4 * 16384L,
                        static_cast<long>(kBig) - 1}) {
            ASSERT_EQ(db_fseek(f, at, 0), 0) << at;
            EXPECT_EQ(db_ftell(f), at);
            EXPECT_EQ(db_fgetc(f), big[static_cast<size_t>(at)]) << at;
        }
        // Relative and from the end; a read across a block boundary.
        ASSERT_EQ(db_fseek(f, 2 * 16384L - 10, 0), 0);
        // The place is now 32753, 15 bytes before the third block, so the 40-byte read takes 15
        // bytes from one block and 25 from the next.
        ASSERT_EQ(db_fseek(f, -5, 1), 0);
        u8 buf[40];
        ASSERT_EQ(db_fread(buf, 1, sizeof buf, f), sizeof buf);
        EXPECT_EQ(0, std::memcmp(buf, &big[2 * 16384 - 15], sizeof buf));
        EXPECT_EQ(db_fseek(f, 0, 2), 0);
        EXPECT_EQ(db_feof(f), 1);
        // Seeks beyond either end or with an unknown origin are refused and leave the place alone,
        // as db_ftell shows afterwards.
        EXPECT_EQ(db_fseek(f, 1, 2), -1);
        EXPECT_EQ(db_fseek(f, -1, 0), -1);
        EXPECT_EQ(db_fseek(f, 0, 3), -1);
        EXPECT_EQ(db_ftell(f), static_cast<long>(kBig));

        // Binary line reads keep "\r\n".
        const std::string first(big.begin(), std::find(big.begin(), big.end(), '\n') + 1);
        std::string firstFolded = first;
        // Removes the '\r' in front of the final '\n', which is what a text handle does to the
        // line.
        firstFolded.erase(firstFolded.size() - 2, 1);
        db_rewind(f);
        char line[64];
        ASSERT_NE(db_fgets(line, sizeof line, f), nullptr);
        EXPECT_EQ(line, first);
        // The call goes back one byte and ignores the character it was given. Without that step
        // the next byte would be the 'l' of the second line.
        EXPECT_EQ(db_ungetc('?', f), '?');
        EXPECT_EQ(db_fgetc(f), '\n');  // the member's own byte
        db_fclose(f);

        // Text handles fold "\r\n" in db_fgetc and db_fgets, not in db_fread.
        f = db_fopen(name.c_str(), "r");
        ASSERT_NE(f, nullptr);
        ASSERT_NE(db_fgets(line, sizeof line, f), nullptr);
        EXPECT_EQ(line, firstFolded);
        const long at = static_cast<long>(first.size());
        // The position counts the member's bytes, including the '\r' left out of the returned
        // line, so it is one more than the length of that line.
        EXPECT_EQ(db_ftell(f), at);
        ASSERT_EQ(db_fread(line, 1, 20, f), 20u);
        EXPECT_EQ(std::string(line, 20), std::string(big.begin() + at, big.begin() + at + 20));
        // Whole member by lines: the folded text.
        db_rewind(f);
        std::string folded, expected;
        // Only a '\r' directly before '\n' is dropped. One at the very end of the data would stay.
        for (size_t i = 0; i < big.size(); ++i)
            if (!(big[i] == '\r' && i + 1 < big.size() && big[i + 1] == '\n'))
                expected += char(big[i]);
        while (db_fgets(line, sizeof line, f)) folded += line;
        EXPECT_EQ(folded, expected);
        db_fclose(f);
    }
}

TEST_F(DbArchiveTest, ReadsOnlyWholeItems) {
    DbFile* f = db_fopen("main.int", "rb");
    ASSERT_NE(f, nullptr);
    u32 items[2];
    // The member has 5 bytes, so one 4-byte item fits. The next read finds only a part of an item,
    // returns 0 and leaves the last byte for db_fgetc.
    EXPECT_EQ(db_fread(items, 4, 2, f), 1u);
    EXPECT_EQ(db_fread(items, 4, 1, f), 0u);
    EXPECT_EQ(db_fgetc(f), '!');
    EXPECT_EQ(db_fgetc(f), -1);
    db_fclose(f);
}

TEST_F(DbArchiveTest, LooksUpNamesWithoutRegardToCase) {
    const char* names[] = {"main.int",
                           "MAIN.INT",
                           ".\\main.int",
                           "Data\\Ships\\Falcon.Shp",
                           "@data\\ships\\hawk.shp",
                           "DATA\\SHIPS\\DEEP\\X.SHP"};
    for (const char* n : names) {
        DbFile* f = db_fopen(n, "rb");
        EXPECT_NE(f, nullptr) << n;
        db_fclose(f);
    }
    EXPECT_EQ(db_fopen("data\\ships\\nothere.shp", "rb"), nullptr);
    EXPECT_EQ(db_fopen("nodir\\main.int", "rb"), nullptr);
    EXPECT_EQ(db_file_info("data\\nothere", nullptr), -1);

    // With an archive root, names are relative to it; '@' names are not.
    int sub = db_open_database("data.dat", "\\DATA", nullptr);
    ASSERT_GT(sub, 0);
    // Two databases are open now, and names are looked up in the selected one.
    ASSERT_EQ(db_select(sub), 0);
    DbFile* f = db_fopen("ships\\FALCON.shp", "rb");
    EXPECT_NE(f, nullptr);
    db_fclose(f);
    // main.int lies outside the \DATA root, so the plain name is not found, while the '@' form
    // below starts from the top of the archive.
    EXPECT_EQ(db_fopen("main.int", "rb"), nullptr);
    f = db_fopen("@main.int", "rb");
    EXPECT_NE(f, nullptr);
    db_fclose(f);
    // Without a disk directory a write has nowhere to go.
    EXPECT_EQ(db_fopen("out.txt", "w"), nullptr);
}

TEST_F(DbArchiveTest, LooseFilesOverrideTheArchive) {
    tmp.write("Data/Ships/FALCON.shp", "loose");
    DbFile* f = db_fopen("DATA\\SHIPS\\FALCON.SHP", "rb");
    ASSERT_NE(f, nullptr);
    char buf[16] = {};
    // The read asks for 16 bytes and gets the 5 of the loose file. The buffer was zeroed, so the
    // text is terminated.
    EXPECT_EQ(db_fread(buf, 1, sizeof buf, f), 5u);
    EXPECT_STREQ(buf, "loose");
    db_fclose(f);
    ArchiveEntry e{};
    ASSERT_EQ(db_file_info("data\\ships\\falcon.shp", &e), 0);
    EXPECT_EQ(e.kind, kDbDisk);

    // A write-mode open goes to the disk only and leaves the archive alone.
    tmp.mkdir("Data/Systems");
    // sol.sys is also an archive member. The write creates a loose file of that name, and the
    // archive is compared byte for byte afterwards.
    f = db_fopen("data\\systems\\sol.sys", "w");
    ASSERT_NE(f, nullptr);
    db_fputs("new", f);
    db_fclose(f);
    EXPECT_EQ(testsupport::readText(tmp.file("Data/Systems/sol.sys")), "new");
    EXPECT_EQ(testsupport::readFile(tmp.file("data.dat")), archive);
}

TEST_F(DbArchiveTest, HandlesKeepReadingTheirDatabase) {
    DbFile* f = db_fopen("data\\blocks.txt", "rb");
    ASSERT_NE(f, nullptr);
    // This database has no archive, only the current directory. Once it is selected the member's
    // name is not found, yet the handle opened earlier still reads from the first database.
    int other = db_open_database(nullptr, nullptr, "");
    ASSERT_EQ(db_select(other), 0);
    EXPECT_EQ(db_fopen("data\\blocks.txt", "rb"), nullptr);
    EXPECT_EQ(readAll(f), big);
    db_fclose(f);
}

TEST_F(DbArchiveTest, ListsArchiveAndDiskTogether) {
    tmp.write("Data/Ships/kestrel.SHP", "k");
    tmp.write("Data/Ships/falcon.shp", "duplicate of an archive member");
    tmp.mkdir("Data/Ships/Wrecks");
    tmp.mkdir("saves");
    char** names = nullptr;
    // falcon.shp exists on both sides and counts once. The member in DEEP is not listed, because
    // the search does not go down into subdirectories.
    ASSERT_EQ(db_get_file_list("data\\ships\\*.shp", &names), 3);
    EXPECT_STREQ(names[0], "FALCON.SHP");  // the archive's spelling, once
    EXPECT_STREQ(names[1], "HAWK.SHP");
    EXPECT_STREQ(names[2], "kestrel.SHP");
    db_free_file_list(&names);
    ASSERT_EQ(db_get_file_list("*.int", &names), 1);
    EXPECT_STREQ(names[0], "MAIN.INT");
    db_free_file_list(&names);
    // The pattern has to match the whole name, so "*.sh" does not find ".shp" files.
    EXPECT_EQ(db_get_file_list("data\\ships\\*.sh", &names), 0);
    EXPECT_EQ(db_get_file_list("nodir\\*.shp", &names), 0);

    // Archive directories come first, then those found only on disk. The disk's Data merges with
    // DATA, and the file data.dat is left out.
    ASSERT_EQ(db_list_dir(".", &names), 3);
    EXPECT_STREQ(names[0], "DATA");
    EXPECT_STREQ(names[1], "MOVIES");
    EXPECT_STREQ(names[2], "saves");
    db_free_dir_list(names);
    ASSERT_EQ(db_list_dir("data\\ships", &names), 2);
    EXPECT_STREQ(names[0], "DEEP");
    EXPECT_STREQ(names[1], "Wrecks");
    db_free_dir_list(names);
    // A leading backslash means the top of the database, and case is ignored here as well.
    ASSERT_EQ(db_list_dir("\\Data", &names), 2);
    EXPECT_STREQ(names[0], "SHIPS");
    EXPECT_STREQ(names[1], "SYSTEMS");
    db_free_dir_list(names);
}

class DbListing : public testsupport::ModuleTest {};

TEST_F(DbListing, LongNamesGetRoomInTheirSlots) {
    testsupport::TempDir tmp;
    ASSERT_TRUE(host::process().setCurrentDirectory(tmp.path()));
    // The name is 104 characters with its extension, next to one of 5, so the list cannot rely on
    // a small fixed width for its names.
    std::string longName(100, 'q');
    tmp.write(longName + ".abc", "x");
    tmp.write("a.abc", "y");
    ASSERT_GT(db_open_database(nullptr, nullptr, ""), 0);
    char** names = nullptr;
    ASSERT_EQ(db_get_file_list("*.abc", &names), 2);
    EXPECT_STREQ(names[0], "a.abc");
    EXPECT_EQ(std::string(names[1]), longName + ".abc");
    db_free_file_list(&names);
}

// ---------------------------------------------------------------------------
// Damaged archives

// An archive of one top-level member "A": its entry's four words start at
// byte 35, its data at 51.
constexpr size_t kEntry = 35;
// The entry is four 4-byte words, which puts the data 16 bytes after its start.
constexpr size_t kData = 51;

std::vector<u8> oneMember(MemberKind kind, const std::vector<u8>& data) {
    std::string error;
    std::vector<u8> a = pack::buildArchive({{"a", data, kind}}, &error);
    // Guards the fixed offsets: if the layout changed, this check would fail before the patches
    // below hit the wrong bytes. The name "a" is stored in upper case.
    EXPECT_EQ(a[kEntry - 1], 'A');
    return a;
}

class DbDamageTest : public testsupport::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        ASSERT_TRUE(host::process().setCurrentDirectory(tmp.path()));
    }
    // Opens the bytes as the current database; -1 when the open fails.
    int openArchive(const std::vector<u8>& bytes) {
        // The database of the previous case is dropped before its file is written again.
        dbReset();
        tmp.write("bad.dat", bytes);
        return db_open_database("bad.dat", nullptr, nullptr);
    }
    // Reads the member "A" whole; -1 when it does not open.
    long readMember() {
        DbFile* f = db_fopen("A", "rb");
        if (!f) return -1;
        // The extra byte lets a read that goes past the stated size show in the result.
        std::vector<u8> buf(static_cast<size_t>(db_filelength(f)) + 1);
        long n = static_cast<long>(db_fread(buf.data(), 1, buf.size(), f));
        // The results from here on are ignored. Reading on after a failure, seeking back and
        // reading once more only has to come to an end without harm.
        while (db_fgetc(f) >= 0) {
        }
        db_fseek(f, 0, 0);
        db_fgetc(f);
        db_fclose(f);
        return n;
    }
    testsupport::TempDir tmp;
};

TEST_F(DbDamageTest, TruncatedDirectoriesDoNotOpen) {
    std::vector<u8> good = oneMember(MemberKind::Stored, {1, 2, 3});
    // The directory ends at byte 51, so even the longest cut, 50, lacks the last byte of the
    // entry.
    for (size_t cut : {0u, 3u, 15u, 16u, 17u, 20u, 33u, 36u, 50u}) {
        std::vector<u8> bad(good.begin(), good.begin() + static_cast<long>(cut));
        EXPECT_EQ(openArchive(bad), -1) << cut;
    }
    EXPECT_GT(openArchive(good), 0);
    EXPECT_EQ(readMember(), 3);
}

TEST_F(DbDamageTest, DamagedEntriesFailTheOpenOrTheRead) {
    std::vector<u8> data(3 * kDbBlockSize + 77, 'z');
    // Changing every seventh byte keeps the data from being one long run while leaving it
    // compressible.
    for (size_t i = 0; i < data.size(); i += 7) data[i] = static_cast<u8>(i);
    struct Case {
        const char* what;
        MemberKind kind;
        size_t word;  // entry word to patch (0 kind, 1 offset, 2 size, 3 packed)
        u32 value;
        long expected;  // readMember(): -1 no open, else bytes read
    };
    // The archive itself opens in each case, and the damage shows only at the member. Stored and
    // compressed members then fail to open, while a member in blocks may open and stop at the
    // first bad block. With a claimed size of 5 * 16384, the fourth block holds 77 bytes where a
    // full one is due, so only the first three blocks count.
    const Case cases[] = {
        {"stored past the end", MemberKind::Stored, 2, 0x7FFFFFFF, -1},
        {"offset past the end", MemberKind::Stored, 1, 0x10000000, -1},
        {"compressed offset past the end", MemberKind::Compressed, 1, 0xFFFFFFF0, -1},
        {"packed size past the end", MemberKind::Compressed, 3, 0x7FFFFFFF, -1},
        {"unpacked size beyond any stream", MemberKind::Compressed, 2, 0xFFFFFFFF, -1},
        {"stream overflows the member", MemberKind::Compressed, 2, 1000, -1},
        {"stream shorter than the member", MemberKind::Compressed, 2, 3 * 16384 + 78, -1},
        {"unknown kind", MemberKind::Stored, 0, 0x30, -1},
        {"blocks past the end", MemberKind::Blocks, 2, 0xFFFFFFFF, -1},
        {"blocks shorter than the member", MemberKind::Blocks, 2, 5 * 16384, 3 * 16384},
        {"blocks offset into the middle", MemberKind::Blocks, 1, kData + 1, 0},
    };
    for (const Case& c : cases) {
        std::vector<u8> a = oneMember(c.kind, data);
        // Words are big-endian, so the size, word 2, is patched at byte 35 + 8 = 43.
        storeBe32(&a[kEntry + 4 * c.word], c.value);
        ASSERT_GT(openArchive(a), 0) << c.what;
        EXPECT_EQ(readMember(), c.expected) << c.what;
    }
}

TEST_F(DbDamageTest, DamagedBlocksEndTheRead) {
    std::vector<u8> data(2 * kDbBlockSize + 10);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<u8>(i * 31);

    // A raw block header claiming more than a block.
    std::vector<u8> a = oneMember(MemberKind::Blocks, data);
    // The high bit marks a raw block and the other bits give its length, here 32767 against a
    // block size of 16384. The first block is already bad, so nothing is read.
    storeBe16(&a[kData], 0x8000 | 0x7FFF);
    ASSERT_GT(openArchive(a), 0);
    EXPECT_EQ(readMember(), 0);

    // A second block whose stream would decode past the block buffer.
    std::vector<u8> big(20000, 'x');
    std::vector<u8> packed = pack::lzssEncode(big);
    ByteWriter w;
    w.be16(static_cast<u16>(0x8000 | kDbBlockSize));
    w.bytes(data.data(), kDbBlockSize);
    w.be16(static_cast<u16>(packed.size()));
    w.bytes(packed.data(), packed.size());
    // The zero data only provides an entry with the right size. Its blocks are cut off at kData
    // and replaced by the two made above.
    a = oneMember(MemberKind::Blocks, std::vector<u8>(2 * kDbBlockSize + 10));
    a.resize(kData);
    a.insert(a.end(), w.data().begin(), w.data().end());
    ASSERT_GT(openArchive(a), 0);
    // The good first block is still delivered, and the read ends where the second one fails.
    EXPECT_EQ(readMember(), static_cast<long>(kDbBlockSize));
}

TEST_F(DbDamageTest, DamagedMapsDoNotOpen) {
    std::vector<u8> good = oneMember(MemberKind::Stored, {1, 2, 3});
    struct Case {
        const char* what;
        size_t at;
        u32 value;
    };
    // The directory's count and capacity are at bytes 0 and 4, the file count, capacity and value
    // size at 17, 21 and 25. The value size has to be 16, the four words of an entry.
    const Case cases[] = {
        {"directory capacity below its count", 4, 0}, {"directory count huge", 0, 0x7FFFFFFF},
        {"file count huge", 17, 0x40000000},          {"file value size not 16", 25, 15},
        {"file capacity below count", 21, 0},
    };
    for (const Case& c : cases) {
        std::vector<u8> a = good;
        storeBe32(&a[c.at], c.value);
        EXPECT_EQ(openArchive(a), -1) << c.what;
    }
}

TEST_F(DbDamageTest, NoHeaderByteCrashesTheReader) {
    std::vector<u8> data(kDbBlockSize + 500, 'q');
    for (MemberKind kind : {MemberKind::Compressed, MemberKind::Stored, MemberKind::Blocks}) {
        std::vector<u8> good = oneMember(kind, data);
        // At most 64 bytes of data are kept, so members that are larger than that are cut short in
        // addition to the patched byte.
        good.resize(std::min(good.size(), kData + 64));
        // The range covers the whole directory and the first 4 data bytes, which include the first
        // block header.
        for (size_t at = 0; at < kData + 4; ++at) {
            for (u8 v : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
                std::vector<u8> a = good;
                a[at] = v;
                // Opening or refusing are both accepted, so no result is checked. The test fails
                // only if the reader crashes or does not return.
                if (openArchive(a) > 0) readMember();
            }
        }
    }
}

}  // namespace

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "host/files.h"
#include "host/headless/headless.h"
#include "support/test_support.h"

namespace {

class FilesTest : public testing::Test {
protected:
    void SetUp() override {
        host::headless::install();
        tmp.write("Data/Ships/Falcon.SHP", "ship");
        tmp.write("Data/readme.txt", "x");
        tmp.write("main.int", "m");
        tmp.mkdir("savegame");
        ASSERT_TRUE(host::process().setCurrentDirectory(tmp.path()));
    }
    testsupport::TempDir tmp;
};

struct MapCase {
    const char* in;
    host::PathOrigin origin;
    std::optional<std::string> out;  // relative to the temp dir; nullopt = refused
};

TEST_F(FilesTest, MapsWindowsPathsAsATable) {
    using host::PathOrigin;
    const MapCase cases[] = {
        {"main.int", PathOrigin::Game, "main.int"},
        {"MAIN.INT", PathOrigin::Game, "main.int"},
        {".\\MAIN.INT", PathOrigin::Game, "main.int"},
        {"DATA\\SHIPS\\FALCON.SHP", PathOrigin::Game, "Data/Ships/Falcon.SHP"},
        {"data/ships/falcon.shp", PathOrigin::Game, "Data/Ships/Falcon.SHP"},
        {".\\data\\.\\SHIPS\\\\falcon.shp", PathOrigin::Game, "Data/Ships/Falcon.SHP"},
        // A missing component is kept as given, and so is the rest.
        {"DATA\\NEW\\Thing.TXT", PathOrigin::Game, "Data/NEW/Thing.TXT"},
        {"savegame\\SAVEG01.SAV", PathOrigin::Game, "savegame/SAVEG01.SAV"},
        // Climbing inside the directory is fine; above it is refused.
        {"DATA\\SHIPS\\..\\README.TXT", PathOrigin::Game, "Data/readme.txt"},
        {"..\\outside.txt", PathOrigin::Game, std::nullopt},
        {"DATA\\..\\..\\outside.txt", PathOrigin::Game, std::nullopt},
        {"\\etc\\passwd", PathOrigin::Game, std::nullopt},
        {"/etc/passwd", PathOrigin::Game, std::nullopt},
        {"C:\\WINDOWS\\win.ini", PathOrigin::Game, std::nullopt},
    };
    for (const MapCase& c : cases) {
        auto got = host::mapPath(c.in, c.origin);
        if (!c.out) {
            EXPECT_FALSE(got.has_value()) << c.in << " -> " << got.value_or("");
        } else {
            ASSERT_TRUE(got.has_value()) << c.in;
            EXPECT_EQ(*got, tmp.path() + "/" + *c.out) << c.in;
        }
    }
}

TEST_F(FilesTest, PlayerPathsMayLeaveTheGameDirectory) {
    EXPECT_EQ(host::mapPath("/etc", host::PathOrigin::Player), std::optional<std::string>("/etc"));
    auto up = host::mapPath("..", host::PathOrigin::Player);
    ASSERT_TRUE(up);
    EXPECT_TRUE(host::isDirectory("..", host::PathOrigin::Player));
    EXPECT_FALSE(host::isDirectory("..", host::PathOrigin::Game));
}

TEST_F(FilesTest, OpensCreatesRenamesAndRemoves) {
    std::FILE* f = host::openFile("DATA\\SHIPS\\FALCON.SHP", "rt");
    ASSERT_NE(f, nullptr);
    char buf[8] = {};
    EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 4u);
    std::fclose(f);
    EXPECT_EQ(std::string(buf), "ship");

    EXPECT_EQ(host::openFile("DATA", "rb"), nullptr);  // a directory is not a file
    EXPECT_EQ(host::openFile("..\\x", "wb"), nullptr);

    f = host::openFile("SAVEGAME\\NEW.SAV", "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(host::fileExists("savegame/new.sav"));
    EXPECT_TRUE(host::renameFile("savegame\\new.sav", "SAVEGAME\\Other.sav"));
    EXPECT_FALSE(host::fileExists("savegame\\new.sav"));
    EXPECT_TRUE(host::removeFile("savegame\\OTHER.SAV"));
    EXPECT_FALSE(host::fileExists("savegame\\other.sav"));

    EXPECT_TRUE(host::makeDirectory(".\\savegame"));  // already there
    EXPECT_TRUE(host::makeDirectory("Fresh"));
    EXPECT_TRUE(host::isDirectory("FRESH"));
    EXPECT_FALSE(host::makeDirectory("main.int"));
}

// Each look-up reads the disk as it is then: a name in another case is
// found wherever it stands in the path, what is missing stays missing, and
// a file or directory made after a look-up failed is found by the next.
TEST_F(FilesTest, LooksUpEachNameOnTheDiskAsItIsNow) {
    tmp.mkdir("Twin");
    tmp.mkdir("twin");
    tmp.write("Twin/upper.txt", "U");
    tmp.write("twin/lower.txt", "L");
    struct Case {
        const char* path;
        bool exists;
        const char* mapped;  // relative to the temp dir
    };
    const Case cases[] = {
        {"data\\ships\\falcon.shp", true, "Data/Ships/Falcon.SHP"},
        {"DATA\\Ships\\FALCON.shp", true, "Data/Ships/Falcon.SHP"},
        {"Data\\SHIPS\\Falcon.SHP", true, "Data/Ships/Falcon.SHP"},
        // An exact spelling wins; otherwise the first match in name order.
        {"twin\\lower.txt", true, "twin/lower.txt"},
        {"Twin\\upper.txt", true, "Twin/upper.txt"},
        {"TWIN\\upper.txt", true, "Twin/upper.txt"},
        {"TWIN\\lower.txt", false, "Twin/lower.txt"},
        // Missing, a missing directory on the way, a file taken for one.
        {"data\\ships\\missing.shp", false, "Data/Ships/missing.shp"},
        {"data\\nowhere\\falcon.shp", false, "Data/nowhere/falcon.shp"},
        {"main.int\\falcon.shp", false, nullptr},
        {"data\\ships", false, "Data/Ships"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::fileExists(c.path), c.exists) << c.path;
        std::FILE* f = host::openFile(c.path, "rb");
        EXPECT_EQ(f != nullptr, c.exists) << c.path;
        if (f) std::fclose(f);
        if (c.mapped) {
            EXPECT_EQ(host::mapPath(c.path), tmp.file(c.mapped)) << c.path;
        }
    }
    EXPECT_TRUE(host::isDirectory("DATA\\SHIPS"));
    EXPECT_FALSE(host::isDirectory("DATA\\SHIPS\\FALCON.SHP"));
    // A directory spelled exactly is no file to open, in any mode.
    for (const char* mode : {"rb", "r+b", "wb", "ab"})
        EXPECT_EQ(host::openFile("Data", mode), nullptr) << mode;
    // Opened for update through its exact name or another case, the same file.
    for (const char* name : {"Data\\Ships\\Falcon.SHP", "DATA\\SHIPS\\FALCON.SHP"}) {
        std::FILE* u = host::openFile(name, "r+b");
        ASSERT_NE(u, nullptr) << name;
        EXPECT_EQ(std::fgetc(u), 's') << name;
        std::fclose(u);
    }

    // Made after a failed look-up: found by the next, in any case.
    EXPECT_FALSE(host::fileExists("DATA\\SHIPS\\LATER.ATK"));
    tmp.write("Data/Ships/later.atk", "a");
    EXPECT_TRUE(host::fileExists("DATA\\SHIPS\\LATER.ATK"));
    EXPECT_FALSE(host::fileExists("DATA\\NEWDIR\\FILE.TXT"));
    tmp.write("Data/NewDir/file.txt", "f");
    EXPECT_TRUE(host::fileExists("data\\newdir\\FILE.TXT"));
    std::FILE* f = host::openFile("DATA\\NEWDIR\\File.txt", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fgetc(f), 'f');
    std::fclose(f);
    // Written by the game itself after a failed look-up.
    EXPECT_FALSE(host::fileExists("SAVEGAME\\SHIP.ATK"));
    f = host::openFile("SAVEGAME\\SHIP.ATK", "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(host::fileExists("savegame\\ship.atk"));
    EXPECT_EQ(host::mapPath("savegame\\ship.atk"), tmp.file("savegame/SHIP.ATK"));
    // Removed: missing again.
    ASSERT_EQ(::unlink(tmp.file("Data/NewDir/file.txt").c_str()), 0);
    EXPECT_FALSE(host::fileExists("data\\newdir\\file.txt"));
    EXPECT_EQ(host::openFile("data\\newdir\\file.txt", "rb"), nullptr);
    // A directory replaced by a file of the same name is no longer entered.
    ASSERT_EQ(::rmdir(tmp.file("Data/NewDir").c_str()), 0);
    tmp.write("Data/NewDir", "x");
    EXPECT_FALSE(host::fileExists("data\\newdir\\file.txt"));
    EXPECT_EQ(host::openFile("data\\newdir\\file.txt", "wb"), nullptr);
    EXPECT_TRUE(host::fileExists("data\\newdir"));
}

TEST_F(FilesTest, GivesAFilesLengthAsReadingFindsIt) {
    tmp.write("Data/empty.dat", "");
    ASSERT_EQ(::symlink("Ships/Falcon.SHP", tmp.file("Data/falcon.lnk").c_str()), 0);
    struct Case {
        const char* path;
        host::PathOrigin origin;
        std::optional<u64> length;
    };
    const std::string player = tmp.file("Data/readme.txt");
    const std::string playerDir = tmp.file("Data");
    const Case cases[] = {
        {"DATA\\SHIPS\\FALCON.SHP", host::PathOrigin::Game, 4},
        {"Data\\Ships\\Falcon.SHP", host::PathOrigin::Game, 4},
        {"data\\EMPTY.DAT", host::PathOrigin::Game, 0},
        {"data\\falcon.lnk", host::PathOrigin::Game, 4},  // through a link inside
        {"data\\missing.dat", host::PathOrigin::Game, std::nullopt},
        {"DATA", host::PathOrigin::Game, std::nullopt},  // a directory
        {"..\\outside.dat", host::PathOrigin::Game, std::nullopt},
        {player.c_str(), host::PathOrigin::Player, 1},
        {playerDir.c_str(), host::PathOrigin::Player, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::fileLength(c.path, c.origin), c.length) << c.path;
        // The same length as a stream opened on it finds at its end.
        if (std::FILE* f = host::openFile(c.path, "rb", c.origin)) {
            ASSERT_EQ(std::fseek(f, 0, SEEK_END), 0);
            EXPECT_EQ(host::fileLength(c.path, c.origin), static_cast<u64>(std::ftell(f)));
            std::fclose(f);
        } else {
            EXPECT_FALSE(host::fileLength(c.path, c.origin)) << c.path;
        }
    }
}

TEST_F(FilesTest, AStreamsFileLengthIsWhereItsEndLiesWithoutMovingIt) {
    // Read: the size, and the stream reads on from where it was.
    std::FILE* r = host::openFile("data/ships/falcon.shp", "rb");
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(std::fgetc(r), 's');
    EXPECT_EQ(host::streamFileLength(r), 4u);
    EXPECT_EQ(std::fgetc(r), 'h');
    std::fclose(r);
    // Output not yet written: nothing, so the caller seeks (which writes it).
    std::FILE* w = host::openFile("data/new.dat", "wb");
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(std::fputs("abc", w), 1);
    EXPECT_FALSE(host::streamFileLength(w));
    ASSERT_EQ(std::fflush(w), 0);
    std::fclose(w);
    // Updated, last read: the size again.
    std::FILE* u = host::openFile("data/new.dat", "r+b");
    ASSERT_NE(u, nullptr);
    ASSERT_EQ(std::fgetc(u), 'a');
    EXPECT_EQ(host::streamFileLength(u), 3u);
    std::fclose(u);
    EXPECT_FALSE(host::streamFileLength(nullptr));
}

TEST_F(FilesTest, MakesAFileWritableForItsOwner) {
    const std::string host = tmp.file("Data/readme.txt");
    ASSERT_EQ(::chmod(host.c_str(), 0444), 0);
    struct Case {
        const char* path;
        host::PathOrigin origin;
        bool made;
    };
    const Case cases[] = {
        {"DATA\\README.TXT", host::PathOrigin::Game, true},
        {"data\\missing.txt", host::PathOrigin::Game, false},
        // A directory, and a path that leaves the game directory.
        {"DATA", host::PathOrigin::Game, false},
        {"..\\readme.txt", host::PathOrigin::Game, false},
    };
    for (const Case& c : cases) EXPECT_EQ(host::makeWritable(c.path, c.origin), c.made) << c.path;
    struct stat st {};
    ASSERT_EQ(::stat(host.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // Through a link the file is not touched.
    ASSERT_EQ(::chmod(host.c_str(), 0444), 0);
    ASSERT_EQ(::symlink(host.c_str(), tmp.file("link.txt").c_str()), 0);
    EXPECT_FALSE(host::makeWritable("LINK.TXT"));
    ASSERT_EQ(::stat(host.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    // A player's path is mapped and changed as it stands.
    EXPECT_TRUE(host::makeWritable(host, host::PathOrigin::Player));
    ASSERT_EQ(::stat(host.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(FilesTest, ListsByWildcard) {
    tmp.write("Data/Ships/Hawk.shp", "hawk");
    tmp.write("Data/Ships/notes", "n");
    auto names = [](const std::vector<host::DirEntry>& v) {
        std::string s;
        for (auto& e : v) s += e.name + (e.directory ? "/ " : " ");
        return s;
    };
    EXPECT_EQ(names(host::listFiles("DATA\\SHIPS\\*.SHP")), "Falcon.SHP Hawk.shp ");
    EXPECT_EQ(names(host::listFiles("data\\ships\\*.*")), "Falcon.SHP Hawk.shp notes ");
    EXPECT_EQ(names(host::listFiles("*.*")), "Data/ main.int savegame/ ");
    EXPECT_EQ(names(host::listFiles("missing\\*.*")), "");
    EXPECT_EQ(names(host::listFiles("..\\*.*")), "");
    auto hawk = host::listFiles("data\\ships\\h*");
    ASSERT_EQ(hawk.size(), 1u);
    EXPECT_EQ(hawk[0].size, 4u);
}

TEST(Wildcard, MatchesLikeWindows) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*.*", "noext", true},
        {"*.*", "a.b", true},
        {"*.SHP", "falcon.shp", true},
        {"*.SHP", "falcon.shpx", false},
        {"*.SHP", "shp", false},
        {"saveg??.sav", "SAVEG01.SAV", true},
        {"saveg??.sav", "saveg1.sav", false},
        {"m*.dat", "M01.DAT", true},
        {"m*.dat", "xm01.dat", false},
        {"readme.*", "README", true},
        {"a*b*c", "aXbYbZc", true},
        {"", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::wildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

}  // namespace

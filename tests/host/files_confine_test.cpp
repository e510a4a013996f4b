// Game paths stay inside the game directory even where the directory holds
// symbolic links, and a path holding a NUL byte is refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "host/files.h"
#include "host/headless/headless.h"
#include "host/native_process.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Every file and directory below a folder, with the files' contents.
std::map<std::string, std::string> snapshot(const std::string& root) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(e.path(), root).string();
        out[rel] = e.is_directory() ? "<dir>" : testsupport::readText(e.path().string());
    }
    return out;
}

// A game directory beside a folder "outside" that it must not reach:
//   game/data/inner.txt              "inner"
//   game/dirlink  -> ../outside      a directory link out
//   game/pw       -> /.../outside/secret.txt (absolute)
//   game/filelink -> ../outside/secret.txt
//   game/chainout -> chainmid -> ../outside
//   game/loop1    -> loop2 -> loop1
//   game/inlink   -> data            a directory link in
//   game/infile   -> data/inner.txt  a file link in
//   game/chain1   -> chain2 -> data/inner.txt
// Run with the headless back-end's own current directory (false) and with
// the system's (true), which the walk starts from as it stands.
class ConfinedFiles : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        host::headless::install();
        if (GetParam()) {
            startDir = native.currentDirectory();
            host::setProcess(&native);
        }
        tmp.write("outside/secret.txt", "secret");
        tmp.mkdir("outside/sub");
        tmp.write("game/data/inner.txt", "inner");
        link("../outside", "dirlink");
        link(tmp.file("outside/secret.txt"), "pw");
        link("../outside/secret.txt", "filelink");
        link("chainmid", "chainout");
        link("../outside", "chainmid");
        link("loop2", "loop1");
        link("loop1", "loop2");
        link("data", "inlink");
        link("data/inner.txt", "infile");
        link("chain2", "chain1");
        link("data/inner.txt", "chain2");
        ASSERT_TRUE(host::process().setCurrentDirectory(tmp.file("game")));
        outsideBefore = snapshot(tmp.file("outside"));
        host::clearPlayerRoots();
    }
    void TearDown() override {
        host::clearPlayerRoots();
        if (GetParam()) {
            EXPECT_TRUE(native.setCurrentDirectory(startDir));
            host::headless::install();
        }
        EXPECT_EQ(snapshot(tmp.file("outside")), outsideBefore) << "something outside changed";
    }
    void link(const std::string& target, const std::string& name) {
        ASSERT_EQ(::symlink(target.c_str(), tmp.file("game/" + name).c_str()), 0) << name;
    }
    static std::string readAll(std::FILE* f) {
        std::string s;
        for (int c; (c = std::fgetc(f)) != EOF;) s += static_cast<char>(c);
        return s;
    }
    testsupport::TempDir tmp;
    std::map<std::string, std::string> outsideBefore;
    host::NativeProcess native;
    std::string startDir;
};

INSTANTIATE_TEST_SUITE_P(HeadlessAndSystemDirectory, ConfinedFiles, testing::Bool());

TEST_P(ConfinedFiles, LinksLeadingOutAreRefusedAndLinksInsideAreFollowed) {
    using host::PathOrigin;
    struct Row {
        const char* what;
        const char* file;  // a file reached through the link
        const char* dir;   // a directory reached through it, or null
        bool inside;
    };
    const Row rows[] = {
        {"directory link out", "DIRLINK\\SECRET.TXT", "DIRLINK", false},
        {"a directory below it", "dirlink\\sub\\new.txt", "DIRLINK\\SUB", false},
        {"absolute file link", "PW", nullptr, false},
        {"relative file link out", "FILELINK", nullptr, false},
        {"chain of links out", "CHAINOUT\\SECRET.TXT", "CHAINOUT", false},
        {"links in a loop", "LOOP1", "LOOP1", false},
        {"directory link in", "INLINK\\INNER.TXT", "INLINK", true},
        {"file link in", "INFILE", nullptr, true},
        {"chain of links in", "CHAIN1", nullptr, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        tmp.write("game/data/inner.txt", "inner");
        tmp.write("game/data/scratch.txt", "scratch");
        std::FILE* f = host::openFile(r.file, "rb");
        EXPECT_EQ(f != nullptr, r.inside);
        if (f) {
            EXPECT_EQ(readAll(f), "inner");
            std::fclose(f);
        }
        EXPECT_EQ(host::fileExists(r.file), r.inside);
        f = host::openFile(r.file, "r+b");
        EXPECT_EQ(f != nullptr, r.inside);
        if (f) std::fclose(f);
        if (!r.inside) {
            EXPECT_EQ(host::openFile(r.file, "wb"), nullptr);
            EXPECT_EQ(host::openFile(r.file, "ab"), nullptr);
        }
        if (r.dir) {
            const std::string dir = r.dir;
            EXPECT_EQ(host::isDirectory(dir), r.inside);
            const auto listed = host::listFiles(dir + "\\*.*");
            EXPECT_EQ(listed.empty(), !r.inside);
            EXPECT_EQ(host::makeDirectory(dir + "\\NEWDIR"), r.inside);
            std::FILE* created = host::openFile(dir + "\\CREATED.TXT", "wb");
            EXPECT_EQ(created != nullptr, r.inside);
            if (created) std::fclose(created);
        }
        EXPECT_EQ(host::renameFile("DATA\\SCRATCH.TXT", r.file), r.inside);
        EXPECT_EQ(host::removeFile(r.file), r.inside);
        EXPECT_FALSE(host::mapPath(r.file).has_value() && !r.inside);
    }
    // Player paths keep following links: the player chose them.
    std::FILE* f = host::openFile("DIRLINK\\SECRET.TXT", "rb", PathOrigin::Player);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(readAll(f), "secret");
    std::fclose(f);
}

TEST_P(ConfinedFiles, ListingsShowOnlyLinksThatStayInside) {
    std::vector<std::string> names;
    for (const host::DirEntry& e : host::listFiles("*.*")) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"chain1", "chain2", "data", "infile", "inlink"}));
    std::map<std::string, host::DirEntry> byName;
    for (const host::DirEntry& e : host::listFiles("*.*")) byName[e.name] = e;
    EXPECT_TRUE(byName["inlink"].directory);  // what the link leads to
    EXPECT_EQ(byName["infile"].size, 5u);
}

TEST_P(ConfinedFiles, PathsHoldingANulAreRefusedByEveryOperation) {
    tmp.write("game/a/x", "x");
    const std::string paths[] = {
        std::string("..\0", 3),
        std::string("a\0..\\..\\x", 10),
        std::string("data\\inner.txt\0", 15),
        std::string("new.txt\0", 8),
    };
    for (const std::string& p : paths) {
        SCOPED_TRACE(testing::PrintToString(p));
        for (host::PathOrigin origin : {host::PathOrigin::Game, host::PathOrigin::Player}) {
            EXPECT_EQ(host::openFile(p, "rb", origin), nullptr);
            EXPECT_EQ(host::openFile(p, "wb", origin), nullptr);
            EXPECT_FALSE(host::fileExists(p, origin));
            EXPECT_FALSE(host::isDirectory(p, origin));
            EXPECT_FALSE(host::removeFile(p, origin));
            EXPECT_FALSE(host::renameFile("DATA\\INNER.TXT", p, origin));
            EXPECT_FALSE(host::renameFile(p, "moved.txt", origin));
            EXPECT_FALSE(host::makeDirectory(p, origin));
            EXPECT_TRUE(host::listFiles(p + "\\*.*", origin).empty());
            EXPECT_FALSE(host::mapPath(p, origin).has_value());
        }
    }
    EXPECT_TRUE(host::fileExists("data\\inner.txt"));
    EXPECT_FALSE(host::fileExists("new.txt"));
    EXPECT_FALSE(host::fileExists("moved.txt"));
}

// A name whose exact spelling is a link to nothing and whose other spelling
// leads out: the mapping follows the exact spelling, as the walk does, so
// the host path it gives cannot reach the outside file either.
TEST_P(ConfinedFiles, AMappedNameTakesTheSameSpellingAsTheWalk) {
    link("nothing", "Foo");
    link("../outside/secret.txt", "FOO");
    link("nothing", "Bar");
    link("../outside", "BAR");
    for (const char* name : {"Foo", "Bar\\secret.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(host::openFile(name, "rb"), nullptr);
        const std::optional<std::string> mapped = host::mapPath(name);
        if (!mapped) continue;
        std::FILE* f = std::fopen(mapped->c_str(), "rb");
        EXPECT_EQ(f, nullptr) << *mapped;
        if (f) std::fclose(f);
    }
}

// A directory the player configured outside the game directory: data paths
// that start with it reach it, confined to it as the game directory is.
TEST_P(ConfinedFiles, APlayersDirectoryIsConfinedLikeTheGameDirectory) {
    tmp.write("disc/movies/a.txt", "inner");
    ASSERT_EQ(::symlink("../outside", tmp.file("disc/out").c_str()), 0);
    ASSERT_EQ(::symlink(tmp.file("outside/secret.txt").c_str(), tmp.file("disc/pw").c_str()), 0);
    ASSERT_EQ(::symlink("movies", tmp.file("disc/in").c_str()), 0);
    const std::string disc = tmp.file("disc");
    struct Row {
        std::string path;
        bool inside;
    };
    const Row rows[] = {
        {disc + "\\MOVIES\\A.TXT", true},
        {disc + "/in/a.txt", true},
        {disc + "/movies/../movies/a.txt", true},
        {disc + "/out/secret.txt", false},
        {disc + "/pw", false},
        {disc + "/../outside/secret.txt", false},
        {tmp.file("outside/secret.txt"), false},
        {"..\\outside\\secret.txt", false},
    };
    host::addPlayerRoot("/");
    host::addPlayerRoot("D:");
    host::addPlayerRoot(disc);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        std::FILE* f = host::openFile(r.path, "rb");
        EXPECT_EQ(f != nullptr, r.inside);
        if (f) {
            EXPECT_EQ(readAll(f), "inner");
            std::fclose(f);
        }
        EXPECT_EQ(host::fileExists(r.path), r.inside);
        EXPECT_EQ(host::mapPath(r.path).has_value(), r.inside);
        if (!r.inside) {
            EXPECT_EQ(host::openFile(r.path, "wb"), nullptr);
        }
    }
    std::vector<std::string> names;
    for (const host::DirEntry& e : host::listFiles(disc + "\\*.*")) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"in", "movies"}));
    EXPECT_TRUE(host::makeDirectory(disc + "\\saved"));
    EXPECT_FALSE(host::makeDirectory(disc + "\\out\\new"));

    host::clearPlayerRoots();
    EXPECT_FALSE(host::fileExists(disc + "\\MOVIES\\A.TXT"));
    EXPECT_TRUE(host::listFiles(disc + "\\*.*").empty());
}
}  // namespace

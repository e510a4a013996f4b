// The streamed music on the null device and the fake clock. Every section
// is a distinct constant sample, so the sections that played are read back
// from the bytes the stream's buffer played.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "krx/files/db.h"
#include "media/audio.h"
#include "media/music.h"
#include "media/sound.h"
#include "media_fixture.h"
#include "pack/archive_writer.h"

namespace {

using mediatest::MediaTest;

constexpr int kSection = 131072;  // one ring: 4 slots of 32768 bytes
constexpr int kRate = 8000;       // 32000 bytes a second in 16-bit stereo

class MusicTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        ASSERT_GE(db_open_database(nullptr, nullptr, ""), 0);
        ASSERT_EQ(soundInit(8, 16384, kRate), 0);
        audioInit(nullptr);  // every section a plain ".raw" file
        EXPECT_EQ(musicOpenDatabase(), 0);
    }
    // A section file of one constant sample, numbered by `id`.
    void section(const std::string& name, int id, const std::string& root = "") {
        std::string bytes(kSection, '\0');
        for (size_t i = 0; i < bytes.size(); i += 2) bytes[i] = static_cast<char>(id);
        dir.write(root + name + ".raw", bytes);
        ids_[static_cast<u8>(id)] = name;
    }
    // Songs A (a1 a2) and B (b1 b2) with A's section lines as given.
    void twoSongs(const std::string& a1Line, const std::string& root = "") {
        dir.write(root + "songs.txt", "2\nA.jmp\nB.jmp\n");
        dir.write(root + "A.jmp", "# song A\nsongA\n2\n" + a1Line + "\n   a2\n");
        dir.write(root + "B.jmp", "songB\n2\nb1\nb2\n");
        section("songAa1", 1, root);
        section("songAa2", 2, root);
        section("songBb1", 3, root);
        section("songBb2", 4, root);
        section("songAfill", 5, root);
    }
    // Services the stream every 100 ms for `ms` and returns the sections
    // played, one name per 32768 bytes ("-" for silence).
    std::vector<std::string> run(u32 ms) {
        if (!buffer_) buffer_ = dev->sound.lastBuffer();
        for (u32 t = 0; t < ms; t += 100) {
            dev->clock.advance(100);
            soundUpdate();
            // What the stream's buffer played, kept past its deletion.
            const auto& live = dev->sound.buffers();
            if (std::find(live.begin(), live.end(), buffer_) != live.end())
                played_ = buffer_->captured();
        }
        std::vector<std::string> out;
        for (size_t at = 0; at + 32768 <= played_.size(); at += 32768) {
            const u8 id = played_[at];
            out.push_back(id ? ids_[id] : "-");
        }
        return out;
    }
    // The names, one per section (4 slots each).
    static std::vector<std::string> sections(std::initializer_list<const char*> names) {
        std::vector<std::string> out;
        for (const char* n : names)
            for (int i = 0; i < 4; ++i) out.push_back(n);
        return out;
    }
    static std::vector<std::string> prefix(const std::vector<std::string>& v, size_t n) {
        return std::vector<std::string>(v.begin(), v.begin() + long(std::min(n, v.size())));
    }
    std::map<u8, std::string> ids_;
    host::NullSoundBuffer* buffer_ = nullptr;
    std::vector<u8> played_;
};

TEST_F(MusicTest, APairLeadsToTheWantedSongsSection) {
    twoSongs("a1 songB b2");
    musicLoadList("songs.txt");
    ASSERT_EQ(musicSongCount(), 2);
    EXPECT_EQ(musicJump(0, 0, 1), 1);  // a1 -> B's b2
    EXPECT_EQ(musicJump(0, 0, 0), 1);  // a1 -> a2 in A
    EXPECT_EQ(musicJump(0, 1, 0), 0);  // the last loops
    EXPECT_EQ(musicSetLevel(0), 0);
    EXPECT_EQ(musicGetCurrentLevel(), 0);
    EXPECT_EQ(musicSetLevel(1), 0);  // while a1 plays
    const auto played = run(20000);
    EXPECT_EQ(prefix(played, 16), sections({"songAa1", "songBb2", "songBb1", "songBb2"}));
    EXPECT_EQ(musicGetCurrentLevel(), 1);
}

TEST_F(MusicTest, ATagPlaysItsFileBetweenTheSongs) {
    twoSongs("a1 @tag fill");
    musicLoadList("songs.txt");
    EXPECT_STREQ(musicTag(0, 0), "fill");
    EXPECT_EQ(musicSetLevel(0), 0);
    EXPECT_EQ(musicSetLevel(1), 0);
    EXPECT_EQ(prefix(run(20000), 16), sections({"songAa1", "songAfill", "songBb1", "songBb2"}));
    EXPECT_TRUE(logHas("Opening tag songAfill.mus\n"));
}

TEST_F(MusicTest, TheTagEndEndsTheStream) {
    twoSongs("a1 @tag end");
    musicLoadList("songs.txt");
    EXPECT_EQ(musicJump(0, 0, 0), -1);  // its own default is gone
    EXPECT_EQ(musicSetLevel(0), 0);
    EXPECT_EQ(musicSetLevel(1), 0);
    // The stream ends two services after its read ran dry: the sound is cut
    // there, with a1's last slots still in the ring.
    const auto played = run(10000);
    ASSERT_FALSE(played.empty());
    for (const std::string& p : played) EXPECT_EQ(p, "songAa1");
    EXPECT_LT(played.size(), 4u);
    EXPECT_TRUE(logHas("Ending song\n"));
    EXPECT_EQ(musicSound(), nullptr);
    EXPECT_EQ(musicGetCurrentLevel(), -1);
    EXPECT_EQ(soundFirst(), nullptr);
    EXPECT_EQ(musicStop(), 3);
}

TEST_F(MusicTest, AtTheMaximumLevelASongWithoutTagsLoops) {
    twoSongs("a1");
    musicLoadList("songs.txt");
    EXPECT_EQ(musicSetLevel(0), 0);
    musicSetMaxLevel();
    EXPECT_EQ(musicGetLevel(), 2);
    EXPECT_EQ(prefix(run(20000), 16), sections({"songAa1", "songAa2", "songAa1", "songAa2"}));
    EXPECT_EQ(musicGetCurrentLevel(), 0);
}

TEST_F(MusicTest, AMissingSectionIsSilenceAndIsTriedAgain) {
    twoSongs("a1");
    std::remove(dir.file("songAa2.raw").c_str());
    musicLoadList("songs.txt");
    EXPECT_EQ(musicSetLevel(0), 0);
    auto played = run(8000);  // a1, then silence
    EXPECT_EQ(prefix(played, 4), sections({"songAa1"}));
    ASSERT_GE(played.size(), 6u);
    EXPECT_EQ(played[4], "-");
    EXPECT_TRUE(logHas("Couldn't find file songAa2.mus\n"));
    section("songAa2", 2);
    played = run(8000);
    size_t first = 4;
    while (first < played.size() && played[first] == "-") ++first;
    ASSERT_LT(first, played.size());
    EXPECT_EQ(played[first], "songAa2");
}

TEST_F(MusicTest, LevelsAreClampedAndStopTellsWhetherMusicPlayed) {
    dir.write("songs.txt", "4\nA.jmp\nB.jmp\nC.jmp\nD.jmp\n");
    for (const char* s : {"A", "B", "C", "D"})
        dir.write(std::string(s) + ".jmp", std::string("song") + s + "\n1\nx1\n");
    musicLoadList("songs.txt");
    ASSERT_EQ(musicSongCount(), 4);
    EXPECT_EQ(musicStop(), 3);  // no music
    EXPECT_EQ(musicSetLevel(-3), 0);
    EXPECT_EQ(musicGetLevel(), 0);
    EXPECT_NE(musicSound(), nullptr);
    EXPECT_EQ(musicSetLevel(99), 0);
    EXPECT_EQ(musicGetLevel(), 4);
    EXPECT_EQ(musicStop(), 0);
    EXPECT_EQ(musicSound(), nullptr);
    EXPECT_EQ(musicGetLevel(), 0);
    EXPECT_EQ(musicGetCurrentLevel(), -1);
    EXPECT_EQ(musicStart(99), 0);  // clamped too: no song, the stream runs dry
    EXPECT_EQ(musicGetCurrentLevel(), 4);
    musicEnable(0);
    EXPECT_EQ(musicSound(), nullptr);
    EXPECT_EQ(musicStart(0), 5);
    musicClose();
    EXPECT_EQ(musicSetLevel(1), 1);
    EXPECT_EQ(musicStop(), 1);
}

TEST_F(MusicTest, UnknownListsAndSectionsAreWarned) {
    twoSongs("a1 nosuch x1 songB b9 @other word songB none");
    musicLoadList("songs.txt");
    EXPECT_TRUE(logHas("Couldn't find list 'nosuch'\n"));
    EXPECT_TRUE(logHas("Warning, didn't find section b9 in song songB\ncurrent song songA\n"));
    EXPECT_EQ(musicJump(0, 0, 1), -1);
    EXPECT_STREQ(musicSectionName(1, 1), "b2");

    // Names cut to their fields; a count outside 0..127 gives no sections.
    dir.write("songs.txt", "2\nA.jmp\nB.jmp\n");
    dir.write("A.jmp", "songAAAAAA\n1\nsection1 @tag fillfillfill\n");
    dir.write("B.jmp", "songB\n200\nb1\n");
    musicLoadList("songs.txt");
    EXPECT_STREQ(musicSectionName(0, 0), "sectio");
    EXPECT_STREQ(musicTag(0, 0), "fillfil");
    EXPECT_EQ(musicSectionName(1, 0), nullptr);

    musicLoadList("nolist.txt");
    EXPECT_TRUE(logHas("Couldn't find music list nolist.txt\n"));
    EXPECT_TRUE(logHas("music.c: No jump lists found\n"));
    EXPECT_EQ(musicSetLevel(0), 0);
    EXPECT_TRUE(logHas("No jump list\n"));
}

TEST_F(MusicTest, ReadsItsFilesFromTheMusicArchive) {
    musicClose();
    twoSongs("a1 songB b2", "pack/");
    std::vector<u8> archive;
    std::string error;
    ASSERT_TRUE(pack::packDirectory(dir.file("pack"), pack::PackOptions{}, &archive, &error))
        << error;
    dir.write("music.dat", archive);
    std::filesystem::remove_all(dir.file("pack"));
    mediatest::debugLog().clear();
    EXPECT_EQ(musicOpenDatabase(), 0);
    EXPECT_TRUE(logHas("opened music database\n"));
    const int before = db_current();
    musicLoadList("songs.txt");
    EXPECT_EQ(db_current(), before);
    ASSERT_EQ(musicSongCount(), 2);
    EXPECT_EQ(musicSetLevel(0), 0);
    EXPECT_EQ(musicSetLevel(1), 0);
    EXPECT_EQ(prefix(run(12000), 8), sections({"songAa1", "songBb2"}));
    EXPECT_EQ(db_current(), before);
}

}  // namespace

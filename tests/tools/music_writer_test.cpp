// The music-list writer: the song list and jump lists a description gives,
// in the layout the music module reads, and the descriptions it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "music/music_writer.h"

namespace {

// A description is parsed into songs, from which songList() writes the shared list and jumpList()
// one list per song. The first section jumps to fight:b2 before that song is declared, so targets
// can be checked only once the whole text is read.
TEST(MusicWriter, WritesTheSongListAndEveryJumpList) {
    std::vector<musicwriter::Song> songs;
    std::string error;
    ASSERT_TRUE(
        musicwriter::parse("# two songs\n"
                           "song calm calm.mjl\n"
                           "section a1 fight:b2\n"
                           "section a2 tag fill\n"
                           "song fight fight.mjl\n"
                           "section b1 tag end calm:none\n"
                           "section b2\n",
                           &songs, &error))
        << error;
    EXPECT_EQ(musicwriter::songList(songs), "2\ncalm.mjl\nfight.mjl\n");
    // The list's name and section count come first. The tag gains an '@', and a jump's colon
    // becomes a blank.
    EXPECT_EQ(musicwriter::jumpList(songs[0]), "calm\n2\na1 fight b2\na2 @tag fill\n");
    // A jump to none is accepted although calm has no such section.
    EXPECT_EQ(musicwriter::jumpList(songs[1]), "fight\n2\nb1 @tag end calm none\nb2\n");
}

TEST(MusicWriter, RefusesWhatTheMusicCannotRead) {
    struct Case {
        const char* what;
        std::string text;
    };
    // The length rows are one character over their limit and otherwise complete, so nothing else
    // can cause the refusal.
    const Case cases[] = {
        {"no songs", "# nothing\n"},
        {"a section before a song", "section a1\nsong s s.mjl\n"},
        {"a list name over 7 characters", "song abcdefgh s.mjl\nsection a\n"},
        {"a section name over 6 characters", "song s s.mjl\nsection abcdefg\n"},
        {"a tag over 7 characters", "song s s.mjl\nsection a tag abcdefgh\n"},
        {"a song without sections", "song s s.mjl\n"},
        {"a jump to no song", "song s s.mjl\nsection a t:a\n"},
        {"a jump to no section", "song s s.mjl\nsection a s:b\n"},
        {"a pair without its colon", "song s s.mjl\nsection a s\n"},
        {"an unknown statement", "song s s.mjl\nsection a\nloop\n"},
    };
    for (const Case& c : cases) {
        std::vector<musicwriter::Song> songs;
        std::string error;
        EXPECT_FALSE(musicwriter::parse(c.text, &songs, &error)) << c.what;
        // The wording is left free, but even a fault of the whole text, such as having no songs,
        // must name a line.
        EXPECT_NE(error.find("line "), std::string::npos) << c.what;
    }
}

}  // namespace

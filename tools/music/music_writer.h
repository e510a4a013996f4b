// Writer of the streamed music's lists: the song list (the number of songs,
// then one jump-list file name a line) and each song's jump list (its list
// name, its number of sections, then one line per section: the section's
// name, its tag and the sections at which to go on in other songs).
//
// Description, one statement a line ('#' comments):
//   song NAME FILE             a song: its list name (at most 7 characters)
//                              and its jump list's file name (at most 15)
//   section NAME [tag TAG] [SONG:SECTION ...]
//                              a section of the song above (name at most 6
//                              characters, tag at most 7); each SONG:SECTION
//                              names where to go on when SONG is wanted at
//                              the end of this section ("none" or "end" for
//                              nowhere)
// Every song named by a pair must exist, and so must its section.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace musicwriter {

struct Jump {
    std::string song;
    std::string section;
};

struct Section {
    std::string name;
    std::string tag;
    std::vector<Jump> jumps;
};

struct Song {
    std::string name;
    std::string file;
    std::vector<Section> sections;
};

// False with a message naming the line on error.
bool parse(std::string_view text, std::vector<Song>* songs, std::string* error);

std::string songList(const std::vector<Song>& songs);
std::string jumpList(const Song& song);

}  // namespace musicwriter

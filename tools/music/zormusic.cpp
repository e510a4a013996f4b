// zormusic: writes the streamed music's song list and jump lists from one
// description (see music_writer.h).
//
//   zormusic DESCRIPTION SONGLIST
//
// The song list goes to SONGLIST; each jump list goes beside it, under its
// file name with the extension the game's data paths store it with
// (".mjl" files are kept as ".txt").
#include <cstdio>
#include <filesystem>
#include <string>

#include "common/tool_io.h"
#include "music/music_writer.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zormusic DESCRIPTION SONGLIST\n");
        return 2;
    }
    std::string text, error;
    if (!toolio::readInput("zormusic", argv[1], &text)) return 1;
    std::vector<musicwriter::Song> songs;
    if (!musicwriter::parse(text, &songs, &error)) {
        toolio::fileError("zormusic", argv[1], error);
        return 1;
    }
    const std::filesystem::path list(argv[2]);
    if (!toolio::writeWholeFile(argv[2], musicwriter::songList(songs))) {
        std::fprintf(stderr, "zormusic: cannot write %s\n", argv[2]);
        return 1;
    }
    for (const musicwriter::Song& song : songs) {
        std::filesystem::path file = list.parent_path() / song.file;
        if (file.extension() == ".mjl") file.replace_extension(".txt");
        if (!toolio::writeWholeFile(file.string().c_str(), musicwriter::jumpList(song))) {
            std::fprintf(stderr, "zormusic: cannot write %s\n", file.string().c_str());
            return 1;
        }
    }
    return 0;
}

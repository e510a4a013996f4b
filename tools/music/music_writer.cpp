/*
 * Turns a music description into checked songs, then formats the two kinds of text list from them.
 * The parser works in two passes: the first reads statements in order and hangs sections on the
 * latest song, the second resolves the jumps once all the songs are known. The list functions do
 * no checking of their own, so they expect songs that came through the parser. A failed parse
 * leaves in the output what had been read up to then.
 */
#include "music/music_writer.h"

#include "common/line_reader.h"

namespace musicwriter {

namespace {

constexpr size_t kListName = 7;
constexpr size_t kFileName = 15;
constexpr size_t kSectionName = 6;
constexpr size_t kTag = 7;
// The 128th section of a song is refused.
constexpr size_t kSections = 127;

bool fail(std::string* error, int line, const std::string& message) {
    if (error) *error = toolio::lineMessage(line, message);
    return false;
}

// These two words need no matching section in the target song, but the song itself must still
// exist.
bool nowhere(const std::string& section) { return section == "none" || section == "end"; }

// The pointer leads into the vector, so it is good only until a song is added.
const Song* songNamed(const std::vector<Song>& songs, const std::string& name) {
    for (const Song& s : songs)
        if (s.name == name) return &s;
    return nullptr;
}

}  // namespace

bool parse(std::string_view text, std::vector<Song>* songs, std::string* error) {
    songs->clear();
    toolio::LineReader lines(text, toolio::Comments::HashToEnd);
    int number = 0;
    // It gets one entry per stored section across all songs, in the same order as the sections, so
    // one running index can pair them up later.
    std::vector<int> jumpLines;  // the line of each section, for the checks below
    while (lines.next()) {
        number = lines.number();
        const std::vector<std::string_view> words = toolio::splitWords(lines.line());
        if (words.empty()) continue;
        size_t at = 1;
        // Takes the next word after the keyword; at the end of the line it returns false and
        // leaves the target as it was.
        const auto word = [&](std::string* out) {
            if (at >= words.size()) return false;
            *out = std::string(words[at++]);
            return true;
        };
        if (words[0] == "song") {
            Song song;
            // The last test refuses surplus words: "song a b c" has four words but stops at index
            // 3.
            if (!word(&song.name) || !word(&song.file) || at != words.size())
                return fail(error, number, "song NAME FILE");
            if (song.name.size() > kListName || song.file.size() > kFileName)
                return fail(error, number, "a song's name or file name is too long");
            if (songNamed(*songs, song.name)) return fail(error, number, "song named twice");
            songs->push_back(song);
        } else if (words[0] == "section") {
            if (songs->empty()) return fail(error, number, "a section before any song");
            Section section;
            if (!word(&section.name) || section.name.size() > kSectionName)
                return fail(error, number, "section NAME (at most 6 characters)");
            // A tag may stand before, between or after the pairs, and a later one replaces an
            // earlier one.
            for (std::string item; word(&item);) {
                if (item == "tag") {
                    if (!word(&section.tag) || section.tag.size() > kTag)
                        return fail(error, number, "tag TAG (at most 7 characters)");
                    continue;
                }
                // The first colon splits the pair, so "a:b:c" means song "a" and section "b:c";
                // ":b" and "a:" are refused.
                const size_t colon = item.find(':');
                if (colon == std::string::npos || colon == 0 || colon + 1 == item.size())
                    return fail(error, number, "expected SONG:SECTION, got " + item);
                section.jumps.push_back({item.substr(0, colon), item.substr(colon + 1)});
            }
            Song& song = songs->back();
            if (song.sections.size() >= kSections) return fail(error, number, "too many sections");
            song.sections.push_back(section);
            jumpLines.push_back(number);
        } else {
            return fail(error, number, "unknown statement " + std::string(words[0]));
        }
    }
    // Jumps are checked only now because they may name songs and sections described further down.
    if (songs->empty()) return fail(error, number, "no songs");
    size_t at = 0;
    for (const Song& song : *songs) {
        // Songs have no recorded line, so this message carries the last line read.
        if (song.sections.empty()) return fail(error, number, "song " + song.name + " is empty");
        for (const Section& section : song.sections) {
            const int where = jumpLines[at++];
            for (const Jump& jump : section.jumps) {
                const Song* target = songNamed(*songs, jump.song);
                if (!target) return fail(error, where, "no song " + jump.song);
                bool found = nowhere(jump.section);
                for (const Section& s : target->sections) found = found || s.name == jump.section;
                if (!found)
                    return fail(error, where, "no section " + jump.section + " in " + jump.song);
            }
        }
    }
    return true;
}

std::string songList(const std::vector<Song>& songs) {
    std::string out = std::to_string(songs.size()) + "\n";
    for (const Song& song : songs) out += song.file + "\n";
    return out;
}

std::string jumpList(const Song& song) {
    std::string out = song.name + "\n" + std::to_string(song.sections.size()) + "\n";
    for (const Section& section : song.sections) {
        // Section "a" with tag "t" and the jump "b:c" becomes the line "a @tag t b c".
        out += section.name;
        if (!section.tag.empty()) out += " @tag " + section.tag;
        for (const Jump& jump : section.jumps) out += " " + jump.song + " " + jump.section;
        out += "\n";
    }
    return out;
}

}  // namespace musicwriter

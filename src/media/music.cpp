/*
 * Plays adaptive music as one stream whose bytes are pulled in through a read hook, musicRead,
 * which moves from one section file to the next as each runs out. Loading a list takes two passes:
 * names first, then jump tables, because a jump may name a song that comes later in the list.
 * Setting a level merely stores the wanted song; the hook looks at it when a section ends. The
 * functions share g_music, including the open section file and the playing position.
 * musicOpenDatabase comes first, then musicLoadList, and only then can a level start the stream.
 */
#include "media/music.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/files.h"
#include "krx/core/debug.h"
#include "krx/core/textfield.h"
#include "krx/files/db.h"
#include "krx/files/openmode.h"
#include "media/audio.h"
#include "media/sound.h"

namespace {

constexpr int kListLine = 80;   // the song list's line buffer
constexpr int kJumpLine = 255;  // the jump lists' line buffer
constexpr i8 kNone = -1;
constexpr int kStreamHandle = 0x18181818;
constexpr u32 kStreamType = kSoundTypeStreamed | kSoundTypeAutoDelete | kSoundTypeUnknownLength;
constexpr u32 kStreamMode = kSoundMode16Bit | kSoundModeVolume;
constexpr int kStreamSlots = 4;
constexpr int kStreamSlotSize = 32768;

using Name = std::array<char, 8>;

// The name arrays are one longer than the characters kept (7 of 8, 15 of 16), which leaves room
// for the terminator. tags and names hold sectionCount entries; an empty tag means the section has
// none.
struct Song {
    Name listName{};
    std::array<char, 16> fileName{};
    std::vector<i8> jump;  // [section x song count + song]
    std::vector<Name> tags;
    std::vector<Name> names;
    int sectionCount = 0;
};

// currentSong is -1 when nothing plays, a song index, or songCount for no song. currentSection is
// -1 while a tag file plays and after the music has ended. A sectionFile of 0 means no file is
// open.
struct MusicState {
    bool initialised = false;
    bool enabled = false;
    int database = -1;
    MusicLoader loader = nullptr;
    std::vector<Song> songs;  // song count + 1: the last stands for no song
    int songCount = 0;
    int wanted = 0;
    int currentSong = -1;
    int currentSection = 0;
    int sectionFile = 0;
    SoundRecord* sound = nullptr;
    int volume = 32767;
};

MusicState g_music;

// Without a loader the name itself is the path. A loader may return null, so the callers test the
// result before opening.
const char* load(const char* name) { return g_music.loader ? g_music.loader(name) : name; }

// Makes the music database current for the life of the object.
class MusicDatabase {
public:
    // The selection is remembered before it changes. With no music database open, neither end of
    // the object's life selects anything, and files come from whichever database is current.
    MusicDatabase() : previous_(db_current()) {
        if (g_music.database >= 0) db_select(g_music.database);
    }
    ~MusicDatabase() {
        if (g_music.database >= 0 && previous_ >= 0) db_select(previous_);
    }
    // A copy would put the previous database back twice, the second time at an unexpected moment.
    MusicDatabase(const MusicDatabase&) = delete;
    MusicDatabase& operator=(const MusicDatabase&) = delete;

private:
    int previous_;
};

bool equalNoCase(const char* a, const char* b) { return host::equalNoCase(a, b); }

// A line without its carriage return and line feed; false at the end.
bool readLine(DbFile* file, char* buffer, int size, std::string* out) {
    if (!db_fgets(buffer, size, file)) return false;
    std::string line = buffer;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    *out = line;
    return true;
}

// The next meaningful line of a jump list: leading white space removed,
// '#' comments skipped. False at the end or at an empty line.
bool jumpLine(DbFile* file, std::string* out) {
    char buffer[kJumpLine];
    std::string line;
    while (readLine(file, buffer, kJumpLine, &line)) {
        size_t at = 0;
        while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) ++at;
        // White space goes before the tests, so an indented "  # intro" is still skipped, and a
        // line of blanks counts as empty and ends the list.
        line.erase(0, at);
        if (!line.empty() && line[0] == '#') continue;
        if (line.empty()) return false;
        *out = line;
        return true;
    }
    return false;
}

// Splits at spaces, a run of them counting as one: "a  b " gives "a" and "b". Other white space
// stays inside a word.
std::vector<std::string> tokens(const std::string& line) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && line[at] == ' ') ++at;
        const size_t end = line.find(' ', at);
        if (at < line.size())
            out.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? line.size() : end;
    }
    return out;
}

// Compares the first 7 characters without regard to case, as the stored names are cut to that
// length. Among equal names the first song wins. It searches up to songCount, so it finds nothing
// until that is set after the first pass.
int findSong(const std::string& listName) {
    for (int i = 0; i < g_music.songCount; ++i)
        if (equalNoCase(g_music.songs[size_t(i)].listName.data(),
                        listName.substr(0, kMusicListName).c_str()))
            return i;
    return -1;
}

// The name is cut to 6 characters like the stored ones, so "chorus1" and "chorus2" both find a
// section kept as "chorus".
int findSection(const Song& song, const std::string& name) {
    const std::string cut = name.substr(0, kMusicSectionName);
    for (int i = 0; i < song.sectionCount; ++i)
        if (equalNoCase(song.names[size_t(i)].data(), cut.c_str())) return i;
    return -1;
}

// The caller closes the file, and has the music database selected while this runs.
DbFile* openJumpList(const Song& song) {
    const char* path = load(song.fileName.data());
    return path ? db_fopen(path, "r") : nullptr;
}

// First pass: the list name, the section count and the section names.
void readNames(Song& song) {
    DbFile* file = openJumpList(song);
    // A song whose list will not open keeps its index but has no sections, which hasJumps reports
    // as false.
    if (!file) {
        debug_printf("musicLoadSongs: couldn't load jump list %s\n", song.fileName.data());
        return;
    }
    std::string line;
    if (jumpLine(file, &line)) {
        copyTextField(song.listName, std::string_view(line).substr(0, kMusicListName));
        if (jumpLine(file, &line)) {
            // The limit of 127 keeps section indexes at 126 or below, so they fit the jump table's
            // signed bytes with -1 left for none. Text that is not a number gives 0.
            const int count = std::atoi(line.c_str());
            // A count outside 0..127 leaves the song without sections.
            song.sectionCount = count >= 0 && count <= kMusicMaxSections ? count : 0;
            song.names.assign(size_t(song.sectionCount), Name{});
            song.tags.assign(size_t(song.sectionCount), Name{});
            for (int s = 0; s < song.sectionCount; ++s) {
                // A list that ends early leaves the remaining names empty; sectionCount stays as
                // announced.
                if (!jumpLine(file, &line)) {
                    debug_printf("Not enough info in jumpList %s\n", song.fileName.data());
                    break;
                }
                const auto t = tokens(line);
                if (!t.empty())
                    copyTextField(song.names[size_t(s)],
                                  std::string_view(t[0]).substr(0, kMusicSectionName));
            }
        }
    }
    db_fclose(file);
}

// Second pass: the jump table, the tags and the pairs.
void readJumps(Song& song, int self) {
    const int n = g_music.songCount;
    // By default a section leads to the next one of its own song and the last leads back to the
    // first: three sections get 1, 2, 0 in the song's own column. The other columns start as none.
    song.jump.assign(size_t(song.sectionCount) * size_t(n), kNone);
    for (int s = 0; s < song.sectionCount; ++s)
        song.jump[size_t(s) * size_t(n) + size_t(self)] =
            static_cast<i8>(s + 1 < song.sectionCount ? s + 1 : 0);
    DbFile* file = openJumpList(song);
    if (!file) return;
    std::string line;
    // Passes over the list name and the section count, which the first pass has taken.
    if (jumpLine(file, &line) && jumpLine(file, &line)) {
        for (int s = 0; s < song.sectionCount && jumpLine(file, &line); ++s) {
            const auto t = tokens(line);
            i8* row = song.jump.data() + size_t(s) * size_t(n);
            // The tag first: "end" clears only the own column's default;
            // every pair then sets its entry whatever its place.
            for (size_t k = 1; k + 1 < t.size(); k += 2) {
                // After the section name the words go in pairs, and a last word without a partner
                // is ignored. "intro @tag fill battle verse" gives intro the tag "fill" and, in
                // the column of song "battle", the index of its section "verse".
                if (t[k][0] == '@' && equalNoCase(t[k].c_str() + 1, "tag")) {
                    copyTextField(song.tags[size_t(s)],
                                  std::string_view(t[k + 1]).substr(0, kMusicTagName));
                    if (equalNoCase(song.tags[size_t(s)].data(), "end")) row[self] = kNone;
                }
            }
            for (size_t k = 1; k + 1 < t.size(); k += 2) {
                if (t[k][0] == '@') continue;
                const int target = findSong(t[k]);
                if (target < 0) {
                    debug_printf("Couldn't find list '%s'\n", t[k].c_str());
                    continue;
                }
                const std::string& section = t[k + 1];
                // "none", "end" and a section that is not found are stored alike as -1; only the
                // last is reported.
                int j = kNone;
                if (!equalNoCase(section.c_str(), "none") && !equalNoCase(section.c_str(), "end")) {
                    j = findSection(g_music.songs[size_t(target)], section);
                    if (j < 0) {
                        debug_printf("Warning, didn't find section %s in song %s\n",
                                     section.c_str(),
                                     g_music.songs[size_t(target)].listName.data());
                        debug_printf("current song %s\n", song.listName.data());
                    }
                }
                row[target] = static_cast<i8>(j);
            }
        }
    }
    db_fclose(file);
}

// False for -1 and for songCount as well, so it serves as the range check before the song table is
// indexed.
bool hasJumps(int song) {
    return song >= 0 && song < g_music.songCount && g_music.songs[size_t(song)].sectionCount > 0;
}

// Clearing the handle makes a second call harmless.
void closeSection() {
    if (g_music.sectionFile) AudioClose(g_music.sectionFile);
    g_music.sectionFile = 0;
}

// Opens "<list name><part>.mus"; 0 when it cannot.
int openPiece(const Song& song, const char* part) {
    // The list name and the part have at most 7 characters each and ".mus" has 4, so 18 plus the
    // terminator fit easily.
    char name[64];
    std::snprintf(name, sizeof name, "%s%s.mus", song.listName.data(), part);
    const char* path = load(name);
    // Selected after the loader has run, and restored on both ways out.
    MusicDatabase database;
    const int handle = path ? AudioOpen(path, kOpenBinary) : -1;
    // AudioOpen reports failure as -1, but the music keeps 0 for a closed file, so the value is
    // converted here.
    if (handle == -1) {
        debug_printf("Couldn't find file %s\n", path ? path : name);
        return 0;
    }
    return handle;
}

// The current song and section must be in range. When the file will not open, sectionFile stays 0
// and musicRead supplies silence.
void openCurrentSection() {
    const Song& song = g_music.songs[size_t(g_music.currentSong)];
    g_music.sectionFile = openPiece(song, song.names[size_t(g_music.currentSection)].data());
}

// The music ends after the bytes read: nothing more is opened.
void endMusic() {
    // songCount lies past the last song, so hasJumps is false from here on and the next musicRead
    // returns 0.
    g_music.currentSection = -1;
    g_music.currentSong = g_music.songCount;
}

// Goes to a song's section; a song without sections, or a section it
// lacks, ends the music. False when it ended.
bool goTo(int song, int section) {
    // A jump entry of -1 arrives here as a negative section and ends the music too.
    if (!hasJumps(song) || section < 0 || section >= g_music.songs[size_t(song)].sectionCount) {
        endMusic();
        return false;
    }
    g_music.currentSong = song;
    g_music.currentSection = section;
    openCurrentSection();
    // True even when the file would not open: the position is valid, and musicRead can try it
    // again.
    return true;
}

// A read error counts as no bytes, so musicRead takes it as the end of the section and moves on.
int readSection(u8* out, int count) {
    MusicDatabase database;
    return std::max(AudioRead(g_music.sectionFile, out, count), 0);
}

// The stream's read hook.
int musicRead(int, void* buffer, int count) {
    // A full read returns at once. A short one means the section is over: the file is closed, the
    // next piece is chosen, and the rest of the same buffer is filled from it so that the pieces
    // join without a gap. With 300 bytes left and 1000 asked for, up to 700 come from the next
    // piece.
    u8* out = static_cast<u8*>(buffer);
    if (count <= 0) return 0;
    // Reached on the first read after musicStart, which opens no file itself, and after a piece
    // that failed to open.
    if (!g_music.sectionFile) {
        if (!hasJumps(g_music.currentSong)) return 0;  // run dry
        // A tag file that would not open: on to the song it led to.
        if (g_music.currentSection < 0) g_music.currentSection = 0;
        openCurrentSection();
        if (!g_music.sectionFile) {
            std::memset(out, 0, size_t(count));  // silence; the next call tries again
            return count;
        }
    }
    int got = readSection(out, count);
    if (got >= count) return count;
    closeSection();

    // The choice works on copies, because goTo and endMusic change the position while it is being
    // made.
    const int c = g_music.currentSong;
    const int s = g_music.currentSection;
    const int w = g_music.wanted;
    const int n = g_music.songCount;
    if (!hasJumps(c)) return got;
    const Song& song = g_music.songs[size_t(c)];
    // A tag file has just finished, so the wanted song starts at its first section.
    if (s == -1) {
        if (!goTo(w, 0)) return got;
    } else {
        // The level songCount has no column in the table; without the test its index would fall in
        // the next section's row. With 3 songs, section 2 and wanted song 1, the entry read is 2 *
        // 3 + 1 = 7.
        const int j =
            w == n || s >= song.sectionCount ? kNone : song.jump[size_t(s) * size_t(n) + size_t(w)];
        if (j != kNone) {
            if (!goTo(w, j)) return got;
        } else {
            // With no jump to the wanted song, the tag decides. Without a tag the current song
            // goes on and the change waits for a later section; "none" cuts straight to the wanted
            // song; "end" stops; any other tag names a file to play in between.
            const char* tag = song.tags[size_t(s)].data();
            if (!*tag) {
                if (!goTo(c, song.jump[size_t(s) * size_t(n) + size_t(c)])) return got;
            } else if (equalNoCase(tag, "none")) {
                if (!goTo(w, 0)) return got;
            } else if (equalNoCase(tag, "end")) {
                debug_printf("Ending song\n");
                endMusic();
                return got;
            } else {
                char name[32];
                // This name is for the log; openPiece builds its own.
                std::snprintf(name, sizeof name, "%s%s.mus", song.listName.data(), tag);
                debug_printf("Opening tag %s\n", name);
                g_music.sectionFile = openPiece(song, tag);
                // The -1 tells the next change of piece that a tag was playing. currentSong
                // already moves to the wanted song, so musicGetCurrentLevel reports it while the
                // tag is still heard.
                g_music.currentSection = -1;
                g_music.currentSong = w;
            }
        }
    }
    // The position has been set although its file did not open, so silence fills this buffer and
    // the next call starts from that position.
    if (!g_music.sectionFile) {
        std::memset(out + got, 0, size_t(count - got));
        return count;
    }
    // One join is made per call; a next piece shorter than the remaining space gives a short
    // count.
    got += readSection(out + got, count - got);
    return got;
}

// The name and the handle carry no information: the hooks work on g_music, so a fixed handle will
// do.
int musicOpen(const char*, int) { return kStreamHandle; }
void musicCloseHook(int) {}
int musicWrite(int, const void*, int) {
    debug_printf("music.c: Sound write called\n");
    return 0;
}
int musicSeek(int, int, int) {
    debug_printf("music.c: Sound seek called\n");
    return 0;
}
int musicTell(int) {
    debug_printf("music.c: Sound tell called\n");
    return 0;
}
// The length cannot be known ahead, so the largest signed 32-bit value is reported.
int musicLength(int) { return 0x7FFFFFFF; }

// Forgets the sound once it has ended, so that no later call uses a dead pointer. It also resets
// currentSong, so a position for a new stream must be set after the old sound is deleted.
void streamEnded(void*, int reason) {
    if (reason != kSoundEndReason) return;
    g_music.sound = nullptr;
    g_music.currentSong = -1;
}

void deleteSound() {
    if (g_music.sound) soundDelete(g_music.sound);  // the end callback clears it
    g_music.sound = nullptr;
}

// The upper bound is songCount itself, the level for no song: with 3 songs, 9 becomes 3 and -2
// becomes 0.
int clampLevel(int level) { return std::clamp(level, 0, g_music.songCount); }

}  // namespace

int musicOpenDatabase() {
    g_music.initialised = true;
    g_music.currentSong = -1;
    g_music.enabled = true;
    // Opened once and kept until musicClose or musicReset. A missing database is no error, and the
    // caller's selection is put back after the open.
    if (g_music.database < 0) {
        const int previous = db_current();
        g_music.database = db_open_database("music.dat", nullptr, nullptr);
        debug_printf(g_music.database >= 0 ? "opened music database\n"
                                           : "couldn't find music database\n");
        if (previous >= 0) db_select(previous);
    }
    return 0;
}

void musicSetLoader(MusicLoader loader) { g_music.loader = loader; }

void musicLoadList(const char* path) {
    if (!g_music.initialised) return;
    std::vector<std::string> names;
    {
        // The first line gives the number of songs, and one file name follows per line. Reading
        // stops at that number, at the end or at an empty line.
        MusicDatabase database;
        DbFile* file = path ? db_fopen(path, "r") : nullptr;
        if (!file) {
            debug_printf("Couldn't find music list %s\n", path ? path : "");
        } else {
            char buffer[kListLine];
            std::string line;
            int count = 0;
            if (readLine(file, buffer, kListLine, &line)) count = std::atoi(line.c_str());
            for (int i = 0; i < count && readLine(file, buffer, kListLine, &line) && !line.empty();
                 ++i)
                names.push_back(line);
            db_fclose(file);
        }
    }
    MusicDatabase database;
    // The stream goes before the songs are replaced, since its read hook indexes into them.
    deleteSound();
    closeSection();
    g_music.songs.assign(names.size() + 1, Song{});
    g_music.songCount = 0;
    g_music.currentSong = -1;
    g_music.currentSection = 0;
    g_music.wanted = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        copyTextField(g_music.songs[i].fileName,
                      std::string_view(names[i]).substr(0, kMusicFileName));
        readNames(g_music.songs[i]);
    }
    // Set between the passes: readJumps needs the final count for its row length, and findSong
    // needs it to see the songs.
    g_music.songCount = static_cast<int>(names.size());
    if (g_music.songCount == 0) {
        debug_printf("music.c: No jump lists found\n");
        g_music.songs.clear();
        return;
    }
    for (int i = 0; i < g_music.songCount; ++i) readJumps(g_music.songs[size_t(i)], i);
}

int musicStart(int level) {
    if (!g_music.initialised) return 1;
    if (g_music.songCount == 0) return 2;
    if (!g_music.enabled) return 5;
    deleteSound();
    // A section file still open belongs to the old stream.
    closeSection();
    level = clampLevel(level);
    // The position is in place before the sound exists, because the read hook starts from it and
    // opens the first section.
    g_music.wanted = level;
    g_music.currentSong = level;
    g_music.currentSection = 0;
    SoundRecord* s = soundAllocate(kStreamType, kStreamMode);
    if (!s) return 5;
    soundSetChannels(s, kSoundStereo);
    // Four slots of 32768 bytes let 131072 bytes be read ahead, so a change of section is heard
    // some time after musicRead has made it.
    soundSetReadBuffers(s, kStreamSlots, kStreamSlotSize);
    soundSetFileIO(s, musicOpen, musicCloseHook, musicRead, musicWrite, musicSeek, musicTell,
                   musicLength);
    soundSetCallback(s, streamEnded, nullptr);
    g_music.sound = s;
    // musicOpen ignores the name given here.
    if (soundLoad(s, "empty") == kSoundOk) {
        soundVolume(s, g_music.volume);
        soundPlay(s);
    } else {
        deleteSound();
    }
    return 0;
}

// While a stream exists this just stores the level, which takes effect when the piece playing
// ends. Without one it starts the music at that level.
int musicSetLevel(int level) {
    if (!g_music.initialised) return 1;
    g_music.wanted = clampLevel(level);
    if (!g_music.sound) {
        const int r = musicStart(g_music.wanted);
        if (r == 1) debug_printf("Music not initialized\n");
        if (r == 2) debug_printf("No jump list\n");
    }
    return 0;
}

// songCount stands for no song: the current one goes on by its own jumps until it reaches a
// section whose tag or missing jump leads out.
void musicSetMaxLevel() { musicSetLevel(g_music.songCount); }

int musicGetLevel() { return g_music.wanted; }

int musicGetCurrentLevel() { return g_music.currentSong; }

int musicStop() {
    if (!g_music.initialised) return 1;
    if (!g_music.sound) return 3;
    closeSection();
    deleteSound();
    g_music.currentSong = -1;
    g_music.currentSection = 0;
    g_music.wanted = 0;
    return 0;
}

// Turning the music off stops it at once. Turning it on starts nothing; the next musicStart or
// musicSetLevel does.
void musicEnable(int on) {
    g_music.enabled = on != 0;
    if (!on) musicStop();
}

int musicGetVolume() { return g_music.volume; }

void musicSetVolume(int volume) {
    // Keeps the low 16 bits, so 65536 becomes 0. The value is stored without a sound too, and
    // musicStart applies it to the next one.
    g_music.volume = volume & 0xFFFF;
    if (g_music.sound) soundVolume(g_music.sound, g_music.volume);
}

void musicClose() {
    if (!g_music.initialised) return;
    // The sound is deleted before the songs are cleared, as in musicLoadList. The loader, the
    // volume and the enabled flag survive closing.
    deleteSound();
    closeSection();
    if (g_music.database >= 0) db_close_database(g_music.database);
    g_music.database = -1;
    g_music.songs.clear();
    g_music.songCount = 0;
    g_music.initialised = false;
}

void musicUpdate() {}

int musicSongCount() { return g_music.songCount; }

// The level songCount is refused as a target, having no column in the table.
int musicJump(int song, int section, int to) {
    if (song < 0 || song >= g_music.songCount || to < 0 || to >= g_music.songCount) return kNone;
    const Song& s = g_music.songs[size_t(song)];
    if (section < 0 || section >= s.sectionCount || s.jump.empty()) return kNone;
    return s.jump[size_t(section) * size_t(g_music.songCount) + size_t(to)];
}

// The pointer leads into the song table, so it is valid until the next load, close or reset.
const char* musicSectionName(int song, int section) {
    if (song < 0 || song >= g_music.songCount) return nullptr;
    const Song& s = g_music.songs[size_t(song)];
    return section >= 0 && section < s.sectionCount ? s.names[size_t(section)].data() : nullptr;
}

const char* musicTag(int song, int section) {
    if (song < 0 || song >= g_music.songCount) return nullptr;
    const Song& s = g_music.songs[size_t(song)];
    return section >= 0 && section < s.sectionCount ? s.tags[size_t(section)].data() : nullptr;
}

SoundRecord* musicSound() { return g_music.sound; }

void musicReset() {
    closeSection();
    // The sound is deleted only while the sound layer is up; otherwise the pointer is simply
    // dropped with the rest of the state.
    if (g_music.sound && soundIsInitialised()) soundDelete(g_music.sound);
    if (g_music.database >= 0) db_close_database(g_music.database);
    g_music = MusicState{};
}

/*
 * Turns the short names of data files into the paths they are stored under, and finds and asks for
 * the disc that a movie or voice needs. An extension is looked up in kRows first, then in a chain
 * of special cases, and finish writes the path into one of four rotating buffers. Disc checks go
 * from a name to its first three characters, through the disc list to a number, and on to the
 * label under the movie path. All of this shares g_paths, so settings must be stored before names
 * are resolved, and the list read before discs are looked up.
 */
#include "shell/paths.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/process.h"
#include "krx/core/debug.h"
#include "shell/gamefile.h"
#include "shell/hooks.h"

namespace {

// The order must match PathSetting, because pathSettingForKey casts the index found here to the
// enum: "moviepath" is entry 5 and MoviePath has the value 5.
constexpr const char* kSettingKeys[kPathSettingCount] = {
    "voicePath", "defaultVoicePath", "defaultMoviePath", "missiondatapath",
    "datapath",  "moviepath",        "effectsPath",      "musicpath",
};

constexpr size_t kCdListLineMax = 254;

struct PathsState {
    std::array<std::string, kPathSettingCount> settings;
    // Callers hold pointers into this array, so its storage must stay in place; pathsReset wipes
    // the text they point to. The count of 4 is repeated in the modulo of gameResolvePathOrigin.
    std::array<std::array<char, kResolveBufferSize>, 4> buffers{};
    int nextBuffer = 0;
    // Not the same as a non-empty cdList: a list file that opened but held no usable line still
    // sets it.
    bool haveCdList = false;
    std::vector<CdListRecord> cdList;
};

PathsState g_paths;

const std::string& setting(PathSetting s) { return g_paths.settings[static_cast<int>(s)]; }

// One row of the resolver's table.
struct ResolveRow {
    const char* ext;
    bool hasSetting;
    PathSetting setting;
    const char* dir;
    bool prefixDir;      // the first three characters of the name as a subdirectory
    const char* stored;  // null: the extension stays as given
};

constexpr PathSetting kNone = PathSetting::VoicePath;  // unused when hasSetting is false

// The first row with a matching extension decides, and an extension listed here never reaches the
// special cases further down in gameResolvePathOrigin. Forward slashes are fine in the
// directories, since finish turns them into backslashes.
const ResolveRow kRows[] = {
    {"mf2", true, PathSetting::VoicePath, "sounds", true, "ozx"},
    {"qlf", false, kNone, "ships", false, "txt"},
    {"mus", true, PathSetting::MusicPath, "music", true, "ozx"},
    {"mdf", false, kNone, "pointers", false, "mdf"},
    {"otl", false, kNone, "planets", false, "otl"},
    {"icn", false, kNone, "gfx/icons", false, "pcx"},
    {"sub", false, kNone, "movies", false, "sub"},
    {"mfl", false, kNone, "scripts", false, "txt"},
    {"bdt", false, kNone, "planets", false, "pcx"},
    {"dbi", false, kNone, "library", false, nullptr},
    {"dbe", false, kNone, "library", false, nullptr},
    {"dbf", false, kNone, "library", false, nullptr},
    {"dbg", false, kNone, "library", false, nullptr},
    {"dbs", false, kNone, "library", false, nullptr},
    {"pal", false, kNone, "palettes", false, "pal"},
    {"xcg", false, kNone, "gfx/explos", false, "cfg"},
    {"xpl", false, kNone, "gfx/explos", false, "pcx"},
    {"msp", false, kNone, "movies", false, "rpf"},
    {"mra", false, kNone, "movies", false, "mra"},
    {"rpf", true, PathSetting::MoviePath, "movies", false, "rpf"},
    {"efx", true, PathSetting::EffectsPath, "sounds", false, "ozx"},
    {"sfx", true, PathSetting::EffectsPath, "sounds/stereo", false, "scm"},
    {"mjl", true, PathSetting::MusicPath, "music", false, "txt"},
    {"sdf", false, kNone, "screens", false, "sdf"},
    {"gfx", false, kNone, "gfx", false, "pcx"},
    {"qad", false, kNone, "systems", false, "dat"},
    {"sys", false, kNone, "systems", false, "sys"},
    {"int", false, kNone, "scripts", false, "int"},
    {"flc", false, kNone, "anims", false, "flc"},
    {"net", false, kNone, "scripts", false, "net"},
    {"ndf", false, kNone, "scripts", false, "ndf"},
    {"sav", false, kNone, "savegame", false, "sav"},
    {"sdb", false, kNone, "strings", false, "sdb"},
};

// Names of dialog media, which live with the default voices and movies.
bool isDialogMedium(std::string_view name) {
    if (name.size() < 3) return false;
    std::string_view p = name.substr(0, 3);
    return host::equalNoCase(p, "dlg") || host::equalNoCase(p, "grs") ||
           host::equalNoCase(p, "drs");
}

// The directory part of a result: "setting/dir/" or "dir/".
std::string directoryPrefix(bool hasSetting, PathSetting s, const char* dir, bool* usedSetting) {
    // With the setting "D:\zor" and the directory "movies" the result is "D:\zor/movies/"; with an
    // empty setting it is "movies/". The flag is only ever raised here, so the caller must start
    // it at false.
    if (hasSetting && !setting(s).empty()) {
        *usedSetting = true;
        return setting(s) + "/" + dir + "/";
    }
    return std::string(dir) + "/";
}

// A name from data may not climb out of the directory it is put in.
bool staysInside(std::string_view name) {
    return host::splitPath(name, host::PathOrigin::Game).has_value();
}

const char* finish(char* buf, std::string text, bool usedSetting, std::string_view name,
                   host::PathOrigin* origin) {
    // The cut leaves room for the terminating zero, which the copy below includes: at most 79
    // characters and the zero fill the 80 bytes. An overlong path is shortened without any sign to
    // the caller.
    if (text.size() > kResolveBufferSize - 1) text.resize(kResolveBufferSize - 1);
    std::replace(text.begin(), text.end(), '/', '\\');
    std::memcpy(buf, text.c_str(), text.size() + 1);
    // The name is checked, not the finished path. A name that climbs out gets the origin Game even
    // when the text begins with a player's setting.
    if (origin)
        *origin =
            usedSetting && staysInside(name) ? host::PathOrigin::Player : host::PathOrigin::Game;
    return buf;
}

// The part of a name before its first '_' (or before its last '.' when it
// has no '_').
std::string_view upToUnderscore(std::string_view s) {
    // For "abc_01.rad" this gives "abc"; for "abc.rad", without an underscore, it also gives
    // "abc".
    size_t u = s.find('_');
    if (u != std::string_view::npos) return s.substr(0, u);
    size_t dot = s.rfind('.');
    return dot == std::string_view::npos ? s : s.substr(0, dot);
}

// The movie path as a directory for the host: empty means the game directory.
std::string moviePathDirectory() {
    const std::string& m = setting(PathSetting::MoviePath);
    return m.empty() ? std::string(".") : m;
}

// The file layer opens data names inside the configured directories as the
// player's: it learns them whenever a setting changes.
void publishPlayerRoots() {
    // The roots are rebuilt from nothing, so a directory whose setting was changed or emptied
    // stops counting as the player's.
    host::clearPlayerRoots();
    for (const std::string& s : g_paths.settings)
        if (!s.empty()) host::addPlayerRoot(s);
}

}  // namespace

bool pathSettingForKey(std::string_view key, PathSetting* out) {
    for (int i = 0; i < kPathSettingCount; ++i) {
        if (host::equalNoCase(key, kSettingKeys[i])) {
            *out = static_cast<PathSetting>(i);
            return true;
        }
    }
    // An unknown key leaves *out as it was, so the caller must test the result before using it.
    return false;
}

void setPathSetting(PathSetting s, std::string_view value) {
    // The value is cut before it is published, so the root known to the file layer is the same
    // text that directoryPrefix puts in front of names.
    g_paths.settings[static_cast<int>(s)] = std::string(value.substr(0, kPathSettingMax));
    publishPlayerRoots();
}

const char* pathSetting(PathSetting s) { return setting(s).c_str(); }

void clearPathSettings() {
    for (auto& s : g_paths.settings) s.clear();
    publishPlayerRoots();
}

const char* gameResolvePath(const char* name) { return gameResolvePathOrigin(name, nullptr); }

std::string saveSlotFile(int slot) {
    char name[32];
    std::snprintf(name, sizeof name, "saveg%02d.sav", slot);
    // Slot 3 gives "savegame\saveg03.sav". Returning a string copies the path out of the rotating
    // buffer, so later resolver calls can't change it.
    return gameResolvePath(name);
}

const char* gameResolvePathOrigin(const char* name, host::PathOrigin* origin) {
    // The buffer is taken before any case is chosen, so even a call that returns the name itself
    // uses up one of the four turns.
    char* buf = g_paths.buffers[static_cast<size_t>(g_paths.nextBuffer)].data();
    g_paths.nextBuffer = (g_paths.nextBuffer + 1) % 4;
    if (!name) name = "";
    const std::string_view n = name;

    const size_t dot = n.rfind('.');
    // Without an extension there is nothing to choose a directory by: the name comes back with
    // backslashes only, and a null name comes back as an empty text.
    if (dot == std::string_view::npos) return finish(buf, std::string(n), false, n, origin);
    const std::string_view ext = n.substr(dot + 1);
    const std::string_view stem = n.substr(0, dot);
    // Taken from the start of the whole name, including any directory part, so names that rely on
    // it should be given without one.
    const std::string_view first3 = n.substr(0, std::min<size_t>(3, n.size()));
    bool usedSetting = false;

    for (const ResolveRow& row : kRows) {
        if (!host::equalNoCase(ext, row.ext)) continue;
        std::string out = directoryPrefix(row.hasSetting, row.setting, row.dir, &usedSetting);
        if (row.prefixDir) out.append(first3).append("/");
        // Only the extension is replaced: "m01abc.mf2" becomes "sounds\m01\m01abc.ozx". A row
        // without a stored extension keeps the caller's spelling, so "HELP.DBI" becomes
        // "library\HELP.DBI".
        out.append(stem).append(".").append(row.stored ? std::string_view(row.stored) : ext);
        return finish(buf, std::move(out), usedSetting, n, origin);
    }

    // These two depend on the name as well as the extension. Without settings, "m01a.mmf" gives
    // "movies\m01\m01a.rpf", "dlg1.msf" gives "sounds\dlg\dlg1.ozx" and "m01a.msf" gives
    // "data\m01a.ozx". Dialog media take the default movie or voice setting instead of the
    // ordinary one.
    if (host::equalNoCase(ext, "mmf") || host::equalNoCase(ext, "msf")) {
        const bool movie = host::equalNoCase(ext, "mmf");
        const bool dialog = isDialogMedium(n);
        std::string out;
        bool sub = true;
        if (movie) {
            out = directoryPrefix(true,
                                  dialog ? PathSetting::DefaultMoviePath : PathSetting::MoviePath,
                                  "movies", &usedSetting);
        } else if (dialog) {
            out = directoryPrefix(true, PathSetting::DefaultVoicePath, "sounds", &usedSetting);
        } else {
            out = directoryPrefix(true, PathSetting::MissionDataPath, "data", &usedSetting);
            // Mission data lies flat in its directory, without the three-character subdirectory of
            // the other cases.
            sub = false;
        }
        if (sub) out.append(first3).append("/");
        out.append(stem).append(movie ? ".rpf" : ".ozx");
        return finish(buf, std::move(out), usedSetting, n, origin);
    }

    if (host::equalNoCase(ext, "rad")) {
        // The directory comes from the part before the underscore, the file from the whole stem:
        // "abc_01.rad" gives "ships\abc\damage\abc_01.pcx".
        std::string out = "ships/";
        out.append(upToUnderscore(n)).append("/damage/").append(stem).append(".pcx");
        return finish(buf, std::move(out), false, n, origin);
    }

    if (host::equalNoCase(ext, "scs") || host::equalNoCase(ext, "sco")) {
        const size_t slash = n.find_last_of("/\\");
        const std::string_view file = slash == std::string_view::npos ? n : n.substr(slash + 1);
        const size_t u = file.find('_');
        if (u == std::string_view::npos) {
            // Not a sub-target name: the name itself, slashes unchanged.
            if (origin) *origin = host::PathOrigin::Game;
            // This is the caller's own pointer, not a buffer, so it lives only as long as the
            // caller's string.
            return name;
        }
        // The result is a directory with a trailing backslash and no file name: "abc_01.scs" gives
        // "ships\abc\".
        std::string out = host::equalNoCase(ext, "scs") ? "ships/" : "objects/";
        out.append(file.substr(0, u)).append("/");
        return finish(buf, std::move(out), false, n, origin);
    }

    if (host::equalNoCase(ext, "mou")) {
        // Must come before the general rule, which would turn this name into
        // "pointers\default.pcx".
        if (host::equalNoCase(n, "default.mou"))
            return finish(buf, "pointers/vondrake.pcx", false, n, origin);
        std::string out = "pointers/";
        out.append(stem).append(".pcx");
        return finish(buf, std::move(out), false, n, origin);
    }

    return finish(buf, std::string(n), false, n, origin);
}

// ---------------------------------------------------------------------------
// The disc list

void readCdList() {
    // The callback returns false to end the list and true to go on to the next line. The end test
    // looks at the raw first byte, so it has to run before the cut at a zero byte, which would
    // leave just an empty line.
    const bool opened = readTextLines("cdlist.lst", kCdListLineMax, [](std::string& line) {
        // A line that begins with a zero byte or the byte 255 ends the list.
        if (!line.empty() && (line[0] == '\0' || static_cast<u8>(line[0]) == 0xFF)) return false;
        line = line.c_str();  // up to an embedded zero byte
        size_t cut = line.find('\n');
        if (cut != std::string::npos) line.resize(cut);
        cut = line.find('\r');
        if (cut != std::string::npos) line.resize(cut);
        const size_t colon = line.find(':');
        if (colon == std::string::npos) {
            debug_printf("messed up line in cdlist.lst %s\n", line.c_str());
            return true;
        }
        // A line "2:m01,m02" leads to two calls, (2, "m01") and (2, "m02"). Empty pieces between
        // commas are passed on too and dropped by parseCdListLine.
        const int disc = textToInt(line.substr(0, colon).c_str());
        const std::string rest = line.substr(colon + 1);
        size_t start = 0;
        for (;;) {
            const size_t comma = rest.find(',', start);
            const std::string prefix =
                rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            parseCdListLine(disc, prefix.c_str());
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        return true;
    });
    if (opened) g_paths.haveCdList = true;
}

// Takes one prefix: leading blanks are skipped and the text ends at the next blank, so " m01 x"
// stores "m01". Several lines for one disc are merged into a single record, and a prefix the disc
// already has, in whatever case, is not added again.
void parseCdListLine(int disc, const char* prefix) {
    if (!prefix) return;
    while (*prefix == ' ' || *prefix == '\t') ++prefix;
    std::string p = prefix;
    size_t blank = p.find_first_of(" \t");
    if (blank != std::string::npos) p.resize(blank);
    if (p.empty()) return;
    g_paths.haveCdList = true;
    auto it = std::find_if(g_paths.cdList.begin(), g_paths.cdList.end(),
                           [disc](const CdListRecord& r) { return r.disc == disc; });
    if (it == g_paths.cdList.end()) {
        g_paths.cdList.push_back({disc, {}});
        // The iterator is fetched anew because push_back may have moved the records.
        it = g_paths.cdList.end() - 1;
    }
    for (const std::string& have : it->prefixes)
        if (host::equalNoCase(have, p)) return;
    it->prefixes.push_back(std::move(p));
}

void freeCdList() {
    g_paths.cdList.clear();
    g_paths.haveCdList = false;
}

bool hasCdList() { return g_paths.haveCdList; }

const std::vector<CdListRecord>& cdList() { return g_paths.cdList; }

// Needs readCdList or parseCdListLine first, otherwise the answer is -1. The path is removed
// before the prefix is taken, so "movies\m07abc.rpf" is looked up as "m07". Whole prefixes are
// compared, so a list entry longer than three characters can't match here.
int discForName(const char* name) {
    if (!g_paths.haveCdList) {
        debug_printf("No cd list, can't find which CD goes with movies\n");
        return -1;
    }
    std::string_view n = name ? name : "";
    const size_t slash = n.find_last_of("/\\");
    if (slash != std::string_view::npos) n = n.substr(slash + 1);
    const std::string prefix(n.substr(0, std::min<size_t>(3, n.size())));
    debug_printf("Looking for mission %s\n", prefix.c_str());
    return discLookup(prefix.c_str());
}

// Records are searched in the order they were added, so a prefix listed for two discs belongs to
// the one that was listed first.
int discLookup(const char* prefix) {
    if (!prefix) return -1;
    for (const CdListRecord& r : g_paths.cdList)
        for (const std::string& p : r.prefixes)
            if (host::equalNoCase(p, prefix)) return r.disc;
    return -1;
}

// ---------------------------------------------------------------------------
// The drive

int isDiscInDrive(int disc) {
    const std::string& moviePath = setting(PathSetting::MoviePath);
    // Used for the messages only; the label query below takes its directory from
    // moviePathDirectory.
    std::string root = moviePath;
    if (root.empty() || root.back() != '\\') root += '\\';
    debug_printf("%s\n", root.c_str());

    host::VolumeLabel label{};
    auto dir = host::mapPath(moviePathDirectory(), host::PathOrigin::Player);
    if (dir) {
        label = host::process().volumeLabel(*dir);
    } else {
        label.status = host::VolumeLabelStatus::Unreadable;
        label.errorText = "bad path";
    }
    if (label.status == host::VolumeLabelStatus::Unreadable) {
        debug_printf("GetVolumeInformation returned %x, error %s", label.error,
                     label.errorText.c_str());
        debug_printf("Couldn't get info for path %s\n", moviePath.c_str());
        return 0;
    }
    if (label.status == host::VolumeLabelStatus::NoLabel) {
        // A directory without a label file holds every disc.
        debug_printf("No volume label in %s: it counts as every disc\n", root.c_str());
        return 1;
    }
    // The tag is matched with regard to case and the number follows it: "ZORCD_03" is disc 3. Any
    // other label counts as no disc, unlike a missing label, which was accepted above.
    int number = 0;
    const bool tagged = label.label.compare(0, 6, "ZORCD_") == 0;
    const char* digits = tagged ? label.label.c_str() + 6 : nullptr;
    if (!tagged || !readLeadingInt(digits, &number)) {
        debug_printf("Invalid ZOR CD label %s\n", label.label.c_str());
        return 0;
    }
    debug_printf("Got an ZOR cd number %d\n", number);
    return number == disc;
}

void checkMissionDisc(int mission) {
    // The voices of a mission: "sounds\mNN" under the voice path (or under
    // the game directory without one), as the resolver places them; the
    // file layer confines names under the voice path to it.
    char dir[96];
    // The 96 bytes are enough: a setting has at most 63 characters, "\sounds\m" adds 9 and an int
    // at most 11, which makes 84 with the terminating zero.
    const std::string& voicePath = setting(PathSetting::VoicePath);
    if (voicePath.empty())
        std::snprintf(dir, sizeof dir, "sounds\\m%02d", mission);
    else
        std::snprintf(dir, sizeof dir, "%s\\sounds\\m%02d", voicePath.c_str(), mission);
    for (const char* ext : {"*.ozx", "*.raw", "*.dat"}) {
        // One matching file of any of the three kinds is enough, and then neither the disc list
        // nor the drive is consulted.
        if (gameFilesExist(std::string(dir) + "\\" + ext, host::PathOrigin::Game)) return;
    }
    char name[32];
    // Only the first three characters matter to discForName; the rest is filler. Mission 7 gives
    // "M07XXXXX.XXX" and so the prefix "M07".
    std::snprintf(name, sizeof name, "M%02dXXXXX.XXX", mission);
    const int disc = discForName(name);
    if (disc == -1) {
        debug_printf("Didn't find cd number for movie %s\n", name);
        return;
    }
    // The hook's answer is ignored: only the right label, or a directory without one, ends the
    // loop.
    while (!isDiscInDrive(disc)) {
        debug_printf("Waiting for proper cd %d...\n", disc);
        shellToolkitHooks().waitForDisc(disc, 1);
    }
}

// The directory itself is looked for first, so a movie that is already there needs no disc list. A
// name that no disc lists passes with 1, whereas requireMovieDisc answers 0 for it.
int checkMovieDisc(const char* name) {
    if (moviesDirHasEntry(name)) return 1;
    const std::string probe = std::string(name ? name : "") + "XXXXX.XXX";
    const int disc = discForName(probe.c_str());
    if (disc == -1) return 1;
    debug_printf("Waiting for proper cd %d...\n", disc);
    if (!shellToolkitHooks().waitForMovieDisc(disc, 0, name)) return 0;
    // The directory is read again after the prompt, so 0 can also mean that the entry is still not
    // there.
    return moviesDirHasEntry(name);
}

int requireMovieDisc(const char* name, int cannotCancel) {
    const int disc = discForName(name);
    if (disc == -1) {
        debug_printf("Didn't find cd number for movie %s\n", name ? name : "");
        return 0;
    }
    if (isDiscInDrive(disc)) return 1;
    debug_printf("Waiting for proper cd %d...\n", disc);
    if (!shellToolkitHooks().waitForDisc(disc, cannotCancel)) return 0;
    // Agreeing to the prompt is not enough; the label is read again and decides the result.
    return isDiscInDrive(disc);
}

int moviesDirHasEntry(const char* name) {
    if (!name || !*name) return 0;
    // Without a movie path this becomes ".\movies\*", inside the game directory.
    const std::string dir = moviePathDirectory() + "\\movies\\*";
    for (const host::DirEntry& e : host::listFiles(dir, host::PathOrigin::Player))
        if (host::equalNoCase(e.name, name)) return 1;
    return 0;
}

void pathsReset() {
    g_paths = PathsState{};
    // Without this the file layer would keep the old player's directories after the settings are
    // gone.
    publishPlayerRoots();
}

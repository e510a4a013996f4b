/*
 * Turns bare resource names into paths and makes sure the right disc is present for voices and
 * movies. The resolver picks a directory and stored extension from a name's extension, putting a
 * configured path in front where one is set. Disc questions go through the disc list, which maps
 * the first characters of a name to a disc number, and then to a volume-label test or a search of
 * the movies directory; when that fails, a prompt stays up while a poll function runs. Settings,
 * result buffers, disc list and hooks share one global state, so the disc list must be read before
 * any lookup by name can succeed. The last part counts numbered picture files through the same
 * resolver and builds a sprite from them.
 */
#include "game/data/paths.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "game/data/gamefile.h"
#include "game/data/pcx.h"
#include "game/toolkit/scale.h"
#include "engine3d/sprite3d.h"
#include "host/clock.h"
#include "host/process.h"
#include "krx/core/alloc.h"
#include "krx/gfx/color.h"
#include "krx/core/debug.h"
#include "krx/input/input.h"
#include "krx/input/keyboard.h"
#include "krx/input/mouse.h"
#include "krx/gfx/text.h"
#include "krx/ui/wm.h"
#include "krx/ui/wmdraw.h"
#include "script/intfade.h"

namespace {

// Indexed by the numeric value of PathSetting, so the order here must follow that enumeration;
// swapping two entries would store a configured path under the wrong setting.
constexpr const char* kSettingKeys[kPathSettingCount] = {
    "voicePath", "defaultVoicePath", "defaultMoviePath", "missiondatapath",
    "datapath",  "moviepath",        "effectsPath",      "musicpath",
};

constexpr size_t kCdListLineMax = 254;
constexpr u32 kDiscPollInterval = 500;

// Everything that lives between calls. pathsReset replaces it whole, so a new field with a default
// value is reset without further work.
struct PathsState {
    std::array<std::string, kPathSettingCount> settings;
    // Resolved paths are handed out from these four buffers in turn, so a result stays intact
    // through the next three resolver calls and is overwritten by the fourth.
    std::array<std::array<char, kResolveBufferSize>, 4> buffers{};
    int nextBuffer = 0;
    // Kept apart from the list itself: a disc list file that opened but held no usable line still
    // counts as present, and lookups then fail without the "No cd list" message.
    bool haveCdList = false;
    std::vector<CdListRecord> cdList;
    DiscPromptHooks hooks;
};

PathsState g_paths;

const std::string& setting(PathSetting s) { return g_paths.settings[static_cast<int>(s)]; }

// One row of the resolver's table.
struct ResolveRow {
    const char* ext;
    // When false, the setting column holds only a filler value and must not be read.
    bool hasSetting;
    PathSetting setting;
    const char* dir;
    bool prefixDir;      // the first three characters of the name as a subdirectory
    const char* stored;  // null: the extension stays as given
};

constexpr PathSetting kNone = PathSetting::VoicePath;  // unused when hasSetting is false

// Searched from the top without regard to case, and the first matching extension wins. With the
// music path set to "D:\zor", "abc01.mus" becomes "D:\zor\music\abc\abc01.ozx"; without it,
// "music\abc\abc01.ozx".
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
    // An empty setting counts as not set and gives a path relative to the game directory. The flag
    // is only ever raised here, so the caller has to start it at false.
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

// Each path the resolver builds ends here: it is cut to the buffer, given backslashes and copied.
// The origin is Player only when a setting supplied the front part and the original name splits as
// a valid path; otherwise it is Game, which keeps a climbing name from being looked up with the
// player's wider origin.
const char* finish(char* buf, std::string text, bool usedSetting, std::string_view name,
                   host::PathOrigin* origin) {
    // Cut before the copy, because the copy below takes one byte more than the length for the
    // terminator.
    if (text.size() > kResolveBufferSize - 1) text.resize(kResolveBufferSize - 1);
    std::replace(text.begin(), text.end(), '/', '\\');
    std::memcpy(buf, text.c_str(), text.size() + 1);
    if (origin)
        *origin = usedSetting && staysInside(name) ? host::PathOrigin::Player
                                                   : host::PathOrigin::Game;
    return buf;
}

// The part of a name before its first '_' (or before its last '.' when it
// has no '_').
std::string_view upToUnderscore(std::string_view s) {
    // For "abc_01.rad" this gives "abc", and for "abc.rad" also "abc".
    size_t u = s.find('_');
    if (u != std::string_view::npos) return s.substr(0, u);
    size_t dot = s.rfind('.');
    return dot == std::string_view::npos ? s : s.substr(0, dot);
}

// Waits so that two tests of the drive are at least the poll interval apart.
void pace(bool* tested, u32* last) {
    u32 now = host::ticks();
    // The difference is unsigned, so it stays right when the tick counter wraps. With the last
    // test at 1000 and now at 1200 the sleep is 300 ms; the first call does not wait at all.
    if (*tested && now - *last < kDiscPollInterval) {
        host::clock().sleep(kDiscPollInterval - (now - *last));
        now = host::ticks();
    }
    *tested = true;
    *last = now;
}

int nextPromptEvent(int disc, int cannotCancel) {
    // The hook replaces the normal input source entirely; without a hook, events come straight
    // from the input queue.
    if (g_paths.hooks.nextEvent) return g_paths.hooks.nextEvent(disc, cannotCancel);
    return input_get_event();
}

// The movie path as a directory for the host: empty means the game directory.
std::string moviePathDirectory() {
    const std::string& m = setting(PathSetting::MoviePath);
    return m.empty() ? std::string(".") : m;
}

}  // namespace

const char* pathSettingKey(PathSetting s) { return kSettingKeys[static_cast<int>(s)]; }

// Matches the key without regard to case. On an unknown key the output is left untouched, so
// callers must look at the result first.
bool pathSettingForKey(std::string_view key, PathSetting* out) {
    for (int i = 0; i < kPathSettingCount; ++i) {
        if (host::equalNoCase(key, kSettingKeys[i])) {
            *out = static_cast<PathSetting>(i);
            return true;
        }
    }
    return false;
}

// Stores a copy, silently cut to kPathSettingMax characters. Pointers obtained earlier from
// pathSetting for the same setting must not be used after this.
void setPathSetting(PathSetting s, std::string_view value) {
    g_paths.settings[static_cast<int>(s)] = std::string(value.substr(0, kPathSettingMax));
}

const char* pathSetting(PathSetting s) { return setting(s).c_str(); }

void clearPathSettings() {
    for (auto& s : g_paths.settings) s.clear();
}

const char* gameResolvePath(const char* name) { return gameResolvePathOrigin(name, nullptr); }

// Maps a name by its extension: first the table, then the extensions whose directory depends on
// the name itself, and last the name as it stands. The result normally lies in one of the four
// shared buffers, so callers that keep it must copy it. Null is treated as an empty name.
const char* gameResolvePathOrigin(const char* name, host::PathOrigin* origin) {
    char* buf = g_paths.buffers[static_cast<size_t>(g_paths.nextBuffer)].data();
    // The slot is used up on every call, even on the one path below that returns the caller's own
    // pointer.
    g_paths.nextBuffer = (g_paths.nextBuffer + 1) % 4;
    if (!name) name = "";
    const std::string_view n = name;

    // The last dot of the whole name counts, directories included. For "a.b/c" the extension is
    // "b/c", which matches nothing, so the name comes back with only its slashes changed.
    const size_t dot = n.rfind('.');
    if (dot == std::string_view::npos) return finish(buf, std::string(n), false, n, origin);
    const std::string_view ext = n.substr(dot + 1);
    const std::string_view stem = n.substr(0, dot);
    // Taken from the start of the full name, including any directory in it, and shorter than three
    // characters when the name is.
    const std::string_view first3 = n.substr(0, std::min<size_t>(3, n.size()));
    bool usedSetting = false;

    for (const ResolveRow& row : kRows) {
        if (!host::equalNoCase(ext, row.ext)) continue;
        std::string out = directoryPrefix(row.hasSetting, row.setting, row.dir, &usedSetting);
        if (row.prefixDir) out.append(first3).append("/");
        // A row without a stored extension keeps the one given, in the caller's own upper or lower
        // case.
        out.append(stem).append(".").append(row.stored ? std::string_view(row.stored) : ext);
        return finish(buf, std::move(out), usedSetting, n, origin);
    }

    // These two extensions choose their setting by the name. "dlg01.mmf" uses the default movie
    // path and becomes "movies\dlg\dlg01.rpf"; "abc01.mmf" uses the ordinary movie path.
    // "dlg01.msf" goes under the default voice path, while "abc01.msf" goes to "data\abc01.ozx"
    // under the mission data path.
    if (host::equalNoCase(ext, "mmf") || host::equalNoCase(ext, "msf")) {
        const bool movie = host::equalNoCase(ext, "mmf");
        const bool dialog = isDialogMedium(n);
        std::string out;
        bool sub = true;
        if (movie) {
            out = directoryPrefix(true, dialog ? PathSetting::DefaultMoviePath : PathSetting::MoviePath,
                                  "movies", &usedSetting);
        } else if (dialog) {
            out = directoryPrefix(true, PathSetting::DefaultVoicePath, "sounds", &usedSetting);
        } else {
            out = directoryPrefix(true, PathSetting::MissionDataPath, "data", &usedSetting);
            // The mission data directory is flat, so no three-character subdirectory is added.
            sub = false;
        }
        if (sub) out.append(first3).append("/");
        out.append(stem).append(movie ? ".rpf" : ".ozx");
        return finish(buf, std::move(out), usedSetting, n, origin);
    }

    // "abc_01.rad" becomes "ships\abc\damage\abc_01.pcx": the directory comes from the part before
    // the underscore, the file name from the whole stem.
    if (host::equalNoCase(ext, "rad")) {
        std::string out = "ships/";
        out.append(upToUnderscore(n)).append("/damage/").append(stem).append(".pcx");
        return finish(buf, std::move(out), false, n, origin);
    }

    if (host::equalNoCase(ext, "scs") || host::equalNoCase(ext, "sco")) {
        // The underscore is looked for in the file part only, so one in a directory name cannot be
        // mistaken for the separator.
        const size_t slash = n.find_last_of("/\\");
        const std::string_view file = slash == std::string_view::npos ? n : n.substr(slash + 1);
        const size_t u = file.find('_');
        if (u == std::string_view::npos) {
            // Not a sub-target name: the name itself, slashes unchanged.
            if (origin) *origin = host::PathOrigin::Game;
            // This is the caller's pointer, not a shared buffer, so it lives only as long as the
            // argument does.
            return name;
        }
        // The result is a directory with a closing backslash, not a file: "abc_gun.scs" gives
        // "ships\abc\" and "abc_gun.sco" gives "objects\abc\".
        std::string out = host::equalNoCase(ext, "scs") ? "ships/" : "objects/";
        out.append(file.substr(0, u)).append("/");
        return finish(buf, std::move(out), false, n, origin);
    }

    if (host::equalNoCase(ext, "mou")) {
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
    // Adds to whatever list is already held; call freeCdList first for a fresh one. In a line such
    // as "2:m01, m05" the number before the colon is the disc and each item between commas is
    // passed on separately. A line without a colon is logged and skipped, and reading goes on.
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
        const int disc = textToInt(line.substr(0, colon).c_str());
        const std::string rest = line.substr(colon + 1);
        size_t start = 0;
        for (;;) {
            const size_t comma = rest.find(',', start);
            // The last item has no comma after it and runs to the end of the line; the loop stops
            // only after that item has been stored.
            const std::string prefix =
                rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            parseCdListLine(disc, prefix.c_str());
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        return true;
    });
    // Set even if no line gave a prefix, so that an empty list differs from an unreadable one.
    if (opened) g_paths.haveCdList = true;
}

// Stores one prefix: leading blanks are skipped and the text ends at the next blank, so " m05 x"
// stores "m05". Nothing is stored for null or blank text, and in that case the list is not marked
// as present either.
void parseCdListLine(int disc, const char* prefix) {
    if (!prefix) return;
    while (*prefix == ' ' || *prefix == '\t') ++prefix;
    std::string p = prefix;
    size_t blank = p.find_first_of(" \t");
    if (blank != std::string::npos) p.resize(blank);
    if (p.empty()) return;
    g_paths.haveCdList = true;
    // One record is kept per disc number, so several lines for the same disc add to the same
    // record.
    auto it = std::find_if(g_paths.cdList.begin(), g_paths.cdList.end(),
                           [disc](const CdListRecord& r) { return r.disc == disc; });
    if (it == g_paths.cdList.end()) {
        g_paths.cdList.push_back({disc, {}});
        // Adding a record may move the vector's storage, so the iterator is taken afresh.
        it = g_paths.cdList.end() - 1;
    }
    // A prefix already held for this disc is dropped. The same prefix under another disc is kept,
    // and discLookup then returns the disc whose record was created first.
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

// Drops any directory and looks up the first three characters: "movies\m05abc.mmf" asks for "m05".
// Returns -1 both without a list and for a prefix that is not in it.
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

// Compares whole prefixes rather than beginnings, ignoring case. As discForName passes at most
// three characters, a longer entry in the list cannot be found through it.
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
    // Decides by the volume label of the movie path: unreadable means no, no label means yes for
    // any number, and otherwise the number after "ZORCD_" must equal the one asked for, so
    // "ZORCD_2" satisfies disc 2 only.
    const std::string& moviePath = setting(PathSetting::MoviePath);
    std::string root = moviePath;
    // This form with the closing backslash is used for the messages only; the label is read
    // through the mapped directory below.
    if (root.empty() || root.back() != '\\') root += '\\';
    debug_printf("%s\n", root.c_str());

    host::VolumeLabel label{};
    auto dir = host::mapPath(moviePathDirectory(), host::PathOrigin::Player);
    if (dir) {
        label = host::process().volumeLabel(*dir);
    } else {
        // A path that cannot be mapped is reported as an unreadable volume, so both failures share
        // one exit.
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
    int number = 0;
    // A label shorter than six characters compares unequal, so it needs no length test. The digits
    // pointer is null without the tag, and the condition below stops before using it then.
    const bool tagged = label.label.compare(0, 6, "ZORCD_") == 0;
    const char* digits = tagged ? label.label.c_str() + 6 : nullptr;
    if (!tagged || !readLeadingInt(digits, &number)) {
        debug_printf("Invalid ZOR CD label %s\n", label.label.c_str());
        return 0;
    }
    debug_printf("Got an ZOR cd number %d\n", number);
    return number == disc;
}

// Returns at once if any voice file of the mission is found, whatever disc is in the drive.
// Otherwise it blocks until the mission's disc is there, with no way to cancel; only a mission
// whose disc is unknown is let through.
void checkMissionDisc(int mission) {
    // The voices of a mission: "sounds\mNN" under the voice path (or under
    // the game directory without one), as the resolver places them.
    char dir[96];
    const std::string& voicePath = setting(PathSetting::VoicePath);
    if (voicePath.empty())
        std::snprintf(dir, sizeof dir, "sounds\\m%02d", mission);
    else
        std::snprintf(dir, sizeof dir, "%s\\sounds\\m%02d", voicePath.c_str(), mission);
    for (const char* ext : {"*.ozx", "*.raw", "*.dat"}) {
        if (gameFilesExist(std::string(dir) + "\\" + ext,
                           voicePath.empty() ? host::PathOrigin::Game : host::PathOrigin::Player))
            return;
    }
    char name[32];
    // Builds a name whose first three characters are the list prefix: mission 5 gives
    // "M05XXXXX.XXX" and so "M05", which also matches "m05" in the list.
    std::snprintf(name, sizeof name, "M%02dXXXXX.XXX", mission);
    const int disc = discForName(name);
    if (disc == -1) {
        debug_printf("Didn't find cd number for movie %s\n", name);
        return;
    }
    while (!isDiscInDrive(disc)) {
        debug_printf("Waiting for proper cd %d...\n", disc);
        waitForDisc(disc, 1, discPollCallback, nullptr);
    }
}

// Success means the entry is in the movies directory or no disc is known for it, so 1 does not
// prove that the movie exists. A cancelled prompt gives 0.
int checkMovieDisc(const char* name) {
    if (moviesDirHasEntry(name)) return 1;
    const std::string probe = std::string(name ? name : "") + "XXXXX.XXX";
    const int disc = discForName(probe.c_str());
    if (disc == -1) return 1;
    debug_printf("Waiting for proper cd %d...\n", disc);
    if (!waitForDisc(disc, 0, moviePollCallback, name)) return 0;
    return moviesDirHasEntry(name);
}

// Stricter than checkMovieDisc: an unknown disc is a failure, and the test is the drive's label
// rather than the directory's contents.
int requireMovieDisc(const char* name, int cannotCancel) {
    const int disc = discForName(name);
    if (disc == -1) {
        debug_printf("Didn't find cd number for movie %s\n", name ? name : "");
        return 0;
    }
    if (isDiscInDrive(disc)) return 1;
    debug_printf("Waiting for proper cd %d...\n", disc);
    if (!waitForDisc(disc, cannotCancel, discPollCallback, nullptr)) return 0;
    // Tested once more after the prompt has closed, since the disc may have been taken out while
    // it faded.
    return isDiscInDrive(disc);
}

// ---------------------------------------------------------------------------
// The prompt

namespace {

constexpr int kPromptFont = 104;
constexpr int kPromptWidth = 640;
constexpr int kPromptHeight = 480;
constexpr u32 kPromptWindowFlags = 20 | 0x101;  // stay on top, modal; as a script window
constexpr u32 kPromptTextFlags = 0x2000000;     // transparent line background
constexpr float kPromptFadeMs = 500.0f;

// What the prompt put up, for taking it down again.
struct DiscPromptScreen {
    // Separate from the window number because the palette push and the hidden mouse must be undone
    // even when no window could be created.
    bool shown = false;
    int window = -1;
    u8* picture = nullptr;
    u8 savedPalette[kPaletteBytes] = {};
};

void reportPaletteStack(int ok) {
    if (!ok) debug_printf("%s\n", color_get_error());
}

// The full-screen "insert the disc" picture, faded in from black.
void showDiscPrompt(int disc, DiscPromptScreen* screen) {
    // The picture of the disc in the player's language.
    static const char kLanguages[] = "efgis";
    // Layouts 0 to 4 choose the letter and any other value falls back to 'e'; disc 1 with layout 2
    // asks for "CD1g.gfx".
    const int layout = kb_get_layout();
    const char language[2] = {kLanguages[layout >= 0 && layout < 5 ? layout : 0], 0};
    char name[32];
    std::snprintf(name, sizeof name, "CD%d%s.gfx", disc, language);
    int width = 0, height = 0;
    screen->picture = pictureLoad(name, &width, &height);

    // Saved before the picture's palette and the black fade change anything; hideDiscPrompt puts
    // it back after popping the palette stack.
    std::memcpy(screen->savedPalette, color_get_palette(), kPaletteBytes);
    reportPaletteStack(color_push_palette());

    screen->window = wm_create(0, 0, kPromptWidth, kPromptHeight, color_inverse_map[0],
                               kPromptWindowFlags);
    mouse_hide();
    // Set before the window is checked, so that a failed creation still has its palette and mouse
    // restored.
    screen->shown = true;
    if (screen->window < 0) return;

    u8* buffer = wm_get_buffer(screen->window);
    const int pitch = wm_get_width(screen->window);
    const int rows = wm_get_height(screen->window);
    if (screen->picture) {
        color_build_inverse_map(pictureGetPalette(), nullptr);
        // Copied as it is when it has the window's size, else resampled.
        if (width == pitch && height == rows)
            std::memcpy(buffer, screen->picture,
                        static_cast<size_t>(width) * static_cast<size_t>(height));
        else
            windowScaleImage(buffer, pitch, rows, screen->picture, width, height);
    } else {
        const int font = text_get_font();
        text_set_font(kPromptFont);
        char text[32];
        std::snprintf(text, sizeof text, "Insert CD %d", disc);
        const int tw = text_width(text), th = text_height();
        // Centred by taking half the text size from the middle of the screen: a text 100 wide and
        // 16 high starts at 270, 232.
        wm_print(screen->window, text, tw, kPromptWidth / 2 - tw / 2, kPromptHeight / 2 - th / 2,
                 color_inverse_map[31] | kPromptTextFlags);
        text_set_font(font);
    }
    // The palette goes black before the window is drawn, so the picture is not seen until the fade
    // brings it up.
    color_set_black_palette();
    wm_draw(screen->window);
    intlibFadeInNoPoll(kPromptFadeMs);
}

// Undoes showDiscPrompt and does nothing if it never ran. The fade-out comes before the window is
// deleted, so that the screen behind does not flash up, and the picture is freed here because the
// prompt owns it.
void hideDiscPrompt(DiscPromptScreen* screen) {
    if (!screen->shown) return;
    if (screen->window >= 0) {
        intlibFadeOutNoPoll(kPromptFadeMs);
        wm_delete(screen->window);
    }
    reportPaletteStack(color_pop_palette());
    color_set_palette(screen->savedPalette);
    mouse_show();
    if (screen->picture) TRACKED_FREE(screen->picture);
    screen->picture = nullptr;
}

}  // namespace

// Runs in a fixed order: suspend the background, show, poll, hide, resume. The result is the poll
// function's own, or 0 without one. The poll function does the waiting, so it must not return
// until the disc is found or the player gives up.
int waitForDisc(int disc, int cannotCancel, DiscPollFn poll, const char* argument) {
    const auto& h = g_paths.hooks;
    if (h.suspendBackground) h.suspendBackground(true);
    // The prompt needs the window system; without it only the poll runs.
    DiscPromptScreen screen;
    if (wm_is_initialized()) showDiscPrompt(disc, &screen);
    const int result = poll ? poll(disc, cannotCancel, argument) : 0;
    hideDiscPrompt(&screen);
    if (h.suspendBackground) h.suspendBackground(false);
    return result;
}

// Returns 1 once the wanted disc is in the drive, or 0 on Esc when cancelling is allowed. The
// first test happens at once and later ones at least 500 ms apart, so a key press may take about
// that long to be noticed.
int discPollCallback(int disc, int cannotCancel, const char*) {
    bool tested = false;
    u32 last = 0;
    for (;;) {
        const int event = nextPromptEvent(disc, cannotCancel);
        if (!cannotCancel && event == keycode::kEscape) return 0;
        if (g_paths.hooks.serviceSound) g_paths.hooks.serviceSound();
        pace(&tested, &last);
        if (isDiscInDrive(disc)) {
            // Keys pressed while waiting are thrown away so that they do not act on the game once
            // the prompt is gone.
            if (g_paths.hooks.discardEvents) g_paths.hooks.discardEvents();
            return 1;
        }
    }
}

// Waits for the movie's entry to appear rather than for a label, so any disc or directory holding
// it will do. The name must not be null or empty, because such a name is never found.
int moviePollCallback(int disc, int cannotCancel, const char* name) {
    bool tested = false;
    u32 last = 0;
    for (;;) {
        const int event = nextPromptEvent(disc, cannotCancel);
        if (!cannotCancel && event == keycode::kEscape) return 0;
        pace(&tested, &last);
        if (moviesDirHasEntry(name)) return 1;
    }
}

// Compares the full entry name without regard to case, so the caller must give it exactly as the
// directory has it, extension included. Null and empty names count as absent.
int moviesDirHasEntry(const char* name) {
    if (!name || !*name) return 0;
    const std::string dir = moviePathDirectory() + "\\movies\\*";
    for (const host::DirEntry& e : host::listFiles(dir, host::PathOrigin::Player))
        if (host::equalNoCase(e.name, name)) return 1;
    return 0;
}

// Copies the whole set, so hooks left null here replace those set earlier.
void setDiscPromptHooks(const DiscPromptHooks& hooks) { g_paths.hooks = hooks; }

namespace {

// A frame pattern may come from game data: it must hold exactly one integer
// conversion ("%d" with flags and a width) and otherwise only "%%".
bool isFramePattern(const char* pattern) {
    // "abc%04d.gfx" and "100%%_%d.gfx" pass; "%s", "%d_%d" and a pattern without a number are
    // refused. This matters because the pattern is later used as a format string with a single
    // integer argument.
    int conversions = 0;
    for (const char* p = pattern; *p; ++p) {
        if (*p != '%') continue;
        if (p[1] == '%') {
            ++p;
            continue;
        }
        ++p;
        while (*p == '0' || *p == '-' || *p == '+' || *p == ' ') ++p;
        // More than two width digits are refused, which limits the padding of a number to 99
        // characters.
        for (int digits = 0; *p >= '0' && *p <= '9'; ++p)
            if (++digits > 2) return false;
        // A pattern that ends right after '%' also fails here, on its terminator, before the loop
        // could step past the end.
        if (*p != 'd' && *p != 'i') return false;
        ++conversions;
    }
    return conversions == 1;
}

std::string frameName(const char* pattern, int number) {
    char name[kResolveBufferSize * 2];
    std::snprintf(name, sizeof name, pattern, number);  // checked by isFramePattern
    return name;
}

}  // namespace

// Works in two passes: it counts the files numbered from 1 without a gap, then loads them into a
// sprite made for that count. With "abc%02d.gfx" and files 01, 02 and 04 present, only the first
// two are used. Returns null for a bad pattern or when frame 1 is missing.
Sprite3D* loadFrameSequence(const char* pattern, u32 flags, int* width, int* height, float value) {
    if (!pattern || !isFramePattern(pattern)) {
        debug_printf("Bad frame pattern %s\n", pattern ? pattern : "(null)");
        return nullptr;
    }
    // A long pattern can give names that the resolver cuts to one path:
    // counting stops at the first frame whose path an earlier frame had.
    std::vector<std::string> names;
    std::set<std::string> paths;
    // The limit keeps the frame number within an int: at most 0x7FFFFFFE names are held when the
    // next number is formed, which gives 0x7FFFFFFF.
    while (names.size() < 0x7FFFFFFF) {
        std::string name = frameName(pattern, static_cast<int>(names.size()) + 1);
        // Copied into a string because the resolver's buffer is reused by later calls.
        const std::string path = gameResolvePath(name.c_str());
        if (!gameFileExists(path.c_str())) break;
        if (!paths.insert(path).second) {
            debug_printf("Frame %d of %s repeats an earlier file\n",
                         static_cast<int>(names.size()) + 1, pattern);
            break;
        }
        names.push_back(std::move(name));
    }
    if (names.empty()) return nullptr;
    const Point3D origin{0.0f, 0.0f, 0.0f};
    Sprite3D* sprite = sprite3dCreate(flags, nullptr, 0, &origin, static_cast<i32>(names.size()));
    int w = 0, h = 0;
    for (const std::string& name : names) {
        int fw = 0, fh = 0;
        u8* picture = (flags & kSpriteCoverage) ? pictureLoad(name.c_str(), &fw, &fh)
                                                : pictureLoadRemapped(name.c_str(), &fw, &fh);
        // A picture that fails to load ends the sequence, but the sprite is still returned with
        // the frames added so far, possibly none. The reported size is that of the last frame
        // added, or 0 by 0.
        if (!picture) break;
        sprite3dAddFrame(sprite, picture, fw, fh, value);
        w = fw;
        h = fh;
    }
    if (width) *width = w;
    if (height) *height = h;
    return sprite;
}

// Also drops the hooks and the disc list, so both have to be set up again, and pointers from
// pathSetting must not be used afterwards.
void pathsReset() { g_paths = PathsState{}; }

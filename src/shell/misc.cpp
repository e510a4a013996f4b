/*
 * Looks after the current mission's data files and the display names of ship systems, and reads
 * big-endian numbers. Choosing a mission only records its number; prepareMissionData then empties
 * the data directory if it holds another mission's files, copies the new ones in and opens the
 * mission's archive. All of this shares one state, where -1 stands for no mission or no open
 * database. The mission database is closed before files are deleted.
 */
#include "shell/misc.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "krx/core/debug.h"
#include "krx/files/db.h"
#include "krx/files/strings.h"
#include "shell/gamefile.h"
#include "shell/gamespeed.h"
#include "shell/hooks.h"
#include "shell/paths.h"
#include "shell/strmgr.h"

namespace {

// The position of a name is also the offset of its text from kCustomStringFirst, so the order must
// match the string database.
constexpr const char* kSystemNames[kCustomStringCount] = {
    "Shields",      "Warp",   "Impulse",      "Sensors", "Communications",
    "Life Support", "Probe",  "Tractor Beam", "Photons", "Zeltors",
    "Disruptors",   "Plasma", "Hull",         "Cloak",   "Engineering",
    "Navigation",   "Helm",   "Science",      "Comm",
};

constexpr const char* kDataDir = ".\\data";
constexpr const char* kMarkerFile = ".\\data\\mission.num";
constexpr size_t kCopyBlock = 65536;

struct MiscState {
    std::array<std::string, kCustomStringCount> displayNames;
    int mission = -1;
    int missionDb = -1;
    int mainDb = -1;
};

MiscState g_misc;

// The handle goes back to -1, so a second call does nothing.
void closeMissionDatabase() {
    if (g_misc.missionDb != -1) {
        db_close_database(g_misc.missionDb);
        g_misc.missionDb = -1;
    }
}

// A source file read either through the file database or from the disk.
struct Source {
    // Exactly one of the two handles is set before use; the destructor closes it on each way out
    // of the copy.
    DbFile* db = nullptr;
    std::FILE* disk = nullptr;
    long length() {
        if (db) return db_filelength(db);
        // Measures by seeking to the end, then restores the position so that reading goes on where
        // it stood.
        long here = std::ftell(disk);
        std::fseek(disk, 0, SEEK_END);
        long n = std::ftell(disk);
        std::fseek(disk, here, SEEK_SET);
        return n;
    }
    size_t read(void* buf, size_t n) {
        return db ? db_fread(buf, 1, n, db) : std::fread(buf, 1, n, disk);
    }
    ~Source() {
        if (db) db_fclose(db);
        if (disk) std::fclose(disk);
    }
};

}  // namespace

void loadCustomStrings() {
    for (int i = 0; i < kCustomStringCount; ++i) {
        const char* text = stringsGet(kCustomStringDatabase, kCustomStringFirst + i);
        // A missing text is stored as empty, which systemDisplayName answers with the name it was
        // given.
        g_misc.displayNames[static_cast<size_t>(i)] = text ? text : "";
    }
    debug_printf("Number of custom strings %d\n", kCustomStringCount);
}

int systemNameIndex(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < kCustomStringCount; ++i)
        if (host::equalNoCase(name, kSystemNames[i])) return i;
    return -1;
}

const char* systemDisplayName(const char* name) {
    const int slot = systemNameIndex(name);
    if (slot < 0) return name;
    // The pointer returned may lead into this stored string, so it holds only until the names are
    // loaded again or cleared.
    const std::string& shown = g_misc.displayNames[static_cast<size_t>(slot)];
    return shown.empty() ? name : shown.c_str();
}

int setCurrentMission(int mission) {
    // Widened before negation, because the lowest int has no positive counterpart. Mission 5 gives
    // "M05"; -5 gives "G05" and is stored as 5.
    const long long number = mission < 0 ? -static_cast<long long>(mission) : mission;
    char name[32];
    std::snprintf(name, sizeof name, "%c%02lld", mission < 0 ? 'G' : 'M', number);
    debug_printf("Setting current mission to %lld\n", number);
    // When the disc check fails, the earlier mission stays current.
    if (!checkMovieDisc(name)) return 0;
    g_misc.mission = number > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(number);
    return 1;
}

void resetCurrentMission() { g_misc.mission = -1; }

int currentMission() { return g_misc.mission; }

void prepareMissionData() {
    closeMissionDatabase();
    const int mission = g_misc.mission;
    if (mission == -1) return;
    // Unless a main database was already set, the one current now is remembered, so that
    // selectDatabase(0) can return to it.
    if (g_misc.mainDb == -1) g_misc.mainDb = db_current();

    // The marker tells which mission's files ".\data" holds.
    u32 saved = 0;
    bool haveMarker = false;
    if (DbFile* f = db_fopen(kMarkerFile, "rb")) {
        haveMarker = db_read_be32(f, &saved) == 0;
        db_fclose(f);
    }
    // Without a matching marker the directory must be emptied first: copyFile leaves an existing
    // destination alone, so another mission's file of the same name would stay.
    if (haveMarker && saved == static_cast<u32>(mission)) {
        debug_printf("Using old data, saved number %d, currentMissionNumber %d\n",
                     static_cast<int>(saved), mission);
    } else {
        clearMissionData();
    }

    checkMissionDisc(mission);

    char name[32];
    // This name is only a probe: its resolved path supplies the directory and extension for the
    // patterns below, and the file itself is not opened here.
    std::snprintf(name, sizeof name, "M%02dXXXXX.MF2", mission);
    // Under a configured voice path the file layer confines the names to it.
    const std::string resolved = gameResolvePath(name);
    const host::PathOrigin origin = host::PathOrigin::Game;
    const size_t slash = resolved.rfind('\\');
    if (slash == std::string::npos) {
        debug_printf("Bad .mf2 definition from name mangler\n");
        return;
    }
    // A dot before the last backslash belongs to a directory name and gives no extension.
    const size_t dot = resolved.rfind('.');
    const std::string ext = dot != std::string::npos && dot > slash ? resolved.substr(dot + 1) : "";
    const std::string dir = resolved.substr(0, slash + 1);
    int copied = copyMissionFiles((dir + "*." + ext).c_str(), origin);
    copied += copyMissionFiles((dir + "*.dat").c_str(), origin);

    // Written after the copying. If no file matched, a directory that was just cleared stays
    // unmarked, and the next call clears it and looks again.
    if (copied > 0) {
        if (DbFile* f = db_fopen(kMarkerFile, "wb")) {
            db_write_be32(f, static_cast<u32>(mission));
            db_fclose(f);
        }
    }

    char archive[48];
    std::snprintf(archive, sizeof archive, ".\\data\\M%02d.DAT", mission);
    // Opened last, because the archive can be one of the files just copied. Mission 5 opens
    // ".\data\M05.DAT".
    g_misc.missionDb = db_open_database(archive, "", "");
}

void clearMissionData() {
    closeMissionDatabase();
    deleteFiles(kDataDir, "*.ozx");
    deleteFiles(kDataDir, "*.dat");
    // This also removes the marker, so it cannot vouch for files that are gone.
    deleteFiles(kDataDir, "*.num");
}

void missionDataShutdown() {
    clearMissionData();
    g_misc.mission = -1;
}

void setMainDatabase(int database) { g_misc.mainDb = database; }

int missionDatabase() { return g_misc.missionDb; }

// 0 selects the main database and 1 the mission's; any other number, or 1 with no mission database
// open, gives -1.
int selectDatabase(int which) {
    if (which == 0) return db_select(g_misc.mainDb);
    if (which == 1 && g_misc.missionDb != -1) return db_select(g_misc.missionDb);
    return -1;
}

void deleteFiles(const char* directory, const char* pattern) {
    if (!directory || !pattern) return;
    const std::string dir = directory;
    for (const std::string& n : gameListFiles(dir + "\\" + pattern, host::PathOrigin::Game))
        host::removeFile(dir + "\\" + n);
}

int copyMissionFiles(const char* pattern, host::PathOrigin origin) {
    if (!pattern) return 0;
    const std::string p = pattern;
    const std::vector<std::string> names = gameListFiles(p, origin);
    if (names.empty()) return 0;
    makeDataDir();
    const size_t slash = p.find_last_of("\\/");
    const std::string dir = slash == std::string::npos ? "" : p.substr(0, slash + 1);
    debug_printf("Copying mission %d data files ", g_misc.mission);
    // Each call moves the status bar from 0 to one half, in equal shares: with 4 files, each takes
    // 0.125.
    const float step = 0.5f / static_cast<float>(names.size());
    for (size_t k = 0; k < names.size(); ++k) {
        const std::string source = dir + names[k];
        const std::string destination = "data\\" + names[k];
        copyFile(source.c_str(), destination.c_str(), static_cast<float>(k) * step,
                 static_cast<float>(k + 1) * step, origin);
        debug_printf(".");
    }
    debug_printf("done\n");
    // Counts the files that matched, including those that were already in place.
    return static_cast<int>(names.size());
}

int copyFile(const char* source, const char* destination, float start, float end,
             host::PathOrigin sourceOrigin) {
    if (!source || !destination) return -1;
    // An existing destination counts as success, without comparing contents or moving the status
    // bar.
    if (gameFileExists(destination)) return 0;
    Source in;
    if (sourceOrigin == host::PathOrigin::Game)
        in.db = db_fopen(source, "rb");
    else
        in.disk = host::openFile(source, "rb", sourceOrigin);
    if (!in.db && !in.disk) {
        debug_printf("copyFile: couldn't open %s for read\n", source);
        return -1;
    }
    DbFile* out = db_fopen(destination, "wb");
    if (!out) {
        debug_printf("copyFile: couldn't open %s for write\n", destination);
        return -1;
    }
    const long length = in.length();
    // Rounded up, so 65537 bytes make 2 blocks; an empty file counts as 1, which keeps the
    // division below from dividing by zero.
    const long blocks = length > 0 ? (length + long(kCopyBlock) - 1) / long(kCopyBlock) : 1;
    const float step = (end - start) / static_cast<float>(blocks);
    std::vector<u8> buf(kCopyBlock);
    bool ok = true;
    for (long k = 1;; ++k) {
        const size_t got = in.read(buf.data(), kCopyBlock);
        if (got > 0 && db_fwrite(buf.data(), 1, got, out) != got) {
            ok = false;
            break;
        }
        shellToolkitHooks().statusBarIncrement("", __FILE__, start + static_cast<float>(k) * step,
                                               __LINE__);
        // A short read ends the copy. A file that is an exact multiple of the block size takes one
        // more read, which returns nothing.
        if (got < kCopyBlock) break;
    }
    // Closing can also report a failure, and the copy then counts as failed.
    if (db_fclose(out) != 0) ok = false;
    if (!ok) {
        // A partial copy would be taken for the whole file next time.
        debug_printf("copyFile: couldn't write %s\n", destination);
        host::removeFile(destination);
        return -1;
    }
    return 0;
}

void makeDataDir() { host::makeDirectory(kDataDir); }

u16 readBigEndianU16(DbFile* file) {
    u16 v = 0;
    // A failed read gives 0, which the caller cannot tell from a stored 0.
    return db_read_be16(file, &v) == 0 ? v : 0;
}

u32 readBigEndianU32(DbFile* file) {
    u32 v = 0;
    return db_read_be32(file, &v) == 0 ? v : 0;
}

float readBigEndianFloat(DbFile* file) {
    const u32 bits = readBigEndianU32(file);
    float f;
    // The bits are copied because reading an integer through a float pointer would break the
    // aliasing rules.
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The current mission and the databases are left as they are.
void miscShutdown() {
    strmgrReset();
    for (std::string& s : g_misc.displayNames) s.clear();
    gameSpeedFreeRegistry();
}

void miscReset() {
    // Must come first: the assignment below overwrites the handle, and the database could no
    // longer be closed.
    closeMissionDatabase();
    g_misc = MiscState{};
}

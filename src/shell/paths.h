// Data paths and disc location. Modules name their data files by a short
// name and an extension; gameResolvePath turns the name into the path under
// which the file lies, choosing the directory by the extension and often the
// stored extension too. Some directories can be moved by path settings from
// the configuration. Movies, mission voices and dialog media may lie on one
// of several discs; "cdlist.lst" says on which disc a file prefix lives, and
// a prompt asks for a disc that is not in the drive.
//
// On this host a disc is a directory: the movie path. Its label comes from
// the host's volume-label query (a label file in that directory); a
// directory without a label file counts as every disc (docs/DISCS.md).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/files.h"
#include "host/types.h"
#include "krx/input/keyboard.h"

// The eight path settings, filled from the configuration.
enum class PathSetting {
    VoicePath,
    DefaultVoicePath,
    DefaultMoviePath,
    MissionDataPath,
    DataPath,
    MoviePath,
    EffectsPath,
    MusicPath,
};
constexpr int kPathSettingCount = 8;
constexpr size_t kPathSettingMax = 63;

// The setting a configuration key ("voicePath", ...) names (keys compared
// without regard to case).
bool pathSettingForKey(std::string_view key, PathSetting* out);
// Stores a setting, cut to kPathSettingMax characters. The non-empty
// settings are the player's directories of the file layer
// (host::addPlayerRoot): data names inside them open there.
void setPathSetting(PathSetting setting, std::string_view value);
const char* pathSetting(PathSetting setting);
void clearPathSettings();

// Results are at most 79 characters, in one of four buffers used in turn:
// a result stays valid until four further calls. Some inputs return the
// name itself.
constexpr size_t kResolveBufferSize = 80;
const char* gameResolvePath(const char* name);
// The same, also giving the origin under which to open the result: Player
// when it starts with a path setting that the player configured (and the
// name cannot climb out of it), else Game.
const char* gameResolvePathOrigin(const char* name, host::PathOrigin* origin);
// The file of a save slot's game, "saveg%02d.sav" of the slot through
// gameResolvePath: the one name the save and load operations, the saved
// game's check and the save page's overwrite question use.
std::string saveSlotFile(int slot);

// The disc list of "cdlist.lst": per disc, the file-name prefixes it holds.
struct CdListRecord {
    int disc;
    std::vector<std::string> prefixes;
};
void readCdList();
void parseCdListLine(int disc, const char* prefix);
void freeCdList();
bool hasCdList();
const std::vector<CdListRecord>& cdList();

// The disc number of a file (by the first three characters of its file
// part), or -1.
int discForName(const char* name);
int discLookup(const char* prefix);

// 1 when the disc in the drive of the movie path is that disc.
int isDiscInDrive(int disc);
// Makes sure a mission's voice files can be read, prompting (without a way
// to cancel) for the disc when needed.
void checkMissionDisc(int mission);
// Makes sure a movie directory can be read; 0 when the user cancelled.
int checkMovieDisc(const char* name);
// Makes sure the disc of a movie or dialog medium is in the drive; 0 when
// that failed or the user cancelled.
int requireMovieDisc(const char* name, int cannotCancel);
// 1 when the directory "movies" under the movie path lists an entry of that
// name (without regard to case).
int moviesDirHasEntry(const char* name);

// Back to the start: no settings (so no player's directories), no disc list.
void pathsReset();

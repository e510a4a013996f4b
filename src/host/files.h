// The host file system. The game names files with Windows paths
// (backslashes, ".\" prefixes, upper-cased names); this maps them onto the
// disk: '\' becomes '/', every component is matched without regard to
// case, and a path that comes from data, scripts or the network never
// leaves the current (game) directory unless it lies in a directory that
// the player configured. Only paths that the player configured may be
// absolute or climb above it.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/types.h"

namespace host {

enum class PathOrigin {
    Game,    // from data, scripts, saved games or the network: confined
    Player,  // configured by the player: may be absolute
};

// The directories that the player configured (the path settings). A Game
// path that the game directory refuses (absolute, climbing above it, or
// through a link leading out) but that starts with one of these, spelled as
// configured, is resolved beneath that directory instead (the outermost one
// when several hold it), with the same walk: no ".." above it and no link
// leading out of it. The directory itself is reached as the player's path.
// The root of the file system is never taken as one.
void addPlayerRoot(std::string_view dir);
void clearPlayerRoots();

// Maps a game path onto a host path. Components that exist are replaced by
// their on-disk spelling; components that do not exist are kept as given
// (so a new file can be created). Returns nothing when the path is refused.
std::optional<std::string> mapPath(std::string_view path, PathOrigin origin = PathOrigin::Game);

// Splits a game path into its components, dropping "." and empty ones and
// applying "..". Returns nothing for a Game path that is absolute or climbs
// above its base. `absolute` is set when a Player path starts at the root.
std::optional<std::vector<std::string>> splitPath(std::string_view path, PathOrigin origin,
                                                  bool* absolute = nullptr);

// Opens a file through the mapping. The mode is a C mode; a 't' is ignored.
std::FILE* openFile(std::string_view path, const char* mode, PathOrigin origin = PathOrigin::Game);

// The length of a file as reading it finds it: the file opened for reading
// (as openFile with "rb" opens it) and its end sought. Nothing when it does
// not open or its end cannot be sought.
std::optional<u64> fileLength(std::string_view path, PathOrigin origin = PathOrigin::Game);

// The length of the regular file behind a stream that holds no unwritten
// output: where seeking the stream to its end would land, found without
// moving it. Nothing for anything else (the caller seeks instead).
std::optional<u64> streamFileLength(std::FILE* stream);

bool fileExists(std::string_view path, PathOrigin origin = PathOrigin::Game);
bool isDirectory(std::string_view path, PathOrigin origin = PathOrigin::Game);
bool removeFile(std::string_view path, PathOrigin origin = PathOrigin::Game);
// Renames, replacing the target if it exists (atomic on one file system).
bool renameFile(std::string_view from, std::string_view to, PathOrigin origin = PathOrigin::Game);
bool makeDirectory(std::string_view path, PathOrigin origin = PathOrigin::Game);
// Gives an existing regular file its owner's read and write permission
// (a file about to be rewritten); false when it is missing or refused.
bool makeWritable(std::string_view path, PathOrigin origin = PathOrigin::Game);

struct DirEntry {
    std::string name;  // on-disk spelling
    bool directory = false;
    u64 size = 0;
};

// Lists the entries that match a pattern such as "data\*.SHP", "*.*" or
// "saveg??.sav" (case-insensitive; "*.*" matches every name). Sorted by
// name without regard to case. "." and ".." are never listed.
std::vector<DirEntry> listFiles(std::string_view pattern, PathOrigin origin = PathOrigin::Game);

// Windows-style wildcard match without regard to case: '*' any run, '?' one
// character; "*.*" matches every name, with or without a dot.
bool wildcardMatch(std::string_view pattern, std::string_view name);

// Case-insensitive comparison of two names (ASCII letters only).
bool equalNoCase(std::string_view a, std::string_view b);

}  // namespace host

// The shell's file access: the few ways the modules read, list and test
// files and file names, in one place over the file database.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/files.h"
#include "host/types.h"

struct DbFile;

// Reads a text file line by line. Each line is handed over with its line
// feed; a line longer than maxChars is cut to maxChars characters and the
// rest of it skipped (never read as a line of its own). The callback
// returns false to stop. False when the file cannot be opened.
bool readTextLines(const char* name, size_t maxChars,
                   const std::function<bool(std::string& line)>& onLine);

// True when a file of that name exists.
bool gameFileExists(const char* name);

// Reads a whole file through the file database into `bytes`. False when it
// cannot be opened or reads short (`bytes` then holds what was read);
// `opened` (when given) tells which.
bool readWholeFile(const char* name, std::vector<u8>* bytes, bool* opened = nullptr);

// True when the name's last extension is `ext` (any case).
bool hasExtension(std::string_view name, std::string_view ext);

// Whether a name from data or from another machine names a file below a
// data directory and nothing else: not empty, no '/', '\', ':' or "..".
bool isPlainFileName(const char* name);

// The "key=value" lines of a text file, as the network mission files and
// the ship alias list hold them. A line is read as at most 78 characters
// with its line feed (a longer one comes in pieces, each a line of its
// own); leading white space is skipped and an empty line ignored. The key
// is everything before the first '=' (blanks included), compared without
// regard to case; the value runs from there to the next '=' or the line's
// end, without its final line feed. A line without '=' matches nothing.
constexpr int kKeyLineChars = 78;
class KeyValueReader {
public:
    // Reads the file from where it stands; the caller closes it.
    explicit KeyValueReader(DbFile* file) : file_(file) {}
    // The value of the next line whose key is `key`; false at the end.
    bool find(const char* key, std::string* value);

private:
    DbFile* file_;
};
// Opens such a file by its data name (through gameResolvePath) for
// reading; null, with the debug line "netface load_mission_data: error
// opening %s (errno=%d)\n", when it cannot be opened.
DbFile* openKeyValueFile(const char* name);

// The names of the files (not directories) that match the pattern
// ("dir\*.ext"), from the file database (Game) or from the disk.
std::vector<std::string> gameListFiles(std::string_view pattern, host::PathOrigin origin);

// True when any file matches the pattern ("dir\*.ext").
bool gameFilesExist(std::string_view pattern, host::PathOrigin origin);

// The integer at the start of a text as "%d" reads it (white space, a sign,
// digits), clamped to the range of int. False, with p unchanged, when there
// are no digits; otherwise p moves past the number.
bool readLeadingInt(const char*& p, int* out);
// The same as a value, 0 without digits (the C library's atoi, without its
// undefined behaviour on overflow).
int textToInt(const char* text);

// The shell's file access: the few ways the shell modules read, list and
// test files, in one place over the file database.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/files.h"
#include "host/types.h"

// Reads a text file line by line. Each line is handed over with its line
// feed; a line longer than maxChars is cut to maxChars characters and the
// rest of it skipped (never read as a line of its own). The callback
// returns false to stop. False when the file cannot be opened.
bool readTextLines(const char* name, size_t maxChars,
                   const std::function<bool(std::string& line)>& onLine);

// True when a file of that name exists.
bool gameFileExists(const char* name);

// Reads a whole file through the file database into `bytes`. False when it
// cannot be opened or reads short; `opened` (when given) tells which.
bool readWholeFile(const char* name, std::vector<u8>* bytes, bool* opened = nullptr);

// True when the name's last extension is `ext` (any case).
bool hasExtension(std::string_view name, std::string_view ext);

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

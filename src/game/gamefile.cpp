/*
 * Reads a text file through the host layer and hands it line by line to a callback, and answers
 * whether a named file, or a file matching a pattern, is there.
 */
#include "game/gamefile.h"

#include <cstdio>

bool readTextLines(const char* name, size_t maxChars,
                   const std::function<bool(std::string& line)>& onLine) {
    std::FILE* f = name ? host::openFile(name, "r") : nullptr;
    if (!f) return false;
    std::string line;
    bool more = true;
    while (more) {
        line.clear();
        int c = 0;
        bool cut = false;
        while ((c = std::fgetc(f)) != EOF) {
            // The limit counts the newline too: with maxChars 4, "abcd\n" arrives as "abcd", its
            // newline dropped.
            if (line.size() == maxChars) {
                cut = true;
                break;
            }
            line += static_cast<char>(c);
            if (c == '\n') break;
        }
        if (cut) {
            // Skip the rest of an over-long line.
            while (c != EOF && c != '\n') c = std::fgetc(f);
        }
        // A last line without a newline is still delivered first.
        if (line.empty() && c == EOF) break;
        more = onLine(line);
    }
    std::fclose(f);
    return true;
}

bool gameFileExists(const char* name) { return name && host::fileExists(name); }

bool gameFilesExist(std::string_view pattern, host::PathOrigin origin) {
    for (const host::DirEntry& e : host::listFiles(pattern, origin))
        if (!e.directory) return true;
    return false;
}

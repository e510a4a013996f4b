/*
 * Reads, lists and tests files and parses small pieces of text, nearly all of it over the file
 * database. The readers open a file, drain it and close it again before they return; a
 * KeyValueReader instead works on a handle that its caller opened and must close. That reader only
 * moves forward, so keys have to be asked for in the order the file holds them. Failure comes back
 * as false, null, zero or an empty list.
 */
#include "shell/gamefile.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "krx/core/debug.h"
#include "krx/files/db.h"
#include "shell/paths.h"

bool readTextLines(const char* name, size_t maxChars,
                   const std::function<bool(std::string& line)>& onLine) {
    DbFile* f = name ? db_fopen(name, "r") : nullptr;
    if (!f) return false;
    std::string line;
    bool more = true;
    while (more) {
        line.clear();
        int c = 0;
        bool cut = false;
        while ((c = db_fgetc(f)) != -1) {
            // The test comes before the append, so a line of exactly maxChars characters, line
            // feed included, stays whole. With maxChars 3, "abc" and its line feed are handed over
            // as "abc", and the line feed is consumed as the skipped rest.
            if (line.size() == maxChars) {
                cut = true;
                break;
            }
            line += static_cast<char>(c);
            if (c == '\n') break;
        }
        if (cut) {
            // Skip the rest of an over-long line.
            while (c != -1 && c != '\n') c = db_fgetc(f);
        }
        // A last line without a line feed is still handed over; the next round then reads nothing
        // and ends here.
        if (line.empty() && c == -1) break;
        more = onLine(line);
    }
    db_fclose(f);
    return true;
}

bool gameFileExists(const char* name) {
    ArchiveEntry entry;
    return name && db_file_info(name, &entry) == 0;
}

bool readWholeFile(const char* name, std::vector<u8>* bytes, bool* opened) {
    DbFile* f = db_fopen(name, "rb");
    if (opened) *opened = f != nullptr;
    if (!f) return false;
    const long length = db_filelength(f);
    // A length of zero or less gives an empty buffer and no read, so an empty file counts as
    // whole.
    bytes->assign(length > 0 ? static_cast<size_t>(length) : 0, 0);
    const size_t got = bytes->empty() ? 0 : db_fread(bytes->data(), 1, bytes->size(), f);
    db_fclose(f);
    const bool whole = got == bytes->size();
    bytes->resize(got);
    return whole;
}

bool hasExtension(std::string_view name, std::string_view ext) {
    const size_t dot = name.rfind('.');
    return dot != std::string_view::npos && host::equalNoCase(name.substr(dot + 1), ext);
}

bool isPlainFileName(const char* name) {
    return name && name[0] && !std::strpbrk(name, "/\\:") && !std::strstr(name, "..");
}

namespace {

// The value of a line whose key is `key`; false for another key or no key.
bool keyValue(const char* line, const char* key, std::string* value) {
    while (*line && std::isspace(static_cast<unsigned char>(*line))) ++line;
    if (!*line) return false;
    const char* eq = std::strchr(line, '=');
    if (!eq) return false;
    const size_t keyLength = static_cast<size_t>(eq - line);
    if (keyLength != std::strlen(key) || strncasecmp(line, key, keyLength) != 0) return false;
    const char* start = eq + 1;
    const char* end = std::strchr(start, '=');
    // The line feed is dropped only when the value runs to the line's end: "a=b=c" gives "b" for
    // the key "a".
    std::string v = end ? std::string(start, end) : std::string(start);
    if (!end && !v.empty() && v.back() == '\n') v.pop_back();
    *value = std::move(v);
    return true;
}

}  // namespace

bool KeyValueReader::find(const char* key, std::string* value) {
    char buffer[kKeyLineChars + 1];
    while (db_fgets(buffer, sizeof buffer, file_))
        if (keyValue(buffer, key, value)) return true;
    return false;
}

DbFile* openKeyValueFile(const char* name) {
    const char* resolved = gameResolvePath(name ? name : "");
    // Cleared first, so that the debug line cannot show the error of some earlier call.
    errno = 0;
    DbFile* file = db_fopen(resolved, "r");
    if (!file)
        debug_printf("netface load_mission_data: error opening %s (errno=%d)\n", resolved, errno);
    return file;
}

std::vector<std::string> gameListFiles(std::string_view pattern, host::PathOrigin origin) {
    std::vector<std::string> out;
    if (origin == host::PathOrigin::Game) {
        char** names = nullptr;
        const int n = db_get_file_list(std::string(pattern).c_str(), &names);
        for (int i = 0; i < n; ++i) out.emplace_back(names[i]);
        db_free_file_list(&names);
    } else {
        for (const host::DirEntry& e : host::listFiles(pattern, origin))
            if (!e.directory) out.push_back(e.name);
    }
    return out;
}

bool gameFilesExist(std::string_view pattern, host::PathOrigin origin) {
    return !gameListFiles(pattern, origin).empty();
}

bool readLeadingInt(const char*& p, int* out) {
    if (!p) return false;
    char* end = nullptr;
    // strtol saturates on overflow, and the clamp below narrows the result where long is wider
    // than int. For "42abc" the value is 42 and p ends at "abc".
    const long v = std::strtol(p, &end, 10);
    if (end == p) return false;
    p = end;
    *out = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
    return true;
}

int textToInt(const char* text) {
    int v = 0;
    return readLeadingInt(text, &v) ? v : 0;
}

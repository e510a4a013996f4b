/*
 * Keeps named sets of topics in memory and answers lookups from two sources: entries added at run
 * time, held whole, and index lines, which hold a topic and a file name until the topic is asked
 * for. librarySetDatabaseLocation fills the index, so it has to run before a disk topic can be
 * found. libraryLookup searches the added entries first; a hit in the index goes through
 * findDiskEntry and readTopicFile into the library's single cache entry, which a later disk lookup
 * overwrites. The state is one global table, and callers receive pointers into it.
 */
#include "station/library.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "krx/core/debug.h"
#include "krx/files/db.h"
#include "krx/input/keyboard.h"
#include "shell/paths.h"

namespace {

// The position in the string is the keyboard layout number: 0 gives 'e', 4 gives 's'.
constexpr const char* kLanguageLetters = "efgis";
// Line lengths of the files, in characters (a longer line is read in
// pieces, each taken as a line of its own).
constexpr int kIndexLine = 79;
constexpr int kFirstTopicLine = 79;
constexpr int kTopicLine = 511;
constexpr int kTextLine = 510;

struct IndexEntry {
    std::string topic;
    std::string fileName;
    // Set when an added entry has the same topic. It affects the topic list alone: libraryLookup
    // does not test it, since it searches the added entries first.
    bool overridden = false;
};

struct AddedEntry {
    std::string topic;
    LibraryEntry entry;
};

struct Library {
    std::string name;  // at most kLibraryNameLength characters
    // Tells a null directory from an empty one: without a directory a topic file's name is used as
    // it stands, while an empty directory still puts a slash in front of it.
    bool hasDirectory = false;
    std::string directory;
    // In the order of the index file's lines. A repeated topic is kept twice, and the first of the
    // two answers lookups.
    std::vector<IndexEntry> index;
    // libraryLookup hands out pointers to these entries, so such a pointer must not be kept across
    // an added or deleted topic of the same library.
    std::vector<AddedEntry> added;
    bool cacheValid = false;
    LibraryEntry cache;
    // The last topic enumeration: owned copies and the array over them.
    std::vector<std::string> topicTexts;
    // Points into topicTexts, so it has to be rebuilt whenever those strings change.
    std::vector<const char*> topicList;
};

struct LibraryModule {
    // Libraries are held by value: creating or deleting one can move the others, so a Library
    // pointer from findLibrary is good only until then.
    std::vector<Library> table;
};

LibraryModule g_lib;

// tolower accepts the values of an unsigned char and EOF; a char with its high bit set may be
// negative, so it is converted first.
int lower(int c) { return std::tolower(static_cast<unsigned char>(c)); }

bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// Sorts by the first differing letter in lower case; when one text begins the other, the shorter
// comes first, so "Ship" goes before "ships". Texts that differ in case alone count as equal, as a
// strict ordering needs.
bool lessNoCase(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int ca = lower(a[i]), cb = lower(b[i]);
        if (ca != cb) return ca < cb;
    }
    return a.size() < b.size();
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalNoCase(text.substr(0, prefix.size()), prefix);
}

// Names are kept to their first 31 characters, and looked up the same way,
// so a longer name still finds the library it made.
std::string_view cutName(const char* name) {
    const std::string_view n = name ? name : "";
    return n.substr(0, std::min<size_t>(n.size(), kLibraryNameLength));
}

Library* findLibrary(const char* name) {
    const std::string_view n = cutName(name);
    for (Library& l : g_lib.table)
        if (equalNoCase(l.name, n)) return &l;
    return nullptr;
}

// A topic in double quotes is the text between the first quote and the
// next one (the quotes let it hold blanks at its ends); without a closing
// quote, the rest.
std::string unquote(std::string_view text) {
    // With "ab" in quotes the closing quote is at position 3, and 3 - 1 gives the two characters
    // starting at position 1. Text that does not begin with a quote is returned unchanged, even if
    // it has quotes further on.
    if (text.empty() || text[0] != '"') return std::string(text);
    const size_t close = text.find('"', 1);
    return std::string(
        text.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
}

// One line of at most `limit` characters, cut at its first line feed and
// its first carriage return; false at the end of the file.
bool readLine(DbFile* file, int limit, std::string* line) {
    // One character more than the limit, for the terminating zero, in the manner of fgets.
    std::vector<char> buffer(static_cast<size_t>(limit) + 1);
    if (!db_fgets(buffer.data(), limit + 1, file)) {
        line->clear();
        return false;
    }
    std::string_view text = buffer.data();
    // When there is no line feed, find gives npos and substr keeps the whole text; the same holds
    // for the carriage return below.
    text = text.substr(0, text.find('\n'));
    text = text.substr(0, text.find('\r'));
    *line = std::string(text);
    return true;
}

// A topic file's line: also stripped of trailing white space, the first
// character kept.
bool readTopicLine(DbFile* file, int limit, std::string* line) {
    const bool read = readLine(file, limit, line);
    // Stopping at one character keeps a line of blanks apart from an empty one: three blanks
    // become a single blank, which does not end the text in readTopicFile, while an empty line
    // does.
    while (line->size() > 1 && std::isspace(static_cast<unsigned char>(line->back())))
        line->pop_back();
    return read;
}

// The line begins with the key and a colon (without regard to case).
bool hasKey(const std::string& line, const char* key) {
    const size_t n = std::strlen(key);
    // The colon must follow the key at once, so "Type: ship" has the key "type" but "types: ship"
    // has not. The size is tested before line[n] is read.
    return startsWithNoCase(line, key) && line.size() > n && line[n] == ':';
}

// The text after the line's first colon, leading white space skipped.
std::string valueOf(const std::string& line) {
    size_t at = line.find(':');
    // A line without a colon gives an empty value, since the search then starts at the line's end.
    at = at == std::string::npos ? line.size() : at + 1;
    while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) ++at;
    return line.substr(at);
}

// Returns false so that readTopicFile can log and fail in one statement.
bool badlyFormed(const std::string& line, const char* expected) {
    debug_printf("Badly formed database: read %s, expected %s\n", line.c_str(), expected);
    return false;
}

// Items separated by commas; an item in double quotes may hold commas, and
// what follows its closing quote up to the next comma is dropped. Blanks
// after a comma are skipped; a quote never closed makes the rest one item.
std::vector<std::string> parseCrossRefs(std::string_view value) {
    // For example, the value "Alpha, Beta" x, Gamma with its first item in quotes gives two items,
    // Alpha, Beta and Gamma: the x after the closing quote is dropped. An empty value gives no
    // items, and neither does the space after a last comma, but two commas in a row give an empty
    // item between them.
    std::vector<std::string> items;
    size_t at = 0;
    while (at < value.size()) {
        size_t next;
        if (value[at] == '"') {
            const size_t close = value.find('"', at + 1);
            if (close == std::string_view::npos) {
                items.emplace_back(value.substr(at + 1));
                break;
            }
            items.emplace_back(value.substr(at + 1, close - at - 1));
            next = value.find(',', close + 1);
        } else {
            next = value.find(',', at);
            items.emplace_back(value.substr(at, next == std::string_view::npos ? next : next - at));
        }
        if (next == std::string_view::npos) break;
        at = next + 1;
        while (at < value.size() && value[at] == ' ') ++at;
    }
    return items;
}

struct TypeWord {
    const char* word;
    i32 type;
};
constexpr TypeWord kTypeWords[] = {{"none", kLibraryNone},
                                   {"movie", kLibraryMovie},
                                   {"object", kLibraryObject},
                                   {"ship", kLibraryShip},
                                   {"image", kLibraryImage}};

// The topic file's lines in their order, into `entry`; false (logged) when
// one is missing or wrong.
bool readTopicFile(DbFile* file, const char* topic, LibraryEntry* entry) {
    // The order of the keys is fixed: topic, type, data, crossref, text. The variable holds the
    // one line not yet used, so each step reads ahead before its key is tested. The results of
    // these reads need no test, because past the end of the file the line is empty and fails
    // hasKey.
    std::string line;
    readTopicLine(file, kFirstTopicLine, &line);
    if (!hasKey(line, "topic")) return badlyFormed(line, "topic");
    // The topic inside the file must match the one asked for, which catches an index line that
    // names the wrong file.
    const std::string named = unquote(valueOf(line));
    if (!equalNoCase(named, topic ? topic : "")) {
        debug_printf("Error, topic %s not equal to topic %s in database file\n", named.c_str(),
                     topic ? topic : "");
        return false;
    }

    readTopicLine(file, kTopicLine, &line);
    if (!hasKey(line, "type")) return badlyFormed(line, "type");
    const std::string typeWord = valueOf(line);
    // Stays false for a word that is not in the table. Such an entry keeps the type kLibraryNone
    // it was created with, but still has to bring a data line.
    bool none = false;
    for (const TypeWord& w : kTypeWords)
        if (equalNoCase(typeWord, w.word)) {
            entry->type = w.type;
            none = w.type == kLibraryNone;
        }

    readTopicLine(file, kTopicLine, &line);
    if (!none) {
        // Any word but "none" needs its data, even one that names no type.
        if (!hasKey(line, "data")) return badlyFormed(line, "data");
        entry->hasData = true;
        entry->data = valueOf(line);
        readTopicLine(file, kTopicLine, &line);
    } else if (startsWithNoCase(line, "data")) {
        // Under the type "none" a data line is optional and its contents are ignored; either way
        // the crossref line must come next.
        readTopicLine(file, kTopicLine, &line);
    }

    if (!hasKey(line, "crossref")) return badlyFormed(line, "crossref");
    entry->crossRefs = parseCrossRefs(valueOf(line));

    readTopicLine(file, kTopicLine, &line);
    if (!hasKey(line, "text")) return badlyFormed(line, "text");
    entry->hasText = true;
    entry->text = valueOf(line);
    // Joins the lines into one running text until an empty line or the end of the file. A blank
    // goes between two lines unless the second already begins with one, so "hull" and "plates"
    // become "hull plates".
    while (readTopicLine(file, kTextLine, &line) && !line.empty()) {
        if (line[0] != ' ') entry->text += ' ';
        entry->text += line;
    }
    return true;
}

void readIndex(Library& library, DbFile* file, const char* indexName) {
    std::string line;
    while (readLine(file, kIndexLine, &line)) {
        // A line such as Hull:hullx gives the topic Hull and the file name hullx. The first colon
        // separates them, and nothing is trimmed from the file name. A bad line is logged and
        // skipped, so the rest of the index is still read.
        const size_t colon = line.find(':');
        if (colon == std::string::npos) {
            debug_printf("Badly formed line in index %s\n", indexName);
            continue;
        }
        IndexEntry entry;
        entry.topic = unquote(std::string_view(line).substr(0, colon));
        entry.fileName = line.substr(colon + 1);
        // A topic without a file could never be read.
        if (entry.fileName.empty()) {
            debug_printf("Index %s: no file named for topic %s\n", indexName, entry.topic.c_str());
            continue;
        }
        // Covers topics added before the index was read; libraryAddEntry sets the same mark for
        // topics added afterwards. Both are needed, as the two calls may come in either order.
        for (const AddedEntry& a : library.added)
            if (equalNoCase(a.topic, entry.topic)) entry.overridden = true;
        library.index.push_back(std::move(entry));
    }
}

AddedEntry* findAdded(Library& library, const char* topic) {
    const std::string_view t = topic ? topic : "";
    for (AddedEntry& a : library.added)
        if (equalNoCase(a.topic, t)) return &a;
    return nullptr;
}

}  // namespace

char libraryLanguageLetter() {
    const int layout = kb_get_layout();
    // Also covers a negative layout, so the index below stays within the letters.
    if (layout < 0 || layout >= static_cast<int>(std::strlen(kLanguageLetters))) return 'e';
    return kLanguageLetters[layout];
}

void libraryInit() { libraryFreeAll(); }

void libraryFreeAll() { g_lib.table.clear(); }

int libraryCreate(const char* name) {
    // The comparison uses the cut name, so two names that differ only after their 31st character
    // count as the same library.
    if (findLibrary(name)) return 0;
    Library library;
    library.name = std::string(cutName(name));
    g_lib.table.push_back(std::move(library));
    return 1;
}

int libraryFind(const char* name) {
    const Library* l = findLibrary(name);
    // The table is contiguous, so the difference of the pointers is the position. Deleting an
    // earlier library shifts it down by one.
    return l ? static_cast<int>(l - g_lib.table.data()) : -1;
}

int librarySetDatabaseLocation(const char* name, const char* directory) {
    Library* library = findLibrary(name);
    if (!library) {
        debug_printf("librarySetDatabaseLocation: Couldn't find library %s\n", name ? name : "");
        return 0;
    }
    // Stored before the index is opened, so the new directory stays in force even when the index
    // file is missing. Index lines from an earlier call are kept too, and the new ones go behind
    // them.
    library->hasDirectory = directory != nullptr;
    library->directory = directory ? directory : "";
    std::string indexName = "index";
    // With the letter 'g' the name becomes "indexg.dbi".
    indexName += libraryLanguageLetter();
    indexName += ".dbi";
    if (directory) indexName = std::string(directory) + "/" + indexName;
    const char* resolved = gameResolvePath(indexName.c_str());
    DbFile* file = db_fopen(resolved, "r");
    if (!file) {
        debug_printf("librarySetDatabaseLocation: Couldn't find index file %s\n", resolved);
        return 0;
    }
    const std::string shown = resolved;
    readIndex(*library, file, shown.c_str());
    db_fclose(file);
    return 1;
}

int libraryDelete(const char* name) {
    Library* library = findLibrary(name);
    if (!library) return 0;
    g_lib.table.erase(g_lib.table.begin() + (library - g_lib.table.data()));
    return 1;
}

int libraryAddEntry(const char* name, const char* topic, const char* text, const char* data,
                    int type) {
    Library* library = findLibrary(name);
    if (!library) return 0;
    const std::string t = topic ? topic : "";
    AddedEntry* added = findAdded(*library, t.c_str());
    if (!added) {
        // push_back may move the entries, so the pointer is taken only after it.
        library->added.push_back(AddedEntry{t, LibraryEntry{}});
        added = &library->added.back();
    }
    LibraryEntry& entry = added->entry;
    // Starting from an empty entry keeps a replaced topic from carrying over its old data or type.
    // No cross-references are set here, so an added topic has none.
    entry = LibraryEntry{};
    entry.hasText = text != nullptr;
    entry.text = text ? text : "";
    // Data given with type 0, or a type given without data, is dropped, which leaves an entry of
    // text alone.
    if (data && type != kLibraryNone) {
        entry.hasData = true;
        entry.data = data;
        entry.type = type;
    }
    for (IndexEntry& i : library->index)
        if (equalNoCase(i.topic, t)) i.overridden = true;
    return 1;
}

int libraryDeleteEntry(const char* name, const char* topic) {
    Library* library = findLibrary(name);
    if (!library) return 0;
    AddedEntry* added = findAdded(*library, topic);
    if (!added) return 0;
    // After this, libraryLookup finds the disk topic of the same name again, though the topic list
    // goes on leaving it out.
    library->added.erase(library->added.begin() + (added - library->added.data()));
    return 1;
}

const LibraryEntry* libraryLookup(const char* name, const char* topic) {
    Library* library = findLibrary(name);
    if (!library) return nullptr;
    if (const AddedEntry* added = findAdded(*library, topic)) return &added->entry;
    // Emptied before the search, so a topic that is not found leaves no earlier entry in the
    // cache. The file is read again on each lookup, even for the topic that was cached last.
    library->cache = LibraryEntry{};
    library->cacheValid = false;
    const std::string_view t = topic ? topic : "";
    for (const IndexEntry& i : library->index) {
        // The first index line with this topic decides: if its file cannot be read the answer is
        // null, and later lines of the same name are not tried.
        if (!equalNoCase(i.topic, t)) continue;
        library->cacheValid =
            findDiskEntry(&library->cache,
                          library->hasDirectory ? library->directory.c_str() : nullptr,
                          i.fileName.c_str(), std::string(t).c_str()) != 0;
        return library->cacheValid ? &library->cache : nullptr;
    }
    return nullptr;
}

const std::string* libraryGetCrossRefs(const char* name, const char* topic, int* count) {
    const LibraryEntry* entry = libraryLookup(name, topic);
    // The strings belong to the entry that libraryLookup found. For a disk topic that is the
    // cache, so they last only until the next disk lookup in this library.
    const bool any = entry && !entry->crossRefs.empty();
    if (count) *count = any ? static_cast<int>(entry->crossRefs.size()) : 0;
    return any ? entry->crossRefs.data() : nullptr;
}

const char* const* libraryListTopics(const char* name, int* count) {
    if (count) *count = 0;
    Library* library = findLibrary(name);
    if (!library) return nullptr;
    std::vector<std::string>& texts = library->topicTexts;
    texts.clear();
    for (const AddedEntry& a : library->added) texts.push_back(a.topic);
    for (const IndexEntry& i : library->index)
        if (!i.overridden) texts.push_back(i.topic);
    if (texts.empty()) return nullptr;
    // Stable, so topics that differ in case alone keep their order: added ones before those of the
    // index.
    std::stable_sort(texts.begin(), texts.end(), lessNoCase);
    library->topicList.clear();
    // The pointers are taken after the sort, because sorting moves the strings and would leave
    // earlier pointers at the wrong text or at none.
    for (const std::string& t : texts) library->topicList.push_back(t.c_str());
    if (count) *count = static_cast<int>(texts.size());
    return library->topicList.data();
}

int findDiskEntry(LibraryEntry* entry, const char* directory, const char* fileName,
                  const char* topic) {
    if (!entry) return 0;
    *entry = LibraryEntry{};
    std::string name = fileName ? fileName : "";
    if (directory) name = std::string(directory) + "/" + name;
    // The index names each file with a placeholder last character, which
    // selects the file of the player's language.
    if (!name.empty()) name.back() = libraryLanguageLetter();
    // For the directory "data", the file name "hullx" and the letter 'g', the path to resolve is
    // "data/hullg".
    const char* resolved = gameResolvePath(name.c_str());
    DbFile* file = db_fopen(resolved, "r");
    if (!file) {
        debug_printf("findDiskEntry: Couldn't find database file %s\n", resolved);
        return 0;
    }
    const bool read = readTopicFile(file, topic, entry);
    db_fclose(file);
    // A file that fails halfway has already filled some fields; clearing them means the caller
    // sees either a whole entry or an empty one.
    if (!read) *entry = LibraryEntry{};
    return read ? 1 : 0;
}

void libraryReset() { libraryFreeAll(); }

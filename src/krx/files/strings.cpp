/*
 * Looks up texts by database name and entry number, reading each one from its open file on request
 * instead of holding whole files in memory. stringsInit allocates the slots and must come first,
 * since without them stringsOpen finds no slot and fails. stringsGet searches the slots for the
 * name, opens the database on a miss, then follows the entry's offset to its length and bytes,
 * which go into the slot's next buffer. The slots, the file name buffer and the path hook live in
 * one shared state, and stringsExit gives back the files and memory.
 */
#include "krx/files/strings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/files.h"
#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/files/db.h"
#include "krx/input/keyboard.h"

namespace {

const char* const kSuffixes[] = {"en", "fr", "ge", "it", "sp"};
constexpr int kLanguages = 5;

// A slot is in use while file is non-null. Its buffers are allocated once by stringsInit and stay
// with the slot when another database takes it over.
struct SdbSlot {
    char name[kStringsNameSize];
    DbFile* file;
    u32 count;
    int nextBuffer;
    char* buffers[kStringsBuffers];
};

const char* unchangedName(const char* name) { return name; }

struct StringsState {
    SdbSlot* slots = nullptr;
    int slotCount = 0;
    char fileName[64] = {};
    StringsResolveHook resolve = unchangedName;
};

StringsState g_strings;

// The resolver gets a pointer to the shared file name buffer; a null from it counts as no file.
DbFile* openLanguage(const char* name, int language) {
    const char* path = g_strings.resolve(stringsMakeFileName(name, language));
    return path ? db_fopen(path, "rb") : nullptr;
}

}  // namespace

const char* stringsMakeFileName(const char* name, int language) {
    // A language outside 0 to 4 falls back to 0. For example, "script" with language 2 gives
    // "scriptge.SDB", which stays valid until the next call overwrites the shared buffer.
    if (language < 0 || language >= kLanguages) language = 0;
    std::snprintf(g_strings.fileName, sizeof g_strings.fileName, "%s%s.%s", name ? name : "",
                  kSuffixes[language], "SDB");
    return g_strings.fileName;
}

int stringsFindDatabase(const char* name) {
    if (!name) return kStringsSlots;
    for (int i = 0; i < g_strings.slotCount; ++i) {
        const SdbSlot& s = g_strings.slots[i];
        if (s.file && host::equalNoCase(s.name, name)) return i;
    }
    return kStringsSlots;
}

int stringsFindSlot() {
    if (g_strings.slotCount == 0) return kStringsSlots;
    for (int i = 0; i < g_strings.slotCount; ++i)
        if (!g_strings.slots[i].file) return i;
    // With every slot taken, only the last is given up, so the first two are never evicted here.
    // stringsOpen asks for its slot before it tries the file, so the evicted database is closed
    // even when the new one fails to open.
    stringsClose(kStringsSlots - 1);
    return kStringsSlots - 1;
}

int stringsClose(int slot) {
    if (slot < 0 || slot >= g_strings.slotCount) return 0;
    SdbSlot& s = g_strings.slots[slot];
    s.nextBuffer = 0;
    if (s.file) db_fclose(s.file);
    s.file = nullptr;
    s.name[0] = 0;
    s.count = 0;
    return 1;
}

int stringsInit() {
    if (g_strings.slotCount != 0) {
        debug_printf("stringsInit:  FAILED.  Already inited.\n");
        return 0;
    }
    g_strings.slots = static_cast<SdbSlot*>(TRACKED_CALLOC(kStringsSlots, sizeof(SdbSlot)));
    for (int i = 0; i < kStringsSlots; ++i)
        for (char*& b : g_strings.slots[i].buffers)
            b = static_cast<char*>(TRACKED_CALLOC(1, kStringsTextSize));
    // stringsOpen finds its slot through slotCount, so the count must be set before the two
    // databases are opened. Their results are not checked: a missing file still lets the start
    // succeed.
    g_strings.slotCount = kStringsSlots;
    stringsOpen("zor_");
    stringsOpen("script");
    return 1;
}

int stringsOpen(const char* name) {
    if (!name) return 0;
    const int slot = stringsFindSlot();
    if (slot >= kStringsSlots) return 0;
    SdbSlot& s = g_strings.slots[slot];
    errno = 0;
    DbFile* f = openLanguage(name, kb_get_layout());
    if (!f) f = openLanguage(name, 0);
    if (!f) {
        debug_printf("stringsOpen:  ERROR opening %s (errno=%d).\n", name, errno);
        return 0;
    }
    u32 magic = 0, version = 0, count = 0;
    if (db_read_be32(f, &magic) != 0 || magic != kSdbMagic) {
        debug_printf("stringsOpen:  Invalid filetype for file %s.\n", name);
        db_fclose(f);
        return 0;
    }
    if (db_read_be32(f, &version) != 0 || version != kSdbVersion) {
        debug_printf("stringsOpen:  Invalid version (%d) for file %s.\n", static_cast<int>(version),
                     name);
        db_fclose(f);
        return 0;
    }
    if (db_read_be32(f, &count) != 0) {
        debug_printf("stringsOpen:  Invalid filetype for file %s.\n", name);
        db_fclose(f);
        return 0;
    }
    // The slot is filled only after the whole header was accepted, so a rejected file leaves it
    // empty.
    s.file = f;
    s.count = count;
    std::snprintf(s.name, sizeof s.name, "%.31s", name);
    s.nextBuffer = 0;
    return 1;
}

const char* gameText(int entry) {
    const char* text = stringsGet(kGameStrings, entry);
    return text ? text : "";
}

std::string gameTextString(int entry) { return gameText(entry); }

char* stringsGet(const char* name, int entry) {
    int slot = stringsFindDatabase(name);
    if (slot >= kStringsSlots) {
        if (!stringsOpen(name)) return nullptr;
        slot = stringsFindDatabase(name);
        if (slot >= kStringsSlots) return nullptr;
    }
    SdbSlot& s = g_strings.slots[slot];
    if (entry < 0) {
        debug_printf("stringsGet:  Invalid entry %d.\n", entry);
        return nullptr;
    }
    if (static_cast<u32>(entry) >= s.count) {
        debug_printf("stringsGet:  numEntries less than specified entry %d.\n", entry);
        return nullptr;
    }
    // The offset table follows three 4-byte header words, so entry 5 has its offset at 12 + 4 * 5
    // = 32.
    if (db_fseek(s.file, 12 + 4L * entry, 0) != 0) {
        debug_printf("stringsGet:  ERROR seeking to Offset entry %d (err=%d).\n", entry, -1);
        return nullptr;
    }
    u32 offset = 0, length = 0;
    if (db_read_be32(s.file, &offset) != 0) {
        debug_printf("stringsGet:  ERROR reading Offset entry %d.\n", entry);
        return nullptr;
    }
    if (db_fseek(s.file, static_cast<long>(offset), 0) != 0) {
        debug_printf("stringsGet:  ERROR seeking to String entry %d (err=%d).\n", entry, -1);
        return nullptr;
    }
    // The length counts the terminator; a record must fit a buffer and
    // hold its terminator, or the file is damaged.
    if (db_read_be32(s.file, &length) != 0 || length == 0 || length > kStringsTextSize) {
        debug_printf("stringsGet:  Bad length for String entry %d.\n", entry);
        return nullptr;
    }
    char* text = s.buffers[s.nextBuffer];
    if (db_fread(text, 1, length, s.file) != length || !std::memchr(text, 0, length)) {
        debug_printf("stringsGet:  Bad String entry %d.\n", entry);
        text[0] = 0;
        return nullptr;
    }
    // Only a good read moves on to the next buffer. A failed one may already have overwritten the
    // text that this buffer held.
    s.nextBuffer = (s.nextBuffer + 1) % kStringsBuffers;
    return text;
}

int stringsExit() {
    if (g_strings.slotCount == 0) return 0;
    for (int i = 0; i < g_strings.slotCount; ++i) {
        // stringsClose checks the slot number against slotCount, so the count is cleared only
        // after this loop.
        stringsClose(i);
        for (char*& b : g_strings.slots[i].buffers) TRACKED_FREE_AND_CLEAR(b);
    }
    TRACKED_FREE_AND_CLEAR(g_strings.slots);
    g_strings.slotCount = 0;
    return 1;
}

void stringsSetResolveHook(StringsResolveHook hook) {
    g_strings.resolve = hook ? hook : unchangedName;
}

void stringsReset() {
    stringsExit();
    g_strings = StringsState{};
}

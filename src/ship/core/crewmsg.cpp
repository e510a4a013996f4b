/*
 * Stores the lines crew members can speak, grouped by message id, and picks one at random on
 * lookup. Adding a line first resolves its table, on a ship's resource or in the global list,
 * creating it on first use; then the strings go to the string manager and the record is appended.
 * A stored line keeps its string indices until it or its table is freed, and the global tables
 * last until crewMessageReset.
 */
#include "ship/core/crewmsg.h"

#include <cstring>

#include "host/files.h"
#include "krx/core/alloc.h"
#include "krx/core/random.h"
#include "shell/strmgr.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/core/shipmem.h"

namespace {

// The array holds pointers, so growing it moves no table and a result of crewFindGlobalTable stays
// valid until the reset.
struct CrewState {
    CrewMessageTable** globals = nullptr;
    int globalCount = 0;
};

CrewState g_crew;

CrewMessageTable* tableCreate(const char* name) {
    auto* table = static_cast<CrewMessageTable*>(TRACKED_MALLOC(sizeof(CrewMessageTable)));
    *table = CrewMessageTable{};
    if (name) table->name = TRACKED_STRDUP(name);
    return table;
}

// Grows the id list to hold `id`; new ids have no lines.
void ensureId(CrewMessageTable* table, int id) {
    // The arrays reach up to the highest id used, so ids may have gaps: id 5 on a table of 2 ids
    // gives 6 slots, with 2 to 5 empty.
    if (id < table->idCount) return;
    const int count = id + 1;
    auto* counts = static_cast<i32*>(TRACKED_MALLOC(sizeof(i32) * static_cast<size_t>(count)));
    auto* lines = static_cast<CrewMessageLine**>(
        TRACKED_MALLOC(sizeof(CrewMessageLine*) * static_cast<size_t>(count)));
    for (int i = 0; i < count; ++i) {
        counts[i] = i < table->idCount ? table->lineCounts[i] : 0;
        lines[i] = i < table->idCount ? table->lines[i] : nullptr;
    }
    // Only the outer arrays are freed; the line arrays they pointed to now hang on the new one.
    SHIP_FREE(table->lineCounts);
    SHIP_FREE(table->lines);
    table->lineCounts = counts;
    table->lines = lines;
    table->idCount = count;
}

// Replaces the id's array with one that is a line longer, so a pointer crewMessageLookup gave for
// this id is dead after an append.
void appendLine(CrewMessageTable* table, int id, const CrewMessageLine& line) {
    if (!table || id < 0) return;
    ensureId(table, id);
    const int n = table->lineCounts[id];
    auto* grown = static_cast<CrewMessageLine*>(
        TRACKED_MALLOC(sizeof(CrewMessageLine) * static_cast<size_t>(n + 1)));
    if (n > 0)
        std::memcpy(grown, table->lines[id], sizeof(CrewMessageLine) * static_cast<size_t>(n));
    grown[n] = line;
    SHIP_FREE(table->lines[id]);
    table->lines[id] = grown;
    table->lineCounts[id] = n + 1;
}

void releaseLineStrings(const CrewMessageLine& line) {
    strmgrFreeString(line.speaker);
    strmgrFreeString(line.text);
    strmgrFreeString(line.voice);
}

}  // namespace

const CrewMessageLine* crewMessageLookup(const CrewMessageTable* table, int id) {
    if (!table || id < 0 || id >= table->idCount || table->lineCounts[id] <= 0) return nullptr;
    // With 3 lines a random value of 7 gives 7 % 3 = 1, the second line; the check above keeps the
    // divisor above zero.
    return &table->lines[id][crtRand() % table->lineCounts[id]];
}

CrewMessageTable* crewFindGlobalTable(const char* resource) {
    if (!resource) return nullptr;
    for (int i = 0; i < g_crew.globalCount; ++i)
        if (host::equalNoCase(g_crew.globals[i]->name, resource)) return g_crew.globals[i];
    return nullptr;
}

CrewMessageTable* shipFindCrewTable(ShipRecord* ship, const char* resource) {
    if (!resource) return nullptr;
    if (ship) {
        // The two names are replaced only when a ship is given; without one they are ordinary
        // global table names.
        if (host::equalNoCase(resource, "Zeltors"))
            resource = ship->primaryName;
        else if (host::equalNoCase(resource, "Photons"))
            resource = ship->secondaryName;
        ShipResource* r = shipFindResource(ship, resource);
        if (!r) return nullptr;
        if (!r->messages) r->messages = tableCreate(nullptr);
        return r->messages;
    }
    if (CrewMessageTable* table = crewFindGlobalTable(resource)) return table;
    auto** grown = static_cast<CrewMessageTable**>(
        TRACKED_MALLOC(sizeof(CrewMessageTable*) * static_cast<size_t>(g_crew.globalCount + 1)));
    for (int i = 0; i < g_crew.globalCount; ++i) grown[i] = g_crew.globals[i];
    grown[g_crew.globalCount] = tableCreate(resource);
    SHIP_FREE(g_crew.globals);
    g_crew.globals = grown;
    return g_crew.globals[g_crew.globalCount++];
}

void shipAddCrewLine(ShipRecord* ship, const char* resource, int id, const char* speaker,
                     const char* text, const char* voice) {
    CrewMessageTable* table = shipFindCrewTable(ship, resource);
    // Stops a negative id before any string is added, since appendLine would drop the line and
    // nothing would release its strings.
    if (!table || id < 0) return;
    appendLine(table, id,
               CrewMessageLine{strmgrAddString(speaker), strmgrAddString(text),
                               strmgrAddString(voice), -1});
}

void shipAddCrewLineIndexed(ShipRecord* ship, const char* resource, int id, const char* speaker,
                            const char* database, int index, const char* voice) {
    CrewMessageTable* table = shipFindCrewTable(ship, resource);
    if (!table || id < 0) return;
    appendLine(table, id,
               CrewMessageLine{strmgrAddString(speaker), strmgrAddString(database),
                               strmgrAddString(voice), index});
}

// Frees from the inside out, as each level is reached through the one above it. The caller must
// clear its own pointer to the table.
void crewTableFree(CrewMessageTable* table) {
    if (!table) return;
    for (int id = 0; id < table->idCount; ++id) {
        for (int i = 0; i < table->lineCounts[id]; ++i) releaseLineStrings(table->lines[id][i]);
        SHIP_FREE(table->lines[id]);
    }
    SHIP_FREE(table->lines);
    SHIP_FREE(table->lineCounts);
    SHIP_FREE(table->name);
    SHIP_FREE(table);
}

void shipFlushCrewLines(ShipRecord* ship) {
    if (!ship) return;
    for (int i = 0; i < ship->resourceCount; ++i) {
        crewTableFree(ship->resources[i]->messages);
        // A null slot makes the next shipFindCrewTable call create a fresh table instead of
        // returning freed memory.
        ship->resources[i]->messages = nullptr;
    }
}

CrewMessageLine* crewLineCreate(const char* speaker, const char* text, const char* voice) {
    auto* line = static_cast<CrewMessageLine*>(TRACKED_MALLOC(sizeof(CrewMessageLine)));
    *line = CrewMessageLine{strmgrAddString(speaker), strmgrAddString(text), strmgrAddString(voice),
                            -1};
    return line;
}

// Takes only lines from crewLineCreate; a line in a table is an element of a larger array and
// cannot be freed alone.
void crewLineFree(CrewMessageLine* line) {
    if (!line) return;
    releaseLineStrings(*line);
    SHIP_FREE(line);
}

void crewMessageReset() {
    for (int i = 0; i < g_crew.globalCount; ++i) crewTableFree(g_crew.globals[i]);
    SHIP_FREE(g_crew.globals);
    g_crew = CrewState{};
}

// Crew message tables: per message id a list of alternative lines, each a
// speaker, a text and a voice file as string-pool indices and a
// string-database entry (-1: the text is literal; otherwise the text names
// a string database and the entry is read from it). A table belongs to a
// resource of a ship, or, set up without a ship, to a resource name in a
// global list (names compared without case).
#pragma once

#include "host/types.h"

struct ShipRecord;
struct ShipResource;

struct CrewMessageLine {
    i16 speaker;
    i16 text;
    i16 voice;
    i32 databaseIndex;  // -1: literal text
};

struct CrewMessageTable {
    char* name;  // the resource name of a global table; null for a ship's
    i32 idCount;
    i32* lineCounts;
    CrewMessageLine** lines;  // per id
};

// A line for the id chosen with the C runtime generator (value modulo the
// line count); null without a table, beyond the table or without lines.
const CrewMessageLine* crewMessageLookup(const CrewMessageTable* table, int id);
// With a ship: "Zeltors" and "Photons" stand for the primary and secondary
// weapon names; the resource's table is created when missing (null without
// that resource). Without a ship: the global table of that name, appended
// when missing.
CrewMessageTable* shipFindCrewTable(ShipRecord* ship, const char* resource);
// The global table whose name equals the resource's, or null.
CrewMessageTable* crewFindGlobalTable(const char* resource);
void shipAddCrewLine(ShipRecord* ship, const char* resource, int id, const char* speaker,
                     const char* text, const char* voice);
void shipAddCrewLineIndexed(ShipRecord* ship, const char* resource, int id, const char* speaker,
                            const char* database, int index, const char* voice);
// Frees the table of every top-level resource of the ship.
void shipFlushCrewLines(ShipRecord* ship);
void crewTableFree(CrewMessageTable* table);
// A single line with literal text (the ship's own messages).
CrewMessageLine* crewLineCreate(const char* speaker, const char* text, const char* voice);
void crewLineFree(CrewMessageLine* line);

// Frees the global tables.
void crewMessageReset();

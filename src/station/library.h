// The reference libraries: the ship's encyclopaedia. A library is a set of
// topics, each with a text, an optional illustration (a picture, an
// animation, a ship model) and cross-references to other topics. Disk
// topics are listed in a per-language index file "index<letter>.dbi" and
// live one per topic file; scripts add topics at run time, which hide the
// disk topics of the same name. Disk topics are read on demand into a
// one-entry cache per library. Names and topics are compared without
// regard to case.
//
// The game makes "VestraneLib" at start and reads its index from the data
// directories; scripts create and delete further libraries.
#pragma once

#include <string>
#include <vector>

#include "host/types.h"

constexpr int kLibraryNameLength = 31;  // characters kept of a library's name

// Entry types.
constexpr i32 kLibraryNone = 0;    // text only
constexpr i32 kLibraryMovie = 1;   // data names an FLC animation
constexpr i32 kLibraryObject = 2;  // text only
constexpr i32 kLibraryShip = 3;    // data names a ship definition
constexpr i32 kLibraryImage = 4;   // data names a picture

struct LibraryEntry {
    bool hasText = false;
    std::string text;
    i32 type = kLibraryNone;  // added entries carry any type a script gives
    bool hasData = false;
    std::string data;
    std::vector<std::string> crossRefs;
};

// Frees every library; the table is empty afterwards.
void libraryInit();
void libraryFreeAll();
// Appends an empty library; 1, or 0 when one of that name exists.
int libraryCreate(const char* name);
// The library's index in the table, or -1.
int libraryFind(const char* name);
// Keeps the directory (null: none) and appends the lines of the library's
// index file to its index. 1, or 0 when the library or the file is
// missing (logged).
int librarySetDatabaseLocation(const char* name, const char* directory);
// Frees the library and removes it from the table; 0 when there is none.
int libraryDelete(const char* name);
// Adds a topic, or replaces the added topic of that name. The data and
// type are kept only when data is given and the type is not 0. Index
// topics of the same name are hidden from the topic list from now on. 1,
// or 0 when there is no such library.
int libraryAddEntry(const char* name, const char* topic, const char* text, const char* data,
                    int type);
// Removes an added topic; 0 when the library or the topic is missing. The
// index topics it hid stay hidden.
int libraryDeleteEntry(const char* name, const char* topic);
// The added topic of that name, else the index topic read from its file
// into the library's cache (valid until the next disk read of that
// library or its deletion), else null.
const LibraryEntry* libraryLookup(const char* name, const char* topic);
// The cross-references of the entry libraryLookup finds; null and 0 when
// there is no entry or it has none.
const std::string* libraryGetCrossRefs(const char* name, const char* topic, int* count);
// Every added topic and every index topic not hidden, sorted without
// regard to case. The array and its texts belong to the library: valid
// until the next call for that library or its deletion. Null and 0 when
// the library is missing or has no topics.
const char* const* libraryListTopics(const char* name, int* count);
// Reads one topic file into the entry (its earlier contents replaced); 1,
// or 0 when the file is missing or not laid out as a topic file (logged).
int findDiskEntry(LibraryEntry* entry, const char* directory, const char* fileName,
                  const char* topic);

// The letter of the player's language in data file names ("efgis" by the
// keyboard layout; 'e' for a layout outside the table).
char libraryLanguageLetter();

// Everything freed (tests).
void libraryReset();

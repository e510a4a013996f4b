// The in-game reference libraries.
// Stand-in until the module is built: every function records its call and
// reports what a test sets (success by default). Listed under "Stand-ins"
// in docs/STANDINS.md.
#pragma once

#include <string>
#include <vector>

int libraryCreate(const char* name);
void librarySetDatabaseLocation(const char* name, const char* location);
int libraryDelete(const char* name);
// Adds or replaces a topic entry (data may be null); 0 on failure.
int libraryAddEntry(const char* library, const char* topic, const char* text, const char* data,
                    int type);
void libraryDeleteEntry(const char* library, const char* topic);
// Empties the table of reference libraries; frees them all.
void libraryInit();
void libraryFreeAll();

// The stand-in's log ("libraryCreate(name)"; a null text is "-") and the
// result of the three that report success as non-zero (tests).
struct LibraryStandIn {
    std::vector<std::string> calls;
    int result = 1;
};
LibraryStandIn& libraryStandIn();

// Forgets the log (tests).
void libraryStandInReset();

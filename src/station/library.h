// The in-game reference libraries.
// Stand-in until the module is built: every function does nothing and
// reports success. Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

int libraryCreate(const char* name);
void librarySetDatabaseLocation(const char* name, const char* location);
int libraryDelete(const char* name);
// Empties the table of reference libraries; frees them all.
void libraryInit();
void libraryFreeAll();

struct ShipRecord;
struct ShipSystem;
// Opens the science station in reference-library mode (modal). The
// stand-in counts its calls.
void doLibrary(ShipRecord* ship, ShipSystem* science);
int doLibraryCalls();
void libraryStandInReset();

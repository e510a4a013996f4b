#include "station/library.h"

int libraryCreate(const char* name) {
    (void)name;
    return 1;
}
void librarySetDatabaseLocation(const char* /*name*/, const char* /*location*/) {}
int libraryDelete(const char* name) {
    (void)name;
    return 1;
}
void libraryInit() {}
void libraryFreeAll() {}

namespace {
int g_libraryCalls = 0;
}

void doLibrary(ShipRecord* /*ship*/, ShipSystem* /*science*/) { ++g_libraryCalls; }
int doLibraryCalls() { return g_libraryCalls; }
void libraryStandInReset() { g_libraryCalls = 0; }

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

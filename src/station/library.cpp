#include "station/library.h"

namespace {

LibraryStandIn g_library;

std::string text(const char* s) { return s ? s : "-"; }

int record(const std::string& call, int result) {
    g_library.calls.push_back(call);
    return result;
}

}  // namespace

LibraryStandIn& libraryStandIn() { return g_library; }

int libraryCreate(const char* name) {
    return record("libraryCreate(" + text(name) + ")", g_library.result);
}
void librarySetDatabaseLocation(const char* /*name*/, const char* /*location*/) {}
int libraryDelete(const char* name) {
    return record("libraryDelete(" + text(name) + ")", g_library.result);
}
int libraryAddEntry(const char* library, const char* topic, const char* t, const char* data,
                    int type) {
    return record("libraryAddEntry(" + text(library) + "," + text(topic) + "," + text(t) + "," +
                      text(data) + "," + std::to_string(type) + ")",
                  g_library.result);
}
void libraryDeleteEntry(const char* library, const char* topic) {
    record("libraryDeleteEntry(" + text(library) + "," + text(topic) + ")", 0);
}
void libraryInit() {}
void libraryFreeAll() {}

void libraryStandInReset() { g_library = LibraryStandIn{}; }

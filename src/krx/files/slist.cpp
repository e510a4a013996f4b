/*
 * Gets a name array from the file database, sorts it in place and hands that same array to the
 * caller, who gives it back through the matching free function.
 */
#include "krx/files/slist.h"

#include <cstdlib>
#include <cstring>

#include "krx/files/db.h"

namespace {

char** sorted(char** names, int n, int* count) {
    // A negative result from the database is reported as a count of 0.
    if (count) *count = n > 0 ? n : 0;
    if (n <= 0 || !names) return nullptr;
    std::qsort(names, static_cast<size_t>(n), sizeof(char*), fileListCompare);
    return names;
}

}  // namespace

// qsort passes pointers to the elements, which are themselves char pointers, hence the extra
// dereference.
int fileListCompare(const void* a, const void* b) {
    // strcmp compares as unsigned bytes.
    return std::strcmp(*static_cast<char* const*>(a), *static_cast<char* const*>(b));
}

char** fileListFiles(const char* pattern, int* count) {
    char** names = nullptr;
    int n = db_get_file_list(pattern, &names);
    return sorted(names, n, count);
}

void fileListFree(char** names) { db_free_file_list(&names); }

char** fileListDirectories(const char* path, int* count) {
    char** names = nullptr;
    int n = db_list_dir(path, &names);
    return sorted(names, n, count);
}

void fileListFreeDirectories(char** names) { db_free_dir_list(names); }

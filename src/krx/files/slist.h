// Sorted file lists: the file database's listings sorted in byte order
// (case-sensitive, unlike the database's own order), for file choosers.
#pragma once

// The names of the current database's files matching a "*.ext" pattern,
// sorted; null (count 0) when none. Free with fileListFree.
char** fileListFiles(const char* pattern, int* count);
void fileListFree(char** names);
// The subdirectories of a path, sorted; null when none. Free with
// fileListFreeDirectories.
char** fileListDirectories(const char* path, int* count);
void fileListFreeDirectories(char** names);
// The sort's comparison of two name pointers (qsort style): byte-wise, as
// unsigned bytes.
int fileListCompare(const void* a, const void* b);

// The data operations: reference libraries, script arrays, string-database
// texts, text length and conversion, random numbers, appending to and
// reading lines of text files, saving and loading the exported variables,
// and the developer editor of exported variables.
#pragma once

#include <string>

#include "host/types.h"

void intdataRegisterOperations();

// The seed value of a text (srand with a string): the sum of its base-36
// numbers, each times its place, and of the bytes between them; a sum that
// saturates comes from the two halves of the text instead.
u32 intdataTextSeed(const std::string& text);
// Stores an edited line "name:TAG:value" of the exported-variable editor
// (INT, FLOAT, or STR with its quotes); non-zero when nothing was stored.
int intdataStoreExportLine(const char* line);

// String databases: the language-dependent texts of the game, fetched by
// database name and entry number. Up to three databases are open at once
// ("zor_" and "script" stay in the first two slots; others take turns in
// the third). Texts come back in one of four rotating 1,024-byte buffers
// per database: a caller that keeps a text across four further fetches
// from the same database copies it.
//
// A database's file is name + language suffix + ".SDB" ("en", "fr", "ge",
// "it", "sp"), mapped to its data directory by the path hook; when the
// current language has no file the English one is used.
#pragma once

#include "host/types.h"

#include <string>

constexpr int kStringsSlots = 3;
constexpr int kStringsBuffers = 4;
constexpr int kStringsTextSize = 1024;
constexpr int kStringsNameSize = 32;
constexpr u32 kSdbMagic = 0x53444241u;  // "SDBA"
constexpr u32 kSdbVersion = 1;

int stringsInit();                              // 1, or 0 when already started
int stringsOpen(const char* name);              // 1, or 0
char* stringsGet(const char* name, int entry);  // the text, or null
int stringsExit();                              // 1, or 0 when not started

// The game's own texts, and one of them; empty when the entry is missing.
constexpr const char* kGameStrings = "zor_";
const char* gameText(int entry);
std::string gameTextString(int entry);

// Internal steps, exposed for tests.
const char* stringsMakeFileName(const char* name, int language);
int stringsFindDatabase(const char* name);  // slot, or kStringsSlots
int stringsFindSlot();
int stringsClose(int slot);

// The language is the keyboard layout's number (kb_get_layout: 0 English
// .. 4 Spanish); file names are mapped to their data directory by the
// path resolver, which the game installs (until then names are used as
// they are).
using StringsResolveHook = const char* (*)(const char* name);
void stringsSetResolveHook(StringsResolveHook hook);

// Closes everything and restores the default hooks (for tests).
void stringsReset();

// Shared services of the shell: the display names of the standard ship
// systems, the current mission and the preparation of its data files, and
// big-endian reads over the file database. The string pool (strmgr) and
// the game-speed registry (gamespeed) are freed with this module.
#pragma once

#include "host/files.h"
#include "host/types.h"

struct DbFile;

// The display names: entries 499 to 517 of the string database "zor_".
constexpr int kCustomStringCount = 19;
constexpr int kCustomStringFirst = 499;
constexpr const char* kCustomStringDatabase = "zor_";
// Reads the display names from the string database.
void loadCustomStrings();
// The slot of a standard system name (without regard to case), or -1.
int systemNameIndex(const char* name);
// The slot's display name, or the name itself when it has none.
const char* systemDisplayName(const char* name);

// The current mission: checks that its movies can be reached; 1 and the
// number set, or 0. A negative number names the mission "G%02d".
int setCurrentMission(int mission);
void resetCurrentMission();
int currentMission();  // -1 when none

// Makes the current mission's files available in ".\data" and opens its
// database ".\data\M%02d.DAT".
void prepareMissionData();
// Closes the mission database and deletes the mission files of ".\data".
void clearMissionData();
void missionDataShutdown();
// The main database, as the game's main function opened it.
void setMainDatabase(int database);
int missionDatabase();  // -1 when none is open
// Makes the main database current (0) or the mission database (1, only
// when it is open). 0, or -1.
int selectDatabase(int which);

// Deletes every file that the file database lists for directory\pattern.
void deleteFiles(const char* directory, const char* pattern);
// Copies every file of the pattern into ".\data"; the number listed.
int copyMissionFiles(const char* pattern, host::PathOrigin origin = host::PathOrigin::Game);
// Copies one file unless the destination exists, moving the loading status
// bar from start to end of its current range, a step per block copied.
// 0, or -1 (a partial destination is removed).
int copyFile(const char* source, const char* destination, float start, float end,
             host::PathOrigin sourceOrigin = host::PathOrigin::Game);
void makeDataDir();

// Values read with db_read_be16 / db_read_be32; 0 when the file is short.
u16 readBigEndianU16(DbFile* file);
u32 readBigEndianU32(DbFile* file);
float readBigEndianFloat(DbFile* file);

// The module's shutdown: frees the string pool, the display names and the
// game-speed registry.
void miscShutdown();
// Back to the start, for tests.
void miscReset();

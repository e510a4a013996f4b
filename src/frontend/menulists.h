// The main menu's list pages: the load page (2) and the save page (3)
// over the list of saved games "savegame.sav", and the mission list (11)
// over the language's mission list; the reader of those two-field text
// files; the mission-availability flags that scripts set.
//
// A list file is read through the file database after the data paths have
// mapped its name. Each line is read up to 127 characters (the rest of a
// longer line is dropped with it) and ends at its first line feed or
// carriage return; it splits at its first colon into a first field and a
// title (further colons belong to the title). A line without a colon is
// skipped with the debug line "bad line in mission file '%s'\n", and so is
// a line whose first field is wanted but has kMenuNameSize characters or
// more (it could not be a file name of the menu's name buffer).
//
// The menu writes no saved game and loads none itself: the load page hands
// the chosen slot to the script's load procedure, the save page its slot
// to the save procedure, and the mission list the mission file to the
// mission procedure. Before the load page hands a slot over it asks the
// game whether that saved game may load (FrontendGameHooks); a refused one
// is not chosen: the box "Load Game" / "This saved game cannot be loaded."
// / "Press any key." shows over the page until any key or a click, with
// the menu beneath it deaf to the mouse, and the menu stays open on the
// page. "savegame.sav"
// holds one line "%d:%s" per slot, the slot being the line's position.
#pragma once

#include <string>
#include <vector>

#include "host/types.h"

constexpr int kSaveSlots = 48;
constexpr int kListLineSize = 128;  // with the terminator
constexpr int kEmptySlotEntry = 259;
constexpr const char* kSaveListFile = "savegame.sav";
// The mission file that opens the create-mission page instead.
constexpr const char* kCustomMissionFile = "m30x.int";

// Reads a list file; either output may be null (not wanted). With
// checkFiles set, a line whose first field (wanted) names a file that the
// file database does not hold is skipped. A file that cannot be opened
// gives empty lists and a count of 0.
void menuReadFileList(const char* path, std::vector<std::string>* titlesOut,
                      std::vector<std::string>* firstFieldsOut, int* countOut, int checkFiles);
void menuReadFileListChecked(const char* path, std::vector<std::string>* titlesOut,
                             std::vector<std::string>* firstFieldsOut, int* countOut);
void menuReadSaveList(std::vector<std::string>* titlesOut, int* countOut);
void menuFreeFileList(std::vector<std::string>* titles, std::vector<std::string>* firstFields,
                      int* count);
// Writes "savegame.sav" from the save page's 48 titles: a new file, then
// renamed over the old one, so a failed write keeps the old list. 0, or -1
// (with a debug line) when nothing was written.
int menuWriteSaveList();
// The mission list of the keyboard layout (0-4: "missions.mfl",
// "miss_fr.mfl", "miss_ge.mfl", "miss_it.mfl", "miss_sp.mfl").
const char* menuMissionListFile();
// The mission files that the mission lists of every language name, list
// by list in file order.
std::vector<std::string> menuListedMissions();
// Marks the first mission of the list whose file equals the name (in any
// case) available (non-zero) or not; an unlisted name changes nothing.
// The flags are made, all clear, on first use.
void menuSetMissionAvailable(const char* missionFile, int available);
void menuFreeMissionFlags();
// The flags by mission-list line (empty before first use).
const std::vector<u8>& menuMissionFlags();

// Page callbacks: the load page, the save page, the mission list.
int loadPageInit();
int loadPageUpdate(int key);
int loadPageExit();
int savePageInit();
int savePageUpdate(int key);
int savePageExit();
int gameLoadPageInit();
int gameLoadPageUpdate(int key);
int gameLoadPageExit();

// The save page's slot being edited (-1 none) and whether it asks to
// overwrite (0 no, 1 asking, 2 confirmed by its button) (tests).
int menuSaveEditingSlot();
int menuSaveOverwriteState();

// Everything back to the start, the mission flags included (tests).
void menuListsReset();

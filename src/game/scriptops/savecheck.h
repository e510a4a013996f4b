// The check of a saved game before it loads. A save may come from another
// machine or be edited by hand, and the scripts run the mission that its
// `missionfile` names and rebuild the created mission's teams from its
// `custom0`-`custom9`, `customcut` and `customcount`; the check holds those
// to what the game itself saves, and every record to what the load can
// store as the game would have stored it.
#pragma once

#include <span>
#include <string>

#include "host/types.h"

// Why saved-game bytes hold what this game never saves; empty when they
// hold only what it could have saved:
// - every record whole, and every one that the load can store
//   (exportRecordsFault: a name, room in the table for the new ones);
// - every record's owner one of the game's own programs, under the name
//   the game loads it by (the main script "main.int" and the missions of
//   the mission lists, through the script name mapping), whose identifiers
//   name the variable; so no save can leave a variable to an owner that
//   would refuse the program defining it later;
// - `missionfile` absent, empty, or a plain file name that one of the
//   game's mission lists names as it stands;
// - in the created mission ("m30x.int"), the two teams as the
//   create-mission page makes them: each of one ship or more, at most
//   eight in all; `customcut` and `customcount` the integers that end team
//   1's elements and team 2's; each ship element the load name of a ship
//   of the catalogue ("cship.int") and each team's last element the index
//   picked in it ("-1" for none) as decimal text.
std::string savedGameFault(std::span<const u8> bytes);
// Whether the slot's saved game (its file, saveSlotFile) may load: one that
// cannot be opened or read whole is refused too, and a refused one is
// logged with its reason ("The saved game %d is refused: %s.\n").
bool savedGameSlotLoadable(i32 slot);

// Loads the slot's saved game from one reading of its file: the bytes read
// are checked as savedGameSlotLoadable checks them (a refusal logged the
// same way), and only those bytes are stored (exportLoadBytes), every
// record or none. A file changed after an earlier check is so checked as
// it now stands.
enum class SavedGameLoad {
    Loaded,
    Unopened,  // the file cannot be opened; nothing is changed
    Refused,   // refused, or its records cannot all be stored; nothing is changed
};
SavedGameLoad savedGameSlotLoad(i32 slot);
// Whether the last load (savedGameSlotLoad) loaded this slot's saved game.
bool savedGameSlotLoaded(i32 slot);
// Forgets the last load (tests).
void savecheckReset();

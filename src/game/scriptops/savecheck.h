// The check of a saved game before the scripts load it. A save may come
// from another machine or be edited by hand, and the scripts run the
// mission that its `missionfile` names and rebuild the created mission's
// teams from its `custom0`-`custom9`, `customcut` and `customcount`; the
// check holds those to what the game itself saves.
#pragma once

#include <span>
#include <string>

#include "host/types.h"

// Why saved-game bytes hold what this game never saves; empty when they
// hold only what it could have saved:
// - every record whole;
// - `missionfile` absent, empty, or a plain file name that one of the
//   game's mission lists names as it stands;
// - in the created mission ("m30x.int"), the two teams as the
//   create-mission page makes them: each of one ship or more, at most
//   eight in all; `customcut` and `customcount` the integers that end team
//   1's elements and team 2's; each ship element the load name of a ship
//   of the catalogue ("cship.int") and each team's last element the index
//   picked in it ("-1" for none) as decimal text.
std::string savedGameFault(std::span<const u8> bytes);
// The same for a slot's file (saveSlotFile); one that cannot be read is
// refused too.
std::string savedGameSlotFault(i32 slot);

// Screens 2 to 5 of the network set-up (netface.h): the games screen (the
// host's missions, or the games a joiner finds), the call-sign screen, the
// team screen of team games and the ship screen of the others, with their
// buttons (ids 9 to 16) and list selections.
#pragma once

#include <string>
#include <vector>

#include "host/types.h"

// The screens' operations for the screen table.
void doMissionMode();
int gamesScreenUpdate(int key);
int gamesScreenClose();
void doCallsignMode();
int callSignScreenUpdate(int key);
int callSignScreenClose();
void teamScreenInit();
int teamScreenUpdate(int key);
int teamScreenClose();
void shipScreenInit();
int shipScreenUpdate(int key);
int shipScreenClose();

// Their buttons (ids 9 to 16) and list selections.
void netfaceGamesButton(int id);
void gamesScreenSelected(int index);
void shipScreenSelected(int index);

// The joiner's search: a game query, then the games heard of (master
// state 52 or more) as list texts with their game ids. 1 when the list
// differs from the one shown (and replaced it).
int netfaceSearchGames();
// The game ids of the joiner's list, in list order.
const std::vector<u32>& netfaceGameKeys();

// Everything back to the start (tests).
void netfaceGamesReset();

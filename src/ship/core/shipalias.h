// The ship alias list "alias.qlf": the names the player chooses ships by
// (load names) and the ship classes they stand for, on "alias" lines of
// the file ("load name:ship class", further colons ignored), read with the
// key-and-value reader of shell/gamefile.h.
//
// The list is read once, at the first look-up, and kept until
// shipAliasReset (the ship data's shutdown, and tests): the file is game
// data that does not change while the game runs, the set-up screens look up
// every ship of a team list each time they build one, and a result stays
// valid while it is passed to the next look-up (the saved game's check maps
// a title to its class and back in one expression).
//
// netmisc... and netface... are the multiplayer code's names for these, the
// names the game has always called them by; they moved to the ship model,
// below the network, because the ship data (which forgets the list at its
// shutdown) and the saved game's check use them as well.
#pragma once

#include <string>
#include <vector>

constexpr const char* kShipAliasFile = "alias.qlf";
constexpr int kAliasLines = 40;

// The ship class of the first alias line whose load name equals the
// argument without regard to case, else the argument itself; and the
// reverse. A result other than the argument stays valid until
// shipAliasReset. A missing alias file ends the program with status 1
// after its log line.
const char* netmiscLoadnameToShipclass(const char* loadName);
const char* netmiscShipclassToLoadname(const char* shipClass);

// Every `alias` line of the file (at most 40). A file that cannot be
// opened ends the program with status 1 after its log line.
std::vector<std::string> netfaceReadAliasFile(const char* fileName);

// Forgets the list read; the next look-up reads the file again.
void shipAliasReset();

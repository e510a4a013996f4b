// The network services: the billboard, the COMM error texts, the game's
// options and its music muting.
// Stand-in until the module is built: every function records its call
// (netstandin.h) and does nothing else; the error texts are "COMM error
// <code>"; the alias look-ups give the name they were given. Listed in
// docs/STANDINS.md.
#pragma once

#include "host/types.h"

// Stops the music while a network game runs and remembers it.
void netmiscMuteMusic();
// Ends the network game's options and gives the music back.
void netmiscEndOptions();
// The billboard, opened by initNetwork and closed by networkClose; the
// bridge display's panel is non-zero when drawn (nothing is drawn here).
int billboardOpen();
void billboardClose();
int billboardDraw(u8* panel, int width, int height);
// The text of a COMM code 0 to 17; null for another code.
const char* netmiscGetErrorString(int code);
// The ship alias list: the ship class of a load name and the load name of
// a ship class, in one shared buffer overwritten by the next look-up; a
// name the list does not hold maps to itself (as every name does here).
const char* netmiscLoadnameToShipclass(const char* loadName);
const char* netmiscShipclassToLoadname(const char* shipClass);

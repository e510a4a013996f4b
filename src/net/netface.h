// The network set-up screens: the role the player chose, their message
// box, and what the netgame protocol tells them (a joiner admitted or
// refused, the end of a netgame).
// Stand-in until the module is built: every function records its call
// (netstandin.h) and answers what a test sets in netfaceStandIn(). Listed
// in docs/STANDINS.md.
#pragma once

#include "host/types.h"

// The player's role on the set-up screens: 0 host, 1 joiner.
int netfaceGetRole();
// Prints a text into the set-up screens' message box.
void netfacePrintMessage(const char* text);
void netfaceConfirmConnect();
void netfaceAbortToGames(const char* text);
void netfaceSetEndReason(int reason);
void netfaceEndSession(int reason);
// The main menu's multiplayer page: opened, one pass with its key (51496
// when the network game starts), closed.
int netfaceMenuInit();
int netfaceMenuUpdate(int key);
int netfaceMenuExit();

// What the stand-in answers.
struct NetfaceStandIn {
    int role = 0;
    int menuUpdate = 0;  // what netfaceMenuUpdate answers
};
NetfaceStandIn& netfaceStandIn();
void netfaceStandInReset();

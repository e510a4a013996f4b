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
// The chat's receiver buttons in a rectangle of the current window (the
// communications station): 1, or 0 when no netgame is open; and their
// removal. The stand-in records both and builds none (0).
int netfaceAddReceiverButtons(int x, int y, int width, int height);
void netfaceRemoveReceiverButtons();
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

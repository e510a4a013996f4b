// The wait screens of the network set-up (netface.h): the team wait
// screen (6) lists the players of each team, the wait screen (7) all
// players. The host starts the game (and on screen 6 may drop a player);
// every player may leave; the mission's options show in a panel
// (netpanel.h) and the chat line is open. A joiner asks the host to admit
// it when the screen opens and gives up after 5000 ms (screen 7) or 30000
// ms (screen 6) without an answer, a timed event run by the screen's own
// pass (the menu keeps timed events paused otherwise).
#pragma once

#include "host/types.h"

constexpr u32 kConnectTimeoutMs = 5000;
constexpr u32 kTeamConnectTimeoutMs = 30000;
constexpr u32 kPlayerListRefreshMs = 1000;

// The screens' operations for the screen table.
void doWaitTMode();
void doWaitNTMode();
int waitScreenUpdate(int key);
int waitScreenClose();

// Their buttons (ids 17 to 21) and the wait screen's list selection.
void netfaceWaitButton(int id);
void waitScreenSelected(int index);

// The host admitted this joiner (netfaceConfirmConnect).
void netwaitConfirmConnect();
// Whether the connect time-out is pending.
bool netwaitTimeoutPending();

void netwaitReset();

// The master's silence watch and the hand-over of the master role.
// Stand-in until the module is built: every function records its call
// (netstandin.h) and does nothing else; the silence watch only counts its
// calls. Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

#include "host/types.h"

// The silence watch, after each send pass of playerData.
void checkTickerTimeout();
// The leaving master's hand-over (networkClose).
void abdicate();
void listenABDICATE(const u8* packet, int length);
void listenCORINATION(const u8* packet, int length);
// The argument block is the u32 destination slot.
void sendABDICATE(const void* block);
void sendCORINATION(const void* block);

// For tests: the calls of checkTickerTimeout since the last reset.
int netwatchStandInTicks();
void netwatchStandInReset();

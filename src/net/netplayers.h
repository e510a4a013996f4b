// Players, robots, chat and script data of a netgame.
// Stand-in until the module is built: every function records its call
// (netstandin.h) and does nothing else. Listed under "Stand-ins" in
// docs/ARCHITECTURE.md.
#pragma once

#include "host/types.h"

// Script events: 0 a player joined, 1 script data arrived, 2 a new master,
// 3 a player left, 4 this machine shuts down.
void networkDoCallback(int event, const char* text);
void listenMESSAGE(const u8* packet, int length);
void listenSCRIPT_DATA(const u8* packet, int length);
void listenOPTIONS(const u8* packet, int length);
void sendMESSAGE(const void* block);
void sendSCRIPT_DATA(const void* block);
void sendOPTIONS(const void* block);

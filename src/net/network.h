// The network packet layer: opening and closing a netgame over a COMM
// driver, the receive loop with its checks (netcheck.h), the send paths,
// the per-frame poll and the game id, acting on the current netgame
// (netgame.h).
//
// The game id of every netgame starts from kNetGameIdBase; on IPX it adds
// the sum of the six node bytes of the machine's own address, and a master
// makes it unique on the network with verifyGID. Every build that must
// play with another uses the same base.
#pragma once

#include "host/types.h"
#include "net/netgame.h"
#include "net/nettraffic.h"

constexpr u32 kNetGameIdBase = 0x7A6F0000;       // "zo" in the two high bytes
constexpr u16 kNetIpxSocketBase = 25670;         // plus the chosen IPX channel
constexpr u32 kPlayerDataIntervalMs = 50;        // the send passes of playerData
constexpr u32 kVerifyWaitMs = 2000;              // verifyGID's wait for a clash
constexpr const char* kNetNoName = "!NO NAME!";  // a player's call sign before one is given

// ---- life cycle ---------------------------------------------------------
// Puts the current netgame into its closed state (start-up, and the end of
// every networkClose).
void networkInit();
// Opens a netgame over driver `kind` (1 IPX, 2 modem, 3 serial cable):
// null on success (and while a netgame is open already), else a text for
// the player. A failure gives back everything it took and leaves the
// netgame closed.
const char* initNetwork(int kind);
// Ends the netgame and gives everything back; safe in any state.
void networkClose();
// The focus handler while a netgame is open: 0 lost, 1 regained.
void networkLoseFocus(int gained);
// The COMM log printer: "COMM: %s" on the debug channel.
void networkCommLog(const char* line);

// ---- polling and receiving ----------------------------------------------
// The per-frame entry: the receive loop, then at most every 50 ms of the
// host clock while the game runs a send pass of the local ships.
void playerData();
// The receive loop: drains the driver; each packet is checked before its
// handler runs, a refused one is dropped with a debug line.
void listen();
void networkFlush();
int networkPollConnection();
// The receiver of no type: logs that it was called (the table never
// reaches it).
void listenInvalid(const u8* packet, int length);

// ---- sending ------------------------------------------------------------
// The send dispatcher: the send routine of `type` with its argument block
// (a u32 slot for most types; see each send routine).
void networkSendPacket(int type, const void* block);
void sendPacketSend(int type, const u8* payload, int length, const PlayerRecord& destination);
void sendPacketBroadcast(int type, const u8* payload, int length);

// ---- queries and settings -----------------------------------------------
int networkIsOpen();
int networkIsRunning();
int networkIsSyncing();
u32 networkGetType();
void networkSetTypeFlag(u32 mask, int on);
const char* networkGetVersionString();
// The first slot 0..15 that holds both the human and the local flag; 16
// when none (test before indexing).
int networkGetLocalSlot();
// The first slot 0..16 whose name equals `name` without regard to case and
// is not empty; 17 when none (test before indexing).
int networkFindPlayer(const char* name);
int networkGetSlot(const char* name);
void networkStorScriptInfo(const char* script, const char* file);
const char* networkGetScriptName();
const char* networkGetMissionFile();
void networkPrintPlayers();
const char* networkFormatPlayer(const PlayerRecord& record);
void networkSetCallSign(const char* name);
const char* networkGetCallSign();
// The sum of the six node bytes of slot 0's address.
u32 networkAddressSum();
// A game id no other master on the network answers for (see above).
u32 verifyGID(u32 candidate);

// The layer back to its start (tests): the process's own netgame closed.
void networkReset();

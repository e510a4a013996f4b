// The netgame protocol: searching for games and announcing them, hosting,
// connecting (with the refusal reasons, the eviction of a robot and the
// reconnection of a known player), making every player known to every
// machine, starting and synchronising the game clock, joining a game in
// progress, leaving and expelling. Acts on the current netgame.
#pragma once

#include "host/types.h"
#include "net/netgame.h"

// Refusal reasons of PREGAME_ABORT.
constexpr int kRefuseNoSlot = 0;
constexpr int kRefuseClosed = 1;
constexpr int kRefuseName = 2;
// Texts of "zor_" for the refusals.
constexpr int kTextRefusedNoSlot = 375;
constexpr int kTextRefusedNoSlotTeam = 592;
constexpr int kTextRefusedClosed = 376;
constexpr int kTextRefusedName = 377;
// End reasons handed to the set-up screens.
constexpr int kEndLocalLeft = 1;
constexpr int kEndSyncCancelled = 2;
constexpr int kEndSyncTimedOut = 3;
constexpr int kEndMasterLeft = 5;

constexpr u32 kSyncPingMs = 1000;
constexpr int kSyncEscTries = 60;      // Esc gives up once more tries than this were made
constexpr int kSyncTimeoutTries = 90;  // more tries than this give up

// ---- the set-up screens' calls -------------------------------------------
void networkOpenGame();
// The games list (kGamesListEntries entries; free ones have the master
// state 50) and the number used; null while no netgame is open.
const GameAnnouncement* networkGetGameList(int* count);
void networkClearGameList();
// Asks the master of games-list entry `index` to connect.
void networkSendConnect(int index);
void networkSetMaster();
void networkClearMaster();
void networkStartgame();
// 0 when no slot holds the name, else 1.
int networkKickPlayer(const char* name);
// 2 to 16: 1, else 0 (nothing changes).
int networkSetMaxPlayers(int n);
// The mission script's wait for the start: 1 when the game runs, 0 when
// the wait was given up (Esc after 60 tries, or after 90; the end reason
// goes to the set-up screens).
int networkWaitSync();

// ---- the protocol's own steps ------------------------------------------
// A slot for a joiner of these flags (team bits), evicting a robot when
// every slot is taken; 16 when none.
int networkFindFreeSlot(u32 flags);
int networkCountPlayers(u32 team);
int networkNameUnique(const char* name, const u8* node);
void synchronizeNetgame(int slot);
void networkForceDisconnect(int slot);

// ---- receivers (the whole packet, after the packet layer's checks) -------
void listenGAME_QUERY(const u8* packet, int length);
void listenPEP(const u8* packet, int length);
void listenANTI_PEP(const u8* packet, int length);
void listenCONNECT(const u8* packet, int length);
void listenPREGAME_ABORT(const u8* packet, int length);
void listenConnectSucceed(const u8* packet, int length);
void listenDIRECT_CONNECT(const u8* packet, int length);
void listenSTARTGAME(const u8* packet, int length);
void listenSYNC(const u8* packet, int length);
void listenSYNC_DONE(const u8* packet, int length);
void listenDISCONNECT(const u8* packet, int length);
void listenFORCE_DISCONNECT(const u8* packet, int length);
void listenJIP_UPDATE(const u8* packet, int length);
void listenSTATE_LIST(const u8* packet, int length);

// ---- send routines (the send dispatcher's entries) ----------------------
// Argument blocks: a u32 slot (GAME_QUERY: ignored; ANTI_PEP: the record
// sent; T_STARTGAME, T_SYNC, SYNC_DONE, JIP_UPDATE, STATE_LIST,
// CONNECT_SUCCEED: the destination); a u32 games-list index (CONNECT); the
// destination PlayerRecord (PEP, and PREGAME_ABORT with the reason in its
// state); two u32 (record slot, destination slot) for DIRECT_CONNECT and
// (destination slot, record slot) for DISCONNECT and FORCE_DISCONNECT.
void sendGAME_QUERY(const void* block);
void sendPEP(const void* block);
void sendANTI_PEP(const void* block);
void sendCONNECT(const void* block);
void sendPREGAME_ABORT(const void* block);
void sendCONNECT_SUCCEED(const void* block);
void sendDIRECT_CONNECT(const void* block);
void sendSTARTGAME(const void* block);
void sendSYNC(const void* block);
void sendSYNC_DONE(const void* block);
void sendDISCONNECT(const void* block);
void sendFORCE_DISCONNECT(const void* block);
void sendJIP_UPDATE(const void* block);
void sendSTATE_LIST(const void* block);

// Formats a refusal text of the string database with the master's name
// and the script name: only "%s" (twice at most) and "%%" are replaced,
// anything else is copied as it stands, so a text of the data cannot make
// the formatting read what it was not given.
void networkFormatRefusal(const char* format, const char* master, const char* script, char* out,
                          int size);

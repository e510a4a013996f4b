// Players, robots, chat and script data of the current netgame: the
// settings of each player that the set-up screens and the mission scripts
// read and write (names, teams, ship choices), the robots with the ball
// robot in slot 16, the binding of each player's ship, the script events,
// and the text traffic that is not ship state: MESSAGE (chat), SCRIPT_DATA
// (guaranteed) and OPTIONS (the master's mission options).
#pragma once

#include <string>
#include <vector>

#include "host/types.h"

struct ShipRecord;
struct ScriptProgram;

// Script events.
constexpr int kEventPlayerJoined = 0;
constexpr int kEventScriptData = 1;
constexpr int kEventNewMaster = 2;
constexpr int kEventPlayerLeft = 3;
constexpr int kEventShutdown = 4;

constexpr int kMessageBytes = 204;
constexpr int kMessageTextBytes = 200;
constexpr int kScriptDataBytes = 203;
constexpr int kScriptDataTextBytes = 199;  // and a terminating zero byte
constexpr int kOptionsBytes = 204;

// ---- player settings ----------------------------------------------------
// Team 0 clears both team bits of the named player; otherwise the team
// bits of `team` (0x1000, 0x2000) are set. 0 when no slot has the name.
int networkSetTeam(const char* name, u32 team);
// 0x1000 or 0x2000 (team A first), or 0.
u32 networkGetTeam(const char* name);
// The local record's ship or name (32 bytes).
void networkChooseShip(const char* loadName);
void networkSetLocalName(const char* name);
// Appends a ship to the ship-choice list (at most 20; the rest are
// ignored); null empties the list.
void networkMarkShipChoice(const char* name);
std::vector<std::string> networkGetShipChoices();
// The names of the slots 0..15 at state 52 or more, the local slot among
// them once whatever its state, in slot order.
std::vector<std::string> networkGetPlayerNames();
// The name of the first slot 0..15 with the master flag into the buffer:
// 1, or 0 when there is none.
int networkGetMasterName(char* buffer, int size);
int networkGetNumPlayers();

// ---- the scripts' calls --------------------------------------------------
// One name per call in a buffer of the netgame: the local player's, then
// every other slot 0..15 that is not free but the local human; null at
// the end, after which the next call starts again.
const char* networkEnumPlayers();
// The named player's ship in the same buffer; null when no slot has it.
const char* EnumShip(const char* name);
// Binds a ship to the named player's slot and places it (x = 1000 slot +
// 100000, y and z spread by two draws of the generator seeded with the
// host clock): 0 when no slot has the name, else 1 (a null ship unbinds).
int networkAddShip(ShipRecord* ship, const char* name);
// On the master: a robot in the first free slot 0..15, announced to every
// remote human. 1, or 0 (not the master, no free slot).
int networkRegisterRobot(const char* name, const char* ship);
// The one ball robot in slot 16 (simulated by the master); a second call
// only renames it. 1.
int networkRegisterBall(const char* name, const char* ship);
int networkIsHuman(const char* name);
// Registers the script procedure of an event 0..4: 1, else 0.
int networkSetCallback(int event, ScriptProgram* program, u32 procedure);
// Raises a script event with its text (logged when no procedure is
// registered).
void networkDoCallback(int event, const char* text);
// Sends up to 199 characters of data to the named player (null: every
// human in the game); a local slot gets it at once as event 1.
void networkSendScriptData(const char* name, const char* text);
// The same to every human in the game whose flags hold all bits of mask.
void networkSendScriptDataTeam(u32 mask, const char* text);
// Forgets the script data heard from a slot and sent to it (the slot was
// freed or is taken by another player).
void networkForgetScriptData(int slot);

// ---- chat and options ------------------------------------------------------
// Sends a chat line (up to 199 characters) to every other slot 0..15 at
// state 52 or more whose receive flag is set.
void networkSendMessage(const char* text);
void networkSetReceiver(int slot, int on);
int networkGetReceiver(int slot);
// With `flag` 0: the receivers become the slots whose flags hold all team
// bits of the local player (or, for the other, those that do not), and the
// current window's receiver buttons (named by the players) follow.
void networkSelectTeamReceivers(int ignored, int flag);
void networkSelectOtherTeamReceivers(int ignored, int flag);
// Sends the option values (at most 200 bytes) to the slot under the
// cursor when it is at state 52 or more and not local; the cursor moves
// on either way.
void networkSendOptions(const u8* values, int length);

// ---- receivers and send routines ------------------------------------------
// Argument blocks: MESSAGE and OPTIONS their 204-byte payload (the
// destination the u16 at offset 2), SCRIPT_DATA its 203-byte payload (the
// destination its first byte).
void listenMESSAGE(const u8* packet, int length);
void listenSCRIPT_DATA(const u8* packet, int length);
void listenOPTIONS(const u8* packet, int length);
void sendMESSAGE(const void* block);
void sendSCRIPT_DATA(const void* block);
void sendOPTIONS(const void* block);

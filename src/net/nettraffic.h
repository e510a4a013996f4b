// The in-game traffic of the current netgame: the hooks by which the ship
// model and the weapons report an event, the PLAYER_DATA record with its
// resource cursor, the 32-byte ship update record, the receivers that apply
// the other machines' events to their ships, the send routines of these
// packets, and the DAMAGE_SHIP queue.
//
// Each machine simulates its own ships (the slots with the local flag) and
// sends their events to every remote human in the game; applied to a
// remote ship the hooks send nothing, and the death, blow-off and damage
// hooks answer whether the ship code may go on: a remote player's ship
// dies, breaks or takes damage only when its owner says so.
//
// Every event a receiver applies acts on a remote slot in the game (never
// on one of this machine's ships); mounts are checked against the ship,
// sector and star-system triples against 0..15, alerts and the disabling
// mode against the values the ship code takes. A refused event is dropped
// with a debug line and changes nothing.
#pragma once

#include "host/types.h"
#include "net/netwire.h"

struct Hit;
struct ShipRecord;
struct ShipResource;
struct Point3D;

constexpr int kPlayerDataBytes = wire::playerData::layout.bytes;
constexpr int kShipUpdateBytes = wire::shipUpdate::layout.bytes;
constexpr int kShipUpdateEvery = 60;  // own send passes of a slot between its SHIP_UPDATEs
// Ship update record values.
constexpr u8 kUpdateNoPlayer = 17;  // the held ship belongs to no player
constexpr u8 kUpdateNoHold = 18;    // the ship holds nothing in its tractor beam

// ---- hooks of the ship model and the space world ------------------------
// 1 when the netgame is closed or the ship has no slot, else the slot's
// local flag.
int networkIsLocalShip(const ShipRecord* ship);
// The slot whose ship is `ship`, 17 when none.
int networkShipSlot(const ShipRecord* ship);
// The first ship of the ship list with that name (without regard to case),
// or null.
ShipRecord* networkFindShipByName(const char* name);
// A hit (its weapon kind, disabling and direct flags go out as the hit
// bytes). 1 apply it here, 0 do not: 0 for a zero amount and for a remote
// player's ship (its owner applies and sends it), 1 for a ship without a
// slot and, after queueing the item, for a local one.
int networkDamageShip(ShipRecord* ship, const Hit& hit);
// A resource damaged directly: as networkDamageShip, sending
// DAMAGE_RESOURCE to every remote human at once; the kind is the hit's
// disabling byte.
int networkDamageResource(ShipResource* resource, int amount, int kind);
// A ship starts to die / a resource breaks off: 1 go on, 0 refuse. A
// remote player's ship goes on only once its owner's I_DIED or
// GEOMETRY_LOSS marked the event (the mark is used up); a local one sends
// the event. 1 while the game does not run and for a ship without a slot.
int networkShipDied(ShipRecord* ship);
int networkGeometryLoss(ShipResource* resource);
// The notices: each sends its event for a local ship (WARP_QSS and the
// probes while the netgame is open, the others while the game runs).
void networkWarpQss(ShipRecord* ship, const i32* sector, const i32* system);
void networkCloakUsed(ShipRecord* ship, int on);
// A null target ends the hold.
void networkTractorShip(ShipRecord* ship, ShipRecord* target);
// On a remote ship: the slot's warp event flag.
void networkWarpGfx(ShipRecord* ship, int on);
// The weapon notices send for any ship with a slot; a ship without one is
// named (NAMEDZELTOR, NAMEDPHOTON). The beam value that travels is `a`
// (the ship model's first value); torpedoes send 0, and nothing while the
// ship has no torpedo left.
void networkZeltorFire(ShipRecord* ship, int mount);
void networkZeltorFireAt(ShipRecord* ship, int mount, const Point3D* point, float speed);
void networkPhotonFireAt(ShipRecord* ship, int mount, const Point3D* point);
void networkAlertChange(ShipRecord* ship, u32 alert);
void networkDisabling(ShipRecord* ship, int value);
void networkTargeting(ShipRecord* ship, int weapon, int state);
void networkFireProbe(ShipRecord* ship);
// A ship removed (deleted, or broken up): its slot no longer holds it, and
// before the game runs the local player's closes the netgame.
void networkShipLeaving(ShipRecord* ship);
// The frame tick's flush of the DAMAGE_SHIP queue (while open).
void networkFlushDamageQueue();
// The chat's self-destruct: damages the local player's ship and starts
// its death.
void networkKillLocalShip();

// ---- the motion and the ship update --------------------------------------
// Fills the 72-byte PLAYER_DATA payload of a slot's ship and moves the
// slot's resource cursor on (one resource or sub-resource per send: low
// byte r, bits 8 to 23 s of the slot's silence word).
void networkFillPlayerData(int slot, u8* payload);
// After the copies for a local slot went out: the slot's own SHIP_UPDATE
// counter grows, and at kShipUpdateEvery the slot's SHIP_UPDATE goes out.
void networkCountShipUpdate(int slot);
// Fills the 32-byte ship update record of a slot (zeros but its slot for a
// slot without a ship).
void networkFillShipUpdate(int slot, u8* record);
// Applies one ship update record (SHIP_UPDATE, JIP_UPDATE) to a remote
// slot's ship.
void interpretUpdatePacket(const u8* record);
// On sets ship flag 0x8000000 and the slot's event flag 0x1; off clears
// both.
void networkSetWarpFlag(int slot, int on);
// Starts the slot's tractor beam on the target slot's ship, or releases
// what it holds when the target is the slot itself.
void networkApplyTractor(int slot, int target);
// The DAMAGE_SHIP queue's flush routine: one DAMAGE_SHIP_LIST of the items
// to every remote human in the game.
void networkFlushDamage(int type, int count, int itemSize, const u8* items);

// ---- the packet layer's side --------------------------------------------
// The receivers of the in-game packets, each handed the whole packet
// (header included) after the packet layer checked it (netcheck.h).
void listenPLAYER_DATA(const u8* packet, int length);
void listenZELTOR_FIRE(const u8* packet, int length);
void listenPHOTON_FIRE(const u8* packet, int length);
void listenZELTOR_FIRE_AT(const u8* packet, int length);
void listenPHOTON_FIRE_AT(const u8* packet, int length);
void listenI_DIED(const u8* packet, int length);
void listenALERT_CHANGE(const u8* packet, int length);
void listenGEOMETRY_LOSS(const u8* packet, int length);
void listenTRACTOR(const u8* packet, int length);
void listenCLOAK_USED(const u8* packet, int length);
void listenWARP_GFX(const u8* packet, int length);
void listenWARP_QSS(const u8* packet, int length);
void listenDAMAGE_SHIP(const u8* packet, int length);
// Orders are not taken from the network: dropped with a debug line.
void listenAI_ACTION(const u8* packet, int length);
void listenDAMAGE_SHIP_LIST(const u8* packet, int length);
void listenDISABLING(const u8* packet, int length);
void listenNAMEDPHOTON(const u8* packet, int length);
void listenNAMEDZELTOR(const u8* packet, int length);
void listenDAMAGE_RESOURCE(const u8* packet, int length);
void listenTARGETING(const u8* packet, int length);
void listenPROBE(const u8* packet, int length);
void listenNAMED_PROBE(const u8* packet, int length);
void listenSHIP_UPDATE(const u8* packet, int length);

// The send routines (the send dispatcher's entries). Most take their
// payload as the argument block and address it to its destination field;
// I_DIED two u32 (destination, dead slot); ALERT_CHANGE and DISABLING three
// u32 (value, slot, destination); SHIP_UPDATE a u32 slot (to every other
// remote human slot above state 50); PLAYER_DATA an i32 slot and the i32
// destination at offset 72.
void sendPLAYER_DATA(const void* block);
void sendZELTOR_FIRE(const void* block);
void sendPHOTON_FIRE(const void* block);
void sendZELTOR_FIRE_AT(const void* block);
void sendPHOTON_FIRE_AT(const void* block);
void sendI_DIED(const void* block);
void sendALERT_CHANGE(const void* block);
void sendGEOMETRY_LOSS(const void* block);
void sendTRACTOR(const void* block);
void sendCLOAK_USED(const void* block);
void sendWARP_GFX(const void* block);
void sendWARP_QSS(const void* block);
void sendAI_ACTION(const void* block);
void sendDISABLING(const void* block);
void sendNAMEDPHOTON(const void* block);
void sendNAMEDZELTOR(const void* block);
void sendDAMAGE_RESOURCE(const void* block);
void sendTARGETING(const void* block);
void sendPROBE(const void* block);
void sendNAMED_PROBE(const void* block);
void sendSHIP_UPDATE(const void* block);

// The module's own state back to its start (tests).
void networkTrafficReset();

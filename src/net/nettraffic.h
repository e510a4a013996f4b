// The in-game traffic: the ship model's hooks, the receivers of the ship
// events and the send routines of their packets, the PLAYER_DATA and ship
// update records, the damage queue's flush.
// Stand-in until the module is built: the hooks answer as in a
// single-player game; the receivers and send routines only count and keep
// what they were handed. Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

#include <string>
#include <vector>

#include "host/types.h"

struct ShipRecord;
struct ShipResource;
struct Point3D;

// ---- hooks of the ship model and the space world ------------------------
// As a stand-in: every ship is local, and every hit, death and blow-off is
// applied here.
int networkIsLocalShip(const ShipRecord* ship);
int networkDamageShip(ShipRecord* ship, int amount, int area, ShipRecord* attacker, int weaponType,
                      int disabling, int direct);
int networkDamageResource(ShipResource* resource, int amount, int disabling);
int networkShipDied(ShipRecord* ship);
int networkGeometryLoss(ShipResource* resource);
// The notice of a ship's move to another sector and system (nothing here).
void networkWarpQss(ShipRecord* ship, const i32* sector, const i32* system);
// The notice of a ship that starts cloaking (1) or decloaking (0).
void networkCloakUsed(ShipRecord* ship, int on);
// Notices of the space world's weapons and effects (nothing is sent here).
void networkTractorShip(ShipRecord* ship, ShipRecord* target);
void networkWarpGfx(ShipRecord* ship, int on);
void networkZeltorFire(ShipRecord* ship, int mount);
void networkZeltorFireAt(ShipRecord* ship, int mount, const Point3D* point, int a, int b);
void networkPhotonFireAt(ShipRecord* ship, int mount, const Point3D* point, int a, int b);
// Notices of the ship model.
void networkAlertChange(ShipRecord* ship, u32 level);
void networkDisabling(ShipRecord* ship, int on);
void networkTargeting(ShipRecord* ship, int weapon, int on);
void networkFireProbe(ShipRecord* ship);
void networkShipLeaving(ShipRecord* ship);
// The frame tick's flush of the damage queue (nothing here).
void networkFlushDamageQueue();
// The chat's self-destruct of the local player's ship (recorded as the
// notice "selfdestruct").
void networkKillLocalShip();

// ---- the packet layer's side --------------------------------------------
// The receivers of the in-game packets, each handed the whole packet
// (header included) after the packet layer checked it.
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
// Applies one ship update record (32 bytes) of SHIP_UPDATE or JIP_UPDATE.
void interpretUpdatePacket(const u8* record);

// The send routines of the in-game packets (the send dispatcher's entries).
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
// The argument block is the u32 slot whose ship is described.
void sendSHIP_UPDATE(const void* block);

// Fills the 72-byte PLAYER_DATA payload of a local slot with a ship (as a
// stand-in: the slot, the rest zero).
void networkFillPlayerData(int slot, u8* payload);
// Fills the 32-byte ship update record of a slot (as a stand-in: the
// record of a slot without a ship, zeros but its slot).
void networkFillShipUpdate(int slot, u8* record);
// The DAMAGE_SHIP queue's flush routine.
void networkFlushDamage(int type, int count, int itemSize, const u8* items);

// For tests: the ship notices as "name ship" lines; per packet type the
// packets the receivers were handed and the last of them; the send
// routines called, the update records applied and the damage flushes.
struct TrafficStandIn {
    std::vector<std::string> notices;
    int heard[64] = {};
    std::vector<u8> last[64];
    std::vector<std::string> sent;
    std::vector<std::vector<u8>> updates;
    std::vector<int> flushes;  // item counts
};
TrafficStandIn& trafficStandIn();
const std::vector<std::string>& networkStandInNotices();
void networkStandInReset();

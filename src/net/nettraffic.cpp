#include "net/nettraffic.h"

#include <cstring>

#include "host/types.h"
#include "ship/core/ship.h"

namespace {

TrafficStandIn g_traffic;

void notice(const char* name, const ShipRecord* ship, const ShipRecord* other = nullptr) {
    std::string line = name;
    line += " ";
    line += ship ? ship->name : "-";
    if (other) line += std::string(" ") + other->name;
    g_traffic.notices.push_back(line);
}

void heard(const u8* packet, int length) {
    const int type = packet[4];
    ++g_traffic.heard[type];
    g_traffic.last[type].assign(packet, packet + length);
}

void sent(const char* name) { g_traffic.sent.emplace_back(name); }

}  // namespace

int networkIsLocalShip(const ShipRecord* /*ship*/) { return 1; }
int networkDamageShip(ShipRecord* /*ship*/, int /*amount*/, int /*area*/, ShipRecord* /*attacker*/,
                      int /*weaponType*/, int /*disabling*/, int /*direct*/) {
    return 1;
}
int networkDamageResource(ShipResource* /*resource*/, int /*amount*/, int /*disabling*/) {
    return 1;
}
int networkShipDied(ShipRecord* /*ship*/) { return 1; }
int networkGeometryLoss(ShipResource* /*resource*/) { return 1; }
void networkWarpQss(ShipRecord* /*ship*/, const i32* /*sector*/, const i32* /*system*/) {}
void networkCloakUsed(ShipRecord* /*ship*/, int /*on*/) {}
void networkTractorShip(ShipRecord* ship, ShipRecord* target) { notice("tractor", ship, target); }
void networkWarpGfx(ShipRecord* ship, int on) { notice(on ? "warpgfx-on" : "warpgfx-off", ship); }
void networkZeltorFire(ShipRecord* ship, int /*mount*/) { notice("zeltor", ship); }
void networkZeltorFireAt(ShipRecord* ship, int /*mount*/, const Point3D* /*point*/, int /*a*/,
                         int /*b*/) {
    notice("zeltorat", ship);
}
void networkPhotonFireAt(ShipRecord* ship, int /*mount*/, const Point3D* /*point*/, int /*a*/,
                         int /*b*/) {
    notice("photonat", ship);
}
void networkAlertChange(ShipRecord* ship, u32 level) {
    notice(("alert-" + std::to_string(level)).c_str(), ship);
}
void networkDisabling(ShipRecord* ship, int on) {
    notice(on ? "disabling-on" : "disabling-off", ship);
}
void networkTargeting(ShipRecord* ship, int weapon, int on) {
    notice(("targeting-" + std::to_string(weapon) + (on ? "-on" : "-off")).c_str(), ship);
}
void networkFireProbe(ShipRecord* ship) { notice("probe", ship); }
void networkKillLocalShip() { notice("selfdestruct", nullptr); }
void networkShipLeaving(ShipRecord* ship) { notice("leaving", ship); }
void networkFlushDamageQueue() {}

void listenPLAYER_DATA(const u8* packet, int length) { heard(packet, length); }
void listenZELTOR_FIRE(const u8* packet, int length) { heard(packet, length); }
void listenPHOTON_FIRE(const u8* packet, int length) { heard(packet, length); }
void listenZELTOR_FIRE_AT(const u8* packet, int length) { heard(packet, length); }
void listenPHOTON_FIRE_AT(const u8* packet, int length) { heard(packet, length); }
void listenI_DIED(const u8* packet, int length) { heard(packet, length); }
void listenALERT_CHANGE(const u8* packet, int length) { heard(packet, length); }
void listenGEOMETRY_LOSS(const u8* packet, int length) { heard(packet, length); }
void listenTRACTOR(const u8* packet, int length) { heard(packet, length); }
void listenCLOAK_USED(const u8* packet, int length) { heard(packet, length); }
void listenWARP_GFX(const u8* packet, int length) { heard(packet, length); }
void listenWARP_QSS(const u8* packet, int length) { heard(packet, length); }
void listenDAMAGE_SHIP(const u8* packet, int length) { heard(packet, length); }
void listenAI_ACTION(const u8* packet, int length) { heard(packet, length); }
void listenDAMAGE_SHIP_LIST(const u8* packet, int length) { heard(packet, length); }
void listenDISABLING(const u8* packet, int length) { heard(packet, length); }
void listenNAMEDPHOTON(const u8* packet, int length) { heard(packet, length); }
void listenNAMEDZELTOR(const u8* packet, int length) { heard(packet, length); }
void listenDAMAGE_RESOURCE(const u8* packet, int length) { heard(packet, length); }
void listenTARGETING(const u8* packet, int length) { heard(packet, length); }
void listenPROBE(const u8* packet, int length) { heard(packet, length); }
void listenNAMED_PROBE(const u8* packet, int length) { heard(packet, length); }
void listenSHIP_UPDATE(const u8* packet, int length) { heard(packet, length); }
void interpretUpdatePacket(const u8* record) {
    g_traffic.updates.emplace_back(record, record + 32);
}

void sendPLAYER_DATA(const void*) { sent("sendPLAYER_DATA"); }
void sendZELTOR_FIRE(const void*) { sent("sendZELTOR_FIRE"); }
void sendPHOTON_FIRE(const void*) { sent("sendPHOTON_FIRE"); }
void sendZELTOR_FIRE_AT(const void*) { sent("sendZELTOR_FIRE_AT"); }
void sendPHOTON_FIRE_AT(const void*) { sent("sendPHOTON_FIRE_AT"); }
void sendI_DIED(const void*) { sent("sendI_DIED"); }
void sendALERT_CHANGE(const void*) { sent("sendALERT_CHANGE"); }
void sendGEOMETRY_LOSS(const void*) { sent("sendGEOMETRY_LOSS"); }
void sendTRACTOR(const void*) { sent("sendTRACTOR"); }
void sendCLOAK_USED(const void*) { sent("sendCLOAK_USED"); }
void sendWARP_GFX(const void*) { sent("sendWARP_GFX"); }
void sendWARP_QSS(const void*) { sent("sendWARP_QSS"); }
void sendAI_ACTION(const void*) { sent("sendAI_ACTION"); }
void sendDISABLING(const void*) { sent("sendDISABLING"); }
void sendNAMEDPHOTON(const void*) { sent("sendNAMEDPHOTON"); }
void sendNAMEDZELTOR(const void*) { sent("sendNAMEDZELTOR"); }
void sendDAMAGE_RESOURCE(const void*) { sent("sendDAMAGE_RESOURCE"); }
void sendTARGETING(const void*) { sent("sendTARGETING"); }
void sendPROBE(const void*) { sent("sendPROBE"); }
void sendNAMED_PROBE(const void*) { sent("sendNAMED_PROBE"); }
void sendSHIP_UPDATE(const void* block) {
    u32 slot;
    std::memcpy(&slot, block, sizeof slot);
    sent(("sendSHIP_UPDATE " + std::to_string(slot)).c_str());
}

void networkFillPlayerData(int slot, u8* payload) {
    std::memset(payload, 0, 72);
    payload[0] = static_cast<u8>(slot);
}

void networkFillShipUpdate(int slot, u8* record) {
    std::memset(record, 0, 32);
    record[0] = static_cast<u8>(slot);
}

void networkFlushDamage(int /*type*/, int count, int /*itemSize*/, const u8* /*items*/) {
    g_traffic.flushes.push_back(count);
}

TrafficStandIn& trafficStandIn() { return g_traffic; }
const std::vector<std::string>& networkStandInNotices() { return g_traffic.notices; }
void networkStandInReset() { g_traffic = TrafficStandIn{}; }

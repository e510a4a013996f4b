#include "net/network.h"

#include "ship/core/ship.h"

namespace {
struct NetworkStandIn {
    int open = 0;
    std::vector<std::string> notices;
};
NetworkStandIn g_net;

void notice(const char* name, const ShipRecord* ship, const ShipRecord* other = nullptr) {
    std::string line = name;
    line += " ";
    line += ship ? ship->name : "-";
    if (other) line += std::string(" ") + other->name;
    g_net.notices.push_back(line);
}
}  // namespace

void networkInit() {}
void networkClose() {}
void playerData() {}
void networkFlushDamageQueue() {}
int networkIsOpen() { return g_net.open; }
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
void networkShipLeaving(ShipRecord* ship) { notice("leaving", ship); }
int billboardDraw(u8* /*panel*/, int /*width*/, int /*height*/) { return 0; }
void networkStandInSetOpen(int open) { g_net.open = open; }
const std::vector<std::string>& networkStandInNotices() { return g_net.notices; }
void networkStandInReset() { g_net = NetworkStandIn{}; }

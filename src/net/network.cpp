#include "net/network.h"

namespace {
struct NetworkStandIn {
    std::vector<NetworkStandInCall> calls;
    int open = 0;
};
NetworkStandIn& standIn() {
    static NetworkStandIn state;
    return state;
}
void record(const char* function, const ShipRecord* ship, int value = 0) {
    standIn().calls.push_back({function, ship, value});
}
}  // namespace

void networkInit() {}
void networkClose() {}
void playerData() {}
void networkFlushDamageQueue() {}
int networkIsOpen() { return standIn().open; }
int networkIsLocalShip(const ShipRecord* /*ship*/) { return 1; }
int networkDamageShip(ShipRecord* /*ship*/, int /*amount*/, int /*area*/, ShipRecord* /*attacker*/,
                      int /*weaponType*/, int /*disabling*/, int /*direct*/) {
    return 1;
}
int networkDamageResource(ShipResource* /*resource*/, int /*amount*/, int /*disabling*/) { return 1; }
int networkShipDied(ShipRecord* /*ship*/) { return 1; }
int networkGeometryLoss(ShipResource* /*resource*/) { return 1; }
void networkWarpQss(ShipRecord* /*ship*/, const i32* /*sector*/, const i32* /*system*/) {}
void networkCloakUsed(ShipRecord* /*ship*/, int /*on*/) {}
void networkZeltorFire(ShipRecord* ship, int mount) { record("networkZeltorFire", ship, mount); }
void networkZeltorFireAt(ShipRecord* ship, int mount, const Point3D* /*point*/, float /*a*/, float /*b*/) {
    record("networkZeltorFireAt", ship, mount);
}
void networkPhotonFireAt(ShipRecord* ship, int mount, const Point3D* /*point*/, float /*a*/, float /*b*/) {
    record("networkPhotonFireAt", ship, mount);
}
void networkTractorShip(ShipRecord* ship, ShipRecord* /*target*/) { record("networkTractorShip", ship); }
void networkAlertChange(ShipRecord* ship, u32 level) {
    record("networkAlertChange", ship, static_cast<int>(level));
}
void networkDisabling(ShipRecord* ship, int on) { record("networkDisabling", ship, on); }
void networkTargeting(ShipRecord* ship, int weapon, int on) {
    record("networkTargeting", ship, weapon * 2 + (on ? 1 : 0));
}
void networkFireProbe(ShipRecord* ship) { record("networkFireProbe", ship); }
void networkShipLeaving(ShipRecord* ship) { record("networkShipLeaving", ship); }
std::vector<NetworkStandInCall>& networkStandInCalls() { return standIn().calls; }
void networkStandInSetOpen(int open) { standIn().open = open; }
void networkStandInReset() { standIn() = NetworkStandIn{}; }

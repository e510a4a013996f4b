#include "net/network.h"

void networkInit() {}
void networkClose() {}
void playerData() {}
void networkFlushDamageQueue() {}
int networkIsOpen() { return 0; }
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

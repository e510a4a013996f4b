// The network layer.
// Stand-in until the module is built: every function does nothing and
// reports success. Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

#include <vector>

#include "host/types.h"

void networkInit();
void networkClose();
void playerData();
void networkFlushDamageQueue();

// Queries and notices of the ship model. As a stand-in they answer as in a
// single-player game: no network game runs, every ship is local, and every
// hit, death and blow-off is applied here.
struct ShipRecord;
struct ShipResource;
int networkIsOpen();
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
// The ship model's other notices; the stand-in records them.
struct Point3D;
void networkZeltorFire(ShipRecord* ship, int mount);
void networkZeltorFireAt(ShipRecord* ship, int mount, const Point3D* point, float a, float b);
void networkPhotonFireAt(ShipRecord* ship, int mount, const Point3D* point, float a, float b);
void networkTractorShip(ShipRecord* ship, ShipRecord* target);
void networkAlertChange(ShipRecord* ship, u32 level);
void networkDisabling(ShipRecord* ship, int on);
void networkTargeting(ShipRecord* ship, int weapon, int on);
void networkFireProbe(ShipRecord* ship);
void networkShipLeaving(ShipRecord* ship);

// The stand-in's log of notices ("networkFireProbe", ...) and the answer of
// networkIsOpen (0 unless a test sets it).
struct NetworkStandInCall {
    const char* function;
    const ShipRecord* ship;
    int value;
};
std::vector<NetworkStandInCall>& networkStandInCalls();
void networkStandInSetOpen(int open);
void networkStandInReset();

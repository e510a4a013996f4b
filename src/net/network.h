// The network layer.
// Stand-in until the module is built: every function does nothing and
// reports success. Listed under "Stand-ins" in docs/STANDINS.md.
#pragma once

#include <string>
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

// Notices of the space world's weapons and effects (nothing is sent here).
struct Point3D;
void networkTractorShip(ShipRecord* ship, ShipRecord* target);
void networkWarpGfx(ShipRecord* ship, int on);
void networkZeltorFire(ShipRecord* ship, int mount);
void networkZeltorFireAt(ShipRecord* ship, int mount, const Point3D* point, int a, int b);
void networkPhotonFireAt(ShipRecord* ship, int mount, const Point3D* point, int a, int b);
// The bridge display's billboard panel: non-zero when drawn (nothing is
// drawn here).
int billboardDraw(u8* panel, int width, int height);
// Notices of the ship model.
void networkAlertChange(ShipRecord* ship, u32 level);
void networkDisabling(ShipRecord* ship, int on);
void networkTargeting(ShipRecord* ship, int weapon, int on);
void networkFireProbe(ShipRecord* ship);
void networkShipLeaving(ShipRecord* ship);

// For tests: whether a network game runs (networkIsOpen), and the notices
// above as "name ship" lines since the last reset.
void networkStandInSetOpen(int open);
const std::vector<std::string>& networkStandInNotices();
void networkStandInReset();

// The repair queue of a ship and the default repair behaviours. A damaged
// resource or system is queued; a timed tick every 500 ms runs the repair
// behaviour of every queued part until the part reports itself finished.
// Repair speed: the part's repair time, divided by the ship's repairRate.
#pragma once

#include "host/types.h"

struct ShipRecord;
struct ShipResource;
struct ShipSystem;

constexpr int kRepairSystem = 1;
constexpr int kRepairResource = 2;
constexpr u32 kRepairTick = 500;  // ms

struct RepairEntry {
    void* part;  // ShipSystem or ShipResource
    i32 kind;
    RepairEntry* next;
    RepairEntry* prev;
};

void systemQueueRepair(ShipRecord* ship, ShipSystem* system);
void resourceQueueRepair(ShipRecord* ship, ShipResource* resource);
void repairDriverStart(ShipRecord* ship);
void repairDriverTick(ShipRecord* ship);
void repairQueuePush(ShipRecord* ship, RepairEntry* entry);
void repairQueueRemove(ShipRecord* ship, RepairEntry* entry);
void repairQueueFinish(ShipRecord* ship, RepairEntry* entry);
// Frees the queue and cancels the tick (the ship is being freed).
void repairQueueClear(ShipRecord* ship);

int repairSysDefault(ShipRecord* ship, ShipSystem* system);
int repairDefault(ShipResource* resource);
// repairDefault; Life Support back on ends the life-support countdown.
int repairLife(ShipResource* resource);
// Repairs every section (when the Shields are enabled) and the Shields as
// a whole; 1 when all are whole again.
int repairShields(ShipResource* shields);
// Health += amount; a resource that damage switched off comes back on when
// it has the health for its power. 1 when at full health.
int shipRepairResourceBy(ShipResource* resource, float amount);

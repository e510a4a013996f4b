// Behaviour tables of resources and systems. A ship definition names, per
// resource, an act (switched on or off), a use, a damage and a repair
// behaviour, and per system a damage and a repair behaviour; the names are
// looked up here (16-character names, without regard to case). A name that
// no table holds gives no behaviour, and every caller skips a null one.
//
// Beside the tables: the script act and use hooks, the readiness test and
// resourceUse that every use behaviour is built on, the ship's failure
// handler, and the specialised act, use and damage behaviours.
#pragma once

#include "host/types.h"
#include "ship/core/resource.h"

constexpr int kBehaviourNameSize = 16;

// resourceUseStatus results, tested in this order.
constexpr int kUseRecharging = -1;
constexpr int kUseDestroyed = 5;
constexpr int kUseReady = 0;
constexpr int kUseActivating = 8;
constexpr int kUseOff = 1;

// ---- lookups --------------------------------------------------------------
ResourceActFn lookupAct(const char* name);
ResourceUseFn lookupUse(const char* name);
// "default" gives damResDefault / repairDefault / damSysDefault /
// repairSysDefault without a table lookup.
ResourceDamageFn lookupDamRes(const char* name);
ResourceRepairFn lookupRepair(const char* name);
SystemDamageFn lookupSysDamage(const char* name);
SystemRepairFn lookupSysRepair(const char* name);
// The stations' table (owned by the stations).
StationFn lookupDo(const char* name);

// ---- shared steps ---------------------------------------------------------
// 1 allowed, 0 refused: without an act hook allowed; otherwise the hook's
// procedure runs with `on` and allows with a non-zero integer result.
int resourceActHook(ShipResource* resource, int on);
int resourceUseStatus(const ShipResource* resource);
// 0 used, 1 failed. A firing or recharging resource refuses silently; one
// that is not ready is reported (with a player ship) and, when off or
// destroyed, passed to the failure handler.
int resourceUse(ShipResource* resource, u32 targetHandle, int startRecharge);
// Runs the ship's failure handler (a script procedure) with the resource's
// name and the code, when the ship has one.
void shipResourceFailure(ShipResource* resource, int code);
// 1 when the Shields resource is on and every section is on.
int shipShieldsUp(const ShipRecord* ship);
// The primary and secondary weapons and the Shields, off or on, silently.
void shipWeaponsShieldsOff(ShipRecord* ship);
void shipWeaponsShieldsOn(ShipRecord* ship);
// The script handle of the ship's current target (ship or space object);
// 0 without a target.
u32 shipTargetHandle(const ShipRecord* ship);

// ---- act behaviours (0 allowed, non-zero refused) -------------------------
int actLife(ShipResource* resource, int on);
int actShields(ShipResource* resource, int on);
int actPhotons(ShipResource* resource, int on);
int actZeltors(ShipResource* resource, int on);
int actImpulse(ShipResource* resource, int on);
int actSensors(ShipResource* resource, int on);
int actComm(ShipResource* resource, int on);
int actWarp(ShipResource* resource, int on);
int actTractor(ShipResource* resource, int on);
int actCloak(ShipResource* resource, int on);
int actProbe(ShipResource* resource, int on);
int actDisabler(ShipResource* resource, int on);

// ---- use behaviours (0 used, 1 failed) ------------------------------------
int useLife(ShipResource* resource);
int useShields(ShipResource* resource);
int usePhotons(ShipResource* resource);
int useZeltors(ShipResource* resource);
int useImpulse(ShipResource* resource);
int useSensors(ShipResource* resource);
int useComm(ShipResource* resource);
int useWarp(ShipResource* resource);
int useTractor(ShipResource* resource);
int useCloak(ShipResource* resource);
int useProbe(ShipResource* resource);
int useDisabler(ShipResource* resource);
int useTrans(ShipResource* resource);

// ---- damage behaviours that differ from damResDefault ----------------------
void damResLife(ShipResource* resource, int amount, bool disabling);
void damResSensors(ShipResource* resource, int amount, bool disabling);
void damResShields(ShipResource* resource, int amount, bool disabling);
// The network's resource-damage notice enters here.
void damResShieldsEntry(ShipResource* resource, int amount, bool disabling);

// The transporter's reach to a ship; to a space object 4 x its radius.
constexpr float kTransporterRange = 2000.0f;

// Resources, bridge systems, generators and power links of a ship: the
// power arithmetic (links, units, efficiency), the resource state machine
// (enable, switch on with an activation delay, switch off, disable,
// destroy), recharge timing and the life-support countdown.
//
// A resource draws power from generators through its links; its health
// (0..1), its supply and whether it is on give its efficiency, which every
// other module reads. Crew reports go through ship/core/report.h.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine3d/math3d.h"
#include "host/clock.h"
#include "host/types.h"
#include "shell/event.h"
#include "ship/core/ship.h"

struct ScriptProgram;

// A power sum held to the i32 range.
inline i32 saturateToI32(i64 v) {
    return static_cast<i32>(std::clamp<i64>(v, INT32_MIN, INT32_MAX));
}
// The milliseconds since a tick, as a float: the repair and recharge timers.
inline float resourceElapsedSince(u32 start) { return static_cast<float>(host::ticks() - start); }

// Resource flag bits.
constexpr u32 kResEnabled = 0x1;
constexpr u32 kResOn = 0x2;
constexpr u32 kResRepairQueued = 0x4;
constexpr u32 kResInterrupted = 0x8;  // was on when lost: back on when repaired
constexpr u32 kResRecharging = 0x10;
constexpr u32 kResHidden = 0x20;
constexpr u32 kResBlowup = 0x40;
constexpr u32 kResBlastHit = 0x80;
constexpr u32 kResBlastOnce = 0x100;
constexpr u32 kResDeathCondition = 0x200;
constexpr u32 kResDestroyed = 0x400;
constexpr u32 kResSwitchOnAfterLoad = 0x800;
constexpr u32 kResDestroyedEnabled = 0x1000;
constexpr u32 kResDisableShip = 0x2000;
constexpr u32 kResBlowOffPending = 0x4000;
constexpr u32 kResRedAlert = 0x10000;
constexpr u32 kResYellowAlert = 0x20000;
constexpr u32 kResGreenAlert = 0x40000;
constexpr u32 kResDisableWithShip = 0x80000;
constexpr u32 kResImmuneNormal = 0x100000;
constexpr u32 kResImmuneDisabling = 0x200000;
constexpr u32 kResImmuneBeam = 0x400000;
constexpr u32 kResImmuneTorpedo = 0x800000;
constexpr u32 kResFiring = 0x1000000;
constexpr u32 kResPausedTimers = 0x2000000;

// System flag bits.
constexpr u32 kSysRepairQueued = 0x1;
constexpr u32 kSysBlastHit = 0x80;
constexpr u32 kSysBlastOnce = 0x100;
constexpr u32 kSysDeathCondition = 0x200;
constexpr u32 kSysDestroyed = 0x400;
constexpr u32 kSysPausedTimers = 0x800;

// Power-link flag bits.
constexpr u16 kLinkConnected = 0x1;
constexpr u16 kLinkPrimary = 0x2;
constexpr u16 kLinkSecondary = 0x4;
constexpr u16 kLinkStarred = 0x80;  // written with '*'; kept, no effect

// resourceCreate flags.
constexpr u32 kCreateEnable = 0x1;
constexpr u32 kCreateSwitchOn = 0x2;

// Units bought when a rate is 0, and the demand of a resource at health 0.
constexpr i32 kUnlimitedUnits = 100000000;
constexpr int kMaxNameSize = 32;
constexpr u16 kDefaultResourceSlots = 32;

// powerLinkConnect / powerLinkDisconnect results.
constexpr int kLinkOk = 0;
constexpr int kLinkNotAttached = 4;
constexpr int kLinkAlreadyConnected = 5;
constexpr int kLinkNotConnected = 6;

struct ShipResource;
struct ShipSystem;
struct ShipGenerator;
struct StationScreen;

// The Comm resource's per-kind record: the ships and space objects the
// communications station can hail, and the one selected.
constexpr i32 kCommShip = 1;
constexpr i32 kCommObject = 2;
struct CommEntry {
    i32 type;  // kCommShip or kCommObject
    void* pointer;
};
struct CommList {
    CommEntry* entries;
    i32 count;
    i32 selection;
    i32 dirty;
};

using ResourceActFn = int (*)(ShipResource* resource, int on);
using ResourceUseFn = int (*)(ShipResource* resource);
using ResourceDamageFn = void (*)(ShipResource* resource, int amount, bool disabling);
using ResourceRepairFn = int (*)(ShipResource* resource);
using SystemDamageFn = void (*)(ShipRecord* ship, ShipSystem* system, int amount, bool disabling);
using SystemRepairFn = int (*)(ShipRecord* ship, ShipSystem* system);
using GeneratorDamageFn = void (*)(ShipGenerator* generator, int amount);
using StationFn = void (*)(ShipRecord* ship, ShipSystem* system);
using ResourceThen = void (*)(ShipResource* resource);

// The model polygons of one part that belong to a resource or system.
struct PartArea {
    Object3D* part;
    Point3D centre;  // in the part's coordinates
    i32* polygons;
    i32 count;
};

struct PowerLink {
    ShipResource* resource;  // null until attached
    ShipGenerator* generator;
    i32 supply;  // power delivered now
    i32 maximum;
    u16 flags;
    u16 generatorIndex;
    u16 resourceIndex;
};

struct ShipGenerator {
    char name[kMaxNameSize];
    PowerLink** links;
    i32* units;  // units held by each link
    i32 output;  // generator units
    i32 unitsInUse;
    float rate;  // power per unit
    u16 linkCount;
    u16 linkSlots;
    float damageModifier;
    GeneratorDamageFn damage;
};

struct ShipResource {
    char name[kMaxNameSize];
    void* scene;  // the resource's own scene, or null
    PartArea* areas;
    i32 areaCount;
    PowerLink** links;
    i32 currentLevel;  // = level while available, 0 once disabled
    i32 level;         // the power asked for
    i32 capacity;      // nominal power
    float health;      // 0..1
    u32 flags;
    u16 linkCount;
    u16 linkSlots;
    ShipResource** subResources;
    ShipResource* parent;
    i32 subCount;
    ScriptHandler useHook;
    ScriptHandler actHook;
    ResourceDamageFn damage;
    ResourceActFn act;
    ResourceUseFn use;
    ResourceRepairFn repair;
    float damageModifier;
    float repairTime;  // ms per step
    u32 repairStart;   // tick of the step's start (minus the time done, while paused)
    float repairRemaining;
    float repairTimeNominal;
    u32 rechargeStart;   // tick, as repairStart
    float rechargeTime;  // ms; 0: no recharge
    float rechargeRemaining;
    i32 activateDelay;  // ms
    CrewMessageTable* messages;
    i32 reportPriority;
    EventHandle rechargeEvent;
    EventHandle activateEvent;
    ShipRecord* ship;
    // Per-kind data: the warp factor, the Impulse word, the probe list or
    // the comm record (CommList).
    float warpFactor;
    i32 kindWord;
    void* kindData;
    float shieldRate;  // the game speed's rate of a shield section
};

struct ShipSystem {
    char name[kMaxNameSize];
    i32 damage;    // 0 intact
    i32 capacity;  // damage points
    u32 flags;
    StationFn station;
    SystemDamageFn damageFn;
    SystemRepairFn repair;
    float repairTime;  // ms per point
    u32 repairStart;   // tick, as a resource's
    float repairRemaining;
    float damageModifier;
    PartArea* areas;
    i32 areaCount;
    ShipRecord* ship;
};

// ---- records --------------------------------------------------------------
// slots 0 means 32. Switches on with kCreateSwitchOn, enables with
// kCreateEnable (enabling first).
ShipResource* resourceCreate(const char* name, i32 capacity, float health, u16 slots, u32 flags,
                             ResourceActFn act, ResourceUseFn use);
void resourceFree(ShipResource* resource);  // with its sub-resources and links
// Appends a sub-resource (the parent owns it).
void resourceAddSubResource(ShipResource* parent, ShipResource* sub);
// Appends a top-level resource or a system to the ship (the ship owns it).
void shipAddResource(ShipRecord* ship, ShipResource* resource);
void shipAddSystem(ShipRecord* ship, ShipSystem* system);
ShipSystem* systemCreate(const char* name, i32 capacity);
ShipGenerator* generatorCreate(const char* name, i32 output, float rate, u16 slots,
                               GeneratorDamageFn damage);
void generatorFree(ShipGenerator* generator);
PowerLink* generatorAddLink(ShipGenerator* generator, i32 maximum, u16 flags);
int resourceAttachLink(ShipResource* resource, PowerLink* link, u16 flags);
int powerLinkConnect(PowerLink* link);
int powerLinkDisconnect(PowerLink* link);
void powerLinkRequest(PowerLink* link, i32 delta);
// Frees the ship's resources, systems, generators, damage areas and repair
// queue, and cancels their events.
void shipFreeParts(ShipRecord* ship);

// ---- power ----------------------------------------------------------------
i32 resourcePowerSupplied(const ShipResource* resource);
i32 resourcePowerMaximum(const ShipResource* resource);
i32 resourcePowerDemand(const ShipResource* resource);
// The sum of the maxima of the connected links (the readouts' "powered").
i32 shipResourcePoweredAmount(const ShipResource* resource);
float shipResourceEfficiency(const ShipResource* resource);
// The engineering gauges' limit: the highest level the resource can take.
i32 getResourceLevelLimit(const ShipResource* resource);
// capacity <= level limit x health.
bool resourceCanRun(const ShipResource* resource);
int resourceAdjustHealth(ShipResource* resource, float delta);
void shipAdjustResourceLevel(ShipResource* resource, i32 step);
void generatorAdjust(ShipGenerator* generator, float delta);
void generatorDamage(ShipGenerator* generator, int amount);

// ---- state machine --------------------------------------------------------
int shipTurnOnResource(ShipResource* resource);
int shipTurnOnResourceThen(ShipResource* resource, ResourceThen callback);
int shipTurnOffResource(ShipResource* resource);
int shipTurnOffResourceThen(ShipResource* resource, ResourceThen callback);
int shipEnableResource(ShipResource* resource);
int shipDisableResource(ShipResource* resource);
int shipDestroyResource(ShipResource* resource);
void resourceCancelActivation(ShipResource* resource);
bool resourceIsOn(const ShipResource* resource);
bool resourceIsEnabled(const ShipResource* resource);

ShipResource* shipFindResource(const ShipRecord* ship, const char* name);
ShipSystem* shipFindSystem(const ShipRecord* ship, const char* name);

// The "not on" report of a resource, which a sub-resource does not make
// while a sub-resource of the resource that reports for it is on.
void shipReportNotOn(ShipResource* resource);

// ---- timing ---------------------------------------------------------------
void shipStartRecharge(ShipResource* resource);
// Stages 17 to 20 are reported and wait 180, 60, 30 and 30 s; stage 21
// leaves the crew dead. Nothing while Life Support is on.
constexpr int kLifeSupportFirstStage = 17;
void lifeSupportCountdown(ShipRecord* ship, int stage);

// Activation delay chosen by name: 3000 "warp", 0 "impulse", else 1000.
i32 resourceDefaultActivateDelay(const char* name);
